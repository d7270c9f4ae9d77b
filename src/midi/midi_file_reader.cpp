/*
 * Checks the file header, then walks the chunks and gathers the note-ons and the length of each
 * track. readTrack gets a cursor that ends with its chunk; a read beyond that clears the cursor's
 * ok flag, which stays cleared, so several reads can share one check. Ticks become beats through
 * the header's division, and one sort at the end merges the tracks.
 */
#include "midi/midi_file_reader.h"

#include <algorithm>
#include <utility>

namespace km {

namespace {

constexpr std::size_t kMidiHeaderBytes = 14;
constexpr std::size_t kChunkHeaderBytes = 8;

const char* const kTooBig = "The MIDI file is too big.";
const char* const kNotMidi = "That is not a MIDI file.";
const char* const kFormat = "This MIDI file format is not supported.";
const char* const kSmpte = "MIDI files with SMPTE time are not supported. Export it with bars and beats.";
const char* const kCutShort = "The MIDI file is cut short.";
const char* const kBroken = "The MIDI file is broken.";
const char* const kTooManyNotes = "The MIDI file has too many notes.";

std::uint32_t be32(const std::uint8_t* p) {
    // Widened before shifting, since a first byte of 0x80 or more would otherwise be shifted into
    // the sign bit of an int.
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

bool fail(std::string* message, const char* sentence) {
    if (message != nullptr) *message = sentence;
    return false;
}

// Reads one track chunk's events; adds its note-ons and returns its final tick count.
bool readTrack(MidiCursor c, std::uint16_t division, std::vector<MidiNote>& notes, std::uint64_t& ticks,
               std::string* message) {
    ticks = 0;
    // -1 means that no status is in force, so an event that begins with a data byte is a fault.
    int runningStatus = -1;
    while (!c.atEnd()) {
        ticks += readMidiVarLen(c);
        // One delta has at most 28 bits and the sum is checked after each, so `ticks` cannot
        // overflow. A delta with no event behind it is a fault too.
        if (!c.ok || ticks > kMidiTrackMaxTicks || c.atEnd()) return fail(message, kBroken);
        const std::uint8_t first = c.byte();
        int status = 0;
        std::uint8_t data1 = 0;
        if (first == 0xF0 || first == 0xF7) {
            runningStatus = -1;
            c.skip(readMidiVarLen(c));
            if (!c.ok) return fail(message, kBroken);
            continue;
        }
        // Meta events leave the running status as it was, unlike the system exclusive events
        // above.
        if (first == 0xFF) {
            const std::uint8_t type = c.byte();
            const std::uint32_t length = readMidiVarLen(c);
            c.skip(length);
            if (!c.ok) return fail(message, kBroken);
            // The end of track event; bytes behind it in the chunk are not read. A track without
            // one ends with its chunk.
            if (type == 0x2F) return true;
            continue;
        }
        if (first >= 0x80) {
            status = first;
            runningStatus = first;
            data1 = c.byte();
        } else {
            if (runningStatus < 0) return fail(message, kBroken);
            status = runningStatus;
            // The byte already read is the first data byte. After 90 3C 40, the bytes 00 3E 40
            // mean a delta of 0 and another note-on, note 62 at velocity 64.
            data1 = first;
        }
        // Program change and channel pressure carry one data byte; reading a second would swallow
        // the next delta.
        const bool oneDataByte = status >= 0xC0 && status <= 0xDF;
        const std::uint8_t data2 = oneDataByte ? 0 : c.byte();
        if (!c.ok) return fail(message, kBroken);
        // A note-on with velocity 0 counts as a note-off in MIDI and is left out.
        if (status >= 0x90 && status <= 0x9F && data2 != 0) {
            if (notes.size() >= kMidiFileMaxNotes) return fail(message, kTooManyNotes);
            // A second byte of 0x80 passes the test above but masks to 0, so it is raised to 1 to
            // keep the velocity in range.
            const int velocity = data2 & 0x7F;
            notes.push_back({static_cast<double>(ticks) / division, data1 & 0x7F, velocity == 0 ? 1 : velocity});
        }
    }
    return true;
}

}  // namespace

std::uint8_t MidiCursor::byte() {
    if (!ok || pos >= end) {
        ok = false;
        return 0;
    }
    return bytes[pos++];
}

void MidiCursor::skip(std::uint64_t count) {
    // Compared with the bytes left, not added to `pos` first, so a huge count cannot wrap around.
    if (!ok || count > end - pos) {
        ok = false;
        return;
    }
    pos += static_cast<std::size_t>(count);
}

std::uint32_t readMidiVarLen(MidiCursor& cursor) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t b = cursor.byte();
        if (!cursor.ok) return 0;
        // Seven bits a byte, highest first: 81 48 gives 1 * 128 + 72 = 200.
        value = value << 7 | (b & 0x7Fu);
        if ((b & 0x80) == 0) return value;
    }
    cursor.ok = false;
    return 0;
}

bool readMidiFile(const std::vector<std::uint8_t>& bytes, MidiData& out, std::string* message) {
    out = MidiData{};
    const std::size_t size = bytes.size();
    if (size > kMidiFileMaxBytes) return fail(message, kTooBig);
    const std::uint8_t* data = bytes.data();
    if (size < kMidiHeaderBytes || data[0] != 'M' || data[1] != 'T' || data[2] != 'h' || data[3] != 'd')
        return fail(message, kNotMidi);
    const std::uint32_t headerLength = be32(data + 4);
    // `size` is at least 14 here, so the subtraction cannot wrap. A header longer than 6 bytes is
    // accepted and its extra bytes are skipped.
    if (headerLength < 6 || headerLength > size - kChunkHeaderBytes) return fail(message, kNotMidi);
    if (be16(data + 8) > 2) return fail(message, kFormat);
    const std::uint16_t division = be16(data + 12);
    if ((division & 0x8000) != 0) return fail(message, kSmpte);
    if (division == 0) return fail(message, kNotMidi);
    const std::uint16_t trackCount = be16(data + 10);

    // Filled apart and handed over whole, so a failed read leaves `out` empty.
    MidiData result;
    std::uint64_t longest = 0;
    std::size_t at = kChunkHeaderBytes + headerLength;
    // `at` never passes `size`, which keeps the subtraction valid. A file with fewer tracks than
    // its header announces is accepted.
    for (unsigned tracksRead = 0; tracksRead < trackCount && size - at >= kChunkHeaderBytes;) {
        const std::uint8_t* chunk = data + at;
        const std::uint32_t length = be32(chunk + 4);
        if (length > size - at - kChunkHeaderBytes) return fail(message, kCutShort);
        const std::size_t start = at + kChunkHeaderBytes;
        // Moved on before the chunk's name is looked at, so `continue` passes over a foreign chunk
        // whole, and it does not count as a track.
        at = start + length;
        if (chunk[0] != 'M' || chunk[1] != 'T' || chunk[2] != 'r' || chunk[3] != 'k') continue;
        std::uint64_t ticks = 0;
        if (!readTrack(MidiCursor{data, start, at, true}, division, result.notes, ticks, message)) return false;
        longest = std::max(longest, ticks);
        ++tracksRead;
    }
    result.lengthBeats = static_cast<double>(longest) / division;
    // Notes were appended track after track; those on the same beat keep that order.
    std::stable_sort(result.notes.begin(), result.notes.end(),
                     [](const MidiNote& a, const MidiNote& b) { return a.beat < b.beat; });
    out = std::move(result);
    return true;
}

}  // namespace km
