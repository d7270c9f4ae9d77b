// One running program per user: an exclusive flock on "Kestomar.lock" in $XDG_RUNTIME_DIR (the
// private temporary folder when the variable is unset), held until the process ends. The file
// holds the running program's window id so that a second start can bring it to the front.
#pragma once

#include <filesystem>

namespace app {

class SingleInstance {
public:
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another process holds the lock.
    bool first() const { return fd_ >= 0 || !otherRuns_; }
    // The window id the running program wrote (0 when it wrote none); for a second start.
    unsigned long otherWindow() const;
    // Written by the first start once its window exists.
    void publishWindow(unsigned long windowId);

    static std::filesystem::path lockPath();

private:
    int fd_ = -1;
    bool otherRuns_ = false;
};

}  // namespace app
