// The arrangement pass: turns a loop as the user edits it into the hits that play (bar expansion,
// own part lengths, chances and ratchets, energy, fills, crashes, fill edits, feel, groove,
// detail, part swing, limits of special sounds, reverse parts).
#pragma once

#include <vector>

#include "arrange/fill_edits.h"
#include "model/loop.h"

namespace km {

// A new arranged loop; `input` is left as it is. `secondHalf` is set only for the arrangement of
// bars 3-4 of a two-page loop whose parts have notes of their own there. Steps the passes changed
// are appended to `fillHits` when given.
Loop arrangeLoop(const Loop& input, bool secondHalf, std::vector<FillHit>* fillHits);

}  // namespace km
