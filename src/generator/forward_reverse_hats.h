// The finishing pass that gives a new loop its reverse sounds: per-part PUMP processing, the kit
// character, a reverse clap leading into chosen backbeats, a forward/reverse hat pair, and the
// PUMP defaults of every part.
#pragma once

#include "model/loop.h"

namespace km {

struct Ctx;

// Runs on the loop the generator just made; `previous` is the loop it replaces (locked reverse
// parts and locked PUMP settings carry over from it), or null.
void forwardReverseHats(const Ctx& ctx, Loop& loop, const Loop* previous);

}  // namespace km
