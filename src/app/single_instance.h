// One running program per user: an exclusive flock on "Kestomar.lock" in $XDG_RUNTIME_DIR (the
// private temporary folder when the variable is unset), held until the process ends. The file
// holds the running program's window id so that a second start can bring it to the front. The
// lock is a regular file opened without blocking: anything else at its path (a FIFO, a folder, a
// link) stops the start with the reason, rather than hanging it or letting two run.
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
    // The window id the running program wrote (0 when it wrote none); for a second start.
    unsigned long otherWindow() const;
    // Written by the first start once its window exists.
    void publishWindow(unsigned long windowId);

    static std::filesystem::path lockPath();

private:
    int fd_ = -1;
    bool otherRuns_ = false;
    std::string error_;
};

}  // namespace app
