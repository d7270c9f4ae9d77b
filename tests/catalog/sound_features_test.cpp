#include "catalog/sound_features.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "model/det_log10.h"
#include "catalog/sound_fingerprint.h"
#include "model/det_math.h"
#include "model/sha.h"
#include "support/audio_fixtures.h"

namespace {

constexpr int kFeatureRate = 44100;

km::Sample soundOf(std::vector<float> side, int rate = kFeatureRate) {
    km::Sample sound;
    sound.sample_rate = rate;
    sound.left = std::move(side);
    sound.right = sound.left;
    sound.measure();
    return sound;
}

std::vector<float> sineWave(double hz, double seconds, int rate = kFeatureRate) {
    std::vector<float> side(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < side.size(); ++i)
        side[i] = static_cast<float>(0.5 * km::detSin(6.283185307179586 * hz * static_cast<double>(i) / rate));
    return side;
}

bool allZero(const km::SoundFeatures& features) {
    return std::all_of(features.values.begin(), features.values.end(), [](float v) { return v == 0.0f; });
}

std::size_t loudestBand(const km::SoundFeatures& features) {
    const auto begin = features.values.begin() + km::kFeatureBandShares;
    return static_cast<std::size_t>(std::max_element(begin, begin + km::kBandShareCount) - begin);
}

TEST(SoundFeatures, AReleasedEntryGivesItsStoredValuesOnlyWhenThereAre39) {
    km::Sample entry;
    entry.pcm_released = true;
    for (int i = 0; i < 39; ++i) entry.features.push_back(static_cast<float>(i) * 0.5f);
    EXPECT_EQ(km::soundFeatures(entry).toVector(), entry.features);
    entry.features.pop_back();
    EXPECT_TRUE(allZero(km::soundFeatures(entry)));
}

TEST(SoundFeatures, SoundsThatCannotBeMeasuredGiveZeros) {
    km::Sample noRate = soundOf(sineWave(200, 0.1));
    noRate.sample_rate = 0;
    EXPECT_TRUE(allZero(km::soundFeatures(noRate)));
    km::Sample lateAttack = soundOf(sineWave(200, 0.1));
    lateAttack.attack_ms = 100.0;  // at the last frame or beyond
    EXPECT_TRUE(allZero(km::soundFeatures(lateAttack)));
    EXPECT_TRUE(allZero(km::soundFeatures(soundOf(std::vector<float>(4410, 0.0f)))));
}

TEST(SoundFeatures, BandSharesFollowThePitch) {
    EXPECT_EQ(loudestBand(km::soundFeatures(soundOf(sineWave(60, 0.3)))), 0u);
    EXPECT_EQ(loudestBand(km::soundFeatures(soundOf(sineWave(1000, 0.3)))), 4u);
    EXPECT_EQ(loudestBand(km::soundFeatures(soundOf(sineWave(8000, 0.3)))), 7u);
}

TEST(SoundFeatures, NoiseLengthAndLevelShape) {
    const km::Sample sound = soundOf(sineWave(500, 0.3));
    const km::SoundFeatures features = km::soundFeatures(sound);
    // About 1000 crossings a second over the first half second (the sound lasts 0.3 s).
    EXPECT_NEAR(features.values[km::kFeatureZeroCrossings], std::log10(1000.0 + 1.0), 0.01);
    EXPECT_FLOAT_EQ(features.values[km::kFeatureDecayLength],
                    static_cast<float>(km::detLog10(std::max(sound.end_ms - sound.attack_ms, 5.0))));
    EXPECT_EQ(features.values[km::kFeaturePeakFrame], 0.0f);  // the first frame is as loud as any
    // Silent 100 ms after its loudest frame: log10(0 + 0.0001).
    EXPECT_FLOAT_EQ(km::soundFeatures(soundOf(sineWave(500, 0.05))).values[km::kFeatureFall], -4.0f);
}

TEST(SoundFeatures, ANegativeFirstSampleCountsAsACrossing) {
    const km::SoundFeatures features = km::soundFeatures(soundOf(std::vector<float>(4410, -0.5f)));
    EXPECT_FLOAT_EQ(features.values[km::kFeatureZeroCrossings], static_cast<float>(km::detLog10(1.0 / 0.1 + 1.0)));
}

TEST(SoundFeatures, AShortSoundHasEmptyLaterWindows) {
    // 10 ms long: the second and third windows hold no frames, so every band's log share there
    // is log10(1e-6) = -6 and the first cosine coefficient is -6.
    const km::SoundFeatures features = km::soundFeatures(soundOf(sineWave(2000, 0.01)));
    EXPECT_NEAR(features.values[km::kFeatureSpectra + 8], -6.0f, 1e-5);
    EXPECT_NEAR(features.values[km::kFeatureSpectra + 16], -6.0f, 1e-5);
    for (std::size_t j = 1; j < 8; ++j) EXPECT_NEAR(features.values[km::kFeatureSpectra + 8 + j], 0.0f, 1e-5);
    EXPECT_LT(features.values[km::kFeatureSecondWindowShare], 0.0f);
    EXPECT_EQ(features.values[km::kFeatureSecondWindowShare], features.values[km::kFeatureThirdWindowShare]);
}

// Pins the features and the fingerprint of a synthesized kick, so that any change to their
// arithmetic (and so to every stored catalog) shows here.
TEST(SoundFeatures, FeaturesAndFingerprintOfASynthesizedKick) {
    km::Sample kick = soundOf(kmtest::drumHit(kFeatureRate, 0.01, 0.5, 55, 42));
    const std::vector<float> features = km::soundFeatures(kick).toVector();
    ASSERT_EQ(features.size(), km::kSoundFeatureCount);
    EXPECT_EQ(km::sha256Hex(features.data(), features.size() * sizeof(float)), "f28f40d48cdc84ba8528e456c003e41c28a223ca2e49b547091efcef8b93187d");
    EXPECT_EQ(km::soundFingerprint(kick), 0x2ff5d08072b69f71ull);
    EXPECT_EQ(features[0], -0.118096627f);
    EXPECT_EQ(features[km::kFeatureDecayLength], 2.43030477f);
    EXPECT_EQ(features[km::kFeatureFall], -1.10132217f);
}

TEST(BandFilter, CentresAboveTheLimitMoveBelowIt) {
    // A filter at 0.45 x rate passes a tone there at full level (0 dB peak gain).
    const double rate = 22050.0;
    km::BandFilter filter(0.45 * rate, 1.2, rate);
    double peak = 0.0;
    for (int i = 0; i < 22050; ++i) {
        const double y = filter.process(km::detSin(6.283185307179586 * 0.45 * static_cast<double>(i)));
        if (i > 11025) peak = std::max(peak, std::fabs(y));
    }
    EXPECT_NEAR(peak, 1.0, 0.01);
}

}  // namespace
