/*
 * Checks how a generation context answers questions about rule packs: the rules version, hat
 * choke, permitted sound groups and the crash chance cap. Contexts are built over a rulebook
 * fixture, and packs are then edited or switched off, either in the JSON before reading or in a
 * copied Rules object. Answers depend on both the rulebook and the style, because a style can be
 * in no pack even where the rulebook has them. The packs form a chain of wp2, wp3, wp5, wp6 and
 * p27, and a gap in it hides every later pack. A context keeps plain pointers, so its rules must
 * outlive it.
 */
#include "generator/ctx.h"

#include <gtest/gtest.h>

#include "rules/rules.h"
#include "rules/style.h"
#include "support/fixture_rulebooks.h"
#include "support/generation_fixtures.h"

namespace km {
namespace {

// Sets just the rules and the style, leaving the catalog null and the tempo 0. The rules are held
// by address, so callers pass a named object that stays alive while the context is used.
Ctx contextFor(const Rules& rules, const std::string& style) {
    Ctx ctx;
    ctx.rules = &rules;
    ctx.style = rules.findStyle(style);
    return ctx;
}

TEST(Ctx, NewContextHoldsNothingAndHasNoPacks) {
    const Ctx ctx;
    EXPECT_EQ(ctx.rules, nullptr);
    EXPECT_EQ(ctx.style, nullptr);
    EXPECT_EQ(ctx.catalog, nullptr);
    EXPECT_EQ(ctx.own_share, -1);
    EXPECT_EQ(ctx.bpm, 0.0);
    EXPECT_FALSE(ctx.p27Active());
    EXPECT_EQ(ctx.rulesVersion(), 3);
    EXPECT_FALSE(ctx.hatChokeDefault());
    // With no rules at all nothing is refused. The same arguments are refused for classic_house
    // once wp2 data is there.
    EXPECT_TRUE(ctx.groupAllowed("Kick_Fractured", 0, true));
    EXPECT_FALSE(ctx.isSpecialOnlyGroup("Perc_Glass"));
    EXPECT_EQ(ctx.capCrashChance(24), 24);

    const Rules base = kmtest::readRulebook(kmtest::fullRulebookFixture());
    ASSERT_TRUE(base.library3);
    Ctx noStyle = contextFor(*base.library3, "techno");
    // Rules without a style: no pack can apply, so the version falls back to 3, yet a group
    // exclusive to some style is still refused because no style matches it.
    noStyle.style = nullptr;
    EXPECT_EQ(noStyle.rulesVersion(), 3);
    EXPECT_FALSE(noStyle.groupAllowed("Kick_Hardstyle", 124, false));  // exclusive to another style
    EXPECT_TRUE(noStyle.groupAllowed("Kick_House_Classic", 124, true));
}

TEST(Ctx, BaseRulesCarryNoPacks) {
    const Rules base = kmtest::readRulebook(kmtest::fullRulebookFixture());
    // The outer rulebook is used here, not its library3, so each style has to report the fallback
    // version 3.
    for (const std::string& id : base.styleOrder) {
        const Ctx ctx = contextFor(base, id);
        ASSERT_NE(ctx.style, nullptr);
        EXPECT_FALSE(ctx.wp2Active());
        EXPECT_EQ(ctx.rulesVersion(), 3) << id;
        EXPECT_EQ(ctx.wp2RulesVersion(), 3);
    }
}

TEST(Ctx, RulesVersionFollowsTheDeepestPack) {
    const Rules base = kmtest::readRulebook(kmtest::fullRulebookFixture());
    ASSERT_TRUE(base.library3);
    const Rules& lib3 = *base.library3;

    // The rulebook has all packs here, but this style is listed in none, so the version stays 3.
    Ctx ctx = contextFor(lib3, "afro_6_8");  // in no pack
    EXPECT_EQ(ctx.rulesVersion(), 3);

    ctx = contextFor(lib3, "techno");
    ASSERT_TRUE(ctx.p27Active());
    EXPECT_EQ(ctx.rulesVersion(), lib3.p27.rulesVersion);

    // Switching the packs off one by one walks the version down the chain.
    Rules edited = lib3;
    // The context now reads the copy, so each edit below shows at once without building a new
    // context. The style pointer still comes from lib3.
    ctx.rules = &edited;
    // p27 is switched by its loaded flag, while the wp packs use present.
    edited.p27.loaded = false;
    EXPECT_FALSE(ctx.p27Active());
    EXPECT_EQ(ctx.rulesVersion(), edited.wp6.rulesVersion);
    edited.wp6.present = false;
    EXPECT_EQ(ctx.rulesVersion(), edited.wp5.rulesVersion);
    edited.wp5.present = false;
    EXPECT_EQ(ctx.rulesVersion(), edited.wp3.rulesVersion);
    edited.wp3.present = false;
    EXPECT_EQ(ctx.rulesVersion(), edited.wp2.rulesVersion);
    EXPECT_EQ(ctx.wp2RulesVersion(), edited.wp2.rulesVersion);
    edited.wp2.present = false;
    EXPECT_EQ(ctx.rulesVersion(), 3);

    // A later pack never applies without the one before it.
    edited = lib3;
    // The assignment restored all packs in the same object, so ctx.rules is still valid. With only
    // wp3 gone, wp5, wp6 and p27 remain in the data but are ignored, and the answer drops to wp2.
    edited.wp3.present = false;
    EXPECT_FALSE(ctx.wp5Active());
    EXPECT_FALSE(ctx.p27Active());
    EXPECT_EQ(ctx.rulesVersion(), edited.wp2.rulesVersion);
}

}  // namespace
}  // namespace km

namespace km {
namespace {

// One row of the pack table: up to two edits applied in order, then the answers expected for the
// style. A value is either JSON text for the new setting or kErase, which removes the entry.
struct PackCase {
    const char* pointer;  // an edit of the full fixture; empty for none
    const char* value;
    const char* pointer2;  // a second edit; empty for none
    const char* value2;
    const char* style;
    int rulesVersion;
    bool hatChoke;
};

// Each combination of packs a fixture style can be under, made by edits of the full fixture.
TEST(Ctx, RulesVersionAndHatChokeForEachPackCombination) {
    const char* none = "";
    // Unedited, the chain gives techno 8 for p27, 7 for wp6, 6 for wp5, 5 for wp3, 4 for wp2 and 3
    // for none. Numbers such as 17 replace a default to prove that the version is read from the
    // deepest active pack. Changing wp2 to 14 leaves techno at 8, since deeper packs win. Hat
    // choke needs wp3, so erasing wp3 turns it off although later packs are still in the document.
    const PackCase cases[] = {
        {none, none, none, none, "techno", 8, true},
        {none, none, none, none, "classic_house", 8, false},  // wp3 says "off"
        {none, none, none, none, "afro_6_8", 3, false},
        {"/p27/rules_version", "18", none, none, "techno", 18, true},
        {"/p27", kmtest::kErase, none, none, "techno", 7, true},
        {"/p27", kmtest::kErase, "/wp6/rules_version", "17", "classic_house", 17, false},
        {"/wp6", kmtest::kErase, none, none, "techno", 6, true},
        {"/wp6", kmtest::kErase, "/wp5/rules_version", "16", "techno", 16, true},
        {"/wp5", kmtest::kErase, none, none, "techno", 5, true},
        {"/wp5", kmtest::kErase, "/wp3/rules_version", "15", "classic_house", 15, false},
        {"/wp3", kmtest::kErase, none, none, "techno", 4, false},
        {"/wp3", kmtest::kErase, "/wp2/rules_version", "14", "classic_house", 14, false},
        {"/wp2/rules_version", "14", none, none, "techno", 8, true},
        {"/wp2", kmtest::kErase, none, none, "techno", 3, false},
    };
    for (const PackCase& c : cases) {
        kmtest::Json doc = kmtest::fullRulebookFixture();
        // Unused edits are recognised by their first character, so these pointers must not be
        // null.
        if (*c.pointer != '\0') doc = kmtest::mutated(doc, c.pointer, c.value);
        if (*c.pointer2 != '\0') doc = kmtest::mutated(doc, c.pointer2, c.value2);
        std::string error;
        const Rules base = kmtest::readRulebook(doc, &error);
        // Stops on a reading error, so that a bad edit is not mistaken for a wrong version.
        ASSERT_EQ(error, "") << c.pointer;
        const Ctx ctx = kmtest::contextFor(*base.library3, c.style);
        EXPECT_EQ(ctx.rulesVersion(), c.rulesVersion) << c.pointer << " " << c.pointer2 << " " << c.style;
        EXPECT_EQ(ctx.hatChokeDefault(), c.hatChoke) << c.pointer << " " << c.style;
    }
}

TEST(Ctx, Wp2RulesVersionComesFromTheRulebook) {
    const Rules base = kmtest::readRulebook(kmtest::mutated(kmtest::fullRulebookFixture(), "/wp2/rules_version", "14"));
    // This query looks at wp2 alone: it gives 14 here, while rulesVersion gives 8 for the same
    // edit. A style outside wp2 gets 3.
    EXPECT_EQ(kmtest::contextFor(*base.library3, "techno").wp2RulesVersion(), 14);
    EXPECT_EQ(kmtest::contextFor(*base.library3, "afro_6_8").wp2RulesVersion(), 3);
}

TEST(Ctx, GroupPermission) {
    const Ctx house = kmtest::contextFor(kmtest::fixtureVariant(), "classic_house");
    const Ctx techno = kmtest::contextFor(kmtest::fixtureVariant(), "techno");
    const Ctx outside = kmtest::contextFor(kmtest::fixtureVariant(), "afro_6_8");  // no wp2 style
    struct Case {
        const Ctx* ctx;
        const char* group;
        double tempo;
        bool fourOnFloor;
        bool allowed;
    };
    // For Kick_Fractured the tempo matters only with four on the floor: 118 passes, 118.5 is
    // already too fast, and zero or negative tempos are refused. Without four on the floor even 0
    // and 400 pass.
    const Case cases[] = {
        {&house, "Kick_House_Classic", 124, true, true},
        {&house, "Kick_Hardstyle", 124, false, false},     // exclusive to "hardstyle" and forbidden
        {&outside, "Kick_Hardstyle", 124, false, false},   // exclusive whatever the style's packs
        {&house, "Kick_World_Asian", 124, false, false},   // forbidden
        {&techno, "Kick_World_Asian", 124, false, true},
        {&house, "Kick_Fractured", 118, true, true},
        {&house, "Kick_Fractured", 118.5, true, false},
        {&house, "Kick_Fractured", 119, true, false},
        {&house, "Kick_Fractured", 0, true, false},
        {&house, "Kick_Fractured", -5, true, false},
        {&house, "Kick_Fractured", 0, false, true},
        {&house, "Kick_Fractured", 400, false, true},
        {&outside, "Kick_Fractured", 140, true, false},    // only asks whether the rulebook has wp2
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.ctx->groupAllowed(c.group, c.tempo, c.fourOnFloor), c.allowed)
            << c.ctx->style->id << " " << c.group << " " << c.tempo << " " << c.fourOnFloor;
    }
    // Without wp2 data every group is allowed.
    const Ctx plain = kmtest::contextFor(kmtest::fixtureBase(), "classic_house");
    // Both calls use arguments that the table above refuses for the same style.
    EXPECT_TRUE(plain.groupAllowed("Kick_Hardstyle", 124, false));
    EXPECT_TRUE(plain.groupAllowed("Kick_Fractured", 0, true));
}

TEST(Ctx, SpecialOnlyGroupsAreTheWp2List) {
    const Ctx ctx = kmtest::contextFor(kmtest::fixtureVariant(), "afro_6_8");
    // The list belongs to the rulebook, so it applies even to a style in no pack. Names are
    // compared with case.
    EXPECT_TRUE(ctx.isSpecialOnlyGroup("Perc_Glass"));
    EXPECT_TRUE(ctx.isSpecialOnlyGroup("Perc_Mids_Sweet"));
    EXPECT_FALSE(ctx.isSpecialOnlyGroup("perc_glass"));
    EXPECT_FALSE(ctx.isSpecialOnlyGroup("Clap_Trap_Short"));  // special-only of the library, not of wp2
    EXPECT_FALSE(kmtest::contextFor(kmtest::fixtureBase(), "techno").isSpecialOnlyGroup("Perc_Glass"));
}

TEST(Ctx, CrashCapOnlyLowersTheChanceUnderP27) {
    const Ctx techno = kmtest::contextFor(kmtest::fixtureVariant(), "techno");  // cap 16
    // The result is the smaller of chance and cap: 24 becomes 16, while 10 stays 10.
    EXPECT_DOUBLE_EQ(techno.capCrashChance(24), 16);
    EXPECT_DOUBLE_EQ(techno.capCrashChance(10), 10);
    const Ctx house = kmtest::contextFor(kmtest::fixtureVariant(), "classic_house");  // no cap
    EXPECT_DOUBLE_EQ(house.capCrashChance(28), 28);

    // The library is copied out because the rulebook that owns it is a temporary, gone at the end
    // of the statement.
    const Rules zero = *kmtest::readRulebook(
        kmtest::mutated(kmtest::fullRulebookFixture(), "/p27/crash_cap/styles/techno", "0")).library3;
    // A cap of 0 is a real cap that rules crashes out, different from having no entry, which
    // leaves the chance unchanged.
    EXPECT_DOUBLE_EQ(kmtest::contextFor(zero, "techno").capCrashChance(24), 0);

    // Without p27 the cap is not read.
    Rules withoutP27 = kmtest::fixtureVariant();
    // Edits a copy, as fixtureVariant returns a shared object that other tests read. The techno
    // cap of 16 is still in the data, but 24 now comes back unchanged.
    withoutP27.p27.loaded = false;
    EXPECT_DOUBLE_EQ(kmtest::contextFor(withoutP27, "techno").capCrashChance(24), 24);
}

}  // namespace
}  // namespace km
