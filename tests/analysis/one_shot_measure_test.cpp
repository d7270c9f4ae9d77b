#include "analysis/one_shot_measure.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/audio_fixtures.h"
#include "support/one_shot_sounds.h"

namespace {

using kmtest::measuredSound;

// Two equal noise bursts `apartSeconds` apart; the second one `gain` times as loud.
km::Sample twoBursts(double apartSeconds, float gain = 1.0f) {
    std::vector<float> audio = kmtest::noiseHit(0.04, 80.0, 11);
    std::vector<float> second = kmtest::noiseHit(0.04, 80.0, 11);
    for (float& x : second) x *= gain;
    kmtest::mixAt(audio, second, apartSeconds);
    kmtest::mixAt(audio, std::vector<float>(4410, 0.0f), apartSeconds + 0.04);
    return measuredSound(audio);
}

TEST(OneShotMeasure, ASingleKickIsOneHit) {
    const km::OneShotMeasures m = km::oneShotFeatures(kmtest::demoVoice("KICK", "Kick_House_Classic"));
    EXPECT_EQ(m.hits, 1);
    EXPECT_EQ(m.laterLevelDb, km::kNoLaterHitDb);
    EXPECT_EQ(m.laterTimeMs, 0.0);
    EXPECT_GT(m.lengthMs, 100.0);
    EXPECT_LT(m.peakOffsetMs, 30.0);
}

TEST(OneShotMeasure, LaterHitsAndTheGapBeforeThem) {
    const km::OneShotMeasures apart = km::oneShotFeatures(twoBursts(0.2));
    EXPECT_EQ(apart.hits, 2);
    EXPECT_NEAR(apart.laterLevelDb, 0.0, 1.5);
    EXPECT_NEAR(apart.laterTimeMs, 200.0, 10.0);
    EXPECT_LT(apart.dipDb, -60.0);
    EXPECT_FALSE(apart.laterBandChanged);  // the same noise rises in the same band

    // Within 80 ms of the first, the second burst is part of the same hit.
    EXPECT_EQ(km::oneShotFeatures(twoBursts(0.06)).hits, 1);
    // A flam whose second stroke is more than 6 dB louder is one hit.
    EXPECT_EQ(km::oneShotFeatures(twoBursts(0.03, 3.0f)).hits, 1);

    // A low thump after a bright hit rises in another band.
    std::vector<float> audio = kmtest::noiseHit(0.04, 80.0, 5);
    kmtest::mixAt(audio, kmtest::decayingTone(60.0, 0.3, 12.0), 0.2);
    const km::OneShotMeasures changed = km::oneShotFeatures(measuredSound(audio));
    EXPECT_EQ(changed.hits, 2);
    EXPECT_TRUE(changed.laterBandChanged);
}

TEST(OneShotMeasure, ClippedShareCountsRunsAtTheCeiling) {
    auto withRuns = [](float peak, std::size_t runLength) {
        std::vector<float> audio = kmtest::sine(200.0, 0.2, 44100, 0.5f);
        // Ten runs of samples at the sound's peak, alternating in sign.
        for (std::size_t run = 0; run < 10; ++run)
            for (std::size_t i = 0; i < runLength; ++i) audio[run * 500 + i] = (run % 2 ? -peak : peak);
        return km::oneShotFeatures(measuredSound(audio)).clippedShare;
    };
    EXPECT_EQ(withRuns(0.97f, 40), 0.0);  // below 0.98 nothing counts as clipped
    EXPECT_EQ(withRuns(1.0f, 3), 0.0);    // runs of three are too short
    EXPECT_NEAR(withRuns(1.0f, 4), 40.0 / 8820.0, 1e-3);
    EXPECT_NEAR(withRuns(1.0f, 40), 400.0 / 8820.0, 1e-3);
}

TEST(OneShotMeasure, PitchTrackOfASteadyToneAndASweep) {
    const km::OneShotMeasures tone = km::oneShotFeatures(measuredSound(kmtest::sine(100.0, 1.0, 44100)));
    EXPECT_EQ(tone.pitchedMs, 960.0);  // 48 windows of 40 ms every 20 ms fit with the longest lag
    EXPECT_NEAR(tone.pitchHz, 100.0, 1.0);
    EXPECT_NEAR(tone.pitchSpread, 0.0, 0.1);
    EXPECT_NEAR(tone.pitchRange, 0.0, 0.2);
    EXPECT_FALSE(tone.glidesDown);
    EXPECT_LT(tone.upperShare, 0.01);  // a sine has no upper harmonics
    EXPECT_EQ(tone.formantShare, 0.0);

    const km::OneShotMeasures sweep = km::oneShotFeatures(measuredSound(kmtest::pitchSweep(200.0, 100.0, 1.0)));
    EXPECT_TRUE(sweep.glidesDown);
    EXPECT_NEAR(sweep.pitchRange, 12.0, 1.0);
    const km::OneShotMeasures rising = km::oneShotFeatures(measuredSound(kmtest::pitchSweep(100.0, 200.0, 1.0)));
    EXPECT_FALSE(rising.glidesDown);

    EXPECT_EQ(km::oneShotFeatures(measuredSound(kmtest::noiseHit(0.5, 5.0, 3))).pitchedMs, 0.0);
}

TEST(OneShotMeasure, UnmeasurableSoundsKeepTheDefaults) {
    auto isDefault = [](const km::OneShotMeasures& m) {
        return m.hits == 0 && m.laterLevelDb == km::kNoLaterHitDb && m.lengthMs == 0.0 && m.pitchedMs == 0.0;
    };
    EXPECT_TRUE(isDefault(km::oneShotFeatures(km::Sample{})));
    EXPECT_TRUE(isDefault(km::oneShotFeatures(measuredSound(kmtest::sine(100.0, 0.5, 7000), 7000))));
    EXPECT_TRUE(isDefault(km::oneShotFeatures(measuredSound(std::vector<float>(4410, 0.0f)))));
    // Non-finite samples count as silence.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(isDefault(km::oneShotFeatures(measuredSound(std::vector<float>(4410, nan)))));
    // One 5 ms frame: only the clipped share is measured.
    const km::OneShotMeasures shortOne = km::oneShotFeatures(measuredSound(std::vector<float>(300, 1.0f)));
    EXPECT_TRUE(isDefault(shortOne));
    EXPECT_EQ(shortOne.clippedShare, 1.0);
}

TEST(OneShotMeasure, ReadsAtMostEightSeconds) {
    // A second hit 9 s in lies beyond what is read.
    std::vector<float> audio = kmtest::noiseHit(0.05, 80.0, 9);
    kmtest::mixAt(audio, kmtest::noiseHit(0.05, 80.0, 9), 9.0);
    const km::OneShotMeasures m = km::oneShotFeatures(measuredSound(audio));
    EXPECT_EQ(m.hits, 1);
    EXPECT_LT(m.lengthMs, 100.0);
}

}  // namespace
