// Bars 3-4 of a loop played over four bars: a part's pattern repeated with a small variation in
// its last repeat, and forgetting a part's own bars 3-4 when it gets new notes.
#pragma once

#include <string>
#include <vector>

#include "model/loop.h"

namespace km {

// The part's pattern repeated `repeats` times, each copy a pattern length later. The last copy
// of an unlocked hat, shaker, ride, percussion or tom part gains or loses one hit; reverse parts
// follow their phrase masks in bars 3-4. Sorted by step.
std::vector<Note> expandPartBars(const Loop& loop, const Track& part, int repeats);

// The first step of bar 3 of a loop shown as two pages (one or two bars played over four), else 0.
int bars34Start(const Loop& loop);

// The part repeats the whole loop: no own length between 2 steps and four bars.
bool hasWholeLoopLength(const Loop& loop, const Track& part);

// The two-page loop has own bars 3-4 and this part holds its own notes for them.
bool partHasOwnBars34(const Loop& loop, const Track& part);

// Forgets the part's own bars 3-4 notes.
void clearPartBars34(Track& part);

// What the part plays in bars 3-4 while they follow bars 1-2, steps counted from bar 3; empty
// unless the loop has two pages.
std::vector<Note> bars34Notes(const Loop& loop, const Track& part);

// Gives the part its own bars 3-4: the derived notes, with the pattern they were derived from.
// Returns the part's rhythm generation number.
int copyPartBars34(const Loop& loop, Track& part);

// Bars 3-4 get their own notes (what they played while following). False when the loop has no
// two pages or bars 3-4 are already its own; then nothing changes.
bool splitBars34(Loop& loop);

// One part gets its own bars 3-4 while bars 3-4 are split and it has none; false otherwise.
bool ensurePartBars34(Loop& loop, const std::string& id);

// Bars 3-4 become their own plain copy of bars 1-2 (no variation). True when anything changed.
bool copyBars12To34(Loop& loop);

// Bars 3-4 follow bars 1-2 again: the parts' own bars 3-4 and the fill edits there are
// forgotten. True when anything changed.
bool joinBars34(Loop& loop);

// Where a clicked step of the four-bar timeline lands: a step of bars 3-4 of a part with a whole
// loop length, while bars 3-4 are split or pages are kept apart, or else its step in the pattern.
struct PageStep {
    int step = 0;
    bool inBars34 = false;
};
PageStep pageStep(const Loop& loop, const Track& part, int step, bool separatePages);

// The hit the part `id` plays at a step of the four-bar timeline, or null.
const Note* noteAtStep(const Loop& loop, const std::string& id, int step);

// The first of the user's fill edits of part `id` at `step`, or null.
const FillEdit* findFillEdit(const Loop& loop, const std::string& id, int step);

}  // namespace km
