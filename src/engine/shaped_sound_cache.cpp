/*
 * Holds two maps: take looks among this pass's sounds, then the previous pass's, and renders only
 * if both miss.
 */
#include "engine/shaped_sound_cache.h"

namespace km {

ShapedSoundCache::Sound ShapedSoundCache::take(const Track& part, const Catalog& catalog) {
    const std::string key = shapeKey(part);
    if (auto taken = taken_.find(key); taken != taken_.end()) return taken->second;
    Sound sound;
    if (auto cached = cached_.find(key); cached != cached_.end()) {
        sound = cached->second;
    } else {
        sound = renderShapedSound(part, catalog);
    }
    // Null results are stored too, so a missing sample is not tried again while its key stays in
    // use.
    taken_.emplace(key, sound);
    return sound;
}

std::vector<ShapedSoundCache::Sound> ShapedSoundCache::finishPass() {
    std::vector<Sound> dropped;
    for (auto& [key, sound] : cached_) {
        if (sound && taken_.find(key) == taken_.end()) dropped.push_back(std::move(sound));
    }
    cached_ = std::move(taken_);
    // A moved-from map has unspecified contents, so it is emptied explicitly.
    taken_.clear();
    return dropped;
}

std::vector<ShapedSoundCache::Sound> ShapedSoundCache::clear() {
    std::vector<Sound> all;
    for (auto* map : {&cached_, &taken_}) {
        for (auto& [key, sound] : *map) {
            if (sound) all.push_back(std::move(sound));
        }
        map->clear();
    }
    return all;
}

}  // namespace km
