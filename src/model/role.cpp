/*
 * Keeps the fixed properties of the drum roles in one table and answers lookups by role or by id.
 * The accessors use the role as a table index with no range check, so it must lie between 0 and
 * 18. The fixed note map is separate from the table's gmNote values: fixedNoteMap walks a loop's
 * tracks and asks fixedNote for the first part of each role.
 */
#include "model/role.h"

#include "model/loop.h"

namespace km {

// Row order must match the Role enum, because the accessors index by role while roleFromId casts a
// row's index back to a Role.
const RoleInfo kRoleTable[kRoleCount] = {
    {0, "kick", "Kick", "kick", 36, 0},
    {1, "clap", "Clap", "clap", 39, 1},
    {2, "snare", "Snare", "snare", 38, 1},
    {3, "rim", "Rim", "rim", 37, 1},
    {4, "snap", "Snap", "snap", 40, 1},
    {5, "closed_hat", "Closed Hat", "closed_hat", 42, 2},
    {6, "open_hat", "Open Hat", "open_hat", 46, 2},
    {7, "shaker", "Shaker", "shaker", 70, 2},
    {8, "ride", "Ride", "ride", 51, 2},
    {9, "crash", "Crash", "crash", 49, 2},
    {10, "perc_low", "Perc Low", "low_perc", 64, 0},
    {11, "perc_mid", "Perc Mid", "mid_perc", 63, 1},
    {12, "perc_high", "Perc High", "high_perc", 62, 2},
    {13, "tom", "Tom", "tom", 45, 0},
    {14, "clap_fill", "Clap Fill", "", 39, 1},
    {15, "snare_fill", "Snare Fill", "", 38, 1},
    {16, "tamb_overlay", "Tamb Layer", "", 54, 2},
    {17, "reverse_clap", "Reverse Clap", "", 39, 1},
    {18, "reverse_hat", "Reverse Hat", "", 42, 2},
};

namespace {
constexpr int kFirstSpareNote = 84;
constexpr int kFixedNoteBase = 60;
constexpr int kReverseClapNote = 80;
constexpr int kReverseHatNote = 81;
}  // namespace

const char* roleId(Role role) { return kRoleTable[role].id; }
const char* roleLabel(Role role) { return kRoleTable[role].label; }
const char* roleRuleName(Role role) { return kRoleTable[role].ruleName; }
int roleGmNote(Role role) { return static_cast<int>(kRoleTable[role].gmNote); }
int roleBand(Role role) { return static_cast<int>(kRoleTable[role].band); }

bool isPercussionRole(Role role) {
    return role == RolePercLow || role == RolePercMid || role == RolePercHigh || role == RoleTom;
}

// The sum peaks at 76 for RoleTambOverlay, below 80, 81 and the spare notes, so no two roles share
// a note.
int fixedNote(Role role) {
    if (role == RoleReverseClap) return kReverseClapNote;
    if (role == RoleReverseHat) return kReverseHatNote;
    return kFixedNoteBase + static_cast<int>(role);
}

bool roleFromId(const std::string& text, Role& role) {
    for (const RoleInfo& info : kRoleTable) {
        if (text == info.id) {
            role = static_cast<Role>(info.index);
            return true;
        }
    }
    return false;
}

std::string noteName(unsigned note) {
    static const char* const kPitchNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (note >= 128) return "-";
    return std::string(kPitchNames[note % 12]) + std::to_string(note / 12);
}

std::vector<int> fixedNoteMap(const Loop& loop) {
    std::vector<int> notes(loop.tracks.size(), -1);
    bool seen[kRoleCount] = {};
    int spare = kFirstSpareNote;
    for (std::size_t i = 0; i < loop.tracks.size(); ++i) {
        const Role role = loop.tracks[i].role;
        // Tracks with kick, kick, snare get 60, 84, 62. The spare notes 84 to 127 cover 44
        // repeated parts; later ones keep -1.
        if (!seen[role]) {
            seen[role] = true;
            notes[i] = fixedNote(role);
        } else if (spare < 128) {
            notes[i] = spare++;
        }
    }
    return notes;
}

}  // namespace km
