// Every regular file under a folder, at any depth, handed to a visitor as it is reached, with a
// word on each entry that could not be read. A walk holds only the folders on its way down (open,
// one a level) and the identities of the folders it entered, never a list of files: what it costs
// grows with the folders, not with the other files or the length of their paths, and what a
// caller keeps is its own (decision D63). A folder that vanishes, refuses access or cannot be
// listed part-way is skipped with its reason and the walk goes on. Folders are read through the
// system's own calls, which never throw (std::filesystem's listing ends the process when memory
// runs out), and every entry asks the thread's stop flag (job_stop.h): a stopped walk throws
// JobStopped there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/os/file_system.h"

namespace platform {

// No real library nests folders this deep; no walk goes further down.
constexpr int kMaxFolderDepth = 64;
// Lines kept of the entries one walk skips; the others are counted.
constexpr std::size_t kMostSkippedLines = 100;

// The folders one walk has entered, by device and inode. A folder the system shows again under
// another name (a bind mount of a parent, a path the system cuts short) is not entered twice, so
// every walk ends on any tree.
class EnteredFolders {
public:
    // True when the folder open at `descriptor`, `depth` levels below the walk's top (0), may be
    // entered: it is no deeper than `maxDepth` and was not entered before. Else false with the
    // reason.
    bool enter(int descriptor, int depth, std::string& reason, int maxDepth = kMaxFolderDepth);

private:
    std::set<std::pair<std::uint64_t, std::uint64_t>> entered_;
};

// One folder's entries in the order the system lists them ("." and ".." left out). Nothing here
// throws or allocates beyond the system's own listing buffer.
class FolderListing {
public:
    FolderListing() = default;
    ~FolderListing();
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    // Opens the folder `name` inside the open folder `parent` (AT_FDCWD: a path) without following
    // a symbolic link at `name`, or following it (a walk's top, which the user chose). False with
    // the reason.
    bool open(int parent, const char* name, bool followLink, std::error_code& error);
    int descriptor() const;
    // The next entry: its name (valid until the next call) and its type, from the listing or, when
    // the file system does not tell, from a status query of the entry itself (a link is not
    // followed; a type that cannot be read is `unknown`). False at the end, with `error` set when
    // the listing failed part-way.
    bool next(std::string_view& name, std::filesystem::file_type& type, std::error_code& error);

private:
    void* dir_ = nullptr;  // the system's DIR
};

// The entries a walk skipped: a line each for the first kMostSkippedLines, and their count.
struct SkippedEntries {
    std::vector<std::string> lines;  // "<path>: <reason>"
    std::uint64_t count = 0;

    void add(std::string_view path, std::string_view reason);
};

// A file the walk has reached; valid during the visit only.
class WalkedFile {
public:
    WalkedFile(std::string_view path, std::size_t belowAt, std::size_t nameAt, int folder, bool linked)
        : path_(path), belowAt_(belowAt), nameAt_(nameAt), folder_(folder), linked_(linked) {}

    // The top folder's text, then each name after a '/'.
    std::string_view path() const { return path_; }
    // The path below the top folder.
    std::string_view below() const { return path_.substr(belowAt_); }
    std::string_view name() const { return path_.substr(nameAt_); }
    // A symbolic link that leads to a regular file.
    bool linked() const { return linked_; }
    // The file's size and last-write time (through a link) from one status query; false with the
    // reason when it cannot be read.
    bool status(EntryStatus& out, std::error_code& error) const;

private:
    std::string_view path_;  // its end is the end of a text: name() is a C string
    std::size_t belowAt_;
    std::size_t nameAt_;
    int folder_;
    bool linked_;
};

// True to go on, false to end the walk.
using FileVisitor = std::function<bool(const WalkedFile&)>;

// Folders behind symbolic links are not entered, so a loop of links cannot trap the walk; a link
// that points nowhere (or at itself) is skipped with its reason, a link to a regular file is
// visited as a file. A folder entered before or deeper than kMaxFolderDepth is skipped with its
// reason. Sockets, FIFOs and devices are skipped with a word too. A missing or unreadable top
// folder, or one whose text holds a NUL (the system would read it cut short: decision D62), is one
// skipped entry.
void walkFolder(const std::filesystem::path& folder, const FileVisitor& visit, SkippedEntries& skipped);

}  // namespace platform
