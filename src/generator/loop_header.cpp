/*
 * Settles a new loop's tempo, identifying fields and swing. The tempo is worked out first and
 * handed to the header, which also needs the caller's raw value to tell a chosen tempo from an
 * automatic one.
 */
#include "generator/loop_header.h"

#include <algorithm>

#include "catalog/catalog.h"
#include "generator/style_tempo.h"
#include "generator/variation_feel.h"
#include "generator/ctx.h"
#include "model/tempo.h"
#include "rules/rules.h"
#include "rules/style.h"

namespace km {

namespace {
constexpr int kNewLoopBars = 2;
constexpr int kLibraryThree = 3;
constexpr int kLibraryTwo = 2;
}  // namespace

float newLoopTempo(const Style& style, std::uint64_t seed, float bpm) {
    if (bpm > 0.0f) return std::clamp(bpm, kMinBpm, kMaxBpm);
    return pickStyleTempo(style, seed);
}

Loop newLoopHeader(const Ctx& ctx, std::uint64_t seed, float bpmArgument, float tempo) {
    Loop loop;
    // The catalog, rules and style pointers are dereferenced unchecked, so all three must be set.
    // Catalog versions above 3 are still written as 3, and lower ones as 2.
    loop.lib = ctx.catalog->library_version >= kLibraryThree ? kLibraryThree : kLibraryTwo;
    loop.rules_schema = ctx.rules->schemaVersion;
    loop.rules_version = ctx.rulesVersion();
    loop.genre = ctx.style->id;
    loop.seed = seed;
    loop.bpm = tempo;
    loop.bpm_auto = !(bpmArgument > 0.0f);
    loop.bars = kNewLoopBars;
    return loop;
}

float drawLoopSwing(const Style& style, Rng& main) {
    if (!main.chance(style.swingActivationPct)) return kStraightSwing;
    const double u = main.uniform();
    // For a range of 54 to 62 percent, a draw of 0.5 gives 58, returned as 0.58.
    const double pct = u * (style.swingRatioMaxPct - style.swingRatioMinPct) + style.swingRatioMinPct;
    return static_cast<float>(pct / 100.0);
}

}  // namespace km
