// Loop to kit's found sounds into My Sounds: each offered sound is written as a WAV file into a
// fresh private work folder, described by a classification record that takes its answers from
// the Loop to kit result, and handed to the import into My Sounds, which names the copies and
// never replaces a file there. The work folder is removed afterwards. Runs on a worker thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "analysis/loop_kit_records.h"

namespace km {

class Rules;

inline constexpr const char* kLoopKitNoTempFolder = "No folder for temporary files";
inline constexpr const char* kLoopKitCannotWriteTemp = "Cannot write temporary files";
inline constexpr const char* kLoopKitNoNewSounds = "No new sounds to add";
// Work folders are "km-loopkit-" and 16 hex digits of the steady clock in nanoseconds.
inline constexpr const char* kLoopKitWorkPrefix = "km-loopkit-";

// What the sound-adding worker gets: its own copy of the shown result.
struct LoopKitCopyArgs {
    std::filesystem::path mySounds;
    LoopKitResult result;
    std::string loopFileName;  // UTF-8, with its extension
    const Rules* rules = nullptr;  // of the current catalog; read-only for the process's life
};

// Whether found sound `sound` is offered to My Sounds: marked to add, with audio, no copy of a
// known sound, and in a group that the rulebook files under its own role.
bool offersLoopKitSound(const LoopKitSound& sound, const Rules& rules);

// The name a loop's sounds are recorded under: the stem of the file name, or "Loop".
std::string loopKitLoopName(const std::string& loopFileName);

// Adds the offered sounds of `result` to `mySounds`; returns how many were added. `message` is
// cleared first, then set to the folder errors above, kLoopKitNoNewSounds, or the import's line.
// `added` (when given) receives (index of the found sound, file name of its copy) per sound saved.
int exportLoopKitSlices(const LoopKitResult& result, const std::filesystem::path& mySounds, const Rules& rules,
                        const std::string& loopFileName, std::string& message,
                        std::vector<std::pair<int, std::string>>* added);

}  // namespace km
