// Song variation: over a song the hats, cymbals, percussion and toms drift, more the later the
// eight-bar phrase: off-beat hits drop out and new hits follow existing ones on odd steps.
#pragma once

#include "model/loop.h"

namespace km {

// Thins and adds hits of the varied parts of `song` by the `mutate` amount of `source` (the
// arranged loop the song was built from). The first eight bars and hits on a beat stay; nothing
// changes when `mutate` is 0.
void mutateSong(Loop& song, const Loop& source);

}  // namespace km
