// One planned part of the profile engine made whole: its group and sample (no sample twice in a
// loop, an open hat that sounds like the closed hat), its level and its rhythm.
#pragma once

#include <string>

#include "model/loop.h"

namespace km {

struct Ctx;

// Fills `part` and returns true when the part found a sample; on false `part` is left as it was.
// `loop` holds the parts built so far and is only read. A non-empty `forcedGroup` with sounds in
// the catalog is taken as the group. `percMidsSweetInUse` is read and set when the part takes
// the sweet mid percussion. Draws on the part's sample and rhythm streams of the loop.
bool buildProfilePart(const Ctx& ctx, const Loop& loop, const std::string& partId, Role role,
                      bool& percMidsSweetInUse, Track& part, const std::string& forcedGroup);

}  // namespace km
