// Laying the hits of a loop on a sixteenth-step grid: the grid (offset, step length, swing) that
// the hits fit best, each hit's step, quieter hits looked for on empty steps, one hit per step,
// and each hit's end and 32-value spectrum.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/hit_detection.h"
#include "analysis/hit_spectra.h"
#include "analysis/loop_kit_records.h"

namespace km {

// Step n sits at offset + n x step, odd steps later by (2 x swing - 1) x step.
struct StepGrid {
    double offset = 0.0;  // seconds
    double step = 0.0;    // seconds
    float swing = 0.5f;

    double timeOf(std::int64_t n) const;
};

// The grid step nearest to a time (the earlier on ties) and its distance in seconds.
struct GridPlace {
    double distance;
    std::int64_t step;
};
GridPlace nearestGridStep(double t, const StepGrid& grid);

// What the grid search is told by the pass.
struct GridSearch {
    double stepSeconds = 0.125;  // one sixteenth at the pass's tempo
    bool wholeBars = false;      // then only that step length is tried
    int mode = 1;                // 2: every swing is tried
    float analysisSwing = 0.5f;
};

// The grid with the largest strength-weighted closeness of the hits (8 ms width); a swung grid
// must beat the best straight one by more than 4 %.
StepGrid fitStepGrid(const std::vector<LoopKitWorkHit>& hits, const GridSearch& search);

// The step of each hit (nearest grid step, the earlier on ties); with whole bars wrapped into
// `barsFound` bars; -1 outside the first `bars` bars.
void assignGridSteps(std::vector<LoopKitWorkHit>& hits, const StepGrid& grid, bool wholeBars, int barsFound, int bars);

// Strength-weighted closeness to the grid with a 12 ms width.
double gridCloseness(const LoopKitWorkHit& hit, const StepGrid& grid);

// Everything after the grid fit: steps, quiet hits on empty steps, one hit per step (in position
// order), ends, gaps and spectra. Returns the largest hit energy.
struct GridInputs {
    bool wholeBars = false;
    int barsFound = 1;
    int bars = 1;
};
double placeHitsOnGrid(std::vector<LoopKitWorkHit>& hits, const StepGrid& grid, const GridInputs& in,
                       const OnsetRow& onsets, const BandEnergies& bands, const std::vector<float>& mono, double rate);

}  // namespace km
