// Putting sounds into My Sounds: each accepted sound is copied (WAV) or converted to WAV into the
// folder of its role under a new name, its group and a number ("Kick/Kick_DnB_1001.wav"), and is
// recorded in My Sounds' "imported.json", which the catalog loader reads back. A file already in
// My Sounds is never replaced, and a record file that cannot be read is set aside, not lost.
// Runs on the caller's worker thread; touches only its arguments and the file system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/classify_sound.h"

namespace km {

class Rules;

inline constexpr const char* kImportedFileName = "imported.json";
inline constexpr const char* kImportedSetAsideName = "imported.json.bad";
// Calls on one My Sounds folder (other instances, other processes) take turns through this file.
inline constexpr const char* kImportLockName = ".imported.json.lock";
// New names of a group are numbered from here.
constexpr std::int64_t kFirstImportNumber = 1001;
// A record file larger than this is not read (it is set aside like an unreadable one).
constexpr std::uint64_t kImportedMaxBytes = 64ull * 1024 * 1024;

// Adds the records that are `ok` and `chosen` and whose non-empty `group` the rulebook files
// under their `category`; others are passed over without a word. Sets `savedName` of each sound
// added and `problem` ("copy failed: " + reason) of each that failed. `message` becomes
// "3 sounds added, 1 failed" (or "Cannot create <folder>"). Returns the number added. Calls on
// one folder wait for each other, so none loses another's entries.
int importSounds(std::vector<SoundClassification>& records, const std::filesystem::path& mySounds, const Rules& rules,
                 std::string& message);

// The start of `text` as a number: blanks, a sign, then digits; 0 without digits. Saturates.
std::int64_t leadingInteger(const std::string& text);

}  // namespace km
