#include "catalog/catalog_load.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalog/folder_scan.h"
#include "catalog/library_links.h"
#include "catalog/library_version.h"
#include "catalog/sound_measures.h"
#include "model/json_depth.h"
#include "platform/os/job_stop.h"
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

// My Sounds' list read as it streams: each record's "file", "confirmed" and the known names of its
// "genres" are taken, and nothing else of the text is kept (a tree of a list of 64 MB of numbers
// took some 20 times its size). Where a parsed list would take the last of two equal names in a
// record, so does this; a text that is no list, or no JSON, gives nothing.
class ImportedListReader : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit ImportedListReader(const Rules& rules) : rules_(rules) {}

    // The sounds the list gives, or nothing when the text is no list.
    ImportedSounds read(std::string_view text) {
        if (!nlohmann::json::sax_parse(text.begin(), text.end(), this) || !isList_) return {};
        return std::move(read_);
    }

    bool null() override { return value(); }
    bool boolean(bool v) override {
        if (depth_ == 2 && member_ == "confirmed") record_.confirmed = v;
        return value();
    }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t& v) override {
        if (depth_ == 2 && member_ == "file") {
            record_.file = std::move(v);
            record_.hasFile = true;
        } else if (depth_ == 3 && inGenres_ && rules_.findStyle(v) != nullptr && !listed(record_.genres, v)) {
            record_.genres.push_back(std::move(v));
        }
        return value();
    }
    bool binary(binary_t&) override { return value(); }

    bool start_object(std::size_t) override {
        if (depth_ == 0) return false;  // no list
        if (depth_ == 1) record_ = Record{};
        ++depth_;
        return true;
    }
    bool end_object() override {
        if (--depth_ == 1) take(record_);
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth_ == 0) isList_ = true;
        if (depth_ == 2 && member_ == "genres") {
            inGenres_ = true;
            record_.hasGenres = true;
        }
        ++depth_;
        return true;
    }
    bool end_array() override {
        if (--depth_ == 2) inGenres_ = false;
        return true;
    }
    bool key(string_t& name) override {
        if (depth_ != 2) return true;
        member_ = std::move(name);
        // A later member of the same name replaces an earlier one.
        if (member_ == "file") record_.hasFile = false;
        if (member_ == "confirmed") record_.confirmed = false;
        if (member_ == "genres") {
            record_.hasGenres = false;
            record_.genres.clear();
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    struct Record {
        std::string file;
        bool hasFile = false;  // the last "file" is a text
        bool confirmed = false;
        bool hasGenres = false;  // the last "genres" is a list
        std::vector<std::string> genres;
    };

    // A plain value: a document of one is no list.
    bool value() const { return depth_ > 0; }

    // A genre is kept once however often a record repeats it, so a record holds at most the
    // rulebook's styles (one genre 11 million times took 609 MB) and the walk stays short.
    static bool listed(const std::vector<std::string>& genres, const std::string& genre) {
        return std::find(genres.begin(), genres.end(), genre) != genres.end();
    }

    void take(Record& record) {
        if (!record.hasFile) return;
        if (record.confirmed) read_.confirmed.insert(record.file);
        if (record.hasGenres) read_.genres[record.file] = std::move(record.genres);  // a later record replaces one before
    }

    const Rules& rules_;
    // 1: in the list; 2: in a record; 3: in a value of a record (its genres among them).
    int depth_ = 0;
    bool isList_ = false;
    bool inGenres_ = false;
    std::string member_;
    Record record_;
    ImportedSounds read_;
};

// An unreadable or malformed list counts as no list.
ImportedSounds readImportedSounds(const fs::path& mySoundsFolder, const Rules& rules) {
    std::string text;
    if (!readFileLimited(mySoundsFolder / kImportedSoundsFile, text, kImportedSoundsMaxBytes) || !withinJsonDepth(text))
        return {};
    return ImportedListReader(rules).read(text);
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
        platform::throwIfJobStopped();
        applyImportedSounds(*catalog, readImportedSounds(mySoundsFolder, rules));
    }
    catalog->scanned_count = static_cast<std::int32_t>(catalog->entries.size());
    // Each stage after the scans is quick for its sounds, and asks the stop flag before it starts.
    platform::throwIfJobStopped();
    checkInventory(*catalog, rules);
    catalog->releasePcm();
    platform::throwIfJobStopped();
    catalog->finishIndex();
    platform::throwIfJobStopped();
    if (kept != nullptr) {
        std::string ignored;  // only a shortcut: the next load measures again
        measures.writeIfChanged(measuresFile, ignored);
    }

    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    catalog->load_seconds = static_cast<double>(elapsed.count()) / 1e9;
    return catalog;
}

}  // namespace km
