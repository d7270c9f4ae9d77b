/*
 * Supplies crash and accent velocities, a snare roll switch and a swing draw from a style's p27
 * values. The loop-based queries share one gate that finds the applicable style or returns null,
 * and each has its own answer for null. They change nothing in the loop.
 */
#include "generator/p27_style_values.h"

#include <string>

#include "generator/streams.h"
#include "generator/variation_feel.h"
#include "generator/ctx.h"
#include "model/loop.h"
#include "rules/style.h"

namespace km {

namespace {

constexpr int kRulesVersionP27 = 8;

// The loop's style when its p27 values apply to it, else null.
const Style* p27StyleOf(const Loop& loop, const Rules& book) {
    // Tested before the style lookup, so loops with older rules keep their constant answers even
    // if the book now holds p27 values.
    if (loop.rules_version < kRulesVersionP27) return nullptr;
    // When the book carries a nested rule set, the style is looked up there and not in the outer
    // book.
    const Rules& rules = book.library3 ? *book.library3 : book;
    const Style* style = rules.findStyle(loop.genre);
    return style != nullptr && style->p27.on ? style : nullptr;
}

// lo..hi drawn on the loop's stream of `tag` + step; an empty range answers lo without a draw.
int velocityInRange(const Loop& loop, const std::string& tag, int step, int lo, int hi) {
    if (hi < lo) return lo;
    // A new stream for each tag and step means the answer does not depend on which steps were
    // asked before.
    Rng rng = namedStream(loopSeed(loop), tag + std::to_string(step));
    // Widened before subtracting so that extreme bounds cannot overflow int. Both ends are
    // included: 90 to 100 has a span of 11, and a raw value of 25 gives 90 + 25 % 11 = 93.
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo + 1);
    return lo + static_cast<int>(rng.next() % span);
}

}  // namespace

int dropVelocity(const Loop& loop, int step, const Rules& book) {
    const Style* style = p27StyleOf(loop, book);
    if (style == nullptr) return kDropVelocityWithoutP27;
    return velocityInRange(loop, "p1129:drop:", step, style->p27.crashDropMin, style->p27.crashDropMax);
}

int accentVelocity(const Loop& loop, int step, const Rules& book) {
    const Style* style = p27StyleOf(loop, book);
    if (style == nullptr) return kAccentVelocityWithoutP27;
    return velocityInRange(loop, "p27:accent:", step, style->p27.accentMin, style->p27.accentMax);
}

bool crashVelocityRange(const Loop& loop, int which, int& lo, int& hi, const Rules& book) {
    const Style* style = p27StyleOf(loop, book);
    // On a false return, here or for an unknown `which`, lo and hi keep the caller's values.
    if (style == nullptr) return false;
    const P27Style& p27 = style->p27;
    if (which == kCrashRangeSwell) {
        lo = p27.crashSwellMin;
        hi = p27.crashSwellMax;
        return true;
    }
    if (which == kCrashRangeDrop) {
        lo = p27.crashDropMin;
        hi = p27.crashDropMax;
        return true;
    }
    return false;
}

bool snareRollDenseOnly(const Loop& loop, const Rules& book) {
    const Style* style = p27StyleOf(loop, book);
    return style != nullptr && style->p27.rollDenseOnly;
}

float swingOverride(const Ctx& ctx, std::uint64_t baseSeed) {
    // Reads the context's style directly, so the swingOverride flag alone decides, and `ctx.style`
    // must not be null.
    const P27Style& p27 = ctx.style->p27;
    if (!p27.swingOverride) return variationSwing(*ctx.style, baseSeed);
    return drawVariationSwing(baseSeed, p27.swingOverrideActivationPct, p27.swingOverrideRatioMinPct,
                              p27.swingOverrideRatioMaxPct);
}

}  // namespace km
