/*
 * Checks the builders of hat, shaker and ride figures, which turn a figure name or a sound group
 * and a random stream into a named two-bar list of hits. Steps run from 0 to 31, and barOf splits
 * them so that the first bar can be checked apart from the second, which may vary. Tests run over
 * many seeds: fixed traits must hold for each one, while random traits are checked by their share
 * or by having occurred. Some tests also count draws, because whatever reads the stream next
 * continues from where the builder stopped.
 */
#include "generator/hat_shaker_ride_figures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "support/fixture_rulebooks.h"
#include "support/generation_fixtures.h"
#include "support/shipped_rules.h"

namespace km {
namespace {

// Integer division puts steps 0-15 in bar 0 and 16-31 in bar 1. Hits keep their order and their
// loop-wide step, so step 18 comes back as 18, not 2.
std::vector<Note> barOf(const std::vector<Note>& hits, int bar) {
    std::vector<Note> in;
    for (const Note& hit : hits) {
        if (hit.step / 16 == bar) in.push_back(hit);
    }
    return in;
}

TEST(ProfileFigureName, StyleWeightsOrTheFallbackWithoutADraw) {
    const Style& style = kmtest::styleOf(kmtest::fixtureBase(), "classic_house");
    const Rng start(12);
    Rng rng = start;
    EXPECT_EQ(profileFigureName(style, "open_hat", "offbeat4", rng), "offbeat4");
    // An equal state proves that the fallback took no draw; one spent here would shift whatever is
    // drawn next from the stream.
    EXPECT_EQ(rng.state, start.state);
    std::set<std::string> names;
    for (std::uint64_t seed = 1; seed <= 100; ++seed) {
        Rng r(seed);
        names.insert(profileFigureName(style, "closed_hat", "eighth_all", r));
        // A weighted pick costs one draw whichever name wins. The fallback name is itself among
        // the results, so it is offbeat_eighths turning up that shows the weights at work.
        ASSERT_EQ(kmtest::drawsBetween(Rng(seed), r), 1u);
    }
    EXPECT_EQ(names, (std::set<std::string>{"eighth_all", "offbeat_eighths"}));
}

TEST(ClosedHatFigure, EighthAllThenTheBarTwoVariation) {
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        Rng rng(seed);
        const Figure figure = closedHatFigure("eighth_all", rng);
        ASSERT_EQ(figure.name, "eighth_all");
        const std::vector<Note> first = barOf(figure.hits, 0);
        ASSERT_EQ(kmtest::stepsOf(first), (std::vector<int>{0, 2, 4, 6, 8, 10, 12, 14}));
        // Comparing the two conditions checks both directions: offbeats 2, 6, 10 and 14 must reach
        // 88, and beats 0, 4, 8 and 12 must stay below it.
        for (const Note& hit : first) ASSERT_EQ(hit.vel >= 88, hit.step % 4 == 2);
        const std::size_t second = barOf(figure.hits, 1).size();
        // The variation may change the count of eight by one hit at most, or leave it as it is.
        ASSERT_TRUE(second >= 7 && second <= 9);
    }
}

TEST(ClosedHatFigure, NamedShapes) {
    int kept = 0;
    int offered = 0;
    for (std::uint64_t seed = 1; seed <= 500; ++seed) {
        Rng rng(seed);
        const Figure tresillo = closedHatFigure("tresillo_332", rng);
        const std::vector<Note> first = barOf(tresillo.hits, 0);
        // Groups of 3, 3 and 2 steps played twice: 0, 3, 6 and then 8, 11, 14.
        ASSERT_EQ(kmtest::stepsOf(first), (std::vector<int>{0, 3, 6, 8, 11, 14}));
        // Odd sixteenths carry the swing flag, such as 3 and 11, and even steps must not. This
        // check covers both bars.
        for (const Note& hit : tresillo.hits) ASSERT_EQ(hit.swing, hit.step % 2 != 0);

        Rng shuffled(seed);
        const Figure shuffle = closedHatFigure("sixteenth_shuffled", shuffled);
        // Counts steps 1, 5, 9 and 13 of the first bar. Four per seed over 500 seeds make 2000
        // chances, of which about 1500 should be kept; bar two is left out because its variation
        // would disturb the share.
        for (const Note& hit : barOf(shuffle.hits, 0)) kept += hit.step % 4 == 1 ? 1 : 0;
        offered += 4;

        Rng ghosts(seed);
        const Figure sparse = closedHatFigure("sparse_ghost", ghosts);
        // Together the two conditions rule out hits on the beats 0, 4, 8 and 12.
        for (const Note& hit : barOf(sparse.hits, 0)) ASSERT_TRUE(hit.step % 4 == 2 || hit.step % 2 == 1);
    }
    EXPECT_NEAR(kept / double(offered), 0.75, 0.03);
}

TEST(ClosedHatFigure, ALeftOutShuffleStepTakesOneDrawAKeptOneTwo) {
    // Of steps 1, 5, 9, 13 the first is left out, the other three kept; no bar-two variation.
    const Rng start = kmtest::streamWhere([](Rng& r) {
        // Replays the builder's draws in its own order: a leave-out decision on steps 1, 5, 9 and
        // 13, a velocity for each step that stays, and last the 35 percent chance of a variation.
        // If the builder's order changes, the stream found here no longer forces the intended
        // case.
        for (int step = 0; step < 16; ++step) {
            if (step % 4 == 1) {
                const bool leftOut = r.uniform() * 100.0 < 25.0;
                if (leftOut != (step == 1)) return false;
                if (leftOut) continue;
            }
            r.next();  // the velocity
        }
        return !r.chance(35.0);
    });
    Rng rng = start;
    const Figure figure = closedHatFigure("sixteenth_shuffled", rng);
    // Fifteen of 16 steps remain in the first bar, and without a variation bar two has the same
    // fifteen, giving 30.
    EXPECT_EQ(figure.hits.size(), 30u);
    // Fifteen velocities, four leave-out decisions and one variation chance make 20 draws; a
    // velocity drawn for the left-out step would make 21.
    EXPECT_EQ(kmtest::drawsBetween(start, rng), 15u + 4u + 1u);
}

TEST(OpenHatFigure, Shapes) {
    // Holds whole step lists, so a loop that mixed the two placements, such as 6, 10, 22, 26,
    // would add a third entry and fail the comparison at the end.
    std::set<std::vector<int>> offbeat2;
    bool dropped = false;
    bool added = false;
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        Rng rng(seed);
        const Figure two = openHatFigure("offbeat2", rng);
        offbeat2.insert(kmtest::stepsOf(two.hits));
        Rng other(seed);
        const Figure variation = openHatFigure("offbeat_variation", other);
        ASSERT_EQ(variation.name, "offbeat_variation");
        const std::vector<int> steps = kmtest::stepsOf(variation.hits);
        const bool endsLate = steps.back() == 31;
        // The late hit on 31 is taken out of the count first: eight hits ending on 31 leave seven
        // of the usual eight, so that loop both dropped and added one.
        dropped = dropped || steps.size() - (endsLate ? 1 : 0) < 8;
        added = added || endsLate;
        Rng late(seed);
        for (const Note& hit : openHatFigure("late_offbeat", late).hits) ASSERT_TRUE(hit.swing);
        Rng pickup(seed);
        const Figure withPickup = openHatFigure("offbeat_pickup", pickup);
        ASSERT_EQ(withPickup.hits.back().step, 31);
        ASSERT_TRUE(withPickup.hits.back().swing);
        ASSERT_EQ(kmtest::drawsBetween(Rng(seed), pickup), 1u + 9u);  // the pickup is jittered twice
    }
    EXPECT_EQ(offbeat2, (std::set<std::vector<int>>{{6, 14, 22, 30}, {2, 10, 18, 26}}));
    EXPECT_TRUE(dropped && added);
}

TEST(ProfileShakerFigure, SoftGroupsPlayQuieter) {
    const Ctx ctx = kmtest::contextFor(kmtest::shippedBase(), "classic_house");
    const std::vector<int> velocities{72, 48, 65, 45, 76, 44, 68, 50};  // shaker_8th
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        for (const bool soft : {false, true}) {
            Rng rng(seed);
            const Figure figure = profileShakerFigure(ctx, "straight_eighth", soft ? "Shaker_Shell_Soft" : "Shaker_Shell", rng);
            const std::vector<Note> first = barOf(figure.hits, 0);
            ASSERT_EQ(first.size(), 8u);
            for (std::size_t i = 0; i < first.size(); ++i) {
                // The soft factor applies before the window of 5 either way, which is not scaled:
                // 72 becomes 61.2 and may come out as 56 to 66, against 67 to 77 for the normal
                // group.
                const double scaled = velocities[i] * (soft ? 0.85 : 1.0);
                ASSERT_GE(first[i].vel, std::round(scaled - 5));
                ASSERT_LE(first[i].vel, std::round(scaled + 5));
            }
        }
    }
}

TEST(ProfileShakerFigure, SparseTexturalTakesFourToSixDistinctSteps) {
    const Ctx ctx = kmtest::contextFor(kmtest::shippedBase(), "classic_house");
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        Rng rng(seed);
        const Figure figure = profileShakerFigure(ctx, "sparse_textural", "Shaker_Shell", rng);
        const std::size_t first = barOf(figure.hits, 0).size();
        ASSERT_GE(first, 4u);
        ASSERT_LE(first, 6u);
        Rng plain(seed);
        // Unlike the closed hat's sixteenth_shuffled, this shaker figure leaves no step out of its
        // first bar.
        ASSERT_EQ(barOf(profileShakerFigure(ctx, "shuffled_sixteenth", "Shaker_Shell", plain).hits, 0).size(), 16u);
    }
}

TEST(RideFigure, ChoiceByGroupAndACopiedBarTwo) {
    std::map<std::string, int> smooth;
    std::map<std::string, int> other;
    constexpr int kSeeds = 4000;
    for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) {
        Rng rng(seed);
        const Figure figure = rideFigure("Ride_Smooth", rng);
        ++smooth[figure.name];
        const std::vector<Note> first = barOf(figure.hits, 0);
        const std::vector<Note> second = barOf(figure.hits, 1);
        // Equal sizes must be settled first, since the loop below indexes both bars by position.
        // Bar two repeats the first with its velocities, so a variation or a fresh random offset
        // would fail here.
        ASSERT_EQ(first.size(), second.size());
        for (std::size_t i = 0; i < first.size(); ++i) {
            ASSERT_EQ(second[i].step, first[i].step + 16);
            ASSERT_EQ(second[i].vel, first[i].vel);
            ASSERT_FALSE(first[i].swing);
        }
        // A second generator with the same seed keeps this choice independent of how many draws
        // the first figure took.
        Rng r(seed);
        ++other[rideFigure("Ride_Main", r).name];
    }
    // Ride_Smooth splits 40/40 between quarters and eighths, leaving about 20 percent for other
    // names, while Ride_Main gives half to offbeats and 15 percent to quarters. Over 4000 seeds
    // the tolerance of 0.03 is 120 figures.
    EXPECT_NEAR(smooth["quarters"] / double(kSeeds), 0.4, 0.03);
    EXPECT_NEAR(smooth["eighths"] / double(kSeeds), 0.4, 0.03);
    EXPECT_NEAR(other["quarters"] / double(kSeeds), 0.15, 0.03);
    EXPECT_NEAR(other["offbeats"] / double(kSeeds), 0.5, 0.03);
}

}  // namespace
}  // namespace km
