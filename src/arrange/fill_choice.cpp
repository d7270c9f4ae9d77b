/*
 * Turns style tables into a weight per fill kind and draws a kind or an intensity from them.
 * fillKindWeights starts from the style's or default map, zeroes kinds the loop cannot play, then
 * scales the rest by energy and position; pickFillKind draws from the result. The loop's rules
 * version selects both the table and the exclusions, so older loops keep their own odds.
 */
#include "arrange/fill_choice.h"

#include <algorithm>
#include <vector>

#include "arrange/bar_fills.h"
#include "arrange/fill_parts.h"
#include "arrange/fill_variant_limits.h"
#include "arrange/legacy_fill.h"
#include "rules/fill_weights.h"
#include "generator/weighted_pick.h"
#include "rules/style.h"

namespace km {

namespace {

constexpr int kNoRollRulesVersion = 4;
constexpr int kSwellNeedsRideRulesVersion = 5;

// The result may refer to the style or to `scratch`, so both must outlive its use.
const WeightMap& weightMapFor(const Loop& loop, const Style* style, WeightMap& scratch) {
    if (loop.rules_version > kLegacyFillRulesVersion) {
        if (style != nullptr && !style->fillWeights.empty()) return style->fillWeights;
        return scratch = defaultFillWeights(style);
    }
    if (style == nullptr) return scratch = defaultFillWeights(nullptr);
    if (!style->fillWeightsLegacy.empty()) return style->fillWeightsLegacy;
    // A style with an intensity table but no legacy weights falls through to the defaults.
    if (!style->fillWeights.empty() && style->fillIntensity.empty()) return style->fillWeights;
    return scratch = defaultFillWeights(style);
}

// The backbeat part of the no-roll rule: the first part of the first role of the list that the
// loop has at all, muted or not.
const Track* rollRulePart(const Loop& loop, std::initializer_list<Role> roles) {
    for (const Role role : roles)
        if (const Track* part = firstPartOfRole(loop, role)) return part;
    return nullptr;
}

}  // namespace

FillKindWeights fillKindWeights(const Loop& loop, const Style* style, int position, int energy) {
    WeightMap scratch;
    const WeightMap& map = weightMapFor(loop, style, scratch);
    // Maps energy 0..100 to -1..1. Energy 80 gives 0.6, so busy kinds are multiplied by 1.36 and
    // calm ones by 0.7.
    const double e = (std::clamp(energy, 0, 100) - 50) / 50.0;
    const double rise = 1.0 + 0.6 * e;
    const double calm = 1.0 - 0.5 * e;
    FillKindWeights weights{};
    for (int kind = 0; kind < kFillKindCount; ++kind) {
        const auto it = map.find(kFillKindNames[kind]);
        double w = it == map.end() ? 0.0 : it->second;
        // Relies on kind order: kinds numbered from FillClapRun up are not drawn under the legacy
        // rules.
        if (loop.rules_version <= kLegacyFillRulesVersion && kind >= FillClapRun) w = 0.0;
        // A zero set here is final, since the later steps only multiply or set zero again.
        if (!fillFits(loop, kind)) w = 0.0;
        if (loop.rules_version >= kNoRollRulesVersion &&
            (kind == FillSnareRoll || kind == FillStutter || kind == FillClapRun)) {
            const Track* part = kind == FillClapRun ? rollRulePart(loop, {RoleClap, RoleSnare, RoleRim, RoleSnap})
                                                    : rollRulePart(loop, {RoleSnare, RoleClap, RoleRim});
            // Only the first part found decides: a no-roll snare rules the roll out even when a
            // clap could play it.
            if (part != nullptr && isNoRollPart(*part)) w = 0.0;
        }
        // fillFits accepts a lone crash, but from this version generateFill writes a swell on a
        // ride or open hat unless it is a take. Without this test a kind that writes nothing could
        // be drawn.
        if (loop.rules_version >= kSwellNeedsRideRulesVersion && kind == FillCymbalSwell &&
            firstUsablePart(loop, {RoleRide, RoleOpenHat}) == nullptr)
            w = 0.0;
        switch (kind) {
        case FillSnareRoll:
        case FillTomRun:
        case FillStutter:
        case FillClapRun:
        case FillHatRoll: w *= rise; break;
        case FillKickDrop:
        case FillHalfTime:
        case FillOpenHatLift: w *= calm; break;
        default: break;
        }
        // Position factors stack on the energy factor: a snare roll of weight 10 at energy 80
        // before a break's end becomes 10 * 1.36 * 2 = 27.2. The loop end has no case and changes
        // nothing.
        switch (position) {
        case kFillInSection:
            if (kind == FillHalfTime) w *= 0.6;
            break;
        case kFillIntroEnd:
            if (kind == FillHalfTime) w = 0.0;
            if (kind == FillCymbalSwell || kind == FillOpenHatLift) w *= 2.0;
            break;
        case kFillGrooveEnd:
            if (kind == FillCymbalSwell || kind == FillKickDrop || kind == FillHalfTime) w *= 2.5;
            if (kind == FillStutter) w *= 0.5;
            break;
        case kFillBreakEnd:
            if (kind == FillSnareRoll || kind == FillCymbalSwell || kind == FillOpenHatLift) w *= 2.0;
            if (kind == FillKickDrop || kind == FillHalfTime) w = 0.0;
            break;
        default: break;
        }
        // Negative table values end as 0, as the header promises.
        weights[static_cast<std::size_t>(kind)] = w < 0.0 ? 0.0 : w;
    }
    return weights;
}

bool pickFillKind(const Loop& loop, const Style* style, int position, int energy, Rng& rng, int& kind) {
    const FillKindWeights weights = fillKindWeights(loop, style, position, energy);
    const int drawn = weightedIndex(rng, std::vector<double>(weights.begin(), weights.end()));
    if (drawn < 0) return false;
    kind = drawn;
    return true;
}

int pickFillIntensity(const Style* style, Rng& rng) {
    static const WeightMap kDefaults{{"subtle", 35.0}, {"medium", 55.0}, {"strong", 10.0}};
    const WeightMap& map = style != nullptr && !style->fillIntensity.empty() ? style->fillIntensity : kDefaults;
    std::vector<double> weights;
    // The order of these keys defines the returned numbers 0, 1 and 2; a key missing from the
    // style's table weighs 0.
    for (const char* key : {"subtle", "medium", "strong"}) {
        const auto it = map.find(key);
        weights.push_back(it == map.end() ? 0.0 : it->second);
    }
    // With no positive weight the answer falls back to 0, subtle.
    return std::max(weightedIndex(rng, weights), 0);
}

}  // namespace km
