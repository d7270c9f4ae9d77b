// The 19 drum roles a part can play, their fixed properties and the fixed MIDI note map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace km {

struct Loop;

enum Role : std::int32_t {
    RoleKick = 0,
    RoleClap = 1,
    RoleSnare = 2,
    RoleRim = 3,
    RoleSnap = 4,
    RoleClosedHat = 5,
    RoleOpenHat = 6,
    RoleShaker = 7,
    RoleRide = 8,
    RoleCrash = 9,
    RolePercLow = 10,
    RolePercMid = 11,
    RolePercHigh = 12,
    RoleTom = 13,
    RoleClapFill = 14,
    RoleSnareFill = 15,
    RoleTambOverlay = 16,
    RoleReverseClap = 17,
    RoleReverseHat = 18,
};

constexpr int kRoleCount = 19;
// Roles the rulebook knows; the rest are derived by the system.
constexpr int kRulebookRoleCount = 14;

struct RoleInfo {
    std::int64_t index;
    const char* id;
    const char* label;
    const char* ruleName;  // empty for derived roles
    unsigned gmNote;
    unsigned band;  // 0 low, 1 mid, 2 high
};

extern const RoleInfo kRoleTable[kRoleCount];

const char* roleId(Role role);
const char* roleLabel(Role role);
const char* roleRuleName(Role role);
int roleGmNote(Role role);
int roleBand(Role role);

// Toms and low, mid and high percussion.
bool isPercussionRole(Role role);

// The fixed map's note: 60 + role, except the reverse clap (80) and reverse hat (81).
int fixedNote(Role role);

// True and `role` set when `text` is exactly one of the 19 ids; `role` untouched otherwise.
bool roleFromId(const std::string& text, Role& role);

// "C5" for 60 (octave = note / 12); "-" for 128 and above.
std::string noteName(unsigned note);

// One MIDI note per part under the fixed scheme: the first part of a role gets the role's note,
// further parts of a seen role get spare notes from 84 up, then -1.
std::vector<int> fixedNoteMap(const Loop& loop);

}  // namespace km
