// What the ledger holds: a hit of a loop once marked, until the pass is forgotten, and every loop a
// count played on through; read anew into the loop before, what sounded in the next one is held too;
// an own clock brought back near the start is another pass; a jump taken back holds the pass before
// again.
#include "engine/hit_ledger.h"

#include <gtest/gtest.h>

namespace {

TEST(HitLedger, HoldsWhatSoundedInThePassUntilItIsForgotten) {
    km::HitLedger ledger;
    ledger.reset(3);
    EXPECT_TRUE(ledger.takeNew());
    EXPECT_FALSE(ledger.takeNew()) << "told once";
    EXPECT_FALSE(ledger.holds(5, 1));
    ledger.mark(5, 1);
    EXPECT_TRUE(ledger.holds(5, 1));
    EXPECT_FALSE(ledger.holds(5, 0)) << "another hit";
    EXPECT_FALSE(ledger.holds(6, 1)) << "the next loop's";
    ledger.mark(6, 1);
    EXPECT_TRUE(ledger.holds(5, 1)) << "read anew back into the loop before";
    EXPECT_TRUE(ledger.holds(6, 1));
    EXPECT_FALSE(ledger.holds(2, 1)) << "loops further back are another pass's";
    ledger.unmark(6, 1);
    EXPECT_FALSE(ledger.holds(6, 1)) << "its note was dropped";
    ledger.mark(6, 1);
    ledger.forget();
    EXPECT_FALSE(ledger.holds(6, 1));
    EXPECT_FALSE(ledger.holds(3, 7)) << "beyond its hits";
    ledger.mark(3, 7);
}

// A count that played on through several loops holds every one of them: read anew back into the
// first, what it sounded there does not sound again. Marked back before the run, a new run begins.
// A guess owed past a loop keeps the loops up to it; a run wholly past it is dropped, the run before
// held again.
TEST(HitLedger, HoldsEveryLoopOfTheRunItSoundedIn) {
    km::HitLedger ledger;
    ledger.reset(2);
    for (std::int64_t loop = 1; loop <= 7; ++loop) ledger.mark(loop, 0);
    for (std::int64_t loop = 1; loop <= 7; ++loop) EXPECT_TRUE(ledger.holds(loop, 0)) << loop;
    EXPECT_FALSE(ledger.holds(0, 0)) << "before the run";
    EXPECT_FALSE(ledger.holds(8, 0));
    ledger.oweAfter(2, 0);
    EXPECT_TRUE(ledger.holds(1, 0));
    EXPECT_TRUE(ledger.holds(2, 0));
    EXPECT_FALSE(ledger.holds(3, 0)) << "owed again";
    EXPECT_FALSE(ledger.holds(7, 0));
    ledger.mark(3, 0);
    EXPECT_TRUE(ledger.holds(3, 0)) << "the run goes on";
    EXPECT_TRUE(ledger.holds(1, 0));
    ledger.unmark(3, 0);
    EXPECT_FALSE(ledger.holds(3, 0));
    EXPECT_TRUE(ledger.holds(2, 0));

    ledger.mark(2, 1);
    ledger.mark(5, 1);
    ledger.mark(6, 1);
    EXPECT_FALSE(ledger.holds(3, 1)) << "a loop it skipped";
    ledger.oweAfter(3, 1);
    EXPECT_TRUE(ledger.holds(2, 1)) << "the run before, held again";
    EXPECT_FALSE(ledger.holds(5, 1));
    ledger.mark(4, 1);
    ledger.mark(0, 1);
    EXPECT_FALSE(ledger.holds(4, 1)) << "marked back: a new run";
}

// A guess that ran on past a loop sounded a hit in two loops: owed again in the later one only, the
// earlier one stays sounded; owed again in both (the later first), neither is held.
TEST(HitLedger, OwedAgainInOneLoopKeepsTheLoopBeforeSounded) {
    km::HitLedger ledger;
    ledger.reset(2);
    ledger.mark(4, 0);
    ledger.mark(5, 0);
    ledger.unmarkKeepingBefore(5, 0);
    EXPECT_FALSE(ledger.holds(5, 0));
    EXPECT_TRUE(ledger.holds(4, 0));
    ledger.unmark(4, 0);
    EXPECT_FALSE(ledger.holds(4, 0));
    ledger.mark(7, 1);
    ledger.unmarkKeepingBefore(6, 1);
    EXPECT_TRUE(ledger.holds(7, 1)) << "another loop's: untouched";
}

// A note left waiting a loop or two ahead of where the count is read anew (a guess that ran on):
// dropped, the loops it sounded in before are held again as they were.
TEST(HitLedger, UnmarkedItHoldsWhatItHeldBeforeTheMark) {
    km::HitLedger ledger;
    ledger.reset(1);
    ledger.mark(0, 0);
    ledger.mark(1, 0);
    ledger.mark(2, 0);
    ledger.unmark(2, 0);
    EXPECT_FALSE(ledger.holds(2, 0));
    EXPECT_TRUE(ledger.holds(1, 0));
    EXPECT_TRUE(ledger.holds(0, 0));
    ledger.unmark(1, 0);
    EXPECT_FALSE(ledger.holds(1, 0)) << "only the last mark is undone";
    ledger.mark(4, 0);
    ledger.unmarkKeepingBefore(4, 0);
    ledger.unmark(3, 0);
    EXPECT_FALSE(ledger.holds(3, 0));
    EXPECT_FALSE(ledger.holds(2, 0)) << "owed again: nothing held before it";
}

// A jump taken back: the pass before goes on, holding what sounded in it and in the pass the jump
// began; a second jump keeps aside only the pass it left.
TEST(HitLedger, AJumpTakenBackHoldsWhatSoundedBeforeAndSince) {
    km::HitLedger ledger;
    ledger.reset(3);
    ledger.mark(2, 0);
    ledger.forget();
    ledger.mark(1, 1);
    ledger.takeBack();
    EXPECT_TRUE(ledger.holds(2, 0));
    EXPECT_TRUE(ledger.holds(1, 1));
    ledger.forget();
    ledger.forget();
    ledger.takeBack();
    EXPECT_FALSE(ledger.holds(2, 0)) << "two passes back";
}

}  // namespace
