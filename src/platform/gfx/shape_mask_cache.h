// Coverage masks of shapes the editor draws again and again (row cells, dots, knob arcs), kept so
// a repeated shape is blended from its mask instead of being rasterised anew. A shape is known by
// its kind, its size parameters, the scale and its sub-pixel offset; the cache is least recently
// used first out, bounded in entries and in mask bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

#include "platform/gfx/graphics.h"

namespace platform {

// Sub-pixel offsets are kept in steps of 1/kSubpixelSteps device pixel, far finer than Cairo's
// 1/256: its rasteriser samples 15 rows a pixel, and a path point moved by 1/256 across a sample
// row changes a pixel by up to 17 levels, so the mask must be made where Cairo would draw.
inline constexpr std::int32_t kSubpixelSteps = std::int32_t(1) << 24;

struct ShapeKey {
    DrawKind kind = DrawKind::FillRect;
    std::int32_t subX = 0;  // offset of the anchor inside its device pixel, in sub-pixel steps
    std::int32_t subY = 0;
    float scale = 1.0f;
    std::array<float, 6> params{};  // the kind's sizes relative to its anchor, in editor units

    bool operator==(const ShapeKey& o) const {
        return kind == o.kind && subX == o.subX && subY == o.subY && scale == o.scale && params == o.params;
    }
};

struct ShapeKeyHash {
    std::size_t operator()(const ShapeKey& k) const;
};

// A shape's coverage, 0-255, one byte a device pixel. (left, top) is the mask's first pixel
// relative to the pixel that holds the shape's anchor.
struct ShapeMask {
    // Columns [begin, end) of one row that are all covered (full) or partly covered, pixel by pixel;
    // the columns of no run are not covered at all.
    struct Run {
        std::uint16_t begin;
        std::uint16_t end;
        bool full;
    };

    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;
    std::vector<Run> runs;
    std::vector<std::uint32_t> rowRuns;  // row r's runs are runs[rowRuns[r]] up to runs[rowRuns[r + 1]]

    // Makes the runs from the coverage.
    void findRuns();
    std::size_t bytes() const { return coverage.size() + runs.size() * sizeof(Run) + rowRuns.size() * 4; }
};

class ShapeMaskCache {
public:
    ShapeMaskCache(std::size_t maxEntries, std::size_t maxBytes);

    struct Entry {
        int sightings = 0;  // draws of the key so far; the mask is made at the second
        bool hasMask = false;
        ShapeMask mask;
    };

    // The entry of `key`, made if new (then the least recently used go while over the bounds),
    // and now the most recently used.
    Entry& touch(const ShapeKey& key);
    // Gives `entry` (from touch, the latest call) its mask, then trims to the bounds; false when
    // the mask alone is over the byte bound, and then the entry keeps none.
    bool store(Entry& entry, ShapeMask mask);

    std::size_t size() const { return order_.size(); }
    std::size_t bytes() const { return bytes_; }
    std::size_t maxEntries() const { return maxEntries_; }
    std::size_t maxBytes() const { return maxBytes_; }
    void clear();

private:
    struct Item {
        ShapeKey key;
        Entry entry;
    };
    void trim();

    std::size_t maxEntries_;
    std::size_t maxBytes_;
    std::size_t bytes_ = 0;
    std::list<Item> order_;  // most recently used first
    std::unordered_map<ShapeKey, std::list<Item>::iterator, ShapeKeyHash> index_;
};

}  // namespace platform
