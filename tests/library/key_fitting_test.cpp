#include "library/key_fitting.h"

#include <cmath>

#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "model/rng.h"
#include "support/fake_catalog.h"
#include "support/one_shot_sounds.h"

namespace {

km::Sample namedSound(const std::string& id, const std::string& group, int pitchClass) {
    km::Sample sound = kmtest::librarySound(id, group, "KICK");
    sound.pitch_class = pitchClass;
    return sound;
}

km::Track tunedPart(const std::string& id, km::Role role, const std::string& group, const std::string& sample) {
    km::Track part;
    part.id = id;
    part.role = role;
    part.group = group;
    part.sample = sample;
    part.pitch = 7.0f;  // a value no fitting gives, so "kept" shows
    return part;
}

km::Loop keyedLoop(int key, std::vector<km::Track> parts) {
    km::Loop loop;
    loop.genre = "techno";
    loop.seed = 42;
    loop.key_root = key;
    loop.tracks = std::move(parts);
    return loop;
}

double hzOfNote(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

TEST(KeyFitting, PitchFromTheNamedOrTheDetectedNote) {
    const struct {
        int key;
        int named;
        double hz;
        bool fits;
        float pitch;
    } cases[] = {
        {2, 9, 0.0, true, 5.0f},                 // A tuned to D
        {11, 0, 0.0, true, -1.0f},               // C tuned to B
        {5, 2, 0.0, true, 3.0f},                 // D tuned to F
        {5, 0, hzOfNote(62), true, 3.0f},        // named C, heard D: the heard note counts
        {5, 0, hzOfNote(60.95), true, 5.0f},     // up to a semitone off agrees with the name
        {5, 0, hzOfNote(60.4), true, 5.0f},      // agreeing detection: the name's whole step
        {0, -1, 440.0, true, 3.0f},              // A tuned to C: three up
        {0, -1, hzOfNote(69.6), true, 2.0f},     // rounded to the nearest semitone
        {6, -1, hzOfNote(60), true, 6.0f},       // a tritone up, never down
        {0, -1, 10.0, false, 0.0f},              // below the detection range
        {0, -1, 5000.0, false, 0.0f},            // the range's top end is out
        {3, 4, 10.0, true, -1.0f},               // undetectable: the name decides
    };
    for (const auto& c : cases) {
        float pitch = 99.0f;
        EXPECT_EQ(km::keyFitPitch(c.key, c.named, static_cast<float>(c.hz), pitch), c.fits)
            << c.key << " " << c.named << " " << c.hz;
        if (c.fits) {
            EXPECT_EQ(pitch, c.pitch) << c.key << " " << c.named << " " << c.hz;
        }
    }
}

TEST(KeyFitting, NoKeyChangesNothing) {
    auto catalog = kmtest::catalogOf({namedSound("Kick_T_1", "Kick_T", 2), namedSound("Kick_T_2", "Kick_T", 5)});
    const km::Loop before = keyedLoop(-1, {tunedPart("kick", km::RoleKick, "Kick_T", "Kick_T_1")});
    km::Loop loop = before;
    km::PitchCache cache;
    km::resolvePartSounds(loop, *catalog, cache);
    EXPECT_EQ(loop, before);
    EXPECT_TRUE(cache.empty());
}

TEST(KeyFitting, KickTakesASoundOfItsGroupNamedInTheKey) {
    auto catalog = kmtest::catalogOf({namedSound("Kick_T_1", "Kick_T", 2), namedSound("Kick_T_2", "Kick_T", 5),
                                      namedSound("Kick_U_1", "Kick_U", 5), namedSound("Kick_T_3", "Kick_T", 5),
                                      namedSound("Kick_T_4", "Kick_T", 7)});
    km::Loop loop = keyedLoop(5, {tunedPart("kick", km::RoleKick, "Kick_T", "Kick_T_1")});

    // The first draw of the part's own stream picks among the group's sounds named F.
    km::Rng rng(km::deriveStreamSeed(km::loopSeed(loop), "kick:key:5"));
    const std::string expected = rng.next() % 2 == 0 ? "Kick_T_2" : "Kick_T_3";

    km::PitchCache cache;
    km::resolvePartSounds(loop, *catalog, cache);
    EXPECT_EQ(loop.tracks[0].sample, expected);
    EXPECT_EQ(loop.tracks[0].group, "Kick_T");
    EXPECT_EQ(loop.tracks[0].pitch, 0.0f);

    // Same loop, same part, same key: the same sound.
    km::Loop again = keyedLoop(5, {tunedPart("kick", km::RoleKick, "Kick_T", "Kick_T_1")});
    km::resolvePartSounds(again, *catalog, cache);
    EXPECT_EQ(again.tracks[0].sample, expected);

    // Another seed may choose the other one, but always one of the two.
    km::Loop other = keyedLoop(5, {tunedPart("kick", km::RoleKick, "Kick_T", "Kick_T_1")});
    other.seed = 43;
    km::resolvePartSounds(other, *catalog, cache);
    EXPECT_TRUE(other.tracks[0].sample == "Kick_T_2" || other.tracks[0].sample == "Kick_T_3");
}

TEST(KeyFitting, LockedOrUnmatchedKicksKeepTheirSoundAndAreTuned) {
    auto catalog = kmtest::catalogOf({namedSound("Kick_T_1", "Kick_T", 2), namedSound("Kick_T_2", "Kick_T", 5),
                                      namedSound("Kick_V_1", "Kick_V", 2)});
    km::Track locked = tunedPart("kick", km::RoleKick, "Kick_T", "Kick_T_1");
    locked.lock_sample = true;
    km::Loop loop = keyedLoop(5, {locked, tunedPart("kick2", km::RoleKick, "Kick_V", "Kick_V_1"),
                                  tunedPart("snare", km::RoleSnare, "Kick_T", "Kick_T_1")});
    km::PitchCache cache;
    km::resolvePartSounds(loop, *catalog, cache);
    EXPECT_EQ(loop.tracks[0].sample, "Kick_T_1");
    EXPECT_EQ(loop.tracks[0].pitch, 3.0f);
    EXPECT_EQ(loop.tracks[1].sample, "Kick_V_1");  // no sound of its group is named F
    EXPECT_EQ(loop.tracks[1].pitch, 3.0f);
    EXPECT_EQ(loop.tracks[2].pitch, 7.0f);  // snares are not tuned
}

TEST(KeyFitting, DetectedPitchIsMeasuredOnceAndKept) {
    km::Sample tone = kmtest::measuredSound(kmtest::decayingTone(440.0, 0.5, 4.0));
    tone.id = "Perc_T_1";
    tone.group = "Perc_T";
    tone.category = "PERC";
    auto catalog = kmtest::catalogOf({tone, kmtest::librarySound("Perc_T_2", "Perc_T", "PERC")});

    km::Loop loop = keyedLoop(0, {tunedPart("perc", km::RolePercMid, "Perc_T", "Perc_T_1"),
                                  tunedPart("ghost", km::RolePercLow, "Perc_T", "Perc_T_9"),
                                  tunedPart("tom", km::RoleTom, "Perc_T", "Perc_T_2")});
    km::PitchCache cache;
    km::resolvePartSounds(loop, *catalog, cache);
    ASSERT_NEAR(cache.at("Perc_T_1"), 440.0f, 5.0f);
    EXPECT_EQ(loop.tracks[0].pitch, 3.0f);
    EXPECT_EQ(cache.at("Perc_T_9"), 0.0f);  // not in the catalog
    EXPECT_EQ(loop.tracks[1].pitch, 7.0f);
    EXPECT_EQ(cache.at("Perc_T_2"), 0.0f);  // no audio to measure
    EXPECT_EQ(loop.tracks[2].pitch, 7.0f);

    // The cache answers from now on, whatever the sound would measure.
    cache["Perc_T_1"] = static_cast<float>(hzOfNote(62));
    cache["Perc_T_9"] = 0.0f;
    km::resolvePartSounds(loop, *catalog, cache);
    EXPECT_EQ(loop.tracks[0].pitch, -2.0f);
    EXPECT_EQ(cache.size(), 3u);
}

}  // namespace
