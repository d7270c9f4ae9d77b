// A loop as a Standard MIDI File (format 1, 960 ticks a quarter): a tempo track, then one track
// per part with every hit a 120-tick note on the General MIDI drum channel.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/loop.h"

namespace km {

constexpr std::uint16_t kMidiTicksPerQuarter = 960;
constexpr std::uint32_t kMidiTicksPerStep = 240;  // a step is a sixteenth whatever the meter
constexpr std::uint32_t kMidiNoteTicks = 120;

// Replaces `out` with the file of `loop`. Each part plays the note its namesake in
// `noteSource` has in that loop's map, so a rendered copy keeps the project's notes; without a
// note source the loop is its own. Never fails.
void writeMidiFile(std::vector<std::uint8_t>& out, const Loop& loop, const Loop* noteSource = nullptr);

// Appends a chunk: its four-letter id, the big-endian length of `data`, then `data`.
void putChunk(std::vector<std::uint8_t>& out, std::string_view id, const std::vector<std::uint8_t>& data);

}  // namespace km
