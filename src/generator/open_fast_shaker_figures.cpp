/*
 * Draws a shaker figure by weight and lays it over the loop's own grid, which need not be 16 steps
 * a bar. The open path lets a helper propose strokes and then passes them all through one limiter,
 * so helpers need not respect bar or loop boundaries themselves. The fast path walks every step,
 * decides whether it plays, and asks fastVelocity for the accent. Draws happen as strokes are
 * made, so the order of the tests is part of the result.
 */
#include "generator/open_fast_shaker_figures.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "generator/figure_grid.h"
#include "generator/weighted_pick.h"
#include "generator/ctx.h"
#include "rules/rules.h"

namespace km {

namespace {
// The shipped sets, for rules that lack them.
const WeightMap kBuiltInOpen{{"offbeat4", 45.0}, {"offbeat2", 20.0}, {"sparse_syncopated", 20.0},
                             {"spaced_3step", 10.0}, {"phrase_accent", 5.0}};
const WeightMap kBuiltInFast{{"alternating_16", 40.0}, {"syncopated_16", 30.0}, {"eighths", 25.0}, {"short_fill", 5.0}};
constexpr const char* kFastSet = "fast";
constexpr const char* kDefaultOpen = "offbeat4";
constexpr const char* kDefaultFast = "eighths";

constexpr double kOffbeatTop = 105.0;
constexpr double kOffbeatBase = 80.0;
constexpr double kOffbeatLastBase = 92.0;
constexpr int kSpacedSteps = 3;
constexpr int kSpacedLongSteps = 6;
constexpr double kSpacedTailFactor = 3.0 * 1.5;  // a tail past 1.5 x three steps spaces wider
constexpr int kSpacedWrapGap = 2;
constexpr int kSparseAttempts = 24;
constexpr double kSoftFactor = 0.85;

// Cuts toward zero before clamping, so 98.5 becomes 98.
int truncVelocity(double x) { return std::clamp(static_cast<int>(std::trunc(x)), kMinVelocity, kMaxVelocity); }

// Returns a reference into the rules or to the built-in set, so the rules must outlive its use.
const WeightMap& weightSet(const Rules& rules, const std::string& name, const WeightMap& builtIn) {
    const auto found = rules.wp2.shakerPatterns.find(name);
    return found == rules.wp2.shakerPatterns.end() ? builtIn : found->second;
}

void addOffbeats(std::vector<Note>& hits, const FigureGrid& grid, bool everyOther, Rng& rng) {
    const std::vector<int> offBeats = offBeatPositions(grid);
    // Drawn once for the loop, so all bars keep the same half. With four off-beats a bar, 0 plays
    // the first and third, 1 the second and fourth.
    const std::size_t keep = everyOther ? rng.index(2) : 0;
    for (int bar = 0; bar < grid.bars; ++bar) {
        for (std::size_t i = 0; i < offBeats.size(); ++i) {
            if (everyOther && i % 2 != keep) continue;
            // The bar's last off-beat starts from a higher base, so it ranges from 92 to 105 where
            // the others range from 80 to 105.
            const double base = i + 1 == offBeats.size() ? kOffbeatLastBase : kOffbeatBase;
            const int p = offBeats[i];
            hits.push_back(makeHit(grid.stepOf(bar, p), truncVelocity(base + (kOffbeatTop - base) * rng.uniform()), p % 2 != 0));
        }
    }
}

void addSpaced(std::vector<Note>& hits, const FigureGrid& grid, const Loop& loop, double endMs, Rng& rng) {
    // With steps of 100 ms the limit is 450 ms: a sound ending at 480 ms is spaced six steps
    // apart, one ending at 400 ms three.
    const int spacing = endMs > stepLengthMs(loop) * kSpacedTailFactor ? kSpacedLongSteps : kSpacedSteps;
    const int total = grid.totalSteps();
    std::vector<int> steps;
    // The start is 0 to 2 at either spacing. The next check guards the loop point: with 32 steps,
    // a start of 1 and spacing 3, the last stroke on 31 is only 32 - 31 + 1 = 2 steps from the
    // first, so it is dropped.
    for (int s = static_cast<int>(rng.index(kSpacedSteps)); s < total; s += spacing) steps.push_back(s);
    while (steps.size() >= 2 && total - steps.back() + steps.front() <= kSpacedWrapGap) steps.pop_back();
    for (const int s : steps) {
        // Strokes on the half beat are accented (82 to 102) over the rest (58 to 78).
        const double base = s % grid.beatSteps == grid.halfBeat() ? 82.0 : 58.0;
        hits.push_back(makeHit(s, truncVelocity(base + 20.0 * rng.uniform()), s % 2 != 0));
    }
}

void addSparseSyncopated(std::vector<Note>& hits, const FigureGrid& grid, int gap, Rng& rng) {
    const std::vector<int> offBeats = offBeatPositions(grid);
    std::vector<int> candidates = offBeats;
    // Adds the 16th before each beat. The bound includes the bar length so that the bar's last
    // step joins in: beats of 4 in a bar of 16 give 3, 7, 11 and 15.
    for (int p = grid.beatSteps; p <= grid.barSteps; p += grid.beatSteps) candidates.push_back(p - 1);
    std::sort(candidates.begin(), candidates.end());
    for (int bar = 0; bar < grid.bars; ++bar) {
        // One to three strokes are wanted. The attempt cap ends the search when the gap leaves no
        // room for that many, and the bar then keeps what it has.
        const std::size_t wanted = rng.index(3) + 1;
        std::vector<int> strokes;
        // No candidate (an odd meter) leaves the bar empty without drawing.
        for (int attempt = 0; attempt < kSparseAttempts && !candidates.empty() && strokes.size() < wanted; ++attempt) {
            const int c = candidates[rng.index(candidates.size())];
            // With a gap of 4 and a stroke on 3, step 6 is refused and step 7 accepted. Only this
            // bar's strokes are compared; neighbours across the bar line are left to
            // keepOpenLimits.
            const bool tooClose = std::any_of(strokes.begin(), strokes.end(), [&](int s) { return std::abs(c - s) < gap; });
            if (!tooClose) strokes.push_back(c);
        }
        // Strokes are still in the order they were drawn, and their velocities are drawn in that
        // order too.
        for (const int p : strokes) {
            const bool offBeat = std::find(offBeats.begin(), offBeats.end(), p) != offBeats.end();
            const double u = rng.uniform();
            hits.push_back(makeHit(grid.stepOf(bar, p), truncVelocity(offBeat ? 78.0 + 24.0 * u : 48.0 + 20.0 * u), p % 2 != 0));
        }
    }
}

// One late stroke on the last off-beat of the loop.
void addPhraseAccent(std::vector<Note>& hits, const FigureGrid& grid, Rng& rng) {
    const std::vector<int> offBeats = offBeatPositions(grid);
    if (offBeats.empty() || grid.bars < 1) return;
    const int p = offBeats.back();
    hits.push_back(makeHit(grid.stepOf(grid.bars - 1, p), truncVelocity(92.0 + 14.0 * rng.uniform()), p % 2 != 0));
}

// The smallest gap (round the loop end too) and the per-bar ceiling of a long sound.
void keepOpenLimits(std::vector<Note>& hits, const FigureGrid& grid, int gap, int perBar) {
    // The pass below compares each hit with the last one kept, which works only on a sorted list.
    sortUniqueHits(hits);
    std::vector<Note> spaced;
    for (const Note& hit : hits) {
        // With a gap of 4, hits on 2, 5 and 7 keep 2 and 7: the dropped 5 no longer counts against
        // 7.
        if (spaced.empty() || hit.step - spaced.back().step >= gap) spaced.push_back(hit);
    }
    // Across the loop end the later stroke gives way: of 32 steps, 31 and 2 are 3 apart, so a gap
    // of 4 drops 31.
    const int total = grid.totalSteps();
    while (spaced.size() >= 2 && total - spaced.back().step + spaced.front().step < gap) spaced.pop_back();
    hits.clear();
    int bar = -1;
    int inBar = 0;
    for (const Note& hit : spaced) {
        const int hitBar = hit.step / grid.barSteps;
        if (hitBar != bar) {
            bar = hitBar;
            inBar = 0;
        }
        // The earliest hits of a bar win, and later ones past the ceiling are dropped.
        if (inBar++ < perBar) hits.push_back(hit);
    }
}

// Takes the draw as `u`, so a played step costs one velocity draw whichever accent applies.
// Eighths and short fills share the last two returns.
double fastVelocity(const std::string& name, int s, bool inFillZone, const FigureGrid& grid, double u) {
    const bool onOffbeat = s % grid.beatSteps == grid.halfBeat();
    const bool even = s % 2 == 0;
    if (name == "alternating_16") return even ? 78.0 + 14.0 * u : 48.0 + 14.0 * u;
    if (name == "syncopated_16") return onOffbeat ? 90.0 + 10.0 * u : (even ? 64.0 + 14.0 * u : 46.0 + 14.0 * u);
    if (onOffbeat) return 82.0 + 14.0 * u;
    return inFillZone ? 60.0 + 20.0 * u : 62.0 + 14.0 * u;
}
}  // namespace

Figure shakerFigure(const Ctx& ctx, const Loop& loop, const Track& track, Rng& rng) {
    const Wp2Global& wp2 = ctx.rules->wp2;
    const std::string setName = ctx.style != nullptr ? ctx.style->wp2.shakerOpenPatterns : std::string();
    std::string name = weightedChoice(rng, weightSet(*ctx.rules, setName, kBuiltInOpen));
    // An empty pick, which the weighted choice can return, falls back to plain off-beats.
    if (name.empty()) name = kDefaultOpen;

    const FigureGrid grid = figureGrid(loop);
    std::vector<Note> hits;
    if (name == "offbeat4" || name == "offbeat2") {
        addOffbeats(hits, grid, name == "offbeat2", rng);
    } else if (name == "spaced_3step") {
        addSpaced(hits, grid, loop, soundEndMs(ctx, track), rng);
    } else if (name == "sparse_syncopated") {
        addSparseSyncopated(hits, grid, wp2.shakerOpenMinGapSteps, rng);
    } else {  // "phrase_accent"
        // A name that matches no branch above also lands here, and the figure still carries that
        // name.
        addPhraseAccent(hits, grid, rng);
    }
    keepOpenLimits(hits, grid, wp2.shakerOpenMinGapSteps, wp2.shakerOpenMaxPerBar);
    return Figure("open_" + name, std::move(hits));
}

Figure softFigure(const Rules& rules, const Loop& loop, const Track& track, Rng& rng) {
    std::string name = weightedChoice(rng, weightSet(rules, kFastSet, kBuiltInFast));
    // A figure the generator does not know plays eighths, under that name.
    if (name != "alternating_16" && name != "syncopated_16" && name != "short_fill") name = kDefaultFast;
    const double factor = track.group.find("_Soft_") != std::string::npos ? kSoftFactor : 1.0;

    const FigureGrid grid = figureGrid(loop);
    std::vector<Note> hits;
    for (int bar = 0; bar < grid.bars; ++bar) {
        for (int s = 0; s < grid.barSteps; ++s) {
            const bool odd = s % 2 != 0;
            const bool onOffbeat = s % grid.beatSteps == grid.halfBeat();
            // The fill zone is the last beat of the last bar: steps 12 to 15 for a bar of 16 with
            // beats of 4. Only there does this figure play odd steps.
            const bool inFillZone = name == "short_fill" && bar == grid.bars - 1 && s >= grid.barSteps - grid.beatSteps;
            if (name == "eighths" && odd) continue;
            if (name == "short_fill" && odd && !inFillZone) continue;
            // The skip draw comes last in the test, so only weak odd steps of this figure spend
            // it, and about 30 percent of them fall silent.
            if (name == "syncopated_16" && odd && !onOffbeat && rng.uniform() * 100.0 < 30.0) continue;
            const double x = fastVelocity(name, s, inFillZone, grid, rng.uniform());
            // Truncating before and after scaling matters: 91.9 becomes 91, then 91 * 0.85 = 77.35
            // gives 77, where a single cut would give 78.
            hits.push_back(makeHit(grid.stepOf(bar, s), truncVelocity(std::trunc(x) * factor), odd));
        }
    }
    sortUniqueHits(hits);
    return Figure("fast_" + name, std::move(hits));
}

}  // namespace km
