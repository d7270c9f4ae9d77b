// The library index "library-index.json": the verdict on every sound file the last indexing run
// found in the user's sound folders. Indexing reuses the verdicts of unchanged files, the library
// load takes its confident one-shots and the loop menu its loops. One compact JSON document
// {"files":[...],"v":2}; written whole under a unique temporary name and renamed into place, so
// a reader sees the whole old file or the whole new one. It is read as a stream, element by
// element, so reading costs the entries it keeps, never a tree of the whole file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace km {

constexpr std::string_view kLibraryIndexFile = "library-index.json";
// Indexing keeps at most 20,000 files; their index is about 6 MB with usual paths and about
// 90 MB with paths of the longest kept length. A larger file, or one of more entries, is no index
// of ours and is not read.
constexpr std::uint64_t kLibraryIndexMaxBytes = 96ull * 1024 * 1024;
constexpr std::size_t kLibraryIndexMaxEntries = 100000;
constexpr std::int32_t kLibraryIndexVersion = 2;
// A path or name longer than the system allows (PATH_MAX, NAME_MAX) is no file's: its entry is
// dropped. A problem may quote another file's path.
constexpr std::size_t kIndexPathMaxBytes = 4096;
constexpr std::size_t kIndexNameMaxBytes = 255;
constexpr std::size_t kIndexProblemMaxBytes = kIndexPathMaxBytes + 256;
constexpr std::size_t kIndexLeftOutMaxBytes = 64;

struct IndexEntry {
    std::string path;            // UTF-8, 1..4096 bytes
    std::uint64_t size = 0;      // bytes when indexed
    std::int64_t mtime = 0;      // whole seconds since 1601-01-01 UTC, 0 when unknown
    bool ok = false;             // a usable one-shot
    bool loop = false;           // a drum loop
    std::string category;        // "KICK" ...
    std::string group;           // as the classifier gave it
    std::string problem;
    std::int32_t confidence = 0;  // 0..100
    float bpm = 0.0f;             // 0..400, 0 for none
    float length_ms = 0.0f;       // 0..10,000,000
    std::uint64_t hash = 0;       // kept as read; indexing writes 0
    std::string left_out;         // short kind of exclusion, at most 64 bytes
    bool valid = true;            // not stored: false for entries of a version-1 file

    bool operator==(const IndexEntry&) const = default;
};

// False (and no entries) for a missing, oversized, unreadable or malformed document, or one of
// more than kLibraryIndexMaxEntries entries; elements that are not well-formed entries are dropped
// one by one. A string longer than any kept field could be, or a number longer than any field is
// read from, is never held whole: its entry is dropped, and `warnings` (when given) gets a line
// for each kind that says how many were. `entries` is emptied first. A job stop (platform/os/job_stop.h) ends the read by its exception.
bool readLibraryIndex(const std::filesystem::path& file, std::vector<IndexEntry>& entries,
                      std::vector<std::string>* warnings = nullptr);
// The compact document of the entries, keys in byte order, malformed UTF-8 replaced.
std::string encodeLibraryIndex(const std::vector<IndexEntry>& entries);
// Creates the folder when needed; true when the new file is in place. On failure the old file
// stays as it was and no temporary file is left.
bool writeLibraryIndex(const std::filesystem::path& file, const std::vector<IndexEntry>& entries);

// The file's last-write time as the file system's 100-nanosecond ticks since 1601-01-01 UTC.
std::optional<std::int64_t> fileTimeTicks(const std::filesystem::path& file);
// The same in whole seconds (truncated toward zero), 0 when it cannot be read: the index's time.
std::int64_t indexFileTime(const std::filesystem::path& file);
// The index's time of a last-write time given in nanoseconds since 1970-01-01 UTC.
std::int64_t indexTimeOfUnixNs(std::int64_t ns);

}  // namespace km
