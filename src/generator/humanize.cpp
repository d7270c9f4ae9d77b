/*
 * Shifts note timing by small random amounts. A part's role decides which of its hits may move,
 * and each hit that does move takes one draw from that part's stream, in note order. Skipped hits
 * draw nothing, so reordering the notes or the tests changes the offsets of later hits.
 */
#include "generator/humanize.h"

#include "model/loop.h"
#include "model/rng.h"

namespace km {

namespace {
// With the lowest value below, a draw of 0.75 gives 0.75 * 8 - 4 = 2 ms late.
constexpr double kNudgeSpanMs = 8.0;
constexpr double kNudgeLowestMs = -4.0;

enum class Nudged { Every, SwungOnly, None };

Nudged nudgedHits(Role role) {
    if (nudgesEveryHit(role)) return Nudged::Every;
    switch (role) {
        case RoleClap:
        case RoleSnare:
        case RoleRim:
        case RoleSnap:
        case RoleOpenHat:
        case RoleRide:
        case RoleClapFill:
        case RoleSnareFill:
            return Nudged::SwungOnly;
        default:
            return Nudged::None;
    }
}
}  // namespace

bool nudgesEveryHit(Role role) {
    switch (role) {
        case RoleClosedHat:
        case RoleShaker:
        case RolePercLow:
        case RolePercMid:
        case RolePercHigh:
        case RoleTom:
            return true;
        default:
            return false;
    }
}

void humanizeTracks(Loop& loop, const std::string& partId) {
    for (Track& part : loop.tracks) {
        if (!partId.empty() && part.id != partId) continue;
        const Nudged nudged = nudgedHits(part.role);
        if (part.lock_midi || nudged == Nudged::None || part.notes.empty()) continue;
        Rng rng = loopStream(loop, part.id + ":human:" + std::to_string(part.midi_gen));
        for (Note& hit : part.notes) {
            if (nudged == Nudged::SwungOnly && !hit.swing) continue;
            // Zero stands for "no offset yet", so the push a figure gave its own hits survives.
            if (hit.nudge_ms != 0.0f) continue;
            hit.nudge_ms = static_cast<float>(rng.uniform() * kNudgeSpanMs + kNudgeLowestMs);
        }
    }
}

}  // namespace km
