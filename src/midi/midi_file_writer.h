// A loop as a Standard MIDI File (960 ticks a quarter), every hit a 120-tick note on the General
// MIDI drum channel: format 1 with a tempo track, then one track per part; or format 0, one track
// holding the tempo and every part, for hosts that lay a dropped file's tracks one after another.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/loop.h"

namespace km {

constexpr std::uint16_t kMidiTicksPerQuarter = 960;
constexpr std::uint32_t kMidiTicksPerStep = 240;  // a step is a sixteenth whatever the meter
constexpr std::uint32_t kMidiNoteTicks = 120;

enum class MidiLayout {
    TrackPerPart,  // format 1
    OneTrack,      // format 0
};

// Replaces `out` with the file of `loop`. Each part plays the note its namesake in
// `noteSource` has in that loop's map, so a rendered copy keeps the project's notes; without a
// note source the loop is its own. Never fails.
void writeMidiFile(std::vector<std::uint8_t>& out, const Loop& loop, const Loop* noteSource = nullptr,
                   MidiLayout layout = MidiLayout::TrackPerPart);

// Appends a chunk: its four-letter id, the big-endian length of `data`, then `data`.
void putChunk(std::vector<std::uint8_t>& out, std::string_view id, const std::vector<std::uint8_t>& data);

}  // namespace km
