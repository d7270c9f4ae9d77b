/*
 * Turns one or two percent rolls into crash bits: the first roll settles the four-bar and two-bar
 * bits together, the second decides the extra crash.
 */
#include "generator/crash_decision.h"

#include "generator/streams.h"
#include "generator/ctx.h"
#include "rules/style.h"

namespace km {

int decideCrash(const Ctx& ctx, std::uint64_t baseSeed, const std::string& tag) {
    const Wp3Style& crash = ctx.style->wp3;
    Rng rng = namedStream(baseSeed, "wp3:crash:" + tag);
    const double p4 = ctx.capCrashChance(crash.crashP4Pct);
    const double u1 = rng.uniform() * 100.0;
    int bits = p4 > u1 ? kCrashEveryFourBars : 0;
    if (!crash.crashWhitelist) return bits;
    bits |= kCrashTwoBarsAllowed;
    // Reuses u1: with an uncapped p4 of 30 and crashP2Pct 10, a roll of 5 sets both bits, 20 only
    // the four-bar one.
    if (crash.crashP2Pct > u1) bits |= kCrashEveryTwoBars;
    const double u2 = rng.uniform() * 100.0;
    const double secondChance = (bits & kCrashEveryFourBars) != 0 ? crash.crashSecondPct : crash.crashP2Pct;
    if (secondChance > u2) bits |= kCrashSecond;
    return bits;
}

}  // namespace km
