// Every regular file under a folder, at any depth, with a word on each entry that could not be
// read. A folder that vanishes, refuses access or cannot be listed part-way is skipped with its
// reason and the walk goes on with the rest; nothing here throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// No real library nests folders this deep; no walk goes further down.
constexpr int kMaxFolderDepth = 64;

// The folders one walk has entered, by device and inode. A folder the system shows again under
// another name (a bind mount of a parent, a path the system cuts short) is not entered twice, so
// every walk ends on any tree.
class EnteredFolders {
public:
    // True when `folder`, `depth` levels below the walk's top (0), may be entered: it can be
    // looked at, is no deeper than kMaxFolderDepth and was not entered before. Else false with
    // the reason.
    bool enter(const std::filesystem::path& folder, int depth, std::string& reason);

private:
    std::set<std::pair<std::uint64_t, std::uint64_t>> entered_;
};

struct FolderWalk {
    std::vector<std::filesystem::path> files;  // regular files and links to regular files, in walk order
    // One line an entry skipped: its path and the reason ("<path>: Permission denied").
    std::vector<std::string> skipped;
};

// Folders behind symbolic links are not entered, so a loop of links cannot trap the walk; a link
// that points nowhere (or at itself) is skipped with its reason. A folder entered before or deeper
// than kMaxFolderDepth is skipped with its reason. Sockets, FIFOs and devices are
// skipped with a word too. A missing or unreadable top folder is one skipped entry.
FolderWalk walkFolder(const std::filesystem::path& folder);

// The same walk, handing each file to `visit` as it is reached; it stops once `visit` returns
// false. `skipped` gets the reasons as above.
void walkFolder(const std::filesystem::path& folder,
                const std::function<bool(const std::filesystem::path&)>& visit,
                std::vector<std::string>& skipped);

}  // namespace platform
