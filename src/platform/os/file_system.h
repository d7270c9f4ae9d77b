// Status queries that never throw: a missing file, a folder without access or a broken link
// is an answer ("no"), not an exception.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

bool isRegularFile(const std::filesystem::path& path);  // following symbolic links
bool isDirectory(const std::filesystem::path& path);    // following symbolic links
bool isSymlink(const std::filesystem::path& path);      // the entry itself

// Size of a regular file, following symbolic links; none for anything else or on error.
std::optional<std::uint64_t> fileSize(const std::filesystem::path& path);

// The absolute path with every symbolic link, "." and ".." resolved; none when it does not exist.
std::optional<std::filesystem::path> canonicalPath(const std::filesystem::path& path);

}  // namespace platform
