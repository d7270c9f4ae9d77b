// The fixed shape of PUMP (sidechain ducking): the three curve presets and the envelope values of
// the duck-length form. The rulebook's PUMP sections must agree with these.
#pragma once

namespace km {

// One point of a curve preset: normalised time and gain (0 fully ducked, 1 full level).
struct CurvePoint {
    float x = 0.0f;
    float y = 0.0f;
};

constexpr int kCurvePresetPoints = 5;
constexpr int kCurveTight = 0;
constexpr int kCurveSmooth = 1;
constexpr int kCurvePump = 2;

// The points of preset `curve` (1 smooth, 2 pump, anything else tight); sets `count` to 5.
const CurvePoint* sidechainCurvePreset(int curve, int& count);

// Duck-length form: the duck lasts between these many beats (single precision on purpose: the
// engine holds a part's duck length in floats).
constexpr float kDuckLengthMinBeats = 1.0f / 6.0f;
constexpr float kDuckLengthMaxBeats = 0.7f;
constexpr float kDuckLengthDefaultBeats = 1.0f / 6.0f;
// Gain left at the key hit, as a fraction of full level.
constexpr double kDuckFloorAtKey = 0.05;
// The level starts gliding down this long before the next key hit.
constexpr double kDuckPreDipMs = 2.5;
// Longest fall from full level to the floor after the key hit.
constexpr double kDuckFallMs = 3.0;
// Smoothing of a duck keyed by an outside MIDI note.
constexpr double kDuckExternalMidiSmoothMs = 2.0;

}  // namespace km
