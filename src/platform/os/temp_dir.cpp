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

std::string ownName() { return "kestomar-" + std::to_string(::geteuid()); }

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

// The folder `folder`, made when missing; none unless it is ours (its mode then tightened).
std::optional<fs::path> ownFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) return std::nullopt;
    if (!ownAndTighten(folder)) return std::nullopt;
    return folder;
}

// The first by name of our "kestomar-<uid>-XXXXXX" folders in the temporary folder, so that
// every process of this user finds the same one.
std::optional<fs::path> firstSuffixed(const fs::path& temp) {
    const std::string prefix = ownName() + "-";
    std::optional<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator it(temp, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) continue;
        if ((!found || it->path() < *found) && ownAndTighten(it->path())) found = it->path();
    }
    return found;
}

// One of those folders, made when there is none.
std::optional<fs::path> suffixedFolder(const fs::path& temp) {
    if (auto folder = firstSuffixed(temp)) return folder;
    std::string pattern = (temp / (ownName() + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    // Another process may have made one at the same moment: the first is everyone's choice.
    return firstSuffixed(temp);
}

}  // namespace

std::optional<fs::path> privateTempFolder() {
    const fs::path temp = systemTempFolder();
    if (auto folder = ownFolder(temp / ownName())) return folder;
    // The usual name is taken (another user made it first): a folder no one else can make.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        if (auto folder = ownFolder(fs::path(runtime) / "kestomar")) return folder;
    }
    return suffixedFolder(temp);
}

std::optional<fs::path> privateTempSubfolder(std::string_view name) {
    if (!isPlainName(name)) return std::nullopt;
    const std::optional<fs::path> parent = privateTempFolder();
    if (!parent) return std::nullopt;
    return ownFolder(*parent / fs::path(std::string(name)));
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
