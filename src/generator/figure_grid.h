// The grid a figure is laid on when it follows the loop's own meter: bar and beat lengths kept to
// workable sizes, the beat and off-beat positions of a bar; the length of one step and of a sound.
#pragma once

#include <vector>

namespace km {

struct Ctx;
struct Loop;
struct Track;

constexpr int kFewestGridBarSteps = 4;
constexpr int kFewestGridBeatSteps = 2;

struct FigureGrid {
    int barSteps = 16;  // at least 4
    int beatSteps = 4;  // at least 2
    int bars = 2;       // 0 or more

    int halfBeat() const { return beatSteps / 2; }
    int totalSteps() const { return barSteps * bars; }
    int stepOf(int bar, int position) const { return bar * barSteps + position; }
};

FigureGrid figureGrid(const Loop& loop);

// 0, B, 2B ... below the bar length.
std::vector<int> onBeatPositions(const FigureGrid& grid);
// B/2, B/2 + B ... below the bar length; empty when half a beat is a bar or more.
std::vector<int> offBeatPositions(const FigureGrid& grid);

// One sixteenth at the loop's tempo in milliseconds; a tempo outside 20..400 BPM is read at the
// nearest end of that range, so the length is always finite.
double stepLengthMs(const Loop& loop);

// How long the part's sound rings (its `end_ms` in the catalog); 0 when the catalog lacks it.
double soundEndMs(const Ctx& ctx, const Track& part);

}  // namespace km
