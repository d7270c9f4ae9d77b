// The read-only questions the generator, the editing commands and the sound references ask of
// a catalog and its entries.
#include <algorithm>

#include "catalog/catalog.h"

namespace km {

namespace {

template <typename Keep>
std::vector<std::int32_t> entriesWhere(const std::vector<Sample>& entries, Keep keep) {
    std::vector<std::int32_t> indices;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (keep(entries[i])) indices.push_back(static_cast<std::int32_t>(i));
    }
    return indices;
}

std::vector<std::int32_t> listOf(const KeyedMap<std::vector<std::int32_t>>& lists,
                                 const std::string& key) {
    const auto it = lists.find(key);
    return it == lists.end() ? std::vector<std::int32_t>() : it->second;
}

// Shared by the index and by the fallback scan, so that both give the same answer.
bool isLimitedOwnSound(const Sample& entry) { return entry.own_sound && entry.genres_only; }

}  // namespace

// Builds the lists aside and swaps them in last. They hold positions in entries, so call it again
// after every change: lookups() notices only a different number of entries, not an edited id,
// group or category.
void Catalog::finishIndex() {
    auto built = std::make_unique<Lookups>();
    built->entry_count = entries.size();
    built->first_of_id.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Sample& entry = entries[i];
        const auto index = static_cast<std::int32_t>(i);
        built->first_of_id.emplace(entry.id, index);  // keeps the first
        GroupList& list = built->by_group[entry.group];
        list.entries.push_back(index);
        // One own or genre-limited sound is enough to clear the mark for its whole group.
        if (entry.own_sound || entry.genres_only) list.plain = false;
        built->by_category[entry.category].push_back(index);
        if (isLimitedOwnSound(entry)) built->limited_own_by_category[entry.category].push_back(index);
    }
    for (auto& [group, list] : built->by_group) {
        list.by_id = list.entries;
        // Stable, so sounds with equal ids stay in catalog order.
        std::stable_sort(list.by_id.begin(), list.by_id.end(),
                         [&](std::int32_t a, std::int32_t b) { return entries[static_cast<std::size_t>(a)].id < entries[static_cast<std::size_t>(b)].id; });
    }
    lookups_ = std::move(built);
}

// Null before the first finishIndex() and once entries has grown or shrunk since; the queries then
// scan the entries instead and give the same results, only slower.
const Catalog::Lookups* Catalog::lookups() const {
    return lookups_ != nullptr && lookups_->entry_count == entries.size() ? lookups_.get() : nullptr;
}

// Both ways find the first entry with the id, and -1 when there is none.
std::int32_t Catalog::indexOf(const std::string& id) const {
    if (const Lookups* l = lookups()) {
        const auto it = l->first_of_id.find(id);
        return it == l->first_of_id.end() ? -1 : it->second;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].id == id) return static_cast<std::int32_t>(i);
    }
    return -1;
}

std::int32_t Catalog::countInGroup(const std::string& group) const {
    if (const Lookups* l = lookups()) {
        const auto it = l->by_group.find(group);
        return it == l->by_group.end() ? 0 : static_cast<std::int32_t>(it->second.entries.size());
    }
    return static_cast<std::int32_t>(
        std::count_if(entries.begin(), entries.end(), [&](const Sample& entry) { return entry.group == group; }));
}

std::vector<std::int32_t> Catalog::samplesInGroup(const std::string& group) const {
    if (lookups() != nullptr) return groupList(group).entries;
    return entriesWhere(entries, [&](const Sample& entry) { return entry.group == group; });
}

// Reads lookups_ unchecked, so ask lookups() first. The reference lasts until the next
// finishIndex(), except for an unknown group, which gets one shared empty list.
const Catalog::GroupList& Catalog::groupList(const std::string& group) const {
    static const GroupList none;
    const auto it = lookups_->by_group.find(group);
    return it == lookups_->by_group.end() ? none : it->second;
}

// The map holds one key for each distinct id: entries a, b, a make 2 keys for 3 entries, so the
// answer is false. Without a current index it is false as well, whatever the ids are.
bool Catalog::uniqueIds() const {
    const Lookups* l = lookups();
    return l != nullptr && l->first_of_id.size() == entries.size();
}

std::vector<std::int32_t> Catalog::samplesOfCategory(const std::string& category) const {
    if (const Lookups* l = lookups()) return listOf(l->by_category, category);
    return entriesWhere(entries, [&](const Sample& entry) { return entry.category == category; });
}

std::vector<std::int32_t> Catalog::limitedOwnSounds(const std::string& category) const {
    if (const Lookups* l = lookups()) return listOf(l->limited_own_by_category, category);
    return entriesWhere(entries, [&](const Sample& entry) { return isLimitedOwnSound(entry) && entry.category == category; });
}

std::string Sample::groupName() const { return has_folder_group && !folder_group.empty() ? folder_group : group; }

// The list counts only when genres_only is set; an empty list then allows no genre.
bool Sample::allowsGenre(const std::string& genre) const {
    return !genres_only || std::find(genres.begin(), genres.end(), genre) != genres.end();
}

}  // namespace km
