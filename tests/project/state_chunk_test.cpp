/*
 * Checks the byte layout that writeStateChunk produces and how readStateChunk takes it back,
 * including older formats, cut data and bad lengths. ChunkBuilder assembles bytes without using
 * the writer, so a mistake made alike in writer and reader still shows. The reader fills a
 * StateChunk, sets a flag for the texts and returns the position after what it took, or -1 when it
 * refuses; read() gathers the three results. Fields follow one another without padding, so builder
 * calls must come in stored order: volume, format, folder, JSON, then the words that format has.
 */
#include "project/state_chunk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace km {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds chunks of any format field by field, as older versions and other writers left them.
struct ChunkBuilder {
    Bytes bytes;

    ChunkBuilder& u32(std::uint32_t v) {
        // Lowest byte first whatever the machine's own order: 3 becomes 03 00 00 00.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    ChunkBuilder& f64(double d) {
        std::uint64_t bits = 0;
        // Copies the bit pattern, since a cast would convert the value; shifting the integer then
        // fixes the byte order as in u32.
        std::memcpy(&bits, &d, sizeof bits);
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        return *this;
    }
    // A byte count followed by the characters, with no terminator: "ab" takes six bytes, 02 00 00
    // 00 61 62.
    ChunkBuilder& text(const std::string& s) {
        u32(static_cast<std::uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    // The marker that opens the extension. Read as a little-endian word it is 0x4B4D7831.
    ChunkBuilder& tag() {
        bytes.insert(bytes.end(), {'1', 'x', 'M', 'K'});
        return *this;
    }
    // Volume, format and the two texts.
    static ChunkBuilder head(std::uint32_t format, const std::string& folder = "/lib", const std::string& json = "{}") {
        ChunkBuilder b;
        b.f64(-6.0).u32(format).text(folder).text(json);
        return b;
    }
};

// The flag is kept apart from the position because an unknown format gives a valid position
// without any texts.
struct ReadResult {
    int pos;
    StateChunk chunk;
    bool textsRead;
};

ReadResult read(const Bytes& bytes, int start = 0) {
    ReadResult r{};
    r.pos = readStateChunk(bytes.data(), static_cast<int>(bytes.size()), start, r.chunk, r.textsRead);
    return r;
}

// Both texts are non-empty and differ in length, so swapped or misplaced texts would be noticed;
// the JSON holds line breaks, which must survive unchanged.
StateChunk sample(std::int32_t mode, bool gate) {
    StateChunk c;
    c.volume = -3.5;
    c.library_folder = "/home/u/Documents/KESTO MAR/Library";
    c.project_json = "{\n\"version\": 1\n}";
    c.play_mode = mode;
    c.output = 1.0;
    c.gate_after_first_note = gate;
    return c;
}

TEST(StateChunk, EmptyTextsGiveFortyEightBytes) {
    const auto bytes = writeStateChunk(StateChunk{});
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), kStateChunkFixedBytes);
    const StateChunk c = sample(kPlayModeLoop, false);
    EXPECT_EQ(writeStateChunk(c)->size(), 48 + c.library_folder.size() + c.project_json.size());
}

TEST(StateChunk, WrittenLayoutIsLittleEndianFormatThree) {
    StateChunk c;
    c.volume = 1.0;
    c.library_folder = "ab";
    c.play_mode = kPlayModeGate;
    c.gate_after_first_note = true;
    c.output = 0.0;
    // The 12 before the output is the extension's payload length: 8 bytes of output and 4 of gate
    // word. Tag and length word are not counted in it.
    const Bytes expected = ChunkBuilder{}.f64(1.0).u32(3).text("ab").text("").u32(1).u32(3).tag().u32(12).f64(0.0).u32(1).bytes;
    EXPECT_EQ(*writeStateChunk(c), expected);
}

TEST(StateChunk, RoundTripsEveryPlayMode) {
    for (std::int32_t mode = 0; mode <= 3; ++mode) {
        for (const bool gate : {false, true}) {
            for (const double output : {0.0, 1.0}) {
                StateChunk c = sample(mode, gate);
                c.output = output;
                Bytes bytes(5, 0xAA);  // the host's chunk may hold other data before ours
                const Bytes own = *writeStateChunk(c);
                bytes.insert(bytes.end(), own.begin(), own.end());
                const ReadResult r = read(bytes, 5);
                // The returned position counts from the start of the buffer, not from the start
                // offset, so it includes the five leading bytes.
                EXPECT_EQ(r.pos, static_cast<int>(bytes.size()));
                EXPECT_TRUE(r.textsRead);
                EXPECT_EQ(r.chunk.volume, c.volume);
                EXPECT_EQ(r.chunk.library_folder, c.library_folder);
                EXPECT_EQ(r.chunk.project_json, c.project_json);
                EXPECT_EQ(r.chunk.play_mode, mode);
                EXPECT_EQ(r.chunk.output, output);
                // The gate flag survives only in Gate mode; for the other modes it reads back
                // false even when it was set before writing.
                EXPECT_EQ(r.chunk.gate_after_first_note, gate && mode == kPlayModeGate);
                EXPECT_TRUE(r.chunk.has_extension);
            }
        }
    }
}

// The DAW-play word is 1 for Loop and Gate and 0 for Notes and Off, so a format 2 reader still
// gets playing or not playing from it. The gate word is 1 only when the written mode is Gate and
// the flag is set.
TEST(StateChunk, WriterWordsFollowTheWrittenMode) {
    struct Case {
        std::int32_t mode;
        bool gate;
        std::uint32_t dawPlay, writtenMode, gateWord;
    };
    const Case cases[] = {
        {5, true, 1, 0, 0},   // unknown mode: written as Loop
        {-1, false, 1, 0, 0},
        {kPlayModeNotes, true, 0, 1, 0},
        {kPlayModeOff, false, 0, 2, 0},
        {kPlayModeGate, true, 1, 3, 1},
        {kPlayModeGate, false, 1, 3, 0},
    };
    for (const Case& c : cases) {
        StateChunk chunk;
        chunk.play_mode = c.mode;
        chunk.gate_after_first_note = c.gate;
        const Bytes b = *writeStateChunk(chunk);
        const auto word = [&](std::size_t at) {
            return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
        };
        // These offsets hold because both texts are empty: 8 + 4 + 4 + 4 puts DAW-play at 20 and
        // the mode at 24; tag, length and output then put the gate word at 44.
        EXPECT_EQ(word(20), c.dawPlay) << c.mode;
        EXPECT_EQ(word(24), c.writtenMode) << c.mode;
        EXPECT_EQ(word(44), c.gateWord) << c.mode;
    }
}

TEST(StateChunk, CutAtEveryByteIsRefusedWithoutReadingPastTheEnd) {
    const Bytes full = *writeStateChunk(sample(kPlayModeNotes, false));
    // 4 + 4 + 4 + 4 + 8 + 4 = 28 bytes follow the JSON. A cut before this point loses part of a
    // required field; a later cut loses optional ones.
    const std::size_t textsEnd = full.size() - 28;  // DAW-play, mode, tag, length, output, gate
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        // Exactly `cut` bytes on the heap, so a read past them is an address-sanitizer error.
        const Bytes bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        const ReadResult r = read(bytes);
        if (cut < textsEnd) {
            EXPECT_EQ(r.pos, -1) << cut;
            EXPECT_FALSE(r.textsRead) << cut;
        } else {
            EXPECT_TRUE(r.textsRead) << cut;
            // A partly present trailing field is left unconsumed, so the position may stop before
            // the cut but must not pass it.
            EXPECT_LE(r.pos, static_cast<int>(cut)) << cut;
        }
    }
    // Right after the JSON text: an old project, gated from the first host note on.
    const ReadResult r = read(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(textsEnd)));
    EXPECT_EQ(r.pos, static_cast<int>(textsEnd));
    // The chunk was written in Notes mode, but its mode words are cut away, so the result is the
    // fallback for projects that end after the texts.
    EXPECT_EQ(r.chunk.play_mode, kPlayModeGate);
    EXPECT_TRUE(r.chunk.gate_after_first_note);
    EXPECT_EQ(r.chunk.output, 1.0);
}

TEST(StateChunk, OlderFormats) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::int32_t mode;
        bool gate;
        bool extension;
        int unread = 0;  // bytes after the last field taken
    };
    // Format 1 ends with the texts and gives Gate with the flag set. Format 2 adds the DAW-play
    // word: 0 gives Off, 1 gives Gate with the flag. Format 3 adds the mode word, but Loop without
    // an extension still reads as Gate with the flag; with the extension, Loop stays Loop.
    const std::vector<Case> cases = {
        {"format 1", ChunkBuilder::head(1).bytes, kPlayModeGate, true, false},
        {"format 1 has no DAW-play word", ChunkBuilder::head(1).u32(0).bytes, kPlayModeGate, true, false, 4},
        {"format 2, DAW play off", ChunkBuilder::head(2).u32(0).bytes, kPlayModeOff, false, false},
        {"format 2, DAW play on", ChunkBuilder::head(2).u32(1).bytes, kPlayModeGate, true, false},
        {"format 3 without extension, Loop", ChunkBuilder::head(3).u32(1).u32(0).bytes, kPlayModeGate, true, false},
        {"format 3 without extension, Notes", ChunkBuilder::head(3).u32(0).u32(1).bytes, kPlayModeNotes, false, false},
        {"format 3 mode word 7 keeps the DAW-play mode", ChunkBuilder::head(3).u32(0).u32(7).bytes, kPlayModeOff, false, false},
        {"gate word in Loop mode", ChunkBuilder::head(3).u32(1).u32(0).tag().u32(12).f64(1.0).u32(1).bytes, kPlayModeLoop, false, true},
        {"extension of 8 bytes: no gate word", ChunkBuilder::head(3).u32(1).u32(3).tag().u32(8).f64(1.0).bytes, kPlayModeGate, false, true},
    };
    for (const Case& c : cases) {
        const ReadResult r = read(c.bytes);
        // For format 1 followed by a stray word the buffer has 30 bytes and the position must be
        // 26, leaving those 4 to the caller.
        EXPECT_EQ(r.pos, static_cast<int>(c.bytes.size()) - c.unread) << c.name;
        EXPECT_TRUE(r.textsRead) << c.name;
        EXPECT_EQ(r.chunk.play_mode, c.mode) << c.name;
        EXPECT_EQ(r.chunk.gate_after_first_note, c.gate) << c.name;
        EXPECT_EQ(r.chunk.has_extension, c.extension) << c.name;
        EXPECT_EQ(r.chunk.project_json, "{}") << c.name;
    }
}

TEST(StateChunk, OutputValueIsOnAboveOneHalf) {
    // The limit itself counts as off, and so does NaN, for which a greater-than comparison is
    // false.
    for (const auto& [stored, read_] : std::vector<std::pair<double, double>>{
             {0.5, 0.0}, {0.75, 1.0}, {1.0, 1.0}, {0.0, 0.0}, {std::numeric_limits<double>::quiet_NaN(), 0.0}}) {
        const Bytes b = ChunkBuilder::head(3).u32(1).u32(3).tag().u32(12).f64(stored).u32(0).bytes;
        EXPECT_EQ(read(b).chunk.output, read_) << stored;
    }
}

TEST(StateChunk, ExtensionLengths) {
    // A longer payload is skipped whole.
    Bytes b = ChunkBuilder::head(3).u32(1).u32(3).tag().u32(20).f64(0.0).u32(1).u32(9).u32(9).bytes;
    ReadResult r = read(b);
    EXPECT_EQ(r.pos, static_cast<int>(b.size()));
    EXPECT_TRUE(r.chunk.gate_after_first_note);
    EXPECT_EQ(r.chunk.output, 0.0);

    // A negative length, or one past the end, is not taken and nothing of it is consumed.
    for (const std::uint32_t length : {0xFFFFFFFFu, 13u, 0x7FFFFFFFu}) {
        b = ChunkBuilder::head(3).u32(1).u32(0).tag().u32(length).f64(0.0).bytes;
        r = read(b);
        // The 16 bytes are tag, length word and output (4 + 4 + 8), so the position is back at the
        // start of the tag.
        EXPECT_EQ(r.pos, static_cast<int>(b.size()) - 16) << length;
        EXPECT_FALSE(r.chunk.has_extension) << length;
        EXPECT_EQ(r.chunk.play_mode, kPlayModeGate) << length;  // Loop without extension
        EXPECT_TRUE(r.chunk.gate_after_first_note) << length;
        EXPECT_EQ(r.chunk.output, 1.0) << length;
    }

    // Other bytes where the tag belongs are not consumed either.
    b = ChunkBuilder::head(3).u32(0).u32(2).u32(0x4B4D7832).u32(12).bytes;
    r = read(b);
    EXPECT_EQ(r.pos, static_cast<int>(b.size()) - 8);
    EXPECT_EQ(r.chunk.play_mode, kPlayModeOff);
}

TEST(StateChunk, UnknownFormatReadsOnlyTheVolume) {
    for (const std::uint32_t format : {0u, 4u, 0xFFFFFFFFu}) {
        const Bytes b = ChunkBuilder::head(format).bytes;
        const ReadResult r = read(b, 0);
        // Volume and format word are 8 + 4 bytes; nothing after them is interpreted.
        EXPECT_EQ(r.pos, 12) << format;
        EXPECT_FALSE(r.textsRead);
        EXPECT_EQ(r.chunk.volume, -6.0);
        // The record keeps its default version instead of taking over the unknown number.
        EXPECT_EQ(r.chunk.format_version, 3);
        EXPECT_TRUE(r.chunk.library_folder.empty());
        EXPECT_EQ(r.chunk.output, 1.0);
    }
}

TEST(StateChunk, BadStartsAndLengthsAreRefused) {
    const Bytes good = *writeStateChunk(sample(kPlayModeLoop, false));
    EXPECT_EQ(read(good, -1).pos, -1);
    EXPECT_EQ(read(good, static_cast<int>(good.size()) + 1).pos, -1);
    EXPECT_EQ(read(good, static_cast<int>(good.size())).pos, -1);
    StateChunk out;
    // Starts as true so that the check below proves a refused read clears it.
    bool textsRead = true;
    EXPECT_EQ(readStateChunk(nullptr, 0, 0, out, textsRead), -1);
    EXPECT_FALSE(textsRead);

    // The first two are negative as signed numbers, the third is far too large, and 5 is one more
    // than the 4 bytes that remain.
    for (const std::uint32_t length : {0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu, 5u}) {
        const Bytes b = ChunkBuilder{}.f64(0.0).u32(3).u32(length).u32(0).bytes;
        EXPECT_EQ(read(b).pos, -1) << length;
    }
    // The first text is valid and empty, so the refusal must come from the second length.
    const Bytes badJson = ChunkBuilder{}.f64(0.0).u32(3).text("").u32(0x80000001u).bytes;
    EXPECT_EQ(read(badJson).pos, -1);
}

// Format 9 stops the read after the volume, so the old values can vanish only if the reader resets
// the whole record first. Otherwise a reused record would mix two projects.
TEST(StateChunk, ReadResetsTheRecord) {
    StateChunk out = sample(kPlayModeNotes, true);
    out.has_extension = true;
    bool textsRead = true;
    const Bytes b = ChunkBuilder{}.f64(2.0).u32(9).bytes;
    EXPECT_EQ(readStateChunk(b.data(), static_cast<int>(b.size()), 0, out, textsRead), 12);
    EXPECT_TRUE(out.project_json.empty());
    EXPECT_EQ(out.play_mode, kPlayModeLoop);
    EXPECT_FALSE(out.gate_after_first_note);
    EXPECT_FALSE(out.has_extension);
}

}  // namespace
}  // namespace km
