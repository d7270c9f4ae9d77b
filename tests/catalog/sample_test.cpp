#include "catalog/sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/audio_fixtures.h"

namespace km {
namespace {

Sample mono(std::vector<float> audio, int rate = 44100) {
    Sample s;
    s.sample_rate = rate;
    s.left = audio;
    s.right = std::move(audio);
    return s;
}

std::vector<float> silenceThen(std::size_t silent, std::size_t loud, float value) {
    std::vector<float> out(silent, 0.0f);
    out.insert(out.end(), loud, value);
    return out;
}

// Marks every measured field, so that a test sees which ones measure() wrote.
void markMeasures(Sample& s) {
    s.rms = 9.0f;
    s.attack_ms = 9.0;
    s.end_ms = 9.0;
    s.low_ratio = 9.0f;
    s.brightness = 9.0f;
    s.peak = 9.0f;
}

TEST(SampleMeasure, WithoutAudioOrWithSilenceOnlyThePeakChanges) {
    for (const std::vector<float>& audio : {std::vector<float>{}, std::vector<float>(5000, 0.0f)}) {
        Sample s = mono(audio);
        markMeasures(s);
        s.gain = 3.0f;
        s.measure();
        EXPECT_EQ(s.peak, 0.0f);
        EXPECT_EQ(s.rms, 9.0f);
        EXPECT_EQ(s.attack_ms, 9.0);
        EXPECT_EQ(s.end_ms, 9.0);
        EXPECT_EQ(s.low_ratio, 9.0f);
        EXPECT_EQ(s.brightness, 9.0f);
        EXPECT_EQ(s.gain, 3.0f);
    }
    // A fresh silent record keeps rms 0, which the level-gain rule turns into gain 1.
    Sample fresh = mono(std::vector<float>(100, 0.0f));
    fresh.measure();
    EXPECT_EQ(fresh.rms, 0.0f);
    EXPECT_EQ(levelGain(fresh.rms), 1.0f);
}

TEST(SampleMeasure, PeakTakesEitherSide) {
    Sample s;
    s.left = {0.1f, -0.3f, 0.2f};
    s.right = {0.0f, 0.25f, -0.7f};
    s.measure();
    EXPECT_EQ(s.peak, 0.7f);
}

// The RMS window is 30 ms: 1323 frames at 44100 Hz, 1440 at 48000 Hz. A burst after silence
// that fills the window gives its own level; one frame shorter falls just below it.
TEST(SampleMeasure, RmsWindowIsThirtyMilliseconds) {
    const std::pair<int, std::size_t> rates[] = {{44100, 1323}, {48000, 1440}};
    for (const auto& [rate, window] : rates) {
        SCOPED_TRACE(rate);
        Sample full = mono(silenceThen(3000, window, 1.0f), rate);
        full.measure();
        EXPECT_EQ(full.rms, 1.0f);
        Sample shorter = mono(silenceThen(3000, window - 1, 1.0f), rate);
        shorter.measure();
        EXPECT_FLOAT_EQ(shorter.rms, static_cast<float>(std::sqrt(static_cast<double>(window - 1) / window)));
    }
}

TEST(SampleMeasure, ShortSoundsAverageTheFramesSeenSoFar) {
    // The first step divides by one frame, so rms is at least the first frame's magnitude.
    Sample s = mono({0.8f, 0.0f, 0.0f, 0.0f});
    s.measure();
    EXPECT_FLOAT_EQ(s.rms, 0.8f);
    EXPECT_EQ(s.peak, 0.8f);
}

TEST(SampleMeasure, AttackAndEndTimes) {
    // 100 ms of silence, 50 ms at 0.5, a quiet tail at 0.2 % of the peak for 10 ms, then silence.
    std::vector<float> audio(4410, 0.0f);
    audio.insert(audio.end(), 2205, 0.5f);
    audio.insert(audio.end(), 441, 0.001f);
    audio.insert(audio.end(), 1000, 0.0004f);  // below 0.1 % of the peak: not part of the sound
    Sample s = mono(audio);
    s.measure();
    EXPECT_DOUBLE_EQ(s.attack_ms, 100.0);
    EXPECT_DOUBLE_EQ(s.end_ms, (4410.0 + 2205.0 + 441.0) * 1000.0 / 44100.0);
}

TEST(SampleMeasure, SidesThatCancelHaveNoAttack) {
    // The mono mix is silent although each side is loud: no attack, no brightness.
    Sample s;
    s.left = kmtest::sine(1000, 0.2, 44100);
    s.right = s.left;
    for (float& v : s.right) v = -v;
    s.measure();
    EXPECT_GT(s.peak, 0.4f);
    EXPECT_DOUBLE_EQ(s.attack_ms, static_cast<double>(s.left.size()) * 1000.0 / 44100.0);
    EXPECT_EQ(s.end_ms, 0.0);
    EXPECT_EQ(s.brightness, 0.0f);
    EXPECT_EQ(s.rms, 0.0f);
    EXPECT_EQ(s.low_ratio, 0.0f);
}

TEST(SampleMeasure, LowBandShareSeparatesLowFromHigh) {
    Sample low = mono(kmtest::sine(40, 1.0, 44100));
    low.measure();
    EXPECT_GT(low.low_ratio, 0.9f);
    Sample high = mono(kmtest::sine(5000, 1.0, 44100));
    high.measure();
    EXPECT_LT(high.low_ratio, 0.002f);
    EXPECT_GT(high.low_ratio, 0.0f);
}

TEST(SampleMeasure, BrightnessCountsZeroCrossingsAfterTheAttack) {
    // A 1 kHz sine crosses zero 2000 times a second: log10(2000 + 1) within a crossing.
    Sample s = mono(kmtest::sine(1000, 0.5, 44100));
    s.measure();
    EXPECT_NEAR(s.brightness, std::log10(2001.0), 0.003);

    // The window is 100 ms after the attack: 4410 frames at 44100 Hz, 4800 at 48000 Hz. Crossings
    // that start 4500 frames after the attack count only at 48000 Hz.
    std::vector<float> audio(4500, 0.5f);
    for (int i = 0; i < 1000; ++i) audio.push_back(i % 2 ? 0.5f : -0.5f);
    Sample at44 = mono(audio, 44100);
    at44.measure();
    EXPECT_EQ(at44.brightness, 0.0f);
    Sample at48 = mono(audio, 48000);
    at48.measure();
    // Frames 4500..4799 hold 300 crossings (one into the first negative frame) over 0.1 s.
    EXPECT_FLOAT_EQ(at48.brightness, static_cast<float>(std::log10(300 / 0.1 + 1)));
}

TEST(SampleMeasure, BrightnessWindowsUnderOneMillisecondCountAsOne) {
    // The attack is three frames before the end: two crossings in 3 frames (0.07 ms), taken as
    // two crossings in a millisecond.
    std::vector<float> audio(100, 0.0f);
    audio.insert(audio.end(), {1.0f, -1.0f, 1.0f});
    Sample s = mono(audio);
    s.measure();
    EXPECT_DOUBLE_EQ(s.attack_ms, 100 * 1000.0 / 44100);
    EXPECT_FLOAT_EQ(s.brightness, static_cast<float>(std::log10(2 / 0.001 + 1)));
}

TEST(SampleMeasure, MeasuresRepeatAndWriteNoOtherField) {
    Sample s = mono(kmtest::drumHit(44100, 0.01, 0.4, 60, 7));
    s.id = "Kick_House_Classic_1";
    s.gain = 1.0f;
    s.length_ms = 410.0;
    Sample again = s;
    s.measure();
    again.measure();
    EXPECT_EQ(s.peak, again.peak);
    EXPECT_EQ(s.rms, again.rms);
    EXPECT_EQ(s.low_ratio, again.low_ratio);
    EXPECT_EQ(s.brightness, again.brightness);
    EXPECT_EQ(s.id, "Kick_House_Classic_1");
    EXPECT_EQ(s.gain, 1.0f);
    EXPECT_EQ(s.length_ms, 410.0);
    // A 60 Hz kick is mostly low and dull.
    EXPECT_GT(s.low_ratio, 0.5f);
    EXPECT_NEAR(s.attack_ms, 10.0, 1.0);
    EXPECT_GT(s.end_ms, 200.0);
    EXPECT_GT(s.rms, 0.1f);
}

// Pins the measures of a synthesized kick, so that any change to their arithmetic shows here.
TEST(SampleMeasure, MeasuresOfASynthesizedKick) {
    Sample s = mono(kmtest::drumHit(44100, 0.01, 0.5, 55, 42));
    s.measure();
    EXPECT_EQ(s.peak, 0.768660188f);
    EXPECT_EQ(s.rms, 0.361824453f);
    EXPECT_EQ(s.attack_ms, 441 * 1000.0 / 44100);
    EXPECT_EQ(s.end_ms, 12319 * 1000.0 / 44100);
    EXPECT_EQ(s.low_ratio, 0.870080054f);
    EXPECT_EQ(s.brightness, 2.72509456f);
}

TEST(SampleMeasure, LevelGain) {
    const std::pair<float, float> cases[] = {
        {0.2f, 1.0f},  {0.01f, 20.0f}, {0.001f, 20.0f}, {8.0f, 0.05f}, {1e-6f, 1.0f},
        {0.0f, 1.0f},  {0.4f, 0.5f},   {std::numeric_limits<float>::quiet_NaN(), 1.0f},
    };
    for (const auto& [rms, gain] : cases) EXPECT_EQ(levelGain(rms), gain) << rms;
}

TEST(SampleMeasure, DefaultsOfANewRecord) {
    const Sample s;
    EXPECT_EQ(s.sample_rate, 44100);
    EXPECT_EQ(s.channels, 2);
    EXPECT_EQ(s.bits, 16);
    EXPECT_EQ(s.gain, 1.0f);
    EXPECT_EQ(s.pitch_class, -1);
    EXPECT_EQ(s.active_ms, -1.0);
}

}  // namespace
}  // namespace km
