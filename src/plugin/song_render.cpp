/*
 * Returns a plain copy, so later edits to either loop leave the other alone.
 */
#include "plugin/song_render.h"

namespace km {

Loop songOf(const Loop& rendered) { return rendered; }

}  // namespace km
