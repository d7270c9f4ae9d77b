// The best one-shots of the library index joined to a catalog under construction, as the user's
// own sounds: chosen by confidence within a quota per category and a total length, each checked
// to be still the file that was judged, read, measured and taken once even when found twice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library/library_index.h"

namespace km {

class Catalog;
class Rules;

// What a library load merges.
constexpr std::int32_t kIndexedMinConfidence = 70;
constexpr std::uint64_t kIndexedMostPerCategory = 80;
constexpr double kIndexedMostSeconds = 900.0;
constexpr double kIndexedLongestMs = 4000.0;

// "lib_" + the entry's group as stored + "_" + 12 hex digits of the path's 48-bit hash; the same
// for the same group and path on every run.
std::string indexedSoundId(const IndexEntry& entry);

// Appends the chosen sounds to `catalog` (which nobody else sees yet), raises its own-sound count
// and rebuilds its lookups; returns the number added. `rules` is the rulebook of this catalog.
std::int32_t addIndexedSounds(Catalog& catalog, const std::vector<IndexEntry>& entries, const Rules& rules,
                              std::int32_t minConfidence, std::uint64_t mostPerCategory, double mostSeconds);

}  // namespace km
