/*
 * Turns a style part's written patterns into hits for the whole loop. buildPatternFigure draws one
 * pattern by weight, repeats its bars, may change the last one and jitters the velocities.
 * choosePartFigure builds several such figures in a row from the same stream, scores them against
 * the loop and draws one of the best three; fixed parts and parts with a single pattern skip the
 * scoring. Changes are made on copies of the bars, so the style's patterns stay as written.
 */
#include "generator/pattern_figures.h"

#include <algorithm>

#include "generator/candidate_scoring.h"
#include "generator/figure_grid.h"
#include "generator/weighted_pick.h"
#include "rules/style_part.h"

namespace km {

namespace {
// One draw splits the variations into 45 percent added, 30 percent removed and 25 percent moved.
constexpr double kAddBelow = 0.45;     // u2 below this adds a hit
constexpr double kRemoveBelow = 0.75;  // ... below this removes one, else one is moved
constexpr int kAddTries = 6;
constexpr int kAddedVelocityLow = 40;
constexpr int kAddedVelocitySpan = 18;  // 40..57
constexpr double kMoveLaterPct = 50.0;
constexpr double kFixedSpread = 2.0;
constexpr double kVariedSpread = 5.0;
constexpr int kCandidateCount = 6;
constexpr double kScoreJitter = 0.05;
// x = u * 6 picks the best three with weights 3, 2, 1.
constexpr double kTopPickScale = 6.0;
constexpr double kFirstBelow = 3.0;
constexpr double kSecondBelow = 5.0;

using Bar = std::vector<PatternHit>;

bool barHasStep(const Bar& bar, int step) {
    return std::any_of(bar.begin(), bar.end(), [step](const PatternHit& h) { return h.step == step; });
}

// Returns indices into the bar, valid only until the bar changes. `beat` must not be zero; with a
// beat of 1 no step is off the beat and the list is empty.
std::vector<std::size_t> offBeatEvents(const Bar& bar, int beat) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < bar.size(); ++i) {
        if (bar[i].step % beat != 0) found.push_back(i);
    }
    return found;
}

void addOffBeatHit(Bar& bar, int barSteps, int beat, Rng& rng) {
    if (barSteps <= 0) return;
    // Gives up after six misses, so a crowded bar may stay unchanged. The velocity is drawn only
    // once a free step is found, so the number of draws varies.
    for (int attempt = 0; attempt < kAddTries; ++attempt) {
        const int step = static_cast<int>(rng.index(static_cast<std::uint64_t>(barSteps)));
        if (step % beat == 0 || barHasStep(bar, step)) continue;
        const int velocity = kAddedVelocityLow + static_cast<int>(rng.index(kAddedVelocitySpan));
        bar.push_back({step, velocity});
        return;
    }
}

void removeOffBeatHit(Bar& bar, int beat, Rng& rng) {
    const std::vector<std::size_t> offBeat = offBeatEvents(bar, beat);
    // The last off-beat hit is never removed.
    if (offBeat.size() < 2) return;
    bar.erase(bar.begin() + static_cast<std::ptrdiff_t>(offBeat[rng.index(offBeat.size())]));
}

void moveOffBeatHit(Bar& bar, int barSteps, int beat, Rng& rng) {
    const std::vector<std::size_t> offBeat = offBeatEvents(bar, beat);
    if (offBeat.empty()) return;
    PatternHit& event = bar[offBeat[rng.index(offBeat.size())]];
    const int direction = rng.uniform() * 100.0 < kMoveLaterPct ? 1 : -1;
    const int step = event.step + direction;
    // A move that would leave the bar, land on a beat or hit a taken step is dropped: with four
    // steps to the beat, an event on 3 moved later would land on 4, so it stays on 3. Its draws
    // are spent all the same.
    if (step < 0 || step >= barSteps || step % beat == 0 || barHasStep(bar, step)) return;
    event.step = step;
}

// Maybe adds, removes or moves one off-beat event of the bar, then orders it by step.
void varyLastBar(Bar& bar, const StylePart& part, const Loop& loop, Rng& rng) {
    // The comparison is strict, so `vary` 0 never changes the bar, though the draw is still made.
    if (!(part.vary > rng.uniform() * 100.0)) return;
    const int beat = std::max(loop.beat_steps, 1);
    const double branch = rng.uniform();
    if (branch < kAddBelow) {
        addOffBeatHit(bar, loop.steps_per_bar, beat, rng);
    } else if (branch < kRemoveBelow) {
        removeOffBeatHit(bar, beat, rng);
    } else {
        moveOffBeatHit(bar, loop.steps_per_bar, beat, rng);
    }
    // An added hit was appended at the end and a moved one may be out of place, so the order is
    // restored here.
    std::stable_sort(bar.begin(), bar.end(), [](const PatternHit& a, const PatternHit& b) { return a.step < b.step; });
}

const Pattern& pickPattern(const StylePart& part, Rng& rng) {
    std::vector<double> weights;
    weights.reserve(part.patterns.size());
    for (const Pattern& pattern : part.patterns) weights.push_back(pattern.weight);
    const int chosen = weightedIndex(rng, weights);
    // A negative index from weightedIndex falls back to the first pattern. The list must not be
    // empty, which buildPatternFigure checks first.
    return part.patterns[static_cast<std::size_t>(std::max(chosen, 0))];
}

// u below 1/2 takes the best, below 5/6 the second, the rest the third. `count` must be at least
// 1, or count - 1 would wrap around.
std::size_t topCandidateIndex(double u, std::size_t count) {
    const double x = u * kTopPickScale;
    const std::size_t index = x < kFirstBelow ? 0 : (x < kSecondBelow ? 1 : 2);
    return std::min(index, count - 1);
}
}  // namespace

Figure buildPatternFigure(const StylePart& part, const Loop& loop, Rng& rng) {
    if (part.patterns.empty()) return {};
    const Pattern& pattern = pickPattern(part, rng);
    if (pattern.bars.empty()) return Figure(pattern.name, {});

    std::vector<Bar> bars;
    for (int i = 0; i < loop.bars; ++i) bars.push_back(pattern.bars[static_cast<std::size_t>(i) % pattern.bars.size()]);
    // Only a one-bar pattern repeated over several bars is varied; fixed parts, longer patterns
    // and one-bar loops keep their written steps.
    if (!part.fixed && loop.bars > 1 && pattern.bars.size() == 1) varyLastBar(bars.back(), part, loop, rng);

    const double spread = part.fixed ? kFixedSpread : kVariedSpread;
    std::vector<Note> hits;
    for (std::size_t b = 0; b < bars.size(); ++b) {
        for (const PatternHit& event : bars[b]) {
            const int velocity = jitterVelocity(event.velocity, rng, spread);
            const int step = static_cast<int>(b) * loop.steps_per_bar + event.step;
            // Odd steps are judged within the bar, not the loop: in bars of 7 steps the first
            // event of the second bar lands on step 7 but still counts as even.
            hits.push_back(makeHit(step, velocity, part.swing && event.step % 2 != 0));
        }
    }
    sortUniqueHits(hits);
    return Figure(pattern.name, std::move(hits));
}

Figure choosePartFigure(const Ctx& ctx, const Loop& loop, const StylePart& part, Rng& rng) {
    if (part.fixed || part.patterns.size() == 1) return buildPatternFigure(part, loop, rng);

    // The candidates are scored as a bare part of this id and role: no sound, no rhythm name.
    Track probe;
    probe.id = part.id;
    roleFromId(part.role, probe.role);
    const double stepMs = stepLengthMs(loop);

    std::vector<ScoredFigure> candidates;
    candidates.reserve(kCandidateCount);
    for (int i = 0; i < kCandidateCount; ++i) {
        Figure figure = buildPatternFigure(part, loop, rng);
        const double score = scorePatternCandidate(ctx, loop, probe, figure.hits, stepMs);
        // The added noise of up to 0.05 lets figures with nearly equal scores change places, while
        // a larger gap keeps its order.
        candidates.push_back({score + rng.uniform() * kScoreJitter, std::move(figure)});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const ScoredFigure& a, const ScoredFigure& b) { return a.score > b.score; });
    return std::move(candidates[topCandidateIndex(rng.uniform(), candidates.size())].figure);
}

}  // namespace km
