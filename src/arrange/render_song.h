// What the exports and drag-out play: the rendered loop, or in song mode the song built from it.
#pragma once

#include "model/loop.h"

namespace km {

// `renderLoop` of `loop`, followed by `expandSong` when the loop is in song mode.
Loop renderSong(const Loop& loop);

}  // namespace km
