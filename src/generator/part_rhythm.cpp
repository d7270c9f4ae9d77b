/*
 * Finds the rhythm of a part by asking its sources in a fixed order and stopping at the first that
 * answers. Under newer rules a crash leaves at once without hits; then come the wp2 pack, the
 * matching part of a patterns style, and last profileFigure, which goes by role. Only that last
 * path is trimmed to the loop's length. The sources share one Rng, so draws made by a source that
 * then declines shift what the next one gets.
 */
#include "generator/part_rhythm.h"

#include <vector>

#include "generator/backbeat_queries.h"
#include "generator/crash_decision.h"
#include "generator/family_choice.h"
#include "generator/hat_shaker_ride_figures.h"
#include "generator/kick_backbeat_figures.h"
#include "generator/pattern_figures.h"
#include "generator/perc_rhythm_search.h"
#include "generator/ctx.h"
#include "rules/style.h"

namespace km {

namespace {
// From this rules version a crash part carries its crash bits and no hits of its own.

// The profile figures cover two bars of 16 steps whatever the loop's meter; in a shorter loop the
// hits past its end are dropped rather than left where no bar plays them.
void keepInLoop(Figure& figure, const Loop& loop) {
    // Widened before multiplying so the product cannot overflow int. One bar of 16 steps gives 16,
    // so steps 0 to 15 stay.
    const long long steps = static_cast<long long>(loop.bars) * loop.steps_per_bar;
    std::erase_if(figure.hits, [steps](const Note& hit) { return hit.step >= steps; });
}

Figure profileFigure(const Ctx& ctx, const Loop& loop, const Track& part, Rng& rng) {
    // An empty style stands in when the context has none, so the cases below can read style fields
    // without a null check.
    static const Style kNoStyle;
    const Style& style = ctx.style != nullptr ? *ctx.style : kNoStyle;
    switch (part.role) {
        case RoleKick: return kickFigure(style.lastBarKickFillPct, rng);
        case RoleClap:
        case RoleSnare:
        case RoleRim: return backbeatFigure(loop, part, rng);
        case RoleSnap: return isBackbeatTrack(loop, part) ? backbeatFigure(loop, part, rng) : snapFigure(rng);
        case RoleCrash: return crashFigure(rng);
        case RoleClapFill: return clapFillFigure(rng);
        case RoleSnareFill: return snareFillFigure(rng);
        case RoleTambOverlay: return tambLayerFigure(loop, rng);
        case RoleReverseClap:
        case RoleReverseHat: return reverseFigure(part);
        case RoleClosedHat: return closedHatFigure(profileFigureName(style, "closed_hat", "eighth_all", rng), rng);
        case RoleOpenHat: return openHatFigure(profileFigureName(style, "open_hat", "offbeat4", rng), rng);
        case RoleShaker:
            return profileShakerFigure(ctx, profileFigureName(style, "shaker", "shuffled_sixteenth", rng), part.group, rng);
        case RoleRide: return rideFigure(part.group, rng);
        case RolePercLow:
        case RolePercMid:
        case RolePercHigh:
        case RoleTom: return percussionSearchFigure(ctx, loop, part, rng);
    }
    // A role without a case above gets a figure with neither name nor hits.
    return {};
}
}  // namespace

Figure buildPartRhythm(const Ctx& ctx, const Loop& loop, const Track& part, Rng& rng) {
    // Returns before the first draw, so the caller's stream is left where it was.
    if (loop.rules_version >= kCrashDecisionRulesVersion && part.role == RoleCrash) return Figure(kCrashPhraseFigure, {});
    if (ctx.wp2Active()) {
        Figure figure;
        if (ctx.wp2Figure(loop, part, rng, figure)) return figure;
    }
    if (ctx.style != nullptr && ctx.style->engine == kPatternsEngine) {
        // A patterns style that has no part for this track falls through to the profile figure.
        if (const StylePart* stylePart = stylePartFor(*ctx.style, part)) return choosePartFigure(ctx, loop, *stylePart, rng);
    }
    Figure figure = profileFigure(ctx, loop, part, rng);
    const bool keptAsItIs = part.role == RoleReverseClap || part.role == RoleReverseHat;
    // Reverse figures go out as built, even where a hit lies past the loop's end.
    if (!keptAsItIs) keepInLoop(figure, loop);
    return figure;
}

}  // namespace km
