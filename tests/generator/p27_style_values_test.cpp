/*
 * Checks the velocities, crash ranges, roll rule and swing that a rulebook gives a loop. loopOf
 * sets the genre and rules version, which decide between a style's own values and the fixed ones:
 * techno draws from its ranges at version 8 but not at 7. A drawn velocity depends on the loop,
 * step and rulebook alone, so the queries can run in any order. The swing test works from a
 * context and a bare seed instead.
 */
#include "generator/p27_style_values.h"

#include <gtest/gtest.h>

#include <set>

#include "generator/streams.h"
#include "generator/ctx.h"
#include "model/loop.h"
#include "support/fixture_rulebooks.h"
#include "support/generation_fixtures.h"

namespace km {
namespace {

Loop loopOf(const std::string& genre, int rulesVersion, std::uint64_t seed = 7) {
    Loop loop;
    loop.genre = genre;
    loop.rules_version = rulesVersion;
    loop.seed = seed;
    return loop;
}

TEST(P27StyleValues, WithoutP27TheFixedValues) {
    const Rules& base = kmtest::fixtureBase();
    // Three ways to reach the fixed values: version 7 for a genre that has ranges at 8, a genre
    // that gets none even at 8, and an unknown genre.
    for (const Loop& loop : {loopOf("techno", 7), loopOf("afro_6_8", 8), loopOf("no_such_genre", 8)}) {
        EXPECT_EQ(dropVelocity(loop, 0, base), 120);
        EXPECT_EQ(accentVelocity(loop, 16, base), 112);
        // The bounds start at known values, so the checks after the call show that a false return
        // leaves them as the caller set them.
        int lo = 112;
        int hi = 123;
        EXPECT_FALSE(crashVelocityRange(loop, kCrashRangeDrop, lo, hi, base));
        EXPECT_EQ(lo, 112);
        EXPECT_EQ(hi, 123);
        EXPECT_FALSE(snareRollDenseOnly(loop, base));
    }
}

TEST(P27StyleValues, VelocitiesDrawnInTheStylesRanges) {
    const Rules& base = kmtest::fixtureBase();
    const Loop techno = loopOf("techno", 8);  // Techno accents 106..118, drops 115..125
    std::set<int> drops;
    for (int step = 0; step < 200; ++step) {
        const int drop = dropVelocity(techno, step, base);
        EXPECT_GE(drop, 115);
        EXPECT_LE(drop, 125);
        EXPECT_EQ(drop, dropVelocity(techno, step, base));
        drops.insert(drop);
        const int accent = accentVelocity(techno, step, base);
        EXPECT_GE(accent, 106);
        EXPECT_LE(accent, 118);
    }
    // All 11 integers from 115 to 125 turn up within 200 steps, so both ends of the range can be
    // drawn.
    EXPECT_EQ(drops.size(), 11u);
    // One draw on the loop's stream of the tag and step.
    Rng replica = namedStream(loopSeed(techno), "p1129:drop:32");
    // The span counts both ends: 125 - 115 + 1 = 11, so a remainder of 10 gives 125. The accents
    // below span 13 values in the same way.
    EXPECT_EQ(dropVelocity(techno, 32, base), 115 + static_cast<int>(replica.next() % 11));
    replica = namedStream(loopSeed(techno), "p27:accent:32");
    EXPECT_EQ(accentVelocity(techno, 32, base), 106 + static_cast<int>(replica.next() % 13));
}

TEST(P27StyleValues, SingleValueRangeAndRanges) {
    const Rules base = kmtest::readRulebook(
        kmtest::mutated(kmtest::fullRulebookFixture(), "/p27/accent_velocity/groups/House", "[110, 110]"));
    const Loop house = loopOf("classic_house", 8);
    EXPECT_EQ(accentVelocity(house, 3, base), 110);
    int lo = 0;
    int hi = 0;
    ASSERT_TRUE(crashVelocityRange(house, kCrashRangeSwell, lo, hi, base));
    EXPECT_EQ(lo, 112);
    EXPECT_EQ(hi, 123);
    ASSERT_TRUE(crashVelocityRange(house, kCrashRangeDrop, lo, hi, base));
    EXPECT_EQ(lo, 115);
    EXPECT_EQ(hi, 125);
    lo = hi = -1;
    EXPECT_FALSE(crashVelocityRange(house, 2, lo, hi, base));
    EXPECT_EQ(lo, -1);
}

TEST(P27StyleValues, DenseOnlyRoll) {
    const Rules dense = kmtest::readRulebook(
        kmtest::mutated(kmtest::fullRulebookFixture(), "/p27/snare_roll/dense_only", R"({"techno": 30})"));
    EXPECT_TRUE(snareRollDenseOnly(loopOf("techno", 8), dense));
    EXPECT_FALSE(snareRollDenseOnly(loopOf("techno", 7), dense));
    EXPECT_FALSE(snareRollDenseOnly(loopOf("classic_house", 8), dense));
}

// classic_house overrides its swing with [17, 51, 55]; techno has no override and no wp6 swing.
TEST(SwingOverride, ChanceAndBounds) {
    const Ctx house = kmtest::contextFor(kmtest::fixtureVariant(), "classic_house");
    const std::pair<std::uint64_t, double> known[] = {{1, 0.5}, {2, 0.5332721581612374}, {6, 0.5160535106616662}};
    for (const auto& [seed, ratio] : known) EXPECT_FLOAT_EQ(swingOverride(house, seed), static_cast<float>(ratio));
    int straight = 0;
    const int seeds = 4000;
    for (std::uint64_t seed = 0; seed < static_cast<std::uint64_t>(seeds); ++seed) {
        const float r = swingOverride(house, seed);
        // Exact comparison works because a straight result is exactly 0.5, below the lowest swung
        // ratio of 0.51.
        if (r == 0.5f) {
            ++straight;
        } else {
            EXPECT_GE(r, 0.51f);
            EXPECT_LE(r, 0.55f);
        }
    }
    // A 17 percent chance of swing leaves 83 percent straight. Over 4000 draws the standard
    // deviation is about 0.006, so 0.03 allows roughly five of them.
    EXPECT_NEAR(static_cast<double>(straight) / seeds, 0.83, 0.03);
    const Ctx techno = kmtest::contextFor(kmtest::fixtureVariant(), "techno");
    EXPECT_EQ(swingOverride(techno, 2), 0.5f);
}

}  // namespace
}  // namespace km
