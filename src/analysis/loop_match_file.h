// Match a loop, the worker's side: a loop file the user chose or dropped is checked, read and
// analysed. It is taken by its content, and its size, format, rate and length are checked from
// the file and its header before a single sample is decoded, so an oversized file costs no memory
// (loop_file_open.h, as Loop to kit does). Any thread; touches nothing shared.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/loop_analysis.h"

namespace km {

// Largest loop file Match a loop reads (200 MiB).
constexpr std::uint64_t kMatchLoopMaxBytes = 209715200;

inline constexpr const char* kMatchTooLargeText = "That file is too large to read as a loop.";
inline constexpr const char* kMatchUnreadablePrefix = "Could not read that file: ";

// The last component of a path given as text, after the last "\" or "/".
std::string loopFileName(const std::string& pathUtf8);

// The Match a loop result for a WAV or AIFF file (by its content) at `pathUtf8`, its tempo
// searched within minBpm..maxBpm. Never fails silently: a refusal has `ok` false and says why in
// `text` (too large, unreadable, too short or too long, no clear hits).
LoopAnalysis matchLoopFile(const std::string& pathUtf8, float minBpm, float maxBpm);

}  // namespace km
