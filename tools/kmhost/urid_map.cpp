/*
 * Numbers each new URI by its place in a deque and finds it again through a hash table whose keys
 * are views into that deque, so both must gain and lose entries together.
 */
#include "urid_map.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace kmhost {

std::uint32_t UridMap::map(const char* uri) noexcept {
    const std::string_view text(uri);
    if (const auto found = ids_.find(text); found != ids_.end()) return found->second;
    if (uris_.size() >= std::numeric_limits<std::uint32_t>::max()) return 0;
    try {
        const std::string& kept = uris_.emplace_back(text);
        const auto id = static_cast<std::uint32_t>(uris_.size());
        try {
            ids_.emplace(kept, id);
        } catch (...) {
            // Left in place, the URI would hold a number that ids_ lacks, and the next map() of it
            // would store it again.
            uris_.pop_back();
            throw;
        }
        return id;
    } catch (...) {
        return 0;  // a C caller cannot take an exception
    }
}

const char* UridMap::unmap(std::uint32_t id) const noexcept {
    return id >= 1 && id <= uris_.size() ? uris_[id - 1].c_str() : nullptr;
}

std::size_t UridMap::largestSlot() const {
    std::size_t largest = 0;
    for (std::size_t slot = 0; slot < ids_.bucket_count(); ++slot) largest = std::max(largest, ids_.bucket_size(slot));
    return largest;
}

}  // namespace kmhost
