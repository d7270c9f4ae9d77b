/*
 * Checks the text a loop is printed as: the step grid, the meter and pulse wording, the list of
 * hit details, the notes on fills and the whole description. The tests build a Loop by hand, with
 * small helpers for hits and tempo text, and compare the result with literal strings. The small
 * formatters are matched whole. describeLoop joins their output with a header and part lines, so
 * it is searched for fragments, whose spaces and line breaks count too. A default Loop stands for
 * two bars of 16 steps in beats of 4, and many expected positions rest on that.
 */
#include "loop_print/loop_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "arrange/fill_edits.h"
#include "generator/crash_decision.h"

namespace km::looptext {
namespace {

// Writes the tempo with one decimal, so 128 becomes "128.0", the form the header is searched for.
std::string fixedBpm(float bpm) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(bpm));
    return buffer;
}

// A ratchet above 1 turns the hit into a roll, which the grid marks R and the details list as x3
// or the like. With the default of 1 the velocity alone picks the mark.
Note textHit(int step, int vel, int ratchet = 1) {
    Note hit(step, vel, false, 0.0f);
    hit.ratchet = ratchet;
    return hit;
}

TEST(LoopText, HitsShowTheirWeightOnTheGridWithBarsAndBeats) {
    Loop loop;
    Track kick;
    kick.id = "kick";
    // Step 31 is the last of the 32 steps shown; the hit on step 40 lies past the end and must
    // leave no mark.
    kick.notes = {textHit(0, 120), textHit(4, 90), textHit(10, 40), textHit(31, 80, 3), textHit(40, 100)};
    EXPECT_EQ(stepGrid(loop, kick.notes), "|X...:x...:..g.:....|....:....:....:...R|");

    // The same notes in one bar of 12 steps with beats of 3: steps 0, 4 and 10 stay, while 31 and
    // 40 now both fall outside. Step 4 is the second step of the second beat, hence ".x.".
    loop.bars = 1;
    loop.steps_per_bar = 12;
    loop.beat_steps = 3;
    EXPECT_EQ(stepGrid(loop, kick.notes), "|X..:.x.:...:.g.|");
}

TEST(LoopText, VelocityClassesSetGhostsAndAccentsApart) {
    // The values sit on both sides of each border: g up to 64, o from 65 to 84, x from 85 to 104,
    // X from 105.
    const struct {
        int vel;
        char mark;
    } cases[] = {{1, 'g'}, {46, 'g'}, {64, 'g'}, {65, 'o'}, {84, 'o'}, {85, 'x'}, {100, 'x'}, {104, 'x'}, {105, 'X'}, {127, 'X'}};
    for (const auto& c : cases) EXPECT_EQ(hitMark(textHit(0, c.vel)), c.mark) << c.vel;
    // The ratchet goes before the velocity: 50 alone would be a g.
    EXPECT_EQ(hitMark(textHit(0, 50, 2)), 'R');
}

TEST(LoopText, OddMetersShowTheirBeatGroupsAndCompoundMetersTheirPulse) {
    // The expected pulse agrees with bpm x 4 x groups / steps, four steps to a quarter note. For
    // 18 steps at 128 BPM with four groups that is 128 x 16 / 18 = 113.8, told as 114; for 12
    // steps at 78 BPM it is 78 x 16 / 12 = 104. The first row's pulse equals its tempo, so its
    // text is empty.
    const struct {
        int steps;
        int beat;
        float bpm;
        const char* grid;
        const char* meter;
        const char* pulse;
    } cases[] = {
        {16, 4, 120.0f, "|X...:....:....:....|", "4 counts of 4 steps", ""},
        // In odd meters the pulse is the four uneven beat groups, not the eighths in them.
        {18, 2, 128.0f, "|X...:....:....:......|", "9 counts of 2 steps (2+2+2+3)", "felt pulse 114/min, uneven"},
        {20, 2, 64.0f, "|X.....:....:....:......|", "10 counts of 2 steps (3+2+2+3)", "felt pulse 51/min, uneven"},
        {12, 3, 78.0f, "|X..:...:...:...|", "4 counts of 3 steps", "felt pulse 104/min"},
        {16, 2, 40.0f, "|X.:..:..:..:..:..:..:..|", "8 counts of 2 steps", "felt pulse 80/min"},
    };
    for (const auto& c : cases) {
        Loop loop;
        loop.bars = 1;
        loop.steps_per_bar = c.steps;
        loop.beat_steps = c.beat;
        loop.bpm = c.bpm;
        EXPECT_EQ(stepGrid(loop, {textHit(0, 120)}), c.grid) << c.steps;
        EXPECT_EQ(meterText(loop), c.meter) << c.steps;
        EXPECT_EQ(pulseText(loop), c.pulse) << c.steps;
        // The pulse stands next to the tempo in the header.
        if (*c.pulse != '\0') {
            EXPECT_NE(describeLoop(loop).find(fixedBpm(c.bpm) + " BPM, " + c.pulse + "  swing"), std::string::npos) << c.steps;
        }
    }
}

TEST(LoopText, DetailsListWhatTheGridHides) {
    Loop loop;
    Note plain = textHit(0, 100);
    // Positions read bar.beat.step, counted from one: step 7 is 4 + 3, so 1.2.4, and step 30 is 16
    // + 12 + 2, so 2.4.3.
    Note roll = textHit(7, 90, 3);
    Note maybe = textHit(17, 90);
    maybe.prob = 60;
    Note late = textHit(20, 90);
    // Told as a whole number of milliseconds with its sign: 12.4 becomes +12ms.
    late.nudge_ms = 12.4f;
    Note low = textHit(30, 90);
    low.pitch = -3;
    EXPECT_EQ(hitDetails(loop, {plain}), "");
    EXPECT_EQ(hitDetails(loop, {plain, roll, maybe, late, low}),
              "roll 1.2.4 x3  chance 2.1.2 60%  nudge 2.2.1 +12ms  pitch 2.4.3 -3");
    // The humanising's few milliseconds are not told.
    Note early = textHit(1, 90);
    early.nudge_ms = -3.2f;
    Note slight = textHit(2, 90);
    slight.nudge_ms = 4.0f;
    EXPECT_EQ(hitDetails(loop, {early, plain, slight}), "");
}

TEST(LoopText, TheLoudestHitOfAStepShows) {
    Loop loop;
    Track hat;
    // On step 2 the loudest hit stands between two softer ones and on step 5 it comes last, so
    // taking simply the first or the last hit of a step would fail.
    hat.notes = {textHit(2, 30), textHit(2, 110), textHit(2, 60), textHit(5, 30), textHit(5, 90)};
    EXPECT_EQ(stepGrid(loop, hat.notes).substr(0, 10), "|..X.:.x..");
}

TEST(LoopText, TheDescriptionHasAHeaderAPartLineAGridAndTheWarnings) {
    Loop loop;
    loop.genre = "techno";
    loop.seed = 7;
    loop.bpm = 130.0f;
    Track kick;
    kick.id = "kick";
    kick.group = "Kick_Techno_Modern";
    kick.sample = "Kick_Techno_Modern_1";
    kick.rhythm = "four";
    kick.notes = {textHit(0, 120)};
    // Notes of its own for the second half give the part a second grid, labelled "bars 3-4", under
    // its first.
    kick.has_b = true;
    kick.notes_b = {textHit(1, 120)};
    loop.tracks.push_back(kick);
    Track crash;
    crash.id = "crash";
    crash.role = RoleCrash;
    // No hits and no phrase: this part has to get the plain "silent" line, unlike the next two,
    // whose emptiness has a reason that the text names.
    loop.tracks.push_back(crash);
    // A crash every four bars has nothing to play in two bars.
    Track phrase;
    phrase.id = "crash2";
    phrase.role = RoleCrash;
    phrase.phrase = kCrashEveryFourBars;
    loop.tracks.push_back(phrase);
    Track roll;
    roll.id = "snare_roll";
    roll.role = RoleSnareFill;
    loop.tracks.push_back(roll);
    loop.warnings.push_back("Ride: no eligible samples on disk, part left out");
    const std::string text = describeLoop(loop);
    // rfind with position 0 can match only at the very start, so this asks for a prefix, not for
    // the words somewhere in the text.
    EXPECT_EQ(text.rfind("techno  seed 7  130.0 BPM", 0), 0u) << text;
    EXPECT_NE(text.find("kick        kick  Kick_Techno_Modern  Kick_Techno_Modern_1  level 100.0"), std::string::npos) << text;
    EXPECT_NE(text.find("rhythm four\n            |X...:"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  bars 3-4  |.X..:"), std::string::npos) << text;
    EXPECT_NE(text.find("crash       crash"), std::string::npos) << text;
    // The search runs on into the next part's line, which also pins the order of the parts and
    // that nothing stands between them.
    EXPECT_NE(text.find("rhythm -\n            (silent: no hit in this loop)\ncrash2      crash"), std::string::npos)
        << text;
    EXPECT_NE(text.find("phrase 1  rhythm -\n            (phrase crash: the first bar of every four bars, past this 2-bar loop)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("rhythm -\n            (fill part: plays only in fills)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("warning: Ride: no eligible samples on disk, part left out\n"), std::string::npos);
}

// What only the render plays (here the phrase crash of a whitelisted two-bar crash) shows on a
// "plays" grid under the part, whose edited hits are none.
TEST(LoopText, WhatTheRenderAddsShowsOnAPlaysGrid) {
    Loop loop;
    loop.rules_version = 8;
    Track kick;
    kick.id = "kick";
    kick.notes = {textHit(0, 120), textHit(16, 120)};
    loop.tracks.push_back(kick);
    Track crash;
    crash.id = "crash";
    crash.role = RoleCrash;
    // Both bits are set: the two-bar phrase and the permission for it. The crash has no notes, so
    // any grid it shows has to come from what the render adds.
    crash.phrase = kCrashEveryTwoBars | kCrashTwoBarsAllowed;
    loop.tracks.push_back(crash);
    const std::string text = describeLoop(loop);
    EXPECT_EQ(text.find("(silent"), std::string::npos) << text;
    EXPECT_NE(text.find("  plays     |"), std::string::npos) << text;
    const Track* played = nullptr;
    EXPECT_FALSE(silentWhenPlayed(kick, played));
    EXPECT_TRUE(silentWhenPlayed(crash, played));
    EXPECT_TRUE(phrasePartPastLoop(crash, played));
}

TEST(LoopText, FillHitsNameTheStepsAPassChanged) {
    Loop loop;
    // Had and has decide the word: hits only after the pass read "fill", hits only before it read
    // "cut". Step 28 is 2.4.1 and step 30 is 2.4.3. The kick's entry must not show in the snare's
    // text.
    std::vector<FillHit> hits(3);
    hits[0].part = "snare";
    hits[0].step = 28;
    hits[0].hasHits = true;
    hits[1].part = "snare";
    hits[1].step = 30;
    hits[1].hadHits = true;
    hits[2].part = "kick";
    hits[2].step = 31;
    hits[2].hasHits = true;
    EXPECT_EQ(fillHitText(loop, hits, "snare"), "fill 2.4.1  cut 2.4.3");
    EXPECT_EQ(fillHitText(loop, hits, "hat"), "");
}

// A closed hat whose off-beats the open hat took says so, by the written figure it came from.
TEST(LoopText, AClosedHatSaysWhichOfItsHitsTheOpenHatPlays) {
    Loop loop;
    loop.genre = "pop_dance";
    loop.lib = 3;
    Track hat;
    hat.id = "hat";
    hat.role = RoleClosedHat;
    hat.rhythm = "offbeat+tick+acc";
    Track open;
    open.id = "ohat";
    open.role = RoleOpenHat;
    open.rhythm = "offbeat";
    // Eight beats fill the two bars. The open hat takes the third step of each beat (2, 6 up to
    // 30) and the closed hat keeps only the step after it, so the count of 8 cannot come from
    // steps the two share.
    for (int beat = 0; beat < 8; ++beat) {
        hat.notes.push_back(textHit(beat * 4 + 3, 70));
        open.notes.push_back(textHit(beat * 4 + 2, 100));
    }
    loop.tracks = {hat, open};
    const std::string text = describeLoop(loop);
    EXPECT_NE(text.find("rhythm offbeat+tick, accented, the open hat plays 8 of its hits\n"), std::string::npos) << text;
    EXPECT_NE(text.find("rhythm offbeat\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace km::looptext
