// Reading the note-ons of a Standard MIDI File (formats 0, 1 and 2) as quarter-note beats.
// Strict about structure, lenient about content: one plain sentence for the first fault, and
// every read bounded by the chunk it belongs to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace km {

constexpr std::size_t kMidiFileMaxBytes = 4194304;
constexpr std::size_t kMidiFileMaxNotes = 20000;
constexpr std::uint64_t kMidiTrackMaxTicks = 1ull << 40;

struct MidiNote {
    double beat = 0.0;  // ticks from the start of its track / the file's division
    int note = 0;       // 0..127
    int velocity = 1;   // 1..127
};

struct MidiData {
    std::vector<MidiNote> notes;  // every sounding note-on, sorted by beat (stable)
    double lengthBeats = 0.0;     // the end of the longest track
};

// A read position inside one track chunk; any read past `end` or malformed number clears `ok`.
struct MidiCursor {
    const std::uint8_t* bytes = nullptr;
    std::size_t pos = 0;
    std::size_t end = 0;
    bool ok = true;

    bool atEnd() const { return pos >= end; }
    std::uint8_t byte();  // 0 and not ok past the end
    void skip(std::uint64_t count);
};

// A variable-length number of at most 4 bytes; clears the cursor's ok flag (and the value
// must not be used) when it is longer or cut off.
std::uint32_t readMidiVarLen(MidiCursor& cursor);

// Fills `out` from the file's bytes. On failure `out` is left empty and `message` (when given)
// gets the sentence for the first fault; on success `message` is untouched.
bool readMidiFile(const std::vector<std::uint8_t>& bytes, MidiData& out, std::string* message);

}  // namespace km
