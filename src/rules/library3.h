// The library-3 variant: a copy of the base rules with the "library3" section's inventory, folder
// rules, id tables, bank map, labels and one-shot guard tables, every style's group weights moved
// to library-3 groups, then the rule packs wp2, wp3, wp5, wp6 and p27 in that order.
#pragma once

#include <set>
#include <string>

#include "rules/json_read.h"
#include "rules/rules.h"

namespace km {

// Fills `variant` completely from the finished `base`, the "library3" object and the whole
// rulebook `root`, or throws.
void parseLibrary3AndPacks(Rules& variant, const Rules& base, const Json& library3, const Json& root);

// `weights` over library-2 groups moved to library-3 groups by `rules.bankMap2To3`; shares of
// one target add up.
WeightMap mapBankWeights(const Rules& rules, const WeightMap& weights);

// Reads the list under `key` of the "one_shot_guard" object into `into`; every group must have a
// category in `rules`.
void readGuardBanks(const Json& guard, const Rules& rules, const std::string& key, std::set<std::string>& into);

}  // namespace km
