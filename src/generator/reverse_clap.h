// The reverse clap's fixed layout in a two-bar loop of 16 steps: the four backbeats it can lead
// into, its four variants as bit masks over them, and the draw of a variant.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/loop.h"

namespace km {

struct Style;

constexpr int kBackbeatCount = 4;
// Bit i of a variant mask stands for backbeat step kBackbeatSteps[i].
constexpr int kBackbeatSteps[kBackbeatCount] = {4, 12, 20, 28};
constexpr std::uint32_t kReverseClapVariants[kBackbeatCount] = {8, 5, 10, 1};
// Variant weights for a style that brings none of its own.
constexpr double kDefaultReverseClapWeights[kBackbeatCount] = {75.0, 10.0, 10.0, 5.0};

// The variant mask drawn for the style from stream "wp5:revclap:" + name, or 0 for none.
std::uint32_t reverseClapVariant(const Style& style, std::uint64_t baseSeed, const std::string& name);

// For every backbeat in the mask, ascending, a copy of the clap's first hit there (when it has
// one) as a plain single stroke.
std::vector<Note> clapHitsOfVariant(const Track& clap, std::uint32_t mask);

// The part's first hit on `step`, or null.
const Note* firstHitAt(const Track& part, int step);

// The mask of the backbeats the part has a hit on.
std::uint32_t backbeatMaskOf(const Track& part);

}  // namespace km
