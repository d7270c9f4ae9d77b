// File paths as the system hands them around: UTF-8 text in and out of std::filesystem::path.
// On Linux a path is its bytes, so the conversions are exact for any name, valid UTF-8 or not.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string pathToUtf8(const std::filesystem::path& path);

// True for a folder named by text from elsewhere (a state, the preferences) that may be used:
// an absolute path with no NUL byte. The system would read a relative path from the host's
// working folder and a path with a NUL cut short at it, so either is no folder at all.
bool isWholeAbsolutePath(const std::filesystem::path& path);

// True when `path` lies below `folder`, comparing whole components (so "/lib2" is not inside
// "/lib"). Pass canonical paths: no "..", no symbolic links, no trailing separators.
bool isInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace platform
