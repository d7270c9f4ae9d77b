// The sample group (bank) a part of a role takes its sound from, and its inventory category.
#pragma once

#include <string>

#include "generator/weighted_pick.h"
#include "model/rng.h"
#include "model/role.h"

namespace km {

struct Ctx;

// A "patterns" style hands the choice to its first part of the role; a profile style draws from
// its family tables (or, under wp2, its slot and rim tables) or takes a fixed group.
// `percMidsSweetInUse`: another part of the loop already plays "Perc_Mids_Sweet".
// At most one draw. Category and group are written only on true.
bool chooseGroup(const Ctx& ctx, Rng& rng, Role role, bool percMidsSweetInUse, std::string& category,
                 std::string& group, const GroupFilter& filter = {});

// The group of a part the user adds, or gives another sound: the style's own choice, else the
// groups its rules give for a role it never makes itself.
bool chooseAddedGroup(const Ctx& ctx, Rng& rng, Role role, bool percMidsSweetInUse, std::string& category,
                      std::string& group, const GroupFilter& filter = {});

}  // namespace km
