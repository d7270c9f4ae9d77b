// Self-test of the shipped data: every role, category, group, rhythm family, figure and fill kind
// the rulebook names exists; every pattern fits its style's grid; the packs agree with each other
// and with the library-3 inventory, so no weight the rulebook gives is dead.
#include <gtest/gtest.h>

#include "support/shipped_rules.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/fill_kind.h"
#include "model/role.h"
#include "rules/rulebook.h"

namespace km {
namespace {

// The inventory category whose sounds a part of each rulebook role plays.
const std::map<std::string, std::string>& categoryOfRole() {
    // Several roles share a category: rim plays from SNARE and the three percussion roles from
    // PERC. Callers use at(), which throws on a role without a row, so a new rulebook role needs
    // its row here.
    static const std::map<std::string, std::string> map = {
        {"kick", "KICK"},         {"clap", "CLAP"},         {"snare", "SNARE"},     {"rim", "SNARE"},
        {"snap", "SNAP"},         {"closed_hat", "CLOSED_HAT"}, {"open_hat", "OPEN_HAT"}, {"shaker", "SHAKER"},
        {"ride", "RIDE"},         {"crash", "CRASH"},       {"perc_low", "PERC"},   {"perc_mid", "PERC"},
        {"perc_high", "PERC"},    {"tom", "TOM"},
    };
    return map;
}

// The figures the profile engine knows by name for its hats and shakers.
const std::map<std::string, std::set<std::string>>& profileFigures() {
    // ProfileTablesNameWhatExists holds the rulebook's weights against these names, so a new
    // figure has to be entered here before a style may weigh it.
    static const std::map<std::string, std::set<std::string>> map = {
        {"closed_hat", {"sixteenth_shuffled", "offbeat_eighths", "gallop", "offbeat_pickup", "tresillo_332",
                        "sparse_ghost", "eighth_all"}},
        {"open_hat", {"offbeat2", "offbeat_pickup", "late_offbeat", "offbeat4", "offbeat_variation"}},
        {"shaker", {"straight_eighth", "dynamic_sixteenth", "accent_offbeat", "sparse_textural", "shuffled_sixteenth"}},
    };
    return map;
}

// Gives false for an unknown category as well as for a group that is not in it. Only the presence
// of the group counts, not the number stored with it.
bool inCategory(const Rules& r, const std::string& group, const std::string& category) {
    const auto it = r.inventory.find(category);
    return it != r.inventory.end() && it->second.count(group);
}

// Visits the patterns of the style's own parts and then those of the shared backbeats, so that a
// check written once covers both sources. The name passed along is the part's id in the first case
// and the key of the backbeatShared entry in the second.
void eachPattern(const Style& s, const std::function<void(const std::string&, const Pattern&)>& visit) {
    for (const StylePart& p : s.parts) {
        for (const Pattern& pattern : p.patterns) visit(p.id, pattern);
    }
    for (const auto& [part, shared] : s.wp2.backbeatShared) {
        for (const Pattern& pattern : shared.patterns) visit(part, pattern);
    }
}

// The pointer leads into s.parts and is good only as long as that style lives unchanged. An
// unknown id gives nullptr.
const StylePart* findPart(const Style& s, const std::string& id) {
    for (const StylePart& p : s.parts) {
        if (p.id == id) return &p;
    }
    return nullptr;
}

// Runs over both rulebooks, and each is held against its own inventory: a group that exists only
// in library 3 is a fault in a base style.
TEST(ShippedRulebookSelfTest, PartsNameRulebookRolesAndTheirCategories) {
    for (const Rules* r : {&kmtest::shippedBase(), &kmtest::shippedVariant()}) {
        for (const auto& [id, s] : r->styles) {
            for (const StylePart& p : s.parts) {
                SCOPED_TRACE(id + "/" + p.id);
                Role role;
                // This has to be an ASSERT, since role is declared without a value and the next
                // check reads it.
                ASSERT_TRUE(roleFromId(p.role, role));
                // A name can convert to a Role and still lie beyond the range that rulebook parts
                // may use, hence the second check.
                EXPECT_LT(static_cast<int>(role), kRulebookRoleCount);
                EXPECT_EQ(p.category, categoryOfRole().at(p.role));
                EXPECT_FALSE(p.families.empty());
                // An entry of weight 0 is refused: a group that should not play is left out of the
                // map.
                for (const auto& [group, weight] : p.families) {
                    EXPECT_TRUE(inCategory(*r, group, p.category)) << group;
                    EXPECT_GT(weight, 0) << group;
                }
            }
        }
    }
}

TEST(ShippedRulebookSelfTest, PatternsFitTheirGrid) {
    for (const Rules* r : {&kmtest::shippedBase(), &kmtest::shippedVariant()}) {
        for (const auto& entry : r->styles) {
            const std::string& id = entry.first;  // plain names: the lambda below captures them
            const Style& s = entry.second;
            // Collects the part ids of one style in list order. A part may exclude only a part
            // listed before it; since its own id is added last, it cannot exclude itself either,
            // and an id seen again is a duplicate.
            std::set<std::string> earlier;
            for (const StylePart& p : s.parts) {
                EXPECT_FALSE(p.patterns.empty()) << id << "/" << p.id;
                if (!p.excludes.empty()) {
                    EXPECT_TRUE(earlier.count(p.excludes)) << id << "/" << p.id << " excludes " << p.excludes;
                }
                EXPECT_FALSE(earlier.count(p.id)) << id << " names part " << p.id << " twice";
                earlier.insert(p.id);
            }
            eachPattern(s, [&](const std::string& part, const Pattern& pattern) {
                SCOPED_TRACE(id + "/" + part + "/" + pattern.name);
                EXPECT_GE(pattern.bars.size(), 1u);
                EXPECT_LE(pattern.bars.size(), 2u);
                EXPECT_GT(pattern.weight, 0);
                // One bar of a two-bar pattern may be empty, but the pattern as a whole needs at
                // least one hit.
                bool any = false;
                for (const auto& bar : pattern.bars) {
                    for (const PatternHit& h : bar) {
                        any = true;
                        EXPECT_GE(h.step, 0);
                        // The limit is the style's own bar length: with 16 steps the last valid
                        // index is 15, with 12 steps it is 11.
                        EXPECT_LT(h.step, s.stepsPerBar);
                        // A rest is written by leaving the step out, not by a hit of velocity 0.
                        EXPECT_GE(h.velocity, 1);
                        EXPECT_LE(h.velocity, 127);
                    }
                }
                EXPECT_TRUE(any);
            });
        }
    }
}

TEST(ShippedRulebookSelfTest, ProfileTablesNameWhatExists) {
    std::set<std::string> ruleNames;
    // Role values from 0 up to kRulebookRoleCount are cast one by one to gather the names that
    // gains and presences may use. This relies on the rulebook roles standing first in the enum
    // without a gap.
    for (int i = 0; i < kRulebookRoleCount; ++i) ruleNames.insert(roleRuleName(static_cast<Role>(i)));
    for (const Rules* r : {&kmtest::shippedBase(), &kmtest::shippedVariant()}) {
        for (const auto& [id, s] : r->styles) {
            // Any engine other than "patterns" is checked as a profile style, so a misspelt engine
            // name lands here too.
            if (s.engine == "patterns") continue;
            SCOPED_TRACE(id);
            for (const auto& [category, weights] : s.familyWeights) {
                for (const auto& [group, w] : weights) {
                    EXPECT_TRUE(inCategory(*r, group, category)) << group;
                }
            }
            for (const auto& [slot, groups] : s.percSlotGroups) {
                for (const std::string& group : groups) {
                    // categoryOfGroup returns an empty string for an unknown group, so this one
                    // comparison checks both that the group exists and that it suits the slot.
                    // Every slot but tom draws from PERC.
                    EXPECT_EQ(r->categoryOfGroup(group), slot == "tom" ? "TOM" : "PERC") << slot << " " << group;
                }
            }
            for (const auto& [role, figures] : s.rhythmFamilyWeights) {
                // Stops the test at an unknown role, because at() in the loop below would throw
                // for it.
                ASSERT_TRUE(profileFigures().count(role)) << role;
                for (const auto& [figure, w] : figures) {
                    EXPECT_TRUE(profileFigures().at(role).count(figure)) << figure;
                }
            }
            for (const auto& [role, w] : s.gainPct) {
                EXPECT_TRUE(ruleNames.count(role)) << role;
            }
            for (const auto& [role, w] : s.rolePresencePct) {
                // Presence may also be given for "backbeat", which is accepted here beside the
                // role names. The gains above get no such exception.
                EXPECT_TRUE(role == "backbeat" || ruleNames.count(role)) << role;
            }
        }
    }
    for (const auto& [name, family] : kmtest::shippedBase().rhythmFamilies) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(std::set<std::string>({"low", "mid", "high", "tom", "shaker", "closed_hat"}).count(family.role));
        // Steps and velocities are parallel lists: entry i of one belongs to entry i of the other,
        // so they must be equally long.
        EXPECT_EQ(family.steps.size(), family.velocities.size());
        for (std::size_t i = 0; i < family.steps.size(); ++i) {
            EXPECT_GE(family.steps[i], 0);
            EXPECT_LT(family.steps[i], 16);
            // Steps must rise strictly, which rules out duplicates as well as disorder. The first
            // step has no predecessor, and i - 1 would wrap round for an unsigned 0.
            if (i > 0) {
                EXPECT_GT(family.steps[i], family.steps[i - 1]);
            }
        }
    }
}

TEST(ShippedRulebookSelfTest, FillSettingsNameFillKinds) {
    for (const auto& [id, s] : kmtest::shippedBase().styles) {
        SCOPED_TRACE(id);
        // The legacy weights are held to the same set of fill kinds as the current ones.
        for (const WeightMap* map : {&s.fillWeights, &s.fillWeightsLegacy}) {
            for (const auto& [kind, w] : *map) {
                // Only the function's verdict matters here. The code is an output it needs a place
                // for, and its value is not looked at.
                std::int32_t code = -1;
                EXPECT_TRUE(fillKindFromName(kind, code)) << kind;
            }
        }
        for (const auto& [key, w] : s.fillIntensity) {
            EXPECT_TRUE(key == "subtle" || key == "medium" || key == "strong") << key;
        }
        // A style may do without an accent curve. If it has one, it needs one value for each step
        // of the bar: 16 for a bar of 16 steps, no more and no fewer.
        if (!s.accentCurvePct.empty()) {
            EXPECT_EQ(static_cast<int>(s.accentCurvePct.size()), s.stepsPerBar);
        }
    }
}

TEST(ShippedRulebookSelfTest, TempoAndSwingAreSane) {
    std::set<std::string> names;
    for (const auto& [id, s] : kmtest::shippedBase().styles) {
        SCOPED_TRACE(id);
        // insert reports false in second when the name is already there. Ids are unique as map
        // keys, but display names are free text, so two styles could otherwise share one.
        EXPECT_TRUE(names.insert(s.name).second) << "name used twice: " << s.name;
        EXPECT_FALSE(s.description.empty());
        // The comparisons form a chain from 20 over minimum, default and maximum to 400. Equal
        // neighbours are allowed, so a style may have a single fixed tempo; the swing ratios below
        // follow the same pattern between 50 and 75.
        EXPECT_GE(s.tempoMin, 20);
        EXPECT_LE(s.tempoMin, s.tempoDefault);
        EXPECT_LE(s.tempoDefault, s.tempoMax);
        EXPECT_LE(s.tempoMax, 400);
        EXPECT_GE(s.swingActivationPct, 0);
        EXPECT_LE(s.swingActivationPct, 100);
        EXPECT_GE(s.swingRatioMinPct, 50);
        EXPECT_LE(s.swingRatioMinPct, s.swingRatioMaxPct);
        EXPECT_LE(s.swingRatioMaxPct, 75);
    }
}

// Every library-2 group a style weighs carries over into the library-3 inventory.
TEST(ShippedRulebookSelfTest, EveryLibrary2WeightCarriesOver) {
    // A group carries over if library 3 still has it under the same name, or if the 2-to-3 map
    // names targets for it and every target exists there. One missing target out of two is enough
    // to fail, since its share of the weight would go nowhere. An empty list of targets counts as
    // lost.
    auto carries = [](const std::string& group) {
        if (kmtest::shippedVariant().categoryOfGroup(group) != "") return true;
        const auto it = kmtest::shippedVariant().bankMap2To3.find(group);
        if (it == kmtest::shippedVariant().bankMap2To3.end() || it->second.empty()) return false;
        for (const auto& [target, share] : it->second) {
            if (kmtest::shippedVariant().categoryOfGroup(target) == "") return false;
        }
        return true;
    };
    // The weights come from the base styles, while carries asks the variant. A style can name
    // groups in three places, so all three are walked: part families, category weights and
    // percussion slots.
    for (const auto& [id, s] : kmtest::shippedBase().styles) {
        for (const StylePart& p : s.parts) {
            for (const auto& [group, w] : p.families) {
                EXPECT_TRUE(carries(group)) << id << "/" << p.id << " " << group;
            }
        }
        for (const auto& [category, weights] : s.familyWeights) {
            for (const auto& [group, w] : weights) {
                EXPECT_TRUE(carries(group)) << id << " " << group;
            }
        }
        for (const auto& [slot, groups] : s.percSlotGroups) {
            for (const std::string& group : groups) {
                EXPECT_TRUE(carries(group)) << id << " " << group;
            }
        }
    }
}

TEST(ShippedRulebookSelfTest, Wp2NamesWhatTheStyleHas) {
    const std::set<std::string> layers = {"none", "snare", "snap"};
    for (const auto& [id, s] : kmtest::shippedVariant().styles) {
        // Styles outside the pack have nothing to compare and are skipped.
        if (!s.wp2.present) continue;
        SCOPED_TRACE(id);
        const Wp2Style& w = s.wp2;
        // A forbidden bank is never one the style itself weighs.
        for (const StylePart& p : s.parts) {
            // A style's weights can sit with its parts or in its category table, so both are
            // searched for forbidden banks.
            for (const auto& [group, weight] : p.families) {
                EXPECT_FALSE(w.forbidden.count(group)) << p.id << " " << group;
            }
        }
        for (const auto& [category, weights] : s.familyWeights) {
            for (const auto& [group, weight] : weights) {
                EXPECT_FALSE(w.forbidden.count(group)) << group;
            }
        }
        for (const auto& [slot, weights] : w.slots) {
            EXPECT_TRUE(std::set<std::string>({"low", "mid", "high", "tom"}).count(slot)) << slot;
            const std::string category = slot == "tom" ? "TOM" : "PERC";
            for (const auto& [group, weight] : weights) {
                EXPECT_TRUE(inCategory(kmtest::shippedVariant(), group, category)) << group;
            }
        }
        // Rims, rimshots used as percussion and snare layers all come from SNARE; the inventory is
        // not asked for a category of their own.
        for (const auto& [group, weight] : w.rim) {
            EXPECT_TRUE(inCategory(kmtest::shippedVariant(), group, "SNARE")) << group;
        }
        for (const auto& [group, weight] : w.rimshotPercBanks) {
            EXPECT_TRUE(inCategory(kmtest::shippedVariant(), group, "SNARE")) << group;
        }
        for (const auto& [group, weight] : w.snareLayers) {
            EXPECT_TRUE(inCategory(kmtest::shippedVariant(), group, "SNARE")) << group;
        }
        for (const auto& [part, special] : w.partSpecial) {
            const StylePart* p = findPart(s, part);
            // Must stop the test on a missing part, because the lines below read through the
            // pointer.
            ASSERT_NE(p, nullptr) << part;
            // The special bank takes over for the part, so it has to agree with it twice: in role
            // and in the category its sounds come from.
            EXPECT_EQ(special.role, p->role) << part;
            EXPECT_EQ(kmtest::shippedVariant().categoryOfGroup(special.bank), p->category) << part;
        }
        for (const Wp2EarCandy& candy : w.earCandy) {
            EXPECT_EQ(kmtest::shippedVariant().categoryOfGroup(candy.bank), "PERC") << candy.name;
            EXPECT_TRUE(candy.role == "perc_low" || candy.role == "perc_mid" || candy.role == "perc_high") << candy.name;
            // Equal bounds are fine and give a fixed gain; only a reversed range is refused.
            EXPECT_LE(candy.gainLo, candy.gainHi) << candy.name;
        }
        for (const auto& [mode, w2] : w.shakerMode) {
            EXPECT_TRUE(mode == "fast" || mode == "open") << mode;
        }
        for (const auto& [layer, w2] : w.layerIfClap) {
            EXPECT_TRUE(layers.count(layer)) << layer;
        }
        // The patterns engine draws a backbeat mode only among the modes that name a part.
        if (!w.backbeatParts.empty()) {
            // The check runs from the weights to the parts: a weighted mode that names no part
            // would be a weight without effect. The second loop then makes sure that the part
            // named by each mode exists in this style.
            for (const auto& [mode, weight] : w.backbeatModes) {
                EXPECT_TRUE(w.backbeatParts.count(mode)) << mode;
            }
            for (const auto& [mode, part] : w.backbeatParts) {
                EXPECT_NE(findPart(s, part), nullptr) << part;
            }
        }
        // The keys of backbeatShared are looked up among the keys of backbeatParts, so they are
        // modes and not part ids, whatever the loop variable is called. A style without
        // backbeatParts therefore cannot have shared backbeats at all.
        for (const auto& [part, shared] : w.backbeatShared) {
            EXPECT_TRUE(w.backbeatParts.count(part)) << part;
        }
    }
}

TEST(ShippedRulebookSelfTest, ExclusiveKicksStayWithTheirStyle) {
    for (const Rules* r : {&kmtest::shippedBase(), &kmtest::shippedVariant()}) {
        for (const auto& [id, s] : r->styles) {
            // The list of exclusive kicks is taken from the variant for both rulebooks, so a base
            // style is also bound by it. It maps a bank to the id of the one style that may weigh
            // it.
            for (const auto& [bank, owner] : kmtest::shippedVariant().wp2.kickExclusive) {
                if (id == owner) continue;
                for (const StylePart& p : s.parts) {
                    EXPECT_FALSE(p.families.count(bank)) << id << "/" << p.id << " " << bank;
                }
                // A style without a KICK row is passed over here, since at() would throw for it.
                if (s.familyWeights.count("KICK")) {
                    EXPECT_FALSE(s.familyWeights.at("KICK").count(bank)) << id;
                }
            }
        }
    }
}

// True only if every bar of every pattern has a hit on each beat. With 16 steps and 4 steps per
// beat those are 0, 4, 8 and 12; further hits in between do no harm. beatSteps must be above 0, or
// the loop over the beats would never end.
bool fourOnTheFloor(const Style& s, const StylePart& p) {
    // Without this line a part with no patterns would pass as four-on-the-floor, because no bar
    // could speak against it.
    if (p.patterns.empty()) return false;
    for (const Pattern& pattern : p.patterns) {
        for (const auto& bar : pattern.bars) {
            std::set<int> steps;
            for (const PatternHit& h : bar) steps.insert(h.step);
            for (int beat = 0; beat < s.stepsPerBar; beat += s.beatSteps) {
                if (!steps.count(beat)) return false;
            }
        }
    }
    return true;
}

// Under the packs some groups only fit some figures; no style gives weight to a group its part's
// patterns can never use.
TEST(ShippedRulebookSelfTest, FamiliesFitTheirPartsFigures) {
    const Wp2Global& g = kmtest::shippedVariant().wp2;
    for (const auto& [id, s] : kmtest::shippedVariant().styles) {
        for (const StylePart& p : s.parts) {
            SCOPED_TRACE(id + "/" + p.id);
            // A clap part never takes the four-on-the-floor clap bank from its own weights.
            if (p.role == "clap") {
                EXPECT_FALSE(p.families.count("Clap_4x4_EDM"));
            }
            // Weights by category know no part, so the whole CLAP row must do without this bank.
            if (s.familyWeights.count("CLAP")) {
                EXPECT_FALSE(s.familyWeights.at("CLAP").count("Clap_4x4_EDM"));
            }
            // The fractured kicks only go under a four-on-the-floor up to the pack's tempo limit.
            if (p.role == "kick" && p.families.count(g.fracturedBank) && fourOnTheFloor(s, p)) {
                // The style's highest tempo is compared, as the bank must fit at every tempo the
                // style allows. A kick part with even one pattern that leaves a beat open is not
                // held to the limit, for there the bank has a figure it can go under.
                EXPECT_LE(s.tempoMax, g.fracturedMaxBpmFourOnFloor);
            }
            // Only fixed parts are judged by their hits, and by their first pattern alone. front()
            // needs that pattern to exist, which PatternsFitTheirGrid demands of every part.
            if (!p.fixed) continue;
            const Pattern& first = p.patterns.front();
            for (const auto& [group, weight] : p.families) {
                // most is the hit count of the fullest bar, total the sum over the bars. Bars of 3
                // and 5 hits give most 5 and total 8. The limits per bar below are compared with
                // most, the limit per two bars with total.
                int most = 0;
                int total = 0;
                for (const auto& bar : first.bars) {
                    most = std::max(most, static_cast<int>(bar.size()));
                    total += static_cast<int>(bar.size());
                }
                if (group == g.closedHeavyBank) {
                    EXPECT_LE(most, g.closedHeavyMaxPerBar) << group;
                }
                if (group == "Perc_Mids_Sweet") {
                    EXPECT_LE(total, g.midSweetMaxPer2Bars) << group;
                }
                // Looks for names that start with "Shaker" and end in "_Open", such as
                // Shaker_Sandy_Attack_Open. The size is tested first because size() - 5 would wrap
                // round on a shorter name.
                if (group.rfind("Shaker", 0) == 0 && group.size() > 5 && group.compare(group.size() - 5, 5, "_Open") == 0) {
                    EXPECT_LE(most, g.shakerOpenMaxPerBar) << group;
                }
            }
        }
    }
}

TEST(ShippedRulebookSelfTest, PacksAgreeWithEachOther) {
    // This is a list of its own because it does not match the rulebook roles: the shaker is split
    // into fast and open, non_backbeat_snare is added, and kick and clap are left out.
    const std::set<std::string> pumpRoles = {"closed_hat", "open_hat", "shaker_fast", "shaker_open", "perc_low", "perc_mid",
                                             "perc_high", "tom", "ride", "crash", "non_backbeat_snare"};
    for (const auto& [id, s] : kmtest::shippedVariant().styles) {
        SCOPED_TRACE(id);
        // The chain: a style is in a pack only with the pack before it.
        if (s.wp3.present) {
            // Together the three checks give the order wp2, wp3, wp5, wp6: a style in wp6 must be
            // in all the others, while one in wp2 alone is fine.
            EXPECT_TRUE(s.wp2.present);
        }
        if (s.wp5.present) {
            EXPECT_TRUE(s.wp3.present);
        }
        if (s.wp6.present) {
            EXPECT_TRUE(s.wp5.present);
        }
        // Unlike the links above this holds both ways: p27 is on for exactly the styles that are
        // in wp6.
        EXPECT_EQ(s.p27.on, s.wp6.present);
        // Crash caps never raise the four-bar chance.
        if (s.p27.crashCap >= 0) {
            // A negative cap means the style has none, and such styles do not get this far. A cap
            // equal to the chance is allowed.
            EXPECT_LE(s.p27.crashCap, s.wp3.crashP4Pct);
        }
        // The kit characters are exactly those of the styles with forward/reverse hats.
        EXPECT_EQ(s.p27.kitLivePct >= 0, s.wp5.frHatsPct > 0);
        // Forward/reverse hats need the closed hat's PUMP row.
        if (s.wp5.frHatsPct > 0) {
            EXPECT_TRUE(s.wp5.roles.count("closed_hat"));
        }
        for (const auto& [role, pump] : s.wp5.roles) {
            EXPECT_TRUE(pumpRoles.count(role)) << role;
        }
        // Roll banks must be snares and crash banks crashes in the library-3 inventory; an unknown
        // group fails as well.
        for (const auto& [group, weight] : s.p27.rollBanks) {
            EXPECT_TRUE(inCategory(kmtest::shippedVariant(), group, "SNARE")) << group;
        }
        for (const auto& [group, weight] : s.wp3.crashBanks) {
            EXPECT_TRUE(inCategory(kmtest::shippedVariant(), group, "CRASH")) << group;
        }
        // A style's own pack swing stays inside what a loop can hold.
        EXPECT_LE(s.wp6.swingMaxPct, 75);
    }
    // This table belongs to the whole pack and not to a style, so it is checked once, outside the
    // loop. Any set name other than "fast" is measured against the second list of figures.
    for (const auto& [set, figures] : kmtest::shippedVariant().wp2.shakerPatterns) {
        const std::set<std::string> known =
            set == "fast" ? std::set<std::string>{"alternating_16", "syncopated_16", "eighths", "short_fill"}
                          : std::set<std::string>{"offbeat4", "offbeat2", "sparse_syncopated", "spaced_3step", "phrase_accent"};
        for (const auto& [figure, weight] : figures) {
            EXPECT_TRUE(known.count(figure)) << set << " " << figure;
        }
    }
}

}  // namespace
}  // namespace km
