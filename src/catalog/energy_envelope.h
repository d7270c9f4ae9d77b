// Where a one-shot is really audible: the active range of a short-window RMS envelope, and its
// length in milliseconds. The catalog stores each sound's active length when it releases the
// sound's audio, so most callers read the stored value instead.
#pragma once

#include <cstdint>

#include "catalog/sample.h"

namespace km {

// Envelope windows: 2 ms long, one every 1 ms.
constexpr double kEnvelopeWindowSeconds = 0.002;
constexpr double kEnvelopeHopSeconds = 0.001;
// Nothing at or below -72 dBFS counts as sound; the active range lies within 43 dB of the peak.
constexpr double kEnvelopeSilenceFloor = 0.00025118864;
constexpr double kEnvelopeRelativeThreshold = 0.0070794578;

// The active range [first, last) of the louder side's envelope; false (and 0, 0) when the
// buffer is empty, the rate below 1 or the sound silent. `right` may be null: then the left side
// stands for both.
bool energyEnvelope(const float* left, const float* right, std::uint64_t frames, std::int32_t sampleRate,
                    std::uint64_t& first, std::uint64_t& last);

// The active range in milliseconds; 0 when there is none.
double activeLengthMs(const float* left, const float* right, std::uint64_t frames, std::int32_t sampleRate);

// A catalog entry's audible length: its stored value when known, else measured from its audio.
double sampleActiveMs(const Sample& entry);

}  // namespace km
