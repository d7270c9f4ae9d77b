// A 64-bit fingerprint of a sound's first two seconds: equal for two files that hold the same
// sound at another level, bit depth or format, or with silence in front of it.
#pragma once

#include <cstdint>

#include "catalog/sample.h"

namespace km {

constexpr std::uint64_t kFingerprintOffset = 0x14650fb0739d0383ull;
constexpr std::uint64_t kFingerprintPrime = 0x100000001b3ull;
constexpr int kFingerprintLevels = 31;           // quantisation steps on each side of zero
constexpr double kFingerprintReadRate = 11025.0;  // values read per second
constexpr double kFingerprintSpanSeconds = 2.0;
constexpr float kFingerprintStartShare = 0.001f;  // of the peak

// FNV-1a over the quantised mid signal; 0 for no audio, silence or no rate. A catalog entry whose
// audio was released gives its stored fingerprint.
std::uint64_t soundFingerprint(const Sample& sample);

}  // namespace km
