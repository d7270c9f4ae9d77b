/*
 * Derives a loop's random streams: equal genre, seed and tag replay the same draws.
 */
#include "model/rng.h"

#include "model/loop.h"

namespace km {

std::uint64_t loopSeed(const Loop& loop) { return fnv1a64(loop.genre) ^ loop.seed; }

Rng loopStream(const Loop& loop, std::string_view tag) { return Rng(deriveStreamSeed(loopSeed(loop), tag)); }

}  // namespace km
