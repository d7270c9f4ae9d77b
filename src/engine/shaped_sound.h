// A part whose sound is processed plays a copy of its sample rendered once on the user-interface
// thread: pitch, decay, low and high cut, drive, a layered second sound, the forward cut of a
// forward hat and the reversing of the reverse parts. The audio thread and the offline render
// only read the finished channels. Shaped sounds are shared and never change once made; they are
// cached by a key built from every input of the render.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "model/loop.h"

namespace km {

struct ShapedSound {
    std::vector<float> left;
    std::vector<float> right;  // same length as left; a mono source fills both
    std::int32_t rate = 44100;  // the source sample's rate
    float gain = 1.0f;          // the source sample's normalising gain, not applied
    float peak = 0.0f;          // highest absolute value over both channels after shaping
    float leadMs = 0.0f;        // from the start of the sound to its hit moment
};

// Below these a setting leaves the sound as it is.
constexpr float kShapePitchMin = 0.01f;
constexpr float kShapeDecayKeep = 99.5f;
constexpr float kShapeLowpassOff = 19900.0f;
constexpr float kShapeHighpassOff = 21.0f;
constexpr float kShapeDriveMin = 0.5f;
constexpr float kShapeLayerGainMin = 0.5f;
constexpr float kShapePitchRange = 24.0f;

// Whether the part plays a shaped sound (reverb is a send, not shaping).
bool needsShaping(const Track& part);

// The cache key: every input of the render as text. Equal keys share one shaped sound.
std::string shapeKey(const Track& part);

// Renders the part's shaped sound; null when its sample is not in the catalog. A sound whose
// audio cannot be read, or a reverse part that cannot be placed, comes back with no channels.
std::shared_ptr<const ShapedSound> renderShapedSound(const Track& part, const Catalog& catalog);

// Seconds from the start of the part's sound to its hit moment: the shaped sound's lead, else
// the sample's pre-transient, else 0.
double partLeadSeconds(const Track& part, const Catalog& catalog, const ShapedSound* shaped);

}  // namespace km
