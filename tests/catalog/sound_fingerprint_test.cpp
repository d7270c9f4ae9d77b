/*
 * Checks the fingerprint by changing a sound in one way at a time: leading silence and level must
 * leave the value alone, while flipped polarity or another sound must change it. For a constant
 * sound the expected hash is rebuilt here from the offset and prime, which pins the step and the
 * order of the arithmetic. Sounds with nothing to hash give 0.
 */
#include "catalog/sound_fingerprint.h"

#include <gtest/gtest.h>

#include "support/sound_library.h"

namespace {

km::Sample withLead(const km::Sample& sound, std::size_t leadFrames) {
    km::Sample result = sound;
    result.left.insert(result.left.begin(), leadFrames, 0.0f);
    result.right.insert(result.right.begin(), leadFrames, 0.0f);
    return result;
}

km::Sample scaled(const km::Sample& sound, float factor) {
    km::Sample result = sound;
    for (float& v : result.left) v *= factor;
    for (float& v : result.right) v *= factor;
    return result;
}

TEST(SoundFingerprint, NoAudioSilenceOrNoRateGiveZero) {
    km::Sample sound;
    EXPECT_EQ(km::soundFingerprint(sound), 0u);
    sound.left.assign(100, 0.0f);
    sound.right = sound.left;
    EXPECT_EQ(km::soundFingerprint(sound), 0u);
    km::Sample noRate = kmtest::synthOneShot(3);
    noRate.sample_rate = 0;
    EXPECT_EQ(km::soundFingerprint(noRate), 0u);
}

TEST(SoundFingerprint, FollowsTheSoundNotItsLevelOrLeadingSilence) {
    const km::Sample sound = kmtest::synthOneShot(3, 0.2, 44100);
    const std::uint64_t print = km::soundFingerprint(sound);
    EXPECT_NE(print, 0u);
    // The hash starts from this offset, so a different result shows that at least one value went
    // in.
    EXPECT_NE(print, km::kFingerprintOffset);
    // 1234 is no multiple of the four-frame step, so the steps must be counted from where the
    // sound begins, not from frame 0.
    EXPECT_EQ(km::soundFingerprint(withLead(sound, 1234)), print);
    EXPECT_EQ(km::soundFingerprint(scaled(sound, 0.5f)), print);
    EXPECT_NE(km::soundFingerprint(scaled(sound, -1.0f)), print);
    EXPECT_NE(km::soundFingerprint(kmtest::synthOneShot(4, 0.2, 44100)), print);
}

TEST(SoundFingerprint, OneValueIsHashedPerStepAndAtMostTwoSeconds) {
    // At 44100 Hz every fourth frame is read; a constant sound quantises to 31 each time.
    km::Sample sound;
    sound.sample_rate = 44100;
    sound.left.assign(10, 0.25f);
    sound.right = sound.left;
    std::uint64_t expected = km::kFingerprintOffset;
    for (int i = 0; i < 3; ++i) expected = (expected ^ 31u) * km::kFingerprintPrime;  // frames 0, 4, 8
    EXPECT_EQ(km::soundFingerprint(sound), expected);

    km::Sample threeSeconds;
    // At 1000 Hz two seconds are 2000 frames; the last 1000 frames must not count.
    threeSeconds.sample_rate = 1000;
    threeSeconds.left.assign(3000, 0.5f);
    threeSeconds.right = threeSeconds.left;
    km::Sample twoSeconds = threeSeconds;
    twoSeconds.left.resize(2000);
    twoSeconds.right.resize(2000);
    EXPECT_EQ(km::soundFingerprint(threeSeconds), km::soundFingerprint(twoSeconds));
}

TEST(SoundFingerprint, AReleasedEntryGivesItsStoredValue) {
    km::Sample entry;
    entry.pcm_released = true;
    entry.fingerprint = 0x1234;
    EXPECT_EQ(km::soundFingerprint(entry), 0x1234u);
    // Without the flag the stored value is ignored and the empty audio is hashed.
    entry.pcm_released = false;
    EXPECT_EQ(km::soundFingerprint(entry), 0u);
}

}  // namespace
