/*
 * Checks which rules version a context reports for its rules and style. The packs form a chain,
 * wp2, wp3, wp5, wp6 and p27, and the version comes from the last one that applies; with none, or
 * without rules or a style, it is 3. The base fixture has no packs, so the tests of the chain use
 * the library3 rules it holds.
 */
#include "model/ctx.h"

#include <gtest/gtest.h>

#include "rules/rules.h"
#include "rules/style.h"
#include "support/fixture_rulebooks.h"

namespace km {
namespace {

Ctx contextFor(const Rules& rules, const std::string& style) {
    Ctx ctx;
    // The context only points at the rules, so they must outlive it.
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
    EXPECT_EQ(ctx.bpm, 0.0f);
    EXPECT_FALSE(ctx.p27Active());
    EXPECT_EQ(ctx.rulesVersion(), 3);

    const Rules base = kmtest::readRulebook(kmtest::fullRulebookFixture());
    ASSERT_TRUE(base.library3);
    Ctx noStyle = contextFor(*base.library3, "techno");
    noStyle.style = nullptr;
    EXPECT_EQ(noStyle.rulesVersion(), 3);
}

TEST(Ctx, BaseRulesCarryNoPacks) {
    const Rules base = kmtest::readRulebook(kmtest::fullRulebookFixture());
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

    Ctx ctx = contextFor(lib3, "afro_6_8");  // in no pack
    EXPECT_EQ(ctx.rulesVersion(), 3);

    ctx = contextFor(lib3, "techno");
    ASSERT_TRUE(ctx.p27Active());
    EXPECT_EQ(ctx.rulesVersion(), lib3.p27.rulesVersion);

    // Switching the packs off one by one walks the version down the chain.
    Rules edited = lib3;
    // The context now reads the copy, so each edit below takes effect at once while lib3 stays as
    // it was; the style is still the one found in lib3.
    ctx.rules = &edited;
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
    // The assignment brought the packs back; with wp3 off, the later ones keep their flags but no
    // longer count, and the version stops at wp2.
    edited.wp3.present = false;
    EXPECT_FALSE(ctx.wp5Active());
    EXPECT_FALSE(ctx.p27Active());
    EXPECT_EQ(ctx.rulesVersion(), edited.wp2.rulesVersion);
}

}  // namespace
}  // namespace km
