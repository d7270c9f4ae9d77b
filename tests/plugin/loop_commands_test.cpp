// The commands that replace the loop, on a no-window instrument behind the fake host: what a new
// loop and a new variation carry, locks, tempo modes, the loop history and the strip's seeds,
// and the bar fill command.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

#include "platform/host/host_driver.h"
#include "plugin/kestomar.h"
#include "project/project_json_writer.h"
#include "rules/rulebook.h"
#include "support/demo_library_fixture.h"
#include "support/editing_instrument.h"
#include "support/isolated_folders.h"

namespace {

using LoopCommandsInstrument = kmtest::EditingInstrument;

// A genre of the rulebook other than the one given.
std::string loopCmdOtherGenre(const std::string& genre) {
    // Ids are tried in the rulebook's order, so the pick is the same on each run. With no second
    // genre in the rulebook the given one comes back, and callers would then be choosing the
    // current genre again.
    for (const std::string& id : km::rules().styleOrder)
        if (id != genre) return id;
    return genre;
}

// The pointer leads into the loop's own track list, so it must not be used after a command has
// replaced the loop. Null means that no part has the role; with several, the first wins.
km::Track* loopCmdPartOfRole(km::Loop& loop, km::Role role) {
    for (km::Track& part : loop.tracks)
        if (part.role == role) return &part;
    return nullptr;
}

// Nothing has been commanded yet: the loop here is the one the instrument starts with. It is
// already history entry 0 and the as-built copy, so later commands have something to store edits
// into and compare with.
TEST(NewLoops, TheFirstLoopStartsTheHistoryWithoutAnUndoStep) {
    LoopCommandsInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    EXPECT_EQ(k.project.genre, Kestomar::kFirstGenre);
    EXPECT_TRUE(k.undoStack.empty());
    ASSERT_EQ(k.history.size(), 1u);
    EXPECT_EQ(k.historyPos, 0);
    EXPECT_EQ(k.history[0], k.project);
    EXPECT_EQ(k.asBuilt, k.project);
    EXPECT_EQ(k.variationSeeds.size(), 6u);
    // The undo stack is empty here, so Undo has to leave the written project text exactly as it
    // was.
    const std::string before = instrument.text();
    k.Undo();
    EXPECT_EQ(instrument.text(), before);
}

// The settings get unlikely values straight in the project, so that finding them again in the new
// loop can hardly be chance.
TEST(NewLoops, ANewVariationCarriesTheUsersSettingsButNoLevelOrPan) {
    LoopCommandsInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    km::Loop& p = k.project;
    p.energy = 77;
    p.room = 12;
    p.feel = 40;
    p.detail = 33;
    p.mutate = 9;
    p.song_mode = true;
    p.page_edits = 1;
    p.length_bars = 4;
    p.bar_fills = {{2, "tom_run", 5u}};
    p.groove_ms = {1.0f, 2.0f, 3.0f};  // not sixteen values: copied as they are
    p.groove_vel = {0.5f};
    for (km::Track& part : p.tracks) {
        part.pitch = 2.0f;
        part.decay_pct = 61.0f;
        part.reverb = 0.3f;
        part.layer = "layer_sound";
        part.length_steps = 12;
        part.variation = 80;
        // A level of 13 percent serves as a marker: the new loop must show some other level for
        // the part.
        part.gain_pct = 13.0f;
        part.pan = 0.9f;
        part.mute = true;
    }
    const std::vector<std::uint64_t> seeds = k.variationSeeds;
    const std::size_t undoBefore = k.undoStack.size();
    // A real copy is needed, because `p` refers to the project itself and shows the new loop once
    // the command has run.
    const km::Loop old = p;

    k.NewVariation(0x1234567ull);
    EXPECT_EQ(k.undoStack.size(), undoBefore + 1);
    EXPECT_EQ(k.undoStack.back(), old);
    EXPECT_EQ(k.variationSeeds, seeds) << "a variation keeps the strip's seeds";
    EXPECT_EQ(k.asBuilt, k.project);
    ASSERT_EQ(k.history.size(), 2u);
    // The fields were written without any command, so the history entry still held the unedited
    // loop. Equality with `old` shows that NewVariation first stores the current project back into
    // its entry and then appends the new one.
    EXPECT_EQ(k.history[0], old) << "the old loop as last edited";
    EXPECT_EQ(k.historyPos, 1);
    EXPECT_EQ(k.project.seed, 0x1234567ull);
    EXPECT_EQ(k.project.energy, 77);
    EXPECT_EQ(k.project.room, 12);
    EXPECT_EQ(k.project.feel, 40);
    EXPECT_EQ(k.project.detail, 33);
    EXPECT_EQ(k.project.mutate, 9);
    EXPECT_TRUE(k.project.song_mode);
    EXPECT_EQ(k.project.page_edits, 1);
    EXPECT_EQ(k.project.length_bars, 4);
    EXPECT_EQ(k.project.bar_fills, old.bar_fills);
    EXPECT_EQ(k.project.groove_ms, old.groove_ms);
    EXPECT_EQ(k.project.groove_vel, old.groove_vel);
    int shared = 0;
    for (const km::Track& part : k.project.tracks) {
        // The variation may bring parts the old loop did not have; these have no settings to
        // inherit and are skipped.
        if (!km::findTrack(old, part.id)) continue;
        ++shared;
        EXPECT_FLOAT_EQ(part.pitch, 2.0f) << part.id;
        EXPECT_FLOAT_EQ(part.decay_pct, 61.0f) << part.id;
        EXPECT_FLOAT_EQ(part.reverb, 0.3f) << part.id;
        EXPECT_EQ(part.layer, "layer_sound") << part.id;
        EXPECT_EQ(part.length_steps, 12) << part.id;
        EXPECT_EQ(part.variation, 80) << part.id;
        EXPECT_NE(part.gain_pct, 13.0f) << part.id;
        EXPECT_FALSE(part.mute) << part.id;
    }
    // Without a single part in common the loop above would have checked nothing and still passed.
    EXPECT_GT(shared, 0);
}

TEST(NewLoops, TheSameSeedGivesTheSameLoopAndLockedPartsStay) {
    LoopCommandsInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    km::Track* kick = loopCmdPartOfRole(k.project, km::RoleKick);
    ASSERT_TRUE(kick);
    kick->lock_midi = kick->lock_sample = true;
    // Copied by value, since `kick` points into the track list that the next command replaces.
    const km::Track locked = *kick;

    k.NewVariation(99);
    const std::string first = instrument.text();
    const km::Track* kept = km::findTrack(k.project, locked.id);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->notes, locked.notes);
    EXPECT_EQ(kept->sample, locked.sample);
    EXPECT_TRUE(kept->lock_midi && kept->lock_sample);
    // A variation depends on the loop it starts from as well as on the seed, through carried
    // settings and locks. Going back to the same start makes the second run with seed 99
    // comparable to the first.
    k.Undo();
    k.NewVariation(99);
    EXPECT_EQ(instrument.text(), first);
    k.NewVariation(100);
    EXPECT_NE(instrument.text(), first);

    // The current genre again: a new seed, the locks kept, new strip seeds.
    const std::vector<std::uint64_t> seeds = k.variationSeeds;
    k.ChooseGenre(k.project.genre);
    // Looked up again, because the earlier pointer belonged to the track list before the genre
    // command.
    kept = km::findTrack(k.project, locked.id);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->notes, locked.notes);
    EXPECT_NE(k.variationSeeds, seeds);
    EXPECT_EQ(k.variationSeeds.size(), 6u);

    // Another genre: a fresh loop with nothing locked.
    k.ChooseGenre(loopCmdOtherGenre(k.project.genre));
    for (const km::Track& part : k.project.tracks) EXPECT_FALSE(part.lock_midi || part.lock_sample) << part.id;

    // Unknown genre: nothing at all.
    const std::size_t undo = k.undoStack.size();
    const std::string before = instrument.text();
    k.ChooseGenre("no_such_genre");
    EXPECT_EQ(instrument.text(), before);
    EXPECT_EQ(k.undoStack.size(), undo);
}

TEST(NewLoops, LockedAndHostTempoGoOverToVariationsAndGenres) {
    LoopCommandsInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    // An uneven tempo, so that a tempo chosen by the new loop itself is unlikely to match it.
    k.SetTempo(101.3f);
    k.SetTempoLock(true);
    k.NewVariation(5);
    EXPECT_FLOAT_EQ(k.project.bpm, 101.3f);
    EXPECT_TRUE(k.project.bpm_lock);
    EXPECT_FALSE(k.project.bpm_auto);
    k.ChooseGenre(loopCmdOtherGenre(k.project.genre));
    EXPECT_FLOAT_EQ(k.project.bpm, 101.3f);
    EXPECT_TRUE(k.project.bpm_lock);

    // The lock comes off first, so that the host alone decides the tempo in the steps that follow.
    k.SetTempoLock(false);
    k.hostTempo.store(133.0);
    k.SetHostSync(true);
    ASSERT_TRUE(k.project.bpm_host);
    // The host moves from 133 to 140 after sync was switched on, with no tick in between. Getting
    // 140 shows that NewVariation reads the host's tempo when it runs; copying the old loop's
    // tempo would give 133.
    k.hostTempo.store(140.0);
    k.NewVariation(6);
    EXPECT_FLOAT_EQ(k.project.bpm, 140.0f);
    EXPECT_TRUE(k.project.bpm_host);
    EXPECT_TRUE(k.project.bpm_auto);
    k.hostTempo.store(500.0);
    k.ChooseGenre(loopCmdOtherGenre(k.project.genre));
    EXPECT_FLOAT_EQ(k.project.bpm, 400.0f) << "clamped";
}

// The first loop and 11 variations make 12 loops for 10 places, so the two oldest fall out: the
// first loop and made[0]. Entry i therefore holds made[i + 1], from made[1] at position 0 to
// made[10] at position 9.
TEST(LoopHistory, TenEntriesSteppedBackAndForth) {
    LoopCommandsInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    std::vector<std::uint64_t> made;
    for (int i = 0; i < 11; ++i) {
        k.NewVariation(1000 + static_cast<std::uint64_t>(i));
        made.push_back(k.project.seed);
    }
    ASSERT_EQ(k.history.size(), 10u);
    EXPECT_EQ(k.historyPos, 9);
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(k.history[i].seed, made[i + 1]);

    const std::string last = instrument.text();
    const std::size_t undo = k.undoStack.size();
    // Already at the newest entry: a step beyond the end is ignored and must not leave an undo
    // step either.
    k.StepHistory(+1);
    EXPECT_EQ(instrument.text(), last);
    EXPECT_EQ(k.undoStack.size(), undo);

    const std::vector<std::uint64_t> seeds = k.variationSeeds;
    k.StepHistory(-1);
    EXPECT_EQ(k.historyPos, 8);
    EXPECT_EQ(k.project.seed, made[9]);
    EXPECT_EQ(k.undoStack.size(), undo + 1);
    EXPECT_EQ(k.asBuilt, k.project);
    EXPECT_NE(k.variationSeeds, seeds) << "stepping makes new strip seeds";
    // One step back was taken above, so eight more lead from position 8 to 0.
    for (int i = 0; i < 8; ++i) k.StepHistory(-1);
    EXPECT_EQ(k.historyPos, 0);
    k.StepHistory(-1);
    EXPECT_EQ(k.historyPos, 0);
    EXPECT_EQ(k.project.seed, made[1]);
    // A single call may cross several entries, here from 0 straight to 9.
    k.StepHistory(+9);
    EXPECT_EQ(k.historyPos, 9);
    EXPECT_EQ(k.project.seed, made[10]);
    // Added to position 9 as an int, this step would overflow; the position must stay on the last
    // entry.
    k.StepHistory(std::numeric_limits<int>::max());
    EXPECT_EQ(k.historyPos, 9);
}

// Four entries with the position moved from 3 to 1: the new variation stores the edited loop in
// entry 1, drops entries 2 and 3 and appends itself as entry 2, which leaves three.
TEST(LoopHistory, EditsAreStoredBackAndANewLoopDropsTheNextEntries) {
    LoopCommandsInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    for (int i = 0; i < 3; ++i) k.NewVariation(50 + static_cast<std::uint64_t>(i));
    ASSERT_EQ(k.history.size(), 4u);
    k.StepHistory(-1);
    k.StepHistory(-1);
    ASSERT_EQ(k.historyPos, 1);
    k.SetDetail(42, true);
    const km::Loop edited = k.project;
    k.NewVariation(77);
    ASSERT_EQ(k.history.size(), 3u);
    EXPECT_EQ(k.history[1], edited);
    EXPECT_EQ(k.history[2].seed, 77u);
    EXPECT_EQ(k.historyPos, 2);
}

TEST(LoopHistory, SteppingKeepsTheCurrentNoteMap) {
    LoopCommandsInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    k.NewVariation(8);
    // The mode is 0 or 1, so this flips it, in the project only; the history entry to be stepped
    // to keeps the other mode.
    k.project.note_map_compact = 1 - k.project.note_map_compact;
    k.PublishRenderState();
    const int mode = k.project.note_map_compact;
    const std::vector<km::NoteSlot> slots = k.project.note_slots;
    // If both loops had the same mode, the check after the step would prove nothing.
    ASSERT_NE(k.history[0].note_map_compact, mode);
    k.StepHistory(-1);
    EXPECT_EQ(k.historyPos, 0);
    EXPECT_EQ(k.project.note_map_compact, mode);
    // The two loops can have different parts, so only slots that agree in id, role and tier are
    // compared; the rest are free to differ.
    for (const km::NoteSlot& kept : slots)
        for (const km::NoteSlot& now : k.project.note_slots)
            if (now.id == kept.id && now.role == kept.role && now.tier == kept.tier) {
                EXPECT_EQ(now.note, kept.note) << kept.id;
            }
}

TEST(BarFill, ChoicesThatChangeNothingLeaveNoUndoStep) {
    LoopCommandsInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    k.project.bar_fills.clear();
    const std::size_t undo = k.undoStack.size();
    // Bars count from zero: 3 is the last bar of this loop and 4 is already outside it.
    k.SetBarFill(3, "");          // automatic on a bar without a choice
    k.SetBarFill(4, "tom_run");   // no such bar
    k.SetBarFill(-1, "tom_run");
    k.SetBarFill(2, "no_such_fill");
    EXPECT_EQ(k.undoStack.size(), undo);
    EXPECT_TRUE(k.project.bar_fills.empty());

    k.SetBarFill(3, "tom_run");
    ASSERT_EQ(k.project.bar_fills.size(), 1u);
    EXPECT_EQ(k.project.bar_fills[0].bar, 3);
    EXPECT_EQ(k.project.bar_fills[0].type, "tom_run");
    // The seed is odd, and so can never be zero.
    EXPECT_EQ(k.project.bar_fills[0].seed & 1u, 1u);
    EXPECT_EQ(k.undoStack.size(), undo + 1);
    const std::uint32_t take = k.project.bar_fills[0].seed;
    k.SetBarFill(3, "tom_run");
    EXPECT_EQ(k.undoStack.size(), undo + 2) << "the same kind again is another take";
    EXPECT_NE(k.project.bar_fills[0].seed, take);

    // "none" is a stored choice of its own, unlike the empty string, which removes the entry.
    // Asking for it twice changes nothing, as it has no takes to vary, whereas repeating a real
    // fill draws a new seed.
    k.SetBarFill(1, "none");
    EXPECT_EQ(k.undoStack.size(), undo + 3);
    k.SetBarFill(1, "none");
    EXPECT_EQ(k.undoStack.size(), undo + 3);
    k.SetBarFill(1, "");
    EXPECT_EQ(k.undoStack.size(), undo + 4);
    // Only the fill on bar 3 is left; the empty choice took the entry for bar 1 away.
    EXPECT_EQ(k.project.bar_fills.size(), 1u);
}

TEST(BarFill, ANewFillTellsHowManyEditsItDroppedAndUndoBringsThemBack) {
    LoopCommandsInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    int perBar = k.project.steps_per_bar;
    // A fill kind that writes at least `least` hits into bar 2 of this loop, set on it; its hits in `written`.
    std::vector<km::FillHit> written;
    std::string kind;
    // Tries the kinds in order and stops at the first that writes enough, leaving it set on the
    // bar. If none does, `kind` stays empty and the last candidate remains set.
    const auto setFillWriting = [&](std::size_t least) {
        kind.clear();
        for (const char* candidate :
             {"snare_roll", "tom_run", "clap_run", "perc_run", "hat_roll", "stutter", "clap_flam"}) {
            k.SetBarFill(1, candidate);
            written.clear();
            // The division gives the zero-based bar: with 16 steps per bar, steps 16 to 31 yield
            // 1, the second bar. The flag keeps out hits that do not carry the fill pass mark.
            for (const km::FillHit& hit : k.fillHits)
                if (hit.step / perBar == 1 && (hit.flags & km::kFillHitFillPass) != 0) written.push_back(hit);
            if (written.size() >= least) {
                kind = candidate;
                return;
            }
        }
    };
    // The first loop differs from run to run, and in a few no fill writes two hits into bar 2: then
    // another loop of its genre is made.
    for (int attempt = 0; attempt < 20 && kind.empty(); ++attempt) {
        if (attempt > 0) k.GenerateLoop(Kestomar::kFirstGenre, false);
        // Choices and edits from an earlier attempt would change which hits the fills write, and
        // the bar length is read again because the loop may be a new one.
        k.project.bar_fills.clear();
        k.project.fill_edits.clear();
        perBar = k.project.steps_per_bar;
        // Two hits are needed because the first round below puts an edit on each of two.
        setFillWriting(2);
    }
    ASSERT_FALSE(kind.empty()) << "no fill writes two hits into bar 2 of 20 loops";

    // Two edits and then one, to cover both the plural and the singular of the message.
    for (std::size_t edits : {std::size_t{2}, std::size_t{1}}) {
        // The replacement has to be another kind than the one the edits sit on.
        const std::string other = kind == "tom_run" ? "snare_roll" : "tom_run";
        k.project.fill_edits.clear();
        // Each edit takes part and step from a hit the current fill wrote, which ties it to the
        // fill about to be replaced.
        for (std::size_t i = 0; i < edits; ++i) k.project.fill_edits.push_back({written[i].part, written[i].step, true, 100, 1});
        k.project.fill_edits.push_back({"elsewhere", 0, true, 100, 1});  // another bar: never dropped
        // Taken once the edits are in, so that equality after Undo includes them.
        const km::Loop before = k.project;
        k.statusText.clear();
        k.SetBarFill(1, other);
        EXPECT_EQ(k.project.fill_edits.size(), 1u);
        EXPECT_EQ(k.statusText, "The new fill replaced the old one with your " + std::to_string(edits) +
                                    (edits == 1 ? " edit" : " edits") + " on it. Undo brings them back.");
        k.Undo();
        EXPECT_EQ(k.project, before);
        // Found again for the next round's edits: the first loop, which differs from run to run,
        // decides which kinds write hits into bar 2 once the undo is done.
        k.project.fill_edits.clear();
        // One hit is enough now, since the round still to come places a single edit. This also
        // refreshes `written`, whose old hits may no longer match the fill.
        setFillWriting(1);
        ASSERT_FALSE(kind.empty()) << "no fill writes a hit into bar 2";
    }
}

TEST(VariationSeeds, TheStripHoldsSixSeedsAfterEveryRefresh) {
    LoopCommandsInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    // Each refresh is compared with the seeds just before it, so a strip that changes once and
    // then stands still would fail.
    for (int i = 0; i < 3; ++i) {
        const std::vector<std::uint64_t> before = k.variationSeeds;
        k.RefreshVariationSeeds();
        EXPECT_EQ(k.variationSeeds.size(), 6u);
        EXPECT_NE(k.variationSeeds, before);
    }
}

}  // namespace
