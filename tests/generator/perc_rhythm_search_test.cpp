/*
 * Exercises the percussion rhythm search: the hit limits for a role and group, and the figure
 * drawn for one part of a loop. The search tests build a context from a rulebook, a small two-bar
 * loop and a part, then draw with fixed seeds, so results repeat while the random choices still
 * vary. The tests on the shipped rules check names, step ranges and velocities. The later ones
 * swap in hand-made families, so that weights show in the figure's name and a change of family
 * between bars shows in the velocities. A bar has 16 steps, so bar 1 is steps 0 to 15 and bar 2 is
 * steps 16 to 31.
 */
#include "generator/perc_rhythm_search.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "generator/ctx.h"
#include "support/fixture_rulebooks.h"
#include "support/generation_fixtures.h"
#include "support/shipped_rules.h"

namespace km {
namespace {

// Kick on every fourth step, hat halfway between two kicks, over 32 steps. The genre sits on the
// loop alone, while the style of the context is chosen separately, so a test can vary one and hold
// the other.
Loop searchLoop(const std::string& genre) {
    Loop loop;
    loop.genre = genre;
    loop.bpm = 122.0f;
    loop.tracks.push_back(kmtest::partWithHits("kick", RoleKick, {0, 4, 8, 12, 16, 20, 24, 28}));
    loop.tracks.push_back(kmtest::partWithHits("closed_hat", RoleClosedHat, {2, 6, 10, 14, 18, 22, 26, 30}));
    return loop;
}

// The group can override the role: a mid part gets 2 to 6 hits in Perc_Mid but 1 to 4 in
// Perc_Wood, and Perc_Mids_Sweet gives 1 to 2 to a tom and a low part alike.
TEST(PercHitLimits, ByRoleAndGroup) {
    const std::vector<std::tuple<Role, std::string, int, int>> cases{
        {RolePercLow, "Perc_Low", 1, 4},      {RolePercMid, "Perc_Mid", 2, 6},   {RolePercMid, "Perc_Wood", 1, 4},
        {RolePercHigh, "Perc_High", 2, 8},    {RoleTom, "Tom_Main", 1, 3},       {RoleTom, "Perc_Mids_Sweet", 1, 2},
        {RolePercLow, "Perc_Mids_Sweet", 1, 2}};
    for (const auto& [role, group, fewest, most] : cases) {
        const PercHitLimits limits = percHitLimits(kmtest::partInGroup("perc1", role, group));
        EXPECT_EQ(limits.fewest, fewest) << group;
        EXPECT_EQ(limits.most, most) << group;
    }
}

// The names are collected over all seeds and compared as an exact set at the end, so a third
// variant fails the test, and so does one of the two never turning up in 150 draws.
TEST(PercussionSearch, TomsPlayTheirPickupMaybeInTheLastBarOnly) {
    const Ctx ctx = kmtest::contextFor(kmtest::shippedBase(), "classic_house");
    std::set<std::string> names;
    for (std::uint64_t seed = 1; seed <= 150; ++seed) {
        Rng rng(seed);
        const Figure figure = percussionSearchFigure(ctx, searchLoop("classic_house"), kmtest::partInGroup("perc1", RoleTom, "Tom_Main"), rng);
        names.insert(figure.name);
        ASSERT_TRUE(figure.name.starts_with("tom_pickup"));
        // Step 16 opens bar 2, so the fill variant has to leave bar 1 empty. The plain pickup has
        // no such bound.
        if (figure.name == "tom_pickup:last_bar_fill") {
            for (const Note& hit : figure.hits) ASSERT_GE(hit.step, 16);
        }
        for (const Note& hit : figure.hits) ASSERT_NE(hit.step % 4, 0);  // toms stay off the quarters
    }
    EXPECT_EQ(names, (std::set<std::string>{"tom_pickup", "tom_pickup:last_bar_fill"}));
}

// The part has the high role, yet its group asks for ear candy. The set of sizes must be exactly 1
// and 2, which agrees with the group's hit limits and also rules out an empty figure.
TEST(PercussionSearch, SweetMidsPlayEarCandy) {
    const Ctx ctx = kmtest::contextFor(kmtest::shippedBase(), "classic_house");
    std::set<std::size_t> counts;
    for (std::uint64_t seed = 1; seed <= 150; ++seed) {
        Rng rng(seed);
        const Figure figure = percussionSearchFigure(ctx, searchLoop("classic_house"), kmtest::partInGroup("perc1", RolePercHigh, "Perc_Mids_Sweet"), rng);
        ASSERT_TRUE(figure.name.ends_with(":ear_candy"));
        counts.insert(figure.hits.size());
        for (const Note& hit : figure.hits) {
            ASSERT_GE(hit.step, 0);
            ASSERT_LT(hit.step, 32);
        }
    }
    EXPECT_EQ(counts, (std::set<std::size_t>{1, 2}));
}

// Each role may draw only from its own families, whatever the genre of the loop. The context stays
// on afro_house throughout, so the genre varies on the loop alone.
TEST(PercussionSearch, FiguresStayInTwoBarsWithTheirSlotsFamilies) {
    const Ctx ctx = kmtest::contextFor(kmtest::shippedBase(), "afro_house");
    const std::vector<std::pair<Role, std::set<std::string>>> slots{
        {RolePercLow, {"low_anchor_offbeat", "low_sparse_syncopated"}},
        {RolePercMid, {"mid_response_backbeat", "mid_claveish_accent", "mid_garage_rim_shuffle", "wood_call_response"}},
        {RolePercHigh, {"high_sixteenth_sparse", "high_ear_candy_sparse"}}};
    for (const std::string genre : {"afro_house", "garage_house_4x4_ukg", "deep_house"}) {
        for (const auto& [role, families] : slots) {
            for (std::uint64_t seed = 1; seed <= 40; ++seed) {
                Rng rng(seed);
                const Figure figure = percussionSearchFigure(ctx, searchLoop(genre), kmtest::partInGroup("perc1", role, "Perc_Main"), rng);
                // Cuts a variant suffix off the name, as "tom_pickup:last_bar_fill" would become
                // "tom_pickup". Without a colon, find gives npos and substr keeps the whole name.
                const std::string family = figure.name.substr(0, figure.name.find(':'));
                ASSERT_EQ(families.count(family), 1u) << figure.name;
                ASSERT_FALSE(figure.hits.empty());
                for (const Note& hit : figure.hits) {
                    ASSERT_GE(hit.step, 0);
                    ASSERT_LT(hit.step, 32);
                    ASSERT_GE(hit.vel, 1);
                    ASSERT_LE(hit.vel, 127);
                    // The swing flag must match the parity of the step in both directions: step 3
                    // carries it, step 4 must not.
                    ASSERT_EQ(hit.swing, hit.step % 2 != 0);
                }
            }
        }
    }
}

// With no family to draw from, the search has to leave the random stream untouched. Otherwise an
// unfilled slot would shift every later draw made from the same stream.
TEST(PercussionSearch, ASlotWithoutFamiliesGivesNone) {
    const Ctx ctx = kmtest::contextFor(kmtest::fixtureBase(), "classic_house");
    const Rng start(21);
    Rng rng = start;
    const Figure figure = percussionSearchFigure(ctx, searchLoop("classic_house"), kmtest::partInGroup("perc1", RolePercHigh, "Perc_High"), rng);
    EXPECT_EQ(figure.name, "none");
    EXPECT_TRUE(figure.hits.empty());
    EXPECT_EQ(rng.state, start.state);
}

// Besides the figure, the end states of the two streams must agree, so that whatever is drawn next
// from them agrees too.
TEST(PercussionSearch, TheSameStreamGivesTheSameFigure) {
    const Ctx ctx = kmtest::contextFor(kmtest::shippedBase(), "afro_house");
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        Rng a(seed);
        Rng b(seed);
        const Figure first = percussionSearchFigure(ctx, searchLoop("afro_house"), kmtest::partInGroup("perc1", RolePercMid, "Perc_Wood"), a);
        const Figure second = percussionSearchFigure(ctx, searchLoop("afro_house"), kmtest::partInGroup("perc1", RolePercMid, "Perc_Wood"), b);
        ASSERT_EQ(first.name, second.name);
        ASSERT_EQ(first.hits, second.hits);
        ASSERT_EQ(a.state, b.state);
    }
}

}  // namespace
}  // namespace km

namespace km {
namespace {

// Fixture rules whose only percussion families are `families`.
Rules rulesWithFamilies(std::map<std::string, RhythmFamily> families) {
    Rules rules = kmtest::fixtureBase();
    // Replaces the whole map instead of adding to it, so no family of the fixture can compete with
    // those under test.
    rules.rhythmFamilies = std::move(families);
    return rules;
}

// Builds the velocities from the number of steps, which keeps the two lists equally long: {2, 6,
// 10, 13} with 90 gives four hits at 90 each.
RhythmFamily midFamily(std::vector<std::int32_t> steps, std::int32_t velocity) {
    return RhythmFamily{steps, std::vector<std::int32_t>(steps.size(), velocity), "mid"};
}

// The context is classic_house in every case, so a difference in the shares can come only from the
// genre on the loop, the group of the part or the name of the family.
TEST(PercussionSearch, FamilyWeightsByGenreAndGroup) {
    // Two families with the same motif score alike, so the family of the figure drawn in the end
    // is the family of a random round: its share is the family's weight over the sum of both.
    struct Case {
        const char* genre;
        const char* group;
        const char* weighted;  // the family with a weight of its own, against "mid_plain" at 1
        // Expected part of the seeds, with the rival family at weight 1: a weight of 3 gives 3 / 4
        // = 0.75, and 0.8 gives 0.8 / 1.8, about 0.44.
        double share;
    };
    const Case cases[] = {
        {"garage_house_4x4_ukg", "Perc_Main", "mid_garage_rim_shuffle", 3.0 / 4.0},
        {"garage", "Perc_Main", "mid_garage_rim_shuffle", 3.0 / 4.0},
        {"uk_garage", "Perc_Main", "mid_garage_rim_shuffle", 0.8 / 1.8},  // the genre must begin with it
        {"deep_house", "Perc_Main", "mid_garage_rim_shuffle", 0.8 / 1.8},
        {"deep_house", "Perc_Wood", "wood_call_response", 4.0 / 5.0},
        {"deep_house", "Perc_Main", "wood_call_response", 0.6 / 1.6},
    };
    constexpr int kSeeds = 300;
    for (const Case& c : cases) {
        const Rules rules = rulesWithFamilies({{c.weighted, midFamily({2, 6, 10, 13}, 90)},
                                               {"mid_plain", midFamily({2, 6, 10, 13}, 90)}});
        const Ctx ctx = kmtest::contextFor(rules, "classic_house");
        int weighted = 0;
        for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) {
            Rng rng(seed);
            const Figure figure = percussionSearchFigure(ctx, searchLoop(c.genre), kmtest::partInGroup("perc1", RolePercMid, c.group), rng);
            if (figure.name == c.weighted) ++weighted;
        }
        // With 300 draws the standard deviation of a share is at most about 0.029, so 0.09 leaves
        // roughly three deviations. The seeds are fixed, so the outcome changes only when the
        // draws or the weights do.
        EXPECT_NEAR(static_cast<double>(weighted) / kSeeds, c.share, 0.09) << c.genre << " " << c.group << " " << c.weighted;
    }
}

// Which family a bar's motif came from, told by velocity: family "mid_loud" plays 127 and
// "mid_soft" 1; after the jitter of 6 the one stays at 121 or more, the other at 7 or less, and
// the hits the mutation adds or fills in lie between.
enum class BarFamily { loud, soft, both, neither };

// One hit in a velocity band is enough to mark its family, and hits between the bands are ignored.
// A bar that is empty or has only such hits gives neither.
BarFamily familyOfBar(const std::vector<Note>& hits, int bar) {
    bool loud = false;
    bool soft = false;
    for (const Note& hit : hits) {
        // Integer division gives the bar, counted from 0: step 15 is in bar 0 and step 16 in bar
        // 1.
        if (hit.step / 16 != bar) continue;
        loud = loud || hit.vel >= 121;
        soft = soft || hit.vel <= 7;
    }
    // The mixed case has to be tested first, because the chain below would report it as loud.
    if (loud && soft) return BarFamily::both;
    return loud ? BarFamily::loud : soft ? BarFamily::soft : BarFamily::neither;
}

TEST(PercussionSearch, OnlyAfroHouseAnswersBarOneWithAnotherFamily) {
    // Quarter-note motifs of four hits: a mutation moves or removes at most one, so every bar
    // keeps hits of the family it was built from.
    const std::map<std::string, RhythmFamily> two{{"mid_loud", midFamily({0, 4, 8, 12}, 127)},
                                                   {"mid_soft", midFamily({0, 4, 8, 12}, 1)}};
    const std::map<std::string, RhythmFamily> one{{"mid_loud", midFamily({0, 4, 8, 12}, 127)}};
    struct Case {
        const char* genre;
        bool twoFamilies;
        bool answers;  // some figures play another family in bar 2
    };
    const Case cases[] = {{"afro_house", true, true},
                          {"afro_house_deep", true, false},  // the genre must be exactly afro_house
                          {"deep_house", true, false},
                          {"afro_house", false, false}};     // one family has nothing to answer with
    for (const Case& c : cases) {
        const Rules rules = rulesWithFamilies(c.twoFamilies ? two : one);
        const Ctx ctx = kmtest::contextFor(rules, "classic_house");
        int answered = 0;
        constexpr int kSeeds = 120;
        for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) {
            Rng rng(seed);
            const Figure figure = percussionSearchFigure(ctx, searchLoop(c.genre), kmtest::partInGroup("perc1", RolePercMid, "Perc_Main"), rng);
            const BarFamily first = familyOfBar(figure.hits, 0);
            const BarFamily second = familyOfBar(figure.hits, 1);
            // Rules out both and neither, so that comparing the two bars below really compares two
            // known families.
            ASSERT_TRUE(first == BarFamily::loud || first == BarFamily::soft) << c.genre << " seed " << seed;
            ASSERT_TRUE(second == BarFamily::loud || second == BarFamily::soft) << c.genre << " seed " << seed;
            // The figure is named after the family of bar 1.
            ASSERT_EQ(figure.name, first == BarFamily::loud ? "mid_loud" : "mid_soft") << c.genre << " seed " << seed;
            if (first != second) ++answered;
        }
        // For 120 seeds the bounds are 12 and 108, wide enough for the scoring to lean either way
        // but not to suppress one kind. Cases that must not answer allow no exception at all.
        if (c.answers) {
            // 45 % of the rounds answer; the scoring may favour either kind of figure.
            EXPECT_GT(answered, kSeeds / 10) << c.genre;
            EXPECT_LT(answered, kSeeds * 9 / 10) << c.genre;
        } else {
            EXPECT_EQ(answered, 0) << c.genre;
        }
    }
}

}  // namespace
}  // namespace km
