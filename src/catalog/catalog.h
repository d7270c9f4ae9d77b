// The sound library in memory: every sound the generator and the editor may use, with the
// counters and texts that tell how the library folder matched the rulebook. Built once on the
// library loader thread, then shared read-only (shared pointers to const) by every plug-in
// instance of the process; only its sample store changes afterwards, under the store's own lock.
// Empty, the same record stands for a missing library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalog/sample.h"
#include "model/keyed_hash.h"

namespace km {

class PcmStore;

// The catalog version of a library of version 1 or 2 (library 3 and newer read as 3).
constexpr std::int32_t kDefaultCatalogVersion = 2;

// Files a load names of each kind that is no sound (unplaced, refused, noted); the rest are counted.
constexpr std::size_t kMostNamedFiles = 100;

// Files of one kind that are no sound of the catalog: every one counted, the first
// kMostNamedFiles in catalog order named, so that a library of any number of them, named like
// sounds or not, costs a load no more (decision D63).
struct NamedFiles {
    std::vector<std::string> names;  // a text each: the file, and what is wrong with it
    std::int32_t count = 0;          // all of them, named or not

    bool empty() const { return count == 0; }
    bool operator==(const NamedFiles&) const = default;
};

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
    NamedFiles unplaced;                              // library files filed under no group
    NamedFiles refused;                               // files named like sounds that no loop can use, and why
    std::vector<std::string> warnings;                // links and index problems, folder entries not read
    std::int32_t skipped_count = 0;                   // folder entries the scans could not read
    std::int32_t my_sounds_count = 0;
    NamedFiles scan_notes;                            // notes on single files
    std::int32_t legacy_placed_count = 0;
    std::int32_t legacy_hidden_count = 0;
    double load_seconds = 0.0;
    std::filesystem::path library_folder;
    std::int32_t library_version = kDefaultCatalogVersion;
    std::shared_ptr<PcmStore> pcm_store;

    // A number no other catalog of this process has had, for caches keyed by the catalog (a
    // later catalog may reuse a freed one's address).
    std::uint64_t serial() const { return serial_; }

    // Queries: exact byte comparison of UTF-8 texts. Their cost does not grow with the library
    // once finishIndex() has run.
    std::int32_t indexOf(const std::string& id) const;  // the first entry with this id, or -1
    std::int32_t countInGroup(const std::string& group) const;
    bool hasSounds(const std::string& group) const { return countInGroup(group) > 0; }
    std::vector<std::int32_t> samplesInGroup(const std::string& group) const;  // ascending
    std::vector<std::int32_t> samplesOfCategory(const std::string& category) const;  // ascending
    // The user's own sounds of a category that are limited to some genres, ascending.
    std::vector<std::int32_t> limitedOwnSounds(const std::string& category) const;

    // Builds the lookups of the queries from the entries as they are now; the loader calls it once
    // the entries are complete, before the catalog is shared. Until then, or once entries are
    // added, the queries walk the entries and give the same answers.
    void finishIndex();

    // The entries of one group for callers that walk it often; valid only while indexed().
    struct GroupList {
        std::vector<std::int32_t> entries;  // ascending
        std::vector<std::int32_t> by_id;    // the same entries in the byte order of their ids
        bool plain = true;  // none of them is the user's own sound or limited to some genres
    };
    bool indexed() const { return lookups() != nullptr; }
    // Every id names one entry only (then the first entry of an id is its only one).
    bool uniqueIds() const;
    const GroupList& groupList(const std::string& group) const;  // indexed() only; empty for an unknown group

    // The sound of entry `index` with its audio (see loadPcm), or null for an index out of range.
    std::shared_ptr<const Sample> sample(std::int32_t index) const;
    // The sound of one entry with its audio, shared with every other holder of it; when the file
    // cannot be read or no longer holds that sound, a copy of the entry without audio and with
    // `frames` 0. Never null. An entry that kept its audio is returned itself.
    std::shared_ptr<const Sample> loadPcm(const Sample& entry) const;
    // Releases the audio of every entry (while the catalog is being built).
    void releasePcm();

private:
    struct Lookups {
        std::size_t entry_count = 0;  // the entries they were built from
        KeyedMap<std::int32_t> first_of_id;
        KeyedMap<GroupList> by_group;
        KeyedMap<std::vector<std::int32_t>> by_category;
        KeyedMap<std::vector<std::int32_t>> limited_own_by_category;
    };
    // Null while the lookups are missing or older than the entries.
    const Lookups* lookups() const;

    std::unique_ptr<Lookups> lookups_;
    std::uint64_t serial_;
};

}  // namespace km
