/*
 * Fits a sixteenth-step grid to the hits of a loop and then places the hits on it. fitStepGrid
 * tries combinations of step length, swing and offset and keeps the one whose steps lie closest to
 * the strong hits. placeHitsOnGrid takes that grid, numbers the hits, looks for quieter onsets on
 * unoccupied steps, reduces each step to one hit and finally reads the spectra. That order
 * matters: a hit's end and gap depend on its final neighbour.
 */
#include "analysis/step_grid.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "model/det_math.h"

namespace km {

namespace {

constexpr double kFitWidth = 0.008;    // seconds
constexpr double kKeepWidth = 0.012;   // seconds
constexpr double kOffsetStep = 0.0005;  // seconds
constexpr double kFarAway = 1e9;
constexpr double kMainTransientSearch = 0.05;  // seconds after a hit's start
constexpr float kMainTransientShare = 0.5f;    // of the loudest sample there
constexpr std::int32_t kFlamMs = 8;

// Finds the step closest to a time when odd steps sound late by swingDelay. Flooring ignores that
// delay, so the neighbours around the floored step are compared too. With offset 0, step 0.125 and
// delay 0.025, time 0.15 floors to step 1, which lies at 0.15 and wins with distance 0. On a tie
// the earlier step stays.
GridPlace nearestStep(double t, double offset, double step, double swingDelay) {
    const auto c = static_cast<std::int64_t>(std::floor((t - offset) / step));
    GridPlace best{kFarAway, c - 1};
    for (std::int64_t n = c - 1; n <= c + 2; ++n) {
        double d = std::fabs(t - (offset + static_cast<double>(n) * step + ((n & 1) ? swingDelay : 0.0)));
        if (n == c - 1) d = std::min(d, kFarAway);
        if (n == c - 1 || d < best.distance) best = {d, n};
    }
    return best;
}

// Falls from 1 on the step to about 0.37 at a distance of one width, so distant hits add almost
// nothing to a score.
double gaussianCloseness(double d, double width) {
    const double x = d / width;
    return detExp(-(x * x));
}

}  // namespace

GridPlace nearestGridStep(double t, const StepGrid& grid) {
    // Swing is the share of a two-step pair that passes before its odd step: 0.5 gives no delay,
    // 0.75 delays it by half a step.
    return nearestStep(t, grid.offset, grid.step, (2.0 * grid.swing - 1.0) * grid.step);
}

double StepGrid::timeOf(std::int64_t n) const {
    return offset + static_cast<double>(n) * step + ((n & 1) ? (2.0 * swing - 1.0) * step : 0.0);
}

StepGrid fitStepGrid(const std::vector<LoopKitWorkHit>& hits, const GridSearch& search) {
    struct Candidate {
        double offset = 0.0, step = 0.0, swing = 0.5, score = -1.0;
    };
    Candidate best{0.0, search.stepSeconds, 0.5, -1.0};
    Candidate straight{0.0, search.stepSeconds, 0.5, -1.0};
    // A loop of whole bars keeps the given step length; otherwise lengths up to 0.3 percent
    // shorter or longer are tried.
    const int lengths = search.wholeBars ? 0 : 6;
    for (int l = -lengths; l <= lengths; ++l) {
        const double v = (1.0 + 0.0005 * l) * search.stepSeconds;
        for (int m = 0; m <= 25; ++m) {
            const double r = 0.5 + 0.01 * m;
            // Outside mode 2, swung grids are tried only near the swing already measured: 0.6
            // admits 0.54 to 0.66. The straight grid at m = 0 is never skipped, so the comparison
            // after the loops has a straight candidate.
            if (search.mode != 2 && m > 0 &&
                (search.analysisSwing <= 0.5f || std::fabs(r - search.analysisSwing) > 0.065))
                continue;
            const double delay = (2.0 * r - 1.0) * v;
            for (double k = -v / 2.0; k < v / 2.0; k += kOffsetStep) {
                double score = 0.0;
                for (const LoopKitWorkHit& hit : hits)
                    score += hit.strength * gaussianCloseness(nearestStep(hit.timeSec, k, v, delay).distance, kFitWidth);
                if (score > best.score) best = {k, v, r, score};
                if (m == 0 && score > straight.score) straight = {k, v, 0.5, score};
            }
        }
    }
    // Swing must earn its place by about 4 percent: with a straight score of 10, a swung 10.3
    // loses because 10.4 is greater.
    if (best.swing > 0.505 && 1.04 * straight.score > best.score) best = straight;
    return StepGrid{best.offset, best.step, static_cast<float>(best.swing)};
}

void assignGridSteps(std::vector<LoopKitWorkHit>& hits, const StepGrid& grid, bool wholeBars, int barsFound, int bars) {
    const double delay = (2.0 * grid.swing - 1.0) * grid.step;
    const std::int64_t wrap = static_cast<std::int64_t>(barsFound) * 16;
    const std::int64_t limit = static_cast<std::int64_t>(bars) * 16;
    for (LoopKitWorkHit& hit : hits) {
        std::int64_t n = nearestStep(hit.timeSec, grid.offset, grid.step, delay).step;
        // C++ keeps the sign in a remainder, hence the second wrap. In a two-bar loop a hit just
        // before the start has step -1 and becomes 31, the last step.
        if (wholeBars && wrap > 0) n = ((n % wrap) + wrap) % wrap;
        hit.step = (n < 0 || n >= limit) ? -1 : static_cast<std::int32_t>(n);
    }
}

double gridCloseness(const LoopKitWorkHit& hit, const StepGrid& grid) {
    const double delay = (2.0 * grid.swing - 1.0) * grid.step;
    return hit.strength * gaussianCloseness(nearestStep(hit.timeSec, grid.offset, grid.step, delay).distance, kKeepWidth);
}

namespace {

void addQuietHits(std::vector<LoopKitWorkHit>& hits, const StepGrid& grid, const GridInputs& in,
                  const OnsetRow& onsets, const std::vector<float>& mono, double rate) {
    const std::int32_t steps = in.bars * 16;
    std::vector<bool> marked(static_cast<std::size_t>(std::max(steps, 0)), false);
    for (const LoopKitWorkHit& hit : hits)
        if (hit.step >= 0 && hit.step < steps) marked[hit.step] = true;
    const std::vector<float>& o = onsets.strength;
    const auto f = static_cast<std::int64_t>(o.size());
    // The search reaches 30 percent of a step to each side, in 1 ms frames and at least 8: a step
    // of 0.125 s gives 37.
    const std::int64_t h = std::max<std::int64_t>(8, static_cast<std::int64_t>(grid.step * 1000.0 * 0.3));
    bool added = false;
    for (std::int32_t n = 0; n < steps; ++n) {
        if (marked[n]) continue;
        const std::int64_t e = std::lround(1000.0 * grid.timeOf(n));
        float bestValue = 0.0f;
        std::int64_t bestFrame = -1;
        for (std::int64_t k = std::max<std::int64_t>(0, e - h); k <= std::min(e + h, f - 1); ++k) {
            if (!(o[k] > bestValue)) continue;
            bool localTop = true;
            // The neighbourhood may reach beyond the search window, so the rising or falling flank
            // of a louder onset just outside is not taken for a hit.
            for (std::int64_t l = std::max<std::int64_t>(k, 8) - 8; l <= std::min(k + 8, f - 1) && localTop; ++l)
                if (o[l] > o[k]) localTop = false;
            if (!localTop) continue;
            bestValue = o[k];
            bestFrame = k;
        }
        if (bestFrame >= 0 && bestValue >= 0.3f * onsets.threshold) {
            LoopKitWorkHit hit;
            hit.frame = static_cast<std::int32_t>(bestFrame);
            hit.strength = bestValue;
            hits.push_back(hit);
            added = true;
        }
    }
    if (added) {
        // New hits carry only a frame and a strength here, while assignGridSteps reads their time,
        // so the refinement has to come first. Refined times can put two hits on one step, which
        // keepOneHitPerStep settles afterwards.
        refineHitStarts(hits, mono, rate);
        assignGridSteps(hits, grid, in.wholeBars, in.barsFound, in.bars);
    }
}

void keepOneHitPerStep(std::vector<LoopKitWorkHit>& hits, const StepGrid& grid) {
    std::vector<LoopKitWorkHit> kept;
    std::map<std::int32_t, std::size_t> byStep;
    for (LoopKitWorkHit& hit : hits) {
        if (hit.step < 0) continue;
        const auto found = byStep.find(hit.step);
        if (found == byStep.end()) {
            // Stores an index, not a pointer, because kept may reallocate as it grows.
            byStep.emplace(hit.step, kept.size());
            kept.push_back(std::move(hit));
            continue;
        }
        LoopKitWorkHit& old = kept[found->second];
        // Taken before the replacement below overwrites the old hit; the survivor carries the
        // greater strength of the two. Closeness is weighted by strength, so a hit of 1.0 that is
        // 12 ms off (0.37) beats an exact one of 0.3.
        const float strength = std::max(old.strength, hit.strength);
        if (gridCloseness(hit, grid) > gridCloseness(old, grid)) old = std::move(hit);
        old.strength = strength;
    }
    // Quiet hits were appended at the end of the list, and the gap calculation in placeHitsOnGrid
    // needs neighbours in time order.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const LoopKitWorkHit& a, const LoopKitWorkHit& b) { return a.position < b.position; });
    hits = std::move(kept);
}

// The frame the hit's spectrum is read from: 1 ms after its start, or its main transient when
// that comes clearly later (a flam, or a kick under the flam of a clap), as the library's sounds
// are read from their main transient after what sounds before it.
std::int32_t mainTransientFrame(const LoopKitWorkHit& hit, const std::vector<float>& mono, double rate) {
    const auto start = static_cast<std::int32_t>(static_cast<double>(hit.position) * 1000.0 / rate) + 1;
    // Needs hit.end to be set already. The limit also keeps the scan inside the hit and the audio.
    const std::uint64_t last = std::min<std::uint64_t>(
        {hit.end, hit.position + static_cast<std::uint64_t>(kMainTransientSearch * rate), mono.size()});
    float peak = 0.0f;
    for (std::uint64_t i = hit.position; i < last; ++i) peak = std::max(peak, std::fabs(mono[i]));
    std::uint64_t main = hit.position;
    while (main < last && std::fabs(mono[main]) < kMainTransientShare * peak) ++main;
    const auto frame = static_cast<std::int32_t>(static_cast<double>(main) * 1000.0 / rate);
    // With a start frame of 1, a main transient at 12 ms is 11 ms later and is used; one at 5 ms
    // is only 4 ms later, so the start stays. In silence the peak is 0 and the scan stops at once.
    return frame - start >= kFlamMs ? frame : start;
}

}  // namespace

double placeHitsOnGrid(std::vector<LoopKitWorkHit>& hits, const StepGrid& grid, const GridInputs& in,
                       const OnsetRow& onsets, const BandEnergies& bands, const std::vector<float>& mono, double rate) {
    assignGridSteps(hits, grid, in.wholeBars, in.barsFound, in.bars);
    addQuietHits(hits, grid, in, onsets, mono, rate);
    keepOneHitPerStep(hits, grid);
    const std::uint64_t n = mono.size();
    double maxEnergy = 0.0;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        LoopKitWorkHit& hit = hits[i];
        // The last hit of a whole-bar loop is followed by the first hit of the next pass. With
        // 96000 samples at 48 kHz, hits at 94000 and 100 are 2100 samples or 43.75 ms apart, a
        // short gap, although hit.end stops at 96000.
        const std::uint64_t next = i + 1 < hits.size() ? hits[i + 1].position
                                   : in.wholeBars     ? hits.front().position + n
                                                      : n;
        hit.end = std::min(next, n);
        const double gap = next >= hit.position ? static_cast<double>(next - hit.position) : 0.0;
        hit.shortGap = gap * 1000.0 / rate < 45.0;
        const auto s = mainTransientFrame(hit, mono, rate);
        auto read = [&](const HitSpectrumReading& reading) {
            hitSpectrum(bands, s, in.wholeBars, hit.spectrum, hit.shortGap, &hit.binValid, &hit.transientShare, reading);
            hit.energy = 0.0;
            for (float v : hit.spectrum) hit.energy += v;
        };
        read(kLibraryReading);
        // A clear onset that yields no energy gets a second reading, which overwrites the first;
        // it is marked relaxed only if that reading finds energy.
        if (hit.energy <= 0.0 && hit.strength >= 0.5f * onsets.threshold) {
            read(kRelaxedReading);
            hit.relaxed = hit.energy > 0.0;
        }
        maxEnergy = std::max(maxEnergy, hit.energy);
    }
    return maxEnergy;
}

}  // namespace km
