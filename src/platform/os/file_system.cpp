#include "platform/os/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "platform/os/folder_walk.h"

namespace platform {

namespace fs = std::filesystem;

bool isRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::status(path, ec));
}

bool isDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(fs::status(path, ec));
}

bool isSymlink(const fs::path& path) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(path, ec));
}

bool isNonEmptyDirectory(const fs::path& path) {
    if (path.empty()) return false;
    FolderListing listing;
    std::string_view name;
    fs::file_type type = fs::file_type::none;
    std::error_code ec;
    return listing.open(AT_FDCWD, path.c_str(), true, ec) && listing.next(name, type, ec);
}

std::optional<std::uint64_t> fileSize(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::status(path, ec))) return std::nullopt;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    return static_cast<std::uint64_t>(size);
}

bool entryStatus(const fs::path& path, EntryStatus& status, std::error_code& error) {
    return entryStatusAt(AT_FDCWD, path.c_str(), false, status, error);
}

bool entryStatusAt(int folder, const char* name, bool followLink, EntryStatus& status, std::error_code& error) {
    struct stat st {};
    if (::fstatat(folder, name, &st, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    error.clear();
    switch (st.st_mode & S_IFMT) {
        case S_IFREG: status.type = fs::file_type::regular; break;
        case S_IFDIR: status.type = fs::file_type::directory; break;
        case S_IFLNK: status.type = fs::file_type::symlink; break;
        case S_IFBLK: status.type = fs::file_type::block; break;
        case S_IFCHR: status.type = fs::file_type::character; break;
        case S_IFIFO: status.type = fs::file_type::fifo; break;
        case S_IFSOCK: status.type = fs::file_type::socket; break;
        default: status.type = fs::file_type::unknown; break;
    }
    status.size = static_cast<std::uint64_t>(st.st_size);
    status.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return true;
}

std::optional<fs::path> followLinks(const fs::path& path) {
    constexpr int kMaxLinks = 40;  // as the kernel's own limit
    fs::path at = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(at, ec))) return at;
        const fs::path target = fs::read_symlink(at, ec);
        if (ec) return std::nullopt;
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    return std::nullopt;
}

std::optional<fs::path> canonicalPath(const fs::path& path) {
    std::error_code ec;
    fs::path result = fs::canonical(path, ec);
    if (ec) return std::nullopt;
    return result;
}

namespace {

// Where a path leads: the end of its links, absolute, with "." and ".." and the links of the part
// that exists resolved; none for a loop of links.
std::optional<fs::path> placeOf(const fs::path& path) {
    const std::optional<fs::path> last = followLinks(path);
    if (!last) return std::nullopt;
    std::error_code ec;
    fs::path place = fs::weakly_canonical(fs::absolute(*last, ec), ec);
    if (ec) return std::nullopt;
    return place.has_filename() ? place : place.parent_path();  // "folder/" is "folder"
}

}  // namespace

bool sameFile(const fs::path& a, const fs::path& b) {
    struct stat atA {}, atB {};
    const bool hasA = ::stat(a.c_str(), &atA) == 0;
    const bool hasB = ::stat(b.c_str(), &atB) == 0;
    if (hasA || hasB) return hasA && hasB && atA.st_dev == atB.st_dev && atA.st_ino == atB.st_ino;
    const std::optional<fs::path> placeA = placeOf(a), placeB = placeOf(b);
    return placeA && placeB && *placeA == *placeB;
}

bool isWithin(const fs::path& path, const fs::path& folder) {
    const std::optional<fs::path> place = placeOf(path);
    if (!place) return false;
    for (fs::path at = *place;; at = at.parent_path()) {
        if (sameFile(at, folder)) return true;
        if (at == at.parent_path()) return false;
    }
}

}  // namespace platform
