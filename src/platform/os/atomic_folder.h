// Replaces a folder whole or not at all, as AtomicFile does a file: its files are made in a fresh
// folder beside the target (private to the user while they are written), which takes the
// target's name in one step once they are complete. A writer that opens its files by name (a
// library's fopen) writes there and meets nothing planted at the target.
//
// The target may be missing (it is made, and the folders above it), or a folder holding no
// more than the `files` named (a previous save of the same files), each a regular file or a
// link that leads to one, as AtomicFile would replace. That folder is replaced whole: the new
// one takes its place in one step and the old one is removed with its files (a link's own
// target stays). Anything else at
// the target (a file, a FIFO, a loop of links) or in it (any other entry, which would be lost;
// one of the files that is a folder, a FIFO, a device, or a link to one or in a loop) is refused,
// at check() and open() and again right before the move, and left as it is. A symbolic link at
// the target's path is followed to the folder at its end, which is replaced there (the links
// stay). A replaced folder keeps its permissions; a new one gets 0777 less the umask.
//
// The fresh folder is private: ".km-<process id>-<n>.tmp" (temporaryName()), locked while the save
// lasts. A save killed before its end leaves it behind; the next save beside the same target
// clears such folders that hold nothing but the files named, never one that a running save holds.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/file_lock.h"

namespace platform {

class AtomicFolder {
public:
    AtomicFolder(std::filesystem::path target, std::vector<std::filesystem::path> files);
    ~AtomicFolder();
    AtomicFolder(const AtomicFolder&) = delete;
    AtomicFolder& operator=(const AtomicFolder&) = delete;

    // Whether the target may be replaced, and the folder that holds it written (one this user may
    // not write, or on a read-only file system, refuses), making nothing: false with failure().
    bool check();
    // Checks and makes the temporary folder.
    bool open();
    // Where the files are made while the folder is open.
    const std::filesystem::path& temporaryPath() const { return temporary_; }
    // Syncs the files made, checks the target again and moves the folder in; false (and the
    // temporary folder removed) with failure().
    bool commit();
    // Removes the temporary folder and every file made in it.
    void discard();

    // What refused the target or failed, naming the entry: "<path>: <reason>".
    const std::string& failure() const { return failure_; }

    // Moments that tests cannot reach on their own: the program leaves these unset.
    struct TestSeams {
        // The clearing of killed saves has opened this private folder by its name and has not
        // yet taken its lock.
        std::function<void(const std::filesystem::path& folder)> clearingOpened;
        // As on a file system without the atomic exchange of two folders.
        bool noExchange = false;
        // Without the exchange: the old folder stands aside under this name, and the new one is
        // not yet in its place.
        std::function<void(const std::filesystem::path& aside)> oldAside;
    };
    static TestSeams testSeams;

private:
    bool fail(const std::filesystem::path& path, const std::string& reason);
    bool fail(const std::filesystem::path& path, int errnoValue);
    // Syncs the files made, checks the target again and puts the folder in its place.
    bool moveIn();
    // Puts the temporary folder in the place of the existing target; the old folder then stands
    // under the temporary name.
    bool swapIn();
    // Removes the old folder's files, and the folder once nothing else is in it.
    void removeOld();

    std::filesystem::path target_;  // as given, for messages
    std::vector<std::filesystem::path> files_;
    std::filesystem::path replaced_;  // the folder at the end of the target's links
    bool exists_ = false;
    unsigned permissions_ = 0;
    std::filesystem::path temporary_;
    std::optional<FolderLock> inUse_;  // held on the private folder while the save lasts
    std::string failure_;
};

}  // namespace platform
