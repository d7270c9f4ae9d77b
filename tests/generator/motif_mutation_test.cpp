/*
 * Checks mutateMotif, which varies a one-bar motif of step and velocity pairs: it may move, drop
 * or add a hit, then brings the number of hits between a minimum and a maximum. Toms and low
 * percussion also lose their hits on the quarters. The result comes back sorted. Some tests pin
 * exact results and draw counts for known seeds, others check the rules over many seeds, where the
 * outcome differs but the limits must hold.
 */
#include "generator/motif_mutation.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/generation_fixtures.h"

namespace km {
namespace {

// A step may occur twice in a motif, so velocity breaks the tie. Equal hits compare as false,
// which std::is_sorted requires of its ordering.
bool sortedByStepThenVelocity(const Motif& m) {
    return std::is_sorted(m.begin(), m.end(), [](const MotifHit& a, const MotifHit& b) {
        return a.step != b.step ? a.step < b.step : a.vel < b.vel;
    });
}

// Step 0 is the one hit on a quarter, so it is the one the tom rows below lose by their role.
const Motif kFive{{0, 100}, {3, 70}, {6, 80}, {10, 60}, {14, 75}};

// Results and draw counts worked out apart from this code.
TEST(MutateMotif, KnownSeeds) {
    struct Case {
        std::uint64_t seed;
        Role role;
        int minCount, maxCount;
        Motif input;
        Motif expected;
        std::uint64_t draws;
    };
    // Three draws are spent even when nothing changes, as in the first row. Dropping a hit costs
    // one more, moving or adding one costs two. As a tom, seed 1 loses step 0 and has four hits
    // left, so a fourth draw picks the one to cut. Seed 3 drops step 3 as before, and without step
    // 0 exactly three remain, so no cut is drawn.
    const Case cases[] = {
        {1, RolePercMid, 2, 5, kFive, kFive, 3},
        {3, RolePercMid, 2, 5, kFive, {{0, 100}, {6, 80}, {10, 60}, {14, 75}}, 4},
        {42, RolePercMid, 2, 5, kFive, {{0, 100}, {3, 70}, {6, 80}, {11, 60}, {14, 75}}, 5},
        {77, RolePercMid, 2, 5, kFive, {{0, 100}, {3, 70}, {10, 60}, {14, 75}}, 4},
        {1, RoleTom, 2, 3, kFive, {{3, 70}, {10, 60}, {14, 75}}, 4},
        {3, RoleTom, 2, 3, kFive, {{6, 80}, {10, 60}, {14, 75}}, 4},
        {5, RolePercHigh, 2, 6, {}, {{7, 61}, {15, 62}}, 5},
        {6, RolePercHigh, 2, 6, {}, {{1, 57}, {7, 62}}, 5},
    };
    for (const Case& c : cases) {
        Rng rng(c.seed);
        const Rng before = rng;
        EXPECT_EQ(mutateMotif(c.input, rng, c.role, c.minCount, c.maxCount), c.expected) << c.seed;
        EXPECT_EQ(kmtest::drawsBetween(before, rng), c.draws) << c.seed;
    }
}

TEST(MutateMotif, EmptyMotifIsFilled) {
    // (7, 62), (15, 62); or an added pair (s, v) and (7, 62); or, when s was 7, (7, v), (15, 62).
    for (std::uint64_t seed = 0; seed < 300; ++seed) {
        Rng rng(seed);
        const Motif m = mutateMotif({}, rng, RolePercMid, 2, 6);
        ASSERT_EQ(m.size(), 2u);
        const auto fill7 = std::find(m.begin(), m.end(), MotifHit{7, 62});
        // The hit that is not the fill (7, 62). If that fill is missing, an added hit already held
        // step 7 and stands first.
        const MotifHit other = fill7 == m.end() ? m[0] : (fill7 == m.begin() ? m[1] : m[0]);
        if (fill7 == m.end()) {
            EXPECT_EQ(other.step, 7) << seed;
            EXPECT_EQ(m[1], (MotifHit{15, 62})) << seed;
        }
        // When this is (15, 62), both hits can be fills, which do not have to meet the rules for
        // added hits.
        if (other != MotifHit{15, 62}) {
            EXPECT_GE(other.vel, 50) << seed;
            EXPECT_LE(other.vel, 74) << seed;
            EXPECT_NE(other.step % 4, 0) << seed;
        }
    }
}

TEST(MutateMotif, RulesHoldOverManySeeds) {
    const Motif quarters{{0, 90}, {4, 80}, {8, 85}, {12, 70}, {6, 60}};
    for (std::uint64_t seed = 0; seed < 500; ++seed) {
        // The three roles get the same stream, so they differ only by the rules of the role.
        for (const Role role : {RoleTom, RolePercLow, RolePercMid}) {
            Rng rng(seed * 3 + 1);
            const Motif m = mutateMotif(quarters, rng, role, 2, 4);
            ASSERT_TRUE(sortedByStepThenVelocity(m));
            EXPECT_LE(m.size(), 4u);
            EXPECT_GE(m.size(), 2u);
            for (const MotifHit& h : m) {
                EXPECT_GE(h.step, 0);
                EXPECT_LT(h.step, 16);
                if (role != RolePercMid) {
                    EXPECT_NE(h.step % 4, 0) << seed;
                }
                // Pairs not from the input are fills (62) or additions (50..74, off the quarters).
                const bool fromInput = std::any_of(quarters.begin(), quarters.end(),
                                                   [&](const MotifHit& q) { return q.vel == h.vel; });
                if (!fromInput && h.vel != 62) {
                    EXPECT_GE(h.vel, 50);
                    EXPECT_LE(h.vel, 74);
                    EXPECT_NE(h.step % 4, 0);
                }
            }
        }
    }
}

TEST(MutateMotif, TooManyPairsAreCutToTheMaximum) {
    Motif many;
    for (int s = 0; s < 16; ++s) many.push_back({s, 60 + s});
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
        Rng rng(seed);
        EXPECT_EQ(mutateMotif(many, rng, RolePercHigh, 1, 5).size(), 5u);
    }
}

TEST(MutateMotif, MoveWrapsRoundTheBar) {
    // A stream that moves, picks index 0 of one pair and moves it later.
    for (std::uint64_t seed = 0;; ++seed) {
        // The probe repeats the first draws of mutateMotif: the move test at 45 percent, the
        // index, which is drawn even for a single hit, and the direction. About one seed in four
        // or five passes, so the loop without an end condition stops early.
        Rng probe(seed);
        if (!(probe.uniform() * 100.0 < 45.0)) continue;
        probe.next();
        if (!(probe.uniform() * 100.0 < 50.0)) continue;
        Rng rng(seed);
        const Motif m = mutateMotif({{15, 80}}, rng, RolePercMid, 0, 1);
        ASSERT_FALSE(m.empty());
        // One step after 15 is 16, which wraps to step 0.
        EXPECT_EQ(m.front(), (MotifHit{0, 80})) << seed;
        // The same move onto a quarter is refused for toms.
        rng = Rng(seed);
        EXPECT_NE(mutateMotif({{15, 80}}, rng, RoleTom, 0, 1).front().step, 0);
        break;
    }
}

TEST(MutateMotif, UnchangedMotifIsStillSorted) {
    for (std::uint64_t seed = 0; seed < 100; ++seed) {
        Rng rng(seed);
        const Motif m = mutateMotif({{14, 62}, {7, 60}}, rng, RolePercMid, 2, 2);
        // The input is out of order, step 14 before step 7, so a result returned without sorting
        // would fail here.
        EXPECT_TRUE(sortedByStepThenVelocity(m));
        EXPECT_EQ(m.size(), 2u);
    }
}

// Counts that cannot be met or are below zero end without drawing on an empty motif (decision D10).
TEST(MutateMotif, NegativeCountsTakeNoDrawOnAnEmptyMotif) {
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
        Rng rng(seed);
        const Rng before = rng;
        const Motif m = mutateMotif({}, rng, RolePercMid, -1, -1);
        EXPECT_TRUE(m.empty());
        // These are the three draws that are taken even when nothing changes. No index is drawn
        // from the empty motif, and no hit is added to it.
        EXPECT_EQ(kmtest::drawsBetween(before, rng), 3u);
    }
}

}  // namespace
}  // namespace km
