// Small random variations of a one-bar percussion motif, repaired to the role's rules and to the
// allowed number of hits.
#pragma once

#include "generator/figure.h"
#include "model/role.h"

namespace km {

// Maybe moves one hit by a 16th, adds one off-beat hit, removes one hit; then keeps toms and low
// percussion off the quarters, trims to `maxCount` and fills to `minCount`. The result is sorted
// by step, then velocity. The three chance draws are made on every call.
Motif mutateMotif(const Motif& motif, Rng& rng, Role role, int minCount, int maxCount);

}  // namespace km
