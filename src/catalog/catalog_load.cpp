#include "catalog/catalog_load.h"

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalog/folder_scan.h"
#include "catalog/library_links.h"
#include "catalog/library_version.h"
#include "catalog/sound_measures.h"
#include "model/json_depth.h"
#include "platform/os/paths.h"

namespace km {

namespace fs = std::filesystem;

namespace {

// What the user said about imported sounds, by file name.
struct ImportedSounds {
    std::set<std::string> confirmed;
    std::map<std::string, std::vector<std::string>> genres;
};

// The folder's canonical form as far as it exists, without a trailing separator.
fs::path comparableFolder(const fs::path& folder) {
    std::error_code ec;
    fs::path result = fs::weakly_canonical(folder, ec);
    if (ec) result = folder;
    result = result.lexically_normal();
    if (!result.has_filename() && result.has_relative_path()) result = result.parent_path();
    return result;
}

bool sameFolder(const fs::path& a, const fs::path& b) { return comparableFolder(a) == comparableFolder(b); }

// An unreadable or malformed list counts as no list.
ImportedSounds readImportedSounds(const fs::path& mySoundsFolder, const Rules& rules) {
    ImportedSounds imported;
    std::string text;
    if (!readFileLimited(mySoundsFolder / kImportedSoundsFile, text, kImportedSoundsMaxBytes) || !withinJsonDepth(text))
        return imported;
    const nlohmann::json list = nlohmann::json::parse(text, nullptr, false, false);
    if (!list.is_array()) return imported;
    for (const nlohmann::json& element : list) {
        if (!element.is_object()) continue;
        const auto file = element.find("file");
        if (file == element.end() || !file->is_string()) continue;
        const std::string& name = file->get_ref<const std::string&>();
        const auto confirmed = element.find("confirmed");
        if (confirmed != element.end() && confirmed->is_boolean() && confirmed->get<bool>()) imported.confirmed.insert(name);
        const auto genres = element.find("genres");
        if (genres == element.end() || !genres->is_array()) continue;
        std::vector<std::string> known;
        for (const nlohmann::json& genre : *genres) {
            if (genre.is_string() && rules.findStyle(genre.get_ref<const std::string&>()) != nullptr)
                known.push_back(genre.get<std::string>());
        }
        imported.genres[name] = std::move(known);  // a later element replaces an earlier one
    }
    return imported;
}

void applyImportedSounds(Catalog& catalog, const ImportedSounds& imported) {
    for (Sample& entry : catalog.entries) {
        if (!entry.own_sound) continue;
        const std::string name = platform::pathToUtf8(entry.path.filename());
        if (imported.confirmed.count(name) != 0) entry.confirmed = true;
        if (const auto genres = imported.genres.find(name); genres != imported.genres.end()) {
            entry.genres = genres->second;
            entry.genres_only = true;  // an empty list allows no genre at all
        }
    }
}

void checkInventory(Catalog& catalog, const Rules& rules) {
    for (const auto& [category, groups] : rules.inventory) {
        for (const auto& [group, expected] : groups) {
            const std::int32_t found = catalog.group_counts[group];
            if (found != expected)
                catalog.inventory_notes.push_back(group + " expected " + std::to_string(expected) + ", found " +
                                                  std::to_string(found));
        }
    }
    if (rules.libraryVersion > 2 && catalog.legacy_hidden_count != rules.legacyHiddenTotal)
        catalog.inventory_notes.push_back("Legacy expected " + std::to_string(rules.legacyHiddenTotal) + " hidden, found " +
                                          std::to_string(catalog.legacy_hidden_count));
}

}  // namespace

std::shared_ptr<Catalog> loadCatalog(const fs::path& libraryFolder, const Rules& baseRules,
                                     const fs::path& mySoundsFolder) {
    return loadCatalog(libraryFolder, baseRules, mySoundsFolder, soundMeasuresPath());
}

std::shared_ptr<Catalog> loadCatalog(const fs::path& libraryFolder, const Rules& baseRules,
                                     const fs::path& mySoundsFolder, const fs::path& measuresFile) {
    return loadCatalog(libraryFolder, baseRules, mySoundsFolder, measuresFile, 0);
}

std::shared_ptr<Catalog> loadCatalog(const fs::path& libraryFolder, const Rules& baseRules,
                                     const fs::path& mySoundsFolder, const fs::path& measuresFile,
                                     unsigned threads) {
    const auto start = std::chrono::steady_clock::now();
    auto catalog = std::make_shared<Catalog>();
    catalog->library_folder = libraryFolder;

    const Rules& rules = rulesForLibraryVersion(libraryVersionOf(libraryFolder), baseRules);
    catalog->library_version = catalogVersionOf(rules);
    const std::vector<std::string> bankNames = rules.allGroups();

    SoundMeasures measures;
    SoundMeasures* const kept = measuresFile.empty() ? nullptr : &measures;
    if (kept != nullptr) measures.read(measuresFile, {libraryFolder, mySoundsFolder});
    scanSoundFolder(*catalog, libraryFolder, bankNames, rules, ScanKind::library, kept, threads);
    if (!mySoundsFolder.empty() && !sameFolder(mySoundsFolder, libraryFolder)) {
        scanSoundFolder(*catalog, mySoundsFolder, bankNames, rules, ScanKind::mySounds, kept, threads);
        applyImportedSounds(*catalog, readImportedSounds(mySoundsFolder, rules));
    }
    catalog->scanned_count = static_cast<std::int32_t>(catalog->entries.size());
    checkInventory(*catalog, rules);
    catalog->releasePcm();
    catalog->finishIndex();
    if (kept != nullptr) {
        std::string ignored;  // only a shortcut: the next load measures again
        measures.writeIfChanged(measuresFile, ignored);
    }

    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    catalog->load_seconds = static_cast<double>(elapsed.count()) / 1e9;
    return catalog;
}

}  // namespace km
