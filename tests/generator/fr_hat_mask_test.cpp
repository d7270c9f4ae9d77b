#include "generator/fr_hat_mask.h"

#include <vector>

#include <gtest/gtest.h>

#include "rules/rules.h"

namespace km {
namespace {

Rules rulesWithMaskWeights(double continuous, double phraseGaps, double staggered, double sparse) {
    Rules rules;
    rules.wp5.maskContinuousPct = continuous;
    rules.wp5.maskPhraseGapsPct = phraseGaps;
    rules.wp5.maskStaggeredGapsPct = staggered;
    rules.wp5.maskSparsePct = sparse;
    return rules;
}

FrMask maskWithout(std::vector<int> cleared) {
    FrMask mask;
    mask.fill(1);
    for (int slot : cleared) mask[slot] = 0;
    return mask;
}

int maskHitsInBar(const FrMask& mask, int bar) {
    int hits = 0;
    for (int i = bar * 8; i < bar * 8 + 8; ++i) hits += mask[i];
    return hits;
}

// The draws a gap kind takes after the kind draw: q1, q2, q3, then up to two indices.
struct GapDraws {
    double q1, q2, q3;
    std::uint64_t first, second;
};

GapDraws replayGapDraws(Rng rng, bool kindDrawn) {
    if (kindDrawn) rng.uniform();
    GapDraws d{};
    d.q1 = rng.uniform();
    d.q2 = rng.uniform();
    d.q3 = rng.uniform();
    d.first = rng.next();
    d.second = rng.next();
    return d;
}

TEST(FrHatMask, NoPositiveWeightGivesContinuousWithoutTheKindDraw) {
    const Rules rules = rulesWithMaskWeights(0, 0, 0, 0);
    Rng rng(deriveStreamSeed(42, "test"));
    Rng expected = rng;
    for (int i = 0; i < 3; ++i) expected.next();
    FrMask forward{}, reverse{};
    EXPECT_EQ(frHatMask(rules, rng, forward, reverse), FrMaskContinuous);
    EXPECT_EQ(rng.state, expected.state);  // the three draws q1..q3 only
    EXPECT_EQ(forward, maskWithout({}));
    EXPECT_EQ(reverse, maskWithout({}));
}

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
    int seen[4] = {};
    for (std::uint64_t seed = 0; seed < 400; ++seed) {
        Rng rng(seed);
        const double u = Rng(seed).uniform() * 100.0;
        const int expected = u < 40 ? 0 : u < 75 ? 1 : u < 95 ? 2 : 3;
        FrMask forward{}, reverse{};
        EXPECT_EQ(frHatMask(rules, rng, forward, reverse), expected) << seed;
        ++seen[expected];
    }
    for (int kind = 0; kind < 4; ++kind) EXPECT_GT(seen[kind], 0) << kind;
}

// The slots an extra removal may take after a gap kind's table, target forward or reverse.
struct GapCase {
    int kind;
    std::vector<int> forwardCleared;
    std::vector<int> reverseCleared;
    double chancePct;
    std::vector<int> forwardCandidates;
    std::vector<int> reverseCandidates;
};

const GapCase kGapCases[] = {
    {FrMaskPhraseGaps, {7}, {6, 7, 14, 15}, 15.0, {4, 5, 12, 13, 14, 15}, {4, 5, 12, 13}},
    {FrMaskStaggered, {7}, {0, 2, 6, 7, 10, 13, 14, 15}, 25.0, {1, 2, 3, 4, 5, 9, 10, 11, 12, 13},
     {1, 3, 4, 5, 9, 11, 12}},
};

TEST(FrHatMask, GapKindsClearTheirTablesAndSometimesOneOrTwoMore) {
    for (const GapCase& c : kGapCases) {
        std::vector<double> weights(4, 0.0);
        weights[c.kind] = 1.0;
        const Rules rules = rulesWithMaskWeights(weights[0], weights[1], weights[2], weights[3]);
        bool sawPlain = false, sawOne = false, sawTwo = false, sawForward = false, sawReverse = false;
        for (std::uint64_t seed = 0; seed < 600; ++seed) {
            Rng rng(deriveStreamSeed(seed, "mask"));
            const GapDraws d = replayGapDraws(rng, true);
            FrMask expectedForward = maskWithout(c.forwardCleared);
            FrMask expectedReverse = maskWithout(c.reverseCleared);
            if (d.q1 * 100.0 < c.chancePct) {
                const bool forwardTarget = d.q2 < 0.5;
                FrMask& target = forwardTarget ? expectedForward : expectedReverse;
                std::vector<int> candidates = forwardTarget ? c.forwardCandidates : c.reverseCandidates;
                std::size_t at = d.first % candidates.size();
                target[candidates[at]] = 0;
                candidates.erase(candidates.begin() + static_cast<long>(at));
                if (d.q3 * 100.0 >= 70.0) {
                    target[candidates[d.second % candidates.size()]] = 0;
                    sawTwo = true;
                } else {
                    sawOne = true;
                }
                (forwardTarget ? sawForward : sawReverse) = true;
            } else {
                sawPlain = true;
            }
            FrMask forward{}, reverse{};
            ASSERT_EQ(frHatMask(rules, rng, forward, reverse), c.kind);
            EXPECT_EQ(forward, expectedForward) << "kind " << c.kind << " seed " << seed;
            EXPECT_EQ(reverse, expectedReverse) << "kind " << c.kind << " seed " << seed;
        }
        EXPECT_TRUE(sawPlain && sawOne && sawTwo && sawForward && sawReverse) << c.kind;
    }
}

TEST(FrHatMask, PhraseGapsWithoutExtraRemovalLeavesTheGapsOfTheTable) {
    const Rules rules = rulesWithMaskWeights(0, 1, 0, 0);
    for (std::uint64_t seed = 0;; ++seed) {
        Rng rng(seed);
        if (replayGapDraws(rng, true).q1 * 100.0 < 15.0) continue;
        FrMask forward{}, reverse{};
        frHatMask(rules, rng, forward, reverse);
        std::vector<int> forwardSteps, reverseGaps;
        for (int i = 0; i < 16; ++i) {
            if (forward[i]) forwardSteps.push_back(2 * i);
            if (!reverse[i]) reverseGaps.push_back(2 * i + 1);
        }
        EXPECT_EQ(forwardSteps, (std::vector<int>{0, 2, 4, 6, 8, 10, 12, 16, 18, 20, 22, 24, 26, 28, 30}));
        EXPECT_EQ(reverseGaps, (std::vector<int>{13, 15, 29, 31}));
        break;
    }
}

// The first sparse attempt drawn by hand: level, then per bar z1, z2, forward picks, reverse picks.
struct SparseAttempt {
    FrMask forward{};
    FrMask reverse{};
};

SparseAttempt replayFirstSparseAttempt(Rng rng, double& level) {
    rng.uniform();  // kind
    for (int i = 0; i < 3; ++i) rng.uniform();
    level = rng.uniform() * 100.0;
    SparseAttempt a;
    for (int bar = 0; bar < 2; ++bar) {
        const std::uint64_t z1 = rng.next();
        const std::uint64_t z2 = rng.next();
        std::vector<int> forwardPositions = level >= 65.0 ? std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}
                                                          : std::vector<int>{1, 3, 5, 7};
        const std::uint64_t forwardCount = (level >= 65.0 ? z1 % 5 : z1 % 2) + 3;
        for (std::uint64_t k = 0; k < forwardCount && !forwardPositions.empty(); ++k) {
            const std::size_t at = rng.next() % forwardPositions.size();
            a.forward[bar * 8 + forwardPositions[at]] = 1;
            forwardPositions.erase(forwardPositions.begin() + static_cast<long>(at));
        }
        std::vector<int> reversePositions{0, 1, 2, 3, 4, 5, 6, 7};
        const std::uint64_t reverseCount = 4 + z2 % 4;
        for (std::uint64_t k = 0; k < reverseCount; ++k) {
            const std::size_t at = rng.next() % reversePositions.size();
            a.reverse[bar * 8 + reversePositions[at]] = 1;
            reversePositions.erase(reversePositions.begin() + static_cast<long>(at));
        }
    }
    return a;
}

bool sparseAccepts(const FrMask& forward, const FrMask& reverse) {
    for (int bar = 0; bar < 2; ++bar) {
        const int f = maskHitsInBar(forward, bar), r = maskHitsInBar(reverse, bar);
        bool both = false;
        for (int i = bar * 8; i < bar * 8 + 8; ++i) both = both || (forward[i] && reverse[i]);
        if (f < 3 || f > 7 || r < 4 || r > 7 || !both) return false;
    }
    for (int i = 0; i < 16; ++i) {
        bool anyPlays = false;
        for (int k = 0; k < 3; ++k) anyPlays = anyPlays || forward[(i + k) % 16] || reverse[(i + k) % 16];
        if (!anyPlays) return false;
    }
    return true;
}

TEST(FrHatMask, SparseMasksMeetTheirLimitsAndKeepTheDrawOrder) {
    const Rules rules = rulesWithMaskWeights(0, 0, 0, 1);
    int pinnedFirstAttempts = 0;
    bool sawLow = false, sawHigh = false;
    for (std::uint64_t seed = 0; seed < 300; ++seed) {
        Rng rng(deriveStreamSeed(seed, "sparse"));
        double level = 0.0;
        const SparseAttempt first = replayFirstSparseAttempt(rng, level);
        FrMask forward{}, reverse{};
        ASSERT_EQ(frHatMask(rules, rng, forward, reverse), FrMaskSparse);
        EXPECT_TRUE(sparseAccepts(forward, reverse)) << seed;
        if (sparseAccepts(first.forward, first.reverse)) {
            EXPECT_EQ(forward, first.forward) << seed;
            EXPECT_EQ(reverse, first.reverse) << seed;
            ++pinnedFirstAttempts;
        }
        if (level < 65.0) {
            sawLow = true;
            for (int bar = 0; bar < 2; ++bar) {
                EXPECT_GE(maskHitsInBar(forward, bar), 3);
                EXPECT_LE(maskHitsInBar(forward, bar), 4);
                for (int position : {0, 2, 4, 6}) EXPECT_EQ(forward[bar * 8 + position], 0) << seed;
            }
        } else {
            sawHigh = true;
        }
    }
    EXPECT_GT(pinnedFirstAttempts, 50);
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
        EXPECT_EQ(a.state, b.state);
    }
}

}  // namespace
}  // namespace km
