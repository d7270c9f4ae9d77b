/*
 * Varies a copy of a percussion motif in two stages: random edits first, then repairs. The repairs
 * run in a fixed order (quarters removed, surplus trimmed, shortage filled), because removing
 * quarters can leave too few hits and only the last step adds any.
 */
#include "generator/motif_mutation.h"

#include <algorithm>
#include <array>

namespace km {

namespace {
constexpr double kMovePct = 45.0;
constexpr double kAddPct = 40.0;
constexpr double kRemovePct = 30.0;
constexpr double kMotifMoveLaterPct = 50.0;
constexpr int kQuarterSteps = 4;
constexpr int kAddVelocityLow = 50;
constexpr int kAddVelocitySpan = 25;
constexpr int kMotifFillVelocity = 62;
constexpr std::array<int, 12> kAddSteps{1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15};
// Tried in this order without draws. None is a quarter, so filling cannot undo the rule for toms
// and low percussion.
constexpr std::array<int, 6> kMotifFillSteps{7, 15, 3, 11, 6, 14};

bool isFree(const Motif& motif, int step) {
    return std::none_of(motif.begin(), motif.end(), [step](const MotifHit& h) { return h.step == step; });
}

bool isQuarter(int step) { return step >= 0 && step < kFigureBarSteps && step % kQuarterSteps == 0; }

bool keepsOffQuarters(Role role) { return role == RoleTom || role == RolePercLow; }

int size(const Motif& motif) { return static_cast<int>(motif.size()); }

void eraseDrawn(Motif& motif, Rng& rng) {
    motif.erase(motif.begin() + static_cast<std::ptrdiff_t>(rng.index(motif.size())));
}
}  // namespace

Motif mutateMotif(const Motif& motif, Rng& rng, Role role, int minCount, int maxCount) {
    Motif out = motif;

    // The draw stands first in this test and the two like it, so a failing size check cannot skip
    // it and shift the stream.
    if (rng.uniform() * 100.0 < kMovePct && !out.empty()) {
        MotifHit& hit = out[rng.index(out.size())];
        const int delta = rng.uniform() * 100.0 < kMotifMoveLaterPct ? 1 : -1;
        // Adding the bar length before the second modulo wraps negative steps too: -1 becomes 15,
        // and 16 becomes 0.
        const int step = ((hit.step + delta) % kFigureBarSteps + kFigureBarSteps) % kFigureBarSteps;
        // A blocked move leaves the hit where it was, with its draws already spent.
        if (isFree(out, step) && (!isQuarter(step) || !keepsOffQuarters(role))) hit.step = step;
    }

    if (rng.uniform() * 100.0 < kAddPct && size(out) < maxCount) {
        const int step = kAddSteps[rng.index(kAddSteps.size())];
        // Velocity runs from 50 to 74. An occupied step adds nothing and skips this draw.
        if (isFree(out, step)) out.push_back({step, kAddVelocityLow + static_cast<int>(rng.index(kAddVelocitySpan))});
    }

    if (rng.uniform() * 100.0 < kRemovePct && size(out) > minCount && !out.empty()) eraseDrawn(out, rng);

    if (keepsOffQuarters(role)) {
        // Also removes quarters that the source motif brought in, not just those made by the edits
        // above.
        std::erase_if(out, [](const MotifHit& h) { return isQuarter(h.step); });
    }

    while (size(out) > maxCount && !out.empty()) eraseDrawn(out, rng);

    for (const int step : kMotifFillSteps) {
        if (size(out) >= minCount) break;
        if (isFree(out, step)) out.push_back({step, kMotifFillVelocity});
    }

    std::sort(out.begin(), out.end(), [](const MotifHit& a, const MotifHit& b) {
        return a.step != b.step ? a.step < b.step : a.vel < b.vel;
    });
    return out;
}

}  // namespace km
