// Status queries that never throw: a missing file, a folder without access or a broken link
// is an answer ("no"), not an exception.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

namespace platform {

bool isRegularFile(const std::filesystem::path& path);  // following symbolic links
bool isDirectory(const std::filesystem::path& path);    // following symbolic links
bool isSymlink(const std::filesystem::path& path);      // the entry itself
// A directory (following symbolic links) with at least one entry in it.
bool isNonEmptyDirectory(const std::filesystem::path& path);

// Size of a regular file, following symbolic links; none for anything else or on error.
std::optional<std::uint64_t> fileSize(const std::filesystem::path& path);

// One entry as it is itself (a link is not followed), from a single status query: its type, its
// size in bytes and its last-write time in nanoseconds since 1970-01-01 UTC.
struct EntryStatus {
    std::filesystem::file_type type = std::filesystem::file_type::none;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
};
// False with `error` set when the entry cannot be read.
bool entryStatus(const std::filesystem::path& path, EntryStatus& status, std::error_code& error);
// The same for `name` in the open folder `folder` (AT_FDCWD: a path), through a symbolic link
// when `followLink` is set.
bool entryStatusAt(int folder, const char* name, bool followLink, EntryStatus& status, std::error_code& error);

// Where a chain of symbolic links at `path` ends (`path` itself when it is no link), the target
// need not exist: a relative link is taken from its own folder. None after 40 links (a loop).
std::optional<std::filesystem::path> followLinks(const std::filesystem::path& path);

// The absolute path with every symbolic link, "." and ".." resolved; none when it does not exist.
std::optional<std::filesystem::path> canonicalPath(const std::filesystem::path& path);

// Whether two paths name one file: by device and inode where both exist (through links, hard
// links and bind mounts), else by the device and inode of the nearest folder above that exists
// and the names below it, so two paths to a file not made yet through a bind mount are one.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);
// Whether `path` names `folder` or anything below it (sameFile on it and each folder above it).
bool isWithin(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace platform
