// Layers under the backbeat part (wp2 styles): a clap under a snare, a snare or snap under a clap,
// a heavy snare under a clap, or one of the style's own snare layers, played as the backbeat
// part's `layer` sound. `km::Ctx::addLayers` and `km::Ctx::layerWeights` (model/ctx.h) are defined
// here; both engines call `addLayers` after the kit refinement.
#pragma once

#include <string>

#include "generator/weighted_pick.h"
#include "model/rng.h"

namespace km {

struct Ctx;
struct Loop;

// A layer sound: a group drawn from `groupWeights` among groups with sounds that the rule packs
// allow at the loop's tempo, else `preferred` when it has sounds; then a sample of that group.
// Empty when there is no group. All draws from `rng`.
std::string layerSample(const Ctx& ctx, Rng& rng, const WeightMap* groupWeights, const std::string& preferred,
                        const Loop& loop);

}  // namespace km
