/*
 * Builds in memory the rules, style and catalog that a km::Ctx points at, with a small loop of the
 * same genre.
 */
#include "support/pack_world.h"

#include "support/fake_catalog.h"
#include "support/generation_fixtures.h"

namespace kmtest {

PackWorld::PackWorld() {
    rules.wp2.present = true;
    rules.wp3.present = true;
    rules.wp5.present = true;
    rules.wp6.present = true;
    rules.p27.loaded = true;
    style.id = "tech_house";
    style.group = "House";
    style.wp2.present = true;
    style.wp3.present = true;
    style.wp5.present = true;
    style.wp6.present = true;
    style.p27.on = true;
}

// Hands out the addresses of this world's own members, so the world must outlive every context
// made from it.
km::Ctx PackWorld::ctx() const {
    km::Ctx c;
    c.rules = &rules;
    c.style = &style;
    c.catalog = &catalog;
    return c;
}

km::Sample& PackWorld::addSound(const std::string& id, const std::string& group, double activeMs,
                                const std::string& category) {
    km::Sample sound = librarySound(id, group, category.empty() ? rules.categoryOfGroup(group) : category);
    // The frame count is the same for every sound; only active_ms carries the length asked for.
    sound.frames = 4410;
    sound.pcm_released = true;
    sound.active_ms = activeMs;
    catalog.entries.push_back(sound);
    // Refers to the entry inside the catalog, so changes made through it count; do not keep it
    // across another addSound, which can move the entries.
    return catalog.entries.back();
}

std::vector<std::string> trackIds(const km::Loop& loop) {
    std::vector<std::string> ids;
    for (const km::Track& t : loop.tracks) ids.push_back(t.id);
    return ids;
}

km::Loop packLoop(const PackWorld& world) {
    km::Loop loop;
    loop.genre = world.style.id;
    loop.seed = 7;
    loop.bpm = 120.0f;
    loop.rules_version = 8;
    loop.tracks.push_back(partWithHits("kick", km::RoleKick, {0, 4, 8, 12, 16, 20, 24, 28}));
    loop.tracks.push_back(partWithHits("clap", km::RoleClap, {4, 12, 20, 28}));
    loop.tracks.push_back(partWithHits("closed_hat", km::RoleClosedHat, {2, 6, 10, 14, 18, 22, 26, 30}));
    // back() is the hat only while it is the part pushed last.
    loop.tracks.back().group = "Hat_Closed_Basic";
    loop.tracks.back().sample = "hat_a";
    return loop;
}

}  // namespace kmtest
