// Shaker adjustments of the older rules (rules version 3 and below): open shaker sounds fitted to
// the density of the hats, and fast shakers turned down under dense closed hats.
#pragma once

#include <string>
#include <vector>

#include "rules/style_part.h"

namespace km {

struct Ctx;
struct Loop;

// Appends, in catalog order, the id of every fast shaker sound of a group with a weight above 0
// in `groupWeights` that the style's genre may use. No draws; ids already in `ids` stay.
void collectFastShakers(const Ctx& ctx, const WeightMap& groupWeights, std::vector<std::string>& ids);

// Each unlocked shaker part whose sound is in the catalog: a crowded (or hat-crowded) open shaker
// either takes a fast shaker sound or gets a sparse off-beat figure ("+open"); a fast shaker under
// dense closed hats plays at 0.85 of its level ("+fastq"). Draws on part id + ":shaker-role".
void adjustShakers(const Ctx& ctx, Loop& loop);

}  // namespace km
