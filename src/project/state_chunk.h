// The plug-in's state in the host's project: one little-endian binary chunk holding the Volume
// and Output values, the library folder, the project text, the play mode and the gate flag.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "project/project_json_reader.h"

namespace km {

// How the loop plays against the host; the values stored in the chunk.
constexpr std::int32_t kPlayModeLoop = 0;   // with the host's transport
constexpr std::int32_t kPlayModeNotes = 1;  // host notes play the parts
constexpr std::int32_t kPlayModeOff = 2;    // quiet while the host plays
constexpr std::int32_t kPlayModeGate = 3;   // plays while a host note is held

constexpr std::int32_t kStateChunkFormat = 3;
// Fixed bytes of a chunk of the current format; the two texts come on top.
constexpr std::size_t kStateChunkFixedBytes = 48;
// Length fields are 32-bit with the top bit refused by the reader.
constexpr std::uint64_t kStateChunkMaxText = 0x7FFFFFFFu;
// The largest state a host may hand back: the instrument writes a project text of at most
// kMaxProjectTextBytes, a folder path and the fixed fields, and the spare MiB holds the last two
// many times over. A larger state is refused before it is copied; a project text over its bound
// in a smaller one is kept and written back (decision D2).
constexpr std::size_t kStateChunkMaxBytes = kMaxProjectTextBytes + (std::size_t(1) << 20);
// The longest folder a save writes beside a kept project text: the system opens no longer path
// (PATH_MAX, its NUL included), so no folder the instrument uses is longer.
constexpr std::size_t kStateFolderMaxBytes = 4095;
// The longest project text a state may hold: the fixed fields and any folder a later save writes
// still fit beside it under kStateChunkMaxBytes, so a state the instrument saves is one it
// restores (decision D63). A chunk with a longer one is refused by the reader.
constexpr std::size_t kStateProjectMaxBytes = kStateChunkMaxBytes - kStateChunkFixedBytes - kStateFolderMaxBytes;

struct StateChunk {
    double volume = 0.0;                       // parameter "Volume", dB
    std::int32_t format_version = kStateChunkFormat;
    std::string library_folder;
    std::string project_json;                  // compact project text, or empty
    std::int32_t play_mode = kPlayModeLoop;
    double output = 1.0;                       // parameter "Output": 1 on, 0 off
    bool gate_after_first_note = false;        // older projects: no gating until the first host note
    bool has_extension = false;                // set by the reader when it took the extension block
};

// The chunk in the current format; nothing when a text is too long for its length field
// (the save fails rather than storing a cut text).
std::optional<std::vector<std::uint8_t>> writeStateChunk(const StateChunk& chunk);

// Reads a chunk of any format starting at `start` of the host's `size` bytes. Returns the position
// after the last field taken, or -1 when the chunk ends before or inside its texts or its project
// text is longer than kStateProjectMaxBytes (checked before it is copied); never reads outside
// [0, size). `textsRead` tells whether both texts were read.
int readStateChunk(const std::uint8_t* data, int size, int start, StateChunk& out, bool& textsRead);

}  // namespace km
