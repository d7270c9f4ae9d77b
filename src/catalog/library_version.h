// The edition of a sound library folder (its library version, 1..99) and the rulebook that goes
// with it: the base rules, or their library-3 variant for libraries of version 3 and above.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "rules/rules.h"

namespace km {

class Catalog;

constexpr std::string_view kLibraryMarkerFile = "library.json";
constexpr std::string_view kLibraryMarkerProduct = "kestomar-library";
constexpr std::int32_t kLowestLibraryVersion = 1;
constexpr std::int32_t kHighestLibraryVersion = 99;
// A marker is a few lines; anything larger is not one.
constexpr std::uint64_t kLibraryMarkerMaxBytes = 1024 * 1024;

// The folder's library version: its "library.json" marker when that is a usable one, else the
// kick folders of the older layouts, else 1. Never throws; a malformed marker counts as none.
std::int32_t libraryVersionOf(const std::filesystem::path& folder);

// The library-3 variant for version 3 and above when the rules have one, else `base`.
const Rules& rulesForLibraryVersion(std::int32_t version, const Rules& base);

// The catalog version (2 or 3) of a catalog read with `rules`.
std::int32_t catalogVersionOf(const Rules& rules);

// The rules to use with a loaded catalog, a reference into the process-wide rulebook.
const Rules& rulesForCatalog(const Catalog& catalog);
const Rules& rulesForCatalog(const Catalog& catalog, const Rules& base);

}  // namespace km
