/*
 * Builds MIDI files byte by byte, passes them to readMidiFile and checks the notes, the length in
 * beats and the message that come back. The builders at the top assemble a header and tracks
 * through putChunk, and the tests then alter single bytes or drop the last one to reach a given
 * refusal. refusal() boils a run down to one string so that bad input fits in a table, while
 * readBytes() keeps the whole result. Two tests take their input from writeMidiFile and from
 * Python's mido instead.
 */
#include "midi/midi_file_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "midi/midi_file_writer.h"
#include "support/files.h"
#include "support/outside_tools.h"
#include "support/temp_dir.h"

namespace km {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Splits the three fields high byte first, as MIDI files store them: a division of 0xE728 becomes
// E7 28. Without extra bytes the chunk is 14 bytes long (tag 4, length 4, data 6), and tests that
// index into it rely on byte 7 being the lowest byte of the length.
Bytes headerChunk(std::uint16_t format, std::uint16_t tracks, std::uint16_t division, Bytes extra = {}) {
    Bytes data = {static_cast<std::uint8_t>(format >> 8), static_cast<std::uint8_t>(format),
                  static_cast<std::uint8_t>(tracks >> 8), static_cast<std::uint8_t>(tracks),
                  static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)};
    data.insert(data.end(), extra.begin(), extra.end());
    Bytes out;
    putChunk(out, "MThd", data);
    return out;
}

Bytes midiFile(std::uint16_t format, std::uint16_t tracks, std::uint16_t division, std::initializer_list<Bytes> trackData) {
    Bytes out = headerChunk(format, tracks, division);
    for (const Bytes& t : trackData) putChunk(out, "MTrk", t);
    return out;
}

Bytes oneTrack(Bytes events, std::uint16_t division = 96) { return midiFile(1, 1, division, {events}); }

// Puts a note into data beforehand, so the emptiness check shows that a failed read cleared it.
// Success returns the word "read", which lets one comparison tell it from a refusal text. A
// failing input is read again with a null message pointer and has to fail the same way. The checks
// are EXPECT ones because gtest's ASSERT macros do not compile in a function that returns a value.
std::string refusal(const Bytes& bytes) {
    MidiData data;
    data.notes.push_back({1.0, 60, 100});
    std::string message = "untouched";
    if (readMidiFile(bytes, data, &message)) return "read";
    EXPECT_TRUE(data.notes.empty()) << "nothing is kept from a failed read";
    EXPECT_TRUE(readMidiFile(bytes, data, nullptr) == false);
    return message;
}

struct ReadResult {
    bool ok;
    MidiData data;
    std::string message;
};

ReadResult readBytes(const Bytes& bytes) {
    ReadResult r;
    r.message = "untouched";
    r.ok = readMidiFile(bytes, r.data, &r.message);
    return r;
}

const std::string kBrokenText = "The MIDI file is broken.";
const std::string kNotMidiText = "That is not a MIDI file.";

TEST(MidiFileReader, RefusesWhatItCannotPlaceOrWalk) {
    Bytes longHeader = headerChunk(1, 1, 96, {0xAA, 0xBB});
    putChunk(longHeader, "MTrk", {0x00, 0x99, 60, 100});
    Bytes shortHeader = headerChunk(1, 1, 96);
    shortHeader[7] = 5;
    Bytes headerPastEnd = headerChunk(1, 0, 96);
    headerPastEnd[7] = 7;
    Bytes unknownCut = headerChunk(1, 1, 96);
    putChunk(unknownCut, "XYZW", {1, 2, 3});
    // The length field still says 3 while two bytes remain: a chunk of a type the reader does not
    // know must fit in the file too.
    unknownCut.pop_back();
    Bytes trackCut = oneTrack({0x00, 0x99, 60, 100});
    trackCut.pop_back();
    Bytes tooMany = headerChunk(0, 1, 96);
    Bytes notes = {0x00, 0x99, 60, 100};
    // Three bytes a note are enough, because the status 0x99 of the first one carries on. With
    // that first note the track holds kMidiFileMaxNotes + 1 notes, one over the cap.
    for (std::size_t i = 0; i < kMidiFileMaxNotes; ++i) notes.insert(notes.end(), {0x00, 60, 100});
    putChunk(tooMany, "MTrk", notes);

    struct Case {
        const char* what;
        Bytes bytes;
        std::string text;
    };
    // Division 0x8000 has just its top bit set, so that bit is enough to be taken for SMPTE time.
    // The five-byte delta is refused for its length, although its value would be 0. A sysex ends
    // running status, so the 62 100 after it has no status to belong to; a text event, by
    // contrast, leaves running status in force.
    const std::vector<Case> cases = {
        {"13 bytes", [] { Bytes b = headerChunk(1, 0, 96); b.pop_back(); return b; }(), kNotMidiText},
        {"no MThd", [] { Bytes b = headerChunk(1, 0, 96); b[0] = 'X'; return b; }(), kNotMidiText},
        {"header length 5", shortHeader, kNotMidiText},
        {"header length past the end", headerPastEnd, kNotMidiText},
        {"format 3", headerChunk(3, 0, 96), "This MIDI file format is not supported."},
        {"SMPTE division", headerChunk(1, 0, 0xE728),
         "MIDI files with SMPTE time are not supported. Export it with bars and beats."},
        {"division 0x8000", headerChunk(1, 0, 0x8000),
         "MIDI files with SMPTE time are not supported. Export it with bars and beats."},
        {"division 0", headerChunk(1, 0, 0), kNotMidiText},
        {"unknown chunk past the end", unknownCut, "The MIDI file is cut short."},
        {"track past the end", trackCut, "The MIDI file is cut short."},
        {"delta with no event", oneTrack({0x00, 0x99, 60, 100, 0x10}), kBrokenText},
        {"five-byte delta", oneTrack({0x80, 0x80, 0x80, 0x80, 0x00, 0x99, 60, 100}), kBrokenText},
        {"delta cut by the chunk end", oneTrack({0x81}), kBrokenText},
        {"data byte first", oneTrack({0x00, 60, 100}), kBrokenText},
        {"data byte after sysex", oneTrack({0x00, 0x99, 60, 100, 0x00, 0xF0, 0x01, 0xF7, 0x00, 62, 100}), kBrokenText},
        {"note cut off", oneTrack({0x00, 0x99, 60}), kBrokenText},
        {"meta without type", oneTrack({0x00, 0xFF}), kBrokenText},
        {"meta longer than the chunk", oneTrack({0x00, 0xFF, 0x01, 0x05, 'a'}), kBrokenText},
        {"sysex longer than the chunk", oneTrack({0x00, 0xF0, 0x7F}), kBrokenText},
        {"too many notes", tooMany, "The MIDI file has too many notes."},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(c.bytes), c.text) << c.what;

    // Ticks past 2^40: 4097 deltas of the largest value, 268,435,455 each.
    Bytes far;
    // Each round is a four-byte delta and an empty text event, seven bytes, so time passes without
    // a note. 4097 × (2^28 − 1) lies above 2^40; cutting the last seven bytes leaves 4096 × (2^28
    // − 1) = 2^40 − 4096, just under it.
    for (int i = 0; i < 4097; ++i) far.insert(far.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00});
    EXPECT_EQ(refusal(oneTrack(far)), kBrokenText);
    far.resize(far.size() - 7);
    EXPECT_EQ(refusal(oneTrack(far)), "read") << "4096 of them stay within the cap";
}

TEST(MidiFileReader, SizeCapComesFirst) {
    Bytes file = midiFile(0, 1, 96, {{0x00, 0x99, 60, 100, 0x00, 0xFF, 0x2F, 0x00}});
    file.resize(kMidiFileMaxBytes, 0);  // trailing bytes after the tracks are ignored
    EXPECT_EQ(refusal(file), "read");
    file.push_back(0);
    EXPECT_EQ(refusal(file), "The MIDI file is too big.");
    // These bytes have no MThd either, so getting the size text and not kNotMidiText shows that
    // the size is tested first.
    EXPECT_EQ(refusal(Bytes(kMidiFileMaxBytes + 1, 'x')), "The MIDI file is too big.");
}

TEST(MidiFileReader, ReadsEventsOfEveryKind) {
    // Format 0 at 96 ticks a quarter: meta, sysex, running status across a meta event, other
    // channel messages, note-ons of velocity 0 and 0x80, a masked note number.
    const Bytes track = {
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // tempo
        0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7,        // sysex
        0x18, 0x99, 0x24, 0x64,                    // tick 24: note 36
        0x00, 0xFF, 0x01, 0x02, 'h', 'i',          // text: running status carries on
        0x00, 0x26, 0x50,                          // tick 24: note 38 under 0x99
        0x10, 0x89, 0x24, 0x00,                    // note off
        0x00, 0x99, 0x24, 0x00,                    // velocity 0: nothing
        0x00, 0xC9, 0x05,                          // program change: one data byte
        0x00, 0xB0, 0x07, 0x64,                    // controller
        0x00, 0xF7, 0x00,                          // sysex continuation
        0x81, 0x58, 0x92, 0xAA, 0x80,              // tick 24 + 16 + 216 = 256: note 0xAA & 0x7F, velocity 0x80 -> 1
        0x80, 0x00, 0x90, 0x30, 0x7F,              // two-byte delta of 0: channel 1 note
        0x81, 0x00, 0xFF, 0x2F, 0x00,              // end of track at tick 384
        0x00, 0x99, 0x40, 0x40,                    // after the end: ignored
    };
    const ReadResult r = readBytes(midiFile(0, 1, 96, {track}));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "untouched");
    ASSERT_EQ(r.data.notes.size(), 4u);
    struct Want {
        double beat;
        int note, velocity;
    };
    // Beats are ticks over the division: 24 / 96 = 0.25, and 256 / 96 for the last two. Velocity
    // 0x80 has none of its low seven bits set yet comes out as 1, whereas a plain 0 yields no
    // note. Channels are not told apart: 0x99, 0x92 and 0x90 all count.
    const Want wanted[] = {{0.25, 36, 100}, {0.25, 38, 80}, {256.0 / 96, 0x2A, 1}, {256.0 / 96, 0x30, 0x7F}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(r.data.notes[i].beat, wanted[i].beat) << i;
        EXPECT_EQ(r.data.notes[i].note, wanted[i].note) << i;
        EXPECT_EQ(r.data.notes[i].velocity, wanted[i].velocity) << i;
    }
    EXPECT_DOUBLE_EQ(r.data.lengthBeats, 4.0);
}

TEST(MidiFileReader, TracksChunksAndTheirCount) {
    const Bytes first = {0x00, 0x99, 0x24, 0x64, 0x83, 0x00, 0x99, 0x26, 0x64};  // ticks 0 and 384
    const Bytes second = {0x00, 0x99, 0x2A, 0x64, 0x87, 0x40, 0x99, 0x2E, 0x64,  // ticks 0 and 960, no end event
                          0x83, 0x60, 0xFF, 0x2F, 0x00};                          // the end's delta counts: 1440
    // A header of 8 bytes, an unknown chunk between the tracks, and a third track the header does
    // not name (not read).
    Bytes file = headerChunk(2, 2, 96, {0x00, 0x00});
    putChunk(file, "MTrk", first);
    putChunk(file, "Junk", {1, 2, 3});
    putChunk(file, "MTrk", second);
    putChunk(file, "MTrk", {0x00, 0x99, 0x30, 0x64});
    ReadResult r = readBytes(file);
    ASSERT_TRUE(r.ok) << r.message;
    std::vector<std::pair<double, int>> got;
    for (const MidiNote& n : r.data.notes) got.emplace_back(n.beat, n.note);
    // Both tracks start at tick 0 on one time line, even in format 2, and their notes come out
    // merged by time, with the earlier track first on a tie (0x24 before 0x2A). Finding 0x2E shows
    // that the unknown chunk did not use up one of the two tracks the header names.
    EXPECT_EQ(got, (std::vector<std::pair<double, int>>{{0.0, 0x24}, {0.0, 0x2A}, {4.0, 0x26}, {10.0, 0x2E}}));
    // The longest track decides: 1440 / 96 = 15, against 384 / 96 = 4 for the first.
    EXPECT_DOUBLE_EQ(r.data.lengthBeats, 15.0);

    // A header naming 3 tracks in a file with 2 reads the 2; a header naming 0 reads nothing.
    file = midiFile(1, 3, 96, {first, second});
    r = readBytes(file);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.data.notes.size(), 4u);
    r = readBytes(midiFile(1, 0, 96, {first}));
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.data.notes.empty());
    EXPECT_EQ(r.data.lengthBeats, 0.0);
}

TEST(MidiFileReader, VarLenNumbers) {
    struct Case {
        Bytes bytes;
        bool ok;
        std::uint32_t value;
        std::size_t pos;
    };
    // Seven bits come from each byte, high ones first, so 0x81 0x00 is 1 × 128 + 0. pos shows how
    // far the read got: a fourth byte that still asks for more fails there with the fifth unread,
    // and a number cut short stops at the end of the bytes.
    for (const Case& c : {Case{{0x00}, true, 0, 1}, Case{{0x7F, 0x01}, true, 127, 1}, Case{{0x81, 0x00}, true, 128, 2},
                          Case{{0xFF, 0xFF, 0xFF, 0x7F}, true, 268435455, 4}, Case{{0x80, 0x80, 0x80, 0x80, 0x00}, false, 0, 4},
                          Case{{0x81, 0x80}, false, 0, 2}, Case{{}, false, 0, 0}}) {
        MidiCursor cursor{c.bytes.data(), 0, c.bytes.size(), true};
        const std::uint32_t value = readMidiVarLen(cursor);
        EXPECT_EQ(cursor.ok, c.ok) << c.value;
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
        EXPECT_EQ(cursor.pos, c.pos) << c.value;
    }
}

// The loop's beat is three steps while a quarter note is four, which shows that the reader counts
// quarters: 2 × 12 = 24 steps make 24 / 4 = 6 beats.
TEST(MidiFileReader, ReadsWhatTheWriterWrites) {
    Loop loop;
    loop.bpm = 97.0f;
    loop.bars = 2;
    loop.steps_per_bar = 12;
    loop.beat_steps = 3;
    Track kick;
    kick.id = "k";
    kick.role = RoleKick;
    // The velocity carries the step, from 20 at step 0 to 41 at step 21, so a kick read back can
    // be matched to its place.
    for (int step = 0; step < 24; step += 3) kick.notes.push_back(Note(step, 20 + step, false, 0.0f));
    Track hat;
    hat.id = "h";
    hat.role = RoleClosedHat;
    for (int step = 1; step < 24; step += 2) hat.notes.push_back(Note(step, 127, false, 0.0f));
    loop.tracks = {kick, hat};
    Bytes file;
    writeMidiFile(file, loop);
    const ReadResult r = readBytes(file);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_DOUBLE_EQ(r.data.lengthBeats, 6.0);
    ASSERT_EQ(r.data.notes.size(), kick.notes.size() + hat.notes.size());
    double lastBeat = -1.0;
    std::size_t kicks = 0;
    for (const MidiNote& n : r.data.notes) {
        // Steps 3, 9, 15 and 21 hold both a kick and a hat, so equal beats occur and a strict
        // "greater than" would fail.
        EXPECT_GE(n.beat, lastBeat);
        lastBeat = n.beat;
        const double step = n.beat * 4.0;
        EXPECT_NEAR(step, std::round(step), 1e-3);
        if (n.note == 60) {
            EXPECT_EQ(n.velocity, 20 + static_cast<int>(std::lround(step)));
            ++kicks;
        } else {
            EXPECT_EQ(n.note, 65);
            EXPECT_EQ(std::lround(step) % 2, 1);
        }
    }
    EXPECT_EQ(kicks, kick.notes.size());
}

}  // namespace
}  // namespace km

namespace km {
namespace {

// Files of another program: python's mido writes them (with running status), our reader reads.
const char* const kMidoWriter = R"(
import sys, mido
from mido import Message, MetaMessage, MidiFile, MidiTrack
zero = MidiFile(type=0, ticks_per_beat=480)
t = MidiTrack()
zero.tracks.append(t)
t.append(MetaMessage('set_tempo', tempo=500000, time=0))
t.append(Message('sysex', data=[0x7E, 0x7F, 0x09, 0x01], time=0))
t.append(Message('note_on', channel=9, note=36, velocity=100, time=0))
t.append(Message('note_on', channel=9, note=42, velocity=70, time=0))
t.append(Message('note_on', channel=9, note=36, velocity=0, time=240))
t.append(MetaMessage('set_tempo', tempo=400000, time=0))
t.append(Message('control_change', channel=0, control=7, value=90, time=0))
t.append(Message('note_on', channel=9, note=38, velocity=110, time=240))
t.append(Message('note_off', channel=9, note=38, velocity=64, time=120))
t.append(MetaMessage('end_of_track', time=1320))
zero.save(sys.argv[1])
one = MidiFile(type=1, ticks_per_beat=96)
for notes in ([(0, 36), (96, 36)], [(48, 42), (0, 46)]):
    tr = MidiTrack()
    one.tracks.append(tr)
    tr.append(MetaMessage('track_name', name='part', time=0))
    for delta, note in notes:
        tr.append(Message('note_on', channel=9, note=note, velocity=90, time=delta))
one.save(sys.argv[2])
)";

TEST(MidiFileReader, ReadsFilesWrittenByMido) {
    kmtest::TempDir dir;
    // Without mido the test fails here; it is not skipped.
    ASSERT_TRUE(kmtest::midoInstalled()) << "python3-mido is not installed (scripts/deps --tests installs it)";
    std::string output;
    const int status = kmtest::runPython(kMidoWriter, {(dir / "zero.mid").string(), (dir / "one.mid").string()}, output);
    ASSERT_EQ(status, 0) << output;

    const auto read = [](const std::filesystem::path& path) {
        const std::string text = kmtest::readFile(path);
        MidiData data;
        std::string message;
        EXPECT_TRUE(readMidiFile(Bytes(text.begin(), text.end()), data, &message)) << message;
        std::vector<std::tuple<double, int, int>> notes;
        for (const MidiNote& n : data.notes) notes.emplace_back(n.beat, n.note, n.velocity);
        return std::make_pair(notes, data.lengthBeats);
    };
    const auto [zero, zeroLength] = read(dir / "zero.mid");
    // At 480 ticks a quarter, 240 + 240 ticks put note 38 at beat 1. The velocity-0 note-on
    // halfway gives no note, and the tempo change beside it shifts nothing, since beats do not
    // depend on tempo.
    EXPECT_EQ(zero, (std::vector<std::tuple<double, int, int>>{{0.0, 36, 100}, {0.0, 42, 70}, {1.0, 38, 110}}));
    // 480 + 120 + 1320 = 1920 ticks, or 4 beats: the delta of the end event counts towards the
    // length.
    EXPECT_DOUBLE_EQ(zeroLength, 4.0);
    const auto [one, oneLength] = read(dir / "one.mid");
    EXPECT_EQ(one, (std::vector<std::tuple<double, int, int>>{{0.0, 36, 90}, {0.5, 42, 90}, {0.5, 46, 90}, {1.0, 36, 90}}));
    EXPECT_DOUBLE_EQ(oneLength, 1.0);
}

}  // namespace
}  // namespace km
