// The 39 numbers that describe a one-shot's first half second after its attack: the spread of
// its energy over nine bands, how noisy and how long it is, how its level rises and falls, and
// how its spectrum moves from the first 25 ms to 120 ms and to 500 ms. Every comparison of two
// sounds by ear (classification, sound map, nearest sound, Loop to kit) uses them.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "catalog/sample.h"

namespace km {

constexpr std::size_t kSoundFeatureCount = 39;

// Indexes into the feature list.
constexpr std::size_t kFeatureBandShares = 0;     // 9 values: log10 share of each band + 0.0001
constexpr std::size_t kBandShareCount = 9;
constexpr std::size_t kFeatureZeroCrossings = 9;  // log10(crossings per second + 1)
constexpr std::size_t kFeatureDecayLength = 10;   // log10 of attack-to-end ms, at least 5
constexpr std::size_t kFeaturePeakFrame = 11;     // loudest 10 ms frame / 10
constexpr std::size_t kFeatureFall = 12;          // log10(level 100 ms after the peak / peak + 0.0001)
constexpr std::size_t kFeatureSpectra = 13;       // 3 windows x 8 cosine coefficients
constexpr std::size_t kFeatureSecondWindowShare = 37;
constexpr std::size_t kFeatureThirdWindowShare = 38;

struct SoundFeatures {
    std::array<float, kSoundFeatureCount> values{};

    std::vector<float> toVector() const { return {values.begin(), values.end()}; }
};

// One band-pass biquad (transposed direct form II, 0 dB peak gain).
struct BandFilter {
    BandFilter(double centreHz, double q, double sampleRate);
    double process(double x);

    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;
};

// The features of a sound with its audio; an entry whose audio was released gives its stored
// values (when there are exactly 39). A sound that cannot be measured gives 39 zeros.
SoundFeatures soundFeatures(const Sample& sample);

}  // namespace km
