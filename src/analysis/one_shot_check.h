// Whether a sound file is a single drum hit, and when not, why, in a short text the user sees
// next to the file ("Vocal", "Several hits (fill or loop)" ...). Combines the one-shot
// measurements with the sound's category, its group and the rulebook's one-shot guard, whose
// lists grant exceptions to particular groups. Pure; any thread.
#pragma once

#include <string>

#include "catalog/sample.h"

namespace km {

class Rules;

// The verdicts, in the order they are tested.
inline constexpr const char* kVerdictCorrupt = "Corrupt";
inline constexpr const char* kVerdictSilence = "Silence";
inline constexpr const char* kVerdictClipping = "Clipping";
inline constexpr const char* kVerdictFx = "FX / riser / reverse";
inline constexpr const char* kVerdictVocal = "Vocal";
inline constexpr const char* kVerdictTonal = "Tonal / melodic";
inline constexpr const char* kVerdictSeveralHits = "Several hits (fill or loop)";

// The shortest pitched time that makes a vocal: files and indexing use 120 ms, Loop to kit 60.
constexpr double kFileVocalMs = 120.0;
constexpr double kLoopKitVocalMs = 60.0;

// The longest usable hit of a category in ms; 12000 for cymbals and any unknown text.
double maxHitLengthMs(const std::string& category);

// The rules whose one-shot guard applies: the library-3 variant of `base` when it has one.
const Rules& oneShotGuardRules(const Rules& base);

// The verdict for a sound with its audio: empty for a usable one-shot, else a verdict above or
// "Too long for a <category in lower case with blanks>". Reads the two sides, the rate, the
// group, the low-band ratio and the pre-transient time; the guard of the process-wide rules.
std::string checkOneShot(const Sample& sample, const std::string& category, double vocalMs);
// The same with the guard of `guard` (the rules themselves, not their variant).
std::string checkOneShot(const Sample& sample, const std::string& category, double vocalMs, const Rules& guard);

}  // namespace km
