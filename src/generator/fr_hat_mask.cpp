/*
 * Draws one of four gap kinds by weight and fills a forward and a reverse mask, where 1 means the
 * hat plays in that slot. Three kinds start from full masks, clear a fixed list of slots and may
 * then remove one or two more. The sparse kind instead draws the hits of each bar afresh until the
 * pair passes its checks, or takes a fixed pattern. The random draws come from one shared
 * generator, so their number and order decide which masks a seed gives.
 */
#include "generator/fr_hat_mask.h"

#include <vector>

#include "generator/weighted_pick.h"
#include "rules/rules.h"

namespace km {

// Indexed by FrMaskKind, so the order here must follow the enum.
const char* const kFrMaskKindNames[kFrMaskKinds] = {"continuous", "phrase_gaps", "staggered", "sparse"};

namespace {

// The gap kinds: the slots they clear, the chance of one or two extra cleared slots, and the
// bar positions an extra removal leaves alone.
struct GapKind {
    // Slot numbers run over both bars: forward slot 7 is step 14, and reverse slots 6 and 14 are
    // steps 13 and 29.
    std::vector<int> forwardCleared;
    std::vector<int> reverseCleared;
    double extraRemovalPct;
    // Compared with the slot modulo 8, so one entry protects the same position in both bars.
    std::vector<int> protectedPositions;
};

// Indexed by the kind, 0 to 2. The continuous row has a removal chance of 0, which applyGapKind's
// first test turns away, so both masks stay full.
const GapKind kGapKinds[3] = {
    {{}, {}, 0.0, {}},
    {{7}, {6, 7, 14, 15}, 15.0, {0, 1, 2, 3}},
    {{7}, {0, 2, 6, 7, 10, 13, 14, 15}, 25.0, {0, 6, 7}},
};

// A second extra slot goes when the third draw reaches this percent.
constexpr double kSecondRemovalPct = 70.0;

// The sparse kind: a level at or above this lets forward hits land on any position of a bar.
constexpr double kDenseSparseLevelPct = 65.0;
constexpr int kSparseAttempts = 64;
constexpr int kSparseMinForward = 3;
constexpr int kSparseMinReverse = 4;
constexpr int kSparseMaxPerBar = 7;
constexpr int kSparseMaxEmptyRun = 2;
const std::vector<int> kSparseFallbackForwardCleared{0, 2, 4, 6, 8, 10, 12, 15};
const std::vector<int> kSparseFallbackReverseCleared{2, 3, 5, 10, 13};
const std::vector<int> kAllPositions{0, 1, 2, 3, 4, 5, 6, 7};
const std::vector<int> kOffBeatPositions{1, 3, 5, 7};

FrMask fullMask() {
    FrMask mask;
    mask.fill(1);
    return mask;
}

void clearSlots(FrMask& mask, const std::vector<int>& slots) {
    for (int slot : slots) mask[slot] = 0;
}

bool contains(const std::vector<int>& list, int value) {
    for (int v : list)
        if (v == value) return true;
    return false;
}

// Takes the candidate at next % n out of the list and returns it.
int takeCandidate(Rng& rng, std::vector<int>& candidates) {
    // The modulo needs a non-empty list, which callers check first. Erasing keeps the order of the
    // rest, so the same draws give the same slots.
    const std::size_t at = rng.next() % candidates.size();
    const int slot = candidates[at];
    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(at));
    return slot;
}

void applyGapKind(const GapKind& kind, Rng& rng, double q1, double q2, double q3, FrMask& forward, FrMask& reverse) {
    clearSlots(forward, kind.forwardCleared);
    clearSlots(reverse, kind.reverseCleared);
    // With a chance of 15, q1 = 0.10 goes on to remove a slot, while q1 = 0.15 stops here.
    if (q1 * 100.0 >= kind.extraRemovalPct) return;
    FrMask& target = q2 < 0.5 ? forward : reverse;
    std::vector<int> candidates;
    // A slot qualifies when its target hat plays there and some hat plays in both neighbouring
    // slots, with slot 15 next to slot 0. With the phrase gaps and the forward hat as target, slot
    // 5 qualifies, but slot 6 does not: both hats are silent in slot 7.
    for (int i = 0; i < kFrSlots; ++i) {
        if (!target[i] || contains(kind.protectedPositions, i % kFrSlotsPerBar)) continue;
        const int after = (i + 1) % kFrSlots;
        const int before = (i + kFrSlots - 1) % kFrSlots;
        if ((forward[after] || reverse[after]) && (forward[before] || reverse[before])) candidates.push_back(i);
    }
    if (candidates.empty()) return;
    target[takeCandidate(rng, candidates)] = 0;
    if (q3 * 100.0 >= kSecondRemovalPct && !candidates.empty()) target[takeCandidate(rng, candidates)] = 0;
}

// Sets `count` slots of one bar, each at a position drawn from `positions`.
void drawBarHits(Rng& rng, FrMask& mask, int bar, std::vector<int> positions, std::uint64_t count) {
    for (std::uint64_t k = 0; k < count && !positions.empty(); ++k)
        mask[bar * kFrSlotsPerBar + takeCandidate(rng, positions)] = 1;
}

// Besides the hit ranges, the bar needs at least one slot where both hats are set.
bool barIsBalanced(const FrMask& forward, const FrMask& reverse, int bar) {
    int forwardHits = 0;
    int reverseHits = 0;
    bool together = false;
    for (int i = bar * kFrSlotsPerBar; i < (bar + 1) * kFrSlotsPerBar; ++i) {
        forwardHits += forward[i];
        reverseHits += reverse[i];
        together = together || (forward[i] && reverse[i]);
    }
    return forwardHits >= kSparseMinForward && forwardHits <= kSparseMaxPerBar && reverseHits >= kSparseMinReverse &&
           reverseHits <= kSparseMaxPerBar && together;
}

// No run of three slots, round the two-bar circle, where neither hat plays.
bool hasNoLongSilence(const FrMask& forward, const FrMask& reverse) {
    for (int i = 0; i < kFrSlots; ++i) {
        int empty = 0;
        // Looks at three slots from each start. From slot 15 these are 15, 0 and 1, so a silence
        // across the loop point counts too.
        for (int k = 0; k <= kSparseMaxEmptyRun; ++k) {
            const int slot = (i + k) % kFrSlots;
            if (!forward[slot] && !reverse[slot]) ++empty;
        }
        if (empty > kSparseMaxEmptyRun) return false;
    }
    return true;
}

void drawSparse(Rng& rng, FrMask& forward, FrMask& reverse) {
    const double level = rng.uniform() * 100.0;
    const bool dense = level >= kDenseSparseLevelPct;
    FrMask fallbackForward = fullMask();
    FrMask fallbackReverse = fullMask();
    clearSlots(fallbackForward, kSparseFallbackForwardCleared);
    clearSlots(fallbackReverse, kSparseFallbackReverseCleared);

    for (int attempt = 1; attempt <= kSparseAttempts; ++attempt) {
        FrMask f = fullMask();
        FrMask r = fullMask();
        for (int bar = 0; bar < 2; ++bar) {
            const std::uint64_t z1 = rng.next();
            const std::uint64_t z2 = rng.next();
            // Dense bars get 3 to 7 forward hits, others 3 or 4 of the four off-beat positions.
            // With z1 = 12 that is 2 + 3 = 5 when dense and 0 + 3 = 3 otherwise.
            const std::uint64_t extraForward = dense ? z1 % 5 : z1 % 2;
            const std::uint64_t reverseHits = 4 + z2 % 4;
            for (int i = bar * kFrSlotsPerBar; i < (bar + 1) * kFrSlotsPerBar; ++i) f[i] = r[i] = 0;
            drawBarHits(rng, f, bar, dense ? kAllPositions : kOffBeatPositions, extraForward + 3);
            drawBarHits(rng, r, bar, kAllPositions, reverseHits);
        }
        // The drawn counts already fit the hit limits, so a draw fails for want of a shared slot
        // or for too long a silence.
        const bool balanced = barIsBalanced(f, r, 0) && barIsBalanced(f, r, 1) && hasNoLongSilence(f, r);
        // A balanced draw equal to the fallback pattern is drawn again, except in the last
        // attempt.
        const bool fresh = f != fallbackForward || r != fallbackReverse;
        if (balanced && (fresh || attempt == kSparseAttempts)) {
            forward = f;
            reverse = r;
            return;
        }
    }
    // Reached when no attempt was accepted; this bounds the loop and still leaves a playable pair.
    forward = fallbackForward;
    reverse = fallbackReverse;
}

}  // namespace

int frHatMask(const Rules& rules, Rng& rng, FrMask& forward, FrMask& reverse) {
    const Wp5Global& wp5 = rules.wp5;
    const std::vector<double> weights{wp5.maskContinuousPct, wp5.maskPhraseGapsPct, wp5.maskStaggeredGapsPct,
                                      wp5.maskSparsePct};
    const int picked = weightedIndex(rng, weights);
    // A negative pick becomes the continuous kind, so the index into the gap table stays valid.
    const int kind = picked < 0 ? FrMaskContinuous : picked;
    // Drawn for every kind, though the sparse one ignores them, so the generator advances equally
    // before the branch.
    const double q1 = rng.uniform();
    const double q2 = rng.uniform();
    const double q3 = rng.uniform();
    forward = fullMask();
    reverse = fullMask();
    if (kind == FrMaskSparse)
        drawSparse(rng, forward, reverse);
    else
        applyGapKind(kGapKinds[kind], rng, q1, q2, q3, forward, reverse);
    return kind;
}

}  // namespace km
