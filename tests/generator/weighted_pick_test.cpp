/*
 * Checks weighted random choice over a list (weightedIndex) and over a keyed table (weightedPick,
 * weightedChoice). The tests prepare a stream whose next uniform value u is known, so each result
 * can be worked out by hand: r is u times the sum of the positive weights, and the walk passes
 * entries until r falls inside one. They also count draws, because a choice that takes one too
 * many would shift what the same seed gives afterwards.
 */
#include "generator/weighted_pick.h"

#include <gtest/gtest.h>

#include "support/generation_fixtures.h"

namespace km {
namespace {

// The thresholds below rest on this helper, so it is checked first.
TEST(WeightedPick, SupportStreamGivesTheAskedUniform) {
    for (const double u : {0.0, 0.25, 0.6, 0.999}) {
        Rng rng = kmtest::streamWithNextUniform(u);
        EXPECT_DOUBLE_EQ(rng.uniform(), u);
    }
}

TEST(WeightedIndex, TableOfCases) {
    struct Case {
        std::vector<double> weights;
        double u;
        int expected;  // -1: no draw
    };
    // Weights of zero or less add nothing to the sum: {3, -1, 1} sums to 4, so u 0.76 gives r =
    // 3.04, which passes the 3 and leaves 0.04 inside the last entry.
    const Case cases[] = {
        {{}, 0.5, -1},
        {{0, 0}, 0.5, -1},
        {{-1, -3}, 0.5, -1},
        {{5}, 0.999, 0},
        {{0, 5}, 0.0, 1},
        {{3, -1, 1}, 0.74, 0},   // r = 2.96
        {{3, -1, 1}, 0.76, 2},   // r = 3.04: 3 passed, -1 skipped
        {{1, 1}, 0.5, 1},        // r = 1 is not below the first weight
        {{1, 1}, 0.4999, 0},
        {{2, 0, 2}, 0.6, 2},     // r = 2.4
        {{1, 2, 3, 4}, 0.95, 3},
    };
    for (const Case& c : cases) {
        Rng rng = kmtest::streamWithNextUniform(c.u);
        // The copy marks the start of the stream, from which the draws are counted: one for a
        // choice, none when no weight is positive.
        const Rng before = rng;
        EXPECT_EQ(weightedIndex(rng, c.weights), c.expected) << c.u;
        EXPECT_EQ(kmtest::drawsBetween(before, rng), c.expected < 0 ? 0u : 1u) << c.u;
    }
}

TEST(WeightedIndex, RoundingLeavesTheLastPositiveWeight) {
    // With the largest u, r after passing 0.3 is not below 0.7 (rounding): the walk finds nothing,
    // and the last positive weight, not the last entry, is the answer.
    Rng rng = kmtest::streamWithNextUniform(1.0 - 0x1.0p-53);
    EXPECT_EQ(weightedIndex(rng, {0.3, 0.7, 0.0}), 1);
    // The first call used up the prepared value, so the stream is made again for the keyed form.
    rng = kmtest::streamWithNextUniform(1.0 - 0x1.0p-53);
    EXPECT_EQ(weightedPick(rng, WeightMap{{"a", 0.3}, {"b", 0.7}, {"c", 0.0}}), "b");
}

TEST(WeightedPick, WalksKeysInByteOrder) {
    const WeightMap table{{"low", 0}, {"mid", 2}, {"high", 2}};
    Rng rng = kmtest::streamWithNextUniform(0.6);  // r = 2.4: "high" passes, "low" skipped
    EXPECT_EQ(weightedPick(rng, table), "mid");
    rng = kmtest::streamWithNextUniform(0.4);
    // Here r = 1.6 lies below the 2 of "high", which comes first although the table lists it last.
    EXPECT_EQ(weightedPick(rng, table), "high");
    const WeightMap cased{{"b", 1}, {"B", 1}};  // "B" sorts first
    rng = kmtest::streamWithNextUniform(0.1);
    EXPECT_EQ(weightedPick(rng, cased), "B");
}

TEST(WeightedPick, FilterNarrowsTheTable) {
    const WeightMap table{{"Clap_Main", 60}, {"Clap_Classic", 40}, {"Clap_Trap_Short", 100}};
    const GroupFilter noTrap = [](const std::string& g) { return g != "Clap_Trap_Short"; };
    // Without "Clap_Trap_Short" the sum is 100: u 0.39 falls in "Clap_Classic", 0.41 in "Clap_Main".
    Rng rng = kmtest::streamWithNextUniform(0.39);
    // This also shows that the refused weight leaves the sum: with 200 as the sum, u 0.39 would
    // give r = 78 and land in "Clap_Main".
    EXPECT_EQ(weightedPick(rng, table, noTrap), "Clap_Classic");
    rng = kmtest::streamWithNextUniform(0.41);
    EXPECT_EQ(weightedPick(rng, table, noTrap), "Clap_Main");
}

TEST(WeightedPick, NothingToPickLeavesTheStreamAlone) {
    const WeightMap zeros{{"a", 0}, {"b", -2}};
    const WeightMap some{{"a", 1}};
    const GroupFilter refuseAll = [](const std::string&) { return false; };
    Rng rng(77);
    const Rng before = rng;
    EXPECT_EQ(weightedPick(rng, zeros), "");
    EXPECT_EQ(weightedPick(rng, some, refuseAll), "");
    EXPECT_EQ(weightedPick(rng, WeightMap{}), "");
    EXPECT_EQ(weightedPick(rng, static_cast<const WeightMap*>(nullptr)), "");
    EXPECT_EQ(weightedChoice(rng, zeros), "");
    // One comparison covers the five calls above, since a single draw in any of them would change
    // the next value.
    Rng untouched = before;
    EXPECT_EQ(rng.next(), untouched.next());
}

TEST(WeightedPick, PointerFormReadsTheTable) {
    const WeightMap table{{"only", 3}};
    Rng rng(5);
    const Rng before = rng;
    EXPECT_EQ(weightedPick(rng, &table), "only");
    EXPECT_EQ(kmtest::drawsBetween(before, rng), 1u);
}

// The shaker "open" set as the figures use it, by u x 100.
TEST(WeightedChoice, OpenShakerSetThresholds) {
    const WeightMap open{{"offbeat4", 45}, {"offbeat2", 20}, {"sparse_syncopated", 20}, {"spaced_3step", 10},
                         {"phrase_accent", 5}};
    // In key order the shares end at 20, 65, 70, 80 and 100. The values lie half a point beside
    // these borders, so rounding cannot tip a case.
    const std::pair<double, const char*> cases[] = {
        {0.195, "offbeat2"},     {0.205, "offbeat4"},     {0.645, "offbeat4"},
        {0.655, "phrase_accent"}, {0.705, "spaced_3step"}, {0.805, "sparse_syncopated"},
    };
    for (const auto& [u, name] : cases) {
        Rng rng = kmtest::streamWithNextUniform(u);
        EXPECT_EQ(weightedChoice(rng, open), name) << u;
    }
}

}  // namespace
}  // namespace km
