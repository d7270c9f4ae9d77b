/*
 * Checks edits of single steps on small loops built by hand. editNote changes a part's own notes,
 * setFillEdit keeps the loop's list of changes to fill hits, and editStep decides which of the two
 * an edit reaches, or whether it goes to the notes of bars 3-4. The fill tests first set a fill
 * and render the loop, because the hits of a fill are known only from rendering. Besides the
 * result code, editStep reports through split whether bars 3-4 were just given their own notes,
 * and through onFill whether a fill hit was edited. Refused edits have to leave the loop equal to
 * a copy taken before.
 */
#include "edit/step_edits.h"

#include <gtest/gtest.h>

#include "arrange/bar_fills.h"
#include "arrange/render_loop.h"
#include "generator/bars34.h"
#include "rules/rulebook.h"
#include "rules/style.h"
#include "support/loop_parts.h"

namespace km {
namespace {

using kmtest::hitSteps;
using kmtest::partOf;
using ops::editNote;
using ops::editStep;

// The first genre of the embedded rulebook whose engine is (or is not) the profile engine.
std::string genreWithEngine(bool profile) {
    // Walks the styles in rulebook order, so the choice is the same on every run. With profile
    // false, the first style with any engine other than "house" is taken. If none matches, the
    // result is an empty string.
    for (const std::string& id : rules().styleOrder) {
        const Style* style = rules().findStyle(id);
        if (style != nullptr && (style->engine == "house") == profile) return id;
    }
    return {};
}

// One bar of 16 steps with four kicks on the beats and hats at 2 and 10. The odd steps are empty
// in both parts, so tests can add hits there.
Loop stepLoop(const std::string& genre) {
    Loop loop;
    loop.genre = genre;
    loop.seed = 5;
    loop.bars = 1;
    loop.rules_version = 8;
    loop.tracks = {partOf(RoleKick, {0, 4, 8, 12}), partOf(RoleClosedHat, {2, 10})};
    return loop;
}

TEST(StepEditNote, AddedHitsTakeTheirVelocityAndSwingFromTheirPlace) {
    // On the hat, a beat (step 8) gives 110, the eighth between beats (step 6) gives 92 and an odd
    // step (7) gives 64. The odd hat hit also swings, while a kick at the same step 7 gets the
    // same 64 but stays straight.
    const struct { Role role; int step; int vel; bool swing; } cases[] = {
        {RoleClosedHat, 6, 92, false}, {RoleClosedHat, 7, 64, true},
        {RoleClosedHat, 8, 110, false}, {RoleKick, 7, 64, false},
    };
    for (const auto& c : cases) {
        // A fresh loop for each case keeps the tested step empty. On a filled step the toggle
        // would remove the hit instead of adding one.
        Loop loop = stepLoop(genreWithEngine(false));
        const std::string id = roleId(c.role);
        ASSERT_EQ(editNote(loop, id, c.step, ops::kStepToggle), ops::kStepAdded);
        const Note* hit = noteAtStep(loop, id, c.step);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->vel, c.vel) << id << " " << c.step;
        EXPECT_EQ(hit->swing, c.swing) << id << " " << c.step;
        EXPECT_EQ(hit->prob, 100);
        EXPECT_EQ(hit->ratchet, 1);
        // Adding a hit also renames the part's rhythm, so an edited pattern no longer goes by its
        // old name.
        EXPECT_EQ(findTrack(loop, id)->rhythm, "edited");
    }
}

TEST(StepEditNote, StrokesAndChancesCycle) {
    Loop loop = stepLoop(genreWithEngine(false));
    // Chance-adding on an empty step, then the chance cycle.
    ASSERT_EQ(editNote(loop, "closed_hat", 5, ops::kStepChanceAdding), ops::kStepAdded);
    // A hit added this way starts at 75, where a plain toggle gives 100. The four changes that
    // follow lead through 50, 25 and 100 back to 75, which closes the cycle.
    std::vector<int> chances{noteAtStep(loop, "closed_hat", 5)->prob};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(editNote(loop, "closed_hat", 5, ops::kStepChance), ops::kStepChanged);
        chances.push_back(noteAtStep(loop, "closed_hat", 5)->prob);
    }
    EXPECT_EQ(chances, (std::vector<int>{75, 50, 25, 100, 75}));

    // Roll counts up to four and back to one; double twice gives one stroke again.
    std::vector<int> strokes;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(editNote(loop, "closed_hat", 2, ops::kStepRoll), ops::kStepChanged);
        strokes.push_back(noteAtStep(loop, "closed_hat", 2)->ratchet);
    }
    EXPECT_EQ(strokes, (std::vector<int>{2, 3, 4, 1}));
    const struct { ops::StepEditKind kind; int first; } kinds[] = {
        {ops::kStepDouble, 2}, {ops::kStepTriple, 3}, {ops::kStepQuadruple, 4}};
    // The kinds share step 9. The first press adds a hit with the stroke count of its kind, and
    // the second sets it back to one stroke without removing it. The closing toggle empties the
    // step, or the next kind would find a hit and return kStepChanged instead of kStepAdded.
    for (const auto& k : kinds) {
        ASSERT_EQ(editNote(loop, "closed_hat", 9, k.kind), ops::kStepAdded);
        EXPECT_EQ(noteAtStep(loop, "closed_hat", 9)->ratchet, k.first);
        ASSERT_EQ(editNote(loop, "closed_hat", 9, k.kind), ops::kStepChanged);
        EXPECT_EQ(noteAtStep(loop, "closed_hat", 9)->ratchet, 1);
        ASSERT_EQ(editNote(loop, "closed_hat", 9, ops::kStepToggle), ops::kStepRemoved);
    }
}

TEST(StepEditNote, RefusalsLeaveTheLoopAsItWas) {
    const std::string house = genreWithEngine(true);
    const std::string patterns = genreWithEngine(false);
    ASSERT_FALSE(house.empty());
    ASSERT_FALSE(patterns.empty());
    // In a profile genre the kick on a beat cannot be toggled off. Chance and roll need an
    // existing hit and do not add one. Steps 16 and -1 lie just outside the one-bar pattern, and
    // like an unknown part or a kind of 9 they give kStepNothing.
    const struct { std::string genre; std::string id; int step; ops::StepEditKind kind; ops::StepEditResult result; } cases[] = {
        {house, "kick", 4, ops::kStepToggle, ops::kStepMainKick},
        {house, "closed_hat", 3, ops::kStepChance, ops::kStepNoHit},
        {house, "closed_hat", 3, ops::kStepRoll, ops::kStepNoHit},
        {house, "closed_hat", 16, ops::kStepToggle, ops::kStepNothing},
        {house, "closed_hat", -1, ops::kStepToggle, ops::kStepNothing},
        {house, "nobody", 3, ops::kStepToggle, ops::kStepNothing},
        {house, "closed_hat", 3, static_cast<ops::StepEditKind>(9), ops::kStepNothing},
    };
    for (const auto& c : cases) {
        Loop loop = stepLoop(c.genre);
        const Loop before = loop;
        EXPECT_EQ(editNote(loop, c.id, c.step, c.kind), c.result) << c.id << " " << c.step;
        // The whole loop is compared, so a refused edit may not even rename the rhythm.
        EXPECT_EQ(loop, before);
    }
    // The same kick hit goes off the beat grid's rule elsewhere: another step, or a patterns genre.
    Loop offBeat = stepLoop(house);
    findTrack(offBeat, "kick")->notes.emplace_back(5, 90, false, 0.0f);
    EXPECT_EQ(editNote(offBeat, "kick", 5, ops::kStepToggle), ops::kStepRemoved);
    Loop patternsLoop = stepLoop(patterns);
    EXPECT_EQ(editNote(patternsLoop, "kick", 4, ops::kStepToggle), ops::kStepRemoved);
    EXPECT_EQ(hitSteps(*findTrack(patternsLoop, "kick")), (std::vector<int>{0, 8, 12}));
}

TEST(StepEditNote, ToggleRemovesEveryHitAtTheStep) {
    Loop loop = stepLoop(genreWithEngine(false));
    Track& hat = *findTrack(loop, "closed_hat");
    // Two hits share step 10 with different velocities. Removing just the first would leave the
    // step sounding after a toggle that reported it removed.
    hat.notes = {Note(2, 90, false, 0.0f), Note(10, 80, false, 0.0f), Note(10, 70, false, 0.0f), Note(12, 60, false, 0.0f)};
    EXPECT_EQ(editNote(loop, "closed_hat", 10, ops::kStepToggle), ops::kStepRemoved);
    EXPECT_EQ(hitSteps(*findTrack(loop, "closed_hat")), (std::vector<int>{2, 12}));
}

TEST(SetFillEdit, NeutralEditsAreNeverStored) {
    Loop loop;
    // An edit is neutral when it is not switched off, has chance 100 and one stroke. Such an edit
    // changes nothing about the fill hit, so storing it would make two loops that play alike
    // compare as different.
    const FillEdit neutral{"snare", 20, false, 100, 1};
    const FillEdit off{"snare", 20, true, 100, 1};
    // kNoFillEdit says that the list has no entry for this hit yet, so a neutral edit adds nothing
    // and the next one is appended.
    setFillEdit(loop, kNoFillEdit, neutral);
    EXPECT_TRUE(loop.fill_edits.empty());
    setFillEdit(loop, kNoFillEdit, off);
    ASSERT_EQ(loop.fill_edits.size(), 1u);
    // An index rewrites that entry in place, as with chance 50 here. When the entry becomes
    // neutral, it is taken out of the list.
    setFillEdit(loop, 0, FillEdit{"snare", 20, false, 50, 1});
    EXPECT_EQ(loop.fill_edits[0].prob, 50);
    setFillEdit(loop, 0, neutral);
    EXPECT_TRUE(loop.fill_edits.empty());
}

// The test loop of the fill passes with a fill in bar 2, and the fill hit of `part` at `step`.
struct FillFixture {
    Loop loop;
    // A copy of the rendered hit, which stays valid after the list it was found in is gone. Its
    // part and step tell the tests where to edit.
    FillHit hit;
};

FillFixture fillFixture(const char* kind, const char* part, int step) {
    FillFixture f;
    f.loop = kmtest::fillTestLoop("house");
    // Bars count from 0, so 1 is the second bar, with steps 16 to 31. The steps passed in by the
    // tests lie in that range.
    EXPECT_TRUE(setBarFill(f.loop, 1, kind, 0));
    std::vector<FillHit> hits;
    renderLoop(f.loop, &hits);
    // A missing hit is recorded as a failure but does not stop the test, since the fatal checks of
    // GoogleTest cannot be used in a function that returns a value. The fixture then goes back
    // with a default hit.
    if (const FillHit* hit = findFillHit(hits, part, step))
        f.hit = *hit;
    else
        ADD_FAILURE() << kind << " has no fill hit of " << part << " at " << step;
    return f;
}

// A snare roll hit over an empty step of the snare.
FillFixture snareRollHit() { return fillFixture("snare_roll", "snare", 29); }

// Looks at the rendered loop rather than the stored notes, so the fill and its edits count. A part
// missing from the output counts as silent.
bool renderPlays(const Loop& loop, const std::string& id, int step) {
    const Loop out = renderLoop(loop);
    const Track* part = findTrack(out, id);
    return part != nullptr && noteAtStep(out, id, step) != nullptr;
}

TEST(StepEditFill, ToggleSwitchesAFillHitOffAndBack) {
    FillFixture f = snareRollHit();
    const Loop before = f.loop;
    // Both flags start with the opposite of what is expected, so they pass only if editStep writes
    // them.
    bool split = true;
    bool onFill = false;
    EXPECT_EQ(editStep(f.loop, f.hit.part, f.hit.step, ops::kStepToggle, true, &split, &onFill), ops::kStepRemoved);
    EXPECT_TRUE(onFill);
    EXPECT_FALSE(split);
    const FillEdit* edit = findFillEdit(f.loop, f.hit.part, f.hit.step);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->off);
    EXPECT_EQ(f.loop.tracks, before.tracks) << "the part's own notes stay";

    EXPECT_EQ(editStep(f.loop, f.hit.part, f.hit.step, ops::kStepToggle, true, &split, &onFill), ops::kStepAdded);
    EXPECT_TRUE(onFill);
    EXPECT_EQ(findFillEdit(f.loop, f.hit.part, f.hit.step), nullptr) << "a neutral edit is not kept";
    // Switching off and on again has to restore the loop exactly, including an empty list of fill
    // edits.
    EXPECT_EQ(f.loop, before);
}

TEST(StepEditFill, ChanceAndRollEditTheFillHitWhileItPlays) {
    FillFixture f = snareRollHit();
    bool onFill = false;
    EXPECT_EQ(editStep(f.loop, f.hit.part, f.hit.step, ops::kStepChance, true, nullptr, &onFill), ops::kStepChanged);
    EXPECT_TRUE(onFill);
    ASSERT_NE(findFillEdit(f.loop, f.hit.part, f.hit.step), nullptr);
    // The expected chance is worked out from the rendered hit, so the check holds whatever chance
    // the fill gave it.
    EXPECT_EQ(findFillEdit(f.loop, f.hit.part, f.hit.step)->prob, ops::nextChance(f.hit.prob));

    // Switched off, a roll acts on the part's own notes: no hit there, so it is refused.
    Loop off = snareRollHit().loop;
    ASSERT_EQ(editStep(off, f.hit.part, f.hit.step, ops::kStepToggle, true, nullptr, nullptr), ops::kStepRemoved);
    const Loop offBefore = off;
    // onFill is still true from the chance edit above, so the check below shows that this call
    // cleared it.
    EXPECT_EQ(editStep(off, f.hit.part, f.hit.step, ops::kStepRoll, true, nullptr, &onFill), ops::kStepNoHit);
    EXPECT_FALSE(onFill);
    EXPECT_EQ(off, offBefore);
}

TEST(StepEditFill, AnOffFillHitOverAnOwnHitRemovesTheOwnHit) {
    FillFixture f = fillFixture("cymbal_swell", "ride", 28);  // the swell plays over the ride's own hit
    ASSERT_TRUE(f.hit.hasHits && f.hit.hadHits);
    // The ride has a hit of its own under the fill hit, so the step does not become empty and the
    // result is kStepChanged. Over the empty snare step, the same toggle gives kStepRemoved.
    ASSERT_EQ(editStep(f.loop, "ride", 28, ops::kStepToggle, true, nullptr, nullptr), ops::kStepChanged);
    ASSERT_TRUE(findFillEdit(f.loop, "ride", 28)->off);
    bool onFill = true;
    // With the fill hit already off, the second toggle reaches the ride's own notes. The hit at 28
    // goes and the other seven stay.
    EXPECT_EQ(editStep(f.loop, "ride", 28, ops::kStepToggle, true, nullptr, &onFill), ops::kStepRemoved);
    EXPECT_FALSE(onFill);
    EXPECT_EQ(hitSteps(*findTrack(f.loop, "ride")), (std::vector<int>{0, 4, 8, 12, 16, 20, 24}));
}

TEST(StepEditFill, AStepTheFillLeftOutPlaysAgain) {
    FillFixture f = fillFixture("half_time", "snare", 20);  // half time leaves the snare at 20 out
    // hadHits without hasHits marks a step where the part has a hit that the fill silences. The
    // toggle works on the fill here, and the rendered loop has to sound at that step afterwards.
    ASSERT_TRUE(!f.hit.hasHits && f.hit.hadHits);
    ASSERT_FALSE(renderPlays(f.loop, "snare", 20));
    bool onFill = false;
    EXPECT_EQ(editStep(f.loop, "snare", 20, ops::kStepToggle, true, nullptr, &onFill), ops::kStepAdded);
    EXPECT_TRUE(onFill);
    EXPECT_TRUE(renderPlays(f.loop, "snare", 20));
}

TEST(StepEditFollowUp, AHitAddedUnderAFillThatDropsItSwitchesThatFillHitOff) {
    // Half time thins the shaker in bar 2: a hit added at step 17 would be dropped by the fill,
    // so the fill's drop at that step is switched off and the new hit plays.
    FillFixture f = fillFixture("half_time", "shaker", 18);
    ASSERT_EQ(findFillHit(std::vector<FillHit>{f.hit}, "shaker", 17), nullptr);
    ASSERT_FALSE(renderPlays(f.loop, "shaker", 17));
    bool onFill = true;
    EXPECT_EQ(editStep(f.loop, "shaker", 17, ops::kStepToggle, true, nullptr, &onFill), ops::kStepAdded);
    // The hit goes into the shaker's own notes, so onFill is false even though a fill edit is
    // stored as well.
    EXPECT_FALSE(onFill);
    const FillEdit* edit = findFillEdit(f.loop, "shaker", 17);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->off);
    EXPECT_TRUE(renderPlays(f.loop, "shaker", 17));

    // Before rules version 5 there is no follow-up.
    FillFixture old = fillFixture("half_time", "shaker", 18);
    old.loop.rules_version = 4;
    ASSERT_EQ(editStep(old.loop, "shaker", 17, ops::kStepToggle, true, nullptr, nullptr), ops::kStepAdded);
    EXPECT_EQ(findFillEdit(old.loop, "shaker", 17), nullptr);
}

TEST(StepEditFill, EditsOfFillHitsNoLongerPlayedAreDroppedOnTheFillPath) {
    FillFixture f = snareRollHit();
    // Step 3 lies in the first bar, while the fill plays in the second. The entry matches no
    // rendered fill hit and has to go when another fill hit is edited.
    f.loop.fill_edits.push_back(FillEdit{"snare", 3, true, 100, 1});  // no fill plays there
    ASSERT_EQ(editStep(f.loop, f.hit.part, f.hit.step, ops::kStepToggle, true, nullptr, nullptr), ops::kStepRemoved);
    EXPECT_EQ(findFillEdit(f.loop, "snare", 3), nullptr);
}

// One bar played over four bars, shown as two pages.
Loop twoPageLoop() {
    // Steps 0 to 31 are the first page and 32 to 63 the second. The clap has to stay second in the
    // list, because the page test reads it as tracks[1].
    Loop loop;
    loop.genre = genreWithEngine(false);
    loop.seed = 9;
    loop.bars = 1;
    loop.length_bars = 4;
    loop.rules_version = 8;
    loop.tracks = {partOf(RoleKick, {0, 4, 8, 12}), partOf(RoleClap, {4, 12})};
    return loop;
}

TEST(StepEditPages, AClickOnOnePageKeepsTheOtherPagesNotes) {
    struct Case {
        int step;
        bool separatePages;
        int pageEdits;
        bool split;
        bool ownBars34;
    };
    // Bars 3-4 get their own notes only with separate pages and page_edits at 0. Otherwise a step
    // on the second page is taken back to the pattern: 38 - 32 = 6.
    const Case cases[] = {
        {6, true, 0, true, true},     // bars 1-2: bars 3-4 keep the old pattern
        {38, true, 0, true, true},    // bars 3-4: they get their own notes
        {6, false, 0, false, false},  // song mode: the pattern changes everywhere
        {6, true, 1, false, false},   // "0.9.3 clicks"
        {38, false, 0, false, false}, // song mode on bars 3-4: the pattern at step 6
    };
    for (const Case& c : cases) {
        Loop loop = twoPageLoop();
        loop.page_edits = c.pageEdits;
        // Taken before the edit, as these are the notes that bars 3-4 have to go on playing after
        // a click on the first page.
        const std::vector<Note> old34 = bars34Notes(loop, loop.tracks[1]);
        bool split = !c.split;
        ASSERT_EQ(editStep(loop, "clap", c.step, ops::kStepToggle, c.separatePages, &split, nullptr), ops::kStepAdded)
            << c.step;
        EXPECT_EQ(split, c.split) << c.step;
        EXPECT_EQ(loop.bars34 == 1, c.ownBars34) << c.step;
        const Track& clap = loop.tracks[1];
        if (c.step < 32 || !c.separatePages) {
            EXPECT_EQ(hitSteps(clap), (std::vector<int>{4, 6, 12})) << c.step;
            if (c.ownBars34) {
                EXPECT_EQ(clap.notes_b, old34);
            }
        } else {
            EXPECT_EQ(hitSteps(clap), (std::vector<int>{4, 12})) << "bars 1-2 stay";
            ASSERT_TRUE(clap.has_b);
            // The new hit shows up at step 38 while step 6 stays empty, so the two pages no longer
            // share their notes.
            EXPECT_NE(noteAtStep(loop, "clap", 38), nullptr);
            EXPECT_EQ(noteAtStep(loop, "clap", 6), nullptr);
        }
    }
}

TEST(StepEditPages, AFollowUpEditOnSplitBarsThreeAndFourGivesTheNewPartItsOwnNotes) {
    Loop loop = twoPageLoop();
    ASSERT_TRUE(splitBars34(loop));
    // The snare joins a loop whose bars 3-4 are already split, so split comes back false although
    // the part itself gets its first own notes there. Step 40 is stored relative to the second
    // page: 40 - 32 = 8. The first page stays empty.
    loop.tracks.push_back(partOf(RoleSnare, {}));  // added after the split: no own bars 3-4 yet
    bool split = true;
    ASSERT_EQ(editStep(loop, "snare", 40, ops::kStepToggle, true, &split, nullptr), ops::kStepAdded);
    EXPECT_FALSE(split);
    EXPECT_TRUE(findTrack(loop, "snare")->notes.empty());
    ASSERT_EQ(findTrack(loop, "snare")->notes_b.size(), 1u);
    EXPECT_EQ(findTrack(loop, "snare")->notes_b[0].step, 8);
}

}  // namespace
}  // namespace km
