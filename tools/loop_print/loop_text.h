// A loop as plain text: its header, then one line per part with its sound and level and a step
// grid of its hits, bar by bar, for reading a generated loop at a glance.
#pragma once

#include <string>
#include <vector>

#include "model/loop.h"

namespace km::looptext {

// One grid cell: '.' no hit, 'g' a ghost (velocity below 65), 'o' a soft hit (65 to 84), 'x' a
// normal hit (85 to 104), 'X' an accent (105 or more), 'R' a roll; '|' between bars and ':'
// between beats (between beat groups in odd meters).
char hitMark(const Note& hit);

// How the counts of a bar group, in counts: 2+2+2+3 for nine counts, 3+2+2+3 for ten; one count
// a group otherwise.
std::vector<int> beatGroups(const Loop& loop);

// The bar's meter and, when a beat is not four steps, the felt pulse: "9 counts of 2 steps
// (2+2+2+3), count 256/min".
std::string meterText(const Loop& loop);

// A part without a hit in the loop (bars 3-4 included).
bool silentPart(const Track& part);

// A part that only fills play (the snare-roll and clap-fill parts): silent in most loops by design.
bool fillOnlyPart(const Track& part);

// Hits over the loop's bars and steps, with the bar and beat separators.
std::string stepGrid(const Loop& loop, const std::vector<Note>& hits);

// What the grid hides, hit by hit as bar.beat.step: rolls, chances, nudges and pitches
// ("roll 1.4.3 x3  chance 2.1.2 60%  nudge 1.2.1 +12ms"); empty when every hit is plain.
std::string hitDetails(const Loop& loop, const std::vector<Note>& hits);

// The whole loop: a header line, a line of sound and level per part followed by its grid (and
// the grid of bars 3-4 when the part plays other hits there) and the details the grid hides,
// then the loop's warnings. A part without a hit in the loop is marked as silent (or as a fill part).
std::string describeLoop(const Loop& loop);

}  // namespace km::looptext
