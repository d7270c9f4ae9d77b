/*
 * Checks how the numbers of a loop analysis are carried into an existing loop, and which tempo
 * range a genre gets. One helper builds an analysis from chosen values, another a loop that starts
 * with different ones; the tests apply the first to the second and compare fields. Three outcomes
 * are covered: a full takeover with limits, one that leaves the groove out, and a refusal that
 * leaves the loop as it was. Each case builds its own loop, so nothing carries over.
 */
#include "analysis/loop_match_apply.h"

#include <gtest/gtest.h>

#include "support/loop_parts.h"
#include "support/shipped_rules.h"

namespace {

// Both groove lists get the same length; 16 values are taken over, while 12 make a groove that is
// left out.
km::LoopAnalysis matched(float bpm, float swing, int energy, std::size_t grooveValues = 16) {
    km::LoopAnalysis r;
    r.ok = true;
    r.bpm = bpm;
    r.swing = swing;
    r.energy = energy;
    r.text = "summary";
    r.grooveMs.assign(grooveValues, 3.0f);
    r.grooveVel.assign(grooveValues, 0.9f);
    return r;
}

// A kick and a hat with hits on even and odd steps, the odd ones swung or not.
km::Loop loopToMatch() {
    km::Loop loop;
    loop.bpm = 124.0f;
    // Both flags start true, so finding them false afterwards shows that the match cleared them.
    loop.bpm_auto = true;
    loop.bpm_host = true;
    loop.bpm_local = 122.0f;
    loop.swing_ratio = 0.56f;
    loop.energy = 40;
    loop.groove_ms.assign(16, 1.0f);
    loop.groove_vel.assign(16, 1.0f);
    loop.tracks.push_back(kmtest::partOf(km::RoleKick, {0, 3, 8}));
    km::Track hat = kmtest::partOf(km::RoleClosedHat, {0, 1, 2, 3, 5});
    // Index 3 is step 3 only because the step list begins 0, 1, 2, 3. The copy into notes_b must
    // come after this line, or the two note lists would start with different flags.
    hat.notes[3].swing = false;  // step 3 not swung
    hat.notes_b = hat.notes;
    loop.tracks.push_back(hat);
    return loop;
}

std::vector<bool> swingFlags(const std::vector<km::Note>& notes) {
    std::vector<bool> flags;
    for (const km::Note& note : notes) flags.push_back(note.swing);
    return flags;
}

TEST(LoopMatchApply, ClampsTheResultAndEndsAutoTempoAndHostSync) {
    struct Case {
        float bpm, swing;
        int energy;
        float wantBpm, wantSwing;
        int wantEnergy;
    };
    // Tempo is held to 40..240, swing to 0.5..0.75 and energy to 0..100. NaN must land on the
    // lower limits, 40 and 0.5, although it compares false with any bound. 127.96 becomes 128, so
    // the tempo is rounded too.
    const Case cases[] = {
        {250.0f, 0.8f, 130, 240.0f, 0.75f, 100}, {30.0f, 0.4f, -5, 40.0f, 0.5f, 0},
        {127.96f, 0.58f, 64, 128.0f, 0.58f, 64}, {NAN, NAN, 50, 40.0f, 0.5f, 50},
    };
    for (const Case& c : cases) {
        km::Loop loop = loopToMatch();
        ASSERT_TRUE(km::applyLoopMatch(loop, matched(c.bpm, c.swing, c.energy)));
        EXPECT_EQ(loop.bpm, c.wantBpm) << c.bpm;
        EXPECT_EQ(loop.swing_ratio, c.wantSwing) << c.swing;
        EXPECT_EQ(loop.energy, c.wantEnergy);
        EXPECT_FALSE(loop.bpm_auto);
        EXPECT_FALSE(loop.bpm_host);
        EXPECT_EQ(loop.groove_ms, std::vector<float>(16, 3.0f));
        EXPECT_EQ(loop.groove_vel, std::vector<float>(16, 0.9f));
    }
}

TEST(LoopMatchApply, SwingFlagsFollowTheNewSwing) {
    // Hat steps 0, 1, 2, 3 (not swung), 5; kick steps 0, 3, 8 (step 3 swung).
    km::Loop straight = loopToMatch();
    ASSERT_TRUE(km::applyLoopMatch(straight, matched(120.0f, 0.5f, 50)));
    EXPECT_EQ(swingFlags(straight.tracks[0].notes), std::vector<bool>({false, false, false}));
    EXPECT_EQ(swingFlags(straight.tracks[1].notes), std::vector<bool>({false, true, false, false, true}));
    EXPECT_EQ(swingFlags(straight.tracks[1].notes_b), swingFlags(straight.tracks[1].notes));

    km::Loop swung = loopToMatch();
    ASSERT_TRUE(km::applyLoopMatch(swung, matched(120.0f, 0.6f, 50)));
    EXPECT_EQ(swingFlags(swung.tracks[0].notes), std::vector<bool>({false, false, false}));
    // Step 3 of the hat, off before, is switched on by a swing of 0.6, while step 3 of the kick
    // stays off.
    EXPECT_EQ(swingFlags(swung.tracks[1].notes), std::vector<bool>({false, true, false, true, true}));
    EXPECT_EQ(swingFlags(swung.tracks[1].notes_b), swingFlags(swung.tracks[1].notes));
}

TEST(LoopMatchApply, AShortGrooveIsLeftOutAndARefusalChangesNothing) {
    km::Loop loop = loopToMatch();
    ASSERT_TRUE(km::applyLoopMatch(loop, matched(100.0f, 0.5f, 50, 12)));
    EXPECT_EQ(loop.groove_ms, std::vector<float>(16, 1.0f));
    EXPECT_EQ(loop.groove_vel, std::vector<float>(16, 1.0f));
    EXPECT_EQ(loop.bpm, 100.0f);

    const km::Loop before = loopToMatch();
    km::Loop refused = before;
    // These values differ from the loop's own (tempo 100 against 124, swing 0.7 against 0.56,
    // energy 90 against 40), so a write made before the ok check would show below.
    km::LoopAnalysis failed = matched(100.0f, 0.7f, 90);
    failed.ok = false;
    EXPECT_FALSE(km::applyLoopMatch(refused, failed));
    EXPECT_EQ(refused.bpm, before.bpm);
    EXPECT_EQ(refused.bpm_host, before.bpm_host);
    EXPECT_EQ(refused.swing_ratio, before.swing_ratio);
    EXPECT_EQ(refused.energy, before.energy);
    EXPECT_EQ(refused.groove_ms, before.groove_ms);
    EXPECT_EQ(refused.tracks, before.tracks);
}

TEST(LoopMatchApply, TempoRangeOfTheGenre) {
    const km::Style& house = kmtest::styleOf(kmtest::shippedBase(), "tech_house");
    const km::TempoRange known = km::matchTempoRange(kmtest::shippedBase(), "tech_house");
    EXPECT_EQ(known.low, static_cast<float>(house.tempoMin));
    EXPECT_EQ(known.high, static_cast<float>(house.tempoMax));
    // An unknown genre falls back to 60..200.
    const km::TempoRange unknown = km::matchTempoRange(kmtest::shippedBase(), "no_such_genre");
    EXPECT_EQ(unknown.low, 60.0f);
    EXPECT_EQ(unknown.high, 200.0f);
}

}  // namespace
