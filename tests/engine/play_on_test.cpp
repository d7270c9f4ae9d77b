// Which stretch of the loop a block plays: on from the last block within the tolerance, and as
// much of a block's end as its position may lie ahead left to the next block.
#include "engine/play_on.h"

#include <gtest/gtest.h>

namespace {

constexpr double kLength = 8.0;
constexpr double kTolerance = 0.01;
constexpr double kBlock = 0.25;

TEST(PlayOn, ExactPositionsPlayEveryStretchOnceAndLeaveNothing) {
    km::PlayOn on;
    const km::PlaySpan first = on.next(1.0, kBlock, kLength, kTolerance);
    EXPECT_TRUE(first.jump);
    EXPECT_EQ(first.from, 1.0);
    EXPECT_EQ(first.until, 1.25);
    const km::PlaySpan second = on.next(1.25, kBlock, kLength, kTolerance);
    EXPECT_FALSE(second.jump);
    EXPECT_EQ(second.from, 1.25);
    EXPECT_EQ(second.until, 1.5);
    // Whole loops apart is playing on (a host looping the whole loop).
    EXPECT_FALSE(on.next(1.5 - kLength, kBlock, kLength, kTolerance).jump);
}

TEST(PlayOn, AnEndThatMayLieAheadWaitsForTheNextBlock) {
    km::PlayOn on;
    on.next(0.0, kBlock, kLength, kTolerance);
    const km::PlaySpan ahead = on.next(0.252, kBlock, kLength, kTolerance);
    EXPECT_FALSE(ahead.jump);
    EXPECT_DOUBLE_EQ(ahead.from, 0.25) << "from where the last block ended";
    EXPECT_DOUBLE_EQ(ahead.until, 0.5) << "the end as far as the position may be ahead";
    // Played on: the hits that waited play in the next block, at their place in it.
    const km::PlaySpan exact = on.next(0.5, kBlock, kLength, kTolerance);
    EXPECT_DOUBLE_EQ(exact.from, 0.5);
    EXPECT_DOUBLE_EQ(exact.until, 0.75) << "an exact position again: nothing waits";
    const km::PlaySpan ahead2 = on.next(0.752, kBlock, kLength, kTolerance);
    EXPECT_DOUBLE_EQ(ahead2.until, 1.0);
    // A jump drops what waited, and the block plays from its own position.
    const km::PlaySpan back = on.next(0.0, kBlock, kLength, kTolerance);
    EXPECT_TRUE(back.jump);
    EXPECT_EQ(back.from, 0.0);
    EXPECT_EQ(back.until, kBlock);
}

TEST(PlayOn, HowFarAheadAPositionMayLieIsLearntFromTheHost) {
    struct Row {
        const char* host;
        double errors[5];  // of each block's position
        double ahead;      // of the last
    };
    const Row rows[] = {
        {"exact", {0.0, 0.0, 0.0, 0.0, 0.0}, 0.0},
        {"rounded to the nearest tick", {0.0, 0.001, -0.001, 0.0005, 0.001}, 0.002},
        {"rounded down", {0.0, -0.001, -0.0005, 0.0, -0.001}, 0.0},
        {"a tempo that slides (a drift every block)", {0.0, 0.0005, 0.001, 0.0015, 0.002}, 0.0005},
    };
    for (const Row& row : rows) {
        km::PlayOn on;
        for (int b = 0; b < 5; ++b) on.next(b * kBlock + row.errors[b], kBlock, kLength, kTolerance);
        EXPECT_NEAR(on.ahead(), row.ahead, 1e-12) << row.host;
        on.stop();
        on.next(0.0, kBlock, kLength, kTolerance);
        EXPECT_EQ(on.ahead(), 0.0) << row.host << ": learnt again after a stop";
    }
}

}  // namespace
