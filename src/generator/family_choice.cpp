/*
 * Picks a sample group for a style part by collecting the groups that pass the filters and then
 * making a weighted draw. The part's own families come first; the groups of its category, all at
 * weight 1, are the fallback. Under wp2 the filters depend on the rhythm, so the patterns are
 * checked for a four-on-the-floor kick and a fixed part's first pattern is laid out as a small
 * probe loop beforehand. The context must carry a catalog and rules.
 */
#include "generator/family_choice.h"

#include <vector>

#include "catalog/catalog.h"
#include "generator/figure.h"
#include "generator/group_names.h"
#include "generator/ctx.h"
#include "model/loop.h"
#include "model/role.h"
#include "rules/rules.h"
#include "rules/style.h"

namespace km {

namespace {
constexpr const char* kKickCategory = "KICK";
constexpr const char* kClapRole = "clap";
constexpr int kProbeBars = 2;

// Every bar of every pattern hits each beat of the style's bar.
bool patternsAreFourOnFloor(const Style& style, const StylePart& part) {
    if (part.patterns.empty()) return false;
    // A beat under 2 steps becomes 1, which then asks for a hit on every step and keeps the stride
    // below positive.
    const int beat = style.beatSteps >= 2 ? style.beatSteps : 1;
    for (const Pattern& pattern : part.patterns) {
        for (const std::vector<PatternHit>& bar : pattern.bars) {
            if (bar.empty()) return false;
            // With 16-step bars and beats of 4, steps 0, 4, 8 and 12 must be hit; extra hits
            // between them do no harm.
            for (int position = 0; position < style.stepsPerBar; position += beat) {
                bool hit = false;
                for (const PatternHit& event : bar) hit |= event.step == position;
                if (!hit) return false;
            }
        }
    }
    return true;
}

// The part's first pattern over two bars, as the wp2 figure limits see a fixed part.
struct Probe {
    Loop loop;
    Track track;
};

// The part must have at least one pattern, because front() on an empty list is undefined.
Probe probeOf(const Style& style, const StylePart& part) {
    Probe probe;
    probe.loop.bars = kProbeBars;
    probe.loop.steps_per_bar = style.stepsPerBar;
    probe.loop.beat_steps = style.beatSteps;
    roleFromId(part.role, probe.track.role);
    const std::vector<std::vector<PatternHit>>& bars = part.patterns.front().bars;
    if (bars.empty()) return probe;
    for (int bar = 0; bar < kProbeBars; ++bar) {
        // A one-bar pattern repeats: a hit at step 4 of a 16-step bar lands on 4 and 20.
        for (const PatternHit& event : bars[static_cast<std::size_t>(bar) % bars.size()]) {
            probe.track.notes.push_back(makeHit(bar * style.stepsPerBar + event.step, event.velocity, false));
        }
    }
    return probe;
}

// Parallel lists: groups[i] is drawn with weights[i], so both must grow together.
struct Candidates {
    std::vector<std::string> groups;
    std::vector<double> weights;
};

bool pickCandidate(Rng& rng, const Candidates& c, const StylePart& part, std::string& category, std::string& group) {
    const int chosen = weightedIndex(rng, c.weights);
    if (chosen < 0) return false;
    category = part.category;
    group = c.groups[static_cast<std::size_t>(chosen)];
    return true;
}
}  // namespace

// The pass over ids finishes before roles are tried, so an exact id late in the list beats an
// earlier part that only shares the role.
const StylePart* stylePartFor(const Style& style, const Track& track) {
    for (const StylePart& part : style.parts) {
        if (part.id == track.id) return &part;
    }
    const std::string role = roleId(track.role);
    for (const StylePart& part : style.parts) {
        if (part.role == role) return &part;
    }
    return nullptr;
}

bool pickPartFamily(const Ctx& ctx, Rng& rng, const StylePart& part, std::string& category, std::string& group,
                    const GroupFilter& extra) {
    const Catalog& catalog = *ctx.catalog;
    const bool wp2 = ctx.wp2Active();
    const bool fourOnFloor = wp2 && part.category == kKickCategory && patternsAreFourOnFloor(*ctx.style, part);
    const bool probed = wp2 && part.fixed && !part.patterns.empty();
    const Probe probe = probed ? probeOf(*ctx.style, part) : Probe{};

    const auto passes = [&](const std::string& g) {
        if (!wp2) return true;
        if (!ctx.groupAllowed(g, ctx.bpm, fourOnFloor)) return false;
        if (extra && !extra(g)) return false;
        // Only the clap-on-kick rule of the patterns engine gives a clap part the 4x4 claps.
        if (part.role == kClapRole && g == kClap4x4Edm) return false;
        if (!part.fixed || g == kClap4x4Edm) return true;
        return ctx.figureFitsGroup(probe.loop, probe.track, g);
    };

    Candidates families;
    bool familyWithSounds = false;
    for (const auto& [g, weight] : part.families) {
        // Written as a negation so that a NaN weight is dropped along with zero and negative ones.
        if (!(weight > 0.0) || !catalog.hasSounds(g)) continue;
        // Set before the filter: it records that sounds exist even when the groups are then
        // refused, which decides below whether the fallback may run.
        familyWithSounds = true;
        if (!passes(g)) continue;
        families.groups.push_back(g);
        families.weights.push_back(weight);
    }
    if (pickCandidate(rng, families, part, category, group)) return true;
    if (wp2 && familyWithSounds) return false;

    const auto inventory = ctx.rules->inventory.find(part.category);
    if (inventory == ctx.rules->inventory.end()) return false;
    Candidates fallback;
    for (const auto& entry : inventory->second) {
        const std::string& g = entry.first;
        // specialOnlyGroups is barred in any case; wp2's own list counts only while wp2 is active.
        if (ctx.rules->specialOnlyGroups.count(g) != 0 || !catalog.hasSounds(g) || !passes(g)) continue;
        if (wp2 && ctx.isSpecialOnlyGroup(g)) continue;
        fallback.groups.push_back(g);
        fallback.weights.push_back(1.0);
    }
    return pickCandidate(rng, fallback, part, category, group);
}

}  // namespace km
