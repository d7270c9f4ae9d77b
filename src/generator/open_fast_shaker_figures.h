// The rule-pack figures of open and fast shakers. An open shaker (a long sound) plays a few spaced
// strokes per bar, held to a smallest gap and a per-bar ceiling so it does not smear; a fast one
// fills the bar with eighths or sixteenths in accent shapes. One weighted draw picks the figure.
#pragma once

#include "generator/figure.h"

namespace km {

class Rules;

// "open_" + the figure drawn from the style's open-shaker weight set.
Figure shakerFigure(const Ctx& ctx, const Loop& loop, const Track& track, Rng& rng);

// "fast_" + the figure drawn from the rules' "fast" weight set.
Figure softFigure(const Rules& rules, const Loop& loop, const Track& track, Rng& rng);

}  // namespace km
