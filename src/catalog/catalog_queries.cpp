// The read-only questions the generator, the editing commands and the sound references ask of
// a catalog and its entries.
#include <algorithm>

#include "catalog/catalog.h"

namespace km {

std::int32_t Catalog::indexOf(const std::string& id) const {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].id == id) return static_cast<std::int32_t>(i);
    }
    return -1;
}

std::int32_t Catalog::countInGroup(const std::string& group) const {
    return static_cast<std::int32_t>(
        std::count_if(entries.begin(), entries.end(), [&](const Sample& entry) { return entry.group == group; }));
}

std::vector<std::int32_t> Catalog::samplesInGroup(const std::string& group) const {
    std::vector<std::int32_t> indices;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].group == group) indices.push_back(static_cast<std::int32_t>(i));
    }
    return indices;
}

std::string Sample::groupName() const { return has_folder_group && !folder_group.empty() ? folder_group : group; }

bool Sample::allowsGenre(const std::string& genre) const {
    return !genres_only || std::find(genres.begin(), genres.end(), genre) != genres.end();
}

}  // namespace km
