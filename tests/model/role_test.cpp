/*
 * Checks the role table and the lookups built on it: ids, names, bands and notes by role, the way
 * back from an id, and the notes handed to a loop's tracks. The enum values double as table
 * positions, which the first test establishes.
 */
#include "model/role.h"

#include <gtest/gtest.h>

#include "model/loop.h"

namespace km {
namespace {

TEST(Role, TableRowsAreIndexedByValue) {
    for (int i = 0; i < kRoleCount; ++i) EXPECT_EQ(kRoleTable[i].index, i);
    EXPECT_STREQ(roleId(RolePercLow), "perc_low");
    EXPECT_STREQ(roleRuleName(RolePercLow), "low_perc");
    EXPECT_STREQ(roleLabel(RoleTambOverlay), "Tamb Layer");
    EXPECT_STREQ(roleRuleName(RoleReverseHat), "");
    EXPECT_EQ(roleGmNote(RoleTambOverlay), 54);
    EXPECT_EQ(roleGmNote(RoleReverseClap), 39);
    EXPECT_EQ(roleBand(RoleKick), 0);
    EXPECT_EQ(roleBand(RoleRim), 1);
    EXPECT_EQ(roleBand(RoleRide), 2);
}

TEST(Role, FromIdIsExact) {
    Role r = RoleTom;
    EXPECT_TRUE(roleFromId("perc_low", r));
    EXPECT_EQ(r, RolePercLow);
    for (const char* bad : {"low_perc", "Kick", "kick ", ""}) {
        // Reset before each bad id, so the check below shows that a failed lookup leaves the
        // output argument alone.
        r = RoleTom;
        EXPECT_FALSE(roleFromId(bad, r)) << bad;
        EXPECT_EQ(r, RoleTom);
    }
    for (int i = 0; i < kRoleCount; ++i) {
        EXPECT_TRUE(roleFromId(kRoleTable[i].id, r));
        EXPECT_EQ(r, i);
    }
}

TEST(Role, FixedNotes) {
    EXPECT_EQ(fixedNote(RoleKick), 60);
    EXPECT_EQ(fixedNote(RoleTambOverlay), 76);
    EXPECT_EQ(fixedNote(RoleReverseClap), 80);
    EXPECT_EQ(fixedNote(RoleReverseHat), 81);
}

TEST(Role, NoteNames) {
    // Octaves count from C0 at note 0: 127 is 10 * 12 + 7, hence G10. The cast of -1 wraps to a
    // huge unsigned value and gives a dash like 128.
    const std::pair<unsigned, const char*> cases[] = {
        {60, "C5"}, {61, "C#5"}, {59, "B4"}, {0, "C0"}, {127, "G10"}, {128, "-"}, {static_cast<unsigned>(-1), "-"}};
    for (const auto& [note, name] : cases) EXPECT_EQ(noteName(note), name) << note;
}

TEST(Role, FixedNoteMap) {
    Loop loop;
    EXPECT_TRUE(fixedNoteMap(loop).empty());
    for (Role r : {RoleKick, RoleClap, RoleKick, RoleKick}) {
        Track t;
        t.role = r;
        loop.tracks.push_back(t);
    }
    // The first kick and the clap take their fixed notes; the repeated kicks take 84 and 85 in
    // track order.
    EXPECT_EQ(fixedNoteMap(loop), (std::vector<int>{60, 61, 84, 85}));

    Loop many;
    many.tracks.resize(1 + 45);  // one kick, then 45 more kicks
    const std::vector<int> notes = fixedNoteMap(many);
    EXPECT_EQ(notes[0], 60);
    for (int i = 1; i <= 44; ++i) EXPECT_EQ(notes[i], 83 + i);
    // The 44 repeats before it use up 84 to 127, the top of the MIDI range, so the last track gets
    // -1.
    EXPECT_EQ(notes[45], -1);
}

}  // namespace
}  // namespace km
