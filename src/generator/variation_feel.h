// The feel of a new variation: its swing, its master effect (ORLO) and the swing its locked parts
// carry over from the loop it replaces. `km::Ctx::applyVariationFeel` and
// `km::Loop::inheritPartSwing` are defined here too.
#pragma once

#include <cstdint>

namespace km {

struct Style;

constexpr float kStraightSwing = 0.5f;
constexpr double kVariationSwingMinPct = 50.0;
constexpr double kVariationSwingMaxPct = 75.0;

// The two-draw rule on the variation-swing stream of the base seed: a chance test, then a
// triangular value between the bounds (percent), kept within 50..75 and given as a ratio.
// No draw when the chance is not above 0; 0.5 when the chance test fails.
float drawVariationSwing(std::uint64_t baseSeed, double chancePct, double minPct, double maxPct);

// The style's wp6 swing for a new variation.
float variationSwing(const Style& style, std::uint64_t baseSeed);

}  // namespace km
