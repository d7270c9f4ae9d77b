// Libraries that hold far more than sounds, as a user's folder may: the demo library copied beside
// many files that are no sound, with long paths, or many empty folders. Benchmarks make them large;
// tests make them small.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace kmtest {

// The demo library of edition 3 copied into `folder` (made).
void copyDemoLibrary(const std::filesystem::path& folder);

// `count` empty files in one folder below `library`, deep enough that every path is `pathBytes`
// long (2,900 by default; longer than the system takes whole is fine) while each name stays under
// the system's 255 bytes, named with `extension`: ".txt", or ".wav" for files named like sounds
// that are none. The folder they are in. Called again, it adds to the same folder.
std::filesystem::path addOtherFiles(const std::filesystem::path& library, std::int64_t count,
                                    std::size_t pathBytes = 2900, std::string_view extension = ".txt");

// `count` empty folders below `library`/empty, a thousand in each of their parents.
void addEmptyFolders(const std::filesystem::path& library, std::int64_t count);

}  // namespace kmtest
