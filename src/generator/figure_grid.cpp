/*
 * Derives from a loop and a part the measures a figure is laid out with. Loop values are clamped
 * first, which keeps the strides and the tempo division valid. The grid from figureGrid then feeds
 * both position lists.
 */
#include "generator/figure_grid.h"

#include <algorithm>

#include "catalog/sample.h"
#include "generator/catalog_sound.h"
#include "generator/ctx.h"
#include "model/loop.h"
#include "model/tempo.h"

namespace km {

namespace {
std::vector<int> positionsFrom(int first, const FigureGrid& grid) {
    std::vector<int> positions;
    // Ends only while beatSteps is positive; figureGrid guarantees that, a grid filled by hand
    // must too.
    for (int p = first; p < grid.barSteps; p += grid.beatSteps) positions.push_back(p);
    return positions;
}
}  // namespace

FigureGrid figureGrid(const Loop& loop) {
    FigureGrid grid;
    grid.barSteps = std::max(loop.steps_per_bar, kFewestGridBarSteps);
    grid.beatSteps = std::max(loop.beat_steps, kFewestGridBeatSteps);
    grid.bars = std::max(loop.bars, 0);
    return grid;
}

std::vector<int> onBeatPositions(const FigureGrid& grid) { return positionsFrom(0, grid); }

// Bars of 16 with beats of 4 give 2, 6, 10 and 14; a beat of 3 starts at 1, as the half rounds
// down.
std::vector<int> offBeatPositions(const FigureGrid& grid) { return positionsFrom(grid.halfBeat(), grid); }

double stepLengthMs(const Loop& loop) {
    constexpr double kMsPerMinute = 60000.0;
    constexpr double kBeatsPerStep = 0.25;
    const double bpm = static_cast<double>(loop.bpm);
    // A NaN tempo reads as the slowest one.
    const double kept = bpm >= kMinBpm ? std::min(bpm, static_cast<double>(kMaxBpm)) : static_cast<double>(kMinBpm);
    // At 120 BPM a beat lasts 500 ms and a step 125 ms.
    return kMsPerMinute / kept * kBeatsPerStep;
}

double soundEndMs(const Ctx& ctx, const Track& part) {
    const Sample* sound = catalogSound(ctx, part.sample);
    return sound != nullptr ? sound->end_ms : 0.0;
}

}  // namespace km
