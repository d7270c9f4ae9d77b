// Drum loops made by code for the loop analysis: hits placed on a 16th grid at a known tempo,
// with a known swing and per-step timing, so a test knows the answer the analysis should find.
#pragma once

#include <cstdint>
#include <vector>

#include "catalog/sample.h"

namespace kmtest {

struct DrumLoopSpec {
    double bpm = 120.0;
    int bars = 1;
    double swing = 0.5;  // where the second and fourth 16th of a beat fall within their 8th
    int rate = 44100;
    double tailSeconds = 0.0;  // extra length after the last bar (0: exactly the bars)
    // 16 steps of one bar: the level of the hit on each 16th (0 = none).
    std::vector<float> stepLevels = std::vector<float>(16, 0.0f);
    // 16 steps of one bar: each hit moved by this many ms (empty = none).
    std::vector<double> stepShiftMs;
    bool kickOnBeats = true;  // a low kick on every beat on top of the steps
};

// Four on the floor with 16th hats, the off-beats of each 8th a little softer.
DrumLoopSpec houseLoop(double bpm, int bars, double swing = 0.5);

// Both sides of the loop at its sample rate (mono: the two sides are the same).
km::Sample renderDrumLoop(const DrumLoopSpec& spec);

}  // namespace kmtest
