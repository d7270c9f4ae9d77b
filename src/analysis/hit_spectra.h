// The signal steps Loop to kit shares with its reference set of library sounds: the mono mix,
// sixteen band energies per millisecond, the 32-value spectrum of one hit (attack and tail
// energy of each band above the level before it), and a measured sound cut out of a longer one.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "analysis/loop_kit_records.h"
#include "catalog/sample.h"

namespace km {

constexpr int kEnergyBands = 16;

// 16 rows of `frames` 1 ms values: band b, frame j at b x frames + j.
struct BandEnergies {
    std::int32_t frames = 0;
    std::vector<float> values;

    const float* band(int b) const { return values.data() + static_cast<std::size_t>(b) * frames; }
};

// The first min(n, left length) frames as (left + right) x 0.5, non-finite as 0, within -4..4.
void mixToMono(std::vector<float>& out, const Sample& sound,
               std::uint64_t n = std::numeric_limits<std::uint64_t>::max());

// Band-pass energies (Q 2, centres 48 Hz to 13.3 kHz on a log scale), mean square per 1 ms.
void bandEnergies(BandEnergies& out, const std::vector<float>& mono, double rate);

// How the bins of a hit spectrum are kept: a bin stands out when its raw sum reaches
// keep x its pre-hit base (or the base is negligible), and is then read as raw - subtract x base.
struct HitSpectrumReading {
    double keep = 2.5;
    double subtract = 1.5;
    int skipLow = 0;  // the lowest bands of both halves ignored
};
constexpr HitSpectrumReading kLibraryReading{2.5, 1.5, 0};
constexpr HitSpectrumReading kRelaxedReading{1.4, 1.0, 8};

// The spectrum of the hit whose onset is frame `s`; with `wrap` the frames are read around the
// loop's end. `flags` and `share` may be null.
void hitSpectrum(const BandEnergies& bands, std::int32_t s, bool wrap, HitSpectrum& out, bool attackOnly,
                 HitSpectrumFlags* flags, double* share, const HitSpectrumReading& reading);

// Frames [first, end) of `source` as a measured stereo 24-bit sound with short fades, values
// within -1..1; nothing but the rate when the range is empty.
void sliceSample(Sample& out, const Sample& source, std::uint64_t first, std::uint64_t end);

}  // namespace km
