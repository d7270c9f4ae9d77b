/*
 * Changes the sound of one part, either by a draw under the genre's rules or by a name looked up
 * in the catalog. The draw settles a group first, then a sample within it, and writes category,
 * group and sample together only once both are found. Snare-roll parts branch off to their own
 * replacement before any of this. Both ways keep the old sample name and end by refreshing the
 * reverse parts that depend on it.
 */
#include "edit/part_sounds.h"

#include <algorithm>

#include "catalog/catalog.h"
#include "edit/part_lookup.h"
#include "generator/ctx.h"
#include "generator/family_choice.h"
#include "generator/figure_limits.h"
#include "generator/group_choice.h"
#include "generator/group_names.h"
#include "generator/reverse_parts.h"
#include "generator/sample_choice.h"
#include "generator/snare_roll.h"
#include "model/rng.h"
#include "rules/rules.h"
#include "rules/style.h"

namespace km::ops {

namespace {

const char* const kNoEligibleSamples = "no eligible samples";

// The part itself is left out, since its present group may be about to change and should not
// influence the choice.
bool otherPartPlaysSweet(const Loop& loop, const std::string& id) {
    return std::any_of(loop.tracks.begin(), loop.tracks.end(),
                       [&](const Track& t) { return t.id != id && t.group == kPercMidsSweet; });
}

bool hasSounds(const Ctx& ctx, const std::string& group) {
    return ctx.catalog != nullptr && ctx.catalog->countInGroup(group) > 0;
}

// Under wp2 a percussion part in one of the style's rim-shot percussion groups, and a part other
// than the kick in a special-only group, keep their group.
bool keepsGroupUnderWp2(const Ctx& ctx, const Track& part) {
    if (part.role != RoleKick && ctx.isSpecialOnlyGroup(part.group)) return true;
    const bool percussion = part.role == RolePercLow || part.role == RolePercMid || part.role == RolePercHigh;
    return percussion && ctx.style->wp2.rimshotPercBanks.count(part.group) > 0;
}

}  // namespace

bool replaceSample(const Ctx& ctx, Loop& loop, const std::string& id, std::string* message) {
    Track* part = findTrack(loop, id, message);
    if (!part) return false;
    const std::string label = roleLabel(part->role);
    auto fail = [&](const std::string& text) {
        if (message) *message = text;
        return false;
    };
    if (part->lock_sample) return fail(label + ": sample is locked");
    // Handled before the counter goes up: a roll needs a sound that fits its hits, so the group
    // choice below is bypassed.
    if (isSnareRollPart(loop, *part)) {
        if (replaceRollSample(ctx, loop, id)) return true;
        return fail("Snare Fill: no other short snare fits the roll");
    }
    if (!ctx.rules || !ctx.style) return fail(kNoEligibleSamples);

    // The counter is part of the stream name, so it must rise before the draw: from 2 it becomes 3
    // and the stream ends in ":sample:3".
    ++part->sample_gen;
    Rng rng(deriveStreamSeed(loopSeed(loop), id + ":sample:" + std::to_string(part->sample_gen)));
    const bool sweet = otherPartPlaysSweet(loop, id);
    // Stays null outside the pattern engine or when the style has no matching part; the group is
    // then chosen by role alone.
    const StylePart* stylePart = ctx.style->engine == kPatternsEngine ? stylePartFor(*ctx.style, *part) : nullptr;
    const std::string previousSample = part->sample;

    std::string category;
    std::string group;
    bool found = false;
    // A reverse part keeps its group and category, and only the sample within the group is drawn
    // again.
    if (isReversePart(*part)) {
        category = part->category;
        group = part->group;
        found = hasSounds(ctx, group);
    } else if (ctx.wp2Active()) {
        // The copy carries the loop's tempo, so the fit checks do not use whatever tempo the
        // caller's context holds.
        Ctx atTempo = ctx;
        atTempo.bpm = loop.bpm;
        if (keepsGroupUnderWp2(ctx, *part)) {
            group = part->group;
            category = ctx.rules->categoryOfGroup(group);
            found = hasSounds(ctx, group);
        } else {
            const bool fourOnFloor = part->role == RoleKick && hasFourOnFloorKick(loop);
            const Track& hits = *part;
            // Each candidate group must suit the part's present hits; for a kick it must also be
            // allowed at this tempo, given whether the loop has a four-on-the-floor kick.
            const GroupFilter suits = [&](const std::string& g) {
                if (!atTempo.figureFitsGroup(loop, hits, g)) return false;
                return hits.role != RoleKick || atTempo.groupAllowed(g, loop.bpm, fourOnFloor);
            };
            found = stylePart ? pickPartFamily(atTempo, rng, *stylePart, category, group, suits)
                              : chooseAddedGroup(atTempo, rng, part->role, sweet, category, group, suits);
        }
        // Last resort for a clap that sits on the kick: this one group is accepted without the
        // filter, provided the catalog has sounds in it.
        if (!found && isClapOnKick(*part) && hasSounds(ctx, kClap4x4Edm)) {
            group = kClap4x4Edm;
            category = "CLAP";
            found = true;
        }
        if (!found) {
            // The counter is put back, so this refusal leaves the part unchanged and the next call
            // draws from the same stream.
            --part->sample_gen;
            return fail(label + ": no sound of this genre suits this rhythm - nothing changed");
        }
    } else {
        found = stylePart ? pickPartFamily(ctx, rng, *stylePart, category, group)
                          : chooseAddedGroup(ctx, rng, part->role, sweet, category, group);
    }
    if (!found) return fail(kNoEligibleSamples);

    // Continues on the stream that chose the group; the current sample is passed so that another
    // one can be preferred.
    std::string name = pickSample(ctx, rng, group, part->sample);
    if (name.empty()) return fail(kNoEligibleSamples);
    // Nothing below can refuse, so the three fields change together or not at all.
    part->category = std::move(category);
    part->group = std::move(group);
    part->sample = std::move(name);
    refreshReverseSample(ctx, loop, id, previousSample);
    return true;
}

bool setSample(const Ctx& ctx, Loop& loop, const std::string& id, const std::string& sampleName,
               std::string* message) {
    Track* part = findTrack(loop, id, message);
    if (!part) return false;
    // A context without a catalog is treated like an unknown name: both give a negative index.
    const int index = ctx.catalog ? ctx.catalog->indexOf(sampleName) : -1;
    if (index < 0) {
        if (message) *message = "sample not in library";
        return false;
    }
    const Sample& entry = ctx.catalog->entries[static_cast<std::size_t>(index)];
    const std::string previousSample = part->sample;
    // All three fields come from the catalog entry, which keeps group and category consistent with
    // the sample.
    part->category = entry.category;
    part->group = entry.group;
    part->sample = entry.id;
    refreshReverseSample(ctx, loop, id, previousSample);
    return true;
}

}  // namespace km::ops
