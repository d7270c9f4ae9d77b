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

// What a path names as the system tells entries apart: an entry there by its device and inode
// (through links), a name not there yet by the nearest folder above it that is, and the names below
// it. Two paths through a bind mount (one folder seen at two places) come out the same.
struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string below;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> identityOf(const fs::path& path, int depth = 0) {
    constexpr int kMostNames = 4096;  // no path names more folders
    struct stat entry {};
    if (::stat(path.c_str(), &entry) == 0) return Identity{std::uint64_t(entry.st_dev), std::uint64_t(entry.st_ino), {}};
    if (depth > kMostNames) return std::nullopt;
    const std::optional<fs::path> last = followLinks(path);  // a link that leads nowhere yet: where it leads
    if (!last) return std::nullopt;
    fs::path at = last->lexically_normal();
    if (!at.has_filename()) at = at.parent_path();  // "folder/" is "folder"
    const fs::path name = at.filename();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    const fs::path parent = at.has_parent_path() ? at.parent_path() : fs::path(".");
    std::optional<Identity> identity = identityOf(parent, depth + 1);
    if (identity) identity->below += "/" + name.native();
    return identity;
}

}  // namespace

bool sameFile(const fs::path& a, const fs::path& b) {
    const std::optional<Identity> ofA = identityOf(a), ofB = identityOf(b);
    return ofA && ofB && *ofA == *ofB;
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
