// How Loop to kit speaks about sounds: the four coarse pad classes of the role categories, the
// loop part role a sample group belongs to, and the name a found sound is shown under.
#pragma once

#include <string>

#include "model/role.h"

namespace km {

class Rules;

enum PadClass : int {
    PadKick = 0,
    PadBackbeat = 1,  // clap, snare, snap
    PadCymbal = 2,    // hats, shaker, ride, crash
    PadOther = 3,     // percussion, toms and anything without a class
};

// Exact, case-sensitive: "kick" is PadOther.
int padOfRole(const std::string& category);

// The part role of a group of `category`; a group of no listed category (or of the rim category)
// is low, high or mid percussion by its name. Never the rim or a derived role.
Role roleOfCategory(const std::string& category, const std::string& group);

// The same with the group's category in the rulebook.
Role roleOfGroup(const Rules& rules, const std::string& group);

// A found sound's name for the user: "Low perc", "High perc" or "Perc" for percussion by its
// group, else the role category's display name.
std::string percDisplayName(const std::string& role, const std::string& group);

}  // namespace km
