// The playing copy of a loop in song mode: the song made from its rendered loop.
#pragma once

#include "model/loop.h"

namespace km {

// The song of the rendered loop `rendered`. Until the song expansion lands the loop itself
// plays.
Loop songOf(const Loop& rendered);

}  // namespace km
