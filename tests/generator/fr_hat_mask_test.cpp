/*
 * Tests frHatMask, which draws a mask kind from four weights and fills a forward and a reverse
 * mask of 16 on/off slots, two bars of eight. The draws come in a fixed order: the kind, q1 to q3,
 * then whatever the kind needs, and several tests compare stream states or draw counts, so a
 * reordered or added draw fails even when the masks look right. Some tests pick a stream whose
 * next draws are known and compare exact masks; others sweep seeds and check limits and
 * frequencies.
 */
#include "generator/fr_hat_mask.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "rules/rules.h"
#include "support/generation_fixtures.h"

namespace km {
namespace {

// The parameters stand in the order of the kind numbers 0 to 3, which lets tests pass weights[0]
// to weights[3] with a single entry set to force one kind. The other rules keep their defaults.
Rules rulesWithMaskWeights(double continuous, double phraseGaps, double staggered, double sparse) {
    Rules rules;
    rules.wp5.maskContinuousPct = continuous;
    rules.wp5.maskPhraseGapsPct = phraseGaps;
    rules.wp5.maskStaggeredGapsPct = staggered;
    rules.wp5.maskSparsePct = sparse;
    return rules;
}

// Slots must lie in 0 to 15, as they index the mask unchecked. An empty list gives the full mask.
FrMask maskWithout(std::vector<int> cleared) {
    FrMask mask;
    mask.fill(1);
    for (int slot : cleared) mask[slot] = 0;
    return mask;
}

// Adds up the slot values, so the count is right only while a played slot holds exactly 1. Bar 0
// covers slots 0 to 7, bar 1 slots 8 to 15.
int maskHitsInBar(const FrMask& mask, int bar) {
    int hits = 0;
    for (int i = bar * 8; i < bar * 8 + 8; ++i) hits += mask[i];
    return hits;
}

// The cleared slots of a mask, ascending.
std::vector<int> clearedSlots(const FrMask& mask) {
    std::vector<int> cleared;
    // Walking upwards yields a sorted list, which std::includes and std::set_difference below
    // require.
    for (int i = 0; i < 16; ++i) {
        if (!mask[i]) cleared.push_back(i);
    }
    return cleared;
}

TEST(FrHatMask, NoPositiveWeightGivesContinuousWithoutTheKindDraw) {
    const Rules rules = rulesWithMaskWeights(0, 0, 0, 0);
    Rng rng(deriveStreamSeed(42, "test"));
    Rng expected = rng;
    // The copy is stepped by hand to where the tested stream should end; equal states then show
    // how many draws were taken.
    for (int i = 0; i < 3; ++i) expected.next();
    // Both masks start all zero, so the full masks expected below must have been written by the
    // call.
    FrMask forward{}, reverse{};
    EXPECT_EQ(frHatMask(rules, rng, forward, reverse), FrMaskContinuous);
    EXPECT_EQ(rng.state, expected.state);  // the three draws q1..q3 only
    EXPECT_EQ(forward, maskWithout({}));
    EXPECT_EQ(reverse, maskWithout({}));
}

// One positive weight is enough to bring the kind draw back: four draws here against three with no
// weight at all. q1 to q3 are taken although this kind clears nothing, so the stream ends at the
// same place whatever their values.
TEST(FrHatMask, ContinuousIsAlwaysFullAndTakesFourDraws) {
    const Rules rules = rulesWithMaskWeights(1, 0, 0, 0);
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
        Rng rng(seed);
        Rng expected = rng;
        for (int i = 0; i < 4; ++i) expected.next();
        FrMask forward{}, reverse{};
        EXPECT_EQ(frHatMask(rules, rng, forward, reverse), FrMaskContinuous);
        EXPECT_EQ(rng.state, expected.state);
        EXPECT_EQ(forward, maskWithout({}));
        EXPECT_EQ(reverse, maskWithout({}));
    }
}

TEST(FrHatMask, KindDrawFollowsTheWeights) {
    // The first draw against the cumulative weights 40 | 75 | 95 | 100.
    const Rules rules = rulesWithMaskWeights(40, 35, 20, 5);
    // Each pair sits just beside a boundary: 0.3999 is 39.99 of 100 and still kind 0, while 0.4001
    // is 40.01 and already kind 1.
    const std::pair<double, int> draws[] = {{0.0, 0},    {0.3999, 0}, {0.4001, 1}, {0.7499, 1}, {0.7501, 2},
                                             {0.9499, 2}, {0.9501, 3}, {0.99999, 3}};
    for (const auto& [u, kind] : draws) {
        Rng rng = kmtest::streamWithNextUniform(u);
        FrMask forward{}, reverse{};
        EXPECT_EQ(frHatMask(rules, rng, forward, reverse), kind) << u;
    }
    // The rarest kind has 5 % of the weight, about 20 of 400 seeds, so each kind should turn up.
    int seen[4] = {};
    for (std::uint64_t seed = 0; seed < 400; ++seed) {
        Rng rng(seed);
        FrMask forward{}, reverse{};
        const int kind = frHatMask(rules, rng, forward, reverse);
        // These two must be ASSERTs: a kind outside 0 to 3 has to end the test before it indexes
        // seen.
        ASSERT_GE(kind, 0);
        ASSERT_LE(kind, 3);
        ++seen[kind];
    }
    for (int kind = 0; kind < 4; ++kind) EXPECT_GT(seen[kind], 0) << kind;
}

// The slots an extra removal may take after a gap kind's table, target forward or reverse.
struct GapCase {
    int kind;
    // Slots the kind clears on each run. This list and the reverse one must be ascending for the
    // set algorithms.
    std::vector<int> forwardCleared;
    std::vector<int> reverseCleared;
    double chancePct;
    std::vector<int> forwardCandidates;
    std::vector<int> reverseCandidates;
};

// The candidate lists leave out slots the table has already cleared, so an extra removal always
// shows as one more cleared slot. Their sizes, 6 and 4, then 10 and 7, are repeated as moduli in
// the draw-by-draw test and must change together with it.
const GapCase kGapCases[] = {
    {FrMaskPhraseGaps, {7}, {6, 7, 14, 15}, 15.0, {4, 5, 12, 13, 14, 15}, {4, 5, 12, 13}},
    {FrMaskStaggered, {7}, {0, 2, 6, 7, 10, 13, 14, 15}, 25.0, {1, 2, 3, 4, 5, 9, 10, 11, 12, 13},
     {1, 3, 4, 5, 9, 11, 12}},
};

// Streams whose draws after the kind draw are q1, q2, q3 and then the raw indices, as a case
// needs them; the expected masks follow from the kind's table and candidate lists by hand.
struct GapDrawCase {
    const char* what;
    int kind;
    // When false, no slot beyond the table is cleared and the four fields that follow play no
    // part.
    bool extra;                  // q1 below the kind's chance
    bool forwardTarget;          // q2 < 0.5
    bool two;                    // q3 >= 0.7
    std::uint64_t firstIndex;    // next() mod the candidates
    std::uint64_t secondIndex;   // next() mod the candidates left
    std::vector<int> forwardCleared;
    std::vector<int> reverseCleared;
};

TEST(FrHatMask, GapKindsClearTheirTablesAndOneOrTwoCandidatesByTheDraws) {
    const GapDrawCase cases[] = {
        {"phrase gaps alone", FrMaskPhraseGaps, false, false, false, 0, 0, {7}, {6, 7, 14, 15}},
        // Forward candidates 4 5 12 13 14 15: index 0 is slot 4.
        {"phrase gaps, one forward", FrMaskPhraseGaps, true, true, false, 0, 0, {4, 7}, {6, 7, 14, 15}},
        // Reverse candidates 4 5 12 13: index 3 is slot 13, then of 4 5 12 index 1 is slot 5.
        {"phrase gaps, two reverse", FrMaskPhraseGaps, true, false, true, 3, 1, {7}, {5, 6, 7, 13, 14, 15}},
        {"staggered alone", FrMaskStaggered, false, false, false, 0, 0, {7}, {0, 2, 6, 7, 10, 13, 14, 15}},
        // Forward candidates 1 2 3 4 5 9 10 11 12 13: index 9 is slot 13, then index 0 slot 1.
        {"staggered, two forward", FrMaskStaggered, true, true, true, 9, 0, {1, 7, 13}, {0, 2, 6, 7, 10, 13, 14, 15}},
        // Reverse candidates 1 3 4 5 9 11 12: index 6 is slot 12.
        {"staggered, one reverse", FrMaskStaggered, true, false, false, 6, 0, {7}, {0, 2, 6, 7, 10, 12, 13, 14, 15}},
    };
    for (const GapDrawCase& c : cases) {
        const double chance = c.kind == FrMaskPhraseGaps ? 0.15 : 0.25;
        const std::size_t candidates = c.kind == FrMaskPhraseGaps ? (c.forwardTarget ? 6 : 4) : (c.forwardTarget ? 10 : 7);
        // The predicate reads draws in the same order as frHatMask, so the stream it accepts leads
        // the call down the wanted branch. A change to that order must be mirrored here.
        Rng rng = kmtest::streamWhere([&](Rng& r) {
            // Its value is free, because only one weight is positive and any draw lands on that
            // kind.
            r.uniform();  // the kind
            const double q1 = r.uniform(), q2 = r.uniform(), q3 = r.uniform();
            if ((q1 < chance) != c.extra) return false;
            if (!c.extra) return true;
            if ((q2 < 0.5) != c.forwardTarget || (q3 >= 0.7) != c.two) return false;
            if (r.next() % candidates != c.firstIndex) return false;
            // The second index is read only when two slots go, and its modulus is one smaller
            // because the first pick has left the list.
            return !c.two || r.next() % (candidates - 1) == c.secondIndex;
        });
        std::vector<double> weights(4, 0.0);
        weights[c.kind] = 1.0;
        const Rules rules = rulesWithMaskWeights(weights[0], weights[1], weights[2], weights[3]);
        FrMask forward{}, reverse{};
        ASSERT_EQ(frHatMask(rules, rng, forward, reverse), c.kind) << c.what;
        EXPECT_EQ(clearedSlots(forward), c.forwardCleared) << c.what;
        EXPECT_EQ(clearedSlots(reverse), c.reverseCleared) << c.what;
    }
}

TEST(FrHatMask, GapKindsClearTheirTablesAndSometimesOneOrTwoMore) {
    for (const GapCase& c : kGapCases) {
        std::vector<double> weights(4, 0.0);
        weights[c.kind] = 1.0;
        const Rules rules = rulesWithMaskWeights(weights[0], weights[1], weights[2], weights[3]);
        // Indexed by the number of extra slots cleared in a run: none, one or two.
        int extraCounts[3] = {};
        int forwardTargets = 0;
        int reverseTargets = 0;
        for (std::uint64_t seed = 0; seed < 600; ++seed) {
            Rng rng(deriveStreamSeed(seed, "mask"));
            FrMask forward{}, reverse{};
            ASSERT_EQ(frHatMask(rules, rng, forward, reverse), c.kind);
            // The table's slots are always cleared; any more come from one mask's candidates.
            std::vector<int> forwardExtra;
            std::vector<int> reverseExtra;
            const std::vector<int> forwardCleared = clearedSlots(forward);
            const std::vector<int> reverseCleared = clearedSlots(reverse);
            std::set_difference(forwardCleared.begin(), forwardCleared.end(), c.forwardCleared.begin(),
                                c.forwardCleared.end(), std::back_inserter(forwardExtra));
            std::set_difference(reverseCleared.begin(), reverseCleared.end(), c.reverseCleared.begin(),
                                c.reverseCleared.end(), std::back_inserter(reverseExtra));
            ASSERT_TRUE(std::includes(forwardCleared.begin(), forwardCleared.end(), c.forwardCleared.begin(), c.forwardCleared.end()));
            ASSERT_TRUE(std::includes(reverseCleared.begin(), reverseCleared.end(), c.reverseCleared.begin(), c.reverseCleared.end()));
            // Both extra removals of a run come from the same mask, so at least one side must be
            // empty.
            ASSERT_TRUE(forwardExtra.empty() || reverseExtra.empty()) << "kind " << c.kind << " seed " << seed;
            // With no extras at all this picks the empty reverse list, and the loop below checks
            // nothing.
            const std::vector<int>& extra = forwardExtra.empty() ? reverseExtra : forwardExtra;
            const std::vector<int>& allowed = forwardExtra.empty() ? c.reverseCandidates : c.forwardCandidates;
            // Also guards extraCounts, which has room for no more than two extras.
            ASSERT_LE(extra.size(), 2u) << "kind " << c.kind << " seed " << seed;
            for (const int slot : extra) {
                EXPECT_NE(std::find(allowed.begin(), allowed.end(), slot), allowed.end()) << "kind " << c.kind << " seed " << seed;
            }
            ++extraCounts[extra.size()];
            forwardTargets += !forwardExtra.empty();
            reverseTargets += !reverseExtra.empty();
        }
        // Extra removals come with the kind's chance (15 or 25 %), a second one 30 % of those.
        const double share = static_cast<double>(extraCounts[1] + extraCounts[2]) / 600.0;
        // For 15 % this accepts a share of 0.10 to 0.20, roughly 60 to 120 of the 600 seeds. The
        // seeds are fixed, so the result is the same on each run.
        EXPECT_NEAR(share, c.chancePct / 100.0, 0.05) << c.kind;
        EXPECT_GT(extraCounts[2], 0) << c.kind;
        EXPECT_GT(forwardTargets, 0) << c.kind;
        EXPECT_GT(reverseTargets, 0) << c.kind;
    }
}

TEST(FrHatMask, PhraseGapsWithoutExtraRemovalLeavesTheGapsOfTheTable) {
    const Rules rules = rulesWithMaskWeights(0, 1, 0, 0);
    {
        // A stream whose first draw after the kind misses the 15 % of an extra removal.
        Rng rng = kmtest::streamWhere([](Rng& r) {
            r.uniform();
            return r.uniform() * 100.0 >= 15.0;
        });
        FrMask forward{}, reverse{};
        frHatMask(rules, rng, forward, reverse);
        std::vector<int> forwardSteps, reverseGaps;
        for (int i = 0; i < 16; ++i) {
            // The two masks interleave on a grid of 32 steps: forward slot i is step 2i, reverse
            // slot i is step 2i + 1. Cleared forward slot 7 is thus the missing step 14, and
            // reverse slots 6, 7, 14 and 15 are steps 13, 15, 29 and 31.
            if (forward[i]) forwardSteps.push_back(2 * i);
            if (!reverse[i]) reverseGaps.push_back(2 * i + 1);
        }
        EXPECT_EQ(forwardSteps, (std::vector<int>{0, 2, 4, 6, 8, 10, 12, 16, 18, 20, 22, 24, 26, 28, 30}));
        EXPECT_EQ(reverseGaps, (std::vector<int>{13, 15, 29, 31}));
    }
}

// Restates the limits of a sparse pair: per bar 3 to 7 forward hits, 4 to 7 reverse hits and at
// least one slot where both play.
bool sparseAccepts(const FrMask& forward, const FrMask& reverse) {
    for (int bar = 0; bar < 2; ++bar) {
        const int f = maskHitsInBar(forward, bar), r = maskHitsInBar(reverse, bar);
        bool both = false;
        for (int i = bar * 8; i < bar * 8 + 8; ++i) both = both || (forward[i] && reverse[i]);
        if (f < 3 || f > 7 || r < 4 || r > 7 || !both) return false;
    }
    // No three slots in a row may be silent in both masks. The window wraps, so i = 15 looks at
    // slots 15, 0 and 1 and covers the loop point.
    for (int i = 0; i < 16; ++i) {
        bool anyPlays = false;
        for (int k = 0; k < 3; ++k) anyPlays = anyPlays || forward[(i + k) % 16] || reverse[(i + k) % 16];
        if (!anyPlays) return false;
    }
    return true;
}

TEST(FrHatMask, SparseMasksMeetTheirLimitsAndKeepTheDrawOrder) {
    const Rules rules = rulesWithMaskWeights(0, 0, 0, 1);
    int firstAttempts = 0;
    bool sawLow = false, sawHigh = false;
    for (std::uint64_t seed = 0; seed < 300; ++seed) {
        // Kept unchanged so the draws can be counted from it and the level draw replayed.
        const Rng start(deriveStreamSeed(seed, "sparse"));
        Rng rng = start;
        FrMask forward{}, reverse{};
        ASSERT_EQ(frHatMask(rules, rng, forward, reverse), FrMaskSparse);
        EXPECT_TRUE(sparseAccepts(forward, reverse)) << seed;
        // Kind, q1..q3 and the level, then per bar z1, z2 and one draw per hit placed: an
        // accepted first attempt takes exactly these, a later one more.
        std::uint64_t firstAttemptDraws = 5;
        // With 3 forward and 4 reverse hits in each bar this gives 5 + 2 * (2 + 7) = 23 draws.
        for (int bar = 0; bar < 2; ++bar) firstAttemptDraws += 2 + maskHitsInBar(forward, bar) + maskHitsInBar(reverse, bar);
        const std::uint64_t draws = kmtest::drawsBetween(start, rng);
        EXPECT_GE(draws, firstAttemptDraws) << seed;
        firstAttempts += draws == firstAttemptDraws;

        Rng levelDraw = start;
        // Skips the kind and q1 to q3, so the next uniform is the level draw.
        for (int i = 0; i < 4; ++i) levelDraw.uniform();
        if (levelDraw.uniform() * 100.0 < 65.0) {
            sawLow = true;
            for (int bar = 0; bar < 2; ++bar) {
                // At the low level the forward hits keep to the odd positions 1, 3, 5 and 7 of a
                // bar, which is why four is the most. This is checked on retried masks too, so the
                // level of the fifth draw must hold across attempts.
                EXPECT_GE(maskHitsInBar(forward, bar), 3);
                EXPECT_LE(maskHitsInBar(forward, bar), 4);
                for (int position : {0, 2, 4, 6}) EXPECT_EQ(forward[bar * 8 + position], 0) << seed;
            }
        } else {
            sawHigh = true;
        }
    }
    // Makes sure the exact draw count was really met on many seeds, since the lower bound alone
    // would let extra draws pass.
    EXPECT_GT(firstAttempts, 50);
    EXPECT_TRUE(sawLow && sawHigh);
}

TEST(FrHatMask, TheSameStreamStateGivesTheSameMasks) {
    const Rules rules = rulesWithMaskWeights(40, 35, 20, 5);
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        Rng a(seed * 7919), b(seed * 7919);
        FrMask fa{}, ra{}, fb{}, rb{};
        EXPECT_EQ(frHatMask(rules, a, fa, ra), frHatMask(rules, b, fb, rb));
        EXPECT_EQ(fa, fb);
        EXPECT_EQ(ra, rb);
        // Equal masks are not enough: the streams must also end alike, or later draws from them
        // would drift apart.
        EXPECT_EQ(a.state, b.state);
    }
}

}  // namespace
}  // namespace km
