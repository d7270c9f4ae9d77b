// Ear candy of the wp2 rule pack: a few extra percussion parts of rare, bright sounds (cowbells,
// glass, bells, claves, sweet mids), each with its chance, group, role and level range, playing
// the rule-pack motif of its sound. `km::Ctx::addEarCandy` (model/ctx.h) is defined here.
#pragma once

#include <string>

namespace km {

// "candy" for the first slot, then "candy2", "candy3" ...; a skipped slot keeps its number.
std::string earCandyPartId(int slot);

}  // namespace km
