/*
 * Answers which rule packs apply and what they permit, reading rulebook and style anew on each
 * call. A pack counts only when both carry it and the pack below it is active, so the switches
 * form a ladder from wp2 up to p27. The versions, the hat default and the crash cap go through
 * that ladder, while the group checks ask the rulebook directly.
 */
#include "generator/ctx.h"

#include <algorithm>

#include "rules/rulebook.h"
#include "rules/rules.h"
#include "rules/style.h"

namespace km {

namespace {
constexpr int kRulesVersionWithoutPacks = 3;
}

// A context without rules or style (none made yet) has no packs rather than failing.
bool Ctx::wp2Active() const {
    return rules != nullptr && style != nullptr && rules->wp2.present && style->wp2.present;
}
// wp2Active() has to come first: it proves both pointers non-null before they are dereferenced
// here.
bool Ctx::wp3Active() const { return wp2Active() && rules->wp3.present && style->wp3.present; }
bool Ctx::wp5Active() const { return wp3Active() && rules->wp5.present && style->wp5.present; }
bool Ctx::wp6SwingActive() const { return wp5Active() && rules->wp6.present && style->wp6.present; }
bool Ctx::p27Active() const { return wp6SwingActive() && rules->p27.loaded && style->p27.on; }

int Ctx::wp2RulesVersion() const { return wp2Active() ? rules->wp2.rulesVersion : kRulesVersionWithoutPacks; }

int Ctx::rulesVersion() const {
    // Deepest pack first: an active p27 implies the four packs below it, so the reverse order
    // would stop at wp2.
    if (p27Active()) return rules->p27.rulesVersion;
    if (wp6SwingActive()) return rules->wp6.rulesVersion;
    if (wp5Active()) return rules->wp5.rulesVersion;
    if (wp3Active()) return rules->wp3.rulesVersion;
    if (wp2Active()) return rules->wp2.rulesVersion;
    return kRulesVersionWithoutPacks;
}

bool Ctx::hatChokeDefault() const { return wp3Active() && style->wp3.hatChokeLiveKit; }

bool Ctx::groupAllowed(const std::string& group, double tempo, bool fourOnFloor) const {
    if (rules == nullptr || !rules->wp2.present) return true;
    const Wp2Global& wp2 = rules->wp2;
    const auto exclusive = wp2.kickExclusive.find(group);
    if (exclusive != wp2.kickExclusive.end() && (style == nullptr || exclusive->second != style->id)) return false;
    if (style != nullptr && style->wp2.forbidden.count(group) != 0) return false;
    // An unknown tempo, 0 or less, is refused and not taken as slow.
    if (fourOnFloor && group == wp2.fracturedBank) {
        // Fractured kicks only drive a straight four-on-the-floor at slow tempos.
        if (tempo <= 0.0 || tempo > wp2.fracturedMaxBpmFourOnFloor) return false;
    }
    return true;
}

bool Ctx::isSpecialOnlyGroup(const std::string& group) const {
    return rules != nullptr && rules->wp2.specialOnlyNewSound.count(group) != 0;
}

double Ctx::capCrashChance(double chance) const {
    // A cap of 20 lowers a chance of 35 to 20; a negative cap means none.
    if (p27Active() && style->p27.crashCap >= 0.0) return std::min(chance, style->p27.crashCap);
    return chance;
}

const Wp2Global& wp2Block() {
    const Rules& base = rules();
    return base.library3 ? base.library3->wp2 : base.wp2;
}

}  // namespace km
