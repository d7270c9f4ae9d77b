// The rhythm of one part: the single entry every generator step and editing command uses. The wp2
// rule pack and a "patterns" style's own parts decide first; otherwise the profile engine's figure
// of the part's role, over two bars of 16 steps.
#pragma once

#include "generator/figure.h"

namespace km {

// `loop` is the loop that receives the part (during generation: the parts built so far). Draws
// only from `rng`; never fails, though some figures have no hits.
Figure buildPartRhythm(const Ctx& ctx, const Loop& loop, const Track& part, Rng& rng);

}  // namespace km
