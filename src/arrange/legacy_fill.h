// The fills of loops made under rules versions 1 and 2: a fixed figure over the last one or two
// beats of a bar, on the loop's own parts. Also two small operations on a part's hits.
#pragma once

#include "model/loop.h"
#include "model/rng.h"

namespace km {

// Loops made under this rules version or an earlier one have the legacy fills.
constexpr int kLegacyFillRulesVersion = 2;

// Raises the hit at `step` with exactly `nudgeMs` to `vel` when it is softer, else appends one
// (velocity clamped to 1..127, swung when `swingIfOdd` and the step is odd).
void addOrRaiseHit(Track& part, int step, int vel, bool swingIfOdd, float nudgeMs = 0.0f);

// Removes the part's hits with from <= step < to; the rest keep their order.
void removeHitsInRange(Track& part, int from, int to);

// Writes the legacy figure of `kind` into the bar starting at `start`. Only the open-hat lift
// draws from `rng`, once; kinds 8..10 and bars outside the loop write nothing.
void legacyFill(Loop& loop, int kind, int start, int energy, Rng& rng);

}  // namespace km
