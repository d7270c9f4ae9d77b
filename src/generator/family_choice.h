// The parts of a "patterns" style as the generator meets them: the style part a loop track
// belongs to, and the sample group (family) a part takes its sound from.
#pragma once

#include <string>

#include "generator/weighted_pick.h"
#include "model/rng.h"

namespace km {

struct Ctx;
struct Style;
struct StylePart;
struct Track;

// The part with the track's id, else the first part of the track's role; null for none.
const StylePart* stylePartFor(const Style& style, const Track& track);

// A group of the part's families with sounds in the catalog, by weight, that the rule packs
// allow; else any plain group of the part's category (not when wp2 refused families that have
// sounds). At most one draw. Category and group are written only on true.
bool pickPartFamily(const Ctx& ctx, Rng& rng, const StylePart& part, std::string& category, std::string& group,
                    const GroupFilter& extra = {});

}  // namespace km
