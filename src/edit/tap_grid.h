// Tap-to-build's plain data: the tap record, the three pads and how parts and MIDI notes map onto
// them, the analysis that puts one take of taps on a common beat timeline, and the tap grid that
// folds the analysed taps onto one bar per pad. Steps are sixteenths: a beat has 4.
#pragma once

#include <cstdint>
#include <vector>

#include "model/loop.h"

namespace km {

constexpr int kTapPadCount = 3;
constexpr int kTapGridMaxSteps = 32;
constexpr int kTapGridDefaultSteps = 16;
// The analysis looks at the last eight bars of a take and at most this many taps of them.
constexpr int kTapTakeBars = 8;
constexpr std::size_t kTapTakeMaxTaps = 512;

struct Tap {
    std::int32_t pad = 0;  // 0 kick, 1 clap/snare, 2 hats; anything else is unusable
    double beat = 0.0;     // quarter notes on the transport's timeline; NaN without one
    double time = 0.0;     // seconds on the monotonic clock
};

struct TapGrid {
    std::int32_t stepsPerBar = kTapGridDefaultSteps;
    // Per pad and step: the share of the pad's bars (first to last tapped) in which the step was hit.
    float weight[kTapPadCount][kTapGridMaxSteps] = {};
    bool hasTaps[kTapPadCount] = {};
    std::int32_t tapCount = 0;  // taps placed, repeats on one bar and step each counted
};

// "Kick", "Clap / snare", "Hats"; "" for any other value.
const char* tapPadName(int pad);

// The pad a MIDI note taps: below 37 the kick, 37..41 clap/snare, 42 and up the hats; -1 from 128.
int tapPadOfNote(unsigned note);

// One pad per part in part order (-1: none). A pad no part takes by its role goes to the
// percussion parts of its band (low 0, mid 1, high 2).
std::vector<int> tapPadOfParts(const Loop& loop);

// The usable taps of one take on one timeline starting in bar 0: timed by the clock at `tempo`
// when the earliest tap has no beat, else by their beats; the last eight bars, at most 512 taps.
// Empty for steps per bar outside 2..32 or, when timed by the clock, a tempo outside 20..400.
std::vector<Tap> analyseTaps(const std::vector<Tap>& taps, double tempo, int stepsPerBar);

// Analysed taps folded onto one bar of `stepsPerBar` steps (clamped to 2..32; outside that range
// the grid stays empty).
TapGrid buildTapGrid(const std::vector<Tap>& analysed, int stepsPerBar);

// Stable sorts by time and by beat: taps with equal keys keep their order of recording.
void sortTapsByTime(Tap* first, Tap* last);
void sortTapsByBeat(Tap* first, Tap* last);

}  // namespace km
