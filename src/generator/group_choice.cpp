/*
 * Picks the sound group for a role, by weighted draw or by a fixed name. The style's engine
 * decides the route: a patterns style looks for a part of the role, a profile style goes through
 * wp2 tables, family tables and fixed groups. Both routes share a Chooser, which holds the
 * caller's category and group by reference and writes them in one place, once a group is found. A
 * failed route therefore leaves them untouched for the next one to try.
 */
#include "generator/group_choice.h"

#include <algorithm>
#include <vector>

#include "catalog/catalog.h"
#include "generator/family_choice.h"
#include "generator/group_names.h"
#include "generator/ctx.h"
#include "rules/rules.h"
#include "rules/style.h"

namespace km {

namespace {
constexpr const char* kCrashCategory = "CRASH";
constexpr const char* kClapCategory = "CLAP";

// Writes the outputs and says true only for a chosen group.
class Chooser {
public:
    // Keeps references only, the filter included, so a Chooser must not outlive the call that made
    // it.
    Chooser(const Ctx& ctx, Rng& rng, std::string& category, std::string& group, const GroupFilter& filter)
        : ctx_(ctx), rng_(rng), category_(category), group_(group), filter_(filter) {}

    // Draws from a table that names groups directly, so the category is looked up from the chosen
    // group. Special-only groups, groups without sounds, those not allowed at the tempo and those
    // the caller refuses are left out of the draw.
    bool tablePick(const WeightMap& table) {
        return take(weightedPick(rng_, table, [&](const std::string& g) {
            return !specialOnly(g) && hasSounds(g) && ctx_.groupAllowed(g, ctx_.bpm, false) && callerAccepts(g);
        }));
    }

    // `limit`: only these groups, when given.
    bool categoryPick(const std::string& cat, const std::vector<std::string>* limit = nullptr) {
        const auto table = ctx_.style->familyWeights.find(cat);
        if (table == ctx_.style->familyWeights.end()) return false;
        const bool wp2 = ctx_.wp2Active();
        const std::string chosen = weightedPick(rng_, table->second, [&](const std::string& g) {
            if (specialOnly(g) || !hasSounds(g)) return false;
            if (limit != nullptr && std::find(limit->begin(), limit->end(), g) == limit->end()) return false;
            // The tempo rule and the caller's filter are consulted only under wp2.
            return !wp2 || (ctx_.groupAllowed(g, ctx_.bpm, true) && callerAccepts(g));
        });
        return take(chosen, cat);
    }

    // Makes no draw and asks neither the tempo rule nor the caller's filter; having sounds is
    // enough.
    bool fixedGroup(const std::string& g) { return hasSounds(g) && take(g); }

    // The bank table is tested for sounds and the caller's filter alone, and the category is fixed
    // rather than looked up.
    bool crashBankPick(const WeightMap& banks) {
        return take(weightedPick(rng_, banks, [&](const std::string& g) { return hasSounds(g) && callerAccepts(g); }),
                    kCrashCategory);
    }

    // The group (none when empty) with its category.
    bool take(const std::string& g, const std::string& cat) {
        if (g.empty()) return false;
        category_ = cat;
        group_ = g;
        return true;
    }
    // Tests for an empty name first, so the rules are not asked for the category of no group.
    bool take(const std::string& g) { return !g.empty() && take(g, ctx_.rules->categoryOfGroup(g)); }

private:
    bool specialOnly(const std::string& g) const { return ctx_.rules->specialOnlyGroups.count(g) != 0; }
    bool hasSounds(const std::string& g) const { return ctx_.catalog->hasSounds(g); }
    bool callerAccepts(const std::string& g) const { return !filter_ || filter_(g); }

    const Ctx& ctx_;
    Rng& rng_;
    std::string& category_;
    std::string& group_;
    const GroupFilter& filter_;
};

// The style's eligible groups of a percussion slot, without the sweet mids when they are taken.
std::vector<std::string> slotList(const Style& style, const char* kind, bool percMidsSweetInUse) {
    const auto found = style.percSlotGroups.find(kind);
    std::vector<std::string> groups = found == style.percSlotGroups.end() ? std::vector<std::string>{} : found->second;
    if (percMidsSweetInUse) std::erase(groups, std::string(kPercMidsSweet));
    return groups;
}

// The result is the key into both the wp2 slot tables and the style's slot groups. Null marks a
// role that is not a percussion slot.
const char* slotKind(Role role) {
    switch (role) {
        case RolePercLow: return "low";
        case RolePercMid: return "mid";
        case RolePercHigh: return "high";
        case RoleTom: return "tom";
        default: return nullptr;
    }
}

bool choosePatternsGroup(const Ctx& ctx, Rng& rng, Role role, Chooser& chooser, std::string& category,
                         std::string& group, const GroupFilter& filter) {
    const std::string id = roleId(role);
    for (const StylePart& part : ctx.style->parts) {
        // The first part of the role settles the matter, even when it finds no group: later parts
        // and the crash and clap rules below are not tried.
        if (part.role == id) return pickPartFamily(ctx, rng, part, category, group, filter);
    }
    if (role == RoleCrash) {
        const WeightMap& banks = ctx.style->wp3.crashBanks;
        return ctx.wp3Active() && !banks.empty() && chooser.crashBankPick(banks);
    }
    if (role == RoleClapFill && ctx.catalog->hasSounds(kClapTrapShort)) {
        return chooser.take(kClapTrapShort, kClapCategory);
    }
    return false;
}

bool chooseProfileGroup(const Ctx& ctx, Role role, bool percMidsSweetInUse, Chooser& chooser) {
    const Style& style = *ctx.style;
    const char* kind = slotKind(role);
    if (ctx.wp2Active()) {
        if (role == RoleRim) {
            // The fixed rimshot stands in for an empty table only. A filled table from which no
            // group can be drawn gives false.
            return style.wp2.rim.empty() ? chooser.fixedGroup(kSnareRimshot) : chooser.tablePick(style.wp2.rim);
        }
        if (kind != nullptr) {
            const auto slot = style.wp2.slots.find(kind);
            // A slot table is final too, and percMidsSweetInUse plays no part in it. Without one
            // the role falls through to the family tables below.
            if (slot != style.wp2.slots.end()) return chooser.tablePick(slot->second);
        }
    }
    if (kind != nullptr) {
        const std::vector<std::string> limit = slotList(style, kind, percMidsSweetInUse);
        // A group must be in the slot's list and also carry a weight in the category's table to be
        // drawn.
        return chooser.categoryPick(role == RoleTom ? "TOM" : "PERC", &limit);
    }
    switch (role) {
        case RoleKick: return chooser.categoryPick("KICK");
        case RoleClap: return chooser.categoryPick("CLAP");
        case RoleSnare: return chooser.categoryPick("SNARE");
        case RoleRim: return chooser.fixedGroup(kSnareRimshot);
        case RoleSnap: return chooser.categoryPick("SNAP");
        case RoleClosedHat: return chooser.categoryPick("CLOSED_HAT");
        case RoleOpenHat: return chooser.categoryPick("OPEN_HAT");
        case RoleShaker: return chooser.categoryPick("SHAKER");
        case RoleRide: return chooser.categoryPick("RIDE");
        case RoleCrash: return chooser.categoryPick(kCrashCategory);
        case RoleClapFill: return chooser.fixedGroup(kClapTrapShort);
        // The name goes through mapBank first, because the catalog is asked by the library's own
        // name.
        case RoleSnareFill: return chooser.fixedGroup(ctx.rules->mapBank(kSnareShortTrap));
        case RoleTambOverlay: return chooser.fixedGroup(kPercHighTambReverb);
        default: return false;  // the reverse parts copy their sounds
    }
}
}  // namespace

bool chooseGroup(const Ctx& ctx, Rng& rng, Role role, bool percMidsSweetInUse, std::string& category,
                 std::string& group, const GroupFilter& filter) {
    Chooser chooser(ctx, rng, category, group, filter);
    if (ctx.style->engine == kPatternsEngine) {
        return choosePatternsGroup(ctx, rng, role, chooser, category, group, filter);
    }
    return chooseProfileGroup(ctx, role, percMidsSweetInUse, chooser);
}

bool chooseAddedGroup(const Ctx& ctx, Rng& rng, Role role, bool percMidsSweetInUse, std::string& category,
                      std::string& group, const GroupFilter& filter) {
    if (chooseGroup(ctx, rng, role, percMidsSweetInUse, category, group, filter)) return true;
    // Reached only after the style's own choice failed, so a second draw can follow the first. The
    // added groups go through tablePick and so meet the same tempo, sound and caller tests.
    const auto added = ctx.style->addedPartGroups.find(roleId(role));
    if (added == ctx.style->addedPartGroups.end()) return false;
    Chooser chooser(ctx, rng, category, group, filter);
    return chooser.tablePick(added->second);
}

}  // namespace km
