#include "platform/os/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kPrivateFolderMode = 0700;
constexpr int kFileNameAttempts = 100;

fs::path systemTempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    if (tmp && tmp[0] == '/') return fs::path(tmp);
    return fs::path("/tmp");
}

// A single entry name: nothing that could lead out of the private folder.
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Checks the folder through a descriptor, so a link swapped in after the check cannot redirect us.
bool ownAndTighten(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    if (ok && (st.st_mode & 0777) != kPrivateFolderMode) ok = ::fchmod(fd, kPrivateFolderMode) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

std::optional<fs::path> privateTempFolder() {
    const fs::path folder = systemTempFolder() / ("kestomar-" + std::to_string(::geteuid()));
    if (::mkdir(folder.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) return std::nullopt;
    if (!ownAndTighten(folder)) return std::nullopt;
    return folder;
}

std::optional<fs::path> privateTempSubfolder(std::string_view name) {
    if (!isPlainName(name)) return std::nullopt;
    const std::optional<fs::path> parent = privateTempFolder();
    if (!parent) return std::nullopt;
    const fs::path folder = *parent / fs::path(std::string(name));
    if (::mkdir(folder.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) return std::nullopt;
    if (!ownAndTighten(folder)) return std::nullopt;
    return folder;
}

std::optional<fs::path> createPrivateTempFile(std::string_view stem, std::string_view extension,
                                              OutputFile& file) {
    static std::atomic<unsigned> counter{0};
    // The name must stay a name: no separator may lead it out of the private folder.
    for (std::string_view part : {stem, extension}) {
        if (part.find('/') != std::string_view::npos || part.find('\0') != std::string_view::npos) return std::nullopt;
    }
    const std::optional<fs::path> folder = privateTempFolder();
    if (!folder) return std::nullopt;
    for (int attempt = 0; attempt < kFileNameAttempts; ++attempt) {
        std::string name(stem);
        name += "-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
        name += extension;
        fs::path path = *folder / name;
        if (file.createExclusive(path, 0600)) return path;
        if (file.error() != std::errc::file_exists) return std::nullopt;
    }
    return std::nullopt;
}

bool createPrivateWorkFolder(std::string_view name, fs::path& folder, std::error_code& error) {
    if (!isPlainName(name)) {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    const std::optional<fs::path> parent = privateTempFolder();
    if (!parent) {
        error = std::make_error_code(std::errc::permission_denied);
        return false;
    }
    const fs::path path = *parent / std::string(name);
    if (::mkdir(path.c_str(), kPrivateFolderMode) != 0) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    folder = path;
    error.clear();
    return true;
}

}  // namespace platform
