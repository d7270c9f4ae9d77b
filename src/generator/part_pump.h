// The PUMP settings rule pack wp5 gives a part by default: whether it ducks, how deep, on what
// trigger, with which curve and release, drawn from the part's own stream.
#pragma once

#include <cstdint>

#include "model/loop.h"

namespace km {

struct Ctx;

// The part's default PUMP settings under wp5 (its current settings when wp5 is not in force).
// `baseSeed` is the loop's base seed.
PumpSettings partPump(const Ctx& ctx, const Loop& loop, const Track& part, std::uint64_t baseSeed);

}  // namespace km
