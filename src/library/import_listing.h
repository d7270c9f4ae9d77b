// What the import into My Sounds starts from and what its panel sums up: the candidate sound
// files among dropped or picked files and folders, and one line per role of the usable sounds
// found. Both keep no state and run on any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/classify_sound.h"

namespace km {

// The import takes at most this many files from one drop or folder.
constexpr std::size_t kImportMaxFiles = 1000;

// The WAV and AIFF files named by `paths` or lying under them (links followed, folders behind
// links not entered), each once, without names that begin with "."; the first `maxCount`
// reached in walking order, then sorted. Paths that are missing or cannot be read are passed over
// and counted in `unreadable` when given.
std::vector<std::filesystem::path> listAudioFiles(const std::vector<std::filesystem::path>& paths,
                                                  std::size_t maxCount, std::size_t* unreadable = nullptr);

// "3 kick: 2 DnB, 1 LoFi": per category of the usable records (categories in byte order), the
// count, the lower-cased role name and its four largest groups by their short names.
std::vector<std::string> importSummaryLines(const std::vector<SoundClassification>& records);

}  // namespace km
