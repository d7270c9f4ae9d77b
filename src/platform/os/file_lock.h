// Advisory locks, exclusive between threads and processes alike, that the kernel drops with the
// process however it ends. Writers that share a folder with other instances of the program (My
// Sounds) take turns through a lock file; a folder being written holds its own lock to show that
// it is in use.
#pragma once

#include <filesystem>

namespace platform {

class FileLock {
public:
    // Waits for the lock on `path`, creating the file (mode 0600) when it is missing. Without a
    // file that can be opened, or on a file system without locks, nothing is held (locked() false).
    explicit FileLock(const std::filesystem::path& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool locked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

class FolderLock {
public:
    enum class Wait { Yes, No };
    // The lock on the folder at `folder` (a symbolic link there is not followed). With Wait::No,
    // nothing is held when another holds it. Without such a folder, or on a file system without
    // locks, nothing is held either (locked() false).
    FolderLock(const std::filesystem::path& folder, Wait wait);
    // The same in two steps, for a holder that looks at the folder in between: the descriptor of
    // the folder at `folder` opened for locking (-1 when there is none), then its lock, the
    // descriptor owned by the lock from then on.
    static int openToLock(const std::filesystem::path& folder);
    FolderLock(int opened, Wait wait);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool locked() const { return fd_ >= 0; }
    // The locked folder, open for reading; -1 when nothing is held.
    int descriptor() const { return fd_; }

private:
    int fd_ = -1;
};

}  // namespace platform
