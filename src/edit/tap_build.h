// Turning a tap grid into notes: the three pad rows of a take written into one part each of a
// loop as locked rhythms, and a new loop of a genre built around them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "edit/tap_grid.h"
#include "model/loop.h"

namespace km {

struct Ctx;

constexpr const char* kTapFewHitsText = "Tap a few hits first.";
constexpr const char* kTapHalfBarsText = "Tap each hit in at least half of the bars.";

// Writes every tapped pad's row (steps hit in at least half of the pad's bars, repeated over the
// pattern) into its part, which then plays the whole loop with its rhythm locked. Returns the ids
// of the parts that took taps, in pad order. Names of tapped pads without a part are appended to
// `missing` (", " between them); a grid of another meter changes nothing and sets `message`.
std::vector<std::string> fitTapsToLoop(Loop& loop, const TapGrid& grid, std::string* missing, std::string* message);

}  // namespace km
