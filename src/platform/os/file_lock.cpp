#include "platform/os/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// Takes the lock on an open descriptor, which is closed when it cannot: the descriptor, or -1.
int lockOrClose(int fd, bool wait) {
    if (fd < 0) return -1;
    while (::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& path)
    : fd_(lockOrClose(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600), true)) {}

FileLock::~FileLock() {
    // Closing the descriptor releases the lock.
    if (fd_ >= 0) ::close(fd_);
}

FolderLock::FolderLock(const std::filesystem::path& folder, Wait wait) : FolderLock(openToLock(folder), wait) {}

int FolderLock::openToLock(const std::filesystem::path& folder) {
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

FolderLock::FolderLock(int opened, Wait wait) : fd_(lockOrClose(opened, wait == Wait::Yes)) {}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
