// The pitch of a one-shot and the name of a note: tonal drums are shown with their note and
// tuned to a loop's root. Pure; any thread.
#pragma once

#include <string>

#include "catalog/sample.h"

namespace km {

// log2 over the deterministic natural logarithm, in two parts of 1/ln 2 for the last bits.
double pitchLog2(double x);

// The fundamental in Hz from 40 to 280 ms after the attack, searched between about 30 and
// 900 Hz; 0 when the sound is too short, too quiet or not periodic enough.
float estimatePitchHz(const Sample& sample);

// "A4" for 440 Hz (C4 = MIDI note 60); empty for 0, negative, NaN or a note outside 0..127.
std::string pitchNoteName(float hz);

}  // namespace km
