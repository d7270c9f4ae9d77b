/*
 * Tests a fixed list of sample folders below a home folder and keeps those that exist, in the
 * order of the list; the user's own home is then run through the same test and the paths are
 * turned into text.
 */
#include "library/suggested_folders.h"

#include <algorithm>

#include "platform/os/file_system.h"
#include "platform/os/paths.h"
#include "platform/os/user_folders.h"

namespace km {

namespace fs = std::filesystem;

std::vector<fs::path> defaultSoundFolders(const fs::path& home) {
    // Without a home the candidates would become relative paths and be looked up in the current
    // directory.
    if (home.empty()) return {};
    const fs::path documents = home / "Documents";
    const fs::path candidates[] = {
        documents / "Image-Line" / "FL Studio" / "Data" / "Patches" / "Packs",
        documents / "Ableton" / "User Library",
        documents / "Ableton" / "Factory Packs",
        documents / "Native Instruments",
        home / "Splice" / "sounds",
        documents / "Splice",
        home / "Music" / "Splice",
        documents / "Samples",
        documents / "Sample Packs",
    };
    std::vector<fs::path> found;
    for (const fs::path& candidate : candidates) {
        // Duplicates are found by comparing paths, so two differently named links to one folder
        // both stay.
        if (platform::isDirectory(candidate) && std::find(found.begin(), found.end(), candidate) == found.end())
            found.push_back(candidate);
    }
    return found;
}

std::vector<std::string> suggestedSoundFolders() {
    std::vector<std::string> texts;
    for (const fs::path& folder : defaultSoundFolders(platform::userHomeFolder()))
        texts.push_back(platform::pathToUtf8(folder));
    return texts;
}

}  // namespace km
