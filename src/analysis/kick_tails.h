// A kick's own tail: a hard or distorted kick sweeps down into the lowest bands well after its
// attack, and that sweep makes an onset of its own a step later. Such a hit is the kick still
// sounding, never a second kick, so it leaves the pass before the hits are grouped into sounds.
#pragma once

#include <vector>

#include "analysis/loop_kit_records.h"

namespace km {

// Removes, in order, every hit that is the tail of the kick hit just before it: it starts within
// 250 ms of that kick, has less than half its energy, holds at least 90 % of its energy in the
// bands below about 350 Hz (where a kick's body sweeps), and has no attack of its own (from its
// true onset, searched 2.5 ms either side of the detected start, its first 30 ms peak no more
// than 18 % above the 20 ms before) or an attack that peaks at a tenth of the kick's peak or
// less. The kick's sound then runs on to the next hit. `mono` is the pass's mono signal; with
// `wholeBars` it is read around its end.
void dropKickTails(std::vector<LoopKitWorkHit>& hits, const std::vector<float>& mono, double rate, bool wholeBars);

}  // namespace km
