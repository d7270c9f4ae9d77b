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

struct TapBuildResult {
    bool ok = false;
    Loop loop;                              // the built loop, when ok
    std::vector<std::string> changedParts;  // parts that took taps, in pad order
    std::string missingPads;                // tapped pads without a part, ", " between them
    std::string message;                    // why nothing was built
};

// A loop of the context's genre around the taps: the current loop (of that genre and meter) with
// every unlocked part made new from `seed`, or else a new loop at `tempo` (0: the genre's own).
// The tapped parts take the taps; a built loop plays `tempo` when one is given.
TapBuildResult buildLoopFromTaps(const Ctx& ctx, const Loop* current, const TapGrid& grid, std::uint64_t seed,
                                 float tempo);

}  // namespace km
