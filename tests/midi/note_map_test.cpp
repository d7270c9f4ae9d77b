/*
 * Pins down which MIDI note each part of a loop gets in the two modes, compact and fixed. Small
 * loops are built from parts without hits, and buildNoteMap, partLabel, midiNoteNames and
 * noteMapRows are then asked for notes and names. What carries over between calls is
 * loop.note_slots: buildNoteMap reads it and leaves the loop alone, while refreshNoteSlots,
 * renumberNotes and setNoteMapMode write it. A compact test therefore calls one of these, or fills
 * the slots by hand, before it expects notes to survive a change of parts.
 */
#include "midi/note_map.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "support/generation_fixtures.h"

namespace km {
namespace {

Track notePart(const std::string& id, Role role) { return kmtest::partWithHits(id, role, {}); }

// The order of the parts becomes the index used by notes, tomPart and noteFor, so reordering them
// changes what a test must expect.
Loop mapLoop(bool compact, std::initializer_list<Track> parts) {
    Loop loop;
    loop.note_map_compact = compact ? 1 : 0;
    loop.tracks = parts;
    return loop;
}

// The note comes before the tier here but after it in NoteSlot: slot("t", RoleTom, 65, 4) builds
// {"t", RoleTom, 4, 65}. Both parameters are ints, so swapped arguments would still compile.
NoteSlot slot(const std::string& id, Role role, int note, int tier = 0) { return NoteSlot{id, role, tier, note}; }

TEST(NoteMap, CompactNumbersPartsInOrderWithTheTomVariantsRightAfterTheTom) {
    Loop loop = mapLoop(true, {notePart("k", RoleKick), notePart("c", RoleClap), notePart("t", RoleTom),
                               notePart("h", RoleClosedHat)});
    const NoteMap map = buildNoteMap(loop);
    // A tom takes four notes in a row: t has 62 and its variants 63, 64 and 65, so h starts at 66.
    // Each variant owns a slot, which makes seven slots for four parts, and index 5 is the last
    // variant.
    EXPECT_EQ(map.notes, (std::vector<int>{60, 61, 62, 66}));
    EXPECT_EQ(map.tomPart, 2);
    EXPECT_EQ(map.tomNotes, (std::array<int, 3>{63, 64, 65}));
    ASSERT_EQ(map.slots.size(), 7u);
    EXPECT_EQ(map.slots[5], slot("t", RoleTom, 65, 4));
    EXPECT_TRUE(loop.note_slots.empty()) << "building the map changes nothing";
}

TEST(NoteMap, CompactKeepsNotesAsPartsComeAndGo) {
    Loop loop = mapLoop(true, {notePart("k", RoleKick), notePart("c", RoleClap), notePart("t", RoleTom),
                               notePart("h", RoleClosedHat)});
    refreshNoteSlots(loop);
    loop.tracks.erase(loop.tracks.begin() + 1);  // the clap leaves; its 61 stays reserved
    refreshNoteSlots(loop);
    EXPECT_EQ(buildNoteMap(loop).notes, (std::vector<int>{60, 62, 66}));

    // Both branches work on copies and so start from the same slots: t holds 62 to 65, h holds 66,
    // and 61 waits for a clap. A snare can't claim that 61, so it gets 67.
    Loop withSnare = loop;
    withSnare.tracks.push_back(notePart("s", RoleSnare));
    EXPECT_EQ(buildNoteMap(withSnare).notes.back(), 67);

    Loop withClap = loop;
    withClap.tracks.push_back(notePart("another id", RoleClap));
    // The clap is matched by role, since its id is new. The refresh is needed for the owner check
    // below: buildNoteMap alone would leave the old id in note_slots.
    refreshNoteSlots(withClap);
    EXPECT_EQ(buildNoteMap(withClap).notes.back(), 61);
    EXPECT_EQ(findTrack(withClap, "another id")->role, RoleClap);
    const auto adopted = std::find_if(withClap.note_slots.begin(), withClap.note_slots.end(),
                                      [](const NoteSlot& s) { return s.note == 61; });
    ASSERT_NE(adopted, withClap.note_slots.end());
    EXPECT_EQ(adopted->id, "another id");
}

TEST(NoteMap, NewPartsAdoptTheLowestNotesTheirRoleLeftBehind) {
    // Two claps have left (75 saved before 63) and a snare's 61 waits for a snare: a new clap
    // takes 63, the next one 75, and a third a free note.
    const std::vector<NoteSlot> saved = {slot("k", RoleKick, 60), slot("old clap", RoleClap, 75),
                                         slot("gone", RoleClap, 63), slot("old snare", RoleSnare, 61)};
    struct Row {
        int newClaps;
        std::vector<int> notes;
    };
    // In saved, 75 stands before 63, so taking the first match instead of the lowest would fail
    // the first row. In the last row 60, 61, 63 and 75 are all spoken for, which leaves 62.
    for (const Row& row : {Row{1, {60, 63}}, Row{2, {60, 63, 75}}, Row{3, {60, 63, 75, 62}}}) {
        Loop loop = mapLoop(true, {notePart("k", RoleKick)});
        for (int i = 0; i < row.newClaps; ++i) loop.tracks.push_back(notePart("clap " + std::to_string(i), RoleClap));
        loop.note_slots = saved;
        EXPECT_EQ(buildNoteMap(loop).notes, row.notes) << row.newClaps << " new claps";
    }
}

TEST(NoteMap, RenumberingForgetsDepartedParts) {
    Loop loop = mapLoop(true, {notePart("k", RoleKick), notePart("s", RoleSnare)});
    // The clap has no part, yet its slot stays reserved until renumberNotes deals the notes afresh
    // in part order: s then moves from 67 to 61 and c loses its slot.
    loop.note_slots = {slot("k", RoleKick, 60), slot("c", RoleClap, 61), slot("s", RoleSnare, 67)};
    EXPECT_EQ(buildNoteMap(loop).notes, (std::vector<int>{60, 67}));
    renumberNotes(loop);
    EXPECT_EQ(buildNoteMap(loop).notes, (std::vector<int>{60, 61}));
    EXPECT_EQ(loop.note_slots, (std::vector<NoteSlot>{slot("k", RoleKick, 60), slot("s", RoleSnare, 61)}));

    Loop fixed = mapLoop(false, {notePart("k", RoleKick)});
    fixed.note_slots = {slot("x", RoleKick, 90)};
    renumberNotes(fixed);
    EXPECT_EQ(fixed.note_slots.size(), 1u) << "renumbering does nothing in fixed mode";
}

TEST(NoteMap, SavedSlotsAreCheckedBeforeUse) {
    Loop loop = mapLoop(true, {});
    // In saved order: a keeps 70, b repeats that note, c and d lie outside 0 to 127, the second a
    // already owns a note, and e keeps 40. The survivors come out sorted by note, so e precedes a,
    // and they stay although the loop has no parts.
    loop.note_slots = {slot("a", RoleRide, 70), slot("b", RoleCrash, 70), slot("c", RoleRim, 128),
                       slot("d", RoleRim, -5),  slot("a", RoleRide, 71), slot("e", RoleSnap, 40)};
    const NoteMap map = buildNoteMap(loop);
    EXPECT_TRUE(map.notes.empty());
    EXPECT_EQ(map.tomPart, -1);
    // A saved note below 60 is honoured; the duplicate note and the duplicate owner are dropped.
    EXPECT_EQ(map.slots, (std::vector<NoteSlot>{slot("e", RoleSnap, 40), slot("a", RoleRide, 70)}));
}

TEST(NoteMap, APartFindsNoFreeNoteAndFallsSilent) {
    Loop loop = mapLoop(true, {notePart("new", RoleKick)});
    // Departed snares hold all 68 notes from 60 to 127. A kick can't adopt a snare's note and no
    // new note is handed out below 60, so the part gets -1 and appears in neither rows nor names.
    for (int note = 60; note < 128; ++note) loop.note_slots.push_back(slot("gone" + std::to_string(note), RoleSnare, note));
    const NoteMap map = buildNoteMap(loop);
    EXPECT_EQ(map.notes, (std::vector<int>{-1}));
    EXPECT_EQ(map.noteFor(0, 0), -1);
    EXPECT_TRUE(noteMapRows(loop).empty());
    for (const std::string& name : midiNoteNames(loop)) EXPECT_NE(name, "Kick");
}

TEST(NoteMap, FixedModeByRoleWithSpareNotesForSecondParts) {
    Loop loop = mapLoop(false, {notePart("k1", RoleKick), notePart("t", RoleTom), notePart("k2", RoleKick),
                                notePart("rc", RoleReverseClap), notePart("rh", RoleReverseHat),
                                notePart("t2", RoleTom)});
    const NoteMap map = buildNoteMap(loop);
    // The first part of a role takes the role's own note, and a later one takes the next spare,
    // counted from 84: k2 gets 84 and t2 gets 85.
    EXPECT_EQ(map.notes, (std::vector<int>{60, 73, 84, 80, 81, 85}));
    EXPECT_EQ(partLabel(loop, 2), "Kick 2");
    EXPECT_EQ(partLabel(loop, 0), "Kick");
    EXPECT_EQ(partLabel(loop, 6), "");
    EXPECT_EQ(midiNoteNames(loop)[84], "Kick 2");
    EXPECT_TRUE(map.slots.empty());

    struct Case {
        int part, pitch, note;
    };
    // A tom variant needs its exact pitch: -3, -6 and -9 give 77, 78 and 79, while -4 matches none
    // and falls back to 73. The second tom has no variants, so it stays at 85, and the part
    // indexes 6 and -1 lie outside the loop.
    for (const Case& c : {Case{1, -3, 77}, Case{1, -6, 78}, Case{1, -9, 79}, Case{1, -4, 73}, Case{1, 0, 73},
                          Case{5, -6, 85}, Case{6, 0, -1}, Case{-1, 0, -1}}) {
        EXPECT_EQ(map.noteFor(c.part, c.pitch), c.note) << "part " << c.part << " pitch " << c.pitch;
    }
}

TEST(NoteMap, FixedModeRunsOutOfSpareNotes) {
    Loop loop = mapLoop(false, {});
    // The first hat takes its role's 65 and the next 44 use up the spares 84 to 127, so index 44
    // gets 84 + 43 = 127 and the last hat gets nothing.
    for (int i = 0; i < 46; ++i) loop.tracks.push_back(notePart("h" + std::to_string(i), RoleClosedHat));
    const NoteMap map = buildNoteMap(loop);
    EXPECT_EQ(map.notes[0], 65);
    EXPECT_EQ(map.notes[44], 127);
    EXPECT_EQ(map.notes[45], -1);
}

TEST(NoteMap, HostNamesInBothModes) {
    const Loop fixed = mapLoop(false, {notePart("s", RoleSnare)});
    const std::vector<std::string> names = midiNoteNames(fixed);
    ASSERT_EQ(names.size(), 128u);
    // Fixed names follow the roles, so they are listed although the loop holds nothing but a
    // snare. Compact names, checked further down, cover just the parts present.
    EXPECT_EQ(names[60], "Kick");
    EXPECT_EQ(names[61], "Clap");
    EXPECT_EQ(names[62], "Snare");
    EXPECT_EQ(names[73], "Tom");
    EXPECT_EQ(names[76], "Tamb Layer");
    EXPECT_EQ(names[77], "Tom Mid");
    EXPECT_EQ(names[79], "Tom Floor");
    EXPECT_EQ(names[80], "") << "reverse notes are named only when a reverse part plays them";
    EXPECT_EQ(names[59], "");

    const Loop compact = mapLoop(true, {notePart("s", RoleSnare), notePart("t", RoleTom)});
    const std::vector<std::string> compactNames = midiNoteNames(compact);
    for (int note = 0; note < 128; ++note) {
        const char* expected = note == 60 ? "Snare" : note == 61 ? "Tom" : note == 62 ? "Tom Mid"
                             : note == 63 ? "Tom Low" : note == 64 ? "Tom Floor" : "";
        EXPECT_EQ(compactNames[static_cast<std::size_t>(note)], expected) << note;
    }
    EXPECT_EQ(noteMapRows(compact), (std::vector<std::pair<int, std::string>>{
                                         {60, "Snare"}, {61, "Tom"}, {62, "Tom Mid"}, {63, "Tom Low"}, {64, "Tom Floor"}}));
}

TEST(NoteMap, SwitchingModeForgetsTheSlots) {
    Loop loop = mapLoop(true, {notePart("k", RoleKick), notePart("s", RoleSnare)});
    // The slots stand in the opposite order to the parts, which shows that a part finds its note
    // by owner and not by position.
    loop.note_slots = {slot("s", RoleSnare, 60), slot("k", RoleKick, 70)};
    EXPECT_EQ(buildNoteMap(loop).notes, (std::vector<int>{70, 60}));
    setNoteMapMode(loop, 0);
    EXPECT_TRUE(loop.note_slots.empty());
    EXPECT_EQ(buildNoteMap(loop).notes, (std::vector<int>{60, 62}));
    setNoteMapMode(loop, 1);
    // Switching to compact stores slots at once, numbered in part order from 60 and not from the
    // earlier 70 and 60, so the refresh that follows has nothing to add.
    EXPECT_EQ(loop.note_slots, (std::vector<NoteSlot>{slot("k", RoleKick, 60), slot("s", RoleSnare, 61)}));
    refreshNoteSlots(loop);
    EXPECT_EQ(loop.note_slots.size(), 2u);
}

}  // namespace
}  // namespace km
