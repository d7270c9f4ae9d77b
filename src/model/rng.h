// Seeded random streams. Every random decision draws from a stream named by a tag under the
// loop's base seed, so adding a draw in one feature shifts nothing in another.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

namespace km {

struct Loop;

namespace rng_detail {
constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;  // SplitMix64 increment

constexpr std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}
}  // namespace rng_detail

constexpr std::uint64_t kFnvOffset = 0xCBF29CE484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001B3ull;

constexpr std::uint64_t fnv1a64(std::string_view text) {
    std::uint64_t h = kFnvOffset;
    for (char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= kFnvPrime;
    }
    return h;
}

// SplitMix64 finaliser, for features that mix a constant of their own into a seed.
constexpr std::uint64_t splitMix(std::uint64_t x) { return rng_detail::mix(x); }

class Rng {
public:
    std::uint64_t state;

    constexpr explicit Rng(std::uint64_t s) : state(s) {}

    constexpr std::uint64_t next() {
        state += rng_detail::kGolden;
        return rng_detail::mix(state + rng_detail::kGolden);
    }

    // One of the 2^53 multiples of 2^-53 in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

    bool chance(double percent) {
        const double u = uniform();
        return percent > u * 100.0;
    }

    // next() modulo n; an empty range (n == 0) still consumes its draw and gives 0.
    std::uint64_t index(std::uint64_t n) {
        const std::uint64_t v = next();
        return n == 0 ? 0 : v % n;
    }
};

// A value between a and b, triangular around the midpoint; always consumes one draw.
inline double triangular(Rng& rng, double a, double b) {
    const double u = rng.uniform();
    if (!(a < b)) return a;
    const double d = u < 0.5 ? std::sqrt(u * 0.5) : 1.0 - std::sqrt((1.0 - u) * 0.5);
    return a + (b - a) * d;
}

constexpr std::uint64_t deriveStreamSeed(std::uint64_t base, std::string_view tag) {
    return rng_detail::mix((base ^ fnv1a64(tag)) + rng_detail::kGolden);
}

// The loop's base seed: FNV-1a of the genre XOR the loop's seed.
std::uint64_t loopSeed(const Loop& loop);

// A named stream of a loop.
Rng loopStream(const Loop& loop, std::string_view tag);

}  // namespace km
