/*
 * Decides from role, id and backbeat mode which parts play the backbeat and which one leads it;
 * both answers share snapPlaysBackbeat, so they agree on the snap.
 */
#include "generator/backbeat_queries.h"

#include "model/loop.h"

namespace km {

namespace {
constexpr const char* kSnapBackbeatMode = "rim_or_snap";
constexpr const char* kBackbeatSnapId = "snap";

bool snapPlaysBackbeat(const Loop& loop) { return loop.backbeat_mode == kSnapBackbeatMode && !hasRole(loop, RoleRim); }

const Track* firstOfRole(const Loop& loop, Role role) {
    for (const Track& part : loop.tracks) {
        if (part.role == role) return &part;
    }
    return nullptr;
}
}  // namespace

bool isBackbeatTrack(const Loop& loop, const Track& part) {
    if (part.role == RoleClap || part.role == RoleSnare || part.role == RoleRim) return true;
    // Role and id must both match: a snap part under another id does not count.
    return part.role == RoleSnap && part.id == kBackbeatSnapId && snapPlaysBackbeat(loop);
}

const Track* backbeatTrackOf(const Loop& loop) {
    for (const Role role : {RoleClap, RoleSnare, RoleRim}) {
        if (const Track* part = firstOfRole(loop, role)) return part;
    }
    if (!snapPlaysBackbeat(loop)) return nullptr;
    for (const Track& part : loop.tracks) {
        if (part.role == RoleSnap && part.id == kBackbeatSnapId) return &part;
    }
    return nullptr;
}

// The inner cast picks the const overload; without it this function would call itself.
Track* backbeatTrackOf(Loop& loop) { return const_cast<Track*>(backbeatTrackOf(static_cast<const Loop&>(loop))); }

}  // namespace km
