/*
 * Checks how crash hits are placed, marked and thinned out. placeCrashHits turns the bits in a
 * crash part's phrase field into hits, markNewCrashHits compares the loop with an earlier snapshot
 * and marks what a fill added, and songFillHits drops surplus fill crashes. The mark on each note
 * links the three: it separates pattern crashes and phrase accents, which stay, from fill crashes,
 * which may go.
 */
#include "arrange/crash_placement.h"

#include <gtest/gtest.h>

#include "generator/p27_style_values.h"
#include "support/loop_parts.h"

namespace km {
namespace {

// The tests rely on this order: the kick is part 0, the crash part 1.
Loop crashLoop(int bars, int phrase, std::vector<int> steps = {}) {
    Loop loop;
    loop.genre = "techno";
    loop.bars = bars;
    loop.rules_version = 5;
    loop.tracks = {kmtest::partOf(RoleKick, {0, 4}), kmtest::partOf(RoleCrash, steps, 100)};
    loop.tracks[1].phrase = phrase;
    return loop;
}

std::vector<int> stepsOf(const Track& part) {
    std::vector<int> steps;
    for (const Note& hit : part.notes) steps.push_back(hit.step);
    return steps;
}

// 11 is 1 + 2 + 8: bit 1 gives each four-bar phrase its first bar (steps 0 and 64), bits 2 and 8
// together its third (32 and 96). The value -1 has every bit set in two's complement, so it has to
// be caught before the bits are tested.
TEST(CrashPlacement, PhraseCrashesFromTheDecisionBits) {
    struct Case {
        int bars;
        int phrase;
        std::vector<int> steps;
    } cases[] = {
        {8, 11, {0, 32, 64, 96}},  // first and third bar of each phrase
        {8, 1, {0, 64}},
        {8, 2, {}},                // the third bar needs bit 8 as well
        {4, 10, {32}},
        {2, 12, {0}},              // a short loop's bar 1
        {3, 12, {0}},
        {2, 1, {}},
        {1, 12, {}},
        {8, -1, {}},               // no decision
    };
    for (const Case& c : cases) {
        Loop loop = crashLoop(c.bars, c.phrase);
        placeCrashHits(loop);
        EXPECT_EQ(stepsOf(loop.tracks[1]), c.steps) << c.bars << " bars, bits " << c.phrase;
        for (const Note& hit : loop.tracks[1].notes) {
            EXPECT_EQ(hit.mark, kMarkPhraseAccent);
            EXPECT_EQ(hit.vel, accentVelocity(loop, hit.step));
            EXPECT_FALSE(hit.swing);
        }
    }
}

TEST(CrashPlacement, AnExistingCrashAtTheStepIsKept) {
    Loop loop = crashLoop(4, 1, {8, 0});
    loop.tracks[1].notes[1].vel = 60;
    placeCrashHits(loop);
    // The hit at 0 keeps its own velocity and mark instead of gaining an accent beside it, and the
    // part comes back in step order.
    ASSERT_EQ(stepsOf(loop.tracks[1]), (std::vector<int>{0, 8}));
    EXPECT_EQ(loop.tracks[1].notes[0].vel, 60);
    EXPECT_EQ(loop.tracks[1].notes[0].mark, kMarkPattern);
    // The crash part is the first with decision bits; an earlier one without them is passed over.
    Loop two = crashLoop(4, 1);
    two.tracks.insert(two.tracks.begin(), kmtest::partOf(RoleCrash));
    placeCrashHits(two);
    EXPECT_TRUE(two.tracks[0].notes.empty());
    EXPECT_EQ(stepsOf(two.tracks[2]), (std::vector<int>{0}));
}

TEST(CrashPlacement, MarksOnlyNewUnmarkedCrashes) {
    Loop loop = crashLoop(2, -1, {0, 16});
    const PartHits before = copyPartHits(loop);
    loop.tracks[1].notes[1].nudge_ms = 10.0f;               // moved by the fill: new
    loop.tracks[1].notes.emplace_back(24, 100, false, 0.0f);  // added
    loop.tracks[1].notes.back().mark = kMarkPhraseAccent;     // but already marked
    loop.tracks[1].notes.emplace_back(28, 100, false, 0.0f);
    loop.tracks[0].notes.emplace_back(12, 100, false, 0.0f);  // not a crash
    // The hit at 0 equals its snapshot and stays a pattern hit; at 16 a changed nudge alone is
    // enough to count as new.
    markNewCrashHits(before, loop, kMarkFillCrash);
    const std::vector<std::uint8_t> marks{kMarkPattern, kMarkFillCrash, kMarkPhraseAccent, kMarkFillCrash};
    for (std::size_t i = 0; i < marks.size(); ++i) EXPECT_EQ(loop.tracks[1].notes[i].mark, marks[i]) << i;
    EXPECT_EQ(loop.tracks[0].notes.back().mark, kMarkPattern);
}

Note crashNote(int step, std::uint8_t mark) {
    Note hit(step, 110, false, 0.0f);
    hit.mark = mark;
    return hit;
}

// Hits marked 0 or 1 stay even beyond the block's capacity; fill crashes, mark 2, get the room
// left over. Bit 8 raises that room to two in a four-bar loop: with a pattern crash at 20 taking
// one place, the fill crash at 0 gets the other and the one at 32 goes, although it is stored
// first.
TEST(FillCrashLimit, KeepsOneFillCrashABlockOnItsBarLines) {
    struct Case {
        const char* what;
        int bars;
        int phrase;
        std::vector<Note> crashes;
        std::vector<int> kept;
    } cases[] = {
        {"song bar 8 alone", 52, 1, {crashNote(128, 2)}, {128}},
        {"a pattern crash in the block", 52, 1, {crashNote(140, 0), crashNote(128, 2)}, {140}},
        {"accent on the same step", 52, 1, {crashNote(576, 1), crashNote(576, 2)}, {576}},
        {"mid-phrase: bars 0 and 2", 4, 9, {crashNote(0, 2), crashNote(32, 2)}, {0, 32}},
        {"mid-phrase with a pattern crash", 4, 9, {crashNote(20, 0), crashNote(32, 2), crashNote(0, 2)}, {20, 0}},
        {"mid-phrase, pattern on bar 0", 4, 9, {crashNote(0, 0), crashNote(0, 2), crashNote(32, 2)}, {0, 32}},
        {"off the bar line", 4, 9, {crashNote(1, 2), crashNote(16, 2), crashNote(48, 2)}, {}},
        {"without the flag only bar 0", 4, 1, {crashNote(32, 2), crashNote(0, 2)}, {0}},
        {"two-bar loop with the flag", 2, 8, {crashNote(0, 2), crashNote(16, 2)}, {0}},
        {"two-bar loop without it", 2, 1, {crashNote(0, 2)}, {}},
        {"one-bar loop", 1, 8, {crashNote(0, 2)}, {}},
        {"fixed crashes over capacity", 4, 1, {crashNote(0, 1), crashNote(16, 0), crashNote(17, 0)}, {0, 16, 17}},
    };
    for (const Case& c : cases) {
        Loop loop = crashLoop(c.bars, c.phrase);
        loop.tracks[1].notes = c.crashes;
        const std::vector<Note> kick = loop.tracks[0].notes;
        songFillHits(loop);
        EXPECT_EQ(stepsOf(loop.tracks[1]), c.kept) << c.what;
        EXPECT_EQ(loop.tracks[0].notes, kick) << c.what;
    }
}

// The room for fill crashes is shared between crash parts, so part order settles a tie on one
// step.
TEST(FillCrashLimit, TheEarlierPartWinsAShareStep) {
    Loop loop = crashLoop(4, 1, {});
    loop.tracks.push_back(kmtest::partOf(RoleCrash));
    loop.tracks[1].notes = {crashNote(0, 2)};
    loop.tracks[2].notes = {crashNote(0, 2)};
    songFillHits(loop);
    EXPECT_EQ(loop.tracks[1].notes.size(), 1u);
    EXPECT_TRUE(loop.tracks[2].notes.empty());
}

}  // namespace
}  // namespace km
