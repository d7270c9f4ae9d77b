#include "analysis/one_shot_check.h"

#include <algorithm>
#include <limits>

#include <gtest/gtest.h>

#include "support/audio_fixtures.h"
#include "support/one_shot_sounds.h"

namespace {

using kmtest::measuredSound;

km::Sample inGroup(km::Sample sound, const std::string& group) {
    sound.group = group;
    return sound;
}

// A noise hit whose first `share` of samples is a run at full scale, alternating in sign.
km::Sample clippedNoise(double share) {
    std::vector<float> audio = kmtest::noiseHit(0.3, 4.0, 21, kmtest::kShotRate, 0.5f);
    const auto run = static_cast<std::size_t>(share * static_cast<double>(audio.size()));
    for (std::size_t i = 0; i < run; ++i) audio[i] = i % 2 ? -1.0f : 1.0f;
    return measuredSound(audio);
}

// A 55 Hz body driven into full-scale clipping, `seconds` long.
km::Sample clippedBody(double seconds) {
    std::vector<float> audio = kmtest::decayingTone(55.0, seconds, 1.0, kmtest::kShotRate, 4.0f);
    for (float& x : audio) x = std::clamp(x, -1.0f, 1.0f);
    return measuredSound(audio);
}

// Noise that falls by 60 dB over `seconds`.
km::Sample ringingNoise(double seconds) {
    return measuredSound(kmtest::noiseHit(seconds + 0.3, 6.9 / seconds, 4));
}

km::Sample reversed(km::Sample sound) {
    std::reverse(sound.left.begin(), sound.left.end());
    std::reverse(sound.right.begin(), sound.right.end());
    sound.measure();
    return sound;
}

TEST(OneShotCheck, CorruptAndSilent) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> clean = kmtest::noiseHit(0.2, 20.0, 1);
    std::vector<float> broken = clean;
    broken[100] = nan;
    EXPECT_EQ(km::checkOneShot(measuredSound(broken), "KICK", km::kFileVocalMs), km::kVerdictCorrupt);
    // A NaN or infinity on the right side alone is as corrupt (decision D37).
    EXPECT_EQ(km::checkOneShot(measuredSound(clean, kmtest::kShotRate, broken), "KICK", 120.0), km::kVerdictCorrupt);
    broken[100] = -inf;
    EXPECT_EQ(km::checkOneShot(measuredSound(clean, kmtest::kShotRate, broken), "", 120.0), km::kVerdictCorrupt);
    EXPECT_EQ(km::checkOneShot(km::Sample{}, "KICK", 120.0), km::kVerdictCorrupt);
    EXPECT_EQ(km::checkOneShot(measuredSound(clean, 7999), "KICK", 120.0), km::kVerdictCorrupt);
    EXPECT_EQ(km::checkOneShot(measuredSound(clean, 768001), "KICK", 120.0), km::kVerdictCorrupt);
    // Silence is judged on the left side.
    EXPECT_EQ(km::checkOneShot(measuredSound(std::vector<float>(clean.size(), 0.00001f), kmtest::kShotRate, clean),
                               "KICK", 120.0),
              km::kVerdictSilence);
    EXPECT_EQ(km::checkOneShot(measuredSound(clean), "", 120.0), "");
}

TEST(OneShotCheck, DrumVoicesOfTheDemoLibraryAreOneShots) {
    const std::pair<const char*, const char*> voices[] = {
        {"KICK", "Kick_House_Classic"}, {"KICK", "Kick_Trap"},    {"CLAP", "Clap_Main"},
        {"CLAP", "Clap_Natural"},       {"SNARE", "Snare_Main"},  {"CLOSED_HAT", "Closed_Hat_Main"},
        {"OPEN_HAT", "Open_Hat_Main"},  {"CRASH", "Crash_Main"},  {"TOM", "Tom_Acoustic"},
        {"SHAKER", "Shaker_Fast"},      {"SNAP", "Snap"},         {"RIDE", "Ride_Main"},
    };
    for (const auto& [category, group] : voices)
        EXPECT_EQ(km::checkOneShot(kmtest::demoVoice(category, group), category, km::kFileVocalMs), "") << group;
}

TEST(OneShotCheck, Clipping) {
    const struct {
        double share;
        const char* category;
        const char* group;
        const char* verdict;
    } cases[] = {
        {0.06, "SNARE", "", km::kVerdictClipping},
        {0.06, "CLAP", "", km::kVerdictClipping},
        {0.06, "PERC", "", ""},  // 0.08 for every other category
        {0.10, "PERC", "", km::kVerdictClipping},
        {0.15, "SNARE", "Snare_BassHeavy", ""},  // clip groups may reach 0.2
        {0.15, "SNARE", "", km::kVerdictClipping},
        {0.25, "SNARE", "Snare_BassHeavy", km::kVerdictClipping},
    };
    for (const auto& c : cases)
        EXPECT_EQ(km::checkOneShot(inGroup(clippedNoise(c.share), c.group), c.category, 120.0), c.verdict)
            << c.share << " " << c.category << " " << c.group;

    // A short body kick may clip; the same body longer than a second may not.
    const km::Sample shortBody = clippedBody(0.8);
    ASSERT_GE(shortBody.low_ratio, 0.35f);
    EXPECT_EQ(km::checkOneShot(shortBody, "KICK", 120.0), "");
    EXPECT_EQ(km::checkOneShot(clippedBody(1.2), "KICK", 120.0), km::kVerdictClipping);

    // The demo snare driven into the ceiling.
    km::Sample snare = kmtest::demoVoice("SNARE", "Snare_Main");
    for (std::vector<float>* side : {&snare.left, &snare.right})
        for (float& x : *side) x = std::clamp(x * 20.0f, -1.0f, 1.0f);
    snare.measure();
    EXPECT_EQ(km::checkOneShot(snare, "SNARE", 120.0), km::kVerdictClipping);
}

TEST(OneShotCheck, LatePeaksAreEffects) {
    // A reversed cymbal peaks at its end.
    EXPECT_EQ(km::checkOneShot(reversed(kmtest::demoVoice("CRASH", "Crash_Main")), "CRASH", 120.0), km::kVerdictFx);
    // A swell peaking 400 ms into 600 ms is caught by the second test.
    std::vector<float> swell = kmtest::noiseHit(0.6, 0.0, 8);
    for (std::size_t i = 0; i < swell.size(); ++i) {
        const double t = static_cast<double>(i) / kmtest::kShotRate;
        swell[i] *= static_cast<float>(t < 0.4 ? t / 0.4 : (0.6 - t) / 0.2);
    }
    EXPECT_EQ(km::checkOneShot(measuredSound(swell), "PERC", 120.0), km::kVerdictFx);
    EXPECT_EQ(km::checkOneShot(measuredSound(swell), "", 120.0), km::kVerdictFx);
}

TEST(OneShotCheck, PitchedSounds) {
    const km::Sample tone440 = measuredSound(kmtest::decayingTone(440.0, 1.0, 3.0));
    EXPECT_EQ(km::checkOneShot(tone440, "PERC", 120.0), km::kVerdictTonal);
    EXPECT_EQ(km::checkOneShot(tone440, "", 120.0), km::kVerdictTonal);
    // Tonal groups keep their pitched sounds.
    EXPECT_EQ(km::checkOneShot(inGroup(tone440, "Perc_High_Bell"), "PERC", 120.0), "");
    // A low drum below 300 Hz without upper harmonics is a drum.
    EXPECT_EQ(km::checkOneShot(measuredSound(kmtest::decayingTone(55.0, 1.0, 3.0)), "KICK", 120.0), "");
    // A falling sweep is a drum (a big glide without upper harmonics).
    const km::Sample sweep = measuredSound(kmtest::pitchSweep(200.0, 100.0, 1.0));
    EXPECT_EQ(km::checkOneShot(sweep, "TOM", 120.0), "");
    EXPECT_EQ(km::checkOneShot(sweep, "PERC", 120.0), "");
    // A high, short ring is a percussion sound, not a note.
    EXPECT_EQ(km::checkOneShot(kmtest::demoVoice("PERC", "Perc_High_Bell"), "PERC", 120.0), "");
    EXPECT_EQ(km::checkOneShot(measuredSound(kmtest::decayingTone(880.0, 0.5, 8.0)), "PERC", 120.0), "");
    EXPECT_EQ(km::checkOneShot(measuredSound(kmtest::decayingTone(880.0, 0.5, 8.0)), "TOM", 120.0), km::kVerdictTonal);
}

TEST(OneShotCheck, SeveralHits) {
    auto hits = [](std::initializer_list<double> at, bool lowSecond = false) {
        std::vector<float> audio;
        bool first = true;
        for (const double seconds : at) {
            kmtest::mixAt(audio, first || !lowSecond ? kmtest::noiseHit(0.05, 60.0, 2) : kmtest::decayingTone(80.0, 0.2, 10.0),
                          seconds);
            first = false;
        }
        kmtest::mixAt(audio, std::vector<float>(2205, 0.0f), *std::prev(at.end()) + 0.2);
        return measuredSound(audio);
    };
    // Two equal claps: the second rises in the same band, so they are one sound with an echo.
    EXPECT_EQ(km::checkOneShot(hits({0.0, 0.15}), "CLAP", 120.0), "");
    // A different second hit within 8 dB after a deep dip is another hit.
    EXPECT_EQ(km::checkOneShot(hits({0.0, 0.15}, true), "CLAP", 120.0), km::kVerdictSeveralHits);
    // Three hits are always several, unless the category or group allows them.
    const km::Sample three = hits({0.0, 0.2, 0.4});
    EXPECT_EQ(km::checkOneShot(three, "CLAP", 120.0), km::kVerdictSeveralHits);
    EXPECT_EQ(km::checkOneShot(three, "", 120.0), km::kVerdictSeveralHits);
    EXPECT_EQ(km::checkOneShot(inGroup(three, "Clap_Natural"), "CLAP", 120.0), "");
    km::Sample flammed = three;
    flammed.pre_ms = 150.0f;  // the loudest later hit (200 ms) lies within the pre-transient time + 80 ms
    EXPECT_EQ(km::checkOneShot(flammed, "CLAP", 120.0), "");
    flammed.pre_ms = 100.0f;
    EXPECT_EQ(km::checkOneShot(flammed, "CLAP", 120.0), km::kVerdictSeveralHits);
    EXPECT_EQ(km::checkOneShot(hits({0.0, 0.2, 0.4, 0.6, 0.8}), "CLAP", 120.0), km::kVerdictSeveralHits);
}

TEST(OneShotCheck, LengthLimits) {
    EXPECT_EQ(km::maxHitLengthMs("KICK"), 4000.0);
    EXPECT_EQ(km::maxHitLengthMs("TOM"), 5000.0);
    EXPECT_EQ(km::maxHitLengthMs("SHAKER"), 3500.0);
    EXPECT_EQ(km::maxHitLengthMs("OPEN_HAT"), 6000.0);
    EXPECT_EQ(km::maxHitLengthMs("RIDE"), 12000.0);
    EXPECT_EQ(km::maxHitLengthMs("kick"), 12000.0);

    const km::Sample longer = ringingNoise(4.5);
    EXPECT_EQ(km::checkOneShot(longer, "KICK", 120.0), "Too long for a kick");
    EXPECT_EQ(km::checkOneShot(inGroup(longer, "Kick_World_Asian"), "KICK", 120.0), "");  // 9000 ms for this group
    EXPECT_EQ(km::checkOneShot(longer, "", 120.0), "");
    EXPECT_EQ(km::checkOneShot(ringingNoise(3.6), "CLOSED_HAT", 120.0), "Too long for a closed hat");
    EXPECT_EQ(km::checkOneShot(ringingNoise(3.3), "CLOSED_HAT", 120.0), "");
}

}  // namespace
