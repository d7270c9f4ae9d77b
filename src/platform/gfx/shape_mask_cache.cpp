/*
 * Keeps rasterised coverage so that repeated shapes can be blended from it. touch finds or makes
 * the entry for a key and moves it to the front of order_, and store gives that front entry its
 * mask; both end in trim, which drops entries from the back. index_ maps each key to its list
 * node, and bytes_ must stay equal to the summed bytes() of the stored masks. findRuns cuts a mask
 * into fully and partly covered stretches.
 */
#include "platform/gfx/shape_mask_cache.h"

#include <algorithm>

namespace platform {

std::size_t ShapeKeyHash::operator()(const ShapeKey& k) const {
    // FNV-1a over the fields; floats by their bits (equal keys have equal bits: no NaN sizes reach here).
    std::uint64_t h = 1469598103934665603ull;
    // The fields are mixed one by one, so padding in ShapeKey could never enter the hash.
    const auto mix = [&h](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    };
    mix(&k.kind, sizeof k.kind);
    mix(&k.subX, sizeof k.subX);
    mix(&k.subY, sizeof k.subY);
    mix(&k.scale, sizeof k.scale);
    mix(k.params.data(), sizeof(float) * k.params.size());
    return std::size_t(h);
}

void ShapeMask::findRuns() {
    // A full stretch shorter than this is blended with its neighbours pixel by pixel.
    constexpr int kShortestFullRun = 4;
    runs.clear();
    // One slot more than there are rows, so the last row has an end too; an empty row gets two
    // equal indexes.
    rowRuns.assign(std::size_t(height) + 1, 0);
    for (int y = 0; y < height; ++y) {
        rowRuns[std::size_t(y)] = std::uint32_t(runs.size());
        const std::uint8_t* row = coverage.data() + std::size_t(y) * std::size_t(width);
        int x = 0;
        while (x < width) {
            if (row[x] == 0) {
                ++x;
                continue;
            }
            int end = x;
            while (end < width && row[end] == 255) ++end;
            if (end - x >= kShortestFullRun) {
                // With the threshold of 4, the row 255 255 255 255 128 0 gives full [0,4) and
                // partial [4,5), while 128 255 255 0 gives the single partial run [0,3).
                runs.push_back({std::uint16_t(x), std::uint16_t(end), true});
                x = end;
                continue;
            }
            // Partly covered up to the next gap or long full stretch.
            end = x;
            while (end < width && row[end] != 0) {
                int full = end;
                while (full < width && row[full] == 255) ++full;
                if (full - end >= kShortestFullRun) break;
                // On a partly covered pixel full equals end, so end + 1 is what moves the loop on.
                end = std::max(full, end + 1);
            }
            if (!runs.empty() && std::size_t(rowRuns[std::size_t(y)]) < runs.size() && !runs.back().full &&
                runs.back().end == x)
                runs.back().end = std::uint16_t(end);
            else
                runs.push_back({std::uint16_t(x), std::uint16_t(end), false});
            x = end;
        }
    }
    rowRuns[std::size_t(height)] = std::uint32_t(runs.size());
}

ShapeMaskCache::ShapeMaskCache(std::size_t maxEntries, std::size_t maxBytes)
    : maxEntries_(maxEntries == 0 ? 1 : maxEntries), maxBytes_(maxBytes) {}

ShapeMaskCache::Entry& ShapeMaskCache::touch(const ShapeKey& key) {
    if (auto found = index_.find(key); found != index_.end()) {
        // splice relinks the node without copying it, so the iterator in index_ stays valid.
        order_.splice(order_.begin(), order_, found->second);
        return found->second->entry;
    }
    order_.push_front(Item{key, Entry{}});
    index_.emplace(key, order_.begin());
    trim();
    return order_.front().entry;
}

bool ShapeMaskCache::store(Entry& entry, ShapeMask mask) {
    // bytes() counts the runs as well, so findRuns has to be called before store; runs added later
    // would make trim subtract more than was added here.
    if (mask.bytes() > maxBytes_) return false;
    if (entry.hasMask) bytes_ -= entry.mask.bytes();
    bytes_ += mask.bytes();
    entry.mask = std::move(mask);
    entry.hasMask = true;
    trim();
    return true;
}

void ShapeMaskCache::trim() {
    // The front entry is the one in use and stays.
    while (order_.size() > 1 && (order_.size() > maxEntries_ || bytes_ > maxBytes_)) {
        Item& last = order_.back();
        if (last.entry.hasMask) bytes_ -= last.entry.mask.bytes();
        // The index entry goes first, because last.key lives in the node that pop_back destroys.
        index_.erase(last.key);
        order_.pop_back();
    }
}

void ShapeMaskCache::clear() {
    order_.clear();
    index_.clear();
    bytes_ = 0;
}

}  // namespace platform
