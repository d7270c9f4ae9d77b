// The loop's level reference: one gain for every part of a loop so that its kick (or, without a
// kick, its loudest part) sits at the same level whatever sound was chosen. Playback and the
// offline render multiply every hit by it.
#pragma once

#include "catalog/catalog.h"
#include "model/loop.h"

namespace km {

// 0.251 / (max(level, 1) x peak x normalising gain / 100) of the first kick part whose sound is in
// the catalog, else of the part with the highest level whose sound is; the level is the loop's
// reference gain when it is set, else 100 for a kick and the part's own level otherwise. 1 when
// no part fits or the divisor is not above 0.
float kickNormalisationGain(const Loop& loop, const Catalog& catalog);

}  // namespace km
