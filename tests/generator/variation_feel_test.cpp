/*
 * Checks the swing and the orlo settings a loop gets after generation. The swing tests call the
 * draw functions directly; the VariationFeel tests run Ctx::applyVariationFeel on prepared loops,
 * where the rules version, the style's packs and an optional previous loop decide which values are
 * kept, copied or drawn. The last two tests cover the swing of single locked parts and the level
 * of the reference part. Swing is a ratio in the loop, with 0.5 as straight, but a percentage in
 * the rulebook.
 */
#include "generator/variation_feel.h"

#include <gtest/gtest.h>

#include "generator/p27_style_values.h"
#include "generator/reference_level.h"
#include "generator/ctx.h"
#include "model/loop.h"
#include "rules/rules.h"
#include "support/fixture_rulebooks.h"
#include "support/generation_fixtures.h"

namespace km {
namespace {

// Replaces one JSON value of the full fixture rulebook, reads the result and returns a copy of its
// library 3 rules. A rejected value is reported with EXPECT, because gtest's ASSERT macros cannot
// be used in a function that returns a value. Callers keep the result in a named variable, so the
// styles and contexts taken from it stay valid.
Rules packRulesWith(const std::string& pointer, const std::string& value) {
    std::string error;
    const Rules base = kmtest::readRulebook(kmtest::mutated(kmtest::fullRulebookFixture(), pointer, value), &error);
    EXPECT_EQ(error, "");
    return *base.library3;
}

// Fills the feel fields with values that show whether they were touched: an amount of 77 and an
// algorithm of 9 match no result expected below, so a field that applyVariationFeel skipped would
// fail its check.
Loop newLoop(const std::string& genre, std::uint64_t seed, int rulesVersion) {
    Loop loop;
    loop.genre = genre;
    loop.seed = seed;
    loop.rules_version = rulesVersion;
    loop.swing_ratio = 0.56f;  // as generated
    loop.orlo_amount = 77;
    loop.orlo_algo = 9;
    loop.orlo_on = true;
    loop.swing_lock = true;
    return loop;
}

// classic_house's wp6 swing is [55, 53, 60]; values worked out apart from this code.
TEST(VariationSwing, KnownSeeds) {
    const Style& house = *kmtest::fixtureVariant().findStyle("classic_house");
    // The three numbers are the chance in percent and the lowest and highest swing. Seed 4 misses
    // the 55 % chance and stays straight at 0.5; the other three land between 0.53 and 0.60.
    const std::pair<std::uint64_t, double> cases[] = {
        {1, 0.5545767459014129}, {2, 0.5707262767821654}, {4, 0.5}, {6, 0.5405936436579156}};
    for (const auto& [seed, ratio] : cases) EXPECT_FLOAT_EQ(variationSwing(house, seed), static_cast<float>(ratio));
}

TEST(VariationSwing, NoChanceGivesStraightWithoutDrawing) {
    // Only the chance becomes 0. The range 53 to 60 stays valid, so a straight result can come
    // from the chance alone.
    const Rules rules = packRulesWith("/wp6/styles/classic_house/swing", "[0, 53, 60]");
    const Style& house = *rules.findStyle("classic_house");
    for (std::uint64_t seed = 0; seed < 50; ++seed) EXPECT_EQ(variationSwing(house, seed), 0.5f);
    // techno's wp6 entry has no swing at all.
    EXPECT_EQ(variationSwing(*kmtest::fixtureVariant().findStyle("techno"), 3), 0.5f);
}

TEST(VariationSwing, StaysWithinStraightAndThreeQuarters) {
    int low = 0;
    int high = 0;
    for (std::uint64_t seed = 0; seed < 2000; ++seed) {
        // The chance of 100 rules out a missed draw, and the range 30 to 95 reaches past both
        // limits on purpose. A draw of 40 has to come back as 0.5 and one of 90 as 0.75.
        const float r = drawVariationSwing(seed, 100, 30, 95);
        ASSERT_GE(r, 0.5f);
        ASSERT_LE(r, 0.75f);
        // Exact comparison works because a limited value is the limit itself. The counters prove
        // that both limits were reached, which the range checks alone would not show.
        low += r == 0.5f;
        high += r == 0.75f;
    }
    EXPECT_GT(low, 0);
    EXPECT_GT(high, 0);
    const Style& house = *kmtest::fixtureVariant().findStyle("classic_house");
    for (std::uint64_t seed = 0; seed < 500; ++seed) {
        const float r = variationSwing(house, seed);
        // The gap between 0.5 and 0.53 must stay empty: a ratio is either straight after a missed
        // chance or inside the style's range.
        EXPECT_TRUE(r == 0.5f || (r >= 0.53f && r <= 0.60f)) << seed << " " << r;
    }
}

TEST(VariationFeel, NewLoopBeforeWp6KeepsItsSwingAndSwitchesTheMasterOff) {
    const Ctx ctx = kmtest::contextFor(kmtest::fixtureVariant(), "classic_house");
    // Versions 3 and 6 both lie before wp6, which starts with version 7. No swing is drawn, so
    // 0.56 stays, while the lock and the orlo values of the prepared loop are reset.
    for (const int v : {3, 6}) {
        Loop loop = newLoop("classic_house", 11, v);
        ctx.applyVariationFeel(loop, nullptr);
        EXPECT_FLOAT_EQ(loop.swing_ratio, 0.56f);
        EXPECT_FALSE(loop.swing_lock);
        EXPECT_EQ(loop.orlo_amount, 0);
        EXPECT_FALSE(loop.orlo_on);
        EXPECT_EQ(loop.orlo_algo, 1);
    }
}

TEST(VariationFeel, NewLoopUnderWp6AndP27) {
    const Ctx ctx = kmtest::contextFor(kmtest::fixtureVariant(), "classic_house");

    Loop v7 = newLoop("classic_house", 2, 7);
    ctx.applyVariationFeel(v7, nullptr);
    // The expected swing comes from the same function, so this pins down which draw and which seed
    // are used, not the number: variationSwing for version 7, swingOverride for version 8, both
    // with loopSeed of the loop.
    EXPECT_FLOAT_EQ(v7.swing_ratio, variationSwing(*ctx.style, loopSeed(v7)));
    EXPECT_EQ(v7.orlo_amount, 25);
    EXPECT_TRUE(v7.orlo_on);
    EXPECT_EQ(v7.orlo_algo, 1);

    Loop v8 = newLoop("classic_house", 2, 8);
    ctx.applyVariationFeel(v8, nullptr);
    EXPECT_FLOAT_EQ(v8.swing_ratio, swingOverride(ctx, loopSeed(v8)));
    EXPECT_EQ(v8.orlo_amount, 25);
    EXPECT_TRUE(v8.orlo_on);
    EXPECT_EQ(v8.orlo_algo, 2);
    EXPECT_FALSE(v8.swing_lock);

    // The values 40, off and 3 each differ from the 25, on and 2 seen above, which shows that they
    // are read from the pack.
    const Rules quiet = packRulesWith("/p27/orlo", R"({"new_pct": 40, "new_on": false, "algo": 3})");
    const Ctx quietCtx = kmtest::contextFor(quiet, "classic_house");
    Loop q = newLoop("classic_house", 2, 8);
    quietCtx.applyVariationFeel(q, nullptr);
    EXPECT_EQ(q.orlo_amount, 40);
    EXPECT_FALSE(q.orlo_on);
    EXPECT_EQ(q.orlo_algo, 3);
}

TEST(VariationFeel, WithAPreviousLoop) {
    const Ctx ctx = kmtest::contextFor(kmtest::fixtureVariant(), "classic_house");
    // This loop is changed between the blocks below, so each block depends on the lock and amount
    // set just before it.
    Loop previous = newLoop("classic_house", 5, 8);
    previous.swing_ratio = 0.61f;
    previous.orlo_amount = 12;
    previous.orlo_on = false;
    previous.orlo_algo = 2;

    // Before wp6 the previous feel is copied whole.
    previous.swing_lock = false;
    Loop old = newLoop("classic_house", 6, 6);
    ctx.applyVariationFeel(old, &previous);
    EXPECT_FLOAT_EQ(old.swing_ratio, 0.61f);
    EXPECT_EQ(old.orlo_amount, 12);
    EXPECT_FALSE(old.orlo_on);
    // The algorithm is the exception to the copy: the previous loop has 2, but the old rules set
    // 1.
    EXPECT_EQ(old.orlo_algo, 1);
    EXPECT_FALSE(old.swing_lock);

    // A held swing is kept; the master effect is set anew, on when it was on or had no amount.
    previous.swing_lock = true;
    Loop held = newLoop("classic_house", 6, 8);
    ctx.applyVariationFeel(held, &previous);
    EXPECT_FLOAT_EQ(held.swing_ratio, 0.61f);
    EXPECT_TRUE(held.swing_lock);
    EXPECT_EQ(held.orlo_amount, 25);
    EXPECT_EQ(held.orlo_algo, 2);
    // The previous effect was off with an amount of 12, a deliberate choice, so it stays off
    // although the amount becomes 25. With an amount of 0 the off switch no longer counts, and the
    // next call turns the effect on.
    EXPECT_FALSE(held.orlo_on);
    previous.orlo_amount = 0;
    ctx.applyVariationFeel(held, &previous);
    EXPECT_TRUE(held.orlo_on);

    // A free swing is drawn anew for the new loop's seed.
    previous.swing_lock = false;
    Loop fresh = newLoop("classic_house", 6, 8);
    ctx.applyVariationFeel(fresh, &previous);
    EXPECT_FLOAT_EQ(fresh.swing_ratio, swingOverride(ctx, loopSeed(fresh)));
    EXPECT_FALSE(fresh.swing_lock);
}

TEST(VariationFeel, StyleOutsideWp6IsTreatedLikeOldRules) {
    const Ctx ctx = kmtest::contextFor(kmtest::fixtureVariant(), "afro_6_8");
    // The rules version is 8, yet the outcome equals that of versions 3 and 6: the style must have
    // the pack too, not just the loop a recent version.
    Loop loop = newLoop("afro_6_8", 3, 8);
    ctx.applyVariationFeel(loop, nullptr);
    EXPECT_FLOAT_EQ(loop.swing_ratio, 0.56f);
    EXPECT_FALSE(loop.orlo_on);
    EXPECT_EQ(loop.orlo_amount, 0);
}

// A part takes over its old swing only when the part of the same id was locked before and is
// locked now. A swing_pct of 0 means that the part follows its loop, so an old value below 0.5 is
// replaced by the old loop's swing, 0.58, and a result equal to the new loop's 0.55 is stored as
// 0.
TEST(InheritPartSwing, LockedPartsKeepTheirSwing) {
    Loop previous;
    previous.swing_ratio = 0.58f;
    auto part = [](const std::string& id, bool locked, float swing) {
        Track t;
        t.id = id;
        t.lock_midi = locked;
        t.swing_pct = swing;
        return t;
    };
    previous.tracks = {part("kick", true, 0.0f), part("hat", true, 0.66f), part("clap", false, 0.7f),
                       part("perc1", true, 0.4f), part("same", true, 0.55f)};
    Loop loop;
    loop.swing_ratio = 0.55f;
    // The second "hat" shares its id with a part that was locked before, so only its own missing
    // lock can refuse the old 0.66. Starting values such as 0.62 and 0.7 show that a refused part
    // is reset to 0, not left as it was.
    loop.tracks = {part("kick", true, 0.3f), part("hat", true, 0.0f),  part("clap", true, 0.6f),
                   part("perc1", true, 0.0f), part("same", true, 0.0f), part("new", true, 0.62f),
                   part("hat", false, 0.7f)};
    loop.inheritPartSwing(previous);
    EXPECT_FLOAT_EQ(loop.tracks[0].swing_pct, 0.58f);  // held 0: the previous loop swing
    EXPECT_FLOAT_EQ(loop.tracks[1].swing_pct, 0.66f);
    EXPECT_FLOAT_EQ(loop.tracks[2].swing_pct, 0.0f);   // previously unlocked
    EXPECT_FLOAT_EQ(loop.tracks[3].swing_pct, 0.58f);  // below 0.5 is no held swing
    EXPECT_FLOAT_EQ(loop.tracks[4].swing_pct, 0.0f);   // equals the new loop swing
    EXPECT_FLOAT_EQ(loop.tracks[5].swing_pct, 0.0f);   // not in the previous loop
    EXPECT_FLOAT_EQ(loop.tracks[6].swing_pct, 0.0f);   // not locked now
}

TEST(ReferencePartLevel, KickElseLoudest) {
    Loop loop;
    EXPECT_EQ(referencePartLevel(loop), 0.0f);
    Track hat;
    hat.role = RoleClosedHat;
    hat.gain_pct = 30;
    Track clap;
    clap.role = RoleClap;
    clap.gain_pct = 58;
    loop.tracks = {hat, clap};
    EXPECT_EQ(referencePartLevel(loop), 58.0f);
    Track kick;
    kick.role = RoleKick;
    kick.gain_pct = 40;
    // The second kick is the loudest part at 90, yet 40 is expected: the first kick in track order
    // counts, and loudness matters only in a loop without a kick.
    Track secondKick = kick;
    secondKick.gain_pct = 90;
    loop.tracks.push_back(kick);
    loop.tracks.push_back(secondKick);
    EXPECT_EQ(referencePartLevel(loop), 40.0f);
}

}  // namespace
}  // namespace km
