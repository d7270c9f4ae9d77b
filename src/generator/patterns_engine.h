// The patterns engine: the loops of the styles that list their parts, each with its presence,
// sound families and named patterns.
#pragma once

#include <cstdint>

#include "model/loop.h"

namespace km {

struct Ctx;

// The loop of a "patterns" style. `ctx` names the rules, style and catalog; the tempo argument is
// that of `km::generateBase`. Parts without a usable role or sound become warnings.
Loop generateFromPatterns(const Ctx& ctx, std::uint64_t seed, float bpm);

}  // namespace km
