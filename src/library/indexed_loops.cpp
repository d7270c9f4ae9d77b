/*
 * Filters the index down to its loops and orders them by distance to the tempo before touching the
 * disk, so file checks stop once the list is full.
 */
#include "library/indexed_loops.h"

#include <algorithm>
#include <cmath>

#include "library/library_index.h"
#include "platform/os/file_system.h"
#include "platform/os/paths.h"

namespace km {

namespace {

// Sorts loops without a tempo behind those less than 999 BPM away.
constexpr float kNoTempoKey = 999.0f;

}  // namespace

std::vector<IndexedLoopItem> indexedLoopsByTempo(const std::filesystem::path& indexFile, std::size_t maxItems,
                                                 double tempo) {
    std::vector<IndexEntry> entries;
    if (!readLibraryIndex(indexFile, entries)) return {};
    struct Keyed {
        float key;
        const IndexEntry* entry;
    };
    // Points into `entries`, which must stay unchanged while these are in use.
    std::vector<Keyed> loops;
    const float reference = static_cast<float>(tempo);
    for (const IndexEntry& e : entries) {
        // At tempo 124, a 120 BPM loop gets key 4.
        if (e.loop) loops.push_back({e.bpm > 0.0f ? std::fabs(e.bpm - reference) : kNoTempoKey, &e});
    }
    std::stable_sort(loops.begin(), loops.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });

    std::vector<IndexedLoopItem> items;
    for (const Keyed& loop : loops) {
        if (items.size() >= maxItems) break;
        const std::filesystem::path path = platform::pathFromUtf8(loop.entry->path);
        // A vanished file takes no place, so the next nearest loop moves up.
        if (!platform::isRegularFile(path)) continue;
        std::string label = platform::pathToUtf8(path.filename());
        if (loop.entry->bpm > 0.0f)
            label += "  (" + std::to_string(static_cast<long long>(std::round(loop.entry->bpm))) + " BPM)";
        items.push_back({std::move(label), loop.entry->path});
    }
    return items;
}

}  // namespace km
