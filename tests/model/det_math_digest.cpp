/*
 * Boils the results of the given functions down to one number. A generator with a fixed seed
 * supplies raw bit patterns and bounded values as arguments. Each result is mixed into the running
 * digest, so the order of draws and calls is part of the number.
 */
#include "det_math_digest.h"

#include <bit>

#include "model/rng.h"

namespace km::test {
namespace {

constexpr int kSamplesPerFunction = 40000;

// Any finite or non-finite double: sign, exponent and mantissa all drawn.
double anyDouble(Rng& rng) { return std::bit_cast<double>(rng.next()); }

std::uint64_t fold(std::uint64_t digest, double result) {
    // Mixing the bits rather than the value keeps +0 and -0 apart.
    return splitMix(digest ^ std::bit_cast<std::uint64_t>(result));
}

}  // namespace

std::uint64_t detMathDigest(const DetMathFunctions& fns) {
    Rng rng(deriveStreamSeed(0, "det_math:digest"));
    std::uint64_t digest = 0;
    for (int i = 0; i < kSamplesPerFunction; ++i) {
        // Drawn into locals first, so no call below holds two draws; C++ leaves the order of
        // arguments open.
        const double any = anyDouble(rng);
        const double u = rng.uniform();
        digest = fold(digest, fns.exp(any));
        digest = fold(digest, fns.exp(u * 1500.0 - 750.0));
        digest = fold(digest, fns.log(any));
        digest = fold(digest, fns.log(u * 4.0));
        digest = fold(digest, fns.sin(any));
        digest = fold(digest, fns.sin(u * 2e6 - 1e6));
        digest = fold(digest, fns.cos(any));
        digest = fold(digest, fns.cos(u * 20.0 - 10.0));
        digest = fold(digest, fns.pow(u * 100.0, rng.uniform() * 80.0 - 40.0));
        digest = fold(digest, fns.pow(any, anyDouble(rng)));
    }
    return digest;
}

}  // namespace km::test
