#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/os/file_io.h"
#include "platform/os/temp_dir.h"

namespace app {

namespace {

// Opens the lock file without blocking (a FIFO would wait for a writer) and without following a
// link; -1 unless it is a regular file, with `reason` when something else stands at the path.
int openLockFile(const std::filesystem::path& path, int flags, std::string& reason) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    struct stat st {};
    if (fd < 0) {
        if (::lstat(path.c_str(), &st) != 0) return -1;
        if (S_ISLNK(st.st_mode)) reason = "is a symbolic link";
        else if (platform::notAFile(st.st_mode)) reason = platform::notAFile(st.st_mode).message();
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = platform::notAFile(st.st_mode).message();
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::filesystem::path SingleInstance::lockPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return std::filesystem::path(runtime) / "Kestomar.lock";
    const auto folder = platform::privateTempFolder();
    return folder ? *folder / "Kestomar.lock" : std::filesystem::path();
}

SingleInstance::SingleInstance() {
    const std::filesystem::path path = lockPath();
    if (path.empty()) return;  // no temporary folder at all: run regardless
    std::string reason;
    const int fd = openLockFile(path, O_RDWR | O_CREAT, reason);
    if (fd < 0) {
        // A file we may not make (a read-only runtime folder) locks nothing: run regardless.
        if (!reason.empty()) error_ = "cannot lock " + path.string() + ": " + reason;
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        otherRuns_ = errno == EWOULDBLOCK;
        ::close(fd);
        return;
    }
    fd_ = fd;
    publishWindow(0);
}

SingleInstance::~SingleInstance() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
}

unsigned long SingleInstance::otherWindow() const {
    std::string ignored;
    const int fd = openLockFile(lockPath(), O_RDONLY, ignored);
    if (fd < 0) return 0;
    char text[32] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return 0;
    return std::strtoul(text, nullptr, 10);
}

void SingleInstance::publishWindow(unsigned long windowId) {
    if (fd_ < 0) return;
    const std::string text = std::to_string(windowId) + "\n";
    if (::ftruncate(fd_, 0) == 0) {
        const ssize_t written = ::pwrite(fd_, text.data(), text.size(), 0);
        (void)written;  // a second start that reads no id just raises nothing
    }
}

}  // namespace app
