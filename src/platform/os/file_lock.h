// An advisory lock on a file, exclusive between threads and processes alike: writers that share
// a folder with other instances of the program (My Sounds) take turns through it.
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

}  // namespace platform
