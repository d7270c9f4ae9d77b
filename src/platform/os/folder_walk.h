// Every regular file under a folder, at any depth, with a word on each entry that could not be
// read. A folder that vanishes, refuses access or cannot be listed part-way is skipped with its
// reason and the walk goes on with the rest; nothing here throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct FolderWalk {
    std::vector<std::filesystem::path> files;  // regular files and links to regular files, in walk order
    // One line an entry skipped: its path and the reason ("<path>: Permission denied").
    std::vector<std::string> skipped;
};

// Folders behind symbolic links are not entered, so a loop of links cannot trap the walk; a link
// that points nowhere (or at itself) is skipped with its reason. Sockets, FIFOs and devices are
// skipped with a word too. A missing or unreadable top folder is one skipped entry.
FolderWalk walkFolder(const std::filesystem::path& folder);

// The same walk, handing each file to `visit` as it is reached; it stops once `visit` returns
// false. `skipped` gets the reasons as above.
void walkFolder(const std::filesystem::path& folder,
                const std::function<bool(const std::filesystem::path&)>& visit,
                std::vector<std::string>& skipped);

}  // namespace platform
