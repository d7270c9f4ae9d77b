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

// Forgets the part's own bars 3-4 notes.
void clearPartBars34(Track& part);

}  // namespace km
