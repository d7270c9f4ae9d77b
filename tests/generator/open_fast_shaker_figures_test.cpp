/*
 * Checks the shaker figures: shakerFigure for open sounds and softFigure for fast ones. Both
 * choose a figure by weight from the rulebook and lay it out over the loop's meter, with one
 * random draw for the choice if there is a positive weight. The helpers build rulebooks that leave
 * a single figure to choose, so a test can pin the steps, velocities and draw count of that
 * figure. Open figures must also keep a minimum gap and a maximum number of hits per bar.
 */
#include "generator/open_fast_shaker_figures.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "generator/ctx.h"
#include "support/fixture_rulebooks.h"
#include "support/fake_catalog.h"
#include "support/generation_fixtures.h"

namespace km {
namespace {

// The fixture rules with edits of wp2's global data (pointers below "/wp2/global").
const Rules& shakerRulesWith(const kmtest::FixtureEdits& edits) {
    // The prefix lets callers write short pointers: "/shaker_patterns/open" becomes
    // "/wp2/global/shaker_patterns/open".
    kmtest::FixtureEdits global;
    for (const auto& [pointer, value] : edits) global.emplace_back("/wp2/global" + pointer, value);
    return kmtest::fixtureVariantWith(global);
}

// Only `figure` in both open sets.
const Rules& openOnly(const std::string& figure) {
    // Gives a JSON object with one weight, such as {"offbeat4": 1}. It goes into both sets, so the
    // figure is certain whichever of them is read for the genre.
    const std::string set = "{\"" + figure + "\": 1}";
    return shakerRulesWith({{"/shaker_patterns/open", set}, {"/shaker_patterns/open_afro_organic", set}});
}

const Rules& fastOnly(const std::string& figure) { return shakerRulesWith({{"/shaker_patterns/fast", "{\"" + figure + "\": 1}"}}); }

Track shakerTrack(const std::string& group) { return kmtest::partInGroup("shaker", RoleShaker, group); }

TEST(OpenShakerFigure, Offbeat4PlaysEveryOffBeat) {
    const Ctx ctx = kmtest::contextFor(openOnly("offbeat4"), "techno");
    for (std::uint64_t seed = 1; seed <= 100; ++seed) {
        Rng rng(seed);
        const Figure figure = shakerFigure(ctx, kmtest::loopOfMeter(2), shakerTrack("Shaker_Shell_Soft_Open"), rng);
        ASSERT_EQ(figure.name, "open_offbeat4");
        ASSERT_EQ(kmtest::stepsOf(figure.hits), (std::vector<int>{2, 6, 10, 14, 18, 22, 26, 30}));
        for (const Note& hit : figure.hits) {
            // The last off-beat of a bar, step 14 or 30, has a higher floor of 92; the others may
            // go down to 80.
            ASSERT_GE(hit.vel, hit.step % 16 == 14 ? 92 : 80);
            ASSERT_LE(hit.vel, 104);
        }
        // One draw chooses the figure, even with a single candidate, and each of the eight hits
        // takes one.
        ASSERT_EQ(kmtest::drawsBetween(Rng(seed), rng), 1u + 8u);
    }
}

TEST(OpenShakerFigure, Offbeat2KeepsOneHalfInEveryBar) {
    const Ctx ctx = kmtest::contextFor(openOnly("offbeat2"), "classic_house");
    std::set<std::vector<int>> shapes;
    for (std::uint64_t seed = 1; seed <= 100; ++seed) {
        Rng rng(seed);
        shapes.insert(kmtest::stepsOf(shakerFigure(ctx, kmtest::loopOfMeter(3), shakerTrack("Shaker_Shell_Soft_Open"), rng).hits));
    }
    // The start is either 2 or 6 and the hits then follow 8 steps apart, so all three bars use the
    // same half. Both shapes must turn up and no mixture of them may.
    EXPECT_EQ(shapes, (std::set<std::vector<int>>{{2, 10, 18, 26, 34, 42}, {6, 14, 22, 30, 38, 46}}));
}

TEST(OpenShakerFigure, Spaced3StepSpacesLongSoundsWider) {
    const Rules& rules = openOnly("spaced_3step");
    // The context is not const because the test exchanges its catalog between the calls.
    Ctx ctx = kmtest::contextFor(rules, "techno");
    // A sixteenth at 124 BPM is about 121 ms: the threshold is about 544 ms.
    const auto longSound = kmtest::catalogOf({kmtest::ringingSound("Shaker_Shell_Soft_Open_1", "Shaker_Shell_Soft_Open", 600.0)});
    const auto shortSound = kmtest::catalogOf({kmtest::ringingSound("Shaker_Shell_Soft_Open_1", "Shaker_Shell_Soft_Open", 500.0)});
    // The first draw chooses the figure and is skipped. The second gives the start: a remainder of
    // 2 when divided by 3 starts the figure at step 2.
    const Rng fromTwo = kmtest::streamWhere([](Rng& r) {
        r.next();
        return r.next() % 3 == 2;
    });
    Rng rng = fromTwo;
    ctx.catalog = shortSound.get();
    // 500 ms is below the threshold of about four and a half sixteenths, so the hits are 3 steps
    // apart. With 600 ms they are 6 apart, and the last hit is at 26 because 32 lies past the two
    // bars.
    EXPECT_EQ(kmtest::stepsOf(shakerFigure(ctx, kmtest::loopOfMeter(2), shakerTrack("Shaker_Shell_Soft_Open"), rng).hits),
              (std::vector<int>{2, 5, 8, 11, 14, 17, 20, 23, 26, 29}));
    rng = fromTwo;
    ctx.catalog = longSound.get();
    EXPECT_EQ(kmtest::stepsOf(shakerFigure(ctx, kmtest::loopOfMeter(2), shakerTrack("Shaker_Shell_Soft_Open"), rng).hits),
              (std::vector<int>{2, 8, 14, 20, 26}));
    // Without the sound in the catalog the spacing is 3.
    rng = fromTwo;
    Track elsewhere = shakerTrack("Shaker_Shell_Soft_Open");
    // The catalog still holds the 600 ms sound of the same group. Ten hits instead of five show
    // that the length is looked up by the part's sample and not by its group.
    elsewhere.sample = "elsewhere";
    EXPECT_EQ(shakerFigure(ctx, kmtest::loopOfMeter(2), elsewhere, rng).hits.size(), 10u);
}

TEST(OpenShakerFigure, LimitsHoldOnEveryMeter) {
    // Bars, steps per bar and steps per beat. Odd bars of 7 and 5 steps are included, and one
    // meter whose beat of 8 is longer than its bar of 4.
    const std::vector<std::tuple<int, int, int>> meters{{2, 16, 4}, {1, 16, 4}, {4, 16, 4}, {2, 12, 3}, {2, 24, 6},
                                                        {3, 7, 2},  {2, 4, 8},  {1, 32, 8}, {2, 5, 3}};
    for (const int gap : {2, 3}) {
        for (const int perBar : {6, 2}) {
            for (const char* figure : {"offbeat4", "offbeat2", "sparse_syncopated", "spaced_3step", "phrase_accent"}) {
                const std::string set = std::string("{\"") + figure + "\": 1}";
                const Rules& rules = shakerRulesWith({{"/shaker_patterns/open", set},
                                                      {"/shaker_open_min_gap_steps", std::to_string(gap)},
                                                      {"/shaker_open_max_per_bar", std::to_string(perBar)}});
                const Ctx ctx = kmtest::contextFor(rules, "techno");
                for (const auto& [bars, steps, beat] : meters) {
                    const Loop loop = kmtest::loopOfMeter(bars, steps, beat);
                    // No meter in the table has fewer than 4 steps, so here the bar size equals
                    // steps.
                    const int barSize = std::max(steps, 4);
                    const int total = barSize * bars;
                    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
                        Rng rng(seed);
                        const Figure shaker = shakerFigure(ctx, loop, shakerTrack("Shaker_Shell_Soft_Open"), rng);
                        ASSERT_EQ(shaker.name, std::string("open_") + figure);
                        std::map<int, int> inBar;
                        for (std::size_t i = 0; i < shaker.hits.size(); ++i) {
                            const Note& hit = shaker.hits[i];
                            ASSERT_GE(hit.step, 0);
                            ASSERT_LT(hit.step, total);
                            ASSERT_GE(hit.vel, 1);
                            ASSERT_LE(hit.vel, 127);
                            // The count for a bar starts at zero on first access and is raised
                            // before the comparison, so the hit that goes over the limit is the
                            // one that fails.
                            ASSERT_LE(++inBar[hit.step / barSize], perBar);
                            if (i > 0) {
                                // As the gap is positive, this also proves that the hits come in
                                // rising order without doubles.
                                ASSERT_GE(hit.step - shaker.hits[i - 1].step, gap);
                            }
                        }
                        // The loop repeats, so the gap must hold from the last hit round to the
                        // first as well. With 32 steps, a last hit at 30 and a first at 2 the
                        // distance is 4.
                        if (shaker.hits.size() >= 2) {
                            ASSERT_GE(total - shaker.hits.back().step + shaker.hits.front().step, gap);
                        }
                    }
                }
            }
        }
    }
}

TEST(OpenShakerFigure, SparseSyncopatedKeepsItsStrokesApart) {
    // A gap of 4 rules out hits on 2 and 3 of the same beat, and also a hit on 6 after one on 3.
    const Rules& rules = shakerRulesWith({{"/shaker_patterns/open", "{\"sparse_syncopated\": 1}"},
                                          {"/shaker_open_min_gap_steps", "4"}});
    const Ctx ctx = kmtest::contextFor(rules, "techno");
    std::set<int> positions;
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        Rng rng(seed);
        const Figure figure = shakerFigure(ctx, kmtest::loopOfMeter(2), shakerTrack("Shaker_Shell_Soft_Open"), rng);
        for (const Note& hit : figure.hits) {
            positions.insert(hit.step % 16);
            const bool offBeat = hit.step % 4 == 2;
            // Hits on the off-beat are the strong ones, at 78 to 101; those on the last sixteenth
            // of a beat stay at 48 to 67.
            ASSERT_GE(hit.vel, offBeat ? 78 : 48);
            ASSERT_LE(hit.vel, offBeat ? 101 : 67);
        }
    }
    // Off-beat eighths and the last sixteenth of each beat.
    EXPECT_EQ(positions, (std::set<int>{2, 3, 6, 7, 10, 11, 14, 15}));
}

TEST(OpenShakerFigure, PhraseAccentIsOneLateStroke) {
    const Ctx ctx = kmtest::contextFor(openOnly("phrase_accent"), "techno");
    Rng rng(2);
    const Figure figure = shakerFigure(ctx, kmtest::loopOfMeter(4), shakerTrack("Shaker_Shell_Soft_Open"), rng);
    // Four bars have 64 steps, and 62 is the last off-beat among them.
    EXPECT_EQ(kmtest::stepsOf(figure.hits), (std::vector<int>{62}));
    EXPECT_GE(figure.hits[0].vel, 92);
    // An odd meter without off-beats gives no stroke and takes no draw for it.
    Rng odd(2);
    EXPECT_TRUE(shakerFigure(ctx, kmtest::loopOfMeter(2, 4, 8), shakerTrack("Shaker_Shell_Soft_Open"), odd).hits.empty());
    // The one draw is the choice of the figure.
    EXPECT_EQ(kmtest::drawsBetween(Rng(2), odd), 1u);
}

TEST(OpenShakerFigure, NoPositiveWeightPlaysOffbeat4WithoutAChoiceDraw) {
    const Rules& rules = shakerRulesWith({{"/shaker_patterns/open", "{\"offbeat2\": 0, \"spaced_3step\": -3}"}});
    const Ctx ctx = kmtest::contextFor(rules, "techno");
    Rng rng(8);
    const Figure figure = shakerFigure(ctx, kmtest::loopOfMeter(2), shakerTrack("Shaker_Shell_Soft_Open"), rng);
    EXPECT_EQ(figure.name, "open_offbeat4");
    // Eight draws for eight hits, one fewer than when a weight is positive: the fallback is taken
    // before a choice is drawn.
    EXPECT_EQ(kmtest::drawsBetween(Rng(8), rng), 8u);
}

TEST(FastShakerFigure, SoftBanksAreScaledAfterTruncation) {
    for (const bool soft : {false, true}) {
        const Rules& rules = fastOnly("eighths");
        for (std::uint64_t seed = 1; seed <= 100; ++seed) {
            Rng rng(seed);
            // Whether the velocities are scaled follows from the group name. The rules and the
            // seeds are the same for both groups.
            const Figure figure = softFigure(rules, kmtest::loopOfMeter(2), shakerTrack(soft ? "Shaker_Shell_Soft_Fast" : "Shaker_Fast"), rng);
            ASSERT_EQ(figure.name, "fast_eighths");
            ASSERT_EQ(figure.hits.size(), 16u);
            for (const Note& hit : figure.hits) {
                ASSERT_EQ(hit.step % 2, 0);
                const bool accent = hit.step % 4 == 2;
                // trunc(82..95 x 0.85) is 69..80; trunc(62..75 x 0.85) is 52..63.
                const int low = soft ? (accent ? 69 : 52) : (accent ? 82 : 62);
                const int high = soft ? (accent ? 80 : 63) : (accent ? 95 : 75);
                ASSERT_GE(hit.vel, low);
                ASSERT_LE(hit.vel, high);
            }
        }
    }
}

TEST(FastShakerFigure, Shapes) {
    for (std::uint64_t seed = 1; seed <= 100; ++seed) {
        Rng fill(seed);
        const std::vector<int> fillSteps = kmtest::stepsOf(softFigure(fastOnly("short_fill"), kmtest::loopOfMeter(2), shakerTrack("Shaker_Fast"), fill).hits);
        // Eighths throughout, with 29 and 31 added so that the last beat is filled with
        // sixteenths: 18 hits.
        ASSERT_EQ(fillSteps, (std::vector<int>{0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 29, 30, 31}));
        Rng sync(seed);
        const Figure syncopated = softFigure(fastOnly("syncopated_16"), kmtest::loopOfMeter(2), shakerTrack("Shaker_Fast"), sync);
        int evens = 0;
        for (const Note& hit : syncopated.hits) {
            evens += hit.step % 2 == 0 ? 1 : 0;
            ASSERT_EQ(hit.swing, hit.step % 2 != 0);
        }
        // Two bars have 16 even steps, so all of them are played in each run; chance affects the
        // odd steps, which are the swung ones.
        ASSERT_EQ(evens, 16);
        Rng alt(seed);
        ASSERT_EQ(softFigure(fastOnly("alternating_16"), kmtest::loopOfMeter(2), shakerTrack("Shaker_Fast"), alt).hits.size(), 32u);
    }
}

TEST(FastShakerFigure, FallsBackToEighths) {
    const Rules& none = fastOnly("eighths");
    const Rules& zero = shakerRulesWith({{"/shaker_patterns/fast", "{\"eighths\": 0}"}});
    Rng rng(6);
    const Figure figure = softFigure(zero, kmtest::loopOfMeter(2), shakerTrack("Shaker_Fast"), rng);
    EXPECT_EQ(figure.name, "fast_eighths");
    // One draw per hit and none for the choice, as no weight is positive.
    EXPECT_EQ(kmtest::drawsBetween(Rng(6), rng), 16u);
    const Rules& unknown = fastOnly("triplets");
    Rng other(6);
    // A figure name that the code does not know has a positive weight here, and it still ends in
    // eighths.
    EXPECT_EQ(softFigure(unknown, kmtest::loopOfMeter(2), shakerTrack("Shaker_Fast"), other).name, "fast_eighths");
    Rng same(6);
    EXPECT_EQ(softFigure(none, kmtest::loopOfMeter(2), shakerTrack("Shaker_Fast"), same).hits.size(), 16u);
    // A rulebook without a "fast" set uses the shipped weights.
    const Rules& missing = shakerRulesWith({{"/shaker_patterns/fast", kmtest::kErase}});
    std::set<std::string> names;
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        Rng r(seed);
        names.insert(softFigure(missing, kmtest::loopOfMeter(2), shakerTrack("Shaker_Fast"), r).name);
    }
    // All four figures must appear within the 200 seeds, so each has a positive weight among the
    // shipped ones.
    EXPECT_EQ(names, (std::set<std::string>{"fast_alternating_16", "fast_eighths", "fast_short_fill", "fast_syncopated_16"}));
}

}  // namespace
}  // namespace km
