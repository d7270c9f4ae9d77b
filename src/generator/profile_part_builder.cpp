/*
 * Turns one planned role into a finished part. The group comes from the caller or from a draw, the
 * sample is steered away from those already in the loop, and then follow level and rhythm. Sample
 * and level draws share one random stream in that order, while the rhythm has a stream of its own.
 * Parts built earlier affect the result: a clap lowers a later snare, and a closed hat guides the
 * choice of a later open hat.
 */
#include "generator/profile_part_builder.h"

#include <algorithm>
#include <vector>

#include "analysis/nearest_sound.h"
#include "catalog/catalog.h"
#include "generator/group_choice.h"
#include "generator/group_names.h"
#include "generator/part_levels.h"
#include "generator/part_rhythm.h"
#include "generator/sample_choice.h"
#include "generator/ctx.h"
#include "model/rng.h"
#include "rules/rules.h"
#include "rules/style.h"

namespace km {

namespace {

constexpr int kOpenHatCandidates = 4;   // extra open-hat sounds compared with the closed hat
constexpr double kSnareUnderClapLevel = 0.75;

// Of the open hats the group offers, the one closest in sound to the closed hat.
std::string openHatLike(const Ctx& ctx, const Loop& loop, Rng& rng, const std::string& group,
                        const std::string& sample, const Track& closedHat) {
    // The first pick heads the list, so there is something to compare even when every further draw
    // is skipped.
    std::vector<std::string> candidates{sample};
    for (int i = 0; i < kOpenHatCandidates; ++i) {
        // With no other candidate the pick returns `sample` again, which the duplicate test below
        // drops.
        const std::string other = pickSample(ctx, rng, group, sample);
        if (other.empty() || sampleInUse(loop, other)) continue;
        if (std::find(candidates.begin(), candidates.end(), other) != candidates.end()) continue;
        candidates.push_back(other);
    }
    std::string nearest = nearestSoundByFeatures(*ctx.catalog, closedHat.sample, candidates);
    return nearest.empty() ? sample : nearest;
}

double tableLevel(const Ctx& ctx, const Loop& loop, Role role) {
    const WeightMap& levels = ctx.style->gainPct;
    const auto it = levels.find(roleRuleName(role));
    // A role missing from the style's table gets level 0.
    double level = it == levels.end() ? 0.0 : it->second;
    // This works only when the clap is already in the loop: a table level of 80 then becomes 60.
    if (role == RoleSnare && hasRole(loop, RoleClap)) level *= kSnareUnderClapLevel;
    return level;
}

double partLevel(const Ctx& ctx, const Loop& loop, Rng& rng, Role role, const std::string& group,
                 const std::string& forcedGroup) {
    double level = 0.0;
    switch (role) {
        case RoleTambOverlay: level = drawLevel(rng, kTambOverlayLevel); break;
        case RoleSnareFill: level = drawLevel(rng, kSnareFillLevel); break;
        case RoleClapFill: level = drawLevel(rng, kClapFillLevel); break;
        default: level = tableLevel(ctx, loop, role); break;
    }
    if (!ctx.wp2Active()) return level;
    const Wp2Style& wp2 = ctx.style->wp2;
    if (role == RoleRide) level *= wp2.rideGain;
    // Only a group the caller forced counts here; the same bank reached by a draw keeps its table
    // level.
    const bool rimPercussion = (role == RolePercMid || role == RolePercHigh) && !forcedGroup.empty() &&
                               wp2.rimshotPercBanks.count(group) != 0;
    if (rimPercussion) level = drawLevel(rng, kRimPercLevel);
    return level;
}

}  // namespace

bool buildProfilePart(const Ctx& ctx, const Loop& loop, const std::string& partId, Role role,
                      bool& percMidsSweetInUse, Track& part, const std::string& forcedGroup) {
    Rng rng = loopStream(loop, partId + ":sample:0");
    std::string category;
    std::string group;
    // A forced group without sounds is ignored and the group is drawn as usual.
    if (!forcedGroup.empty() && ctx.catalog->hasSounds(forcedGroup)) {
        group = forcedGroup;
        category = ctx.rules->categoryOfGroup(group);
    } else if (!chooseGroup(ctx, rng, role, percMidsSweetInUse, category, group, {})) {
        return false;
    }
    if (group == kPercMidsSweet) percMidsSweetInUse = true;

    std::string sample = pickSample(ctx, rng, group, "");
    if (sample.empty()) return false;
    // The number of tries is limited, so a small group can still give a sample that another part
    // plays.
    sample = repickWhileInUse(ctx, rng, loop, group, std::move(sample));
    if (role == RoleOpenHat) {
        if (const Track* closedHat = findTrack(loop, roleId(RoleClosedHat))) {
            sample = openHatLike(ctx, loop, rng, group, sample, *closedHat);
        }
    }

    Track built;
    built.id = partId;
    built.role = role;
    built.category = category;
    built.group = group;
    built.sample = sample;
    // This may draw from `rng`, so it stays after the sample picks; moving it would change the
    // sounds of existing seeds.
    built.gain_pct = static_cast<float>(partLevel(ctx, loop, rng, role, group, forcedGroup));

    Rng rhythmRng = loopStream(loop, partId + ":midi:0");
    Figure figure = buildPartRhythm(ctx, loop, built, rhythmRng);
    built.rhythm = std::move(figure.name);
    built.notes = std::move(figure.hits);
    part = std::move(built);
    return true;
}

}  // namespace km
