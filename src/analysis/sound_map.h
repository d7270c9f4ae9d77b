// The sound map: the sounds of one role category laid out on a square, dark to bright from left
// to right and short to long from bottom to top, so that the user can pick a sound by ear and
// position. Reads the shared catalog only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "catalog/sound_features.h"

namespace km {

class Catalog;

struct SoundMapPoint {
    std::string id;
    float x = 0.0f;  // brightness, scaled to 0..1 over the points
    float y = 0.0f;  // audible length, scaled to 0..1 over the points
    bool fromMySounds = false;
};

// A catalog entry whose audio is in memory or was measured before it was released.
bool hasSoundAudio(const Sample& entry);

// The centroid of the nine band shares on the band index scale, divided by 8: 0 dark, 1 bright.
float soundBrightness(const SoundFeatures& features);

// Points for the sounds of exactly `category` that the genre allows, that have audio and whose
// group no library folder rule set, in catalog order; at most `n` spread evenly over them
// (`n` 0: all). Features are computed for the kept sounds only.
std::vector<SoundMapPoint> soundMapPoints(const Catalog& catalog, const std::string& category,
                                          const std::string& genre, std::size_t n);

}  // namespace km
