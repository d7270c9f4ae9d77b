/*
 * Scores a candidate rhythm for one part against the other parts of the loop, from 0 to 1, higher
 * being better. The score adds up four weighted terms: spacing from other hits, room left in the
 * part's frequency band, hits per bar, and time for the sound to ring out. The first two come from
 * per-step counts of the other parts' hits; density and tail need only the candidate and its part.
 * tail returns its term already weighted, while the others are weighted in the final sum.
 */
#include "generator/candidate_scoring.h"

#include <algorithm>
#include <array>

#include "generator/figure_grid.h"
#include "generator/group_names.h"
#include "generator/ctx.h"

namespace km {

namespace {
constexpr double kSpacingWeight = 0.4;
constexpr double kCrowdWeight = 0.25;
constexpr double kDensityWeight = 0.2;
constexpr double kTailWeight = 0.15;
constexpr double kDoublingFactor = 0.2;
constexpr std::array<double, 3> kBandBudget{14.0, 18.0, 56.0};  // hits of the band over the loop
constexpr double kInRange = 1.0;
constexpr double kOutOfRange = 0.4;
constexpr double kEarCandyFew = 1.0;
constexpr double kEarCandyMany = 0.2;
constexpr std::size_t kEarCandyMaxHits = 2;
constexpr double kTailRing = 1.5;
constexpr double kTailFloor = 0.2;
constexpr const char* kEarCandyTag = "ear_candy";

struct Range {
    double low;
    double high;
};

Range hitsPerBar(const Track& part) {
    switch (part.role) {
        case RolePercLow: return {1, 4};
        case RolePercMid: return part.group == kPercWood ? Range{1, 4} : Range{2, 6};
        case RolePercHigh: return {2, 8};
        case RoleTom: return {1, 3};
        default: return {1, 6};
    }
}

double density(const Loop& loop, const Track& part, std::size_t n) {
    if (part.group == kPercMidsSweet || part.rhythm.find(kEarCandyTag) != std::string::npos) {
        // Counted over the whole loop, not per bar: a third hit already drops the value to 0.2.
        return n <= kEarCandyMaxHits ? kEarCandyFew : kEarCandyMany;
    }
    const double perBar = static_cast<double>(n) / std::max(loop.bars, 1);
    const Range range = hitsPerBar(part);
    // Nine hits in two bars are 4.5 per bar, outside the 1 to 4 of low percussion, so they rate
    // 0.4.
    return perBar < range.low || perBar > range.high ? kOutOfRange : kInRange;
}

double tail(const Ctx& ctx, const Track& part, const std::vector<Note>& hits, int gridSteps, double stepMs) {
    std::vector<int> steps;
    for (const Note& hit : hits) steps.push_back(hit.step);
    std::sort(steps.begin(), steps.end());
    long long gap = gridSteps;
    for (std::size_t i = 1; i < steps.size(); ++i) {
        gap = std::min(gap, static_cast<long long>(steps[i]) - steps[i - 1]);
    }
    // Two hits on one step give a gap of 0, which is raised to 1. A single hit keeps the whole
    // grid as its gap.
    gap = std::max(gap, 1LL);
    const double room = static_cast<double>(gap) * stepMs * kTailRing;
    const double ring = soundEndMs(ctx, part);
    if (room >= ring) return kTailWeight;
    // With a gap of 4 steps of 100 ms the room is 600 ms; a sound of 1200 ms then earns half of
    // 0.15.
    return kTailWeight * std::max(kTailFloor, room / ring);
}
}  // namespace

double scorePatternCandidate(const Ctx& ctx, const Loop& loop, const Track& part, const std::vector<Note>& hits,
                             double stepMs) {
    // Also keeps the divisions by n below from dividing by zero.
    if (hits.empty()) return 0.0;
    const double n = static_cast<double>(hits.size());
    const int gridSteps = std::max(0, loop.bars * loop.steps_per_bar);
    const int band = roleBand(part.role);
    const auto inGrid = [gridSteps](int step) { return step >= 0 && step < gridSteps; };

    std::vector<int> candidateSteps;
    for (const Note& hit : hits) candidateSteps.push_back(hit.step);

    std::vector<int> occupied(static_cast<std::size_t>(gridSteps), 0);
    std::vector<int> sameBand(static_cast<std::size_t>(gridSteps), 0);
    int bandHits = 0;
    bool doubles = false;
    for (const Track& other : loop.tracks) {
        // The part's present notes are left out, as the candidate would replace them.
        if (other.id == part.id) continue;
        const bool shared = roleBand(other.role) == band;
        std::vector<int> steps;
        for (const Note& hit : other.notes) {
            if (!inGrid(hit.step)) continue;
            steps.push_back(hit.step);
            ++occupied[static_cast<std::size_t>(hit.step)];
            if (shared) {
                ++sameBand[static_cast<std::size_t>(hit.step)];
                ++bandHits;
            }
        }
        // A double has the same steps in the same order as the candidate.
        doubles |= steps == candidateSteps;
    }

    const int beat = std::max(loop.beat_steps, 1);
    double clash = 0.0;
    double free = 0.0;
    double off = 0.0;
    for (const int step : candidateSteps) {
        if (!inGrid(step)) continue;
        if (sameBand[static_cast<std::size_t>(step)] > 0) clash += 1.0;
        if (occupied[static_cast<std::size_t>(step)] == 0) free += 1.0;
        if (step % beat != 0) off += 1.0;
    }
    // Four hits with one clash, two on free steps and three off the beat give 0.375 + 0.15 + 0.15
    // = 0.675, or 0.135 when they double another part.
    double spacing = 0.5 * (1.0 - clash / n) + 0.3 * free / n + 0.2 * off / n;
    if (doubles) spacing *= kDoublingFactor;

    const double budget = kBandBudget[static_cast<std::size_t>(std::clamp(band, 0, 2))];
    // Full until the band's budget is passed, then falling to 0 at twice the budget: 21 hits
    // against 14 give 0.5.
    const double crowd = std::clamp(1.0 - std::max(0.0, bandHits + n - budget) / budget, 0.0, 1.0);

    return kSpacingWeight * spacing + kCrowdWeight * crowd + kDensityWeight * density(loop, part, hits.size()) +
           tail(ctx, part, hits, gridSteps, stepMs);
}

}  // namespace km
