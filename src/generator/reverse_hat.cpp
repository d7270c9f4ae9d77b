/*
 * Gives a forward and reverse hat pair its hits, its audible length and its shared duck. The two
 * masks use the same slots, but forward hits fall on even steps and reverse hits on odd ones, so
 * the hats never share a step.
 */
#include "generator/reverse_hat.h"

#include <algorithm>
#include <cmath>

#include "catalog/energy_envelope.h"
#include "generator/part_pump.h"
#include "model/pump_shape.h"
#include "catalog/catalog.h"
#include "generator/ctx.h"
#include "model/rng.h"
#include "rules/rules.h"
#include "rules/style.h"

namespace km {

namespace {

// A pair whose forward hat brings no duck-length default ducks smoothly for a third of a beat.
constexpr float kFallbackPairRelease = 1.0f / 3.0f;

}  // namespace

// Slot 3, for example, gives step 6 at velocity 104.
std::vector<Note> forwardHatHits(const FrMask& forward) {
    std::vector<Note> notes;
    for (int i = 0; i < kFrSlots; ++i)
        if (forward[i])
            notes.emplace_back(2 * i, i % 2 == 0 ? kForwardHatEvenVelocity : kForwardHatOddVelocity, false, 0.0f);
    return notes;
}

std::vector<Note> reverseHatHits(const FrMask& reverse) {
    std::vector<Note> notes;
    for (int i = 0; i < kFrSlots; ++i)
        if (reverse[i]) notes.emplace_back(2 * i + 1, kReverseHatVelocity, false, 0.0f);
    return notes;
}

double forwardLengthMs(const Ctx& ctx, const Track& part) {
    if (ctx.catalog == nullptr) return 0.0;
    const std::int32_t index = ctx.catalog->indexOf(part.sample);
    if (index < 0) return 0.0;
    // A sound active for 400 ms with decay 50 counts as 200 ms.
    const double decay = std::clamp(part.decay_pct, kDecayPctMin, kDecayPctMax);
    return sampleActiveMs(ctx.catalog->entries[static_cast<std::size_t>(index)]) * decay / 100.0;
}

PumpSettings frPairAmount(const Ctx& ctx, const Loop& loop, const Track& reverseHat) {
    const Track* forward = reverseHat.parent.empty() ? nullptr : findTrack(loop, reverseHat.parent);
    const bool forwardIsHat = forward != nullptr && forward->role == RoleClosedHat;

    PumpSettings settings;
    bool kept = false;
    if (forwardIsHat) {
        const PumpSettings defaults = partPump(ctx, loop, *forward, loopSeed(loop));
        // The forward hat's own pump is taken over only if it is duck-length shaped with a real
        // release and the style lists closed hats among its wp5 roles.
        kept = defaults.shape == 1 && defaults.release > 0.0f && ctx.style != nullptr &&
               ctx.style->wp5.roles.count("closed_hat") != 0;
        if (kept) settings = defaults;
    }
    if (!kept) {
        settings = PumpSettings{};
        settings.curve = kCurveSmooth;
        settings.release = kFallbackPairRelease;
    }

    // The stream name holds no part id, so the draw does not depend on which reverse hat asks.
    Rng rng = loopStream(loop, "p27:frpair:amount");
    const long lo = std::lround(ctx.rules->p27.frAmountMin);
    const long hi = std::lround(ctx.rules->p27.frAmountMax);
    // Both ends count: 40 to 60 gives 21 values. A reversed range shrinks to one value, the lower
    // setting, and avoids a modulo by zero.
    const std::uint64_t span = static_cast<std::uint64_t>(std::max(0L, hi - lo)) + 1;
    settings.amount = static_cast<float>(lo + static_cast<long>(rng.next() % span));
    // These fields are set even over kept defaults, so only curve, release and the like carry
    // over.
    settings.on = true;
    settings.shape = 1;
    settings.phase = 0.0f;
    settings.lock = false;
    settings.user = false;
    settings.pair = forwardIsHat && reverseHat.rev_fwd_ms > 0.0f;
    return settings;
}

double roundToTenth(double value) { return std::round(value * 10.0) / 10.0; }

}  // namespace km
