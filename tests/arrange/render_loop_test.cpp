/*
 * Runs renderLoop and reconcileFillEdits on small hand-made loops and compares the result with
 * step lists worked out by hand, or with arrangeLoop called directly. Loops come from twoPageLoop
 * or the shared test support, are changed in a field or two, and are then rendered. The fill-hit
 * list is an output which renderLoop fills and reconcileFillEdits corrects in place against what
 * finally plays. The last test feeds an entry of that list back as a user edit.
 */
#include "arrange/render_loop.h"

#include <gtest/gtest.h>

#include "arrange/arrange_loop.h"
#include "arrange/bar_fills.h"
#include "support/loop_parts.h"

namespace km {
namespace {

using kmtest::hitSteps;
using kmtest::partOf;

// One bar played over four, shown as two pages; the kick has bars 3-4 of its own.
Loop twoPageLoop(int kickLength = 0) {
    Loop loop;
    loop.genre = "house";
    loop.seed = 3;
    loop.bars = 1;
    loop.length_bars = 4;
    loop.bars34 = 1;
    loop.rules_version = 8;
    loop.fill = "buildup";
    Track kick = partOf(RoleKick, {0, 8});
    kick.length_steps = kickLength;
    kick.has_b = true;
    kick.notes_b = {Note(2, 100, false, 0.0f), Note(20, 100, false, 0.0f)};
    kick.notes_a0 = kick.notes;
    kick.gen_b = 4;
    loop.tracks = {kick, partOf(RoleSnare, {4, 12})};
    return loop;
}

TEST(RenderLoop, OwnBarsThreeAndFourPlayFromTheSecondArrangement) {
    const Loop loop = twoPageLoop();
    const Loop before = loop;
    const Loop out = renderLoop(loop);
    EXPECT_EQ(loop, before);
    EXPECT_EQ(out.bars, 4);
    // The kick's 0 and 8 repeat in bar 2 as 16 and 24. Its second arrangement counts from bar 3,
    // so 2 and 20 become 32 + 2 = 34 and 32 + 20 = 52. The snare has no such notes and repeats 4
    // and 12 through all four bars.
    EXPECT_EQ(hitSteps(out.tracks[0]), (std::vector<int>{0, 8, 16, 24, 34, 52}));
    EXPECT_EQ(hitSteps(out.tracks[1]), (std::vector<int>{4, 12, 20, 28, 36, 44, 52, 60}));
    // The render has merged both pages into plain four-bar notes, so nothing may be left that
    // would apply bars 3-4 a second time.
    EXPECT_EQ(out.bars34, 0);
    EXPECT_TRUE(out.tracks[0].notes_b.empty());
}

TEST(RenderLoop, LoopsWithoutOwnBarsThreeAndFourArrangeOnce) {
    Loop shortPart = twoPageLoop(6);  // an own short length never has bars 3-4 of its own
    Loop fourBars = twoPageLoop();
    fourBars.bars = 4;
    Loop threeBars = twoPageLoop();
    threeBars.bars = 3;
    Loop following = twoPageLoop();
    following.bars34 = 0;
    for (const Loop* loop : {&shortPart, &fourBars, &threeBars, &following})
        EXPECT_EQ(renderLoop(*loop), arrangeLoop(*loop, false, nullptr));
}

TEST(RenderLoop, VersionFourLeavesFillCrashesUnlimited) {
    Loop loop = kmtest::fillTestLoop("house", 16, 4, 4);
    loop.bar_fills = {BarFill{0, "cymbal_swell", 0}, BarFill{1, "snare_roll", 0}};
    EXPECT_EQ(renderLoop(loop), arrangeLoop(loop, false, nullptr));
}

TEST(RenderLoop, FillHitListIsRebuiltOnEveryRender) {
    Loop loop = kmtest::fillTestLoop("house");
    loop.bar_fills = {BarFill{1, "snare_roll", 0}};
    // The planted entry names a part no loop has. If renderLoop appended to the list instead of
    // rebuilding it, the entry would survive.
    std::vector<FillHit> hits{FillHit{"nobody", 99, true, true, 100, 1, 0}};
    renderLoop(loop, &hits);
    ASSERT_FALSE(hits.empty());
    for (const FillHit& hit : hits) EXPECT_NE(hit.part, "nobody");
    std::vector<FillHit> again;
    renderLoop(loop, &again);
    EXPECT_EQ(again, hits);
}

TEST(ReconcileFillEdits, KeepsStepsThatDifferFromBeforeTheFillAndEditedSteps) {
    Loop input;
    input.fill_edits = {FillEdit{"snare", 9, true, 100, 1}};
    Loop arranged;
    arranged.tracks = {partOf(RoleSnare, {1, 2, 3})};
    // Steps 1 and 2 both had hits before the fill and both play now. They differ in the recorded
    // hasHits alone, which decides that the first stays and the second goes.
    const struct { FillHit entry; bool stays; bool hasHits; } cases[] = {
        {{"snare", 9, true, true, 100, 1, 0}, true, true},     // edited by the user: kept as it is
        {{"snare", 5, true, false, 100, 1, 0}, false, false},  // the fill's new hit was taken away again
        {{"snare", 6, true, true, 100, 1, 0}, true, false},    // the fill emptied a step that had hits
        {{"snare", 1, true, true, 100, 1, 0}, true, true},     // the fill changed hits that were there
        {{"snare", 2, false, true, 100, 1, 0}, false, false},  // plays as it did before
        {{"snare", 3, false, false, 100, 1, 0}, true, true},   // a new hit
        {{"ghost", 1, true, true, 100, 1, 0}, true, false},    // a part the render lacks plays nothing
    };
    std::vector<FillHit> hits;
    for (const auto& c : cases) hits.push_back(c.entry);
    reconcileFillEdits(input, arranged, &hits);
    // Counts the survivors while walking the cases in order, so the test also requires that
    // removing entries keeps the order of the rest.
    std::size_t at = 0;
    for (const auto& c : cases) {
        if (!c.stays) continue;
        ASSERT_LT(at, hits.size());
        EXPECT_EQ(hits[at].part, c.entry.part);
        EXPECT_EQ(hits[at].step, c.entry.step);
        EXPECT_EQ(hits[at].hasHits, c.hasHits) << c.entry.part << " " << c.entry.step;
        ++at;
    }
    EXPECT_EQ(at, hits.size());
    reconcileFillEdits(input, arranged, nullptr);
}

TEST(RenderLoop, ReplacingABarFillDropsTheEditsOfTheOldFill) {
    Loop loop = kmtest::fillTestLoop("house");
    loop.fill = "buildup";
    ASSERT_TRUE(setBarFill(loop, 1, "snare_roll", 0));
    std::vector<FillHit> hits;
    renderLoop(loop, &hits);
    const FillHit* owned = nullptr;
    for (const FillHit& hit : hits)
        if ((hit.flags & kFillHitFillPass) != 0 && hit.step >= 16) owned = &hit;
    ASSERT_NE(owned, nullptr);
    // The first edit sits on a step the snare roll wrote, the second on the kick in bar 0, outside
    // the replaced fill. Only the second may survive the change to a tom run.
    loop.fill_edits = {FillEdit{owned->part, owned->step, false, 50, 1}, FillEdit{"kick", 4, false, 60, 1}};
    ASSERT_TRUE(setBarFillKeepEdits(loop, 1, "tom_run", 0));
    ASSERT_EQ(loop.fill_edits.size(), 1u);
    EXPECT_EQ(loop.fill_edits[0].track, "kick");
}

}  // namespace
}  // namespace km
