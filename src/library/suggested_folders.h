// The usual sample folders of DAWs and sample services that exist on this computer, offered by
// the libraries overlay under "FOUND ON THIS COMPUTER" as folders for the sound search.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace km {

// The candidates below `home` that are folders (links followed), in a fixed order, each once.
// None for an empty home. The Windows-only absolute candidates (FL Studio under "C:\Program
// Files") name nothing on Linux and are not offered.
std::vector<std::filesystem::path> defaultSoundFolders(const std::filesystem::path& home);

// The same for the user's home folder, as UTF-8 texts.
std::vector<std::string> suggestedSoundFolders();

}  // namespace km
