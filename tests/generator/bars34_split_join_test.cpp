/*
 * Checks how bars 3-4 of a four-bar loop stop following its two-bar pattern and become notes of
 * their own, and how they go back. `splitBars34` and `copyBars12To34` fill `notes_b` for the
 * parts, `ensurePartBars34` does so for one part of a split loop, and `joinBars34` clears
 * everything again. `bars34` on the loop says whether those notes count; 0 means that bars 3-4
 * follow. `pageStep` and `noteAtStep` turn a step of the whole loop into one of the two pages,
 * each numbered from 0. Calls that change nothing return false.
 */
#include <gtest/gtest.h>

#include "generator/bars34.h"
#include "support/generation_fixtures.h"

namespace km {
namespace {

// A two-bar pattern played over four bars, with a hat (varied in bars 3-4), a kick and a shaker
// of its own one-bar length.
Loop splitJoinLoop() {
    Loop loop;
    loop.genre = "tech_house";
    loop.seed = 7;
    loop.rules_version = 8;
    loop.length_bars = 4;
    loop.tracks.push_back(kmtest::partWithHits("kick", RoleKick, {0, 4, 8, 12, 16, 20, 24, 28}));
    loop.tracks.push_back(kmtest::partWithHits("closed_hat", RoleClosedHat, {2, 6, 10, 14, 18, 22, 26, 30}));
    Track shaker = kmtest::partWithHits("shaker", RoleShaker, {1, 3});
    // The shaker repeats every 16 steps, so it has no second page. It is given own bars 3-4 all
    // the same, to show that a split or a join clears them.
    shaker.length_steps = 16;
    shaker.has_b = true;
    shaker.notes_b = shaker.notes;
    loop.tracks.push_back(shaker);
    return loop;
}

TEST(SplitBars34, PartsKeepWhatTheyPlayedWhileFollowing) {
    Loop loop = splitJoinLoop();
    // `bars34Notes` works out what a following part plays, so it needs the loop as it was before
    // the split.
    const Loop before = loop;
    ASSERT_TRUE(splitBars34(loop));
    EXPECT_EQ(loop.bars34, 1);
    for (std::size_t i = 0; i < 2; ++i) {
        const Track& part = loop.tracks[i];
        EXPECT_TRUE(part.has_b) << part.id;
        EXPECT_EQ(part.notes_b, bars34Notes(before, before.tracks[i])) << part.id;
        // `notes_a0` keeps a copy of the pattern as it stood at the split.
        EXPECT_EQ(part.notes_a0, before.tracks[i].notes) << part.id;
        EXPECT_EQ(part.notes, before.tracks[i].notes) << part.id;
    }
    EXPECT_FALSE(loop.tracks[2].has_b) << "a part of its own short length has no bars 3-4";
    EXPECT_TRUE(loop.tracks[2].notes_b.empty());

    const Loop split = loop;
    EXPECT_FALSE(splitBars34(loop)) << "already split";
    EXPECT_EQ(loop, split);
}

TEST(SplitBars34, OnlyATwoPageLoopSplits) {
    struct Case {
        int lengthBars;
        int bars;
        int stepsPerBar;
    };
    // A refused split must leave even the shaker's stray `notes_b` in place, hence the comparison
    // of whole loops. The first two cases have a pattern as long as the loop, so nothing is left
    // for a second page.
    for (const Case c : {Case{2, 2, 16}, Case{4, 4, 16}, Case{4, 2, 48}, Case{0, 2, 16}}) {
        Loop loop = splitJoinLoop();
        loop.length_bars = c.lengthBars;
        loop.bars = c.bars;
        loop.steps_per_bar = c.stepsPerBar;
        const Loop before = loop;
        EXPECT_FALSE(splitBars34(loop)) << c.lengthBars << " " << c.bars << " " << c.stepsPerBar;
        EXPECT_EQ(loop, before);
        EXPECT_TRUE(bars34Notes(loop, loop.tracks[0]).empty());
    }
}

TEST(JoinBars34, ForgetsOwnBarsAndTheirFillEdits) {
    Loop loop = splitJoinLoop();
    ASSERT_TRUE(splitBars34(loop));
    // Bars 3-4 begin at step 32 (2 bars of 16). The edit at step 31 is the last that belongs to
    // bars 1-2 and stays; those at 32 and 40 go.
    loop.fill_edits = {{"kick", 31, true, 100, 1}, {"kick", 32, true, 100, 1}, {"closed_hat", 40, false, 50, 2}};
    EXPECT_TRUE(joinBars34(loop));
    EXPECT_EQ(loop.bars34, 0);
    ASSERT_EQ(loop.fill_edits.size(), 1u);
    EXPECT_EQ(loop.fill_edits[0].step, 31);
    for (const Track& part : loop.tracks) {
        EXPECT_FALSE(part.has_b) << part.id;
        EXPECT_TRUE(part.notes_b.empty() && part.notes_a0.empty()) << part.id;
        EXPECT_EQ(part.gen_b, 0) << part.id;
    }
    EXPECT_FALSE(joinBars34(loop)) << "nothing left to forget";

    // Any trace of own bars 3-4 counts as a change, in a loop of any shape.
    Loop stray = splitJoinLoop();
    // Two bars long and never split, so the shaker's own notes are the only thing left to clear.
    stray.length_bars = 2;
    EXPECT_TRUE(joinBars34(stray)) << "the shaker held notes_b";
    Loop flagged = splitJoinLoop();
    // Replaces the shaker with a plain one, leaving a nonzero `bars34` as the only reason to
    // report a change.
    flagged.tracks[2] = kmtest::partWithHits("shaker", RoleShaker, {1});
    flagged.bars34 = 2;
    EXPECT_TRUE(joinBars34(flagged)) << "bars34 was not 0";
    EXPECT_EQ(flagged.bars34, 0);
}

}  // namespace
}  // namespace km

namespace km {
namespace {

TEST(EnsurePartBars34, OnlyWhileSplitAndOnlyOnce) {
    Loop loop = splitJoinLoop();
    EXPECT_FALSE(ensurePartBars34(loop, "kick")) << "bars 3-4 follow";
    ASSERT_TRUE(splitBars34(loop));
    // Leaves the loop split but the kick without notes of its own, the one state in which
    // `ensurePartBars34` has work to do.
    clearPartBars34(loop.tracks[0]);
    EXPECT_FALSE(ensurePartBars34(loop, "nobody"));
    EXPECT_FALSE(ensurePartBars34(loop, "shaker")) << "a part of its own length";
    EXPECT_FALSE(ensurePartBars34(loop, "closed_hat")) << "already has its own";
    EXPECT_TRUE(ensurePartBars34(loop, "kick"));
    EXPECT_TRUE(partHasOwnBars34(loop, loop.tracks[0]));
    // The kick repeats without variation, and `notes_b` counts its steps from the start of bar 3,
    // so both lists hold 0 to 28.
    EXPECT_EQ(kmtest::stepsOf(loop.tracks[0].notes_b), kmtest::stepsOf(loop.tracks[0].notes));
    EXPECT_FALSE(ensurePartBars34(loop, "kick"));
}

TEST(CopyBars12To34, BarsThreeAndFourRepeatThePatternPlainly) {
    for (const int bars : {1, 2}) {
        Loop loop = splitJoinLoop();
        loop.bars = bars;
        // Cuts the parts to the pattern's length. With one bar the hat keeps 2, 6, 10 and 14, and
        // the copy must repeat them to fill both bars, giving 18, 22, 26 and 30 as well.
        for (Track& part : loop.tracks)
            std::erase_if(part.notes, [&](const Note& n) { return n.step >= bars * 16; });
        // A nonzero generation, so that `gen_b` shows it was copied and not just left at 0.
        loop.tracks[1].midi_gen = 3;
        ASSERT_TRUE(copyBars12To34(loop)) << bars;
        EXPECT_EQ(loop.bars34, 1);
        const Track& hat = loop.tracks[1];
        EXPECT_TRUE(hat.has_b);
        EXPECT_EQ(kmtest::stepsOf(hat.notes_b), (std::vector<int>{2, 6, 10, 14, 18, 22, 26, 30})) << "no variation";
        EXPECT_EQ(hat.notes_a0, hat.notes);
        EXPECT_EQ(hat.gen_b, 3);
        EXPECT_FALSE(loop.tracks[2].has_b) << "a part of its own length";
        EXPECT_FALSE(copyBars12To34(loop)) << "a second copy changes nothing";
        // Makes the kick's own bars differ from the pattern, which is what turns the next copy
        // into a change.
        loop.tracks[0].notes_b.pop_back();
        EXPECT_TRUE(copyBars12To34(loop)) << "an edited bars 3-4 is copied over";
    }
    Loop twoPagesNot = splitJoinLoop();
    twoPagesNot.length_bars = 2;
    const Loop before = twoPagesNot;
    EXPECT_FALSE(copyBars12To34(twoPagesNot));
    EXPECT_EQ(twoPagesNot, before);
}

}  // namespace
}  // namespace km

namespace km {
namespace {

TEST(PageStep, ClickedStepsLandOnTheirPage) {
    Loop loop = splitJoinLoop();
    const Track& hat = loop.tracks[1];
    const Track& shaker = loop.tracks[2];
    struct Case {
        int bars34;
        const Track* part;
        int step;
        bool separate;
        int want;
        bool inBars34;
    };
    // Steps wrap at 64, then split into pages of 32: 33 is step 1 of bars 3-4, 64 is step 0 again,
    // and -1 becomes 63, so step 31. While bars 3-4 follow, the hit lands on the pattern unless
    // `separate` is set. The shaker wraps at its own 16, so 40 gives 8, and it never reaches bars
    // 3-4.
    const Case cases[] = {
        {0, &hat, 33, true, 1, true},   {0, &hat, 33, false, 1, false}, {1, &hat, 33, false, 1, true},
        {1, &hat, 31, false, 31, false}, {1, &hat, 64, true, 0, false},  {1, &shaker, 40, true, 8, false},
        {0, &hat, -1, false, 31, false},
    };
    for (const Case& c : cases) {
        loop.bars34 = c.bars34;
        const PageStep at = pageStep(loop, *c.part, c.step, c.separate);
        EXPECT_EQ(at.step, c.want) << c.step;
        EXPECT_EQ(at.inBars34, c.inBars34) << c.step;
    }
}

TEST(NoteAtStep, ReadsTheOwnBarsThreeAndFourOnlyWhenSplit) {
    Loop loop = splitJoinLoop();
    ASSERT_TRUE(splitBars34(loop));
    // One note at step 1 with velocity 33. Step 33 of the loop finds it (33 - 32 = 1), while 36
    // looks for step 4 here and finds nothing, although the pattern has a hit there.
    loop.tracks[0].notes_b = {Note(1, 33, false, 0.0f)};
    ASSERT_NE(noteAtStep(loop, "kick", 33), nullptr);
    EXPECT_EQ(noteAtStep(loop, "kick", 33)->vel, 33);
    EXPECT_EQ(noteAtStep(loop, "kick", 36), nullptr);
    EXPECT_EQ(noteAtStep(loop, "kick", 4), &loop.tracks[0].notes[1]);
    EXPECT_EQ(noteAtStep(loop, "nobody", 4), nullptr);
    // The kick still holds its `notes_b`, but they are ignored once the loop no longer counts as
    // split: 36 and -28 both wrap to step 4 of the pattern.
    loop.bars34 = 0;
    EXPECT_EQ(noteAtStep(loop, "kick", 36), &loop.tracks[0].notes[1]) << "bars 3-4 follow";
    EXPECT_EQ(noteAtStep(loop, "kick", -28), &loop.tracks[0].notes[1]);

    // Two edits share the kick and step 5; the search returns the earlier one.
    loop.fill_edits = {{"kick", 5, true, 100, 1}, {"", 5, false, 50, 1}, {"kick", 5, false, 20, 2}};
    EXPECT_EQ(findFillEdit(loop, "kick", 5), &loop.fill_edits[0]);
    EXPECT_EQ(findFillEdit(loop, "", 5), &loop.fill_edits[1]);
    EXPECT_EQ(findFillEdit(loop, "kick", 6), nullptr);
}

}  // namespace
}  // namespace km
