/*
 * Routes a style to one of two engines and, for a complete new loop, runs the feel, hat and
 * snare-roll passes over the result in that order.
 */
#include "generator/generate.h"

#include "generator/forward_reverse_hats.h"
#include "generator/snare_roll.h"
#include "catalog/catalog.h"
#include "generator/patterns_engine.h"
#include "generator/profile_engine.h"
#include "generator/ctx.h"
#include "rules/style.h"

namespace km {

namespace {

// The caller's context, with an empty library standing in for a missing one: every part then
// finds no sound.
Ctx withCatalog(const Ctx& callerCtx) {
    // Static because the returned context keeps a pointer to it after this function ends.
    static const Catalog empty;
    Ctx ctx = callerCtx;
    if (ctx.catalog == nullptr) ctx.catalog = &empty;
    return ctx;
}

bool hasGenre(const Ctx& ctx) { return ctx.rules != nullptr && ctx.style != nullptr; }

}  // namespace

Loop generateBase(const Ctx& callerCtx, std::uint64_t seed, float bpm) {
    if (!hasGenre(callerCtx)) return Loop{};
    const Ctx ctx = withCatalog(callerCtx);
    if (ctx.style->engine == kPatternsEngine) return generateFromPatterns(ctx, seed, bpm);
    return generateFromProfile(ctx, seed, bpm);
}

Loop generateLoop(const Ctx& callerCtx, std::uint64_t seed, float bpm) {
    Loop loop = generateBase(callerCtx, seed, bpm);
    // The default loop goes back as it is, without the passes.
    if (!hasGenre(callerCtx)) return loop;
    Ctx ctx = withCatalog(callerCtx);
    // The passes must see the tempo the loop really has, since the requested one may be 0.
    ctx.bpm = loop.bpm;
    ctx.applyVariationFeel(loop, nullptr);
    forwardReverseHats(ctx, loop, nullptr);
    snareRollPass(ctx, loop);
    return loop;
}

}  // namespace km
