#include "generator/crash_decision.h"

#include <gtest/gtest.h>

#include "generator/streams.h"
#include "support/fixture_rulebooks.h"
#include "support/generation_fixtures.h"

namespace km {
namespace {

// classic_house: p4 28, p2 18, second 35, two-bar crashes allowed; techno: p4 24 capped to 16 by
// p27, no two-bar crashes. Expected bits worked out apart from this code.
TEST(CrashDecision, KnownSeeds) {
    const Ctx house = kmtest::contextFor(kmtest::fixtureVariant(), "classic_house");
    const Ctx techno = kmtest::contextFor(kmtest::fixtureVariant(), "techno");
    const std::pair<std::uint64_t, int> houseCases[] = {{1, 8}, {5, 15}, {8, 10}};
    for (const auto& [seed, bits] : houseCases) EXPECT_EQ(decideCrash(house, seed, "0"), bits) << seed;
    EXPECT_EQ(decideCrash(techno, 5, "0"), 1);
    EXPECT_EQ(decideCrash(techno, 1, "0"), 0);
}

TEST(CrashDecision, BitsFollowTheStreamOfTheTag) {
    const Ctx house = kmtest::contextFor(kmtest::fixtureVariant(), "classic_house");
    const Ctx techno = kmtest::contextFor(kmtest::fixtureVariant(), "techno");
    bool capMattered = false;
    for (std::uint64_t seed = 0; seed < 400; ++seed) {
        Rng replica = namedStream(seed, "wp3:crash:0");
        const double u1 = replica.uniform() * 100.0;
        const double u2 = replica.uniform() * 100.0;

        // Not whitelisted: one draw decides bit 1, against the capped chance.
        const int t = decideCrash(techno, seed, "0");
        EXPECT_EQ(t, 16.0 > u1 ? 1 : 0) << seed;
        capMattered |= u1 >= 16.0 && u1 < 24.0;

        // Whitelisted: bit 8 always, bits 4 and 2 from the same u1 and a second draw.
        const int h = decideCrash(house, seed, "0");
        ASSERT_GE(h, 8);
        ASSERT_LE(h, 15);
        const bool four = 28.0 > u1;
        EXPECT_EQ((h & kCrashEveryFourBars) != 0, four) << seed;
        EXPECT_EQ((h & kCrashEveryTwoBars) != 0, 18.0 > u1) << seed;
        EXPECT_EQ((h & kCrashSecond) != 0, (four ? 35.0 : 18.0) > u2) << seed;
    }
    EXPECT_TRUE(capMattered);
    // The tag names the stream.
    int differ = 0;
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
        differ += decideCrash(house, seed, "0") != decideCrash(house, seed, "1");
    }
    EXPECT_GT(differ, 0);
}

TEST(CrashDecision, StyleWithoutCrashDataNeverCrashes) {
    const Ctx plain = kmtest::contextFor(kmtest::fixtureBase(), "techno");
    for (std::uint64_t seed = 0; seed < 20; ++seed) EXPECT_EQ(decideCrash(plain, seed, "0"), 0);
}

}  // namespace
}  // namespace km
