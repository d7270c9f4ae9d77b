/*
 * Renders small loops with writeMidiFile and compares the bytes, or the events decoded from them,
 * with values worked out by hand. writerLoop, writerPart and hitAt build the input, written() runs
 * the writer, and chunkData() and eventsOf() take the result apart again using the reader's
 * MidiCursor and readMidiVarLen. Most expected ticks rest on 960 ticks a quarter, hence 240 a step
 * and 3840 for a bar of 16 steps, with a note lasting 120 ticks. At 120 bpm a millisecond is 1.92
 * ticks.
 */
#include "midi/midi_file_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "midi/midi_file_reader.h"
#include "midi/note_map.h"
#include "support/generation_fixtures.h"

namespace km {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

Loop writerLoop(float bpm, int bars = 1, int stepsPerBar = 16) {
    Loop loop;
    loop.bpm = bpm;
    loop.bars = bars;
    loop.steps_per_bar = stepsPerBar;
    loop.swing_ratio = 0.5f;
    return loop;
}

Track writerPart(const std::string& id, Role role, const std::string& sample, std::vector<Note> hits) {
    Track t = kmtest::partWithHits(id, role, {});
    t.sample = sample;
    t.notes = std::move(hits);
    return t;
}

Note hitAt(int step, int vel = 100, float nudgeMs = 0.0f, int pitch = 0) {
    Note n(step, vel, false, nudgeMs);
    n.pitch = pitch;
    return n;
}

Bytes written(const Loop& loop, const Loop* source = nullptr, MidiLayout layout = MidiLayout::TrackPerPart) {
    Bytes out = {1, 2, 3};  // replaced, not appended to
    writeMidiFile(out, loop, source, layout);
    return out;
}

// The data of the n-th chunk (0 the header) of a file.
Bytes chunkData(const Bytes& file, int n) {
    // Hops from chunk to chunk by the big-endian length that follows the four-byte tag. Asking for
    // a chunk past the last one ends in the exception that at() throws, not in an endless loop.
    std::size_t at = 0;
    for (;;) {
        const std::size_t length = static_cast<std::size_t>(file.at(at + 4)) << 24 | static_cast<std::size_t>(file.at(at + 5)) << 16 |
                                   static_cast<std::size_t>(file.at(at + 6)) << 8 | file.at(at + 7);
        if (n-- == 0) return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                   file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        at += 8 + length;
    }
}

TEST(MidiFileWriter, OneKickOnTheDownbeatGivesTheKnownBytes) {
    Loop loop = writerLoop(120.0f);
    loop.tracks = {writerPart("kick", RoleKick, "kick_1", {hitAt(0, 100)})};
    const Bytes name = textBytes("Kick - kick_1");
    // The division 0x03C0 is 960, and the tempo 07 A1 20 is 500,000 microseconds a quarter. The
    // tempo track lasts the whole bar in one delta: 9E 00 is 30 × 128 = 3840. In the part track
    // the note ends after 0x78 = 120 ticks, and 9D 08 (29 × 128 + 8 = 3720) brings the end of
    // track to the same 3840.
    const Bytes expected = concat({
        textBytes("MThd"), {0, 0, 0, 6, 0, 1, 0, 2, 0x03, 0xC0},
        textBytes("MTrk"), {0, 0, 0, 20},
        {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, 0x9E, 0x00, 0xFF, 0x2F, 0x00},
        textBytes("MTrk"), {0, 0, 0, static_cast<std::uint8_t>(4 + name.size() + 13)},
        {0x00, 0xFF, 0x03, static_cast<std::uint8_t>(name.size())}, name,
        {0x00, 0x99, 0x3C, 0x64, 0x78, 0x89, 0x3C, 0x00, 0x9D, 0x08, 0xFF, 0x2F, 0x00},
    });
    EXPECT_EQ(written(loop), expected);
}

TEST(MidiFileWriter, TempoAndMeterOfTheTempoTrack) {
    struct Case {
        float bpm;
        int stepsPerBar, beatSteps;
        Bytes tempo;
        std::uint8_t numerator, denominatorPower;
    };
    // Tempo is 60,000,000 / bpm rounded to the nearest microsecond: 124 bpm gives 483,870.97,
    // written as 483,871 (07 62 1F). The denominator is a power of two, so 2 means quarters and 3
    // eighths. Twelve steps are 3/4 with a beat of four steps but 6/8 with a beat of three.
    // Fourteen steps do not fill whole quarters and become 7/8, and seven steps are written as
    // 3/8.
    for (const Case& c : {Case{124.0f, 16, 4, {0x07, 0x62, 0x1F}, 4, 2}, Case{120.0f, 12, 4, {0x07, 0xA1, 0x20}, 3, 2},
                          Case{120.0f, 12, 3, {0x07, 0xA1, 0x20}, 6, 3}, Case{120.0f, 14, 4, {0x07, 0xA1, 0x20}, 7, 3},
                          Case{120.0f, 7, 4, {0x07, 0xA1, 0x20}, 3, 3}, Case{90.0f, 32, 8, {0x0A, 0x2C, 0x2B}, 8, 2}}) {
        Loop loop = writerLoop(c.bpm, 1, c.stepsPerBar);
        loop.beat_steps = c.beatSteps;
        const Bytes track = chunkData(written(loop), 1);
        // The tempo event is seven bytes with its value in bytes 4 to 6. The meter event starts at
        // byte 7, and its delta, FF, 58 and length put the numerator at byte 11.
        EXPECT_EQ(Bytes(track.begin() + 4, track.begin() + 7), c.tempo) << c.bpm;
        EXPECT_EQ(track.at(11), c.numerator) << c.stepsPerBar << "/" << c.beatSteps;
        EXPECT_EQ(track.at(12), c.denominatorPower) << c.stepsPerBar << "/" << c.beatSteps;
    }
}

TEST(MidiFileWriter, LoopWithoutPartsHasOnlyTheTempoTrack) {
    const Bytes file = written(writerLoop(120.0f, 2));
    // The track count of 1 is the tempo track by itself, and the file stays format 1.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 14), concat({textBytes("MThd"), {0, 0, 0, 6, 0, 1, 0, 1, 0x03, 0xC0}}));
    EXPECT_EQ(file.size(), 14u + 8u + 20u);
}

// The note events of part track n (-1: a format 0 file's one track) as (tick, status, note,
// velocity) read back from the bytes.
struct Ev {
    std::uint32_t tick;
    int status, note, vel;
    bool operator==(const Ev&) const = default;
};

// gtest calls this to print an Ev in a failure message, and finds it because it sits in the same
// namespace as Ev. The status is shown in hex, and the stream goes back to decimal for the numbers
// after it.
void PrintTo(const Ev& e, std::ostream* os) { *os << "{" << e.tick << ", " << std::hex << e.status << std::dec << ", " << e.note << ", " << e.vel << "}"; }

// Part tracks start at chunk 2, after the header and the tempo track. A status byte is read for
// each event, so this decoder depends on the writer not using running status. Meta events are
// skipped, but their deltas still count, which makes endTick the tick of the end of track event
// that stops the loop. The check after the loop makes sure that nothing follows that event.
std::vector<Ev> eventsOf(const Bytes& file, int track, std::uint32_t* endTick = nullptr) {
    const Bytes data = chunkData(file, 2 + track);
    MidiCursor c{data.data(), 0, data.size(), true};
    std::vector<Ev> events;
    std::uint32_t tick = 0;
    for (;;) {
        tick += readMidiVarLen(c);
        const std::uint8_t status = c.byte();
        if (status == 0xFF) {
            const std::uint8_t type = c.byte();
            c.skip(readMidiVarLen(c));
            if (type == 0x2F) break;
            continue;
        }
        const std::uint8_t note = c.byte();
        const std::uint8_t vel = c.byte();
        events.push_back({tick, status, note, vel});
    }
    EXPECT_TRUE(c.ok && c.atEnd());
    if (endTick != nullptr) *endTick = tick;
    return events;
}

TEST(MidiFileWriter, HitsAtTheLoopEndAreKeptInside) {
    Loop loop = writerLoop(120.0f);  // 3840 ticks, a step is 125 ms
    loop.tracks = {writerPart("a", RoleSnare, "s", {hitAt(15, 90, 40.0f)}),   // tick 3600 + 77: off cut at 3840
                   writerPart("b", RoleSnare, "s", {hitAt(15, 90, 200.0f)})};  // would reach 3984
    std::uint32_t end = 0;
    // 40 ms is 76.8 ticks, rounded to 77, so the hit starts at 3600 + 77 = 3677. Its note off at
    // 3797 still lies before the loop end, so the note keeps its full 120 ticks.
    EXPECT_EQ(eventsOf(written(loop), 0, &end), (std::vector<Ev>{{3677, 0x99, 62, 90}, {3797, 0x89, 62, 0}}));
    EXPECT_EQ(end, 3840u);
    const Bytes file = written(loop);
    // 200 ms is 384 ticks, which would put the hit at 3984. It is held at 3839, the last tick
    // inside the loop, and its note off at 3840 leaves a note of one tick. As a second snare part
    // it has a note of its own, 84 instead of 62.
    EXPECT_EQ(eventsOf(file, 1, &end), (std::vector<Ev>{{3839, 0x99, 84, 90}, {3840, 0x89, 84, 0}}));
    EXPECT_EQ(end, 3840u);
    const Bytes last = chunkData(file, 3);
    EXPECT_EQ(Bytes(last.end() - 4, last.end()), (Bytes{0x00, 0xFF, 0x2F, 0x00})) << "end of track right after the last note off";
}

TEST(MidiFileWriter, EventsOfATrackAreInTimeOrderWithNoteOffsFirst) {
    Loop loop = writerLoop(120.0f);
    // Given out of order: a hit on step 1, then two on step 0 of different velocity, then one
    // 120 ticks in whose note-on meets the note off of the first step-0 hit.
    loop.tracks = {writerPart("k", RoleKick, "k", {hitAt(1, 10), hitAt(0, 20), hitAt(0, 30), hitAt(0, 40, 62.5f)})};
    // With the note on first at tick 120 or 240, the note off of the earlier hit, which has the
    // same note number, would cut the new note short at once.
    EXPECT_EQ(eventsOf(written(loop), 0), (std::vector<Ev>{{0, 0x99, 60, 20},
                                                           {0, 0x99, 60, 30},
                                                           {120, 0x89, 60, 0},
                                                           {120, 0x89, 60, 0},
                                                           {120, 0x99, 60, 40},
                                                           {240, 0x89, 60, 0},
                                                           {240, 0x99, 60, 10},
                                                           {360, 0x89, 60, 0}}));
}

TEST(MidiFileWriter, SwingAndNudgeMoveHitsButNotTheReverseHat) {
    Loop loop = writerLoop(120.0f);
    loop.swing_ratio = 0.75f;  // an odd swung step is half a step late
    Note swung = hitAt(1);
    swung.swing = true;
    Note early = hitAt(4, 100, -10.0f);
    loop.tracks = {writerPart("h", RoleClosedHat, "h", {swung, early, hitAt(0, 100, -30.0f)}),
                   writerPart("r", RoleReverseHat, "r", {swung, early})};
    const Bytes file = written(loop);
    const std::vector<Ev> hat = eventsOf(file, 0);
    EXPECT_EQ(hat[0], (Ev{0, 0x99, 65, 100})) << "a hit nudged before the start is at 0";
    // Events alternate between on and off here, so indexes 0, 2 and 4 are the note-ons. The swung
    // step 1 moves from 240 to 240 + 120 = 360.
    EXPECT_EQ(hat[2].tick, 360u);
    EXPECT_EQ(hat[4].tick, 960u - 19u);  // 10 ms is 19.2 ticks
    const std::vector<Ev> reverse = eventsOf(file, 1);
    // The same two hits stay on the grid at 240 and 960: this role takes neither swing nor nudge.
    EXPECT_EQ(reverse[0], (Ev{240, 0x99, 81, 100}));
    EXPECT_EQ(reverse[2].tick, 960u);
}

TEST(MidiFileWriter, NotesComeFromTheNoteSource) {
    // The project: compact map with the snare first, a tom with variants.
    Loop project = writerLoop(120.0f);
    project.note_map_compact = 1;
    project.tracks = {writerPart("s", RoleSnare, "s", {}), writerPart("t", RoleTom, "t", {}),
                      writerPart("k", RoleKick, "k", {})};
    refreshNoteSlots(project);  // s 60, t 61 (variants 62..64), k 65
    // The rendered copy: other order, an extra fill part the project does not have.
    Loop rendered = writerLoop(120.0f);
    rendered.tracks = {writerPart("k", RoleKick, "k", {hitAt(0)}),
                       writerPart("t", RoleTom, "t", {hitAt(0, 100, 0, -3), hitAt(2, 100, 0, -6), hitAt(4, 100, 0, -9),
                                                      hitAt(6, 100, 0, -4)}),
                       writerPart("fill", RoleSnareFill, "f", {hitAt(0)})};
    const Bytes file = written(rendered, &project);
    // Parts are matched by id and not by position: the kick is first in the rendered loop but
    // third in the project, and gets the project's 65.
    EXPECT_EQ(eventsOf(file, 0)[0].note, 65);
    std::vector<int> tomNotes;
    for (const Ev& e : eventsOf(file, 1)) if (e.status == 0x99) tomNotes.push_back(e.note);
    // Pitches -3, -6 and -9 have variant notes 62 to 64. Pitch -4 has none and falls back on the
    // tom's base note 61.
    EXPECT_EQ(tomNotes, (std::vector<int>{62, 63, 64, 61}));
    EXPECT_EQ(eventsOf(file, 2)[0].note, 75) << "not in the project: the rendered copy's own fixed note";

    // With no note free in the project's map, the part falls back on its General MIDI note.
    Loop full = writerLoop(120.0f);
    full.note_map_compact = 1;
    full.tracks = {writerPart("k2", RoleKick, "k", {})};
    // Slots of parts that no longer exist hold 60 to 127, so the map has nothing left for k2 and
    // gives it -1, which must not reach the file as a note number.
    for (int note = 60; note < 128; ++note) full.note_slots.push_back({"gone" + std::to_string(note), RoleRim, 0, note});
    ASSERT_EQ(buildNoteMap(full).notes, std::vector<int>{-1});
    rendered.tracks.push_back(writerPart("k2", RoleKick, "k", {hitAt(0, 100, 0, -3)}));
    EXPECT_EQ(eventsOf(written(rendered, &full), 3)[0].note, 36);
}

TEST(MidiFileWriter, VelocitiesStayInsideADataByte) {
    // A velocity outside 1..127 would turn a note-on into a note-off or break the event.
    Loop loop = writerLoop(120.0f);
    loop.tracks = {writerPart("k", RoleKick, "k", {hitAt(0, 0), hitAt(4, 127), hitAt(8, 200), hitAt(12, -3)})};
    std::vector<int> velocities;
    for (const Ev& e : eventsOf(written(loop), 0)) {
        if (e.status == 0x99) velocities.push_back(e.vel);
    }
    EXPECT_EQ(velocities, (std::vector<int>{1, 127, 127, 1}));
}

TEST(MidiFileWriter, TrackNamesAndCounts) {
    Loop loop = writerLoop(120.0f);
    loop.tracks = {writerPart("a", RoleKick, "Kick Deep", {}), writerPart("b", RoleKick, "Kick Two", {}),
                   writerPart("c", RoleTambOverlay, "", {})};
    const Bytes file = written(loop);
    // Byte 11 is the low byte of the header's track count: the tempo track plus three parts.
    EXPECT_EQ(file.at(11), 4);
    for (const auto& [track, name] : std::vector<std::pair<int, std::string>>{{2, "Kick - Kick Deep"}, {3, "Kick - Kick Two"},
                                                                                {4, "Tamb Layer - "}}) {
        const Bytes data = chunkData(file, track);
        ASSERT_EQ(data.at(3), name.size());
        EXPECT_EQ(std::string(data.begin() + 4, data.begin() + 4 + static_cast<std::ptrdiff_t>(name.size())), name);
        // After the name come a two-byte delta to the loop end and the three bytes of the end of
        // track event, five in total.
        EXPECT_EQ(data.size(), 4 + name.size() + 5) << "a part without hits still has its track";
    }
}

// The whole loop as one track: a host that lays a dropped file's tracks one after another onto
// the track it was dropped on then plays every part together, the last among them (a part without
// hits sits between others).
TEST(MidiFileWriter, OneTrackHoldsTheTempoAndEveryPartInTimeOrder) {
    Loop loop = writerLoop(120.0f);
    loop.tracks = {writerPart("k", RoleKick, "k", {hitAt(0, 100), hitAt(8, 90)}),
                   writerPart("s", RoleSnare, "s", {hitAt(4, 80)}), writerPart("h", RoleClosedHat, "h", {hitAt(0, 70)}),
                   writerPart("quiet", RoleRim, "r", {}), writerPart("last", RoleRide, "ride", {hitAt(12, 60)})};
    const Bytes file = written(loop, nullptr, MidiLayout::OneTrack);
    EXPECT_EQ(chunkData(file, 0), (Bytes{0, 0, 0, 1, 0x03, 0xC0})) << "format 0, one track";
    const Bytes track = chunkData(file, 1);
    ASSERT_GE(track.size(), 15u);
    EXPECT_EQ(Bytes(track.begin(), track.begin() + 15),
              (Bytes{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}));
    std::uint32_t end = 0;
    // Track -1 makes eventsOf read chunk 1, where the tempo and meter events are skipped as meta
    // events. The kick and the hat share tick 0 and come in the order of their parts.
    EXPECT_EQ(eventsOf(file, -1, &end), (std::vector<Ev>{{0, 0x99, 60, 100},
                                                         {0, 0x99, 65, 70},
                                                         {120, 0x89, 60, 0},
                                                         {120, 0x89, 65, 0},
                                                         {960, 0x99, 62, 80},
                                                         {1080, 0x89, 62, 0},
                                                         {1920, 0x99, 60, 90},
                                                         {2040, 0x89, 60, 0},
                                                         {2880, 0x99, 68, 60},
                                                         {3000, 0x89, 68, 0}}));
    EXPECT_EQ(end, 3840u);
    EXPECT_EQ(file.size(), 14u + 8u + track.size()) << "nothing after the one track";

    // Read back, it is the loop the file with a track per part holds, note for note.
    MidiData one, perPart;
    ASSERT_TRUE(readMidiFile(file, one, nullptr));
    ASSERT_TRUE(readMidiFile(written(loop), perPart, nullptr));
    ASSERT_EQ(one.notes.size(), 5u);
    const auto key = [](const MidiNote& n) { return std::tuple(n.beat, n.note, n.velocity); };
    std::vector<std::tuple<double, int, int>> a, b;
    for (const MidiNote& n : one.notes) a.push_back(key(n));
    for (const MidiNote& n : perPart.notes) b.push_back(key(n));
    // Notes on the same beat may be listed in a different order in the two layouts, so both lists
    // are sorted before they are compared.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
    EXPECT_EQ(one.lengthBeats, 4.0);

    // Without parts: the tempo and the loop's length.
    const Bytes empty = written(writerLoop(120.0f, 2), nullptr, MidiLayout::OneTrack);
    // No note events remain, but the end of track still marks two bars: 2 × 3840 = 7680.
    EXPECT_EQ(eventsOf(empty, -1, &end), std::vector<Ev>{});
    EXPECT_EQ(end, 7680u);
}

}  // namespace
}  // namespace km
