// One running program per user: an exclusive flock on "Kestomar.lock" in $XDG_RUNTIME_DIR, held
// until the process ends. The file holds the running program's window id so that a second start
// can bring it to the front. A lock file that cannot be written (made read-only) is opened
// read-only, where the lock works the same, though it then holds no window id to raise. When the
// file cannot be opened at all (the variable unset, the folder not ours to write, a file no one
// may read, a file system without locks) the lock lives in the private temporary folder instead,
// which has stand-ins of its own; every start takes the same first place it can have. The lock is
// a regular file opened without blocking: anything else at its path (a FIFO, a folder, a link)
// stops the start with the reason, rather than hanging it or letting two run. A lock file deleted
// while held is not watched: a start after that makes and holds a new one.
#pragma once

#include <filesystem>
#include <string>

namespace app {

class SingleInstance {
public:
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another process holds the lock, or when the lock file cannot be had (error()).
    bool first() const { return error_.empty() && (fd_ >= 0 || !otherRuns_); }
    // Why the lock file cannot be had ("cannot lock <path>: is a FIFO"); empty when it can.
    const std::string& error() const { return error_; }
    // Set when no place could take the lock and the program runs without one: one line that
    // names each place and why.
    const std::string& warning() const { return warning_; }
    // The lock file in use (held by this start or by the one running); empty without a lock.
    const std::filesystem::path& path() const { return path_; }
    // The window id the running program wrote (0 when it wrote none); for a second start.
    unsigned long otherWindow() const;
    // Written by the first start once its window exists.
    void publishWindow(unsigned long windowId);

private:
    // Takes the lock at `path` or learns that another start holds it: false when this place
    // cannot serve (`why` says so) and the next is to be tried.
    bool tryPlace(const std::filesystem::path& path, std::string& why);

    int fd_ = -1;
    bool otherRuns_ = false;
    std::filesystem::path path_;
    std::string error_;
    std::string warning_;
};

}  // namespace app
