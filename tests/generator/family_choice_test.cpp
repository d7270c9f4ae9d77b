/*
 * Checks how a sound group is picked for a style part: by weight among the part's families that
 * have sounds, otherwise evenly among plain groups of its category, with the wp2 rules refusing
 * some groups outright. Tests register sounds in the fixture's catalog, build a part with partOf
 * and hand both to tally, which picks once for each of 300 seeds and counts the outcomes. Sounds
 * have to be registered before the pick, because a family without sounds drops out. The last test
 * stands apart and checks how a track is matched to a part of its style.
 */
#include "generator/family_choice.h"

#include <gtest/gtest.h>

#include <map>

#include "model/loop.h"
#include "rules/style.h"
#include "support/fake_catalog.h"
#include "support/fixture_rulebooks.h"
#include "support/generation_fixtures.h"

namespace km {
namespace {

// Puts the given bars into a single pattern, so a test about several patterns has to push the
// others itself. The default bar has hits on 0 and 8, sparse enough that density plays no part
// unless a test passes its own bars.
StylePart partOf(const std::string& id, const std::string& role, const std::string& category, WeightMap families,
                 std::vector<std::vector<PatternHit>> bars = {{{0, 100}, {8, 100}}}) {
    StylePart part;
    part.id = id;
    part.role = role;
    part.category = category;
    part.families = std::move(families);
    Pattern pattern;
    pattern.bars = std::move(bars);
    part.patterns.push_back(pattern);
    return part;
}

// Nothing clips the steps to a bar: everyOther(0, 8) ends on 14 and just fills 16 steps, while a
// ninth hit would land on 16, in the next bar.
std::vector<PatternHit> everyOther(int from, int count) {
    std::vector<PatternHit> bar;
    for (int i = 0; i < count; ++i) bar.push_back({from + 2 * i, 90});
    return bar;
}

class FamilyChoice : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object per test, so the catalog starts empty and sounds
    // added by one test cannot change the picks of another.
    FamilyChoice() : catalog_(kmtest::catalogOf({})) {}

    void sounds(const std::string& group, const std::string& category) {
        kmtest::addSounds(*catalog_, group, category, 2);
    }

    // The default of 124 BPM matters to the fractured kick test, where the same part is refused at
    // 124 and accepted at 118.
    Ctx context(const Rules& rules, double bpm = 124) const {
        Ctx ctx = kmtest::contextFor(rules, "techno");
        // The context gets a bare pointer while the fixture keeps ownership, so a context must not
        // be used after its fixture is gone.
        ctx.catalog = catalog_.get();
        ctx.bpm = bpm;
        return ctx;
    }

    static std::map<std::string, int> tally(const Ctx& ctx, const StylePart& part, const GroupFilter& extra = {}) {
        std::map<std::string, int> counts;
        for (std::uint64_t seed = 0; seed < 300; ++seed) {
            Rng rng(seed);
            // These marker values show that a failed pick leaves both output strings as they were.
            std::string category = "untouched";
            std::string group = "untouched";
            const bool ok = pickPartFamily(ctx, rng, part, category, group, extra);
            // A fresh Rng(seed) is the stream before the pick. A pick may cost one draw at most,
            // and a failed one costs none, so later choices from the same stream do not shift.
            EXPECT_LE(kmtest::drawsBetween(Rng(seed), rng), 1u);
            if (ok) {
                EXPECT_EQ(category, part.category);
            } else {
                EXPECT_EQ(group, "untouched");
                EXPECT_EQ(category, "untouched");
                EXPECT_EQ(kmtest::drawsBetween(Rng(seed), rng), 0u);
            }
            ++counts[ok ? group : std::string("<none>")];
        }
        return counts;
    }

    std::shared_ptr<Catalog> catalog_;
};

TEST_F(FamilyChoice, FamiliesByWeightWithSounds) {
    sounds("Clap_Main", "CLAP");
    sounds("Clap_Classic", "CLAP");
    const StylePart part =
        partOf("clap", "clap", "CLAP", {{"Clap_Main", 75}, {"Clap_Classic", 25}, {"Clap_Trap_Short", 90}});
    const auto counts = tally(context(kmtest::fixtureVariant()), part);
    EXPECT_EQ(counts.count("Clap_Trap_Short"), 0u);  // no sounds
    // Clap_Trap_Short's 90 is left out of the sum, giving 75 / (75 + 25) = 0.75; counted in, it
    // would give 75 / 190, about 0.39. The tolerance of 0.07 allows 204 to 246 picks of 300, and
    // the fixed seeds make the result repeatable.
    EXPECT_NEAR(counts.at("Clap_Main") / 300.0, 0.75, 0.07);
    // One draw, by the weighted rule: u below 0.25 of the sum is "Clap_Classic" (first by name).
    Rng rng = kmtest::streamWithNextUniform(0.2);
    std::string category;
    std::string group;
    ASSERT_TRUE(pickPartFamily(context(kmtest::fixtureVariant()), rng, part, category, group));
    EXPECT_EQ(group, "Clap_Classic");
}

TEST_F(FamilyChoice, ClapPartsNeverGetTheFourByFourClapsUnderWp2) {
    Rules rules = kmtest::fixtureVariant();
    // Listing the group in the inventory makes its absence from the tallies the work of the
    // refusal, not of an unknown group.
    rules.inventory["CLAP"]["Clap_4x4_EDM"] = 10;
    sounds("Clap_4x4_EDM", "CLAP");
    sounds("Clap_Main", "CLAP");
    // At 1000 to 1 nearly every pick would be Clap_4x4_EDM, so 300 picks of Clap_Main show that
    // the refused weight is removed before the draw.
    const StylePart part = partOf("clap", "clap", "CLAP", {{"Clap_4x4_EDM", 1000}, {"Clap_Main", 1}});
    EXPECT_EQ(tally(context(rules), part), (std::map<std::string, int>{{"Clap_Main", 300}}));
    // Nor from the fallback, which the refusal of every family with sounds rules out anyway.
    const StylePart onlyFourByFour = partOf("clap", "clap", "CLAP", {{"Clap_4x4_EDM", 1000}});
    // Clap_Main has sounds in the same category, yet it does not step in for the refused family.
    EXPECT_EQ(tally(context(rules), onlyFourByFour), (std::map<std::string, int>{{"<none>", 300}}));
    const StylePart noFamilies = partOf("clap", "clap", "CLAP", {});
    EXPECT_EQ(tally(context(rules), noFamilies).count("Clap_4x4_EDM"), 0u);
    // Without wp2 nothing refuses it.
    Rules plain = kmtest::fixtureBase();
    plain.inventory["CLAP"]["Clap_4x4_EDM"] = 10;
    EXPECT_EQ(tally(context(plain), onlyFourByFour), (std::map<std::string, int>{{"Clap_4x4_EDM", 300}}));
}

TEST_F(FamilyChoice, FixedPartsMeetTheLimitsOfTheirGroup) {
    sounds("Hat_Closed_Heavy", "CLOSED_HAT");
    sounds("Closed_Hat_Main", "CLOSED_HAT");
    StylePart eighths = partOf("hat", "closed_hat", "CLOSED_HAT", {{"Hat_Closed_Heavy", 1000}, {"Closed_Hat_Main", 1}},
                               {everyOther(0, 8)});  // 8 a bar, over the heavy hats' 4
    eighths.fixed = true;
    EXPECT_EQ(tally(context(kmtest::fixtureVariant()), eighths),
              (std::map<std::string, int>{{"Closed_Hat_Main", 300}}));
    StylePart quarters = eighths;
    // Four hits a bar sit exactly on the heavy hats' limit and still pass, so the limit is
    // inclusive.
    quarters.patterns.front().bars = {{{0, 90}, {4, 90}, {8, 90}, {12, 90}}};
    EXPECT_GT(tally(context(kmtest::fixtureVariant()), quarters)["Hat_Closed_Heavy"], 280);
    // The first pattern's second bar counts too.
    StylePart twoBars = quarters;
    // The first bar still has 4 hits, so it is the second bar's 8 that refuse the group: the
    // fullest bar decides, not the average.
    twoBars.patterns.front().bars.push_back(everyOther(0, 8));
    EXPECT_EQ(tally(context(kmtest::fixtureVariant()), twoBars),
              (std::map<std::string, int>{{"Closed_Hat_Main", 300}}));
    // A part that is not fixed is not measured.
    StylePart free = eighths;
    free.fixed = false;
    EXPECT_GT(tally(context(kmtest::fixtureVariant()), free)["Hat_Closed_Heavy"], 280);
}

TEST_F(FamilyChoice, Wp2RefusalsDoNotFallBack) {
    sounds("Hat_Closed_Heavy", "CLOSED_HAT");
    sounds("Closed_Hat_Main", "CLOSED_HAT");
    StylePart part = partOf("hat", "closed_hat", "CLOSED_HAT", {{"Hat_Closed_Heavy", 10}}, {everyOther(0, 8)});
    part.fixed = true;
    // Closed_Hat_Main has sounds and could serve as a fallback. A family refused by wp2 differs
    // from a family without sounds: the first ends in no group, the second opens the fallback.
    EXPECT_EQ(tally(context(kmtest::fixtureVariant()), part), (std::map<std::string, int>{{"<none>", 300}}));
    // Without wp2 nothing refuses it.
    EXPECT_EQ(tally(context(kmtest::fixtureBase()), part), (std::map<std::string, int>{{"Hat_Closed_Heavy", 300}}));
    // The extra predicate is asked only under wp2.
    const GroupFilter refuseAll = [](const std::string&) { return false; };
    StylePart plainHat = partOf("hat", "closed_hat", "CLOSED_HAT", {{"Closed_Hat_Main", 10}});
    EXPECT_EQ(tally(context(kmtest::fixtureVariant()), plainHat, refuseAll),
              (std::map<std::string, int>{{"<none>", 300}}));
    EXPECT_EQ(tally(context(kmtest::fixtureBase()), plainHat, refuseAll),
              (std::map<std::string, int>{{"Closed_Hat_Main", 300}}));
}

TEST_F(FamilyChoice, ZeroWeightFamiliesAreNeverChosen) {
    sounds("Clap_Main", "CLAP");
    sounds("Clap_Classic", "CLAP");
    const StylePart part = partOf("clap", "clap", "CLAP", {{"Clap_Main", 0}, {"Clap_Trap_Short", 5}});
    // Clap_Trap_Short has no sounds and Clap_Main weighs 0: the fallback picks among every plain
    // clap group with sounds, equally.
    const auto counts = tally(context(kmtest::fixtureVariant()), part);
    // An even choice gives about 150 each, so 100 leaves wide room for chance while still ruling
    // out a weighted preference.
    EXPECT_GT(counts.at("Clap_Main"), 100);
    EXPECT_GT(counts.at("Clap_Classic"), 100);
    EXPECT_EQ(tally(context(kmtest::fixtureBase()), part).size(), 2u);
    // An unknown category has no fallback.
    const StylePart odd = partOf("odd", "perc_mid", "BELLS", {});
    EXPECT_EQ(tally(context(kmtest::fixtureVariant()), odd), (std::map<std::string, int>{{"<none>", 300}}));
}

TEST_F(FamilyChoice, FallbackSkipsSpecialGroups) {
    sounds("Perc_Glass", "PERC");             // special only as a new sound under wp2
    sounds("Perc_High_Tamb_Reverb", "PERC");  // special only in the library
    sounds("Perc_High_Main", "PERC");
    const StylePart part = partOf("perc", "perc_high", "PERC", {});
    EXPECT_EQ(tally(context(kmtest::fixtureVariant()), part), (std::map<std::string, int>{{"Perc_High_Main", 300}}));
    Rules plain = kmtest::fixtureVariant();
    // Switching off the flag alone keeps the rest of the rule book equal, so Perc_Glass coming
    // back is due to wp2 and nothing else.
    plain.wp2.present = false;
    const auto counts = tally(context(plain), part);
    EXPECT_GT(counts.at("Perc_Glass"), 0);
    EXPECT_EQ(counts.count("Perc_High_Tamb_Reverb"), 0u);
}

TEST_F(FamilyChoice, FourOnTheFloorKickPatternsLimitFracturedKicks) {
    sounds("Kick_Fractured", "KICK");
    const StylePart four =
        partOf("kick", "kick", "KICK", {{"Kick_Fractured", 10}}, {{{0, 120}, {4, 120}, {8, 120}, {12, 120}}});
    EXPECT_EQ(tally(context(kmtest::fixtureVariant(), 124), four), (std::map<std::string, int>{{"<none>", 300}}));
    EXPECT_EQ(tally(context(kmtest::fixtureVariant(), 118), four),
              (std::map<std::string, int>{{"Kick_Fractured", 300}}));
    // Moving one hit from step 4 to 6 leaves a beat empty, which is enough to lift the limit at
    // the same 124 BPM.
    const StylePart broken =
        partOf("kick", "kick", "KICK", {{"Kick_Fractured", 10}}, {{{0, 120}, {6, 120}, {8, 120}, {12, 120}}});
    EXPECT_EQ(tally(context(kmtest::fixtureVariant(), 124), broken),
              (std::map<std::string, int>{{"Kick_Fractured", 300}}));
    StylePart second = four;
    second.patterns.push_back(broken.patterns.front());  // every pattern must be four on the floor
    EXPECT_EQ(tally(context(kmtest::fixtureVariant(), 124), second),
              (std::map<std::string, int>{{"Kick_Fractured", 300}}));
}

TEST(StylePartFor, IdFirstThenRole) {
    Style style;
    style.parts = {partOf("perc1", "perc_mid", "PERC", {}), partOf("perc2", "perc_mid", "PERC", {}),
                   partOf("kick", "kick", "KICK", {})};
    Track track;
    track.id = "perc2";
    track.role = RolePercMid;
    // Both percussion parts share a role, so only the id can lead to the second one. The result is
    // compared by address: it points into style.parts and is good only while that vector stays
    // unchanged.
    EXPECT_EQ(stylePartFor(style, track), &style.parts[1]);
    track.id = "ear_candy_1";
    EXPECT_EQ(stylePartFor(style, track), &style.parts[0]);
    track.role = RoleTom;
    EXPECT_EQ(stylePartFor(style, track), nullptr);
    track.id = "kick";
    // The track's role is still RoleTom here, so a matching id wins even when the role disagrees.
    EXPECT_EQ(stylePartFor(style, track), &style.parts[2]);
}

}  // namespace
}  // namespace km
