// One indexing run over the user's sound folders: a bounded walk for WAV and AIFF files, the
// verdicts of unchanged files taken over from the index file without opening them, every new or
// changed file judged by the sound classifier, the index file rewritten with this run's entries,
// and a report with its counts and a one-line summary. Runs on the sound-search worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "library/library_index.h"

namespace km {

class Catalog;
class Rules;

struct IndexLimits {
    std::uint64_t maxFiles = 20000;                 // candidates in one run
    std::int32_t maxDepth = 12;                     // a folder this deep is not entered
    std::uint64_t maxFileBytes = 67'108'864;        // larger files are skipped
    std::uint64_t maxTotalBytes = 42'949'672'960;   // summed over all candidates
    std::uint64_t maxEntries = 200000;              // directory entries looked at, all folders
};

struct IndexReport {
    std::uint64_t found = 0;       // candidates the walk took
    std::uint64_t classified = 0;  // entries the classifier made in this run
    std::uint64_t reused = 0;      // entries taken over from the index file
    std::uint64_t ready = 0;       // usable one-shots of confidence 70 or more
    std::uint64_t loops = 0;
    std::uint64_t unsure = 0;      // usable one-shots below 70
    std::uint64_t skipped = 0;     // sound files passed over for their size or path
    std::uint64_t gone = 0;        // index entries whose file no longer exists
    std::uint64_t leftOut = 0;     // entries left out that are not loops
    std::map<std::string, std::int32_t> leftOutReasons;
    std::uint64_t unreadable = 0;  // folder entries that could not be read, skipped
    std::vector<std::string> warnings;  // a line per unreadable entry (path and reason), the first 100
    bool stopped = false;
    bool limitReached = false;
    std::string text;  // the summary line
};

// Confidence from which a usable one-shot counts as ready.
constexpr std::int32_t kReadyConfidence = 70;

// Indexes `folders` in order and returns this run's entries (reused ones first, then new ones,
// each in walk order), which the index file `cacheFile` then holds. `rules` and `catalog` (may be
// null) only go to the classifier. `stop` is read at every directory entry and between files;
// `progress` counts files handled, `total` the candidates once the walk has ended, `walked` the
// candidates the walk has found so far; each may be null.
std::vector<IndexEntry> indexLibraries(const std::vector<std::filesystem::path>& folders, const Rules& rules,
                                       const Catalog* catalog, const std::filesystem::path& cacheFile,
                                       const IndexLimits& limits, IndexReport& report,
                                       const std::atomic<bool>* stop, std::atomic<std::uint64_t>* progress,
                                       std::atomic<std::uint64_t>* total,
                                       std::atomic<std::uint64_t>* walked = nullptr);

// The summary line of a report's counts ("40 one-shots ready, 2 unsure, 12 loops ...").
std::string indexSummaryText(const IndexReport& report);

}  // namespace km
