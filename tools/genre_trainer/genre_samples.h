// The genre trainer's data recipe: loops our generator makes for a label genre on a catalog of
// every inventory group, turned into the Loop to kit result the genre guess reads, with the
// misses of a real analysis imitated (dropped and extra hits, velocity and tempo error, a lost
// pad class, a shorter read) when a jitter stream is given.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/loop_kit_records.h"
#include "catalog/catalog.h"
#include "model/loop.h"
#include "model/rng.h"

namespace kmgenre {

// A catalog without audio holding `perGroup` sounds of every inventory group of the shipped rules.
std::shared_ptr<km::Catalog> trainingCatalog(int perGroup);

// The loop of label `label` for `seed`; false when the rulebook lacks the genre.
bool labelLoop(const km::Catalog& catalog, int label, std::uint64_t seed, km::Loop& loop);

// The Loop to kit result a loop gives: one sound per pad class on the sixteenth grid. Without
// `jitter` the hits are read as written (chance hits decided by `seed`).
km::LoopKitResult resultOfLoop(const km::Loop& loop, std::uint64_t seed, km::Rng* jitter);

// Label indices whose genre the shipped rulebook holds.
std::vector<int> labelsInRules();

}  // namespace kmgenre
