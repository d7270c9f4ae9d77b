/*
 * Builds sounds from librarySound, leaving the other fields at their defaults, and gathers them
 * into catalogs. addSounds appends entries alone; catalogOf also sets the count and finishes the
 * index.
 */
#include "fake_catalog.h"

namespace kmtest {

km::Sample librarySound(const std::string& id, const std::string& group, const std::string& category) {
    km::Sample sound;
    sound.id = id;
    sound.group = group;
    sound.category = category;
    return sound;
}

km::Sample ownSound(const std::string& id, const std::string& group, const std::string& category,
                    std::initializer_list<std::string> genres) {
    km::Sample sound = librarySound(id, group, category);
    sound.own_sound = true;
    sound.genres.assign(genres.begin(), genres.end());
    // An empty list leaves the sound unrestricted; one genre is enough to set this.
    sound.genres_only = genres.size() != 0;
    return sound;
}

km::Sample ringingSound(const std::string& id, const std::string& group, double endMs) {
    km::Sample sound = librarySound(id, group, "");
    sound.end_ms = endMs;
    return sound;
}

std::shared_ptr<km::Catalog> catalogOf(std::vector<km::Sample> sounds) {
    auto catalog = std::make_shared<km::Catalog>();
    catalog->entries = std::move(sounds);
    // Counted from entries, since sounds has been moved from.
    catalog->scanned_count = static_cast<std::int32_t>(catalog->entries.size());
    catalog->finishIndex();
    return catalog;
}

void addSounds(km::Catalog& catalog, const std::string& group, const std::string& category, int count) {
    // Numbers start at 1: Clap_Main with a count of 2 gives Clap_Main_1 and Clap_Main_2.
    for (int i = 1; i <= count; ++i)
        catalog.entries.push_back(librarySound(group + "_" + std::to_string(i), group, category));
}

}  // namespace kmtest
