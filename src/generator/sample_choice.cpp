#include "generator/sample_choice.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "catalog/catalog.h"
#include "generator/sample_character.h"
#include "generator/ctx.h"
#include "rules/rules.h"
#include "rules/style.h"

namespace km {

namespace {
constexpr const char* kKickCategory = "KICK";
constexpr int kMaxRepicks = 8;  // tries for a sample no other part plays

// An own sound of another group may stand in only where the rule packs allow its group and,
// for a wp2 style, where it has the target group's character.
bool substituteAllowed(const Ctx& ctx, const Sample& sound, const std::string& group) {
    // Without wp2 data every group is allowed.
    if (!ctx.groupAllowed(sound.group, ctx.bpm, sound.category == kKickCategory)) return false;
    return !ctx.wp2Active() || sameCharacter(sound.group, sound.shaker_kind, group);
}

const std::string& pickFrom(Rng& rng, const std::vector<const std::string*>& ids) {
    return *ids[rng.index(ids.size())];
}

// The draw of pickSample over a group whose every sound is a candidate but `avoid`, without
// walking the group: the same draw picks the same sound.
std::string pickFromPlainGroup(const Catalog& catalog, Rng& rng, const Catalog::GroupList& list,
                               const std::string& avoid) {
    const std::int32_t avoidIndex = catalog.indexOf(avoid);
    const auto at = std::lower_bound(list.entries.begin(), list.entries.end(), avoidIndex);
    const bool avoided = avoidIndex >= 0 && at != list.entries.end() && *at == avoidIndex;
    const std::size_t count = list.entries.size() - (avoided ? 1 : 0);
    if (count == 0) return avoid;
    std::size_t k = rng.index(count);
    if (avoided && k >= static_cast<std::size_t>(at - list.entries.begin())) ++k;
    return catalog.entries[static_cast<std::size_t>(list.entries[k])].id;
}

}  // namespace

std::string pickSample(const Ctx& ctx, Rng& rng, const std::string& group, const std::string& avoid) {
    const Catalog& catalog = *ctx.catalog;
    const std::string category = ctx.rules->categoryOfGroup(group);
    // Large libraries: a group of library sounds only, and no genre-limited sound of the user's
    // to stand in for them, needs no walk.
    if (catalog.uniqueIds()) {
        const Catalog::GroupList& list = catalog.groupList(group);
        if (list.plain && catalog.limitedOwnSounds(category).empty()) return pickFromPlainGroup(catalog, rng, list, avoid);
    }
    const std::string& genre = ctx.style->id;
    // The group's sounds and the user's genre-limited sounds of its category, in catalog order.
    const std::vector<std::int32_t> inGroup = catalog.samplesInGroup(group);
    const std::vector<std::int32_t> limited = catalog.limitedOwnSounds(category);
    std::vector<std::int32_t> walk;
    walk.reserve(inGroup.size() + limited.size());
    std::merge(inGroup.begin(), inGroup.end(), limited.begin(), limited.end(), std::back_inserter(walk));
    walk.erase(std::unique(walk.begin(), walk.end()), walk.end());
    std::vector<const std::string*> candidates;
    for (const std::int32_t index : walk) {
        const Sample& sound = catalog.entries[static_cast<std::size_t>(index)];
        const bool own = sound.group == group;
        const bool substitute = !own && sound.own_sound && sound.genres_only && sound.category == category;
        if (!own && !substitute) continue;
        if (sound.id == avoid || !sound.allowsGenre(genre)) continue;
        if (substitute && !substituteAllowed(ctx, sound, group)) continue;
        candidates.push_back(&sound.id);
    }
    if (candidates.empty()) return avoid;

    if (ctx.own_share >= 0) {
        std::vector<const std::string*> mine;
        std::vector<const std::string*> library;
        for (const std::string* id : candidates) {
            const bool ownSound = catalog.entries[static_cast<std::size_t>(catalog.indexOf(*id))].own_sound;
            (ownSound ? mine : library).push_back(id);
        }
        if (!mine.empty() && !library.empty()) {
            const bool takeMine = rng.chance(ctx.own_share);
            return pickFrom(rng, takeMine ? mine : library);
        }
    }
    return pickFrom(rng, candidates);
}

bool sampleInUse(const Loop& loop, const std::string& sample) {
    return std::any_of(loop.tracks.begin(), loop.tracks.end(), [&](const Track& part) { return part.sample == sample; });
}

std::string repickWhileInUse(const Ctx& ctx, Rng& rng, const Loop& loop, const std::string& group, std::string sample) {
    for (int i = 0; i < kMaxRepicks && sampleInUse(loop, sample); ++i) sample = pickSample(ctx, rng, group, sample);
    return sample;
}

}  // namespace km
