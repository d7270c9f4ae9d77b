/*
 * Writes a run of hits that leads up to the end of one bar. The writer holds the bar's bounds,
 * step time and intensity; a run then draws its length, figure and contour in that order, and some
 * figures draw more. Hits are merged into the part, so a hit already on the same step and offset
 * is raised instead of doubled. Since the draws share one random stream, adding, dropping or
 * moving one changes the decisions after it.
 */
#include "arrange/fill_writer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "arrange/legacy_fill.h"
#include "generator/weighted_pick.h"

namespace km {

namespace {

// The values index the weight list in writeRun, so both must keep the same order.
enum RunFigure { Scattered = 0, Straight = 1, DoublesUp = 2, RatchetRoll = 3, Triplet = 4, WithGap = 5 };
enum Contour { Rising = 0, Falling = 1, OnTheBeat = 2, Alternating = 3 };

int clampVel(int v) { return std::clamp(v, 1, 127); }

// Step and offset must match exactly, so hits on one step with different offsets stay separate.
// The pointer is into part.notes and may dangle once a hit is added.
Note* hitAt(Track& part, int step, float offsetMs) {
    for (Note& hit : part.notes)
        if (hit.step == step && hit.nudge_ms == offsetMs) return &hit;
    return nullptr;
}

// Merge with a ratchet: an existing hit's ratchet rises to it; a new rolled hit is never swung.
void mergeRatchet(const FillWriter& w, Track& part, int step, int vel, float offsetMs, int ratchet) {
    if (ratchet <= 1) {
        w.merge(part, step, vel, offsetMs);
        return;
    }
    mergeHit(part, step, vel, offsetMs, ratchet, 0);
}

}  // namespace

// An existing hit only gets louder or more ratcheted: 60 merged onto 80 leaves 80. Pitch 0 leaves
// its pitch alone.
void mergeHit(Track& part, int step, int vel, float offsetMs, int ratchet, int pitch) {
    const int v = clampVel(vel);
    if (Note* hit = hitAt(part, step, offsetMs)) {
        hit->vel = std::max(hit->vel, v);
        hit->ratchet = std::max(hit->ratchet, ratchet);
        if (pitch != 0) hit->pitch = pitch;
        return;
    }
    // Only a plain hit on an odd step, without ratchet or offset, is swung.
    Note hit(step, v, ratchet == 1 && step % 2 != 0 && offsetMs == 0.0f, offsetMs);
    hit.ratchet = std::clamp(ratchet, 1, 4);
    hit.pitch = pitch;
    part.notes.push_back(hit);
}

// The minimums keep beatSteps / 2 at 1 or more and the beat modulo away from zero. A step is a
// quarter of a beat: 125 ms at 120 bpm.
FillWriter::FillWriter(Loop& loop_, Rng& rng_, int start_, int intensity_, bool take_)
    : loop(loop_),
      rng(rng_),
      stepsPerBar(std::max(loop_.steps_per_bar, 4)),
      beatSteps(std::max(loop_.beat_steps, 2)),
      start(start_),
      end(start_ + std::max(loop_.steps_per_bar, 4)),
      loopSteps(loop_.steps_per_bar * loop_.bars),
      stepMs(60000.0 / loop_.bpm * 0.25),
      intensity(intensity_),
      take(take_) {}

void FillWriter::merge(Track& part, int step, int vel, float offsetMs) const {
    const int v = clampVel(vel);
    if (Note* hit = hitAt(part, step, offsetMs)) {
        hit->vel = std::max(hit->vel, v);
        hit->ratchet = std::max(hit->ratchet, 1);
        return;
    }
    part.notes.emplace_back(step, v, step % 2 != 0 && offsetMs == 0.0f, offsetMs);
}

// Uses one draw at each intensity; a repeated entry doubles its odds. With 4-step beats and a
// 16-step bar the choices are 2, 4, 4, then 4, 6, 8, 8, then 8, 12, 16.
int FillWriter::fillLength() {
    const int e = std::max(beatSteps / 2, 1);
    std::vector<int> lengths;
    if (intensity <= 0) {
        lengths = {e, beatSteps, beatSteps};
    } else if (intensity == 1) {
        lengths = {beatSteps, beatSteps + e, 2 * beatSteps, 2 * beatSteps};
    } else {
        lengths = {2 * beatSteps, 3 * beatSteps, stepsPerBar};
    }
    const int entry = lengths[static_cast<std::size_t>(rng.next() % lengths.size())];
    return std::max(entry > stepsPerBar ? stepsPerBar : entry, 1);
}

void FillWriter::writeRun(Track& main, int lo, int hi, bool liveFeel, Track* other) {
    const int length = fillLength();
    const int y = end - length;
    // Weights follow the order of RunFigure. Without live feel the triplet weighs 0, and at
    // intensity 0 weight moves from DoublesUp towards Scattered.
    std::vector<double> weights{18, 22, 22, 14, liveFeel ? 12.0 : 0.0, 12};
    if (intensity == 0) {
        weights[Scattered] = 32.4;
        weights[DoublesUp] = 8.8;
    }
    const int figure = std::max(weightedIndex(rng, weights), 0);
    Track& target = figure == Scattered || other == nullptr ? main : *other;
    // Drawn even for figures that ignore it, so the stream advances equally up to here.
    const int contour = static_cast<int>(rng.next() & 3);
    const int diff = hi - lo;
    const int mid = lo + diff / 3;

    // Maps progress t from 0 to 1 to a velocity. With lo 60 and hi 100, Rising goes from 60 to 100
    // and Falling from 100 to about 72. Alternating moves even hits from 80 to 100 and odd ones
    // from 60 to about 74.
    auto contourVel = [&](double t, int index, int step, int c) {
        double raw = 0.0;
        switch (c) {
        case Rising: raw = t * diff + lo; break;
        case Falling: raw = (t * diff) * -0.7 + hi; break;
        case OnTheBeat: return (step - start) % beatSteps == 0 ? hi : mid;
        default:
            raw = index % 2 == 0 ? (t * 0.5 + 0.5) * diff + lo : t * (0.35 * diff) + lo;
            break;
        }
        return static_cast<int>(raw);
    };

    switch (figure) {
    case Scattered: {
        const int k = static_cast<int>(rng.next() % 3);
        std::vector<int> steps;
        for (int s = y; s < end; ++s) steps.push_back(s);
        // Shuffles the steps, then takes the first two to four of them, so no step repeats. A run
        // of 8 steps costs 7 draws.
        for (std::size_t j = steps.size(); j >= 2; --j) std::swap(steps[j - 1], steps[rng.next() % j]);
        steps.resize(std::min<std::size_t>(static_cast<std::size_t>(k) + 2, steps.size()));
        std::sort(steps.begin(), steps.end());
        const int m = static_cast<int>(steps.size());
        for (int q = 0; q < m; ++q) {
            // Starts 12 below lo and climbs by 0.6 of the span: three hits between 60 and 100 get
            // 48, 60 and 72.
            const int vel = static_cast<int>(q * (0.6 * diff) / std::max(m - 1, 1)) + lo - 12;
            merge(target, steps[static_cast<std::size_t>(q)], vel);
        }
        break;
    }
    case Straight: {
        const int n = end - y;
        for (int i = 0; i < n; ++i) {
            const double t = n < 2 ? 1.0 : static_cast<double>(i) / (n - 1);
            merge(target, y + i, contourVel(t, i, y + i, contour));
        }
        break;
    }
    case DoublesUp: {
        // With 4-step beats and 12 steps from 4 to 16, steps 4 and 6 are hit, then 8 to 11 singly,
        // then 12 to 15 with ratchet 2.
        const int h1 = std::max(end - beatSteps, y);
        const int h2 = std::max(h1 - beatSteps, y);
        const int n = end - y;
        for (int s = y; s < end; ++s) {
            const double t = n < 2 ? 1.0 : static_cast<double>(s - y) / (n - 1);
            const int v = static_cast<int>(t * diff + lo);
            if (s < h2) {
                // Raising v to 7 first keeps the softened velocity at 1 or more.
                if ((s - y) % 2 == 0) merge(target, s, std::min(std::max(v, 7) - 6, 127));
            } else if (s < h1) {
                merge(target, s, v);
            } else {
                mergeRatchet(*this, target, s, v, 0.0f, 2);
            }
        }
        break;
    }
    case RatchetRoll: {
        const int n = std::min(std::max(beatSteps / 2, 1), length);
        const int ratchet = rng.uniform() * 100.0 < 70.0 ? 2 : 3;
        for (int k = 0; k < n; ++k) {
            const double t = n == 1 ? 1.0 : static_cast<double>(k) / (n - 1);
            mergeRatchet(*this, target, end - n + k, static_cast<int>(t * (diff - 10) + (lo + 10)), 0.0f, ratchet);
        }
        // A run longer than the roll is announced by one soft hit at its start.
        if (y < end - n) merge(target, y, lo);
        break;
    }
    case Triplet: {
        const int n = end - y;
        // The beat test sees only the step, so a hit two thirds of a step after the beat would be
        // accented as well; Rising replaces it.
        const int c = contour == OnTheBeat ? Rising : contour;
        int q = 0;
        for (int s = y; s < end; s += 2) {
            for (int l = 0; l < 3; ++l, ++q) {
                // Spreads three hits over two steps, at 0, 2/3 and 4/3. At 125 ms a step, the
                // second sits about 83 ms after s and the third about 42 ms after s + 1.
                const double p = 2.0 * l / 3.0;
                const double whole = std::trunc(p);
                const int step = s + static_cast<int>(whole);
                const float offset = static_cast<float>((p - whole) * stepMs);
                const double t = n < 2 ? 1.0 : static_cast<double>(q) / ((n / 2) * 3 - 1);
                merge(target, step, contourVel(t, q, step, c), offset);
            }
        }
        break;
    }
    default: {
        // Leaves one or two steps silent before the next bar. When the gap is as long as the run,
        // no hit is written.
        const int gap = 1 + static_cast<int>(rng.next() & 1);
        const int span = end - gap - y;
        for (int s = y; s < end - gap; ++s) {
            const double t = span < 2 ? 1.0 : static_cast<double>(s - y) / (span - 1);
            merge(target, s, contourVel(t, s - y, s, contour));
        }
        // Earlier hits would otherwise sound in the gap; a MIDI-locked part keeps them.
        if (!target.lock_midi) removeHitsInRange(target, end - gap, end);
        break;
    }
    }
}

}  // namespace km
