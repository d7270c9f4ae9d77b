// Limits on what the arrangement adds to a few special sounds: open shakers keep a gap, the
// closed-heavy hats and the sweet mid percussion keep a cap, no-roll backbeats never play three
// steps in a row.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "generator/ctx.h"
#include "model/loop.h"
#include "rules/rule_pack_wp2.h"

namespace km {

// Part id to its hits before the arrangement added anything.
using ReferenceHits = std::map<std::string, std::vector<Note>>;

// The part's sound group is a no-roll bank, or its rhythm carries the no-roll mark.
bool isNoRollPart(const Track& part, const Wp2Global& wp2 = wp2Block());

// Hits of the special parts that are not in `reference` (matched by step, or by step modulo
// `wrap` when it is above 0) are thinned by the part's limit. Nothing without rule pack wp2.
void fillVariantHits(Loop& loop, const ReferenceHits& reference, int wrap, const Wp2Global& wp2 = wp2Block());

}  // namespace km
