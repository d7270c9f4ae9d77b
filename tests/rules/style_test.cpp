/*
 * Tests how parseStyle turns an id and a JSON object into a Style, and which family names
 * styleInFamily accepts. The engine member decides the path: the exact word "patterns" reads a
 * grid and parts, while a missing member or another spelling leads to the profile tables. Tables
 * belonging to the other path keep their defaults. Several tests erase or replace members of a
 * fixture object before parsing, so that one default or fault shows at a time.
 */
#include "rules/style.h"

#include <gtest/gtest.h>

#include "rules/rulebook.h"
#include "support/fixture_rulebooks.h"

namespace km {
namespace {

using kmtest::Json;

TEST(Style, ProfileStyleReadsItsTables) {
    const Style style = parseStyle("classic_house", kmtest::profileStyleFixture());
    EXPECT_EQ(style.id, "classic_house");
    EXPECT_EQ(style.name, "Classic / Chicago House");
    EXPECT_EQ(style.description, "Four on the floor with a swung shuffle.");
    EXPECT_EQ(style.engine, "house");
    EXPECT_EQ(style.group, "House");
    EXPECT_DOUBLE_EQ(style.tempoMin, 118);
    EXPECT_DOUBLE_EQ(style.tempoMax, 130);
    EXPECT_DOUBLE_EQ(style.tempoDefault, 124);
    EXPECT_DOUBLE_EQ(style.lastBarKickFillPct, 15);
    EXPECT_DOUBLE_EQ(style.swingActivationPct, 55);
    EXPECT_DOUBLE_EQ(style.swingRatioMinPct, 53);
    EXPECT_DOUBLE_EQ(style.swingRatioMaxPct, 60);
    EXPECT_EQ(style.rolePresencePct.at("open_hat"), 83);
    EXPECT_EQ(style.backbeatModeWeights.size(), 4u);
    // The slot count is a text key, as JSON member names are, so it is looked up as "2" and not as
    // a number.
    EXPECT_EQ(style.percSlotCountWeights.at("2"), 35);
    EXPECT_EQ(style.percRoleWeights.at("mid"), 44);
    // A text member of a weight table is skipped.
    EXPECT_EQ(style.gainPct, (WeightMap{{"clap", 58}, {"closed_hat", 27}, {"kick", 100}}));
    EXPECT_EQ(style.familyWeights.at("KICK"), (WeightMap{{"Kick_House_Classic", 70}, {"Kick_House_Deep", 30}}));
    // Two levels deep: the role leads to its rhythm families, and each of those to a weight.
    EXPECT_EQ(style.rhythmFamilyWeights.at("shaker").at("shuffled_sixteenth"), 40);
    EXPECT_EQ(style.percSlotGroups.at("high"), (std::vector<std::string>{"Perc_High", "Perc_High_Main"}));
    EXPECT_DOUBLE_EQ(style.backbeatFillPct, 18);
    EXPECT_DOUBLE_EQ(style.clapTrapShortFillWeight, 7);
    EXPECT_DOUBLE_EQ(style.snareShortTrapFillWeight, 6);
    EXPECT_DOUBLE_EQ(style.regularBackbeatFillWeight, 18);
    EXPECT_DOUBLE_EQ(style.tambReverbOverlayPct, 2);
    // The profile engine keeps the default grid and no parts.
    EXPECT_EQ(style.stepsPerBar, 16);
    EXPECT_EQ(style.beatSteps, 4);
    EXPECT_TRUE(style.parts.empty());
    EXPECT_FALSE(style.wp2.present);
    EXPECT_FALSE(style.p27.on);
}

TEST(Style, PatternsStyleReadsItsGridAndParts) {
    const Style style = parseStyle("techno", kmtest::patternsStyleFixture());
    EXPECT_EQ(style.engine, "patterns");
    EXPECT_EQ(style.group, "Techno");
    EXPECT_DOUBLE_EQ(style.swingActivationPct, 20);
    EXPECT_DOUBLE_EQ(style.swingRatioMinPct, 52);
    EXPECT_DOUBLE_EQ(style.swingRatioMaxPct, 56);
    // Has to stop the test on a wrong size, since the next lines index all three parts.
    ASSERT_EQ(style.parts.size(), 3u);
    // The parts are not sorted by id, or clap would come before kick.
    EXPECT_EQ(style.parts[0].id, "kick");
    EXPECT_EQ(style.parts[1].id, "clap");
    EXPECT_EQ(style.parts[2].id, "hat");
    // Profile tables stay empty.
    EXPECT_TRUE(style.rolePresencePct.empty());
    EXPECT_DOUBLE_EQ(style.lastBarKickFillPct, 0);
    EXPECT_DOUBLE_EQ(style.backbeatFillPct, 0);
}

TEST(Style, MissingMembersTakeTheirDefaults) {
    Json object = kmtest::gridStyleFixture();
    object.erase("name");
    object.erase("group");
    const Style style = parseStyle("afro_6_8", object);
    // A missing name falls back to the id passed to parseStyle, whereas a missing group falls back
    // to a fixed word.
    EXPECT_EQ(style.name, "afro_6_8");
    EXPECT_EQ(style.group, "House");
    // 24 steps with 6 to a beat still make four beats, like the default grid of 16 and 4.
    EXPECT_EQ(style.stepsPerBar, 24);
    EXPECT_EQ(style.beatSteps, 6);
    // No "swing": no swing activation and a straight ratio.
    EXPECT_DOUBLE_EQ(style.swingActivationPct, 0);
    EXPECT_DOUBLE_EQ(style.swingRatioMinPct, 50);
    EXPECT_DOUBLE_EQ(style.swingRatioMaxPct, 50);
    // Non-text further families are skipped.
    EXPECT_EQ(style.alsoGroups, std::vector<std::string>{"Latin & Caribbean"});
    EXPECT_DOUBLE_EQ(style.fillP2Bar, 0.2);
    EXPECT_DOUBLE_EQ(style.ghostDensityPct, -1);
}

TEST(Style, WithoutEngineItIsAProfileStyle) {
    Json object = kmtest::profileStyleFixture();
    object.erase("engine");
    // The default word is stored in the style, so later code sees "house" and not an empty engine.
    EXPECT_EQ(parseStyle("classic_house", object).engine, "house");
}

TEST(Style, OnlyTheExactPatternsWordSelectsThePatternsEngine) {
    Json object = kmtest::patternsStyleFixture();
    // The capital letter sends this object down the profile path. It has no profile tables, so a
    // number that path requires is looked up as null and the read throws, which proves the path
    // taken.
    object["engine"] = "Patterns";
    try {
        parseStyle("techno", object);
        FAIL() << "a profile style without its tables must not read";
    } catch (const nlohmann::json::exception& e) {
        // Only a part of the message is compared, because the library puts its own prefix and
        // error number around it.
        EXPECT_NE(std::string(e.what()).find("type must be number, but is null"), std::string::npos) << e.what();
    }
}

TEST(Style, FamilyMembershipCountsFurtherFamilies) {
    const Style style = parseStyle("afro_6_8", kmtest::gridStyleFixture());
    EXPECT_TRUE(styleInFamily(style, "Africa"));
    EXPECT_TRUE(styleInFamily(style, "Latin & Caribbean"));
    // Family names are compared with their case, so the lower-case spelling does not match.
    EXPECT_FALSE(styleInFamily(style, "africa"));
    EXPECT_FALSE(styleInFamily(style, ""));
    // An empty family name gets no special treatment: it fails for a style with a named group and
    // matches one whose group is empty too.
    Style unnamed;
    unnamed.group = "";
    EXPECT_TRUE(styleInFamily(unnamed, ""));
}

}  // namespace
}  // namespace km
