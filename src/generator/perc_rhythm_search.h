// The profile figure of a low, mid or high percussion part or a tom: twelve rounds each vary a
// rulebook rhythm family of the part's slot and lay it over two bars; the rounds are scored
// against the loop and one of the three best different ones is drawn.
#pragma once

#include "generator/figure.h"

namespace km {

// Hits per bar a percussion part may play: the limits its motifs are mutated within.
struct PercHitLimits {
    int fewest = 1;
    int most = 4;
};
PercHitLimits percHitLimits(const Track& part);

// "none" without hits when no round produced hits (for example a slot without families).
Figure percussionSearchFigure(const Ctx& ctx, const Loop& loop, const Track& part, Rng& rng);

}  // namespace km
