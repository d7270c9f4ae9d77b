#include "analysis/hit_spectra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/one_shot_sounds.h"

namespace {

// Band energies of `frames` frames where every band holds the same row.
km::BandEnergies sameRowBands(const std::vector<float>& row) {
    km::BandEnergies b;
    b.frames = static_cast<std::int32_t>(row.size());
    for (int band = 0; band < km::kEnergyBands; ++band) b.values.insert(b.values.end(), row.begin(), row.end());
    return b;
}

TEST(HitSpectra, BandEnergiesFramesAndBandOfASine) {
    km::BandEnergies bands;
    km::bandEnergies(bands, std::vector<float>(999, 0.5f), 1000000.0);
    EXPECT_EQ(bands.frames, 0);
    EXPECT_TRUE(bands.values.empty());

    // A 1 kHz sine lands in the band whose centre is nearest 1 kHz (band 8: 40 x 400^(8.5/16)).
    const std::vector<float> tone = kmtest::decayingTone(1000.0, 0.2, 0.0);
    km::bandEnergies(bands, tone, kmtest::kShotRate);
    ASSERT_EQ(bands.frames, 200);
    int loudest = 0;
    for (int b = 1; b < km::kEnergyBands; ++b)
        if (bands.band(b)[150] > bands.band(loudest)[150]) loudest = b;
    EXPECT_EQ(loudest, 8);
}

TEST(HitSpectra, MixToMonoReadsTheLeftWhereTheRightEnds) {
    km::Sample s;
    s.left = {1.0f, 0.5f, std::numeric_limits<float>::quiet_NaN(), 9.0f};
    s.right = {0.0f};
    std::vector<float> mono;
    km::mixToMono(mono, s);
    EXPECT_EQ(mono, (std::vector<float>{0.5f, 0.5f, 0.0f, 4.0f}));
    km::mixToMono(mono, s, 2);
    EXPECT_EQ(mono.size(), 2u);
}

TEST(HitSpectra, OnsetAtTheStartKeepsEveryBinWithoutPreLevel) {
    const km::BandEnergies bands = sameRowBands(std::vector<float>(100, 1.0f));
    km::HitSpectrum out{};
    km::HitSpectrumFlags flags{};
    double share = 0.0;
    km::hitSpectrum(bands, 0, false, out, false, &flags, &share, km::kLibraryReading);
    for (int j = 0; j < 16; ++j) EXPECT_FLOAT_EQ(out[j], 15.0f);
    for (int j = 16; j < 32; ++j) EXPECT_FLOAT_EQ(out[j], 30.0f);
    for (bool f : flags) EXPECT_TRUE(f);
    EXPECT_DOUBLE_EQ(share, 1.0);
}

TEST(HitSpectra, WrapReadsThePreLevelFromTheLoopsEnd) {
    // Frames g-25 .. g-1 and 0 .. 2 hold 1, frames 5.. hold 10: with wrap the pre level is 1,
    // without it only frames 0..2 exist before s = 5 (also 1); frame 3..4 hold 50 and are not read.
    std::vector<float> row(200, 0.0f);
    for (int j = 175; j < 200; ++j) row[j] = 1.0f;
    for (int j = 0; j < 3; ++j) row[j] = 1.0f;
    row[3] = row[4] = 50.0f;
    for (int j = 5; j < 50; ++j) row[j] = 10.0f;
    const km::BandEnergies bands = sameRowBands(row);
    km::HitSpectrum out{};
    km::hitSpectrum(bands, 5, true, out, false, nullptr, nullptr, km::kLibraryReading);
    EXPECT_FLOAT_EQ(out[0], 150.0f - 1.5f * 15.0f);
    EXPECT_FLOAT_EQ(out[16], 300.0f - 1.5f * 30.0f);

    // Near the end the attack wraps to the start.
    std::vector<float> end(100, 0.0f);
    for (int j = 0; j < 10; ++j) end[j] = 2.0f;
    km::hitSpectrum(sameRowBands(end), 95, true, out, true, nullptr, nullptr, km::kLibraryReading);
    EXPECT_FLOAT_EQ(out[0], 2.0f * 10.0f);
    km::hitSpectrum(sameRowBands(end), 95, false, out, true, nullptr, nullptr, km::kLibraryReading);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
}

TEST(HitSpectra, AttackOnlyAndSkippedLowBands) {
    const km::BandEnergies bands = sameRowBands(std::vector<float>(100, 1.0f));
    km::HitSpectrum out{};
    km::HitSpectrumFlags flags{};
    km::hitSpectrum(bands, 0, false, out, true, &flags, nullptr, km::kRelaxedReading);
    for (int j = 0; j < 32; ++j) {
        const bool kept = j < 16 && j >= 8;
        EXPECT_EQ(flags[j], kept) << j;
        EXPECT_FLOAT_EQ(out[j], kept ? 15.0f : 0.0f) << j;
    }
}

TEST(HitSpectra, BinsThatDoNotStandOutAreDropped) {
    // A steady level: the attack sum equals 15 x pre, below 2.5 x base, and the base is above
    // the floor: no bin is kept.
    std::vector<float> row(200, 1.0f);
    km::HitSpectrum out{};
    km::HitSpectrumFlags flags{};
    double share = 1.0;
    km::hitSpectrum(sameRowBands(row), 100, false, out, false, &flags, &share, km::kLibraryReading);
    for (int j = 0; j < 32; ++j) EXPECT_FALSE(flags[j]);
    EXPECT_DOUBLE_EQ(share, 0.0);
}

TEST(HitSpectra, SliceFadesClampsAndMeasures) {
    km::Sample source;
    source.sample_rate = 12000;
    source.left.assign(1000, 2.0f);
    source.left[500] = std::numeric_limits<float>::infinity();
    source.right.assign(100, 0.25f);  // shorter than the cut's end: the cut copies its left
    km::Sample cut;
    km::sliceSample(cut, source, 400, 5000);
    ASSERT_EQ(cut.left.size(), 600u);  // the end is limited to the source
    EXPECT_EQ(cut.right, cut.left);
    EXPECT_EQ(cut.bits, 24);
    EXPECT_EQ(cut.channels, 2);
    EXPECT_EQ(cut.sample_rate, 12000);
    EXPECT_DOUBLE_EQ(cut.length_ms, 50.0);
    // fade-in over min(150, 8) samples, fade-out over min(200, 72)
    EXPECT_FLOAT_EQ(cut.left[0], 0.0f);
    EXPECT_FLOAT_EQ(cut.left[3], 3.0f / 8.0f);
    EXPECT_FLOAT_EQ(cut.left[8], 1.0f);
    EXPECT_FLOAT_EQ(cut.left[100], 0.0f);  // the infinity
    EXPECT_FLOAT_EQ(cut.left[599], 0.0f);
    EXPECT_FLOAT_EQ(cut.left[599 - 36], 0.5f);
    EXPECT_FLOAT_EQ(cut.peak, 1.0f);

    km::sliceSample(cut, source, 900, 900);
    EXPECT_TRUE(cut.left.empty());
    EXPECT_EQ(cut.sample_rate, 12000);
}

}  // namespace
