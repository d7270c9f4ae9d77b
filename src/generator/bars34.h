// Bars 3-4 of a loop played over four bars: a part's pattern repeated with a small variation in
// its last repeat, and forgetting a part's own bars 3-4 when it gets new notes.
#pragma once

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

}  // namespace km
