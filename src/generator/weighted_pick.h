// Weighted draws: one rule for every weighted choice of the generator and the arrangement.
// Weights of 0 or less never win; with no positive weight nothing is drawn.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/rng.h"
#include "rules/style_part.h"

namespace km {

// One uniform u, r = u x (sum of positive weights); the first positive weight above r wins,
// r falling by each positive weight passed; rounding leaves the last positive one.
// -1 without a draw when the list is empty or has no positive weight.
int weightedIndex(Rng& rng, const std::vector<double>& weights);

using GroupFilter = std::function<bool(const std::string&)>;

// A key of the table, walked in key order, among the keys the filter accepts (all without one);
// empty text without a draw when no accepted key has a positive weight.
std::string weightedPick(Rng& rng, const WeightMap& table, const GroupFilter& filter = {});
// The same over a table that may be absent: absent gives empty text without a draw.
std::string weightedPick(Rng& rng, const WeightMap* table, const GroupFilter& filter = {});

// The unfiltered pick of the shaker figures and backbeat layers.
std::string weightedChoice(Rng& rng, const WeightMap& weights);

}  // namespace km
