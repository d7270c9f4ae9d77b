// Building a catalog from the library folder and the user's My Sounds: the rulebook for the
// library's edition, both scans, the user's confirmations and genre limits from "imported.json",
// the inventory check, and the release of every sound's audio.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "catalog/catalog.h"
#include "rules/rules.h"

namespace km {

constexpr std::string_view kImportedSoundsFile = "imported.json";
// "imported.json" lists the user's imports; a file this size is no such list.
constexpr std::uint64_t kImportedSoundsMaxBytes = 64ull * 1024 * 1024;

// Never null. `rules` is the process-wide base rulebook; `mySoundsFolder` may be empty. Bad
// files, links problems and a bad "imported.json" become the catalog's texts and counters.
// Unchanged sounds take their measures from the file of soundMeasuresPath().
std::shared_ptr<Catalog> loadCatalog(const std::filesystem::path& libraryFolder, const Rules& rules,
                                     const std::filesystem::path& mySoundsFolder);
// The same with the measures kept in `measuresFile`; an empty path keeps none. The file is only
// a shortcut: an unusable one is measured anew and a failed write is ignored.
std::shared_ptr<Catalog> loadCatalog(const std::filesystem::path& libraryFolder, const Rules& rules,
                                     const std::filesystem::path& mySoundsFolder,
                                     const std::filesystem::path& measuresFile);
// The same reading and measuring the sounds on up to `threads` threads (0: every core, as the
// other forms do); the catalog is the same for any number.
std::shared_ptr<Catalog> loadCatalog(const std::filesystem::path& libraryFolder, const Rules& rules,
                                     const std::filesystem::path& mySoundsFolder,
                                     const std::filesystem::path& measuresFile, unsigned threads);

}  // namespace km
