#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/os/file_io.h"
#include "platform/os/temp_dir.h"

namespace app {

namespace {

constexpr const char* kLockName = "Kestomar.lock";

// Opens the lock file without blocking (a FIFO would wait for a writer) and without following a
// link; -1 unless it is a regular file, with `notAFile` set when something else stands at the
// path and `reason` saying why.
int openLockFile(const std::filesystem::path& path, int flags, std::string& reason, bool& notAFile) {
    notAFile = false;
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    const int openError = errno;
    struct stat st {};
    if (fd < 0) {
        reason = std::error_code(openError, std::generic_category()).message();
        if (::lstat(path.c_str(), &st) != 0) return -1;
        notAFile = S_ISLNK(st.st_mode) || platform::notAFile(st.st_mode);
        if (S_ISLNK(st.st_mode)) reason = "is a symbolic link";
        else if (notAFile) reason = platform::notAFile(st.st_mode).message();
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        notAFile = true;
        reason = platform::notAFile(st.st_mode).message();
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool SingleInstance::tryPlace(const std::filesystem::path& path, std::string& why) {
    bool notAFile = false;
    std::string reason;
    int fd = openLockFile(path, O_RDWR | O_CREAT, reason, notAFile);
    // A lock file that cannot be written (read-only, a running program's) still tells whether it
    // is held: flock needs no write access. Only one that cannot be opened at all moves the lock.
    if (fd < 0 && !notAFile) {
        std::string readOnlyReason;
        fd = openLockFile(path, O_RDONLY, readOnlyReason, notAFile);
        if (notAFile) reason = readOnlyReason;
    }
    if (fd < 0) {
        if (notAFile) error_ = "cannot lock " + path.string() + ": " + reason;
        why = "cannot open " + path.string() + ": " + reason;
        return notAFile;  // a thing planted there ends the search: the start stops
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int lockError = errno;
        ::close(fd);
        if (lockError != EWOULDBLOCK) {
            why = "cannot lock " + path.string() + ": " + std::error_code(lockError, std::generic_category()).message();
            return false;
        }
        otherRuns_ = true;
    } else {
        fd_ = fd;
    }
    path_ = path;
    publishWindow(0);
    return true;
}

SingleInstance::SingleInstance() {
    std::string why;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        if (tryPlace(std::filesystem::path(runtime) / kLockName, why)) return;
    } else {
        why = "XDG_RUNTIME_DIR is not set";
    }
    // As when another user holds the private folder's name: the next place every start finds.
    const auto folder = platform::privateTempFolder();
    std::string next = "no private temporary folder";
    if (folder && tryPlace(*folder / kLockName, next)) return;
    warning_ = "running without the single-instance lock: " + why + "; " + next;
}

SingleInstance::~SingleInstance() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
}

unsigned long SingleInstance::otherWindow() const {
    if (path_.empty()) return 0;
    std::string ignored;
    bool notAFile = false;
    const int fd = openLockFile(path_, O_RDONLY, ignored, notAFile);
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
