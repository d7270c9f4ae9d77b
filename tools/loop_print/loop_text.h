// A loop as plain text: its header, then one line per part with its sound and level and a step
// grid of its hits, bar by bar, for reading a generated loop at a glance.
#pragma once

#include <string>
#include <vector>

#include "model/loop.h"

namespace km::looptext {

// One grid cell: '.' no hit, 'o' a ghost (velocity below 50), 'x' a normal hit, 'X' an accent
// (velocity 100 or more), 'R' a roll; '|' between bars and ':' between beats.
char hitMark(const Note& hit);

// Hits over the loop's bars and steps, with the bar and beat separators.
std::string stepGrid(const Loop& loop, const std::vector<Note>& hits);

// The whole loop: a header line, a line of sound and level per part followed by its grid (and
// the grid of bars 3-4 when the part plays other hits there), then the loop's warnings.
std::string describeLoop(const Loop& loop);

}  // namespace km::looptext
