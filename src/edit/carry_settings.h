// What a new loop takes over from the loop it replaces: the tempo fields the commands settled,
// and the user's loop and per-part sound settings.
#pragma once

#include "model/loop.h"

namespace km {

// `bpm`, `bpm_auto`, `bpm_lock`, `bpm_host` and `bpm_local` of `tempo`.
void takeTempoFields(Loop& loop, const Loop& tempo);

// The user's settings of `previous` (length, energy, fills, PUMP amount, room, song mode, per-part
// processing, hat choke, page edits, note map, key, own share, detail, mutate, groove) and, for
// each part whose id `previous` has too, its sound shaping, layer, own length, swing and variation.
// Level, pan, mute, solo and locks stay the new loop's.
void carryLoopSettings(Loop& loop, const Loop& previous);

}  // namespace km
