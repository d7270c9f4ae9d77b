/*
 * Checks that edits to a loop's settings limit their input, change the right parts and produce the
 * right text. The tests build small loops in memory, call an edit function and compare the fields
 * or the string it leaves. The key and swing tests make several calls on one loop, so their order
 * matters: later checks rely on the state that earlier calls left.
 */
#include "edit/loop_settings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

km::Track settingsPart(km::Role role, float pitch) {
    km::Track part;
    part.id = km::roleId(role);
    part.role = role;
    part.pitch = pitch;
    // Steps 0 to 7 put four even and four odd notes on both pages, which the swing test needs to
    // tell flagged steps from plain ones.
    for (int step = 0; step < 8; ++step) part.notes.emplace_back(step, 100, false, 0.0f);
    part.notes_b = part.notes;
    return part;
}

TEST(LoopSettings, ClampTable) {
    struct Case {
        int in, percent, share;
    };
    // The two clamps differ below zero: percent stops at 0, while the share turns -7 into -1 and
    // so keeps it apart from a real 0.
    const Case cases[] = {{-7, 0, -1}, {-1, 0, -1}, {0, 0, 0}, {42, 42, 42}, {100, 100, 100}, {150, 100, 100}};
    for (const Case& c : cases) {
        EXPECT_EQ(km::clampPercentValue(c.in), c.percent) << c.in;
        EXPECT_EQ(km::clampOwnShare(c.in), c.share) << c.in;
    }
    km::Loop loop;
    loop.bars = 2;
    EXPECT_EQ(km::loopLengthValue(loop, 2), 0);
    EXPECT_EQ(km::loopLengthValue(loop, 4), 4);
    EXPECT_EQ(km::loopLengthValue(loop, 3), -1);
    loop.bars = 1;
    EXPECT_EQ(km::loopLengthValue(loop, 2), 2);
}

TEST(LoopSettings, KeyOffResetsTheTunedPartsOnlyWhenAKeyWasSet) {
    km::Loop loop;
    for (km::Role role : {km::RoleKick, km::RoleSnare, km::RolePercMid, km::RoleTom})
        loop.tracks.push_back(settingsPart(role, 5.0f));
    km::applyKeyRoot(loop, -5);
    EXPECT_EQ(loop.key_root, -1);
    EXPECT_EQ(loop.tracks[0].pitch, 5.0f) << "no key before";
    km::applyKeyRoot(loop, 14);
    EXPECT_EQ(loop.key_root, 11);
    km::applyKeyRoot(loop, -2);
    EXPECT_EQ(loop.key_root, -1);
    // The snare alone keeps its 5.0 when the key goes off.
    const float expected[] = {0.0f, 5.0f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(loop.tracks[i].pitch, expected[i]) << loop.tracks[i].id;
}

TEST(LoopSettings, SwingSetsOddStepFlagsAndNeverClearsThem) {
    km::Loop loop;
    loop.tracks = {settingsPart(km::RoleKick, 0.0f), settingsPart(km::RoleClosedHat, 0.0f)};
    EXPECT_FALSE(km::applySwingPercent(loop, std::nan("")));
    EXPECT_FALSE(km::applySwingPercent(loop, -INFINITY));
    EXPECT_EQ(loop.swing_ratio, 0.5f);
    ASSERT_TRUE(km::applySwingPercent(loop, 0.1));  // ratio 0.50025: no flags yet
    for (const km::Note& note : loop.tracks[1].notes) EXPECT_FALSE(note.swing);
    // A percentage p gives the ratio 0.5 + p / 400, so 50 becomes 0.625.
    ASSERT_TRUE(km::applySwingPercent(loop, 50.0));
    EXPECT_EQ(loop.swing_ratio, 0.625f);
    for (const km::Track& part : loop.tracks)
        for (const auto* notes : {&part.notes, &part.notes_b})
            for (const km::Note& note : *notes)
                EXPECT_EQ(note.swing, part.role != km::RoleKick && note.step % 2 == 1) << part.id << note.step;
    ASSERT_TRUE(km::applySwingPercent(loop, -20.0));
    EXPECT_EQ(loop.swing_ratio, 0.5f);
    EXPECT_TRUE(loop.tracks[1].notes[1].swing);
}

TEST(LoopSettings, OwnTempoTextNamesTheMode) {
    km::Loop loop;
    loop.bpm = 123.5f;
    EXPECT_EQ(km::ownTempoText(loop), "Your own tempo again: 124 BPM.");
    loop.bpm_auto = true;
    EXPECT_EQ(km::ownTempoText(loop), "Your own tempo again: 124 BPM, Auto Tempo.");
    // bpm_auto is still true here, so the lock wins over Auto Tempo in the text.
    loop.bpm_lock = true;
    EXPECT_EQ(km::ownTempoText(loop), "Your own tempo again: 124 BPM, locked.");
    EXPECT_EQ(km::tempoLockText(true, 99.4f), "Tempo locked: new variations and genres keep 99 BPM.");
}

}  // namespace
