/*
 * Checks what happens to a fill's hits after the fill pass has written them. applyFillEdits
 * compares the loop with a snapshot from before the pass, step by step and part by part, and does
 * two jobs: it reports changed steps as FillHit entries, and it applies the user's FillEdit for a
 * step (off, chance, ratchet). The snapshot has to be taken with copyPartHits before the pass
 * runs, since it is the reference for what is new and the source of the hits an off edit restores.
 */
#include "arrange/fill_edits.h"

#include <gtest/gtest.h>

namespace km {
namespace {

// A one-bar loop of 16 steps at 120 BPM (125 ms steps) with one snare part.
Loop editsLoop(std::vector<Note> hits) {
    Loop loop;
    loop.genre = "house";
    loop.seed = 42;
    loop.bpm = 120.0f;
    loop.bars = 1;
    Track part;
    part.id = "snare";
    part.role = RoleSnare;
    part.notes = std::move(hits);
    loop.tracks.push_back(part);
    return loop;
}

Note editHit(int step, int vel, std::uint8_t mark = 0) {
    Note hit(step, vel, false, 0.0f);
    hit.mark = mark;
    return hit;
}

// In each entry the first flag says whether the step has hits now, the second whether it had hits
// before. Step 4 is unchanged and stays off the list; step 12 went from 90 to 100 and has both
// flags set.
TEST(FillEdits, ListsTheStepsThePassChanged) {
    Loop loop = editsLoop({editHit(4, 100), editHit(12, 100), editHit(13, 70), editHit(14, 80, 1)});
    const PartHits before{{editHit(4, 100), editHit(12, 90)}};
    std::vector<FillHit> hits;
    applyFillEdits(loop, before, nullptr, FillPass::Fill, {}, &hits, nullptr);
    ASSERT_EQ(hits.size(), 3u);
    // A raised velocity counts as a change; a new step too; new hits that are all accents get flag 2.
    EXPECT_EQ(hits[0], (FillHit{"snare", 12, true, true, 100, 1, kFillHitFillPass}));
    EXPECT_EQ(hits[1], (FillHit{"snare", 13, true, false, 100, 1, kFillHitFillPass}));
    EXPECT_EQ(hits[2], (FillHit{"snare", 14, true, false, 100, 1, kFillHitAccentOnly}));

    // A second call adds no second entry for a listed step.
    applyFillEdits(loop, before, nullptr, FillPass::Detail, {}, &hits, nullptr);
    EXPECT_EQ(hits.size(), 3u);
}

// Step 4 changed in velocity and nudge but held a hit before and after, so this pass leaves it
// out. The Fill pass would list such a velocity change.
TEST(FillEdits, DetailPassCountsOnlyStepsThatFilledOrEmptied) {
    Loop loop = editsLoop({editHit(4, 70), editHit(6, 60)});
    loop.tracks[0].notes[0].nudge_ms = 3.0f;
    const PartHits before{{editHit(4, 100), editHit(8, 60)}};
    std::vector<FillHit> hits;
    applyFillEdits(loop, before, nullptr, FillPass::Detail, {}, &hits, nullptr);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0], (FillHit{"snare", 6, true, false, 100, 1, kFillHitDetailPass}));
    EXPECT_EQ(hits[1], (FillHit{"snare", 8, false, true, 100, 1, kFillHitDetailPass}));
}

TEST(FillEdits, AppearedAgainstTheEarlierSnapshot) {
    // The energy step removed the hit at 8 between the earlier and the before snapshot.
    Loop loop = editsLoop({editHit(4, 100)});
    const PartHits earlier{{editHit(4, 100), editHit(8, 90)}};
    const PartHits before{{editHit(4, 100)}};
    std::vector<FillHit> hits;
    // Against the before snapshot alone nothing changed; the emptied step 8 shows up through the
    // earlier one.
    applyFillEdits(loop, before, &earlier, FillPass::Fill, {}, &hits, nullptr);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0], (FillHit{"snare", 8, false, true, 100, 1, kFillHitAppeared}));
}

TEST(FillEdits, OffReturnsTheStepOrListsItForLater) {
    const PartHits before{{editHit(4, 100), editHit(12, 90)}};
    const std::vector<FillEdit> edits{{"snare", 12, true, 100, 1}, {"snare", 13, true, 100, 1}};
    const std::vector<Note> filled{editHit(4, 100), editHit(12, 120), editHit(13, 70)};

    Loop loop = editsLoop(filled);
    // Each entry is a part index and a step. A hit listed here is still in the loop, so the caller
    // has to remove it later; with a null list the hit is dropped at once, as the second half
    // shows.
    std::vector<OffStep> off;
    applyFillEdits(loop, before, nullptr, FillPass::Fill, edits, nullptr, &off);
    // The step that had hits gets exactly its hits from before; the new step stays until later.
    ASSERT_EQ(loop.tracks[0].notes.size(), 3u);
    EXPECT_EQ(loop.tracks[0].notes[1].vel, 90);
    EXPECT_EQ(off, (std::vector<OffStep>{{0, 13}}));

    Loop without = editsLoop(filled);
    applyFillEdits(without, before, nullptr, FillPass::Fill, edits, nullptr, nullptr);
    ASSERT_EQ(without.tracks[0].notes.size(), 2u);
    EXPECT_EQ(without.tracks[0].notes[1].vel, 90);
}

TEST(FillEdits, ChanceIsOneSharedDecisionPerStep) {
    int kept = 0;
    int dropped = 0;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        Loop loop = editsLoop({editHit(12, 100), editHit(12, 80), editHit(12, 60)});
        loop.tracks[0].notes[1].nudge_ms = 10.0f;
        loop.tracks[0].notes[2].nudge_ms = 20.0f;
        loop.seed = seed;
        const Loop original = loop;
        // The snapshot holds one part without hits, so all three hits count as new. They stand or
        // fall together on one draw.
        applyFillEdits(loop, PartHits{{}}, nullptr, FillPass::Fill, {{"snare", 12, false, 50, 1}}, nullptr, nullptr);
        const std::size_t n = loop.tracks[0].notes.size();
        ASSERT_TRUE(n == 0 || n == 3) << seed;
        // The draw has a stream of its own, named by part id and step, so editing one step does
        // not change the outcome on another. A value below the chance keeps the hits.
        Rng rng = loopStream(original, "snare:fprob:12");
        EXPECT_EQ(n == 3, rng.next() % 100 < 50) << seed;
        (n == 3 ? kept : dropped) += 1;
        Loop again = original;
        applyFillEdits(again, PartHits{{}}, nullptr, FillPass::Fill, {{"snare", 12, false, 50, 1}}, nullptr, nullptr);
        EXPECT_EQ(again, loop);
    }
    // Guards against a loop of seeds that tests one outcome alone.
    EXPECT_GT(kept, 0);
    EXPECT_GT(dropped, 0);

    // prob 100 keeps every new hit but resets its chance and roll; a negative chance drops them.
    Loop sure = editsLoop({editHit(12, 100)});
    sure.tracks[0].notes[0].prob = 40;
    sure.tracks[0].notes[0].ratchet = 3;
    Loop never = sure;
    applyFillEdits(sure, PartHits{{}}, nullptr, FillPass::Fill, {{"snare", 12, false, 100, 1}}, nullptr, nullptr);
    ASSERT_EQ(sure.tracks[0].notes.size(), 1u);
    EXPECT_EQ(sure.tracks[0].notes[0].prob, 100);
    EXPECT_EQ(sure.tracks[0].notes[0].ratchet, 1);
    applyFillEdits(never, PartHits{{}}, nullptr, FillPass::Fill, {{"snare", 12, false, -5, 1}}, nullptr, nullptr);
    EXPECT_TRUE(never.tracks[0].notes.empty());
}

// A ratchet of n spreads n copies evenly over the 125 ms step and lowers the velocity in a line
// towards half. For 4 the copies lie 31.25 ms apart at 100, 87.5, 75 and 62.5, cut to whole
// numbers. Counts above 4 act as 4, and 0 acts as 1.
TEST(FillEdits, RatchetCopiesOfAnEditedHit) {
    struct Case {
        int ratchet;
        std::vector<int> vels;
        std::vector<float> nudges;
    } cases[] = {
        {4, {100, 87, 75, 62}, {0.0f, 31.25f, 62.5f, 93.75f}},
        {7, {100, 87, 75, 62}, {0.0f, 31.25f, 62.5f, 93.75f}},
        {2, {100, 75}, {0.0f, 62.5f}},
        {1, {100}, {0.0f}},
        {0, {100}, {0.0f}},
    };
    for (const Case& c : cases) {
        Loop loop = editsLoop({editHit(12, 100)});
        applyFillEdits(loop, PartHits{{}}, nullptr, FillPass::Fill, {{"snare", 12, false, 100, c.ratchet}}, nullptr, nullptr);
        std::vector<int> vels;
        std::vector<float> nudges;
        for (const Note& hit : loop.tracks[0].notes) {
            vels.push_back(hit.vel);
            nudges.push_back(hit.nudge_ms);
        }
        EXPECT_EQ(vels, c.vels) << c.ratchet;
        EXPECT_EQ(nudges, c.nudges) << c.ratchet;
    }
}

TEST(FillEdits, HitsOutsideTheLoopSurviveARebuild) {
    Loop loop = editsLoop({editHit(-2, 50), editHit(12, 100), editHit(20, 60)});
    // The bar ends at step 15, so -2 and 20 lie outside. The off edit removes the hit at 12, and
    // rebuilding the part must carry the other two over unchanged.
    applyFillEdits(loop, PartHits{{}}, nullptr, FillPass::Fill, {{"snare", 12, true, 100, 1}}, nullptr, nullptr);
    ASSERT_EQ(loop.tracks[0].notes.size(), 2u);
    EXPECT_EQ(loop.tracks[0].notes[0].step, -2);
    EXPECT_EQ(loop.tracks[0].notes[1].step, 20);
}

TEST(FillEdits, FindFillHitMatchesPartAndStepExactly) {
    // An empty id is an ordinary key here: it matches an entry with an empty id and is no
    // wildcard.
    const std::vector<FillHit> hits{{"", 3, true, false, 100, 1, 1}, {"snare", 3, true, false, 100, 1, 1}};
    EXPECT_EQ(findFillHit(hits, "snare", 3), &hits[1]);
    EXPECT_EQ(findFillHit(hits, "", 3), &hits[0]);
    EXPECT_EQ(findFillHit(hits, "Snare", 3), nullptr);
    EXPECT_EQ(findFillHit(hits, "snare", 4), nullptr);
    Loop loop = editsLoop({editHit(1, 2)});
    EXPECT_EQ(copyPartHits(loop), PartHits{loop.tracks[0].notes});
}

}  // namespace
}  // namespace km
