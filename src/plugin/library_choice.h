// Which sound library a new instance loads: the stored folder, the user's library or the
// system-wide one, whichever is usable and newest, with ties going to the user's choice.
#pragma once

#include <filesystem>
#include <string>

namespace km {

// A folder is usable when it is a directory (links followed) with something in it: one look at
// its first entry, cheap enough to ask once a second. An unmounted mount point, an unplugged
// disk and a link loop are not usable, nor is a relative path or one holding a NUL
// (platform::isWholeAbsolutePath); the load tells about a folder of files it cannot use.
bool isUsableLibraryFolder(const std::filesystem::path& folder);

// The folder to load (UTF-8). `stored` is the preferences' folder (may be empty); `systemLibrary`
// and `userLibrary` are the two standard places. Falls back to the user library's path even when
// it does not exist, so the loader finds no sounds rather than another folder.
std::string chooseLibraryFolder(const std::string& stored, const std::filesystem::path& systemLibrary,
                                const std::filesystem::path& userLibrary);

}  // namespace km
