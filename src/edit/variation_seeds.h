// The seeds the variations strip offers: candidates regenerated with the locks kept and measured
// against the current loop and each other, so the offers sound different.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "model/loop.h"

namespace km {

struct Ctx;

namespace ops {

constexpr int kMaxVariationSeeds = 16;

// How far apart two loops are, 0 (same hit positions and sounds) to 1 (no part in common): per
// part id, 1 when only one loop has it, else 0.75 x the Jaccard distance of the hit steps (modulo
// each loop's pattern length) + 0.25 when the samples differ; averaged over the ids.
double loopDistance(const Loop& a, const Loop& b);

// Up to `count` (0..16) seeds whose regenerated loops lie at least `minDistance` from `current`
// and from each other, from at most `maxTries` (at least `count`) candidates drawn from a stream
// on `baseSeed`. When too few pass, the closest misses fill up, largest distance first.
std::vector<std::uint64_t> pickVariationSeeds(const Ctx& ctx, const Loop& current, std::uint64_t baseSeed, int count,
                                              double minDistance, int maxTries);

// (distance, seed) pairs ordered largest distance first, equal distances by the smaller seed.
using DistanceSeed = std::pair<double, std::uint64_t>;
void pickSeedsByDistance(std::vector<DistanceSeed>::iterator first, std::vector<DistanceSeed>::iterator last);

}  // namespace ops
}  // namespace km
