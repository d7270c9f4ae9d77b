/*
 * Decides which rule packs apply and which version number follows from them. Each switch calls the
 * one before it, so a pack missing from either rules or style also turns off those after it. The
 * version lookups rest on these switches.
 */
#include "model/ctx.h"

#include "rules/rules.h"
#include "rules/style.h"

namespace km {

namespace {
constexpr int kRulesVersionWithoutPacks = 3;
}

// A context without rules or style (none made yet) has no packs rather than failing.
bool Ctx::wp2Active() const {
    // The null checks come first; the later switches rely on them before they dereference either
    // pointer.
    return rules != nullptr && style != nullptr && rules->wp2.present && style->wp2.present;
}
bool Ctx::wp3Active() const { return wp2Active() && rules->wp3.present && style->wp3.present; }
bool Ctx::wp5Active() const { return wp3Active() && rules->wp5.present && style->wp5.present; }
bool Ctx::wp6SwingActive() const { return wp5Active() && rules->wp6.present && style->wp6.present; }
bool Ctx::p27Active() const { return wp6SwingActive() && rules->p27.loaded && style->p27.on; }

// Stays at the wp2 number even when deeper packs are active.
int Ctx::wp2RulesVersion() const { return wp2Active() ? rules->wp2.rulesVersion : kRulesVersionWithoutPacks; }

int Ctx::rulesVersion() const {
    // Deepest first: with wp5 active, wp3 and wp2 are active too and would answer too early.
    if (p27Active()) return rules->p27.rulesVersion;
    if (wp6SwingActive()) return rules->wp6.rulesVersion;
    if (wp5Active()) return rules->wp5.rulesVersion;
    if (wp3Active()) return rules->wp3.rulesVersion;
    if (wp2Active()) return rules->wp2.rulesVersion;
    return kRulesVersionWithoutPacks;
}

}  // namespace km
