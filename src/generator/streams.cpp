/*
 * Builds random streams from a seed, some also from a style id. Distinct salts keep streams of one
 * seed apart; changing a recipe changes every result drawn from it.
 */
#include "generator/streams.h"

namespace km {

Rng streamFrom(std::uint64_t x) { return Rng(splitMix(x + rng_detail::kGolden)); }

Rng mainStream(std::uint64_t seed, const std::string& styleId) {
    return streamFrom(seed ^ kMainStreamSalt ^ fnv1a64(styleId));
}

Rng patternsBackbeatStream(std::uint64_t seed, const std::string& styleId) {
    return streamFrom(seed ^ kPatternsBackbeatStreamSalt ^ fnv1a64(styleId));
}

Rng tempoStream(std::uint64_t seed, const std::string& styleId) {
    return streamFrom(seed ^ fnv1a64(styleId) ^ kTempoStreamSalt);
}

Rng variationSwingStream(std::uint64_t baseSeed) { return streamFrom(baseSeed ^ kVariationSwingStreamSalt); }

// The derived seed starts the generator directly, without passing through streamFrom.
Rng namedStream(std::uint64_t baseSeed, const std::string& tag) { return Rng(deriveStreamSeed(baseSeed, tag)); }

}  // namespace km
