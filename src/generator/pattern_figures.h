// The hits of a "patterns"-engine part: one of its rulebook patterns, picked by weight, laid over
// the loop's bars, maybe varied in the last bar, every velocity jittered; and the choice among
// six such figures scored against the loop built so far.
#pragma once

#include "generator/figure.h"

namespace km {

struct Ctx;
struct StylePart;

// Draws: the pattern pick (none when no weight is positive: the first pattern), then the
// last-bar variation of a varied one-bar pattern in a loop of several bars, then one jitter per
// event. A part without patterns gives an empty figure and no draws.
Figure buildPatternFigure(const StylePart& part, const Loop& loop, Rng& rng);

// A fixed part or a part of one pattern: one `buildPatternFigure`. Otherwise six figures, each
// scored with a small random bonus, and one of the three best drawn with weights 3, 2, 1.
Figure choosePartFigure(const Ctx& ctx, const Loop& loop, const StylePart& part, Rng& rng);

}  // namespace km
