/*
 * Checks the playback gain worked out for a loop from one of its parts: 0.251 divided by that
 * part's level times its sound's loudness. Two small builders make catalog sounds and tracks, and
 * a single table runs each case through a fresh loop against one shared catalog. A result of 1 is
 * the neutral answer when there is nothing to measure.
 */
#include "engine/loop_gain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_catalog.h"

namespace km {
namespace {

// Peak times gain is the loudness the expected values use: the kick gives 0.8 x 0.5 = 0.4 and the
// hat 0.25 x 1 = 0.25.
Sample gainSound(const std::string& id, float peak, float gain) {
    Sample s = kmtest::librarySound(id, "g", "");
    s.peak = peak;
    s.gain = gain;
    return s;
}

Track gainPart(Role role, const std::string& sample, float level) {
    Track t;
    t.role = role;
    t.sample = sample;
    t.gain_pct = level;
    return t;
}

TEST(LoopGain, TheKickOrTheLoudestPartSetsTheLevel) {
    const auto catalog = kmtest::catalogOf({gainSound("kick", 0.8f, 0.5f), gainSound("snare", 0.5f, 2.0f),
                                            gainSound("hat", 0.25f, 1.0f), gainSound("silent", 0.0f, 1.0f)});
    struct Case {
        const char* what;
        std::vector<Track> parts;
        float refGain;
        float expected;
    };
    // A reference level of 0 counts as 100 for a kick, while 0.5 is raised to 1. Without a kick
    // the level alone picks the part: the hat at 80 beats the snare at 60, though 60 x 1.0 is
    // louder than 80 x 0.25.
    for (const Case& c : std::vector<Case>{
             {"the kick at 100 whatever its level", {gainPart(RoleSnare, "snare", 90), gainPart(RoleKick, "kick", 40)}, 0.0f,
              0.251f / (100.0f * 0.4f / 100.0f)},
             {"a kick not in the catalog is passed over", {gainPart(RoleKick, "gone", 100), gainPart(RoleKick, "kick", 100)}, 0.0f,
              0.251f / 0.4f},
             {"the loop's reference level", {gainPart(RoleKick, "kick", 100)}, 50.0f, 0.251f / (50.0f * 0.4f / 100.0f)},
             {"the reference level is at least 1", {gainPart(RoleKick, "kick", 100)}, 0.5f, 0.251f / (1.0f * 0.4f / 100.0f)},
             {"no kick: the loudest part", {gainPart(RoleSnare, "snare", 60), gainPart(RoleClosedHat, "hat", 80)}, 0.0f,
              0.251f / (80.0f * 0.25f / 100.0f)},
             {"equal levels: the first", {gainPart(RoleClosedHat, "hat", 80), gainPart(RoleSnare, "snare", 80)}, 0.0f,
              0.251f / (80.0f * 0.25f / 100.0f)},
             {"nothing found", {gainPart(RoleKick, "gone", 100)}, 0.0f, 1.0f},
             {"a silent sound", {gainPart(RoleKick, "silent", 100)}, 0.0f, 1.0f},
             {"no parts", {}, 0.0f, 1.0f},
         }) {
        Loop loop;
        loop.tracks = c.parts;
        loop.ref_gain = c.refGain;
        EXPECT_FLOAT_EQ(kickNormalisationGain(loop, *catalog), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace km
