// Motifs that belong to an ear-candy or world sound rather than to plain percussion: a sparse
// sweet mid, a glass or bell answering in the gaps, a clave, a cowbell by genre, a phonk bell and
// a world kick between the low drums. Most alternate two step lists between even and odd bars, so
// two bars read as call and answer.
#pragma once

#include <vector>

#include "generator/figure.h"

namespace km {

// The motif of the part's group; an empty name and no hits for a group that has none.
Figure worldMotif(const Ctx& ctx, const Loop& loop, const Track& track, Rng& rng);

// One option (1-based steps) drawn from the list, as 0-based steps; empty without a draw when
// there is no option.
std::vector<int> pickStepOption(Rng& rng, const std::vector<std::vector<int>>& options);

}  // namespace km
