// PUMP (sidechain ducking) as pure functions: where a part's ducks are triggered, how deep they
// go, and the gain at any moment. The audio engine evaluates the four gain functions per frame, so
// they take plain arrays and allocate nothing; the offline render uses the per-frame curves.
// Positions are in beats within the loop unless a name says seconds.
#pragma once

#include <cstddef>
#include <vector>

#include "model/pump_shape.h"
#include "model/loop.h"

namespace km {

// Loop length in beats: a step is always a quarter of a beat.
double loopLengthBeats(const Loop& loop);

// Where a hit sits in beats: its step, nudge and swing (not wrapped).
double hitPositionBeats(const Loop& loop, const Note& note);

// A position reduced into [0, loopBeats).
double wrapIntoLoop(double position, double loopBeats);

// True when the loop ducks per part and this part's PUMP is on with a depth above 0 (never a kick).
bool isPartDucked(const Loop& loop, const Track& part);

// The part's PUMP amount scaled by the loop's processing scale: 0..1.
float partDuckDepth(const Loop& loop, const Track& part);

// Positions of the hits of every unmuted kick part, wrapped into the loop, ascending.
std::vector<double> kickStepTimes(const Loop& loop);

// Where the part's ducks start: on the kick positions (mode 1) or on every beat, shifted by the
// phase (ignored by the duck-length shape), wrapped, ascending.
std::vector<double> duckTriggerTimes(const PumpSettings& settings, const std::vector<double>& kicks, double loopBeats);

// Gain at `position` of a lane whose ducks start at `triggers` (ascending, within the loop).
float syncedDuckGain(const double* triggers, std::size_t count, double loopBeats, double position, float depth,
                     float releaseBeats, int curve, double secondsPerBeat, int shape);

// syncedDuckGain at start + f x perFrame for each of `frames` frames, into `out`: the same values,
// for the audio engine's lanes, without a search of the triggers at every frame.
void syncedDuckGains(const double* triggers, std::size_t count, double loopBeats, double start, double perFrame,
                     int frames, float depth, float releaseBeats, int curve, double secondsPerBeat, int shape,
                     float* out);

// The duck-length shape: gain `sinceSeconds` after a trigger, `untilSeconds` before the next one.
float duckShape(double sinceSeconds, double untilSeconds, float depth, double releaseSeconds, int curve);

// Gain of a duck started off the grid (a DAW note), `sinceBeats` after it; no pre-dip.
float triggeredDuckGain(double sinceBeats, float depth, float releaseBeats, int curve, int shape,
                        double secondsPerBeat);

// One gain per frame of the part's own ducking over the loop; all 1 when the part is not ducked.
std::vector<float> partDuckCurve(const Loop& loop, const Track& part, double sampleRate, std::size_t frames);

// Onsets in seconds of the hits of every unmuted kick part, ascending.
std::vector<double> kickTimes(const Loop& loop);

// Gain of global PUMP at `position` (units of `secondsPerUnit` seconds) over a cycle of `length`
// units with kicks at `kicks` (ascending, within the cycle).
float globalPumpGain(double position, const double* kicks, std::size_t count, double length,
                     double secondsPerUnit, float amountPct, double stepSeconds);

// globalPumpGain at start + f x perFrame for each of `frames` frames, into `out`: the same values,
// for the audio engine, without a search of the kicks and an exponential at every frame.
void globalPumpGains(double start, double perFrame, int frames, const double* kicks, std::size_t count, double length,
                     double secondsPerUnit, float amountPct, double stepSeconds, float* out);

// One gain per frame of global PUMP over the loop, from the loop's sidechain amount.
std::vector<float> applyGlobalPump(const Loop& loop, double sampleRate, std::size_t frames);
// The same into `gains`, whose memory is used again.
void applyGlobalPump(const Loop& loop, double sampleRate, std::size_t frames, std::vector<float>& gains);

}  // namespace km
