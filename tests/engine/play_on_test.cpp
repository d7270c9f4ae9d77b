// Which stretch of the loop a block plays: on from the last block within the tolerance, and as
// much of a block's end as its position may lie ahead left to the next block.
#include "engine/play_on.h"

#include <limits>

#include <gtest/gtest.h>

namespace {

constexpr double kLength = 8.0;
constexpr double kTolerance = 0.01;
constexpr double kBlock = 0.25;
constexpr double kFrame = 0.0001;

km::PlaySpan blockAt(km::PlayOn& on, double position) {
    return on.next({position, kBlock, kFrame}, kLength, kTolerance);
}

TEST(PlayOn, ExactPositionsPlayEveryStretchOnceAndLeaveNothing) {
    km::PlayOn on;
    const km::PlaySpan first = blockAt(on, 1.0);
    EXPECT_TRUE(first.jump);
    EXPECT_TRUE(first.start);
    EXPECT_EQ(first.from, 1.0);
    EXPECT_EQ(first.until, 1.25);
    const km::PlaySpan second = blockAt(on, 1.25);
    EXPECT_FALSE(second.jump);
    EXPECT_FALSE(second.start);
    EXPECT_EQ(second.from, 1.25);
    EXPECT_EQ(second.until, 1.5);
    // Whole loops apart is playing on (a host looping the whole loop).
    EXPECT_FALSE(blockAt(on, 1.5 - kLength).jump);
    // A jump while playing is no start; the first block after a stop is.
    const km::PlaySpan back = blockAt(on, 0.0);
    EXPECT_TRUE(back.jump);
    EXPECT_FALSE(back.start);
    on.stop();
    EXPECT_TRUE(blockAt(on, 0.0).start);
    // A block whose host's beats were read anew goes on from nowhere, however near it lies.
    const km::PlaySpan recounted = on.next({kBlock + 0.001, kBlock, kFrame, true}, kLength, kTolerance);
    EXPECT_TRUE(recounted.jump);
    EXPECT_FALSE(recounted.start);
    EXPECT_EQ(recounted.from, kBlock + 0.001);
    EXPECT_EQ(on.ahead(), 0.0) << "its leap is not learnt as the host's rounding";
}

TEST(PlayOn, AnEndThatMayLieAheadWaitsForTheNextBlock) {
    km::PlayOn on;
    blockAt(on, 0.0);
    const km::PlaySpan ahead = blockAt(on, 0.252);
    EXPECT_FALSE(ahead.jump);
    EXPECT_DOUBLE_EQ(ahead.from, 0.25) << "from where the last block ended";
    EXPECT_DOUBLE_EQ(ahead.until, 0.5 - kFrame) << "the end as far as the position may be ahead, and a frame";
    // Played on: the hits that waited play in the next block, at their place in it.
    const km::PlaySpan exact = blockAt(on, 0.5);
    EXPECT_DOUBLE_EQ(exact.from, 0.5 - kFrame);
    EXPECT_DOUBLE_EQ(exact.until, 0.75 - kFrame) << "a position that once strayed may stray again";
    // A jump drops what waited, and the block plays from its own position.
    const km::PlaySpan back = blockAt(on, 0.0);
    EXPECT_TRUE(back.jump);
    EXPECT_EQ(back.from, 0.0);
    EXPECT_DOUBLE_EQ(back.until, kBlock - kFrame) << "where a host jumps to is a sample at or before its beat";
}

TEST(PlayOn, HowFarAheadAPositionMayLieIsLearntFromTheHost) {
    struct Row {
        const char* host;
        double errors[5];  // of each block's position
        double ahead;      // of the last
    };
    const Row rows[] = {
        {"exact", {0.0, 0.0, 0.0, 0.0, 0.0}, 0.0},
        {"exact, sent as a float", {0.0, 2e-7, -2e-7, 1e-7, 2e-7}, 4e-7},
        {"rounded to the nearest tick", {0.0, 0.001, -0.001, 0.0005, 0.001}, 0.002 + kFrame},
        {"rounded down", {0.0, -0.001, -0.0005, 0.0, -0.001}, kFrame},
        // Positions told only now and then, each a little further ahead of the count than the last
        // (a host rounding to a tick much longer than a block): what adds up since the last jump.
        {"ahead a little more each time", {0.0, 0.0005, 0.001, 0.0015, 0.002}, 0.002 + kFrame},
    };
    for (const Row& row : rows) {
        km::PlayOn on;
        for (int b = 0; b < 5; ++b) blockAt(on, b * kBlock + row.errors[b]);
        EXPECT_NEAR(on.ahead(), row.ahead, 1e-12) << row.host;
        on.stop();
        blockAt(on, 0.0);
        EXPECT_EQ(on.ahead(), 0.0) << row.host << ": learnt again after a stop";
    }
}

TEST(PlayOn, WhatAddsUpIsBoundedAndLearntAgainWhereTheHostGoesBack) {
    // A host whose tempo slides: never more than what still counts as playing on.
    km::PlayOn slide;
    for (int b = 0; b < 40; ++b) blockAt(slide, b * kBlock + b * 0.0005);
    EXPECT_DOUBLE_EQ(slide.ahead(), kTolerance);
    // A range of the whole loop whose end leaves out part of a frame each pass plays on at each
    // wrap: what it leaves out never adds up.
    km::PlayOn range;
    constexpr int kBlocks = 32;  // the loop
    constexpr double kShort = 0.3 * kFrame;
    for (int pass = 0; pass < 50; ++pass)
        for (int b = 0; b < kBlocks; ++b) {
            const km::PlaySpan span = range.next({b * kBlock, kBlock - (b == kBlocks - 1 ? kShort : 0.0), kFrame}, kLength, kTolerance);
            EXPECT_FALSE(pass > 0 && span.jump);
        }
    EXPECT_NEAR(range.ahead(), kFrame, 1e-12);
}

// A note that waits for the next block goes out at its start, late by as much and by how far the
// next position leaps ahead: however far a host's positions run ahead of the count, what waits is
// never more than the block's `most` less the last leap. A new tempo starts
// the count again (the jump in position a tempo step leaves is no drift), and the block after it
// decides where the last one stopped at the last one's tempo.
TEST(PlayOn, WhatWaitsIsCappedAndANewTempoStartsTheCountAgain) {
    constexpr double kMost = 0.003;
    const auto at = [](km::PlayOn& on, double position, double frame = kFrame) {
        return on.next({position, kBlock, frame, false, kMost}, kLength, kTolerance);
    };
    km::PlayOn ahead;
    for (int b = 0; b < 40; ++b) at(ahead, b * kBlock + b * 0.0005);
    EXPECT_NEAR(ahead.ahead(), kMost - 0.0005, 1e-12) << "not the tolerance";
    const km::PlaySpan capped = at(ahead, 40 * kBlock + 40 * 0.0005);
    EXPECT_NEAR(capped.until, 41 * kBlock + 40 * 0.0005 - (kMost - 0.0005), 1e-12);

    km::PlayOn step;
    for (int b = 0; b < 4; ++b) at(step, b * kBlock - (b == 1 ? 0.002 : 0.0));
    EXPECT_NEAR(step.ahead(), 0.002 + kFrame, 1e-12);
    const km::PlaySpan faster = at(step, 4 * kBlock + 0.0005, 2.0 * kFrame);
    EXPECT_FALSE(faster.jump);
    EXPECT_DOUBLE_EQ(faster.fromFrame, kFrame) << "where the last block stopped, at its tempo";
    EXPECT_NEAR(step.ahead(), 2.0 * kFrame, 1e-12) << "the step's leap is not learnt as drift";
    EXPECT_DOUBLE_EQ(at(step, 5 * kBlock + 0.0005, 2.0 * kFrame).fromFrame, 2.0 * kFrame);
    EXPECT_DOUBLE_EQ(at(step, 0.0, 3.0 * kFrame).fromFrame, 3.0 * kFrame) << "a jump decides at its own tempo";
}


// Hits at or past where the host's count is held wait: a block decides up to there, and the next
// block goes on from there when it plays on within a block of the hold, or from its own place when
// read anew or freed later (a host that sends its positions only on change: the moments held have
// passed). Each span tells the hold its hits wait for and the hold the last block's waited for.
TEST(PlayOn, HitsPastTheHoldWaitForTheBlockThatGoesOn) {
    constexpr double kNone = std::numeric_limits<double>::infinity();
    const auto at = [](km::PlayOn& on, double position, double hold, bool recounted = false) {
        return on.next({position, kBlock, kFrame, recounted, kNone, hold}, kLength, kTolerance);
    };
    km::PlayOn on;
    EXPECT_EQ(at(on, 0.0, 1.0).until, 0.25);
    const km::PlaySpan jumped = at(on, 0.9, 1.0);
    EXPECT_EQ(jumped.until, 1.0);
    EXPECT_EQ(jumped.hold, 1.0);
    EXPECT_EQ(jumped.waited, kNone) << "a jump goes on from nothing held";
    const km::PlaySpan held = at(on, 1.15, 1.0);
    EXPECT_FALSE(held.jump);
    EXPECT_EQ(held.from, 1.0);
    EXPECT_EQ(held.until, 1.0);
    EXPECT_EQ(held.waited, 1.0);
    const km::PlaySpan freed = at(on, 1.4, kNone);
    EXPECT_FALSE(freed.jump);
    EXPECT_EQ(freed.from, 1.4) << "freed a block and more past the hold: what it held has passed";
    EXPECT_EQ(freed.until, 1.65);
    EXPECT_EQ(freed.hold, kNone);
    EXPECT_EQ(freed.waited, 1.0);
    EXPECT_EQ(at(on, 1.65, kNone).waited, kNone);
    km::PlayOn soon;
    at(soon, 0.9, 1.0);
    const km::PlaySpan late = at(soon, 1.15, kNone);
    EXPECT_EQ(late.from, 1.0) << "freed within a block of the hold: the hits held go out late, none passed over";
    EXPECT_EQ(late.waited, 1.0);
    km::PlayOn recount;
    at(recount, 0.9, 1.0);
    const km::PlaySpan anew = at(recount, 1.0, std::numeric_limits<double>::infinity(), true);
    EXPECT_EQ(anew.from, 1.0);
    EXPECT_EQ(anew.until, 1.25);
    // Learnt anew a few frames before the hold the count stopped at: the hits between went out.
    km::PlayOn back;
    at(back, 0.9, 1.0);
    const km::PlaySpan behind = at(back, 0.9998, std::numeric_limits<double>::infinity(), true);
    EXPECT_TRUE(behind.jump);
    EXPECT_EQ(behind.from, 1.0) << "decided again";
    EXPECT_TRUE(behind.redecides);
    EXPECT_EQ(behind.waited, 1.0);
    // Read anew at half the tempo the held count ran at: which hits that count decided is told at its
    // own tempo (a hit nudged in seconds lies elsewhere in beats at the new one).
    km::PlayOn slower;
    at(slower, 0.9, 1.0);
    const km::PlaySpan halved = slower.next({1.0, kBlock, kFrame / 2.0, true, kNone, kNone}, kLength, kTolerance);
    EXPECT_TRUE(halved.redecides);
    EXPECT_EQ(halved.fromFrame, kFrame);
    km::PlayOn away;
    at(away, 0.9, 1.0);
    EXPECT_EQ(away.next({2.0, kBlock, kFrame / 2.0, true, kNone, kNone}, kLength, kTolerance).fromFrame, kFrame / 2.0)
        << "read anew ahead: nothing of it was decided";
    EXPECT_EQ(behind.until, 0.9998 + kBlock);
    km::PlayOn moved;
    at(moved, 0.9, 1.0);
    const km::PlaySpan ahead = at(moved, 2.0, 1.0, true);
    EXPECT_EQ(ahead.from, 2.0) << "a recount ahead plays from where it lands";
    EXPECT_FALSE(ahead.redecides);
    EXPECT_EQ(ahead.waited, kNone);
    km::PlayOn onIt;
    at(onIt, 0.9, 1.0);
    EXPECT_TRUE(at(onIt, 1.0, std::numeric_limits<double>::infinity(), true).redecides) << "landed on the hold";
}
}  // namespace
