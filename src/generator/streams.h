// The generator's unnamed random streams and their seed recipes. Named streams of a loop come
// from `km::loopStream` (model/rng.h); each stream starts afresh wherever it is used.
#pragma once

#include <cstdint>
#include <string>

#include "model/rng.h"

namespace km {

constexpr std::uint64_t kMainStreamSalt = 0x7fb43557b54149ceull;
constexpr std::uint64_t kPatternsBackbeatStreamSalt = 0x60fc76ad7740ef0aull;
constexpr std::uint64_t kTempoStreamSalt = 0x23c18048e17ea538ull;
constexpr std::uint64_t kVariationSwingStreamSalt = 0x0deb9e4e4b3355fcull;

// A stream started from x: its state is the SplitMix64 finaliser of x + the stream increment.
Rng streamFrom(std::uint64_t x);

// Profile and patterns engines' decisions of one loop.
Rng mainStream(std::uint64_t seed, const std::string& styleId);
Rng patternsBackbeatStream(std::uint64_t seed, const std::string& styleId);
Rng tempoStream(std::uint64_t seed, const std::string& styleId);
// The swing of a new variation, from the loop's base seed (`km::loopSeed`).
Rng variationSwingStream(std::uint64_t baseSeed);
// A named stream under any base seed: what `km::deriveStreamSeed` gives for that seed and tag.
Rng namedStream(std::uint64_t baseSeed, const std::string& tag);

}  // namespace km
