/*
 * Checks the pitch estimate against synthesized tones of known frequency, and the naming of a
 * frequency as a note. Each sound goes through measuredSound first, because the estimate starts
 * from the attack and end of a km::Sample. A result of exactly 0 means no pitch, and the note
 * naming turns 0 into an empty text.
 */
#include "analysis/pitch_estimate.h"

#include <cmath>

#include <gtest/gtest.h>

#include "support/audio_fixtures.h"
#include "support/one_shot_sounds.h"

namespace {

TEST(PitchEstimate, FindsTheFundamentalAtCommonRates) {
    struct Case {
        double hz;
        int rate;
    };
    for (const Case c : {Case{110.0, 44100}, Case{110.0, 48000}, Case{55.0, 44100}, Case{220.0, 22050},
                         Case{440.0, 96000}, Case{330.0, 8000}, Case{800.0, 44100}}) {
        const km::Sample tone = kmtest::measuredSound(kmtest::sine(c.hz, 0.5, c.rate), c.rate);
        // The tolerance is half a percent, 0.55 Hz at 110 Hz. A semitone is about 6 %, so an
        // octave error fails clearly.
        EXPECT_NEAR(km::estimatePitchHz(tone), c.hz, c.hz * 0.005) << c.hz << " Hz at " << c.rate;
    }
}

TEST(PitchEstimate, ALouderOvertoneDoesNotDoubleThePitch) {
    // A fundamental with a louder second harmonic repeats at the fundamental's period.
    std::vector<float> mix = kmtest::sine(150.0, 0.5, 44100, 0.3f);
    const std::vector<float> octave = kmtest::sine(300.0, 0.5, 44100, 0.5f);
    for (std::size_t i = 0; i < mix.size(); ++i) mix[i] += octave[i];
    EXPECT_NEAR(km::estimatePitchHz(kmtest::measuredSound(mix)), 150.0, 0.5);
}

TEST(PitchEstimate, NoPitchWithoutEnoughPeriodicSound) {
    // Ends 99 ms after its attack: less than 60 ms from 40 ms after the attack.
    EXPECT_EQ(km::estimatePitchHz(kmtest::measuredSound(kmtest::sine(110.0, 0.099, 44100))), 0.0f);
    EXPECT_EQ(km::estimatePitchHz(kmtest::measuredSound(kmtest::noiseHit(0.5, 0.0, 7))), 0.0f);
    EXPECT_EQ(km::estimatePitchHz(kmtest::measuredSound(std::vector<float>(22050, 0.0f))), 0.0f);
    // Long and periodic enough, but its rate of 7000 is too low; 8000 still gives a pitch in the
    // first test.
    EXPECT_EQ(km::estimatePitchHz(kmtest::measuredSound(kmtest::sine(110.0, 0.5, 7000), 7000)), 0.0f);
    EXPECT_EQ(km::estimatePitchHz(km::Sample{}), 0.0f);
    // The stretch starts 40 ms after the attack, so silence in front of the tone is skipped.
    std::vector<float> late(22050, 0.0f);
    kmtest::mixAt(late, kmtest::sine(110.0, 0.4, 44100), 0.5);
    EXPECT_NEAR(km::estimatePitchHz(kmtest::measuredSound(late)), 110.0, 0.6);
}

TEST(PitchEstimate, NoteNames) {
    // Names cover MIDI notes 0 (C-1) to 127 (G9). 13000 Hz rounds to note 128 and 7.9 Hz to -1, so
    // both stay unnamed.
    const std::pair<float, const char*> cases[] = {
        {440.0f, "A4"},    {261.63f, "C4"}, {32.7f, "C1"},  {12543.9f, "G9"}, {13000.0f, ""},
        {0.0f, ""},        {-5.0f, ""},     {277.2f, "C#4"}, {8.18f, "C-1"},  {7.9f, ""},
        {NAN, ""},         {INFINITY, ""},
    };
    for (const auto& [hz, name] : cases) EXPECT_EQ(km::pitchNoteName(hz), name) << hz;
}

}  // namespace
