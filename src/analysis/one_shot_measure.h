// What the one-shot check needs to know about a sound, measured in one pass over at most 8 s:
// how much of it is clipped, where it starts, peaks and ends, whether a second hit follows the
// first, and whether it carries a steady, a voice-like or a gliding pitch.
#pragma once

#include <cstdint>

#include "catalog/sample.h"

namespace km {

// The sample rates a one-shot is measured at.
constexpr std::int32_t kOneShotLowestRate = 8000;
constexpr std::int32_t kOneShotHighestRate = 768000;

// Below any level a real later hit reaches relative to the attack.
constexpr double kNoLaterHitDb = -99.0;

struct OneShotMeasures {
    std::int32_t hits = 0;        // 1 for the first hit, plus each later one found
    double peakOffsetMs = 0.0;    // onset to the loudest 5 ms frame
    double lengthMs = 0.0;        // onset to the end of the last frame within 60 dB of the loudest
    double pitchedMs = 0.0;       // pitched 20 ms frames x 20
    double pitchHz = 0.0;         // median frame pitch
    double pitchSpread = 0.0;     // median distance of the frame pitches from their median, semitones
    double pitchRange = 0.0;      // highest minus lowest frame pitch, semitones
    bool glidesDown = false;      // falls steadily by half a semitone or more
    double clippedShare = 0.0;    // of the audible samples, those in runs at the ceiling
    double formantShare = 0.0;    // pitched frames with a formant-like peak in their harmonics
    double upperShare = 0.0;      // harmonic energy above the second harmonic (70..700 Hz frames)
    double laterLevelDb = kNoLaterHitDb;  // loudest later hit relative to the attack
    double laterTimeMs = 0.0;     // onset to that hit
    double dipDb = 0.0;           // quietest frame between the onset and that hit, relative to the attack
    bool laterBandChanged = false;  // that hit rises most in another band than the attack's
};

// Reads the two sides and the rate only. A rate outside 8000..768000, no audio or silence gives
// the defaults; non-finite samples count as 0.
OneShotMeasures oneShotFeatures(const Sample& sample);

}  // namespace km
