// The part, step, bars 3-4 and PUMP commands on a no-window instrument with the demo library:
// their undo steps, status texts and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "arrange/bar_fills.h"
#include "edit/part_edits.h"
#include "edit/part_ops.h"
#include "edit/step_edits.h"
#include "generator/bars34.h"
#include "generator/ctx.h"
#include "generator/part_pump.h"
#include "model/rng.h"
#include "support/editing_instrument.h"

namespace {

using kmtest::EditingInstrument;
using km::ops::StepEditKind;

// A part other than the kick and a step of the played loop where it has no hit and no fill plays.
struct FreeStep {
    std::string id;
    // A step of -1 and an empty id mean that no free step was found. Callers assert that step is
    // at least 0 before they use either field.
    int step = -1;
};

// Walks the parts in loop order and returns the first free step it meets, looking at both the
// part's own notes and the fill hits. It reads renderedLoop and fillHits, which belong to the last
// published state, so a project edited directly has to be published before calling this.
FreeStep freeStep(Kestomar& k) {
    const int played = k.renderedLoop.bars * k.renderedLoop.steps_per_bar;
    for (const km::Track& part : k.project.tracks) {
        // length_steps is the part's own length, with 0 as its reset value. Parts with an own
        // length of two or more steps are passed over, as is the kick, whose main beats refuse
        // edits.
        if (part.role == km::RoleKick || part.length_steps >= 2) continue;
        // Step 0 is left out and the search ends before step 16: a loop of 2 bars with 16 steps
        // each has 32 played steps, but only 1 to 15 are tried. The result therefore also works as
        // an offset into bars 3-4.
        for (int step = 1; step < std::min(played, 16); ++step) {
            if (km::noteAtStep(k.project, part.id, step) != nullptr) continue;
            if (km::findFillHit(k.fillHits, part.id, step) != nullptr) continue;
            return {part.id, step};
        }
    }
    return {};
}

// Two kinds of refusal are covered: chance and roll on an empty step explain what to do first,
// while steps outside the loop and unknown parts are ignored without a text. Neither kind may
// touch the loop or the undo stack.
TEST(StepCommands, RefusalsSayWhatToDoAndLeaveNoUndoStep) {
    EditingInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    const FreeStep free = freeStep(k);
    ASSERT_GE(free.step, 0);
    const std::string before = instrument.text();
    const std::size_t undo = k.undoStack.size();

    k.EditStep(free.id, free.step, km::ops::kStepChance);
    EXPECT_EQ(k.statusText, "Add a hit first, then Alt-click it to give it a chance.");
    k.EditStep(free.id, free.step, km::ops::kStepRoll);
    EXPECT_EQ(k.statusText, "Add a hit first, then right-click it for a roll.");
    k.statusText.clear();
    const int played = k.renderedLoop.bars * k.renderedLoop.steps_per_bar;
    // Steps count from 0, so the number of played steps is itself the first one out of range: 2
    // bars of 16 steps end at step 31, and 32 is refused. The status was cleared above, so an
    // empty text afterwards shows that all three calls stayed silent.
    k.ToggleStep(free.id, played);
    k.ToggleStep(free.id, -1);
    k.ToggleStep("nobody", free.step);
    EXPECT_EQ(k.statusText, "");
    EXPECT_EQ(instrument.text(), before);
    EXPECT_EQ(k.undoStack.size(), undo);
}

TEST(StepCommands, ChanceAndStrokeClicksReportTheHit) {
    EditingInstrument instrument;
    Kestomar& k = instrument.plugin();
    const FreeStep free = freeStep(k);
    ASSERT_GE(free.step, 0);
    const std::string before = instrument.text();
    const std::size_t undo = k.undoStack.size();

    // Unlike kStepChance, which refuses an empty step, kStepChanceAdding places the hit and gives
    // it its 75 % chance in a single undo step.
    k.EditStep(free.id, free.step, km::ops::kStepChanceAdding);
    EXPECT_EQ(k.statusText, "This hit plays 75 % of the time.");
    k.EditStep(free.id, free.step, km::ops::kStepChance);
    EXPECT_EQ(k.statusText, "This hit plays 50 % of the time.");
    // Two clicks lead from 50 % back to a hit that always plays; the value in between is not
    // checked.
    k.EditStep(free.id, free.step, km::ops::kStepChance);
    k.EditStep(free.id, free.step, km::ops::kStepChance);
    EXPECT_EQ(k.statusText, "This hit always plays.");
    k.EditStep(free.id, free.step, km::ops::kStepDouble);
    EXPECT_EQ(k.statusText, "2 hits inside this step.");
    // Rolls continue from the two strokes that kStepDouble set: two clicks reach 4 hits, and the
    // third wraps round to one.
    k.EditStep(free.id, free.step, km::ops::kStepRoll);
    k.EditStep(free.id, free.step, km::ops::kStepRoll);
    EXPECT_EQ(k.statusText, "4 hits inside this step.");
    k.EditStep(free.id, free.step, km::ops::kStepRoll);
    EXPECT_EQ(k.statusText, "One hit.");
    // Each of the eight clicks is its own undo step: four for the chance including the one that
    // adds the hit, one for the double and three for the rolls. Undoing all eight must also take
    // away the added hit.
    EXPECT_EQ(k.undoStack.size(), undo + 8);
    for (int i = 0; i < 8; ++i) k.Undo();
    EXPECT_EQ(instrument.text(), before);
}

TEST(StepCommands, AFillHitGoesOffAndUndoBringsItBack) {
    EditingInstrument instrument;
    Kestomar& k = instrument.plugin();
    // A fill in the last bar that adds a plain hit (one stroke, always) on an empty step of a part.
    const km::FillHit* fill = nullptr;
    // The kinds are tried in turn because not every fill can be set on this loop or adds a
    // suitable hit. Bars count from 0, so bars - 1 is the last one.
    for (const char* kind : {"snare_roll", "tom_run", "clap_run", "perc_run", "hat_roll", "stutter"}) {
        if (!km::setBarFill(k.project, k.project.bars - 1, kind, 0)) continue;
        // setBarFill changes the project directly, so the state has to be published before
        // fillHits describes the new fill. The inner loop has no break and keeps the last matching
        // hit.
        k.PublishRenderState();
        for (const km::FillHit& hit : k.fillHits)
            if (hit.hasHits && !hit.hadHits && hit.prob == 100 && hit.ratchet == 1 &&
                km::findTrack(k.project, hit.part) != nullptr)
                fill = &hit;
        if (fill != nullptr) break;
    }
    ASSERT_NE(fill, nullptr) << "no fill adds a hit";
    // Counted after the fill was set, so that only the clicks below are measured.
    const std::size_t undo = k.undoStack.size();
    // The id and step are copied while the hit still exists, since the first toggle publishes
    // again and leaves the pointer stale.
    const std::string id = fill->part;
    const int step = fill->step;
    fill = nullptr;  // the list is rebuilt by every publication
    const std::string before = instrument.text();
    k.ToggleStep(id, step);
    EXPECT_EQ(k.statusText, "This fill hit is off. Click again to bring it back; the rest of the fill stays.");
    ASSERT_NE(km::findFillEdit(k.project, id, step), nullptr);
    k.Undo();
    EXPECT_EQ(instrument.text(), before);
    k.ToggleStep(id, step);
    k.ToggleStep(id, step);
    EXPECT_EQ(k.statusText, "The fill hit is back.");
    EXPECT_EQ(instrument.text(), before) << "a neutral edit is not kept";
    k.EditStep(id, step, km::ops::kStepChance);
    // The first toggle was undone and no longer counts. The off and on toggles and the chance
    // click make the three steps, even though the toggles together left the text unchanged.
    EXPECT_EQ(k.undoStack.size(), undo + 3);
    // The expected percentage comes from the stored edit, so the test checks that the status and
    // the project agree without fixing the value itself.
    const km::FillEdit* edit = km::findFillEdit(k.project, id, step);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(k.statusText, "This fill hit plays " + std::to_string(edit->prob) + " % of the time.");
}

TEST(StepCommands, SplittingThePagesSaysWhichPageKeepsItsNotes) {
    for (const bool onBars34 : {false, true}) {
        EditingInstrument instrument;
        Kestomar& k = instrument.plugin();
        // A longer first loop is cut to 2 bars and then extended to 4, so that bars 3-4 start out
        // following bars 1-2 whatever length was drawn. Without that, the toggle below might find
        // the pages already split.
        if (k.project.bars > 2) k.SetLoopLength(2);  // the first loop's length is drawn at random
        k.SetLoopLength(4);
        const int start = km::bars34Start(k.project);
        ASSERT_EQ(start, 2 * k.project.steps_per_bar);
        const FreeStep free = freeStep(k);
        ASSERT_GE(free.step, 0);
        // The free step lies in the first 16 steps, and adding the start of bars 3-4 moves it to
        // the other page: with 16 steps per bar, step 3 becomes 32 + 3 = 35.
        const int step = onBars34 ? start + free.step : free.step;
        // freeStep only ruled out a fill hit at the step on the first page. A fill at the shifted
        // step would turn the click into a fill edit that does not split the pages, so this round
        // is skipped.
        if (km::findFillHit(k.fillHits, free.id, step) != nullptr) continue;
        const std::string before = instrument.text();
        k.ToggleStep(free.id, step);
        // A value of 1 means that bars 3-4 have their own notes. The click on either page causes
        // the split by itself, and the single undo below takes back both the split and the new
        // hit.
        EXPECT_EQ(k.project.bars34, 1);
        EXPECT_EQ(k.statusText, onBars34 ? "Bars 3-4 have their own notes now: edits there leave bars 1-2 alone. The "
                                           "link icon makes them follow 1-2 again."
                                         : "Only bars 1-2 changed: 3-4 keep their notes. Link icon: 3-4 follow again. "
                                           "Right-click it: 0.9.3 clicks.");
        k.Undo();
        EXPECT_EQ(instrument.text(), before) << "undo brings back the loop from before the split";
    }
}

TEST(StepCommands, TheMainKickStaysOnEveryBeatInProfileGenres) {
    EditingInstrument instrument;
    Kestomar& k = instrument.plugin();
    // A profile genre's loop with the main kick on beat 2 and no fill hit there (the first loop's
    // genre is drawn at random).
    const km::Ctx* ctx = nullptr;
    ASSERT_TRUE(k.CurrentCtx(&ctx));
    if (ctx->style->engine != "house") k.ChooseGenre("tech_house");
    // Steps count from 0 with four to a beat, so step 4 is beat 2. A fill hit there would make the
    // click edit the fill instead of reaching the kick rule.
    const auto kickOnTheBeat = [&k] {
        return km::noteAtStep(k.project, "kick", 4) != nullptr && km::findFillHit(k.fillHits, "kick", 4) == nullptr;
    };
    // Tries the fixed seeds 1 to 20 and stops at the first variation that has a plain kick on beat
    // 2. If the loop already has one, no variation is made.
    for (std::uint64_t seed = 1; seed <= 20 && !kickOnTheBeat(); ++seed) k.NewVariation(seed);
    // Fetched again because the genre and the loop may have changed since the first call, and the
    // engine check must see the current style.
    ASSERT_TRUE(k.CurrentCtx(&ctx));
    ASSERT_EQ(ctx->style->engine, "house") << k.project.genre;
    ASSERT_NE(km::findTrack(k.project, "kick"), nullptr);
    ASSERT_TRUE(kickOnTheBeat()) << k.project.genre;
    const std::size_t undo = k.undoStack.size();
    k.ToggleStep("kick", 4);
    EXPECT_EQ(k.statusText, "The main kick stays on every beat.");
    EXPECT_EQ(k.undoStack.size(), undo);
}

TEST(BarsCommands, FollowOwnAndCopyReportOnlyChanges) {
    EditingInstrument instrument;
    Kestomar& k = instrument.plugin();
    if (k.project.bars > 2) k.SetLoopLength(2);  // the first loop's length is drawn at random
    k.statusText.clear();
    std::size_t undo = k.undoStack.size();
    k.SetBars34Follow(true);  // already following
    EXPECT_EQ(k.undoStack.size(), undo);
    EXPECT_EQ(k.statusText, "");
    k.SetLoopLength(4);
    // The state that the five undos at the end must return to. The length change comes before it
    // and is not one of them.
    const std::string fourBars = instrument.text();
    undo = k.undoStack.size();
    k.SetBars34Follow(false);
    EXPECT_EQ(k.statusText, "Bars 3-4 have their own notes now: edits there leave bars 1-2 alone.");
    EXPECT_EQ(k.undoStack.size(), undo + 1);
    k.SetBars34Follow(true);
    EXPECT_EQ(k.statusText, "Bars 3-4 follow bars 1-2 again. Undo brings your own bars 3-4 back.");
    // Copying while bars 3-4 follow gives them their own notes, which is a change although both
    // pages sound alike. The second copy finds equal notes and pushes nothing.
    k.CopyBars12To34();
    EXPECT_EQ(k.statusText, "Bars 1-2 copied to bars 3-4. Edits on 3-4 stay there.");
    undo = k.undoStack.size();
    k.CopyBars12To34();
    EXPECT_EQ(k.statusText, "Bars 3-4 already play bars 1-2.");
    EXPECT_EQ(k.undoStack.size(), undo);
    k.SetPageEdits(1);
    EXPECT_EQ(k.statusText, "While bars 3-4 follow, a click on bars 1-2 plays in bars 3-4 too (as in 0.9.3).");
    k.statusText.clear();
    // Neither repeating the current mode nor passing 2 changes anything or shows a text.
    k.SetPageEdits(1);
    k.SetPageEdits(2);
    EXPECT_EQ(k.statusText, "");
    k.SetPageEdits(0);
    EXPECT_EQ(k.statusText, "A click changes only the page it is on.");
    // Five commands changed the loop: own notes, follow, the first copy, page edits 1 and page
    // edits 0. If a refused or repeated call had pushed a step, five undos would stop short of the
    // four-bar text.
    for (int i = 0; i < 5; ++i) k.Undo();
    EXPECT_EQ(instrument.text(), fourBars);
}

TEST(PartCommands, AddingAndRemovingParts) {
    EditingInstrument instrument;
    Kestomar& k = instrument.plugin();
    const std::size_t parts = k.project.tracks.size();
    ASSERT_TRUE(k.AddPart(km::RoleRide));
    ASSERT_EQ(k.project.tracks.size(), parts + 1);
    // AddPart appends, so the new part is the last track; the checks below rely on that when they
    // read back().
    const std::string added = k.project.tracks.back().id;
    EXPECT_FALSE(added.empty());

    // Reset level and pan of a part the as-built loop lacks: 100 and 0.
    k.SetPartLevel(added, 40.0f, true);
    k.SetPartPan(added, 0.7f, true);
    EXPECT_TRUE(k.project.tracks.back().pan_user);
    k.ResetPartLevel(added);
    k.ResetPartPan(added);
    EXPECT_EQ(k.project.tracks.back().gain_pct, 100.0f);
    EXPECT_EQ(k.project.tracks.back().pan, 0.0f);
    EXPECT_FALSE(k.project.tracks.back().pan_user);

    // Counted after the level and pan edits. The two refused removals must leave it alone, and
    // only the removal of the added part raises it by one.
    const std::size_t undo = k.undoStack.size();
    k.RemovePart("kick");
    EXPECT_EQ(k.statusText, "the kick cannot be removed");
    k.RemovePart("nobody");
    EXPECT_EQ(k.statusText, "no track 'nobody'");
    EXPECT_EQ(k.undoStack.size(), undo);
    k.RemovePart(added);
    EXPECT_EQ(k.project.tracks.size(), parts);
    EXPECT_EQ(k.undoStack.size(), undo + 1);
}

// A caller may name a part by the loop's own text for its id; the commands that replace the loop
// (a step edit swaps it for its edited copy, removing a part erases it) must not read it after.
TEST(PartCommands, APartNamedByTheLoopsOwnIdText) {
    EditingInstrument instrument;
    Kestomar& k = instrument.plugin();
    // The first loop differs from run to run: take away a hit of any part but the kick, whose
    // main beats stay.
    const km::Track* part = nullptr;
    for (const km::Track& t : k.project.tracks)
        if (t.role != km::RoleKick && !t.notes.empty() && part == nullptr) part = &t;
    ASSERT_NE(part, nullptr);
    // The id and step are copied because the edit replaces the loop that part points into. The
    // call deliberately passes part->id itself, while the check after it uses the copy.
    const std::string id = part->id;
    const int step = part->notes.front().step;
    k.EditStep(part->id, step, km::ops::kStepToggle);
    EXPECT_EQ(km::noteAtStep(k.project, id, step), nullptr);

    if (k.project.tracks.size() < 2) {
        ASSERT_TRUE(k.AddPart(km::RoleRide));
    }
    const std::size_t parts = k.project.tracks.size();
    // The argument is a reference to text inside the very track that is erased, so RemovePart has
    // to finish with it, or copy it, before erasing.
    k.RemovePart(k.project.tracks.back().id);
    EXPECT_EQ(k.project.tracks.size(), parts - 1);
}

TEST(PartCommands, AnAddedPartWithoutSoundsIsRefusedWithItsMessage) {
    EditingInstrument instrument;
    Kestomar& k = instrument.plugin();
    int refused = 0;
    // Roles that are accepted stay in the loop, which grows from pass to pass. The text and undo
    // depth are therefore taken anew for each role.
    for (int role = 0; role < km::kRoleCount; ++role) {
        const std::string before = instrument.text();
        const std::size_t undo = k.undoStack.size();
        k.statusText.clear();
        if (k.AddPart(static_cast<km::Role>(role))) {
            EXPECT_EQ(k.undoStack.size(), undo + 1);
            EXPECT_FALSE(k.project.tracks.back().id.empty());
            continue;
        }
        ++refused;
        EXPECT_EQ(k.statusText, "No sounds for that part in the library.") << km::roleId(static_cast<km::Role>(role));
        EXPECT_EQ(instrument.text(), before);
        EXPECT_EQ(k.undoStack.size(), undo);
    }
    EXPECT_GT(refused, 0) << "the derived roles have no group of their own";
}

TEST(PartCommands, SteppingThroughTheSoundsOfAGroupWraps) {
    EditingInstrument instrument;
    Kestomar& k = instrument.plugin();
    // A part whose group holds at least two sounds.
    std::string id;
    std::vector<std::int32_t> group;
    for (const km::Track& t : k.project.tracks) {
        group = k.catalog->samplesInGroup(t.group);
        if (group.size() >= 2) {
            id = t.id;
            break;
        }
    }
    ASSERT_FALSE(id.empty());
    // The group holds indexes into the catalog's entries, so this turns a place within the group
    // into the sound's id.
    auto soundAt = [&](std::size_t i) { return k.catalog->entries[static_cast<std::size_t>(group[i])].id; };
    const std::size_t last = group.size() - 1;
    k.SetPartSample(id, soundAt(0));
    ASSERT_EQ(km::findTrack(k.project, id)->sample, soundAt(0));
    // Stepping back from the first entry lands on the last, and stepping forward from there
    // returns to the first: in a group of three, 0 goes to 2 and then to 0.
    k.StepPartSample(id, -1);
    EXPECT_EQ(km::findTrack(k.project, id)->sample, soundAt(last));
    k.StepPartSample(id, +1);
    EXPECT_EQ(km::findTrack(k.project, id)->sample, soundAt(0));
    // A sound outside the group counts as standing on the first entry.
    km::findTrack(k.project, id)->sample = "not in this group";
    k.StepPartSample(id, +1);
    EXPECT_EQ(km::findTrack(k.project, id)->sample, soundAt(1));

    k.SetPartSample(id, "no such sound");
    EXPECT_EQ(k.statusText, "sample not in library");
    k.ToggleSoundLock(id);
    // Taken once the lock is on, so that the comparison covers just the two refused sample
    // changes.
    const std::size_t undo = k.undoStack.size();
    const std::string before = instrument.text();
    const std::string label = km::roleLabel(km::findTrack(k.project, id)->role);
    k.statusText.clear();
    k.StepPartSample(id, +1);
    EXPECT_EQ(k.statusText, label + ": sample is locked");
    k.ReplaceSample(id);
    EXPECT_EQ(k.statusText, label + ": sample is locked");
    EXPECT_EQ(k.undoStack.size(), undo);
    EXPECT_EQ(instrument.text(), before);
}

TEST(PartCommands, ANewRhythmInOnePageSaysWhichPageStays) {
    EditingInstrument instrument;
    Kestomar& k = instrument.plugin();
    if (k.project.bars > 2) k.SetLoopLength(2);  // the first loop's length is drawn at random
    k.SetLoopLength(4);
    k.SetBars34Follow(false);
    ASSERT_EQ(k.project.bars34, 1);
    // A part whose rhythm is free and whose genre offers more than one rhythm for it.
    for (const km::Track& t : k.project.tracks) {
        if (t.role == km::RoleKick || t.lock_midi) continue;
        const std::string id = t.id;
        const std::size_t undo = k.undoStack.size();
        // The last argument chooses the page, true for bars 3-4 and false for bars 1-2. An
        // unchanged undo depth shows that the part was refused, and the next one is tried.
        k.NewPartRhythm(id, true, true);
        if (k.undoStack.size() == undo) continue;  // refused: no other rhythm
        EXPECT_EQ(k.statusText, "New rhythm in bars 3-4. Bars 1-2 stay as they were.");
        k.NewPartRhythm(id, true, false);
        // The second page may be refused when no other rhythm is left, so its text is checked only
        // if a second undo step appeared.
        if (k.undoStack.size() == undo + 2) {
            EXPECT_EQ(k.statusText, "New rhythm in bars 1-2. Its own bars 3-4 stay as they were.");
        }
        // The test ends with the first part that works. Going on would walk a track list that the
        // command may have replaced.
        return;
    }
    FAIL() << "no part took a new rhythm";
}

TEST(PartCommands, ALoopNeverHoldsMoreThanSixtyFourParts) {
    EditingInstrument instrument;
    Kestomar& k = instrument.plugin();
    // Fills the loop directly to the limit with copies of its last part, giving each a distinct
    // id. These edits bypass the commands, so they push no undo step and need the publication
    // below.
    for (int i = 0; k.project.tracks.size() < km::kMaxLoopParts; ++i) {
        km::Track part = k.project.tracks.back();
        part.id = "copy" + std::to_string(i);
        part.role = km::RoleShaker;
        k.project.tracks.push_back(part);
    }
    k.PublishRenderState();
    const std::string before = instrument.text();
    const std::size_t undo = k.undoStack.size();
    EXPECT_FALSE(k.AddPart(km::RoleClap));
    EXPECT_EQ(k.statusText, "A loop holds at most 64 parts: remove one first.");
    EXPECT_EQ(instrument.text(), before);
    EXPECT_EQ(k.undoStack.size(), undo);
    // An add that was pushed and then taken back would leave a redo entry, so the empty stack
    // shows that the refusal came before any change.
    EXPECT_TRUE(k.redoStack.empty());

    // Percussion and toms share 31 ids: past them a new one is refused, never added without an id.
    k.project.tracks.resize(8);
    // Eight parts plus 31 percussion ids make 39, well under 64, so the refusal can only come from
    // the shared ids. Asking for a tom shows that percussion parts use up its ids too.
    for (int n = 1; n <= km::kMaxPercussionIds; ++n) {
        km::Track part = k.project.tracks.back();
        part.id = "perc" + std::to_string(n);
        part.role = km::RolePercMid;
        k.project.tracks.push_back(part);
    }
    k.PublishRenderState();
    EXPECT_FALSE(k.AddPart(km::RoleTom));
    EXPECT_EQ(k.statusText, "A loop holds at most 31 percussion and tom parts: remove one first.");
}

TEST(PartCommands, LocksMuteSoloLayerAndShape) {
    EditingInstrument instrument;
    Kestomar& k = instrument.plugin();
    const km::Track& first = k.project.tracks[1];
    const std::string id = first.id;
    const std::string before = instrument.text();
    const std::size_t undo = k.undoStack.size();
    // Locking and unlocking restores the same text but still counts as two undo steps.
    k.ToggleRhythmLock(id);
    k.ToggleRhythmLock(id);
    EXPECT_EQ(k.undoStack.size(), undo + 2);
    EXPECT_EQ(instrument.text(), before);
    k.ToggleSoundLock(id);
    k.ToggleMute(id);
    k.ToggleSolo(id);
    const km::Track* part = km::findTrack(k.project, id);
    EXPECT_TRUE(part->lock_sample && part->mute && part->solo);

    // Non-finite values are ignored and push nothing.
    const std::size_t mark = k.undoStack.size();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    k.SetPartShape(id, km::kShapePitch, nan, true);
    k.SetPartLevel(id, std::numeric_limits<float>::infinity(), true);
    k.SetPartPan(id, nan, true);
    k.SetPartSidechain(id, km::kSidechainAmount, nan, true);
    EXPECT_EQ(k.undoStack.size(), mark);

    // Layer: the part's own sound or one the catalog lacks does nothing; empty clears.
    k.SetLayerSound(id, part->sample);
    k.SetLayerSound(id, "no such sound");
    EXPECT_EQ(k.undoStack.size(), mark);
    // Looks for a sound that meets what SetLayerSound asks for: not the part's own, not empty and
    // present in the catalog.
    const km::Track* other = nullptr;
    for (const km::Track& t : k.project.tracks)
        if (t.sample != part->sample && !t.sample.empty() && k.catalog->indexOf(t.sample) >= 0) other = &t;
    ASSERT_NE(other, nullptr);
    k.SetLayerSound(id, other->sample);
    EXPECT_EQ(km::findTrack(k.project, id)->layer, other->sample);
    k.SetPartShape(id, km::kShapeOwnLength, 2.0f, true);
    EXPECT_EQ(km::findTrack(k.project, id)->length_steps, 2);
    // One reset clears both the layer and the own length set just above.
    k.ResetPartShape(id);
    EXPECT_EQ(km::findTrack(k.project, id)->layer, "");
    EXPECT_EQ(km::findTrack(k.project, id)->length_steps, 0);
}

TEST(PumpCommands, PerPartModeGivesRoleDefaultsOnceAndKeepsThem) {
    EditingInstrument instrument;
    Kestomar& k = instrument.plugin();
    // Starting from the global mode makes the switch below a real change, and blank pump settings
    // leave every part open to its role defaults.
    if (k.project.per_part_processing != 0) k.SetPumpMode(0);
    for (km::Track& t : k.project.tracks) t.pump = km::PumpSettings{};
    const km::Ctx* ctx = nullptr;
    ASSERT_TRUE(k.CurrentCtx(&ctx));
    km::Loop expected = k.project;
    expected.per_part_processing = 1;
    // The expected values are computed on a copy by the generator's own partPump. The copy is
    // already in per-part mode, so the pump and the seed are derived from the loop as it stands
    // after the switch.
    for (km::Track& t : expected.tracks) t.pump = km::partPump(*ctx, expected, t, km::loopSeed(expected));

    const std::size_t undo = k.undoStack.size();
    k.SetPumpMode(1);
    EXPECT_EQ(k.statusText,
              "Processing per part: each part has its own sidechain (Processing tab). PUMP scales them all.");
    for (std::size_t i = 0; i < expected.tracks.size(); ++i)
        EXPECT_EQ(k.project.tracks[i].pump, expected.tracks[i].pump) << expected.tracks[i].id;
    k.SetPumpMode(1);  // already per part
    EXPECT_EQ(k.undoStack.size(), undo + 1);

    // The same control writes to a different field in each mode, and both are clamped: 130 becomes
    // a processing_scale of 100 per part, and -5 becomes a sidechain of 0 in the global mode.
    k.SetPumpAmount(130, true);
    EXPECT_EQ(k.project.processing_scale, 100);
    k.SetPumpMode(0);
    EXPECT_EQ(k.statusText, "Global PUMP (as before 0.9.8): the kick ducks every other part by the PUMP amount.");
    k.SetPumpAmount(-5, true);
    EXPECT_EQ(k.project.sidechain, 0);

    // A part changed by the user: switching again overwrites nothing.
    const std::string id = k.project.tracks[1].id;
    k.SetPartSidechain(id, km::kSidechainLock, 1.0f, true);
    // Taken after the user's lock and before the switch, so it holds both the changed part and the
    // defaults given earlier; all must survive the switch.
    const km::Loop changed = k.project;
    k.SetPumpMode(1);
    for (std::size_t i = 0; i < changed.tracks.size(); ++i) EXPECT_EQ(k.project.tracks[i].pump, changed.tracks[i].pump);

    k.SetPartSidechain(id, km::kSidechainReversePhase, 0.6f, true);  // not a reverse hat
    EXPECT_EQ(km::findTrack(k.project, id)->rev_phase, changed.tracks[1].rev_phase);
    k.ResetPartSidechain(id);
    EXPECT_TRUE(km::findTrack(k.project, id)->pump.lock) << "the lock stays";
    // An unknown part is not ducked: its gain is 1.
    EXPECT_EQ(k.PartDuckGain("nobody"), 1.0f);
}

}  // namespace
