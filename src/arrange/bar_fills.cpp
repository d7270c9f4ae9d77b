/*
 * Answers which fill kinds a loop can play and edits the fills chosen per bar. The kind table
 * drives the name, fit and missing-text lookups, so the editor's messages and the fit test come
 * from the same rows. List changes go through setBarFill; the variants that keep edits wrap it
 * between two renders and compare their hit lists. The first render has to come before the change,
 * because the loop is altered in place.
 */
#include "arrange/bar_fills.h"

#include <algorithm>
#include <initializer_list>

#include "arrange/fill_edits.h"
#include "arrange/fill_parts.h"
#include "arrange/render_loop.h"

namespace km {

namespace {

constexpr int kLastBarFillBar = 3;
constexpr const char* kNoFill = "none";
constexpr const char* kNoBackbeat = "No clap, snare or rim in this loop";

struct KindInfo {
    const char* name;
    std::initializer_list<Role> needs;
    const char* missing;
};

// Rows are read by kind number, so their order must follow the kind constants and kFillKindNames.
// A role list means any one of its roles is enough; the open hat of the lift is therefore tested
// separately in fillFits.
const KindInfo kKinds[kFillKindCount] = {
    {"Snare roll", {RoleSnare, RoleClap, RoleRim}, kNoBackbeat},
    {"Tom run", {RoleTom, RolePercLow, RolePercMid}, "No toms or low percussion in this loop"},
    {"Cymbal swell", {RoleCrash, RoleRide, RoleOpenHat}, "No crash, ride or open hat in this loop"},
    {"Kick drop", {RoleKick}, "No kick in this loop"},
    {"Half-time bar", {RoleSnare, RoleClap, RoleRim}, kNoBackbeat},
    {"Stutter", {RoleSnare, RoleClap, RoleRim}, kNoBackbeat},
    {"Open-hat lift", {RoleClosedHat, RoleShaker}, "Needs an open hat and a closed hat or shaker"},
    {"Clap flams", {RoleSnare, RoleClap, RoleRim}, kNoBackbeat},
    {"Clap run", {RoleClap, RoleSnare, RoleRim, RoleSnap}, kNoBackbeat},
    {"Perc run", {RolePercLow, RolePercMid, RolePercHigh}, "No percussion in this loop"},
    {"Hat roll", {RoleClosedHat, RoleShaker}, "No closed hat or shaker in this loop"},
};


bool isKnownType(const std::string& type) {
    std::int32_t kind = 0;
    return type == kNoFill || fillKindFromName(type, kind);
}

// A hit the fill pass wrote: such a step belongs to the bar's fill.
bool fromFillPass(const FillHit* hit) { return hit != nullptr && (hit->flags & kFillHitFillPass) != 0; }

}  // namespace

const char* fillKindId(int kind) { return kind >= 0 && kind < kFillKindCount ? kFillKindNames[kind] : ""; }

const char* fillKindName(int kind) { return kind >= 0 && kind < kFillKindCount ? kKinds[kind].name : ""; }

bool fillFits(const Loop& loop, int kind) {
    if (kind < 0 || kind >= kFillKindCount) return false;
    const bool any = firstUsablePart(loop, kKinds[kind].needs) != nullptr;
    // The lift needs two parts at once, which the any-of list cannot express.
    if (kind == FillOpenHatLift) return any && firstUsablePart(loop, {RoleOpenHat}) != nullptr;
    return any;
}

std::string fillMissingText(const Loop& loop, int kind) {
    if (fillFits(loop, kind)) return {};
    // A kind outside the table has no row to read, so it gets the backbeat text.
    if (kind < 0 || kind >= kFillKindCount) return kNoBackbeat;
    return kKinds[kind].missing;
}

const BarFill* findBarFill(const Loop& loop, int bar) {
    for (const BarFill& entry : loop.bar_fills)
        if (entry.bar == bar) return &entry;
    return nullptr;
}

bool setBarFill(Loop& loop, int bar, const std::string& type, std::uint32_t seed) {
    if (bar < 0 || bar > kLastBarFillBar) return false;
    if (!type.empty() && !isKnownType(type)) return false;
    // "none" is stored as an entry of its own, unlike the empty type, which erases the entry.
    const bool none = type == kNoFill;
    auto entry = std::find_if(loop.bar_fills.begin(), loop.bar_fills.end(), [&](const BarFill& f) { return f.bar == bar; });
    if (type.empty()) {
        if (entry == loop.bar_fills.end()) return false;
        loop.bar_fills.erase(entry);
        return true;
    }
    if (entry == loop.bar_fills.end()) {
        loop.bar_fills.push_back({bar, type, none ? 0u : seed});
        std::stable_sort(loop.bar_fills.begin(), loop.bar_fills.end(),
                         [](const BarFill& a, const BarFill& b) { return a.bar < b.bar; });
        return true;
    }
    // A new seed alone counts as a change, except for "none", whose seed is stored as 0: setting
    // "none" again with seed 7 returns false.
    if (entry->type == type && (entry->seed == seed || none)) return false;
    entry->type = type;
    entry->seed = none ? 0u : seed;
    return true;
}

void dropReplacedFillEdits(Loop& loop, int bar, const std::vector<FillHit>& before, const std::vector<FillHit>& after) {
    // Keeps the division below from dividing by zero. With 16 steps per bar, an edit on step 37
    // belongs to bar 2.
    const int perBar = loop.steps_per_bar < 2 ? 1 : loop.steps_per_bar;
    std::erase_if(loop.fill_edits, [&](const FillEdit& edit) {
        if (edit.step / perBar != bar) return false;
        const FillHit* was = findFillHit(before, edit.track, edit.step);
        const FillHit* now = findFillHit(after, edit.track, edit.step);
        // An edit outlives the change only if its step is listed in both renders for a reason
        // other than the fill pass, such as a detail change.
        const bool survives = was != nullptr && now != nullptr && !fromFillPass(was) && !fromFillPass(now);
        return !survives;
    });
}

bool setBarFillKeepEdits(Loop& loop, int bar, const std::string& type, std::uint32_t seed, const FillHitRender& render) {
    std::vector<FillHit> before;
    // An empty render function converts to false, so it is not called.
    const bool hadEdits = !loop.fill_edits.empty() && render;
    if (hadEdits) render(loop, before);
    const bool changed = setBarFill(loop, bar, type, seed);
    // A refused or identical choice skips the second render and keeps the edits.
    if (changed && hadEdits) {
        std::vector<FillHit> after;
        render(loop, after);
        dropReplacedFillEdits(loop, bar, before, after);
    }
    return changed;
}

bool setBarFillKeepEdits(Loop& loop, int bar, const std::string& type, std::uint32_t seed) {
    return setBarFillKeepEdits(loop, bar, type, seed,
                               [](const Loop& l, std::vector<FillHit>& hits) { renderLoop(l, &hits); });
}

}  // namespace km
