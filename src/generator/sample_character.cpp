/*
 * Sorts sound groups by name into characters, so that a substitute sound is accepted only where
 * its character equals that of the group it replaces. Plain groups share the empty character and
 * can stand in for each other.
 */
#include "generator/sample_character.h"

#include <array>
#include <string_view>

#include "rules/sample_name.h"
#include "generator/group_names.h"
#include "generator/ctx.h"
#include "rules/rule_pack_wp2.h"

namespace km {

namespace {
constexpr std::string_view kShakerPrefix = "Shaker";
constexpr std::string_view kFastSuffix = "_Fast";
constexpr std::string_view kOpenSuffix = "_Open";
constexpr std::array<std::string_view, 7> kEarCandyGroups{
    "Perc_Glass",        "Perc_High_Bell",    "Perc_Mids_Sweet",    "Perc_High_Clave",
    "Perc_Cowbell_Main", "Perc_Cowbell_Phonk", "Kick_World_African"};

// Prefix and suffix must both match, so "Shaker_Big_Open" passes with "_Open" while "Perc_Open"
// does not.
bool isShakerWith(std::string_view group, std::string_view suffix) {
    return group.starts_with(kShakerPrefix) && group.ends_with(suffix);
}
}  // namespace

int shakerKind(const std::string& group) {
    if (isShakerWith(group, kFastSuffix)) return kShakerKindFast;
    if (isShakerWith(group, kOpenSuffix)) return kShakerKindOpen;
    return kShakerKindNone;
}

bool earCandyGroup(const std::string& group) {
    for (const std::string_view name : kEarCandyGroups) {
        if (group == name) return true;
    }
    return false;
}

std::string sampleCharacter(const std::string& group, int kind) {
    // A sound marked open by its kind counts as open whatever its group is called.
    if (kind == kShakerKindOpen || isShakerWith(group, kOpenSuffix)) return "open";
    if (group == wp2Block().closedHeavyBank) return "heavy";
    if (group == kClap4x4Edm) return "4x4";
    // The African kick is on the ear-candy list but counts as plain here.
    if (earCandyGroup(group) && group != kKickWorldAfrican) return group;
    return {};
}

bool sameCharacter(const std::string& group, int kind, const std::string& target) {
    // The target is judged by its group name alone, as it has no sound whose kind could be read.
    return sampleCharacter(target, kShakerKindNone) == sampleCharacter(group, kind);
}

}  // namespace km
