// Laying the notes of a MIDI file onto the parts of a loop as locked rhythms: note numbers find
// their parts through the loop's note map (parts the file plays but the loop lacks are added),
// hits are quantised to the 16th-note grid keeping swing and timing, close repeats become
// ratchets and a soft hit beside a louder one a flam.
#pragma once

#include <string>
#include <vector>

#include "midi/midi_file_reader.h"
#include "model/loop.h"

namespace km {

struct Ctx;

struct MidiImportResult {
    int imported = 0;   // hits that became notes (a ratchet counts its hits)
    int doubled = 0;    // hits dropped for a louder hit on their step
    int flams = 0;      // grace hits kept beside their main hit
    int pastBar4 = 0;   // hits at or after the start of bar 5
    int leftOut = 0;    // hits whose note plays no part
    int bars = 0;       // 2 or 4; 0 when nothing was imported
    std::vector<std::string> intoParts;   // display names, in part order
    std::vector<std::string> addedParts;  // role labels, in the order of their notes
    std::vector<int> leftOutNotes;        // distinct, ascending
};

// True when at least one hit landed on a part; the loop then holds the import. False leaves the
// loop exactly as it was and sets `message` (when given). Without a context no part is added.
// Never throws for any file content.
bool importMidiIntoLoop(const Ctx* ctx, Loop& loop, const MidiData& data, MidiImportResult& result,
                        std::string* message);

// The one-line status report of an import.
std::string midiImportReport(const MidiImportResult& result);

}  // namespace km
