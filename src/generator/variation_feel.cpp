/*
 * Settles the swing and the orlo settings of a new loop, either carried over from the previous
 * loop or set by the rules, and then the swing of its single parts. The loop's swing_ratio must be
 * final before inheritPartSwing runs, because parts are compared with it.
 */
#include "generator/variation_feel.h"

#include <algorithm>

#include "generator/p27_style_values.h"
#include "generator/streams.h"
#include "generator/ctx.h"
#include "model/loop.h"
#include "rules/rules.h"
#include "rules/style.h"

namespace km {

namespace {
constexpr int kOrloAlgoDefault = 1;
constexpr int kRulesVersionWp6 = 7;
constexpr int kRulesVersionP27 = 8;
}  // namespace

float drawVariationSwing(std::uint64_t baseSeed, double chancePct, double minPct, double maxPct) {
    // A chance of zero or less returns before a stream is even created.
    if (!(chancePct > 0.0)) return kStraightSwing;
    Rng rng = variationSwingStream(baseSeed);
    if (!rng.chance(chancePct)) return kStraightSwing;
    const double f = triangular(rng, minPct, maxPct);
    // The limits apply to the percentage before it becomes a ratio: a drawn 56 within them gives
    // 0.56.
    if (f > kVariationSwingMaxPct) return static_cast<float>(kVariationSwingMaxPct / 100.0);
    return static_cast<float>(std::max(f, kVariationSwingMinPct) / 100.0);
}

float variationSwing(const Style& style, std::uint64_t baseSeed) {
    const Wp6Style& wp6 = style.wp6;
    return drawVariationSwing(baseSeed, wp6.swingChancePct, wp6.swingMinPct, wp6.swingMaxPct);
}

void Ctx::applyVariationFeel(Loop& loop, const Loop* previous) const {
    const int v = loop.rules_version;
    const bool feelRules = v >= kRulesVersionWp6 && wp6SwingActive();
    loop.orlo_algo = kOrloAlgoDefault;
    bool newSwing = true;
    if (previous != nullptr) {
        loop.swing_lock = previous->swing_lock;
        if (!feelRules) {
            loop.swing_ratio = previous->swing_ratio;
            loop.orlo_amount = previous->orlo_amount;
            loop.orlo_on = previous->orlo_on;
            return;
        }
        // The lock holds only the swing; the orlo values are still set anew below.
        if (previous->swing_lock) {
            loop.swing_ratio = previous->swing_ratio;
            newSwing = false;
        }
    } else {
        loop.swing_lock = false;
        if (!feelRules) {
            // The generated swing stays; the master effect starts off.
            loop.orlo_amount = 0;
            loop.orlo_on = false;
            return;
        }
    }
    if (newSwing) {
        const std::uint64_t base = loopSeed(loop);
        const bool p27Swing = v >= kRulesVersionP27 && p27Active();
        loop.swing_ratio = p27Swing ? swingOverride(*this, base) : variationSwing(*style, base);
    }
    loop.orlo_amount = rules->wp6.orloNewPct;
    loop.orlo_on = true;
    // Runs after the wp6 values because it replaces them.
    if (v >= kRulesVersionP27 && rules->p27.loaded) {
        const P27Rules& p27 = rules->p27;
        loop.orlo_algo = p27.orloAlgo;
        loop.orlo_amount = p27.orloNewPct;
        // The effect stays off only if the previous loop had it off with an amount above 0. Off
        // with an amount of 0 turns it on.
        loop.orlo_on = previous != nullptr ? (previous->orlo_on || previous->orlo_amount <= 0) : p27.orloNewOn;
    }
}

void Loop::inheritPartSwing(const Loop& previous) {
    for (Track& part : tracks) {
        // A part keeps its swing only if it is locked in both loops under the same id.
        const Track* old = part.lock_midi ? findTrack(previous, part.id) : nullptr;
        if (old == nullptr || !old->lock_midi) {
            part.swing_pct = 0.0f;
            continue;
        }
        // A value below straight means the old part had no swing of its own and sounded with the
        // old loop's.
        const float held = old->swing_pct >= kStraightSwing ? old->swing_pct : previous.swing_ratio;
        // Zero stands for following the loop. A held 0.58 is stored when the new loop swings at
        // 0.54, but becomes 0 when the loop also has 0.58.
        part.swing_pct = held == swing_ratio ? 0.0f : held;
    }
}

}  // namespace km
