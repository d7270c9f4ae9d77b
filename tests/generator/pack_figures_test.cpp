/*
 * Checks which parts the rule pack gives a figure and which it declines, and the hits of the
 * figures it gives. Most tests build a context from a rulebook and a genre, then send a two-bar
 * loop and a part through askPack. The answer depends on the part's id, role and sound bank
 * together with the style's own part list, so many cases change just one of these. Draw counts
 * show how far a decision moved the random stream. The remaining tests call the grid helpers and
 * the heavy accent figure directly, over many seeds.
 */
#include "generator/pack_figures.h"

#include <gtest/gtest.h>

#include <set>

#include "generator/figure_grid.h"
#include "generator/ctx.h"
#include "support/fixture_rulebooks.h"
#include "support/generation_fixtures.h"
#include "support/shipped_rules.h"

namespace km {
namespace {

// Asks the rule pack; the stream's draws are counted into `draws`.
bool askPack(const Ctx& ctx, const Loop& loop, const Track& track, Figure& out, std::uint64_t seed = 1,
             std::uint64_t* draws = nullptr) {
    // The untouched copy marks where the stream began; the draw count is the distance from it to
    // the generator the pack has used.
    const Rng start(seed);
    Rng rng = start;
    const bool decided = ctx.wp2Figure(loop, track, rng, out);
    if (draws != nullptr) *draws = kmtest::drawsBetween(start, rng);
    return decided;
}

TEST(FigureGrid, BeatAndOffBeatPositions) {
    const FigureGrid twelve = figureGrid(kmtest::loopOfMeter(2, 12, 3));
    // Off-beats lie half a beat, rounded down, after each beat: with 3 steps to the beat that is 1
    // step, giving 0 + 1, 3 + 1 and so on.
    EXPECT_EQ(offBeatPositions(twelve), (std::vector<int>{1, 4, 7, 10}));
    EXPECT_EQ(onBeatPositions(twelve), (std::vector<int>{0, 3, 6, 9}));
    const FigureGrid odd = figureGrid(kmtest::loopOfMeter(2, 4, 8));
    // Half of an 8-step beat is step 4, already past the end of a 4-step bar, so just the beat at
    // 0 remains.
    EXPECT_TRUE(offBeatPositions(odd).empty());
    EXPECT_EQ(onBeatPositions(odd), (std::vector<int>{0}));
    const FigureGrid tiny = figureGrid(kmtest::loopOfMeter(1, 1, 0));
    // A bar of 1 step and a beat of 0 steps are raised to 4 and 2.
    EXPECT_EQ(tiny.barSteps, 4);
    EXPECT_EQ(tiny.beatSteps, 2);
    Loop stopped = kmtest::loopOfMeter(2);
    stopped.bpm = 0.0f;
    // A tempo of 0 counts as 20 bpm, which avoids a division by zero: 60000 / 20 = 3000 ms a beat,
    // and a quarter of that is 750 ms a step.
    EXPECT_EQ(stepLengthMs(stopped), 60000.0 / 20.0 * 0.25);
}

TEST(PackFigure, FourOnTheFloorClapGoesOnTheKickEvenWhenFixed) {
    const Rules& rules = kmtest::fixtureVariantWith({{"/styles/techno/parts/1/fixed", "true"}});
    const Ctx ctx = kmtest::contextFor(rules, "techno");
    Figure out;
    // Starts at a value other than the expected 0, so the check below proves that askPack wrote
    // the count.
    std::uint64_t draws = 99;
    ASSERT_TRUE(askPack(ctx, kmtest::loopOfMeter(2), kmtest::partInGroup("clap", RoleClap, "Clap_4x4_EDM"), out, 1, &draws));
    EXPECT_EQ(out.name, "on_kick");
    EXPECT_EQ(kmtest::stepsOf(out.hits), (std::vector<int>{0, 4, 8, 12, 16, 20, 24, 28}));
    std::vector<int> velocities;
    for (const Note& hit : out.hits) velocities.push_back(hit.vel);
    // The first clap of each bar, at steps 0 and 16, is louder at 112; the other three stay at
    // 104.
    EXPECT_EQ(velocities, (std::vector<int>{112, 104, 104, 104, 112, 104, 104, 104}));
    EXPECT_EQ(draws, 0u);
    // The same part is declined with another bank, so it is the bank that puts the clap on the
    // kick.
    EXPECT_FALSE(askPack(ctx, kmtest::loopOfMeter(2), kmtest::partInGroup("clap", RoleClap, "Clap_Main"), out));
}

TEST(PackFigure, AFixedPartKeepsItsPatternBeforeItsRoleIsAsked) {
    const Rules& fixedHat = kmtest::fixtureVariantWith({{"/styles/techno/parts/2/fixed", "true"}});
    const Ctx fixed = kmtest::contextFor(fixedHat, "techno");
    Figure out;
    std::uint64_t draws = 99;
    EXPECT_FALSE(askPack(fixed, kmtest::loopOfMeter(2), kmtest::partInGroup("hat", RoleClosedHat, "Hat_Closed_Heavy"), out, 1, &draws));
    EXPECT_EQ(draws, 0u);
    // The same part under another id matches by role only, so the pack decides.
    EXPECT_TRUE(askPack(fixed, kmtest::loopOfMeter(2), kmtest::partInGroup("hat2", RoleClosedHat, "Hat_Closed_Heavy"), out));
    // Without the fixed flag the same id, role and bank get a figure, so the refusal above comes
    // from the flag alone.
    const Ctx loose = kmtest::contextFor(kmtest::fixtureVariant(), "techno");
    EXPECT_TRUE(askPack(loose, kmtest::loopOfMeter(2), kmtest::partInGroup("hat", RoleClosedHat, "Hat_Closed_Heavy"), out));
    EXPECT_EQ(out.name, "heavy_accent");
    EXPECT_FALSE(askPack(loose, kmtest::loopOfMeter(2), kmtest::partInGroup("hat", RoleClosedHat, "Closed_Hat_Main"), out));
}

TEST(PackFigure, NotAWp2StyleOrNoPackData) {
    const Ctx outside = kmtest::contextFor(kmtest::fixtureVariant(), "afro_6_8");
    Figure out;
    // The clap and bank are those that get a figure in techno with the variant rulebook. Here
    // first the style and then the rulebook is changed, and either is enough for a refusal.
    EXPECT_FALSE(askPack(outside, kmtest::loopOfMeter(2), kmtest::partInGroup("clap", RoleClap, "Clap_4x4_EDM"), out));
    const Ctx base = kmtest::contextFor(kmtest::fixtureBase(), "techno");
    EXPECT_FALSE(askPack(base, kmtest::loopOfMeter(2), kmtest::partInGroup("clap", RoleClap, "Clap_4x4_EDM"), out));
}

TEST(PackFigure, ShakersByTheirBankEnding) {
    const Ctx patterns = kmtest::contextFor(kmtest::fixtureVariant(), "techno");
    const Ctx profile = kmtest::contextFor(kmtest::fixtureVariant(), "classic_house");
    Figure out;
    EXPECT_FALSE(askPack(patterns, kmtest::loopOfMeter(2), kmtest::partInGroup("shaker", RoleShaker, "Shaker_Fast"), out));
    ASSERT_TRUE(askPack(profile, kmtest::loopOfMeter(2), kmtest::partInGroup("shaker", RoleShaker, "Shaker_Fast"), out));
    EXPECT_TRUE(out.name.starts_with("fast_"));
    // The next three banks are declined for their names: no ending, an ending that is neither fast
    // nor open, and a fast ending on a bank that is not a shaker.
    EXPECT_FALSE(askPack(profile, kmtest::loopOfMeter(2), kmtest::partInGroup("shaker", RoleShaker, "Shaker"), out));
    EXPECT_FALSE(askPack(profile, kmtest::loopOfMeter(2), kmtest::partInGroup("shaker", RoleShaker, "Shaker_Shell_Soft"), out));
    EXPECT_FALSE(askPack(profile, kmtest::loopOfMeter(2), kmtest::partInGroup("shaker", RoleShaker, "Maraca_Fast"), out));
    // An open bank gets a figure even in techno, which declined the fast one above.
    ASSERT_TRUE(askPack(patterns, kmtest::loopOfMeter(2), kmtest::partInGroup("shaker", RoleShaker, "Shaker_Shell_Soft_Open"), out));
    EXPECT_TRUE(out.name.starts_with("open_"));
}

TEST(PackFigure, OpenShakersPlayTheirOwnPatternsWhenTheyKeepTheLimits) {
    const std::string shakerPart =
        R"({"id": "shaker", "role": "shaker", "category": "SHAKER", "families": {"Shaker_Shell_Soft_Open": 1}, "vary": 0,
            "patterns": [{"name": "open8", "bars": [[[3], [7], [11], [15]]]},
                         {"name": "dense", "bars": [[[1], [2], [3], [4], [5], [6], [7], [8]]]}]})";
    const Rules& rules = kmtest::fixtureVariantWith({{"/styles/techno/parts/-", shakerPart}});
    const Ctx ctx = kmtest::contextFor(rules, "techno");
    Figure out;
    // Thirty seeds, so that a choice able to land on the dense pattern would show it.
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        ASSERT_TRUE(askPack(ctx, kmtest::loopOfMeter(2), kmtest::partInGroup("shaker", RoleShaker, "Shaker_Shell_Soft_Open"), out, seed));
        ASSERT_EQ(out.name, "open8");
        // Pattern slots count from 1 and steps from 0, so slot 3 is step 2. The one-bar pattern
        // repeats in the second bar, 16 steps later, at 18.
        ASSERT_EQ(kmtest::stepsOf(out.hits), (std::vector<int>{2, 6, 10, 14, 18, 22, 26, 30}));
    }
    // With the dense pattern as the part's only one, nothing is left to choose and the generated
    // open-shaker figure takes over.
    const std::string crowded =
        R"({"id": "shaker", "role": "shaker", "category": "SHAKER", "families": {"Shaker_Shell_Soft_Open": 1},
            "patterns": [{"name": "dense", "bars": [[[1], [2], [3], [4], [5], [6], [7], [8]]]}]})";
    const Ctx tooDense = kmtest::contextFor(kmtest::fixtureVariantWith({{"/styles/techno/parts/-", crowded}}), "techno");
    std::uint64_t draws = 0;
    // Seed 3 must match the seed of the direct call below, or the hits and draw counts could not
    // be compared.
    ASSERT_TRUE(askPack(tooDense, kmtest::loopOfMeter(2), kmtest::partInGroup("shaker", RoleShaker, "Shaker_Shell_Soft_Open"), out, 3, &draws));
    EXPECT_TRUE(out.name.starts_with("open_"));
    // Only the open-shaker figure drew: its own choice and hits.
    Rng direct(3);
    const Figure figure = openShakerChoice(tooDense, kmtest::loopOfMeter(2), kmtest::partInGroup("shaker", RoleShaker, "Shaker_Shell_Soft_Open"), direct);
    EXPECT_EQ(figure.hits, out.hits);
    EXPECT_EQ(kmtest::drawsBetween(Rng(3), direct), draws);
}

TEST(PackFigure, WorldGroupsOnPercussionParts) {
    const Ctx salsa = kmtest::contextFor(kmtest::shippedVariant(), "salsa");
    Figure out;
    // The part's own special bank plays the part's patterns.
    EXPECT_FALSE(askPack(salsa, kmtest::loopOfMeter(2), kmtest::partInGroup("bell", RolePercHigh, "Perc_Cowbell_Main"), out));
    // Under an id that the style's part list does not tie to this bank, the cowbell gets a motif
    // instead.
    ASSERT_TRUE(askPack(salsa, kmtest::loopOfMeter(2), kmtest::partInGroup("perc9", RolePercHigh, "Perc_Cowbell_Main"), out));
    EXPECT_EQ(out.name, "cowbell_offbeat");
    // A part with a special bank of its own gets a motif for another world group (funk's cowbell
    // part is not fixed; salsa's bell is, and keeps its patterns whatever its group).
    const Ctx funk = kmtest::contextFor(kmtest::shippedVariant(), "funk");
    ASSERT_TRUE(askPack(funk, kmtest::loopOfMeter(2), kmtest::partInGroup("perc1", RolePercMid, "Perc_High_Clave"), out));
    EXPECT_FALSE(askPack(salsa, kmtest::loopOfMeter(2), kmtest::partInGroup("bell", RolePercMid, "Perc_High_Clave"), out));
    EXPECT_FALSE(askPack(salsa, kmtest::loopOfMeter(2), kmtest::partInGroup("perc9", RolePercHigh, "Perc_High_Main"), out));
    EXPECT_FALSE(askPack(salsa, kmtest::loopOfMeter(2), kmtest::partInGroup("perc9", RoleTom, "Perc_Glass"), out));
    const Ctx house = kmtest::contextFor(kmtest::shippedVariant(), "deep_house");
    // The bank is named for a kick, but on a low percussion part it still gets a world motif.
    ASSERT_TRUE(askPack(house, kmtest::loopOfMeter(2), kmtest::partInGroup("perc1", RolePercLow, "Kick_World_African"), out));
    EXPECT_EQ(out.name, "low_world_accents");
}

TEST(HeavyAccentFigure, FewAccentsTheSameInEveryBar) {
    bool sawPickup = false;
    // Pairs of steps per bar and steps per beat. In the last one the beat is longer than the bar,
    // so it has no off-beat.
    for (const auto& [steps, beat] : std::vector<std::pair<int, int>>{{16, 4}, {12, 3}, {24, 6}, {4, 8}}) {
        const Loop loop = kmtest::loopOfMeter(4, steps, beat);
        const int half = beat / 2;
        for (std::uint64_t seed = 1; seed <= 300; ++seed) {
            Rng rng(seed);
            const Figure figure = heavyAccentFigure(4, loop, rng);
            ASSERT_EQ(figure.name, "heavy_accent");
            std::vector<std::vector<Note>> bars(4);
            // Whole division finds the bar: with 16 steps, step 37 falls in bar 2. A hit past the
            // fourth bar would index outside the vector.
            for (const Note& hit : figure.hits) bars[static_cast<std::size_t>(hit.step / steps)].push_back(hit);
            // An odd meter without off-beats has no accents when the off-beats are drawn.
            ASSERT_GE(bars[0].size(), steps < 2 * beat ? 0u : 1u);
            ASSERT_LE(bars[0].size(), 4u);
            std::set<int> first;
            for (std::size_t i = 0; i < bars[0].size(); ++i) {
                const Note& hit = bars[0][i];
                first.insert(hit.step);
                // A hit one step after the one before it is a pickup: softer, at 70 to 83, and
                // free to lie off the beat grid. Other hits are accents of 92 to 109 on a beat or
                // off-beat. The test relies on hits being in step order within the bar.
                const bool pickup = i > 0 && hit.step == bars[0][i - 1].step + 1;
                sawPickup = sawPickup || pickup;
                ASSERT_GE(hit.vel, pickup ? 70 : 92);
                ASSERT_LE(hit.vel, pickup ? 83 : 109);
                if (!pickup) {
                    ASSERT_TRUE(hit.step % beat == 0 || hit.step % beat == half);
                }
            }
            for (std::size_t b = 1; b < 4; ++b) {
                // A later bar may lack one hit of the first but may not use a new position. Adding
                // 1 on the left avoids subtracting from an unsigned size, which would wrap when
                // the first bar is empty.
                ASSERT_GE(bars[b].size() + 1, bars[0].size());
                for (const Note& hit : bars[b]) ASSERT_EQ(first.count(hit.step % steps), 1u);
            }
        }
    }
    // Guards the pickup checks above, which would pass unnoticed if no seed ever produced a
    // pickup.
    EXPECT_TRUE(sawPickup);
}

TEST(HeavyAccentFigure, ACeilingOfOneAllowsOneAccent) {
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        Rng rng(seed);
        const Figure figure = heavyAccentFigure(0, kmtest::loopOfMeter(2), rng);
        // One accent in each of the two bars makes two hits, the second at the same position 16
        // steps later.
        ASSERT_EQ(figure.hits.size(), 2u);
        ASSERT_EQ(figure.hits[1].step, figure.hits[0].step + 16);
    }
}

}  // namespace
}  // namespace km
