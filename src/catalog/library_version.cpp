/*
 * Works out which edition of the sound library a folder holds and picks the rulebook to match. A
 * usable marker file decides alone; without one, the names of the kick folders do, and a folder
 * that shows neither counts as version 1. The marker reader returns 0 for "unusable", which cannot
 * be mistaken for a version because clamping starts at 1. The number then selects between the base
 * rules and their library-3 variant.
 */
#include "catalog/library_version.h"

#include <fcntl.h>

#include <algorithm>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "model/ascii.h"
#include "model/json_depth.h"
#include "catalog/catalog.h"
#include "catalog/library_links.h"
#include "platform/os/file_system.h"
#include "platform/os/folder_walk.h"
#include "platform/os/job_stop.h"
#include "rules/rulebook.h"

namespace km {

namespace fs = std::filesystem;

namespace {

// Kick family folders of the older layouts that tell the edition apart.
constexpr std::string_view kKickFolder = "Kick";
constexpr std::string_view kLibrary3KickFamilies[] = {"Kick World", "Kick Bass"};
constexpr std::string_view kLibrary2KickFamily = "Kick Big Room";

// A number out of range is pulled to the nearest bound rather than refused: 0 and -5 give 1, 250
// gives 99.
std::int32_t clampVersion(std::int64_t value) {
    if (value < kLowestLibraryVersion) return kLowestLibraryVersion;
    if (value > kHighestLibraryVersion) return kHighestLibraryVersion;
    return static_cast<std::int32_t>(value);
}

// The version a marker file states, or 0 when there is no usable marker.
std::int32_t markerVersion(const fs::path& folder) {
    std::string text;
    if (!readFileLimited(folder / kLibraryMarkerFile, text, kLibraryMarkerMaxBytes) || !withinJsonDepth(text)) return 0;
    // With exceptions off, malformed text yields a discarded value, which the object test below
    // turns into 0.
    const nlohmann::json marker = nlohmann::json::parse(text, nullptr, false, false);
    if (!marker.is_object()) return 0;
    const auto product = marker.find("product");
    if (product == marker.end() || !product->is_string() || product->get_ref<const std::string&>() != kLibraryMarkerProduct)
        return 0;
    const auto library = marker.find("library");
    if (library == marker.end()) return 0;
    // The parser stores non-negative integers as unsigned, so a usual marker takes this branch.
    // The upper bound is compared before the cast because a value above the signed range would
    // turn negative and clamp to 1 instead of 99.
    if (library->is_number_unsigned()) {
        const auto value = library->get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(kHighestLibraryVersion) ? kHighestLibraryVersion
                                                                           : clampVersion(static_cast<std::int64_t>(value));
    }
    if (library->is_number_integer()) return clampVersion(library->get<std::int64_t>());
    // A fraction or a string, such as 3.0 or "3", is no version, so the folder layout decides.
    return 0;
}

// Sub-folders of `parent` whose names match `name` in any ASCII case (following links). A folder of
// a million entries is listed with a look at the stop flag at each (decision D63).
template <typename Visit>
void forEachFolderNamed(const fs::path& parent, std::string_view name, Visit visit) {
    platform::FolderListing listing;
    std::error_code ec;
    // A folder that cannot be opened is treated like one with no match.
    if (!listing.open(AT_FDCWD, parent.c_str(), true, ec)) return;
    std::string_view entry;
    fs::file_type type = fs::file_type::none;
    while (listing.next(entry, type, ec)) {
        platform::throwIfJobStopped();
        if (!equalsIgnoringAsciiCase(entry, name)) continue;
        const fs::path folder = parent / entry;
        if (platform::isDirectory(folder)) visit(folder);
    }
}

bool hasFolderNamed(const fs::path& parent, std::string_view name) {
    bool found = false;
    forEachFolderNamed(parent, name, [&](const fs::path&) { found = true; });
    return found;
}

// The edition told by the kick family folders, or 1.
std::int32_t layoutVersion(const fs::path& folder) {
    std::int32_t version = kLowestLibraryVersion;
    // On a case-sensitive file system "Kick" and "KICK" can both exist; taking the maximum makes
    // the result independent of the listing order.
    forEachFolderNamed(folder, kKickFolder, [&](const fs::path& kicks) {
        for (const std::string_view family : kLibrary3KickFamilies) {
            if (hasFolderNamed(kicks, family)) version = std::max(version, 3);
        }
        if (hasFolderNamed(kicks, kLibrary2KickFamily)) version = std::max(version, 2);
    });
    return version;
}

}  // namespace

std::int32_t libraryVersionOf(const fs::path& folder) {
    if (folder.empty() || !platform::isDirectory(folder)) return kLowestLibraryVersion;
    if (const std::int32_t version = markerVersion(folder); version > 0) return version;
    return layoutVersion(folder);
}

const Rules& rulesForLibraryVersion(std::int32_t version, const Rules& base) {
    return version > 2 && base.library3 ? *base.library3 : base;
}

// Folds the rules' library version into two catalog forms: 2 gives 2, while 3 and 4 both give 3.
std::int32_t catalogVersionOf(const Rules& rules) { return rules.libraryVersion > 2 ? 3 : 2; }

const Rules& rulesForCatalog(const Catalog& catalog) { return rulesForCatalog(catalog, rules()); }

const Rules& rulesForCatalog(const Catalog& catalog, const Rules& base) {
    return rulesForLibraryVersion(catalog.library_version, base);
}

}  // namespace km
