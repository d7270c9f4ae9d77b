// Every copy of a loop that is played, exported or dragged out is rendered here: arranged, with
// bars 3-4 of their own merged in, fill crashes limited and the fill-hit list matched to what
// finally plays. The loop given is never changed.
#pragma once

#include <vector>

#include "arrange/fill_edits.h"
#include "model/loop.h"

namespace km {

// The arranged copy of `loop`. `fillHits`, when given, is emptied and then lists the fill hits.
Loop renderLoop(const Loop& loop, std::vector<FillHit>* fillHits = nullptr);

// Keeps the entries of `fillHits` that still differ from the part before the fill, or that the
// user edited; each kept entry learns whether its step plays now.
void reconcileFillEdits(const Loop& input, const Loop& arranged, std::vector<FillHit>* fillHits);

}  // namespace km
