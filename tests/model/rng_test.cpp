/*
 * Pins the random number code to exact values, so a change to the generator, the hash or the seed
 * derivation shows up as a changed sequence. Two kinds of check appear: literals for the hash and
 * the raw outputs, and a second generator run in step with the first to count how many draws a
 * helper takes.
 */
#include "model/rng.h"

#include <gtest/gtest.h>

#include "model/loop.h"

namespace km {
namespace {

TEST(Rng, StateZeroGivesSplitMix64FromItsSecondOutput) {
    // Published SplitMix64 outputs for seed 0: e220a8397b1dcdaf, 6e789e6aa1b965f4, 06c45d188009454f, f88bb8a8724c81ec.
    Rng rng(0);
    EXPECT_EQ(rng.next(), 0x6E789E6AA1B965F4ull);
    EXPECT_EQ(rng.next(), 0x06C45D188009454Full);
    EXPECT_EQ(rng.next(), 0xF88BB8A8724C81ECull);
}

TEST(Rng, Fnv1a64PublishedValues) {
    EXPECT_EQ(fnv1a64(""), 0xCBF29CE484222325ull);
    EXPECT_EQ(fnv1a64("a"), 0xAF63DC4C8601EC8Cull);
    EXPECT_EQ(fnv1a64("foobar"), 0x85944171F73967E8ull);
}

TEST(Rng, NamedStreams) {
    Rng a(deriveStreamSeed(42, "p27:roll"));
    Rng b(deriveStreamSeed(42, "p27:roll"));
    Rng c(deriveStreamSeed(42, "p27:rolm"));
    bool allDiffer = true;
    for (int i = 0; i < 16; ++i) {
        const std::uint64_t va = a.next();
        EXPECT_EQ(va, b.next());
        // One equal value at the same position clears the flag for good, so names that differ in
        // one letter must disagree at all 16 positions.
        allDiffer = allDiffer && va != c.next();
    }
    EXPECT_TRUE(allDiffer);
    EXPECT_EQ(deriveStreamSeed(7, "x"), splitMix((7 ^ fnv1a64("x")) + 0x9E3779B97F4A7C15ull));
}

TEST(Rng, ChanceAndIndexConsumeOneDraw) {
    for (std::uint64_t s : {0ull, 1ull, 0xFFFFFFFFFFFFFFFFull, 12345ull}) {
        Rng r(s), ref(s);
        EXPECT_FALSE(r.chance(0));
        ref.next();
        EXPECT_TRUE(r.chance(100));
        ref.next();
        EXPECT_EQ(r.index(0), 0u);  // an empty range still takes its draw
        ref.next();
        // Draws from a copy, so ref stays where it is and can still be advanced in step below.
        const std::uint64_t raw = Rng(ref).next();
        EXPECT_EQ(r.index(7), raw % 7);
        ref.next();
        EXPECT_EQ(r.state, ref.state);
    }
}

TEST(Rng, UniformStaysBelowOne) {
    Rng r(99);
    for (int i = 0; i < 100000; ++i) {
        const double u = r.uniform();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
    // The largest 53-bit value maps to the largest double below 1.
    EXPECT_LT(static_cast<double>(~0ull >> 11) * 0x1.0p-53, 1.0);
}

TEST(Rng, Triangular) {
    Rng r(5), ref(5);
    EXPECT_EQ(triangular(r, 2.0, 2.0), 2.0);
    ref.next();
    EXPECT_EQ(r.state, ref.state);
    EXPECT_EQ(triangular(r, 1.0, std::nan("")), 1.0);

    // Each outer quarter holds 12.5 %, so about 7500 hits are expected; a uniform spread would
    // give about 5000 and fail.
    int nearMiddle = 0;
    for (int i = 0; i < 10000; ++i) {
        const double v = triangular(r, 0.0, 1.0);
        ASSERT_GE(v, 0.0);
        ASSERT_LT(v, 1.0);
        nearMiddle += (v > 0.25 && v < 0.75);
    }
    EXPECT_GT(nearMiddle, 7000);  // 75 % of a triangular distribution lies there
}

TEST(Rng, LoopSeed) {
    Loop a, b;
    a.seed = b.seed = 77;
    a.genre = "techno";
    b.genre = "house";
    EXPECT_NE(loopSeed(a), loopSeed(b));
    b.genre = "techno";
    EXPECT_EQ(loopSeed(a), loopSeed(b));
    Loop empty;
    empty.seed = 5;
    // A genre left at its default still mixes in the FNV-1a offset basis.
    EXPECT_EQ(loopSeed(empty), 5ull ^ 0xCBF29CE484222325ull);
}

}  // namespace
}  // namespace km
