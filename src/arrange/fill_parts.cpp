/*
 * Looks up parts by role in their stored order, trying the roles of a list strictly in turn.
 */
#include "arrange/fill_parts.h"

namespace km {

const Track* firstUsablePart(const Loop& loop, std::initializer_list<Role> roles) {
    for (const Role role : roles)
        for (const Track& part : loop.tracks)
            if (part.role == role && !part.mute) return &part;
    return nullptr;
}

Track* firstUsablePart(Loop& loop, std::initializer_list<Role> roles) {
    // Without the static_cast this call would pick the same overload again and recurse without
    // end; nullptr passes through unchanged.
    return const_cast<Track*>(firstUsablePart(static_cast<const Loop&>(loop), roles));
}

const Track* firstPartOfRole(const Loop& loop, Role role) {
    for (const Track& part : loop.tracks)
        if (part.role == role) return &part;
    return nullptr;
}

Track* fillBackbeatPart(Loop& loop) { return firstUsablePart(loop, {RoleSnare, RoleClap, RoleRim}); }

}  // namespace km
