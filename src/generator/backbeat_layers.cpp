/*
 * Gives the backbeat part of a wp2 loop a second sound and marks the parts whose sound must not be
 * rolled. Ctx::addLayers chooses one part, opens the loop's "bb-layer" random stream and hands
 * both to the snare or the clap branch, which write the part's layer, layer_gain and tag. Sounds
 * come from layerSample, fed by the family weights that Ctx::layerWeights finds in the style, or
 * straight from pickSample. The order of the draws is part of the result: an added or moved draw
 * changes the layers that existing loops get.
 */
#include "generator/backbeat_layers.h"

#include <algorithm>

#include "catalog/catalog.h"
#include "generator/backbeat_queries.h"
#include "generator/catalog_sound.h"
#include "generator/figure_limits.h"
#include "generator/rhythm_tags.h"
#include "generator/sample_choice.h"
#include "generator/ctx.h"
#include "model/loop.h"
#include "rules/rules.h"
#include "rules/style.h"

namespace km {

namespace {
constexpr const char* kClapLayerGroup = "Clap_Main";
constexpr const char* kSnareLayerGroup = "Snare_Dance_Main";
constexpr const char* kSnapLayerGroup = "Snap";
constexpr const char* kHeavySnareGroup = "Snare_Heavy";
constexpr const char* kLayerKindSnare = "snare";
constexpr const char* kLayerKindSnap = "snap";
constexpr const char* kTagLayerClap = "+layer_clap";
constexpr const char* kTagLayerHeavySnare = "+layer_heavy_snare";

// Layer levels: low + span x u.
constexpr double kClapLayerGainLow = 50.0;
constexpr double kClapLayerGainSpan = 20.0;
constexpr double kHeavySnareGainLow = 35.0;
constexpr double kHeavySnareGainSpan = 20.0;
// A style's snare layer sits at 12..24 % of the kick, whatever the backbeat part's level.
constexpr double kSnareLayerLevelLow = 12.0;
constexpr double kSnareLayerLevelSpan = 12.0;
constexpr double kSnareLayerGainMin = 10.0;
constexpr double kSnareLayerGainMax = 80.0;

// False without a catalog, so the callers then end up with no layer.
bool hasSounds(const Ctx& ctx, const std::string& group) {
    return ctx.catalog != nullptr && ctx.catalog->hasSounds(group);
}

// The first backbeat clap that does not sit on the kick, else the first snare, else the first rim.
Track* layeredBackbeatPart(Loop& loop) {
    for (Track& part : loop.tracks) {
        // A clap on the kick is passed over, not settled for: the search goes on to later claps,
        // then to the snares and rims.
        if (part.role == RoleClap && isBackbeatTrack(loop, part) && !isClapOnKick(part)) return &part;
    }
    for (const Role role : {RoleSnare, RoleRim}) {
        for (Track& part : loop.tracks) {
            if (part.role == role && isBackbeatTrack(loop, part)) return &part;
        }
    }
    return nullptr;
}

// Needs a style, and is reached only past the wp2Active check in addLayers.
void layerUnderSnare(const Ctx& ctx, Loop& loop, Track& snare, Rng& rng) {
    const Wp2Style& wp2 = ctx.style->wp2;
    // The chance is tested before the draw, so a style without this layer spends no random number
    // here. Once the draw succeeds the style's own snare layers are not tried, even when no clap
    // sample is found.
    if (wp2.clapLayerIfSnare > 0.0 && rng.uniform() * 100.0 < wp2.clapLayerIfSnare) {
        snare.layer = layerSample(ctx, rng, ctx.layerWeights(RoleClap, "CLAP"), kClapLayerGroup, loop);
        snare.layer_gain = static_cast<float>(rng.uniform() * kClapLayerGainSpan + kClapLayerGainLow);
        if (!snare.layer.empty()) appendTag(snare, kTagLayerClap);
        return;
    }
    // The draw comes before the sound check, so a group without sounds still spends one number.
    // The first group that passes both ends the search.
    for (const auto& [group, chance] : wp2.snareLayers) {
        if (!(rng.uniform() * 100.0 < chance) || !hasSounds(ctx, group)) continue;
        snare.layer = pickSample(ctx, rng, group, "");
        const double level = rng.uniform() * kSnareLayerLevelSpan + kSnareLayerLevelLow;
        // Turns a level relative to the kick into a percentage of the snare's own gain: level 18
        // under a snare at 60 gives 30. A snare at 10 would give 180 and is held at 80; the floor
        // of 1 avoids a division by zero.
        const double gain = level / std::max(static_cast<double>(snare.gain_pct), 1.0) * 100.0;
        snare.layer_gain = static_cast<float>(std::clamp(gain, kSnareLayerGainMin, kSnareLayerGainMax));
        if (!snare.layer.empty()) appendTag(snare, std::string(kTagLayerPrefix) + group);
        return;
    }
}

void layerUnderClap(const Ctx& ctx, Loop& loop, Track& clap, Rng& rng) {
    const Wp2Style& wp2 = ctx.style->wp2;
    // The heavy snare is a fallback for styles that list no layer kinds; where kinds are listed
    // its chance is not looked at.
    if (wp2.layerIfClap.empty()) {
        if (!(wp2.heavySnareUnderClapPct > 0.0) || !(rng.uniform() * 100.0 < wp2.heavySnareUnderClapPct)) return;
        const WeightMap heavyOnly = {{kHeavySnareGroup, 1.0}};
        clap.layer = layerSample(ctx, rng, &heavyOnly, kHeavySnareGroup, loop);
        clap.layer_gain = static_cast<float>(rng.uniform() * kHeavySnareGainSpan + kHeavySnareGainLow);
        if (!clap.layer.empty()) appendTag(clap, kTagLayerHeavySnare);
        return;
    }
    const std::string kind = weightedChoice(rng, wp2.layerIfClap);
    if (kind == kLayerKindSnare) {
        clap.layer = layerSample(ctx, rng, ctx.layerWeights(RoleSnare, "SNARE"), kSnareLayerGroup, loop);
        clap.layer_gain = static_cast<float>(wp2.snareLayerGainLo + rng.uniform() * (wp2.snareLayerGainHi - wp2.snareLayerGainLo));
    } else if (kind == kLayerKindSnap) {
        clap.layer = layerSample(ctx, rng, ctx.layerWeights(RoleSnap, "SNAP"), kSnapLayerGroup, loop);
        clap.layer_gain = static_cast<float>(wp2.snapLayerGain);
    } else {
        return;  // "none"
    }
    if (!clap.layer.empty()) appendTag(clap, std::string(kTagLayerPrefix) + kind);
}

// Parts playing sounds the snare rolls must never roll.
void markNoRoll(const Ctx& ctx, Loop& loop) {
    const Wp2Global& wp2 = wp2Block();
    for (Track& part : loop.tracks) {
        if (part.sample.empty()) continue;
        const Sample* sound = catalogSound(ctx, part.sample);
        // The tag check keeps a repeated pass from adding the mark twice.
        if (sound == nullptr || wp2.noRollSnareBanks.count(sound->group) == 0 || hasTag(part, kTagNoRoll)) continue;
        appendTag(part, kTagNoRoll);
    }
}
}  // namespace

std::string layerSample(const Ctx& ctx, Rng& rng, const WeightMap* groupWeights, const std::string& preferred,
                        const Loop& loop) {
    std::string group;
    if (groupWeights != nullptr) {
        group = weightedPick(rng, *groupWeights, [&](const std::string& g) {
            return hasSounds(ctx, g) && ctx.groupAllowed(g, loop.bpm, false);
        });
    }
    // Reached with no weights at all, or when no weighted group passed. Only sounds are asked for
    // here, not the tempo rule.
    if (group.empty() && hasSounds(ctx, preferred)) group = preferred;
    return group.empty() ? std::string() : pickSample(ctx, rng, group, "");
}

// The pattern engine looks the weights up by role and ignores the category; otherwise the category
// is the key and the role is ignored. The pointer leads into the style, so it must not outlive it.
const WeightMap* Ctx::layerWeights(Role role, const std::string& category) const {
    if (style == nullptr) return nullptr;
    if (style->engine == kPatternsEngine) {
        for (const StylePart& part : style->parts) {
            Role partRole = RoleKick;
            if (roleFromId(part.role, partRole) && partRole == role) return &part.families;
        }
        return nullptr;
    }
    const auto families = style->familyWeights.find(category);
    return families == style->familyWeights.end() ? nullptr : &families->second;
}

void Ctx::addLayers(Loop& loop) const {
    if (!wp2Active()) return;
    Track* backbeat = layeredBackbeatPart(loop);
    // A layer already set and a locked sample are left as they are. The no-roll marks below are
    // still made.
    if (backbeat != nullptr && backbeat->layer.empty() && !backbeat->lock_sample) {
        Rng rng = loopStream(loop, "bb-layer");
        // A rim can be the chosen part too, but neither branch takes it, so it gets no layer.
        if (backbeat->role == RoleSnare) layerUnderSnare(*this, loop, *backbeat, rng);
        if (backbeat->role == RoleClap) layerUnderClap(*this, loop, *backbeat, rng);
    }
    markNoRoll(*this, loop);
}

}  // namespace km
