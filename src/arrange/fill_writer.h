// The working record of one fill being written, its merge rules and the roll runs it writes at
// the end of a fill bar (six run figures, four velocity contours, lengths by intensity).
#pragma once

#include "model/loop.h"
#include "model/rng.h"

namespace km {

// Raises the hit at `step` with exactly `offsetMs` (velocity to the larger, ratchet to the
// larger, pitch to `pitch` when that is not 0), else appends one; swung only when it is a single
// stroke on an odd step without offset.
void mergeHit(Track& part, int step, int vel, float offsetMs = 0.0f, int ratchet = 1, int pitch = 0);

struct FillWriter {
    Loop& loop;
    Rng& rng;
    int stepsPerBar;  // at least 4
    int beatSteps;    // at least 2
    int start;        // first step of the fill bar
    int end;          // first step after it
    int loopSteps;
    double stepMs;
    int intensity;  // 0 subtle, 1 medium, 2 strong
    bool take;

    FillWriter(Loop& loop, Rng& rng, int start, int intensity, bool take);

    // The fill generator's merge: like `mergeHit` with ratchet 1, but an existing hit keeps its
    // pitch and a new one is swung on an odd step only without offset.
    void merge(Track& part, int step, int vel, float offsetMs = 0.0f) const;

    // One draw: a run length of the intensity, at most the bar, at least 1.
    int fillLength();

    // One roll run ending at the bar's end on `main` (or on `other` for the figures that may use
    // it), velocities lo..hi. The triplet figure only for live-feel families.
    void writeRun(Track& main, int lo, int hi, bool liveFeel, Track* other);
};

}  // namespace km
