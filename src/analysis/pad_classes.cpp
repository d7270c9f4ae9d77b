/*
 * Maps sound categories and group names to pads, part roles and display names by plain string
 * comparison. roleOfGroup gets the category from the rulebook and hands it to roleOfCategory,
 * which turns to the group name's prefix when its table has no entry.
 */
#include "analysis/pad_classes.h"

#include <map>

#include "analysis/genre_suggestions.h"
#include "rules/rules.h"

namespace km {

int padOfRole(const std::string& category) {
    if (category == "KICK") return PadKick;
    if (category == "CLAP" || category == "SNAP" || category == "SNARE") return PadBackbeat;
    if (category == "OPEN_HAT" || category == "CLOSED_HAT" || category == "SHAKER" || category == "RIDE" ||
        category == "CRASH")
        return PadCymbal;
    return PadOther;
}

Role roleOfCategory(const std::string& category, const std::string& group) {
    // Built on the first call and only read after that. A category without an entry, such as PERC,
    // is decided by the group's prefix below, so a group with neither prefix ends as RolePercMid.
    static const std::map<std::string, Role> byCategory = {
        {"KICK", RoleKick},          {"CLAP", RoleClap},        {"SNARE", RoleSnare},   {"SNAP", RoleSnap},
        {"CLOSED_HAT", RoleClosedHat}, {"OPEN_HAT", RoleOpenHat}, {"SHAKER", RoleShaker}, {"RIDE", RoleRide},
        {"CRASH", RoleCrash},        {"TOM", RoleTom},
    };
    const auto found = byCategory.find(category);
    if (found != byCategory.end()) return found->second;
    if (group.starts_with("Perc_Low")) return RolePercLow;
    if (group.starts_with("Perc_High")) return RolePercHigh;
    return RolePercMid;
}

Role roleOfGroup(const Rules& rules, const std::string& group) { return roleOfCategory(rules.categoryOfGroup(group), group); }

std::string percDisplayName(const std::string& role, const std::string& group) {
    if (role != "PERC") return roleDisplayName(role);
    if (group.starts_with("Perc_Low")) return "Low perc";
    if (group.starts_with("Perc_High")) return "High perc";
    return "Perc";
}

}  // namespace km
