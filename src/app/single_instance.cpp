#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/os/temp_dir.h"

namespace app {

std::filesystem::path SingleInstance::lockPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return std::filesystem::path(runtime) / "Kestomar.lock";
    const auto folder = platform::privateTempFolder();
    return folder ? *folder / "Kestomar.lock" : std::filesystem::path();
}

SingleInstance::SingleInstance() {
    const std::filesystem::path path = lockPath();
    if (path.empty()) return;  // nowhere to lock: run regardless
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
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
    const int fd = ::open(lockPath().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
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
