// A loop as plain text: its header, then one line per part with its sound and level and a step
// grid of its hits, bar by bar, for reading a generated loop at a glance.
#pragma once

#include <string>
#include <vector>

#include "arrange/fill_edits.h"
#include "model/loop.h"

namespace km::looptext {

// One grid cell: '.' no hit, 'g' a ghost (velocity below 65), 'o' a soft hit (65 to 84), 'x' a
// normal hit (85 to 104), 'X' an accent (105 or more), 'R' a roll; '|' between bars and ':'
// between beats (between beat groups in odd meters).
char hitMark(const Note& hit);

// How the counts of a bar group, in counts: 2+2+2+3 for nine counts, 3+2+2+3 for ten; one count
// a group otherwise.
std::vector<int> beatGroups(const Loop& loop);

// The bar's meter: "9 counts of 2 steps (2+2+2+3)".
std::string meterText(const Loop& loop);

// The felt pulse when a count is not four steps (compound and odd meters, where the tempo counts
// sixteenths): "felt pulse 104/min"; in an odd meter the rate of its uneven beat groups, "felt
// pulse 114/min, uneven"; empty otherwise.
std::string pulseText(const Loop& loop);

// A part without a hit in the loop (bars 3-4 included).
bool silentPart(const Track& part);

// A part that only fills play (the snare-roll and clap-fill parts): silent in most loops by design.
bool fillOnlyPart(const Track& part);

// A phrase part whose hits fall on bars the loop does not reach: a crash for the first bar of
// every four-bar phrase, or a reverse clap leading into bar 4, in a two-bar loop. Longer renders
// and songs play it.
bool phrasePartPastLoop(const Track& part, const Track* played);

// What a part of `loop` plays when the loop is rendered: `played` is the rendered copy's part of
// the same id (null when the render has none). Silent means no hit either way.
bool silentWhenPlayed(const Track& part, const Track* played);

// Hits over the loop's bars and steps, with the bar and beat separators.
std::string stepGrid(const Loop& loop, const std::vector<Note>& hits);

// What the grid hides, hit by hit as bar.beat.step: rolls, chances, a figure's own pushes and
// drags (10 ms or more; not the humanising's few) and pitches ("roll 1.4.3 x3  chance 2.1.2 60%
// nudge 1.2.1 +12ms"); empty when every hit is plain.
std::string hitDetails(const Loop& loop, const std::vector<Note>& hits);

// The played steps a render's passes changed ("fill 2.4.1 2.4.3  cut 2.4.2"); empty when none.
std::string fillHitText(const Loop& loop, const std::vector<FillHit>& fillHits, const std::string& part);

// The whole loop: a header line, a line of sound, level and rhythm per part followed by its grid
// (and the grid of bars 3-4 when the part plays other hits there) and the details the grid hides,
// then the loop's warnings. The rhythm is the figure's name with what the passes did to it in
// words, and for a closed hat how many hits of its written figure the open hat plays instead. Under a part whose rendered copy plays other hits (fills, phrase
// crashes, reverse parts, chances), a "plays" grid shows them with the steps fills changed. A
// part without a hit in the loop or its render is marked as silent, as a fill part, or as a
// phrase crash past the loop's length.
std::string describeLoop(const Loop& loop);

}  // namespace km::looptext
