/*
 * Adds parts to a loop and removes them. A new part is built outside the loop in the order id,
 * group and sound, level, rhythm, and is appended only after the steps that can refuse, so a
 * refusal changes nothing. Humanizing comes last because it works on the part inside the loop.
 * Removal refuses kicks and also takes away the paired reverse parts.
 */
#include "edit/part_ops.h"

#include <algorithm>
#include <utility>

#include "generator/crash_decision.h"
#include "generator/ctx.h"
#include "generator/family_choice.h"
#include "generator/group_choice.h"
#include "generator/group_names.h"
#include "generator/humanize.h"
#include "generator/part_rhythm.h"
#include "generator/reverse_parts.h"
#include "generator/sample_choice.h"
#include "model/rng.h"
#include "rules/style.h"

namespace km {

namespace {

// Fixed levels of the fill and layer roles in profile styles.
constexpr float kClapFillAddedLevel = 19.0f;
constexpr float kSnareFillAddedLevel = 24.0f;
constexpr float kTambOverlayAddedLevel = 13.0f;
constexpr float kDefaultLevel = 100.0f;

bool idInUse(const Loop& loop, const std::string& id) { return findTrack(loop, id) != nullptr; }

// In pattern styles the first match wins: the style's own part, the crash gain under wp3, the
// family's added level, then 100. In other styles the three fixed roles come first, then the
// style's gain table, with 0 for a role it does not list.
float addedPartLevel(const Ctx& ctx, const Track& part) {
    const Style& style = *ctx.style;
    if (style.engine == kPatternsEngine) {
        if (const StylePart* own = stylePartFor(style, part)) return static_cast<float>(own->gain);
        if (part.role == RoleCrash && ctx.wp3Active() && !style.wp3.crashBanks.empty())
            return static_cast<float>(style.wp3.crashGainPct);
        // A role the style never plays sits where its family plays it, not at the kick's level.
        const auto added = style.addedPartLevels.find(roleId(part.role));
        return added == style.addedPartLevels.end() ? kDefaultLevel : static_cast<float>(added->second);
    }
    switch (part.role) {
        case RoleClapFill: return kClapFillAddedLevel;
        case RoleSnareFill: return kSnareFillAddedLevel;
        case RoleTambOverlay: return kTambOverlayAddedLevel;
        default: break;
    }
    const auto it = style.gainPct.find(roleRuleName(part.role));
    return it == style.gainPct.end() ? 0.0f : static_cast<float>(it->second);
}

}  // namespace

std::string newPartId(const Loop& loop, Role role) {
    if (isPercussionRole(role)) {
        // Gaps are reused: with perc1 and perc3 taken, the new id is perc2.
        for (int n = 1; n <= kMaxPercussionIds; ++n) {
            std::string id = "perc" + std::to_string(n);
            if (!idInUse(loop, id)) return id;
        }
        // The empty id is the signal on which `addPart` refuses.
        return {};
    }
    const std::string base = roleId(role);
    if (!idInUse(loop, base)) return base;
    // Fewer parts than numbers: a free one turns up within tracks + 1 tries.
    for (std::size_t n = 2;; ++n) {
        // Numbering starts at 2 because the bare id counts as the first: with the base and base +
        // 2 taken, the result ends in 3.
        std::string id = base + std::to_string(n);
        if (!idInUse(loop, id)) return id;
    }
}

namespace ops {

bool addPart(const Ctx& ctx, Loop& loop, Role role, std::string* newId) {
    if (ctx.rules == nullptr || ctx.style == nullptr || ctx.catalog == nullptr) return false;
    if (role < 0 || role >= kRoleCount || loop.tracks.size() >= kMaxLoopParts) return false;
    Track part;
    part.id = newPartId(loop, role);
    if (part.id.empty()) return false;
    part.role = role;

    // Sound and rhythm draw from separate streams named after the new id, so the number of draws
    // made for the sound does not shift the rhythm.
    Rng sound = loopStream(loop, part.id + ":sample:add");
    const bool sweet = std::any_of(loop.tracks.begin(), loop.tracks.end(),
                                   [](const Track& t) { return t.group == kPercMidsSweet; });
    if (!chooseAddedGroup(ctx, sound, role, sweet, part.category, part.group)) return false;
    part.sample = pickSample(ctx, sound, part.group, "");
    if (part.sample.empty()) return false;

    // The decision is stored before the rhythm is built, as the builder is handed the part with
    // its `phrase`.
    if (role == RoleCrash && loop.rules_version >= kCrashDecisionRulesVersion && ctx.wp3Active())
        part.phrase = decideCrash(ctx, loopSeed(loop), part.id + ":add");
    part.gain_pct = addedPartLevel(ctx, part);

    Rng rhythmStream = loopStream(loop, part.id + ":midi:add");
    // The part is not yet in `loop.tracks`, so the builder sees only the other parts as context.
    Figure rhythm = buildPartRhythm(ctx, loop, part, rhythmStream);
    part.rhythm = std::move(rhythm.name);
    part.notes = std::move(rhythm.hits);

    // Copied now because the move on the next line takes the part's strings with it.
    const std::string id = part.id;
    loop.tracks.push_back(std::move(part));
    humanizeTracks(loop, id);
    if (newId != nullptr) *newId = id;
    return true;
}

bool removePart(Loop& loop, const std::string& id, std::string* message) {
    const auto it = std::find_if(loop.tracks.begin(), loop.tracks.end(), [&](const Track& t) { return t.id == id; });
    if (it == loop.tracks.end()) {
        if (message != nullptr) *message = "no track '" + id + "'";
        return false;
    }
    // The test is on the role, not the id, so a second kick with a numbered id is refused too.
    if (it->role == RoleKick) {
        if (message != nullptr) *message = "the kick cannot be removed";
        return false;
    }
    loop.tracks.erase(it);
    removePairedReverseParts(loop, id);
    return true;
}

}  // namespace ops
}  // namespace km
