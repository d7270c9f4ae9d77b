// How well a candidate rhythm for one part fits the loop it is meant for, from 0 to 1: room left
// by the other parts, off-beat hits, no mere doubling, the pitch band's budget of hits, a hit
// count per bar for the role, and hits no closer than the sound rings. No draws.
#pragma once

#include <vector>

#include "model/loop.h"

namespace km {

struct Ctx;

// `stepMs`: the length of one step (callers pass 60000 / bpm x 0.25). An empty candidate scores 0.
double scorePatternCandidate(const Ctx& ctx, const Loop& loop, const Track& part, const std::vector<Note>& hits,
                             double stepMs);

}  // namespace km
