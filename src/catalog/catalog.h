// The sound library in memory: every sound the generator and the editor may use, with the
// counters and texts that tell how the library folder matched the rulebook. Built once on the
// library loader thread, then shared read-only (shared pointers to const) by every plug-in
// instance of the process; only its sample store changes afterwards, under the store's own lock.
// Empty, the same record stands for a missing library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalog/sample.h"

namespace km {

class PcmStore;

// The catalog version of a library of version 1 or 2 (library 3 and newer read as 3).
constexpr std::int32_t kDefaultCatalogVersion = 2;

class Catalog : public std::enable_shared_from_this<Catalog> {
public:
    Catalog();
    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;

    // Library sounds, then My Sounds, each in scan order, then indexed sounds; an entry's
    // position is its index for every query.
    std::vector<Sample> entries;
    std::int32_t scanned_count = 0;                   // entries after both scans
    std::map<std::string, std::int32_t> group_counts;  // library sounds per group
    std::vector<std::string> inventory_notes;         // "Clap_Main expected 79, found 78"
    std::vector<std::string> unplaced;                // library files filed under no group
    std::vector<std::string> warnings;                // links problems, unreadable files, refused sounds
    std::int32_t skipped_count = 0;                   // folder entries the scans could not read
    std::int32_t my_sounds_count = 0;
    std::vector<std::string> scan_notes;              // notes on single files
    std::int32_t legacy_placed_count = 0;
    std::int32_t legacy_hidden_count = 0;
    double load_seconds = 0.0;
    std::filesystem::path library_folder;
    std::int32_t library_version = kDefaultCatalogVersion;
    std::shared_ptr<PcmStore> pcm_store;

    // Queries: exact byte comparison of UTF-8 texts.
    std::int32_t indexOf(const std::string& id) const;  // the first entry with this id, or -1
    std::int32_t countInGroup(const std::string& group) const;
    bool hasSounds(const std::string& group) const { return countInGroup(group) > 0; }
    std::vector<std::int32_t> samplesInGroup(const std::string& group) const;  // ascending

    // The sound of entry `index` with its audio (see loadPcm), or null for an index out of range.
    std::shared_ptr<const Sample> sample(std::int32_t index) const;
    // The sound of one entry with its audio, shared with every other holder of it; when the file
    // cannot be read or no longer holds that sound, a copy of the entry without audio and with
    // `frames` 0. Never null. An entry that kept its audio is returned itself.
    std::shared_ptr<const Sample> loadPcm(const Sample& entry) const;
    // Releases the audio of every entry (while the catalog is being built).
    void releasePcm();
};

}  // namespace km
