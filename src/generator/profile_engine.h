// The profile engine: the loops of the styles that describe themselves by role presence,
// backbeat modes and percussion slots rather than by parts and patterns.
#pragma once

#include <cstdint>
#include <string>

#include "model/loop.h"

namespace km {

struct Ctx;

// One entry of the part plan; parts are built in plan order.
struct PlannedPart {
    std::string id;
    Role role = RoleKick;
};

// The loop of a profile style. `ctx` names the rules, style and catalog; the tempo argument is
// that of `km::generateBase`.
Loop generateFromProfile(const Ctx& ctx, std::uint64_t seed, float bpm);

}  // namespace km
