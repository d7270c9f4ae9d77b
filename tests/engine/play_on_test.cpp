// Which stretch of the loop a block plays: on from the last block within the tolerance, and as
// much of a block's end as its position may lie ahead left to the next block; a new pass of the
// host's is a jump, and a block of the same pass further off reads the count anew.
#include "engine/play_on.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

constexpr double kLength = 8.0;
constexpr double kTolerance = 0.01;
constexpr double kBlock = 0.25;
constexpr double kFrame = 0.0001;

km::PlaySpan blockAt(km::PlayOn& on, double position, std::uint64_t pass = 0) {
    return on.next({position, kBlock, kFrame, pass}, kLength, kTolerance);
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
    // A new pass while playing is a jump and no start; the first block after a stop is a start,
    // and a jump only where the pass changed (a start where the host stopped goes on with it).
    const km::PlaySpan back = blockAt(on, 0.0, 1);
    EXPECT_TRUE(back.jump);
    EXPECT_FALSE(back.start);
    on.stop();
    const km::PlaySpan again = blockAt(on, 0.0, 1);
    EXPECT_TRUE(again.start);
    EXPECT_FALSE(again.jump);
    on.stop();
    EXPECT_TRUE(blockAt(on, 0.0, 2).jump);
    // A block of the same pass further off than the tolerance, or of another reading of the count
    // however near, reads the count anew; its leap is not learnt as the host's rounding.
    const km::PlaySpan reread = blockAt(on, kBlock + 0.011, 2);
    EXPECT_TRUE(reread.reread);
    EXPECT_FALSE(reread.jump);
    EXPECT_EQ(reread.from, kBlock + 0.011);
    EXPECT_EQ(on.ahead(), 0.0);
    const km::PlaySpan anew = on.next({2 * kBlock + 0.011 + 0.005, kBlock, kFrame, 2, 1}, kLength, kTolerance);
    EXPECT_TRUE(anew.reread);
    EXPECT_EQ(anew.from, 2 * kBlock + 0.016);
    EXPECT_EQ(on.ahead(), 0.0);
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
    const km::PlaySpan back = blockAt(on, 0.0, 1);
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
        blockAt(on, 0.0, 1);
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
// never more than the block's `most` less the last leap, or in the blocks between positions the
// one they keep taking. A new tempo starts the count again (the jump in position a tempo step
// leaves is no drift).
TEST(PlayOn, WhatWaitsIsCappedAndANewTempoStartsTheCountAgain) {
    constexpr double kMost = 0.003;
    const auto at = [](km::PlayOn& on, double position, double frame = kFrame) {
        return on.next({position, kBlock, frame, 0, 0, std::numeric_limits<double>::infinity(), kMost}, kLength, kTolerance);
    };
    km::PlayOn ahead;
    for (int b = 0; b < 40; ++b) at(ahead, b * kBlock + b * 0.0005);
    EXPECT_NEAR(ahead.ahead(), kMost - 0.0005, 1e-12) << "not the tolerance";
    const km::PlaySpan capped = at(ahead, 40 * kBlock + 40 * 0.0005);
    EXPECT_NEAR(capped.until, 41 * kBlock + 40 * 0.0005 - (kMost - 0.0005), 1e-12);

    // A host that tells its place once every few blocks leaps only there: the blocks between keep
    // a leap it took at two positions running, which the next position may take again.
    km::PlayOn seldom;
    double leapt = 0.0;
    for (int b = 0; b < 40; ++b) leapt += b % 4 == 0 ? 0.0005 : 0.0, at(seldom, b * kBlock + leapt);
    EXPECT_NEAR(seldom.ahead(), kMost - 0.0005, 1e-12) << "between positions";
    const km::PlaySpan between = at(seldom, 40 * kBlock + leapt);
    EXPECT_NEAR(between.until, 41 * kBlock + leapt - (kMost - 0.0005), 1e-12);

    km::PlayOn step;
    for (int b = 0; b < 4; ++b) at(step, b * kBlock - (b == 1 ? 0.002 : 0.0));
    EXPECT_NEAR(step.ahead(), 0.002 + kFrame, 1e-12) << "a leap back ahead taken once";
    const km::PlaySpan faster = at(step, 4 * kBlock + 0.0005, 2.0 * kFrame);
    EXPECT_FALSE(faster.jump);
    EXPECT_NEAR(step.ahead(), 2.0 * kFrame, 1e-12) << "the step's leap is not learnt as drift";
}

constexpr double kOverrun = 0.0003;

// Twelve blocks of a ramp (or of a steady pace), each position but once a beat where the last block
// ended, that one `kOverrun` behind (the first beat's `first`); each position may lie `rounding` off
// the host's timeline. How far the last block's end waits for the next, and that end.
struct EndOfRun {
    double ahead = 0.0, until = 0.0, end = 0.0, frame = 0.0;
};
EndOfRun runBehindOnceABeat(bool ramp, double rounding, double first = kOverrun) {
    km::PlayOn on;
    EndOfRun r;
    double position = 0.0;
    for (int b = 0; b < 12; ++b) {
        r.frame = ramp ? kFrame * (1.0 - 1e-4 * b) : kFrame;
        km::BlockBeats block{position, kBlock * r.frame / kFrame, r.frame};
        block.rounding = rounding;
        r.until = on.next(block, kLength, kTolerance).until;
        r.end = position + block.beats;
        position = r.end - (b % 4 == 3 ? (b == 3 ? first : kOverrun) : 0.0);  // the next position: behind, once a beat
    }
    r.ahead = on.ahead();
    return r;
}

// A ramp's pace run on between positions a beat apart (Ardour in cycles of 64 frames) runs a little
// past the host's own: each position lies behind where the count put it. The host's block may then
// end short of where the count puts its end (a range's end, where the next pass's first hit lies):
// what the count has shown it overruns waits for the next block, which plays it or, after a wrap,
// leaves it to the new pass. (It went out before the wrap, and again after it.) At a steady pace the
// same drifts are the host's rounding, and nothing more waits.
TEST(PlayOn, APaceThatMovesWaitsAtItsEndForAsFarAsItRanPastThePositions) {
    for (const bool ramp : {true, false}) {
        SCOPED_TRACE(ramp ? "a ramp" : "a steady pace");
        const EndOfRun r = runBehindOnceABeat(ramp, 0.0);
        const double waits = (ramp ? kOverrun : 0.0) + r.frame;  // and a frame, as for any host that strays
        EXPECT_NEAR(r.ahead, waits, 1e-9);
        EXPECT_NEAR(r.until, r.end - waits, 1e-9);
    }
}

// The same ramp told by a host that rounds its places (Ardour: to 1/1920 quarter note): the count runs
// on from each position, which may lie ahead of the host's timeline by half a tick while every
// position after it lies alike, unseen, at a pace fitted from places rounded alike, which runs it
// as far again over a span like the last. A block's end waits for both. (Waiting for the first
// alone, a ramp's count whose pace was right to the tick sounded a range's end beat a frame before
// the wrap, and again after it.) At a steady pace the host's positions show their rounding as they
// stray, and nothing more waits.
TEST(PlayOn, APaceThatMovesFromRoundedPositionsWaitsAtItsEndForTheRoundingToo) {
    constexpr double kRounding = 0.0002;
    for (const bool ramp : {true, false}) {
        SCOPED_TRACE(ramp ? "a ramp" : "a steady pace");
        const EndOfRun r = runBehindOnceABeat(ramp, kRounding);
        const double waits = (ramp ? kOverrun + 2.0 * kRounding : 0.0) + r.frame;
        EXPECT_NEAR(r.ahead, waits, 1e-9);
        EXPECT_NEAR(r.until, r.end - waits, 1e-9);
    }
}

// A ramp's second beat run on at the pace its first span showed runs far past the next position (the
// line is not yet known); the beats after it, at the ramp's line, only a little. What waits at a
// block's end is what the newest position showed: the second beat's overrun, kept for the roll, held
// a block's end back that far at every beat after it, and its hits went out that late (up to 28
// frames).
TEST(PlayOn, APaceThatMovesWaitsAtItsEndForWhatTheNewestPositionShowed) {
    const EndOfRun r = runBehindOnceABeat(true, 0.0, 8.0 * kOverrun);
    EXPECT_NEAR(r.ahead, kOverrun + r.frame, 1e-9);
    EXPECT_NEAR(r.until, r.end - kOverrun - r.frame, 1e-9);
}

// A count whose pace is put right at each position, a beat apart, and still runs a little behind the
// host's (a ramp whose pace it learns as it goes): each position lies ahead of where the count put
// it. That is the count's lag, not the host's position straying ahead of the truth: no more of a
// block's end waits for the next block than for any host that strays (a frame). (Learnt as the
// host's stray, the lags added up beat after beat, and the hits at a block's end went out a block
// late.)
TEST(PlayOn, ACountThatLagsAPaceThatMovesHoldsNothingBackForIt) {
    constexpr double kLag = 0.0003;
    km::PlayOn on;
    double position = 0.0, end = 0.0, frame = kFrame;
    km::PlaySpan span;
    for (int b = 0; b < 16; ++b) {
        if (b % 4 == 0 && b > 0) frame *= 1.0 + 1e-3;  // the pace put right at the position
        const double beats = kBlock * frame / kFrame;
        span = on.next({position, beats, frame}, kLength, kTolerance);
        end = position + beats;
        position = end + (b % 4 == 3 ? kLag : 0.0);  // the next position: ahead, once a beat
    }
    EXPECT_NEAR(on.ahead(), frame, 1e-9);
    EXPECT_NEAR(span.until, end - frame, 1e-9);
}

// What a block owes besides its own stretch: playing on, anything of the last block's stretch that
// did not sound (a hit nudged in seconds that a new tempo moved back there); read anew further on,
// what lay between where the last block stopped and the new place; read anew further back, nothing;
// after a jump, what lay between where the host's pass began (a new meter's bar line told late) and
// the new place.
TEST(PlayOn, ABlockOwesWhatTheCountPassedOver) {
    struct Row {
        const char* what;
        double second;        // the second block's position (the first is at 1.0, the pass 0)
        std::uint64_t pass;   // the second block's
        bool jump, reread;
        double passed, from;
    };
    const Row rows[] = {
        {"playing on", 1.25, 0, false, false, 1.0, 1.25},
        {"a tick ahead", 1.2505, 0, false, false, 1.0, 1.25},
        {"read anew further on", 1.5, 0, false, true, 1.25, 1.5},
        {"read anew further back", 1.1, 0, false, true, 1.1, 1.1},
        {"a jump further on", 1.5, 1, true, false, 1.5, 1.5},
        {"a jump told after its start (a new meter's bar line at 1.45)", 1.5, 1, true, false, 1.45, 1.5},
    };
    for (const Row& row : rows) {
        km::PlayOn on;
        blockAt(on, 1.0);
        const double passFrom = row.passed < row.from && row.jump ? row.passed : std::numeric_limits<double>::infinity();
        const km::PlaySpan span = on.next({row.second, kBlock, kFrame, row.pass, 0, passFrom}, kLength, kTolerance);
        EXPECT_EQ(span.jump, row.jump) << row.what;
        EXPECT_EQ(span.reread, row.reread) << row.what;
        EXPECT_NEAR(span.passed, row.passed, 1e-12) << row.what;
        EXPECT_NEAR(span.from, row.from, 1e-12) << row.what;
        EXPECT_NEAR(span.until, row.second + kBlock, 1e-3) << row.what;
    }
}

// A count read another way (not a drift put right) tells how far its last guess ran ahead, and, for a
// guess since the transport's start, where it began the pass: what it sounded as it played on was
// early and is owed again. Read
// another way further on, what lies before where the pass now begins was never passed over.
TEST(PlayOn, ACountReadAnotherWayTellsWhereItsGuessRanAndWhereThePassBegan) {
    struct Row {
        const char* what;
        double second;          // the second block's position (the first, a start, is at 1.0, reading 0)
        std::uint64_t reading;  // the second block's
        double passFrom;
        double passed, guessed, guessBegan;
    };
    const double none = std::numeric_limits<double>::infinity();
    const Row rows[] = {
        {"read another way further back", 0.6, 1, none, 0.6, 1.25, 1.0},
        {"a drift put right further back", 0.6, 0, none, 0.6, 0.6, -none},
        {"read another way further on, the pass begun before", 1.5, 1, 0.5, 1.25, 1.5, 1.0},
        {"read another way further on, the pass begun since", 1.5, 1, 1.4, 1.4, 1.5, 1.0},
    };
    for (const Row& row : rows) {
        km::PlayOn on;
        blockAt(on, 1.0);
        const km::PlaySpan span = on.next({row.second, kBlock, kFrame, 0, row.reading, row.passFrom}, kLength, kTolerance);
        EXPECT_TRUE(span.reread) << row.what;
        EXPECT_NEAR(span.passed, row.passed, 1e-12) << row.what;
        EXPECT_NEAR(span.guessed, row.guessed, 1e-12) << row.what;
        EXPECT_EQ(span.guessBegan, row.guessBegan) << row.what;
    }
    // Only the start's guesses are: read another way again, the guess given up began the pass where
    // the first reading anew placed it; after a stop, the next start guesses anew.
    km::PlayOn on;
    blockAt(on, 1.0);
    const km::PlaySpan first = on.next({1.5, kBlock, kFrame, 0, 1, 1.4}, kLength, kTolerance);
    EXPECT_EQ(first.guessBegan, 1.0);
    EXPECT_TRUE(first.firstRoll);
    const km::PlaySpan again = on.next({1.2, kBlock, kFrame, 0, 2}, kLength, kTolerance);
    EXPECT_EQ(again.guessBegan, 1.4) << "read anew again";
    // What the start chased ended with its block: a count read anew at a bar line chases nothing.
    EXPECT_NEAR(again.guessChased, 1.0 + kBlock, 1e-12) << "read anew again";
    on.stop();
    blockAt(on, 3.0);
    const km::PlaySpan started = on.next({2.8, kBlock, kFrame, 0, 3}, kLength, kTolerance);
    EXPECT_EQ(started.guessBegan, 3.0) << "after a start";
    EXPECT_TRUE(started.firstRoll) << "the pass of the first start goes on";
    // A start elsewhere guesses anew, but its guess is no longer the first roll's.
    on.stop();
    blockAt(on, 6.0, 3);
    const km::PlaySpan elsewhere = on.next({5.8, kBlock, kFrame, 3, 5}, kLength, kTolerance);
    EXPECT_EQ(elsewhere.guessBegan, 6.0) << "after a start elsewhere";
    EXPECT_FALSE(elsewhere.firstRoll) << "after a start elsewhere";
}

// The host's jumps before its count is learnt (read another way past the beat of the meter its pass
// began in) go on with the start's guess: the guess given up began the pass where the jump landed,
// the host's own place, so nothing before it went unheard.
// Read anew only inside that beat, the count may be wrong again (in halves a fraction in quarter
// notes at half the tempo fits there too).
TEST(PlayOn, AJumpBeforeTheCountIsLearntGoesOnWithTheStartsGuess) {
    constexpr double kMeterBeat = 2.0;
    const double none = std::numeric_limits<double>::infinity();
    const auto block = [none](km::PlayOn& on, double position, std::uint64_t pass, std::uint64_t reading) {
        return on.next({position, kBlock, kFrame, pass, reading, none, none, none, 0.0, kMeterBeat}, kLength, kTolerance);
    };
    struct Row {
        const char* what;
        double readAnewAt;  // where the count is read another way before the jump (NaN: never)
        double guessBegan;  // as the count read another way after the jump tells it
    };
    const Row rows[] = {
        {"never read anew", std::nan(""), 5.0},
        {"read anew inside the first beat", 3.2, 5.0},
        {"read anew past the first beat", 4.2, -none},
    };
    for (const Row& row : rows) {
        km::PlayOn on;
        block(on, 3.0, 1, 1);
        if (!std::isnan(row.readAnewAt)) {
            EXPECT_TRUE(block(on, row.readAnewAt, 1, 2).relearnt) << row.what;
        }
        block(on, 5.0, 2, 2);
        const km::PlaySpan span = block(on, 4.8, 2, 3);
        EXPECT_TRUE(span.relearnt) << row.what;
        EXPECT_EQ(span.guessBegan, row.guessBegan) << row.what;
        EXPECT_EQ(span.guessJumped, std::isfinite(row.guessBegan)) << row.what;
        EXPECT_EQ(span.unheard, none) << row.what << ": the jump's place was the host's, nothing before it went by";
    }
    // Without a jump the guess is the start's own.
    km::PlayOn on;
    block(on, 3.0, 1, 1);
    const km::PlaySpan span = block(on, 2.8, 1, 2);
    EXPECT_EQ(span.guessBegan, 3.0);
    EXPECT_FALSE(span.guessJumped);
}

// A count read another way further on than the last reading's count reached (a guess that lagged
// behind the host's), or further back than a guess since the start that began the pass further on
// than the new reading places its start: what it did not sound since the pass began, as the new
// reading places that (the frames rolled since the start, or where the host's count now begins),
// went by unheard (the last reading's beats are not this one's). A jump taken back was that
// reading's leap: the frames of the pass before it count. Read the same way further on, the count fell
// behind the host's (a ramp played at its stated tempo): what lay between went by unheard.
TEST(PlayOn, ACountThatLaggedBehindTellsWhatWentByUnheard) {
    const double none = std::numeric_limits<double>::infinity();
    struct Row {
        const char* what;
        double second;          // the second block's position (the first is at 1.0, reading 0)
        std::uint64_t reading;  // the second block's
        double unheard;
    };
    const Row rows[] = {
        {"read another way further on", 1.5, 1, 1.25},
        {"read another way far on: no further back than one block rolled", 3.0, 1, 2.75},
        {"read another way further back, the start's guess begun further on (but the start's own place)", 0.6, 1, 0.36},
        {"read the same way further on (a ramp's stated tempo fell behind): since the last stretch", 1.5, 0, 1.25},
        {"read the same way further back", 0.6, 0, none},
    };
    for (const Row& row : rows) {
        km::PlayOn on;
        blockAt(on, 1.0);
        const double unheard = on.next({row.second, kBlock, kFrame, 0, row.reading}, kLength, kTolerance).unheard;
        if (std::isinf(row.unheard))
            EXPECT_EQ(unheard, row.unheard) << row.what;
        else
            EXPECT_NEAR(unheard, row.unheard, 1e-9) << row.what;
    }
    km::PlayOn on;
    blockAt(on, 1.0);
    blockAt(on, 1.25);
    EXPECT_EQ(on.next({1.6, kBlock, kFrame, 1, 0}, kLength, kTolerance).unheard, none) << "a leap followed as a jump";
    const km::PlaySpan back = on.next({1.85, kBlock, kFrame, 0, 1}, kLength, kTolerance);
    EXPECT_TRUE(back.resumed);
    EXPECT_NEAR(back.unheard, 1.1, 1e-9) << "the jump taken back: since the start, its frames rolled too";
    EXPECT_NEAR(on.next({2.5, kBlock, kFrame, 0, 2, 1.8}, kLength, kTolerance).unheard, 1.8, 1e-9)
        << "where the host's count now begins";
}

// A guess at half the host's pace since the start, then the count read another way further on where
// the host tells a new speed (a quarter of the last): the frames rolled since the start went at the
// host's last pace, so the pass began where that pace puts it, and what the guess left unheard since
// reaches back there, not to where the new speed would put it.
TEST(PlayOn, ACountReadAnewAtANewSpeedPlacesThePassStartAtTheLastPace) {
    km::PlayOn on;
    on.next({0.0, kBlock / 2.0, kFrame / 2.0}, kLength, kTolerance);
    on.next({0.125, kBlock / 2.0, kFrame / 2.0}, kLength, kTolerance);
    const km::PlaySpan read =
        on.next({.position = 0.5, .beats = kBlock / 16.0, .frame = kFrame / 16.0, .reading = 1, .pastFrame = kFrame}, kLength, kTolerance);
    EXPECT_TRUE(read.relearnt);
    EXPECT_NEAR(read.unheard, 0.0, 1e-9) << "two blocks of 2500 frames at the host's last pace, from the start";
}

// A jump taken back was none: a guess since the start goes on through it. Read another way there, it
// ran as far as it had before the leap, from where it began the pass; where it began the pass further
// on than the new reading places its start, what lay between went by unheard. Where the new reading
// places the start where the guess began, the guess sounded what lay between. What it sounded since
// the leap it sounded from where the host told its place.
TEST(PlayOn, AGuessGoesOnThroughALeapTakenBack) {
    km::PlayOn on;
    blockAt(on, 4.0);
    blockAt(on, 4.25);
    EXPECT_TRUE(blockAt(on, 2.0, 1).jump);
    const km::PlaySpan back = on.next({2.3, kBlock, kFrame, 0, 1}, kLength, kTolerance);
    EXPECT_TRUE(back.resumed);
    EXPECT_NEAR(back.guessed, 4.5, 1e-12) << "as far as the guess ran before the leap";
    EXPECT_EQ(back.guessBegan, 4.0);
    EXPECT_NEAR(back.guessChased, 4.0 + kBlock, 1e-12) << "the start's block";
    EXPECT_NEAR(back.unheard, 2.3 - 0.75 + kTolerance, 1e-9)
        << "three blocks rolled since the start, as the new reading counts them (the start's own place its chase's)";
    EXPECT_NEAR(back.sinceLeap, kBlock, 1e-12) << "one block rolled since the leap, as the new reading counts it";

    km::PlayOn same;
    for (const double at : {1.0, 1.25, 1.5, 1.75}) blockAt(same, at);
    const km::PlaySpan slower = same.next({1.5, kBlock / 2.0, kFrame / 2.0, 0, 1}, kLength, kTolerance);
    EXPECT_TRUE(slower.reread);
    EXPECT_EQ(slower.unheard, std::numeric_limits<double>::infinity());
    EXPECT_EQ(slower.sinceLeap, std::numeric_limits<double>::infinity()) << "no leap taken back";
}

// Passes are numbered on: the pass before the last jump, back again, is that jump taken back (the
// count read anew in that pass). Any other pass is a jump, an own clock's too.
// A host that stops and starts at a place further on than its count had reached (a count that
// lagged behind it, without frames to show that) goes on with the pass and owes nothing at the start.
// Read another way later, the count shows it lagged: what the host played from where the count
// stopped was passed over too (no further back than where the pass now begins). Only through a
// start further on, and only until the count is read another way or the host jumps. A start read
// another way than the count that stopped tells nothing of a lag: the stop's place lies in other beats.
TEST(PlayOn, ACountReadAnotherWayAfterAStartFurtherOnPassedOverWhatTheStopLeftBehind) {
    const double none = std::numeric_limits<double>::infinity();
    struct Row {
        const char* what;
        double start;           // where the host starts again (the count stopped at 3.5)
        std::uint64_t pass;     // the pass after the start
        std::uint64_t begun;    // the reading of the start's blocks (the count stopped in reading 1)
        std::uint64_t reading;  // of the block read anew at 5.75
        double passFrom;
        double passed;
    };
    const Row rows[] = {
        {"read another way", 5.0, 0, 1, 2, none, 3.5},
        {"read another way, the pass begun since the stop", 5.0, 0, 1, 2, 4.0, 4.0},
        {"read another way, the pass begun before", 5.0, 0, 1, 2, 2.0, 3.5},
        {"a drift put right", 5.0, 0, 1, 1, none, 5.5},
        {"a start where the count stopped", 3.5, 0, 1, 2, none, 4.0},
        {"a start elsewhere (the host's jump)", 5.0, 1, 1, 2, none, 5.5},
        {"a start read another way, read another way again", 5.0, 0, 2, 3, none, 5.5},
    };
    for (const Row& row : rows) {
        km::PlayOn on;
        on.next({3.0, kBlock, kFrame, 0, 1}, kLength, kTolerance);
        on.next({3.25, kBlock, kFrame, 0, 1}, kLength, kTolerance);
        on.stop();
        const km::PlaySpan start = on.next({row.start, kBlock, kFrame, row.pass, row.begun}, kLength, kTolerance);
        EXPECT_EQ(start.passed, row.start) << row.what << ": a start owes nothing";
        on.next({row.start + kBlock, kBlock, kFrame, row.pass, row.begun}, kLength, kTolerance);
        const double at = row.start + 0.75;
        const km::PlaySpan anew = on.next({at, kBlock, kFrame, row.pass, row.reading, row.passFrom}, kLength, kTolerance);
        EXPECT_TRUE(anew.reread) << row.what;
        EXPECT_NEAR(anew.passed, row.passed, 1e-12) << row.what;
    }
    // Once: read another way again, the count had shown itself.
    km::PlayOn on;
    blockAt(on, 3.0);
    on.stop();
    blockAt(on, 5.0);
    on.next({5.75, kBlock, kFrame, 0, 1}, kLength, kTolerance);
    EXPECT_NEAR(on.next({6.5, kBlock, kFrame, 0, 2}, kLength, kTolerance).passed, 6.0, 1e-12);
}

TEST(PlayOn, AJumpTakenBackGoesOnWithThePassBefore) {
    km::PlayOn on;
    blockAt(on, 1.0, 3);
    EXPECT_TRUE(blockAt(on, 1.5, 4).jump);
    EXPECT_FALSE(blockAt(on, 1.75, 4).jump);
    const km::PlaySpan back = on.next({1.2, kBlock, kFrame, 3, 1}, kLength, kTolerance);
    EXPECT_TRUE(back.resumed);
    EXPECT_FALSE(back.jump);
    EXPECT_TRUE(back.reread);
    EXPECT_FALSE(on.next({1.45, kBlock, kFrame, 3, 1}, kLength, kTolerance).reread) << "plays on";
    EXPECT_TRUE(on.next({1.7, kBlock, kFrame, 4, 1}, kLength, kTolerance).jump) << "a jump again";

    // A leap forward taken back was the count read anew: what lay between the pass's last stretch
    // before the leap and where the count now is was passed over, not only the last block's.
    km::PlayOn leap;
    blockAt(leap, 1.0, 3);
    blockAt(leap, 1.5, 4);
    const km::PlaySpan onward = leap.next({1.75, kBlock, kFrame, 3, 1}, kLength, kTolerance);
    EXPECT_TRUE(onward.resumed);
    EXPECT_EQ(onward.from, 1.75);
    EXPECT_NEAR(onward.passed, 1.25, 1e-12);

    km::PlayOn own;
    blockAt(own, 1.0, 3);
    EXPECT_TRUE(blockAt(own, 1.0, std::numeric_limits<std::uint64_t>::max()).jump);
    const km::PlaySpan host = blockAt(own, 1.0, 3);
    EXPECT_TRUE(host.jump) << "a host's pass after an own clock's";
    EXPECT_FALSE(host.resumed);
}

}  // namespace
