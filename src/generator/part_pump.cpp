/*
 * Turns a style's wp5 numbers into the pump settings of one part. partPump maps the part to a role
 * name, looks up that role's chance and depth, takes four draws from a stream seeded by base seed
 * and part id, and caps the duck length by the trigger spacing. Then two paths split: with p27 in
 * force the length is stored with shape 1 and the drawn curve stays, otherwise shape is 0 and the
 * curve may give way to a faster one that suits the part's hits. The loop and the part are only
 * read; the settings go back by value.
 */
#include "generator/part_pump.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/pump.h"
#include "catalog/catalog.h"
#include "rules/sample_name.h"
#include "generator/backbeat_queries.h"
#include "generator/figure_limits.h"
#include "generator/ctx.h"
#include "model/rng.h"
#include "rules/rules.h"
#include "rules/style.h"

namespace km {

namespace {

// Trigger spacing (beats) below which a part ducks tight more often, and above which it pumps.
constexpr double kShortSpacingBeats = 0.75;
constexpr double kLongSpacingBeats = 1.5;
struct CurveOdds {
    double tight;
    double smooth;
};
constexpr CurveOdds kShortSpacingOdds{0.6, 0.3};
constexpr CurveOdds kMidSpacingOdds{0.25, 0.5};
constexpr CurveOdds kLongSpacingOdds{0.1, 0.3};
// The duck lasts at most this share of the trigger spacing.
constexpr double kMaxShareOfSpacing = 0.9;
// Hits closer than this behind a trigger do not count when fitting the curve to the rhythm.
constexpr double kMinHitDistanceBeats = 0.0625;
constexpr double kTriggerTolerance = 1e-9;
constexpr double kMinKickGapBeats = 1e-6;
// Stands for "no hit counted"; it is far beyond a return time, so the curve then stays as drawn.
constexpr double kNoDistance = 1e9;
// A pump curve falls back to smooth while the first hit after a trigger comes this late.
constexpr double kSmoothReturnShare = 0.55;

// The wp5 role name the part's defaults come under, or empty for none.
std::string roleKey(const Ctx& ctx, const Loop& loop, const Track& part) {
    switch (part.role) {
        case RoleClosedHat:
            return "closed_hat";
        case RoleOpenHat:
            return "open_hat";
        case RoleShaker: {
            const std::int32_t index = ctx.catalog != nullptr ? ctx.catalog->indexOf(part.sample) : -1;
            // Without a catalog, or with a sample it does not list, the index is -1 and the shaker
            // counts as fast.
            const bool open =
                index >= 0 && ctx.catalog->entries[static_cast<std::size_t>(index)].shaker_kind == kShakerKindOpen;
            return open ? "shaker_open" : "shaker_fast";
        }
        case RoleRide:
            return "ride";
        case RoleCrash:
            return "crash";
        case RolePercLow:
            return "perc_low";
        case RolePercMid:
            return "perc_mid";
        case RolePercHigh:
            return "perc_high";
        case RoleTom:
            return "tom";
        case RoleSnare:
        case RoleRim:
        case RoleSnap:
            // The part that carries the backbeat gets no name, so partPump gives it default
            // settings instead of a drawn duck.
            return isBackbeatTrack(loop, part) ? std::string() : "non_backbeat_snare";
        default:
            return {};
    }
}

// Maps an even draw to a triangular spread over 0 to 1 that peaks in the middle: u = 0.125 gives
// 0.25 and u = 0.5 gives 0.5.
double triangularOf(double u) { return u < 0.5 ? std::sqrt(u / 2.0) : 1.0 - std::sqrt((1.0 - u) / 2.0); }

// Equal or reversed bounds give `low`. The draw is made by the caller beforehand, so such bounds
// do not shift the stream.
double drawnBetween(double low, double high, double u) { return low < high ? low + (high - low) * triangularOf(u) : low; }

// The shortest gap between kick positions, round the loop end included.
double kickSpacing(const std::vector<double>& kicks, double loopBeats) {
    if (kicks.empty()) return 1.0;
    double spacing = loopBeats;
    for (std::size_t i = 0; i < kicks.size(); ++i) {
        // The last kick is paired with the first one of the next pass: kicks at 0 and 3 in a
        // four-beat loop have gaps of 3 and 1, so the spacing is 1. This needs the kicks in
        // ascending order.
        const double next = i + 1 < kicks.size() ? kicks[i + 1] : kicks.front() + loopBeats;
        const double gap = next - kicks[i];
        // Kicks at the same position are skipped; a zero gap would shrink the duck length to
        // nothing.
        if (gap > kMinKickGapBeats) spacing = std::min(spacing, gap);
    }
    return spacing;
}

int curveFor(double spacing, double u) {
    // The bounds belong to the longer class: 0.75 is middle and 1.5 is long. Spacing 1 with u =
    // 0.6 uses the middle odds and, lying between 0.25 and 0.75, gives smooth.
    const CurveOdds odds =
        spacing < kShortSpacingBeats ? kShortSpacingOdds : spacing < kLongSpacingBeats ? kMidSpacingOdds : kLongSpacingOdds;
    if (u < odds.tight) return kCurveTight;
    if (u < odds.tight + odds.smooth) return kCurveSmooth;
    return kCurvePump;
}

double returnTime(int curve) {
    int count = 0;
    // Reads the preset's fourth point, so each preset passed in needs at least four. The result is
    // a share of the release, not beats.
    return sidechainCurvePreset(curve, count)[3].x;
}

// The shortest distance from a hit of the part back to the trigger before it.
double nearestHitAfterTrigger(const Loop& loop, const Track& part, const std::vector<double>& triggers,
                              double loopBeats) {
    double nearest = kNoDistance;
    for (const Note& note : part.notes) {
        const double position = wrapIntoLoop(hitPositionBeats(loop, note), loopBeats);
        // Starts from the last trigger of the previous pass, for hits that come before the first
        // one. With triggers at 1 and 3 in a four-beat loop, a hit at 0.5 is measured from -1, a
        // distance of 1.5.
        double last = triggers.back() - loopBeats;
        for (double trigger : triggers)
            if (trigger <= position + kTriggerTolerance) last = trigger;
        const double distance = position - last;
        if (distance > kMinHitDistanceBeats) nearest = std::min(nearest, distance);
    }
    // The small addition settles ties in favour of the drawn curve: a hit exactly at the return
    // time does not count as too early.
    return nearest + kTriggerTolerance;
}

// A slow curve that would still be ducking at the part's next hit gives way to a faster one.
int curveFittedToRhythm(const Loop& loop, const Track& part, int curve, int mode, float release) {
    if ((curve != kCurveSmooth && curve != kCurvePump) || part.notes.empty()) return curve;
    const double length = loopLengthBeats(loop);
    PumpSettings probe;
    probe.mode = mode;
    const std::vector<double> triggers =
        duckTriggerTimes(probe, mode == 1 ? kickStepTimes(loop) : std::vector<double>{}, length);
    if (triggers.empty()) return curve;
    const double distance = nearestHitAfterTrigger(loop, part, triggers, length);
    if (!(distance < returnTime(curve) * release)) return curve;
    if (curve == kCurveSmooth) return kCurveTight;
    // With a release of 0.5 the limit is 0.275 beats: a pump curve that returns too late becomes
    // smooth for a hit at 0.3 and tight for one at 0.25.
    return kSmoothReturnShare * release <= distance ? kCurveSmooth : kCurveTight;
}

}  // namespace

PumpSettings partPump(const Ctx& ctx, const Loop& loop, const Track& part, std::uint64_t baseSeed) {
    if (ctx.rules == nullptr || ctx.style == nullptr || !ctx.wp5Active()) return part.pump;
    const Wp5Style& wp5 = ctx.style->wp5;
    const std::string key = roleKey(ctx, loop, part);
    const auto entry = key.empty() ? wp5.roles.end() : wp5.roles.find(key);
    // Here the part's current settings are dropped for defaults, unlike above, where wp5 has no
    // say and they are kept.
    if (wp5.sidechainMode == "off" || entry == wp5.roles.end()) return PumpSettings{};

    Rng rng(deriveStreamSeed(baseSeed, part.id + ":wp5:proc"));
    // All four draws are made up front in a fixed order, so neither the mode nor the curve path
    // can shift the others. Chance, depth, release and curve use them in that order.
    const double u1 = rng.uniform();
    const double u2 = rng.uniform();
    const double u3 = rng.uniform();
    const double u4 = rng.uniform();

    const RolePump& role = entry->second;
    const double amount = drawnBetween(role.amountMinPct, role.amountMaxPct, u2);
    const double release = drawnBetween(wp5.releaseMin, wp5.releaseMax, u3);

    // In "auto" the kicks trigger the duck only when they are not four on the floor; otherwise
    // mode 0 is used with a spacing of one beat.
    const bool kickMode = wp5.sidechainMode == "kick" || (wp5.sidechainMode == "auto" && !hasFourOnFloorKick(loop));
    const int mode = kickMode ? 1 : 0;
    const double spacing = kickMode ? kickSpacing(kickStepTimes(loop), loopLengthBeats(loop)) : 1.0;
    // Kicks half a beat apart allow at most 0.45 beats, however long the drawn release is.
    const double duck = std::min(kMaxShareOfSpacing * spacing, release);

    PumpSettings settings;
    settings.on = u1 * 100.0 < role.chancePct;
    settings.mode = mode;
    settings.amount = static_cast<float>(std::round(amount));
    settings.curve = curveFor(spacing, u4);
    settings.phase = 0.0f;
    const bool duckLength = loop.rules_version >= 8 && ctx.rules->p27.loaded && ctx.style->p27.on;
    if (duckLength) {
        const double clamped = std::clamp(duck, static_cast<double>(kDuckLengthMinBeats),
                                          static_cast<double>(kDuckLengthMaxBeats));
        // Clamped again after rounding, because rounding to hundredths can step over a limit that
        // is not itself a whole hundredth.
        settings.release = static_cast<float>(std::clamp(std::round(100.0 * clamped) / 100.0,
                                                         static_cast<double>(kDuckLengthMinBeats),
                                                         static_cast<double>(kDuckLengthMaxBeats)));
        settings.shape = 1;
    } else {
        const double clamped = std::clamp(duck, static_cast<double>(0.1f), 1.0);
        settings.release = static_cast<float>(std::round(100.0 * clamped) / 100.0);
        settings.shape = 0;
        // Must follow the release assignment, since the fit compares the hits with the rounded
        // release.
        settings.curve = curveFittedToRhythm(loop, part, settings.curve, mode, settings.release);
    }
    return settings;
}

}  // namespace km
