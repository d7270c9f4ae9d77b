// Tuning the tonal drum parts to the loop's key: a kick whose file names another note may trade
// its sound for one of its group named in the key, and kick, percussion and tom parts get the
// pitch that brings their note to the key root. Runs on the user-interface thread after every
// change that can touch the loop's sounds; changes nothing while the loop has no key.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "model/loop.h"

namespace km {

class Catalog;

// Estimated pitch in Hz by sound id, measured once and kept across catalogs; 0 for a sound
// that is not in the catalog or cannot be read.
using PitchCache = std::map<std::string, float>;

// Detected pitches count only strictly inside this range.
constexpr float kKeyFitLowestHz = 20.0f;
constexpr float kKeyFitHighestHz = 5000.0f;

// Fits every part of `loop` to its "key_root" (nothing when it is below 0).
void resolvePartSounds(Loop& loop, const Catalog& catalog, PitchCache& pitchCache);

// The pitch in semitones that brings a sound to key `keyRoot`: from the pitch class its name
// gives (-1 for none) unless the detected `hz` disagrees by more than a semitone, else from
// `hz`. False when neither can be used (the part's pitch then stays).
bool keyFitPitch(std::int32_t keyRoot, std::int32_t namedClass, float hz, float& pitch);

}  // namespace km
