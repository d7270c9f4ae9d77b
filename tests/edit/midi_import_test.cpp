/*
 * Checks the import of MIDI notes into an existing loop: which part a note reaches, where it lands
 * on the 16th grid, how close hits merge, and how many bars the result plays. Most tests build a
 * loop and a list of notes, pass both through a helper that imports into a copy, and compare that
 * copy with the untouched original. Others start from MIDI file bytes, so the reader runs first,
 * or from a hand-filled result, to check the report text alone. The last test feeds in random
 * notes and checks limits instead of exact values. Contexts come from one shared world that is
 * built on first use.
 */
#include "edit/midi_import.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "generator/bars34.h"
#include "generator/ctx.h"
#include "midi/midi_file_reader.h"
#include "midi/midi_file_writer.h"
#include "midi/note_map.h"
#include "model/rng.h"
#include "support/generation_fixtures.h"
#include "support/generation_world.h"

namespace km {
namespace {

// The static local is built once, on the first call, and then serves every later test in the
// process. It is const and returned by reference, so a test can take contexts from it but not
// change the rules for the next one.
const kmtest::GenerationWorld& importWorld() {
    static const kmtest::GenerationWorld world(kmtest::fullRulebookFixture(), 3);
    return world;
}

// Fixed note map: kick 60, snare 62, closed hat 65, tom 73 (variants 77, 78, 79).
Loop importLoop(std::initializer_list<Role> roles, float swingRatio = 0.5f, float bpm = 120.0f) {
    Loop loop;
    loop.genre = "classic_house";
    loop.seed = 5;
    loop.rules_version = 8;
    loop.bpm = bpm;
    loop.swing_ratio = swingRatio;
    loop.length_bars = 2;
    // The stutter fill sits in bar index 1, the last bar of a two-bar loop. Together with the fill
    // edit and the last-bar flag it gives the import something to switch off, so a test can see
    // that it did.
    loop.bar_fills = {{1, "stutter", 9}};
    loop.fill_edits = {{"kick", 3, true, 100, 1}};
    loop.last_bar_fill = true;
    for (const Role role : roles) {
        Track part;
        part.id = roleId(role);
        part.role = role;
        part.sample = std::string(roleId(role)) + "_1";
        // The placeholder hit has velocity 90 on step 0. A part the file does not play must still
        // hold it afterwards, and a part the file does play must have lost it.
        part.notes = {Note(0, 90, false, 0.0f)};
        part.length_steps = role == RoleClosedHat ? 16 : 0;
        loop.tracks.push_back(part);
    }
    return loop;
}

// With lengthBeats left at 0 the notes alone decide the span; a larger value stands for a file
// that runs on after its last note.
MidiData notesAt(std::initializer_list<MidiNote> notes, double lengthBeats = 0.0) {
    MidiData data;
    data.notes = notes;
    data.lengthBeats = lengthBeats;
    return data;
}

// Holds all that one import leaves behind: the return value, the changed copy of the loop, the
// counts and the message.
struct ImportRun {
    bool ok;
    Loop loop;
    MidiImportResult result;
    std::string message;
};

// The import works on run.loop, a copy, so the caller's loop remains the "before" state to compare
// with. The message starts as "untouched", which shows whether a successful import leaves it
// alone. Without a context the import gets a null pointer and can add no parts.
ImportRun runImport(const Loop& loop, const MidiData& data, bool withContext = true) {
    ImportRun run{false, loop, {}, "untouched"};
    const Ctx ctx = importWorld().context("classic_house");
    run.ok = importMidiIntoLoop(withContext ? &ctx : nullptr, run.loop, data, run.result, &run.message);
    return run;
}

TEST(MidiImport, RefusalsLeaveTheLoopAsItWas) {
    Loop oneBar = importLoop({RoleKick});
    oneBar.bars = 1;
    Loop wide = importLoop({RoleKick});
    wide.steps_per_bar = 48;
    const Loop plain = importLoop({RoleKick, RoleSnare});
    struct Case {
        Loop loop;
        MidiData data;
        bool withContext;
        const char* message;
    };
    // The one-bar loop is paired with an empty file and still gets the meter message, so the meter
    // is checked before the notes. The file of 8 beats without notes shows that length alone is
    // not enough to import. In the last three rows notes exist but none can be placed, and the
    // message then carries the report with its reasons.
    const Case cases[] = {
        {oneBar, notesAt({}), true, "This loop's meter can't take a MIDI file."},
        {wide, notesAt({{0.0, 60, 100}}), true, "This loop's meter can't take a MIDI file."},
        {plain, notesAt({}, 8.0), true, "The MIDI file has no notes."},
        {plain, notesAt({{0.0, 36, 100}, {1.0, 36, 90}}), true,
         "No note of the file plays a part of this loop. Imported 0 hits. "
         "Left out 2 on C3 (no part)."},
        // Every hit past bar 4 (step 64 is beat 16); the open hat added for note 66 is dropped again.
        {plain, notesAt({{16.0, 60, 100}, {20.0, 62, 100}, {1e9, 66, 100}}), true,
         "No note of the file plays a part of this loop. Imported 0 hits. "
         "3 past bar 4 left out."},
        {plain, notesAt({{0.0, 77, 100}}), false,
         "No note of the file plays a part of this loop. Imported 0 hits. "
         "Left out 1 on F6 (no part)."},
    };
    for (const Case& c : cases) {
        const ImportRun run = runImport(c.loop, c.data, c.withContext);
        EXPECT_FALSE(run.ok) << c.message;
        EXPECT_EQ(run.message, c.message);
        // The whole loop is compared, so a refusal may not leave a half-finished change behind,
        // such as an added part or a cleared fill.
        EXPECT_EQ(run.loop, c.loop) << c.message;
        EXPECT_EQ(run.result.bars, 0);
    }
}

TEST(MidiImport, NotesFindTheirPartsThroughTheNoteMap) {
    const Loop loop = importLoop({RoleKick, RoleSnare, RoleTom});
    // One beat is four steps: beat 1.0 is step 4 and beat 1.5 is step 6. Note 77 is a variant of
    // the tom, so it lands on the tom part with a pitch of -3 instead of needing a part of its
    // own.
    const ImportRun run =
        runImport(loop, notesAt({{0.0, 60, 100}, {1.0, 62, 101}, {1.5, 77, 102}, {2.0, 36, 50}, {2.5, 36, 50}, {3.0, 37, 50}}));
    ASSERT_TRUE(run.ok) << run.message;
    EXPECT_EQ(run.message, "untouched");
    ASSERT_EQ(run.loop.tracks.size(), 3u);
    const Track& kick = run.loop.tracks[0];
    const Track& snare = run.loop.tracks[1];
    const Track& tom = run.loop.tracks[2];
    // Only bar 1 is played: it fills both bars.
    ASSERT_EQ(kick.notes.size(), 2u);
    EXPECT_EQ(kick.notes[0].step, 0);
    EXPECT_EQ(kick.notes[1].step, 16);
    ASSERT_EQ(snare.notes.size(), 2u);
    EXPECT_EQ(snare.notes[0].step, 4);
    EXPECT_EQ(snare.notes[0].vel, 101);
    ASSERT_EQ(tom.notes.size(), 2u);
    EXPECT_EQ(tom.notes[0].step, 6);
    EXPECT_EQ(tom.notes[0].pitch, -3);
    // The list names each left-out note once, while leftOut counts hits: 36 twice and 37 once give
    // two entries but a count of 3.
    EXPECT_EQ(run.result.leftOutNotes, (std::vector<int>{36, 37}));
    EXPECT_EQ(run.result.leftOut, 3);
    EXPECT_EQ(midiImportReport(run.result),
              "Imported 3 hits into Kick, Snare and Tom (2 bars, locked; fills off). Left out 3 on C3, C#3 (no part).");
}

TEST(MidiImport, ImportedPartsAreLockedAndFillsTurnedOff) {
    Loop loop = importLoop({RoleKick, RoleSnare});
    // These starting values differ from the ones expected after the import, so the checks below
    // prove that the fields are written: the generation goes from 4 to 5, the phrase from 3 to -1
    // and the part's own swing from 20 to 0.
    loop.tracks[0].midi_gen = 4;
    loop.tracks[0].phrase = 3;
    loop.tracks[0].swing_pct = 20.0f;
    const ImportRun run = runImport(loop, notesAt({{0.0, 60, 100}, {5.0, 60, 100}}));
    ASSERT_TRUE(run.ok);
    const Track& kick = run.loop.tracks[0];
    EXPECT_EQ(kick.rhythm, "imported");
    EXPECT_TRUE(kick.lock_midi);
    EXPECT_EQ(kick.midi_gen, 5);
    EXPECT_EQ(kick.phrase, -1);
    EXPECT_EQ(kick.swing_pct, 0.0f);
    EXPECT_EQ(kick.length_steps, 0);
    for (const Note& n : kick.notes) {
        EXPECT_EQ(n.prob, 100);
        EXPECT_EQ(n.ratchet, 1);
    }
    EXPECT_EQ(run.loop.tracks[1], loop.tracks[1]) << "a part without notes in the file stays";
    ASSERT_EQ(run.loop.bar_fills.size(), 1u);
    // The fill's entry is not removed. It stays on the loop's last bar with the kind "none" and
    // seed 0.
    EXPECT_EQ(run.loop.bar_fills[0], (BarFill{1, "none", 0}));
    EXPECT_TRUE(run.loop.fill_edits.empty());
    EXPECT_FALSE(run.loop.last_bar_fill);
    EXPECT_EQ(run.result.intoParts, std::vector<std::string>{"Kick"});
}

TEST(MidiImport, HitsMeetTheGridStraightOrSwung) {
    struct Case {
        Role role;
        float swingRatio;
        double step;  // position in steps
        int wantStep;
        bool wantSwing;
        float wantNudge;  // ms at 120 BPM: 125 ms a step
    };
    // An odd step's swung place lies 2 x ratio steps after the even step before it. At 0.75 step 5
    // swings to 4 + 1.5 = 5.5, and at 0.4 to 4 + 0.8 = 4.8. A hit at 5.4 is then 0.6 of a step, or
    // 75 ms, after 4.8, and its nudge is cut to 62.5. Above 0.5 the nearer of the straight and
    // swung places decides the flag; up to 0.5 odd steps are flagged whatever the distance, except
    // on the kick.
    const Case cases[] = {
        {RoleClosedHat, 0.5f, 4.5, 4, false, 62.5f},   // halfway: the earlier step
        {RoleClosedHat, 0.5f, 5.0, 5, true, 0.0f},     // odd steps of a straight loop are swung
        {RoleKick, 0.5f, 5.0, 5, false, 0.0f},         // but not the kick's
        {RoleClosedHat, 0.75f, 5.5, 5, true, 0.0f},    // on the swung place
        {RoleClosedHat, 0.75f, 5.0, 5, false, 0.0f},   // on the straight place
        {RoleKick, 0.75f, 5.5, 5, true, 0.0f},         // swung and nearer: the kick too
        {RoleClosedHat, 0.75f, 6.5, 6, false, 62.5f},  // tie between 6 and 7's straight place
        {RoleClosedHat, 0.5f, 4.2, 4, false, 25.0f},
        {RoleClosedHat, 0.5f, 0.0, 0, false, 0.0f},
        {RoleClosedHat, 0.4f, 5.4, 5, true, 62.5f},    // 75 ms from the swung place, kept to half a step
        {RoleClosedHat, 0.5f, 63.49, 63, true, 61.25f},
    };
    for (const Case& c : cases) {
        const Loop loop = importLoop({c.role}, c.swingRatio);
        const int note = fixedNote(c.role);
        // Positions are in steps and the file counts in beats, hence the division by 4.
        const ImportRun run = runImport(loop, notesAt({{c.step / 4.0, note, 100}}));
        ASSERT_TRUE(run.ok) << c.step;
        const Track& part = run.loop.tracks[0];
        // A page holds 32 steps. Steps from 32 up belong to bars 3 and 4, are stored in notes_b
        // and count from 0 again, so step 63 is found there as step 31.
        const std::vector<Note>& page = c.wantStep >= 32 ? part.notes_b : part.notes;
        ASSERT_FALSE(page.empty());
        // A hit in bar 1 is repeated in bar 2, so the page can hold two notes; the first is the
        // one the file placed.
        const Note& hit = page[0];
        const int wantStep = c.wantStep >= 32 ? c.wantStep - 32 : c.wantStep;
        EXPECT_EQ(hit.step, wantStep) << roleId(c.role) << " " << c.swingRatio << " " << c.step;
        EXPECT_EQ(hit.swing, c.wantSwing) << roleId(c.role) << " " << c.swingRatio << " " << c.step;
        EXPECT_NEAR(hit.nudge_ms, c.wantNudge, 1e-3) << roleId(c.role) << " " << c.swingRatio << " " << c.step;
    }
}

TEST(MidiImport, RatchetsFlamsAndDoubledHits) {
    struct Case {
        const char* name;
        std::vector<MidiNote> notes;  // on the closed hat, 65
        std::vector<Note> want;       // step, vel, swing, nudge; ratchet in the list below
        std::vector<int> ratchets;
        int imported;
        int flams;
        int doubled;
    };
    // Turns a position in steps into beats, so the table can be read on the 16th grid.
    auto hat = [](double step, int vel) { return MidiNote{step / 4.0, 65, vel}; };
    // Evenly spaced hits within one step become a single note with a ratchet, and it takes the
    // first hit's velocity. A later hit may be 4 louder (94 after 90) but not 5. In the last row
    // the hits at 4.1 and 4.6 are half a step apart and form a ratchet of two. It shares step 4
    // with the louder hit and cannot be its grace, so both of its hits count as doubled.
    const Case cases[] = {
        {"four", {hat(8, 90), hat(8.25, 94), hat(8.5, 80), hat(8.75, 70)}, {Note(8, 90, false, 0.0f)}, {4}, 4, 0, 0},
        {"three", {hat(8, 90), hat(8 + 1.0 / 3, 90), hat(8 + 2.0 / 3, 90)}, {Note(8, 90, false, 0.0f)}, {3}, 3, 0, 0},
        {"two", {hat(8, 90), hat(8.5, 90)}, {Note(8, 90, false, 0.0f)}, {2}, 2, 0, 0},
        {"spacing off by more than 0.01",
         {hat(8, 90), hat(8.52, 90)},
         {Note(8, 90, false, 0.0f), Note(9, 90, true, -60.0f)},
         {1, 1},
         2,
         0,
         0},
        // Five louder is no ratchet: two hits on step 8, the louder first, the other its grace.
        {"too loud for a ratchet",
         {hat(8, 90), hat(8.5, 95)},
         {Note(8, 95, false, 62.5f), Note(8, 90, false, 0.0f)},
         {1, 1},
         2,
         1,
         0},
        {"flam", {hat(4, 100), hat(3.9, 40)}, {Note(4, 100, false, 0.0f), Note(4, 40, false, -12.5f)}, {1, 1}, 2, 1, 0},
        {"too close for a flam", {hat(4, 100), hat(4.005, 40)}, {Note(4, 100, false, 0.0f)}, {1}, 1, 0, 1},
        {"equal velocity: the earlier nudge leads",
         {hat(4.1, 100), hat(3.9, 100), hat(4.0, 60)},
         {Note(4, 100, false, -12.5f), Note(4, 100, false, 12.5f)},
         {1, 1},
         2,
         1,
         1},
        {"a ratchet is never a grace hit",
         {hat(4, 100), hat(4.1, 60), hat(4.6, 60)},
         {Note(4, 100, false, 0.0f)},
         {1},
         1,
         0,
         2},
    };
    for (const Case& c : cases) {
        const Loop loop = importLoop({RoleKick, RoleClosedHat});
        MidiData data;
        data.notes = c.notes;
        const ImportRun run = runImport(loop, data);
        ASSERT_TRUE(run.ok) << c.name;
        std::vector<Note> got;
        // A one-bar file is repeated into bar 2, so the copies from step 16 up are skipped and the
        // table lists each note once.
        for (const Note& n : run.loop.tracks[1].notes)
            if (n.step < 16) got.push_back(n);
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].step, c.want[i].step) << c.name << " " << i;
            EXPECT_EQ(got[i].vel, c.want[i].vel) << c.name << " " << i;
            EXPECT_EQ(got[i].swing, c.want[i].swing) << c.name << " " << i;
            EXPECT_NEAR(got[i].nudge_ms, c.want[i].nudge_ms, 1e-3) << c.name << " " << i;
            EXPECT_EQ(got[i].ratchet, c.ratchets[i]) << c.name << " " << i;
        }
        // This counts hits of the file, not notes written: a ratchet of four is one note but four
        // imported hits.
        EXPECT_EQ(run.result.imported, c.imported) << c.name;
        EXPECT_EQ(run.result.flams, c.flams) << c.name;
        EXPECT_EQ(run.result.doubled, c.doubled) << c.name;
    }
}

TEST(MidiImport, TheSpanOfTheFileSetsTwoOrFourBars) {
    const Loop loop = importLoop({RoleKick, RoleSnare, RoleClosedHat});
    struct Case {
        const char* name;
        MidiData data;
        int bars;
        std::vector<int> kickA;
        std::vector<int> kickB;
    };
    // The last hit and the file's length together set the span. Kicks on beats 0 and 2 fill one
    // bar, so steps 0 and 8 are repeated at 16 and 24. A length of 8 beats makes it two bars, and
    // the single kick is not repeated. Beat 12 is step 48, which is step 16 of the second page. A
    // hit on beat 16 is past bar 4 and dropped.
    const Case cases[] = {
        {"one bar repeats", notesAt({{0.0, 60, 100}, {2.0, 60, 100}}), 2, {0, 8, 16, 24}, {}},
        {"two bars", notesAt({{0.0, 60, 100}, {4.0, 60, 100}}), 2, {0, 16}, {}},
        {"the file's length counts", notesAt({{0.0, 60, 100}}, 8.0), 2, {0}, {}},
        {"four bars", notesAt({{0.0, 60, 100}, {12.0, 60, 100}}), 4, {0}, {16}},
        {"a four-bar file with notes in bar 1", notesAt({{0.0, 60, 100}}, 16.0), 4, {0}, {}},
        {"bar 3 only", notesAt({{8.0, 60, 100}, {16.0, 60, 100}}), 4, {}, {0}},
    };
    for (const Case& c : cases) {
        const ImportRun run = runImport(loop, c.data);
        ASSERT_TRUE(run.ok) << c.name;
        EXPECT_EQ(run.result.bars, c.bars) << c.name;
        const Track& kick = run.loop.tracks[0];
        EXPECT_EQ(kmtest::stepsOf(kick.notes), c.kickA) << c.name;
        EXPECT_EQ(kmtest::stepsOf(kick.notes_b), c.kickB) << c.name;
        if (c.bars == 4) {
            EXPECT_EQ(run.loop.length_bars, 4) << c.name;
            EXPECT_EQ(run.loop.bars34, 1) << c.name;
            EXPECT_TRUE(kick.has_b) << c.name;
            // For a four-bar import notes_a0 has to match the first page and gen_b the part's
            // generation, and partHasOwnBars34 must then report the second page as the part's own.
            EXPECT_EQ(kick.notes_a0, kick.notes) << c.name;
            EXPECT_EQ(kick.gen_b, kick.midi_gen) << c.name;
            EXPECT_TRUE(partHasOwnBars34(run.loop, kick)) << c.name;
            // Parts the file does not play keep what bars 3-4 played while following.
            Loop followed = loop;
            followed.length_bars = 4;
            EXPECT_EQ(run.loop.tracks[1].notes_b, bars34Notes(followed, followed.tracks[1])) << c.name;
            EXPECT_FALSE(run.loop.tracks[1].notes_b.empty()) << c.name;
            // The fill follows the last bar: with four bars it moves from bar index 1 to 3.
            EXPECT_EQ(run.loop.bar_fills[0].bar, 3) << c.name;
        } else {
            EXPECT_FALSE(kick.has_b) << c.name;
            EXPECT_EQ(run.loop.length_bars, 2) << c.name;
        }
    }
    // Beat 15.8 is step 63.2, which lands on step 63, or 31 on the second page. Beats 16 and 40
    // are counted as past bar 4 and do not stretch the loop any further.
    const ImportRun past = runImport(loop, notesAt({{0.0, 60, 100}, {15.8, 60, 100}, {16.0, 60, 100}, {40.0, 60, 100}}));
    ASSERT_TRUE(past.ok);
    EXPECT_EQ(past.result.pastBar4, 2);
    EXPECT_EQ(kmtest::stepsOf(past.loop.tracks[0].notes_b), (std::vector<int>{31}));
    EXPECT_EQ(midiImportReport(past.result), "Imported 2 hits into Kick (4 bars, locked; fills off). 2 past bar 4 left out.");

    // A loop already playing four bars keeps its fill in bar 4 even for a two-bar import.
    Loop fourBars = loop;
    fourBars.length_bars = 4;
    const ImportRun two = runImport(fourBars, notesAt({{0.0, 60, 100}, {4.0, 60, 100}}));
    ASSERT_TRUE(two.ok);
    EXPECT_EQ(two.loop.bar_fills[0].bar, 3);
}

TEST(MidiImport, MissingPartsAreAddedByRole) {
    // Fixed map: 66 is the open hat (role 6), 67 the shaker, 78 a tom variant. The fixture
    // rules have no tom sound, so no tom part can be made and its note stays left out.
    const Loop loop = importLoop({RoleKick});
    const ImportRun run = runImport(loop, notesAt({{0.0, 67, 100}, {0.5, 66, 90}, {1.0, 78, 80}, {1.5, 90, 10}}));
    ASSERT_TRUE(run.ok) << run.message;
    ASSERT_EQ(run.loop.tracks.size(), 3u);
    // The shaker's note comes first in the file, yet the open hat is added before it, so the new
    // parts do not follow the file's order.
    EXPECT_EQ(run.loop.tracks[1].role, RoleOpenHat);
    EXPECT_EQ(run.loop.tracks[2].role, RoleShaker);
    EXPECT_EQ(run.result.addedParts, (std::vector<std::string>{"Open Hat", "Shaker"}));
    EXPECT_EQ(kmtest::stepsOf(run.loop.tracks[1].notes), (std::vector<int>{2, 18}))
        << "no generated hits stay beside the imported ones";
    EXPECT_EQ(kmtest::stepsOf(run.loop.tracks[2].notes), (std::vector<int>{0, 16}));
    EXPECT_EQ(run.result.leftOutNotes, (std::vector<int>{78, 90}));
    // No note of the file plays the kick, so the part must come through unchanged, placeholder hit
    // included.
    EXPECT_EQ(run.loop.tracks[0], loop.tracks[0]);
    EXPECT_EQ(midiImportReport(run.result),
              "Imported 2 hits into Open Hat and Shaker (2 bars, locked; fills off). Added Open Hat, Shaker. Left out "
              "2 on F#6, F#7 (no part).");

    // Without a context the same file lands on nothing new.
    const ImportRun bare = runImport(loop, notesAt({{0.0, 60, 100}, {0.5, 66, 90}, {1.0, 67, 80}}), false);
    ASSERT_TRUE(bare.ok);
    EXPECT_EQ(bare.loop.tracks.size(), 1u);
    EXPECT_EQ(bare.result.leftOutNotes, (std::vector<int>{66, 67}));

    // A full loop takes no more parts: the note stays left out.
    Loop full = importLoop({RoleKick});
    // Sixty-three copies and the first kick make 64 parts, the most a loop takes. Each copy gets
    // an id of its own, so that ids stay unique.
    for (int n = 0; n < 63; ++n) {
        Track part = full.tracks[0];
        part.id = "k" + std::to_string(n);
        full.tracks.push_back(part);
    }
    const ImportRun crowded = runImport(full, notesAt({{0.0, 60, 100}, {0.5, 66, 90}}));
    ASSERT_TRUE(crowded.ok);
    EXPECT_EQ(crowded.loop.tracks.size(), 64u);
    EXPECT_TRUE(crowded.result.addedParts.empty());
    EXPECT_EQ(crowded.result.leftOut, 1);
}

TEST(MidiImport, CompactMapAddsThePartANoteSlotRemembers) {
    Loop loop = importLoop({RoleKick, RoleSnare});
    loop.note_map_compact = 1;
    // Runs before the clap's slot is added, so the kick and snare already hold 60 and 61 and the
    // clap's 62 clashes with neither.
    refreshNoteSlots(loop);
    // A clap that was removed kept note 62; the kick and snare have 60 and 61.
    loop.note_slots.push_back({"clap", RoleClap, 0, 62});
    const ImportRun run = runImport(loop, notesAt({{0.0, 60, 100}, {1.0, 61, 100}, {1.0, 62, 100}, {2.0, 70, 100}}));
    ASSERT_TRUE(run.ok) << run.message;
    ASSERT_EQ(run.loop.tracks.size(), 3u);
    EXPECT_EQ(run.loop.tracks[2].role, RoleClap);
    EXPECT_EQ(kmtest::stepsOf(run.loop.tracks[2].notes), (std::vector<int>{4, 20}));
    // The new clap is the third track, hence index 2. It has to get back the note its slot
    // remembered, or the next export would play it on another note than the file did. Note 70 has
    // no slot and stays left out.
    EXPECT_EQ(buildNoteMap(run.loop).notes[2], 62);
    EXPECT_EQ(run.result.leftOutNotes, std::vector<int>{70});
}

// Export a loop, read the file back and import it onto a copy without notes.
TEST(MidiImport, ALoopComesBackFromItsOwnFile) {
    for (const float swing : {0.5f, 0.62f}) {
        Loop loop = importLoop({RoleKick, RoleSnare, RoleClosedHat, RoleTom}, swing, 124.0f);
        for (Track& part : loop.tracks) {
            // The notes set below replace the placeholder hits, and the closed hat loses its
            // length of 16 steps because its new notes run up to step 31.
            part.notes.clear();
            part.length_steps = 0;
        }
        loop.tracks[0].notes = {Note(0, 120, false, 0.0f), Note(8, 110, false, 0.0f), Note(16, 120, false, 0.0f),
                                Note(27, 70, false, 3.5f)};
        loop.tracks[1].notes = {Note(4, 100, false, -2.0f), Note(12, 100, false, 0.0f), Note(28, 90, false, 4.0f)};
        // The velocity rises by one with the step, from 60 to 91, so a hit that comes back on the
        // wrong step also shows a wrong velocity. The nudges run through -2 to 2 ms.
        for (int step = 0; step < 32; step += 1)
            loop.tracks[2].notes.emplace_back(step, 60 + step, step % 2 != 0, static_cast<float>(step % 5) - 2.0f);
        loop.tracks[3].notes = {Note(14, 80, false, 0.0f), Note(15, 81, true, 0.0f), Note(30, 82, false, 0.0f)};
        loop.tracks[3].notes[1].pitch = -3;
        loop.tracks[3].notes[2].pitch = -9;
        loop.tracks[2].notes[0].nudge_ms = 0.0f;  // nothing plays before the loop's start

        std::vector<std::uint8_t> bytes;
        writeMidiFile(bytes, loop);
        MidiData data;
        std::string readError;
        ASSERT_TRUE(readMidiFile(bytes, data, &readError)) << readError;

        // The copy keeps the parts, tempo and swing the import needs but none of the notes, so
        // whatever is found afterwards came from the file.
        Loop empty = loop;
        for (Track& part : empty.tracks) part.notes.clear();
        const ImportRun run = runImport(empty, data);
        ASSERT_TRUE(run.ok) << run.message;
        EXPECT_EQ(run.result.bars, 2);
        EXPECT_EQ(run.result.imported, 4 + 3 + 32 + 3);
        // The three losses are summed against 0: a hit may not vanish, merge with a neighbour or
        // fall outside the loop on the way.
        EXPECT_EQ(run.result.leftOut + run.result.doubled + run.result.pastBar4, 0);
        for (std::size_t p = 0; p < loop.tracks.size(); ++p) {
            const std::vector<Note>& want = loop.tracks[p].notes;
            const std::vector<Note>& got = run.loop.tracks[p].notes;
            ASSERT_EQ(got.size(), want.size()) << loop.tracks[p].id;
            for (std::size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(got[i].step, want[i].step) << loop.tracks[p].id << " " << i;
                EXPECT_EQ(got[i].vel, want[i].vel) << loop.tracks[p].id << " " << i;
                EXPECT_EQ(got[i].pitch, want[i].pitch) << loop.tracks[p].id << " " << i;
                // A straight loop marks every odd step but the kick's as swung.
                const bool swung = swing > 0.5f ? want[i].swing : (want[i].step % 2 != 0 && p != 0);
                EXPECT_EQ(got[i].swing, swung) << loop.tracks[p].id << " " << i;
                // A tick of 960 a quarter at 124 BPM is about half a millisecond.
                EXPECT_NEAR(got[i].nudge_ms, want[i].nudge_ms, 0.6) << loop.tracks[p].id << " " << i;
            }
        }
    }
}

// A type-0 file written byte by byte: 96 ticks a quarter, running status, a note-on of velocity
// 0 as a note-off, a sysex and a tempo change on the way.
TEST(MidiImport, AFileOfAnotherProgram) {
    // The track length of 34 is the sum of the events below: 7 + 4 + 3 + 3 + 5 + 4 + 4 + 4. It has
    // to change with them. At 96 ticks a quarter one step is 24 ticks, or 0x18. The hat's note-on
    // repeats its status byte because a sysex ends running status. The snare gets no note-off and
    // must still be imported.
    const std::vector<std::uint8_t> bytes = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
        'M', 'T', 'r', 'k', 0, 0, 0, 34,
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // tempo
        0x00, 0x99, 60, 100,                       // kick, step 0
        0x00, 62, 90,                              // snare, running status
        0x18, 60, 0,                               // off as velocity 0, step 1
        0x00, 0xF0, 0x02, 0x7E, 0xF7,              // sysex
        0x18, 0x99, 65, 70,                        // hat at step 2
        0x30, 0x89, 65, 0,                         // off, step 4
        0x00, 0xFF, 0x2F, 0x00,
    };
    MidiData data;
    std::string readError;
    ASSERT_TRUE(readMidiFile(bytes, data, &readError)) << readError;
    const Loop loop = importLoop({RoleKick, RoleSnare, RoleClosedHat});
    const ImportRun run = runImport(loop, data);
    ASSERT_TRUE(run.ok) << run.message;
    EXPECT_EQ(kmtest::stepsOf(run.loop.tracks[0].notes), (std::vector<int>{0, 16}));
    EXPECT_EQ(kmtest::stepsOf(run.loop.tracks[1].notes), (std::vector<int>{0, 16}));
    EXPECT_EQ(kmtest::stepsOf(run.loop.tracks[2].notes), (std::vector<int>{2, 18}));
    EXPECT_EQ(midiImportReport(run.result), "Imported 3 hits into Kick, Snare and Closed Hat (2 bars, locked; fills off).");
}

TEST(MidiImport, ReportPieces) {
    // With all counts at 1 the singular wording is checked: "hit", "flam" and "its grace hit".
    MidiImportResult one;
    one.imported = 1;
    one.bars = 2;
    one.intoParts = {"Kick"};
    one.flams = 1;
    one.doubled = 1;
    one.pastBar4 = 1;
    EXPECT_EQ(midiImportReport(one),
              "Imported 1 hit into Kick (2 bars, locked; fills off). 1 flam kept with its grace hit. 1 doubled hit "
              "inside a 16th: the louder hit kept. 1 past bar 4 left out.");
    MidiImportResult many;
    many.imported = 12;
    many.bars = 4;
    many.intoParts = {"Kick", "Kick 2", "Snare", "Tom"};
    many.addedParts = {"Tom", "Ride"};
    many.leftOut = 9;
    // Five notes are given but only four are named before the dots, while the 9 in the text is the
    // hit count from leftOut. The octave is the note divided by 12, so 61 is C#5 and 100 is E8.
    many.leftOutNotes = {0, 36, 61, 100, 127};
    many.flams = 2;
    many.doubled = 3;
    EXPECT_EQ(midiImportReport(many),
              "Imported 12 hits into Kick, Kick 2, Snare and Tom (4 bars, locked; fills off). Added Tom, Ride. Left "
              "out 9 on C0, C3, C#5, E8... (no part). 2 flams kept with their grace hits. 3 doubled hits inside a "
              "16th: the louder hit kept.");
}

// Any notes at all, placed anywhere: the import answers, and what it writes is on the grid.
TEST(MidiImport, RandomFilesNeverBreakTheLoop) {
    // The fixed seed makes the rounds repeatable, so a failing round number can be run again. A
    // draw added or moved anywhere in the loop changes the rounds after it.
    Rng rng(2026);
    // Places around the edges: just after the start, just before and on the end of bar 4 in a
    // 16-step meter, and far away. At four steps a beat 1e15 beats would be 4e15 steps, more than
    // a 32-bit int can hold.
    const double farBeats[] = {0.0, 1e-12, 15.999, 16.0, 1e6, 1e15, 1.1e12};
    for (int round = 0; round < 300; ++round) {
        // Ratios run from 0.3 to 0.8, so rounds fall on both sides of the straight 0.5.
        Loop loop = importLoop({RoleKick, RoleSnare, RoleClosedHat, RoleTom}, 0.3f + 0.5f * static_cast<float>(rng.uniform()));
        loop.steps_per_bar = 1 + static_cast<int>(rng.index(32));
        loop.note_map_compact = static_cast<int>(rng.index(2));
        // Has to follow the choice of the map, since the slots belong to the setting just drawn.
        refreshNoteSlots(loop);
        MidiData data;
        const auto count = rng.index(40);
        for (std::uint64_t i = 0; i < count; ++i) {
            MidiNote n;
            n.beat = rng.index(8) == 0 ? farBeats[rng.index(7)] : rng.uniform() * 20.0;
            // Notes 58 to 81 reach a little past both ends of the parts' notes, 60 to 79, so some
            // hits have no part to go to.
            n.note = static_cast<int>(58 + rng.index(24));
            n.velocity = static_cast<int>(1 + rng.index(127));
            data.notes.push_back(n);
        }
        // The stable sort keeps hits on the same beat in the order they were drawn.
        std::stable_sort(data.notes.begin(), data.notes.end(),
                         [](const MidiNote& a, const MidiNote& b) { return a.beat < b.beat; });
        data.lengthBeats = rng.index(4) == 0 ? 1e12 : rng.uniform() * 20.0;
        const Loop before = loop;
        MidiImportResult result;
        std::string message;
        const Ctx ctx = importWorld().context("classic_house");
        const bool ok = importMidiIntoLoop(rng.index(2) == 0 ? &ctx : nullptr, loop, data, result, &message);
        // A refusal is a valid answer here, as long as the loop is unchanged and a message says
        // why.
        if (!ok) {
            EXPECT_EQ(loop, before) << round;
            EXPECT_FALSE(message.empty()) << round;
            continue;
        }
        const int spb = loop.steps_per_bar;
        EXPECT_LE(loop.tracks.size(), 64u);
        int kept = 0;
        for (const Track& part : loop.tracks) {
            EXPECT_FALSE(part.id.empty());
            for (const Note& n : part.notes) {
                EXPECT_GE(n.step, 0) << round;
                // One page is two bars long, whatever the meter.
                EXPECT_LT(n.step, 2 * spb) << round;
                // Half a step is the largest nudge: a quarter lasts 60000 / bpm ms and half a 16th
                // is an eighth of that, 62.5 ms at 120 BPM. The small extra allows for float
                // rounding.
                EXPECT_LE(std::fabs(n.nudge_ms), 60000.0f / loop.bpm / 8.0f + 1e-3f) << round;
                EXPECT_TRUE(n.ratchet >= 1 && n.ratchet <= 4) << round;
            }
            for (const Note& n : part.notes_b) {
                EXPECT_GE(n.step, 0) << round;
                EXPECT_LT(n.step, 2 * spb) << round;
            }
            if (part.rhythm == "imported") ++kept;
        }
        // Each part marked as imported must be named once in the result, so the report can neither
        // miss a changed part nor list one that was left alone.
        EXPECT_EQ(static_cast<std::size_t>(kept), result.intoParts.size()) << round;
        EXPECT_GT(result.imported, 0) << round;
    }
}

}  // namespace
}  // namespace km
