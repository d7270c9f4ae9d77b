/*
 * Checks how sounds are classified from their group name and, for the user's own sounds, a shaker
 * kind given as a number. The results decide which sounds count as alike.
 */
#include "generator/sample_character.h"

#include <gtest/gtest.h>

namespace km {
namespace {

// Kind 1 is the fast shaker and 2 the open one; the match minds upper and lower case, and an open
// group that is no shaker stays 0.
TEST(ShakerKind, ByGroupName) {
    EXPECT_EQ(shakerKind("Shaker"), 0);
    EXPECT_EQ(shakerKind("Shaker_Sandy_Soft_Fast"), 1);
    EXPECT_EQ(shakerKind("Shaker_Shell_Soft_Open"), 2);
    EXPECT_EQ(shakerKind("Perc_Open"), 0);
    EXPECT_EQ(shakerKind("shaker_x_Fast"), 0);
    EXPECT_EQ(shakerKind("Shaker_fast"), 0);
}

TEST(EarCandyGroup, TheSevenGroups) {
    for (const char* g : {"Perc_Glass", "Perc_High_Bell", "Perc_Mids_Sweet", "Perc_High_Clave", "Perc_Cowbell_Main",
                          "Perc_Cowbell_Phonk", "Kick_World_African"}) {
        EXPECT_TRUE(earCandyGroup(g)) << g;
    }
    EXPECT_FALSE(earCandyGroup("perc_glass"));
    EXPECT_FALSE(earCandyGroup("Perc_High_Main"));
}

// A shaker kind of 2 decides before the name is looked at. Without it a glass sound answers its
// own group name.
TEST(SampleCharacter, FirstMatchWins) {
    EXPECT_EQ(sampleCharacter("Perc_Glass", 2), "open");
    EXPECT_EQ(sampleCharacter("Shaker_Shell_Soft_Open", 0), "open");
    EXPECT_EQ(sampleCharacter("Hat_Closed_Heavy", 0), "heavy");
    EXPECT_EQ(sampleCharacter("Clap_4x4_EDM", 0), "4x4");
    EXPECT_EQ(sampleCharacter("Perc_Glass", 0), "Perc_Glass");
    EXPECT_EQ(sampleCharacter("Kick_World_African", 0), "");
    EXPECT_EQ(sampleCharacter("Closed_Hat_Main", 0), "");
}

// Two groups without a character both answer an empty text and so agree.
TEST(SampleCharacter, SameCharacter) {
    EXPECT_TRUE(sameCharacter("Closed_Hat_Main", 0, "Closed_Hat_Bright"));
    EXPECT_FALSE(sameCharacter("Closed_Hat_Main", 0, "Hat_Closed_Heavy"));
    EXPECT_TRUE(sameCharacter("Hat_Closed_Heavy", 0, "Hat_Closed_Heavy"));
    EXPECT_TRUE(sameCharacter("My_Shakers", 2, "Shaker_Shell_Soft_Open"));  // an own open shaker
    EXPECT_FALSE(sameCharacter("My_Shakers", 0, "Shaker_Shell_Soft_Open"));
    EXPECT_FALSE(sameCharacter("Perc_Glass", 0, "Perc_High_Bell"));
}

}  // namespace
}  // namespace km
