// The drum loops the sound search found, nearest to a tempo first, for the loop view's
// "Use a loop" menu; read from the library index anew on every call.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace km {

struct IndexedLoopItem {
    std::string label;  // "Groove.wav  (124 BPM)"
    std::string path;   // UTF-8
};

// The tempo loops are compared with when no loop exists.
constexpr double kDefaultLoopTempo = 124.0;
constexpr std::size_t kMenuLoops = 24;

// At most `maxItems` loops of the index file that still exist, ordered by their distance to
// `tempo` (stable: equal distances keep the file's order, loops without a tempo last). Empty when
// the index cannot be read.
std::vector<IndexedLoopItem> indexedLoopsByTempo(const std::filesystem::path& indexFile, std::size_t maxItems,
                                                 double tempo);

}  // namespace km
