/*
 * Builds single parts with buildProfilePart and checks the sample group, sample, level and rhythm
 * they get. A rulebook document pinned to known numbers feeds a shared world, and the context
 * taken from it goes into each build together with a seeded loop. A build fills the caller's Track
 * and may raise the caller's sweet flag. A finished part counts for the next build only once the
 * test has added it to loop.tracks.
 */
#include "generator/profile_part_builder.h"

#include <gtest/gtest.h>

#include "generator/ctx.h"
#include "support/generation_fixtures.h"
#include "support/generation_world.h"

namespace km {
namespace {

using kmtest::GenerationWorld;

constexpr const char* kBuilderHouse = "/styles/classic_house";

// The loop a part is built into: genre and seed name its streams.
Loop builderLoop(std::uint64_t seed) {
    Loop loop;
    loop.genre = "classic_house";
    loop.seed = seed;
    return loop;
}

// Pins the rulebook values that the expected groups and levels below are worked out from. Each
// step changes the document the step before handed back, so the result has to be assigned again.
kmtest::Json builderDoc() {
    kmtest::Json doc = kmtest::fullRulebookFixture();
    const std::string levels = std::string(kBuilderHouse) + "/gain_pct_relative_to_kick_after_sample_calibration";
    doc = kmtest::mutated(doc, levels + "/snare", "40");
    doc = kmtest::mutated(doc, levels + "/ride", "30");
    doc = kmtest::mutated(doc, std::string(kBuilderHouse) + "/sample_family_weights_pct_if_role_selected/SNARE",
                          R"({"Snare_Dance_Main": 100})");
    doc = kmtest::mutated(doc, std::string(kBuilderHouse) + "/sample_family_weights_pct_if_role_selected/RIDE",
                          R"({"Ride_Main": 100})");
    doc = kmtest::mutated(doc, "/library3/inventory/RIDE", R"({"groups": {"Ride_Main": 10}})");
    doc = kmtest::mutated(doc, "/library3/bank_map_2_to_3/Snare_Short_Trap", R"({"Snare_Trap_Short": 1.0})");
    // High percussion of this style plays rimshots.
    doc = kmtest::mutated(doc, "/wp2/styles/classic_house/slots/high", R"({"Snare_Rimshot": 100})");
    return doc;
}

// Built on the first call and then shared; it is const, so no test can change it for the next.
const GenerationWorld& builderWorld() {
    static const GenerationWorld world(builderDoc(), 3, 3);
    return world;
}

// Building perc1 twice before it joins the loop keeps the inputs of both calls alike. Then perc2
// asks for the same forced group with the first part in place.
TEST(ProfilePartBuilder, APartOfAGroupAnotherPartUsesTakesAnotherSample) {
    const Ctx ctx = builderWorld().context("classic_house");
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        Loop loop = builderLoop(seed);
        bool sweet = false;
        Track first;
        ASSERT_TRUE(buildProfilePart(ctx, loop, "perc1", RolePercHigh, sweet, first, "Perc_High_Main"));
        EXPECT_EQ(first.group, "Perc_High_Main");
        EXPECT_EQ(first.category, "PERC");
        Track again;
        ASSERT_TRUE(buildProfilePart(ctx, loop, "perc1", RolePercHigh, sweet, again, "Perc_High_Main"));
        EXPECT_EQ(again, first) << "the same seed gives the same part";

        // Without this the second build would see an empty loop and have no used sample to avoid.
        loop.tracks.push_back(first);
        Track second;
        ASSERT_TRUE(buildProfilePart(ctx, loop, "perc2", RolePercHigh, sweet, second, "Perc_High_Main"));
        EXPECT_EQ(second.group, "Perc_High_Main");
        EXPECT_NE(second.sample, first.sample) << seed;
    }
}

TEST(ProfilePartBuilder, TheOnlySampleOfAGroupIsSharedWhenNothingElseIsLeft) {
    // The last argument is 1 where the shared world has 3; the second part then repeats the first
    // one's sample instead of failing.
    const GenerationWorld single(builderDoc(), 3, 1);
    const Ctx ctx = single.context("classic_house");
    Loop loop = builderLoop(3);
    bool sweet = false;
    Track first;
    ASSERT_TRUE(buildProfilePart(ctx, loop, "perc1", RolePercHigh, sweet, first, "Perc_High_Main"));
    loop.tracks.push_back(first);
    Track second;
    ASSERT_TRUE(buildProfilePart(ctx, loop, "perc2", RolePercHigh, sweet, second, "Perc_High_Main"));
    EXPECT_EQ(second.sample, first.sample);
}

// Both builds end at the rimshots builderDoc gives the high slot. After a forced group without
// sounds the level is drawn from 16 up to but not including 30; without a forced group it stays 0.
TEST(ProfilePartBuilder, AForcedGroupWithoutSoundsGivesWayButARimshotKeepsItsDrawnLevel) {
    const Ctx ctx = builderWorld().context("classic_house");
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        const Loop loop = builderLoop(seed);
        bool sweet = false;
        Track forcedAway;
        ASSERT_TRUE(buildProfilePart(ctx, loop, "perc1", RolePercHigh, sweet, forcedAway, "No_Such_Group"));
        EXPECT_EQ(forcedAway.group, "Snare_Rimshot");
        EXPECT_GE(forcedAway.gain_pct, 16.0f);
        EXPECT_LT(forcedAway.gain_pct, 30.0f);

        Track unforced;
        ASSERT_TRUE(buildProfilePart(ctx, loop, "perc1", RolePercHigh, sweet, unforced, ""));
        EXPECT_EQ(unforced.group, "Snare_Rimshot");
        EXPECT_EQ(unforced.gain_pct, 0.0f) << "the style's level table has no high percussion";
    }
}

TEST(ProfilePartBuilder, LevelsFollowTheTableTheClapAndTheDrawnRanges) {
    const Ctx ctx = builderWorld().context("classic_house");
    // Equal lo and hi ask for that exact level; otherwise the level must fall in lo <= gain < hi
    // for each seed.
    struct LevelCase {
        const char* id;
        Role role;
        float lo;
        float hi;  // excluded unless equal to lo
    };
    const LevelCase cases[] = {
        {"kick", RoleKick, 100.0f, 100.0f},
        {"snare", RoleSnare, 40.0f, 40.0f},
        {"ride", RoleRide, 27.0f, 27.0f},  // 30 x the style's ride gain 0.9
        {"tamb_layer", RoleTambOverlay, 8.0f, 18.0f},
        {"snare_fill", RoleSnareFill, 16.0f, 32.0f},
        {"clap_fill", RoleClapFill, 12.0f, 26.0f},
    };
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        for (const LevelCase& c : cases) {
            bool sweet = false;
            Track part;
            // Each case gets a fresh loop without tracks, so the snare meets no clap here and
            // keeps its full 40.
            ASSERT_TRUE(buildProfilePart(ctx, builderLoop(seed), c.id, c.role, sweet, part, "")) << c.id;
            EXPECT_EQ(part.id, c.id);
            EXPECT_EQ(part.role, c.role);
            if (c.lo == c.hi) {
                EXPECT_FLOAT_EQ(part.gain_pct, c.lo) << c.id;
            } else {
                EXPECT_GE(part.gain_pct, c.lo) << c.id;
                EXPECT_LT(part.gain_pct, c.hi) << c.id;
            }
        }
        // Under a clap the snare plays at three quarters of its level.
        Loop withClap = builderLoop(seed);
        // The clap has to be in the loop before the snare is built: 40 x 0.75 = 30.
        withClap.tracks.push_back(kmtest::partWithHits("clap", RoleClap, {4, 12}));
        bool sweet = false;
        Track snare;
        ASSERT_TRUE(buildProfilePart(ctx, withClap, "snare", RoleSnare, sweet, snare, ""));
        EXPECT_EQ(snare.gain_pct, 30.0f);
    }
}

// The part starts with a role, hits and a gain of its own, so that a field overwritten before the
// refusal shows in the comparison.
TEST(ProfilePartBuilder, AFailedBuildLeavesThePartAsItWas) {
    const Ctx ctx = builderWorld().context("classic_house");
    Track part = kmtest::partWithHits("keep", RoleRim, {1, 2, 3});
    part.gain_pct = 77.0f;
    const Track before = part;
    bool sweet = false;
    EXPECT_FALSE(buildProfilePart(ctx, builderLoop(1), "reverse", RoleReverseClap, sweet, part, ""));
    EXPECT_EQ(part, before);
    // A role whose category the style's sound table lacks finds no group either.
    EXPECT_FALSE(buildProfilePart(ctx, builderLoop(1), "snap", RoleSnap, sweet, part, ""));
    EXPECT_EQ(part, before);
    EXPECT_FALSE(sweet);
}

// The flag belongs to the caller: it starts false, and the build that takes this group sets it.
TEST(ProfilePartBuilder, TakingTheSweetMidsMarksThemInUse) {
    const Ctx ctx = builderWorld().context("classic_house");
    bool sweet = false;
    Track part;
    ASSERT_TRUE(buildProfilePart(ctx, builderLoop(2), "perc1", RolePercHigh, sweet, part, "Perc_Mids_Sweet"));
    EXPECT_EQ(part.group, "Perc_Mids_Sweet");
    EXPECT_TRUE(sweet);
}

TEST(ProfilePartBuilder, APartGetsItsRhythmFromItsOwnStream) {
    const Ctx ctx = builderWorld().context("classic_house");
    bool sweet = false;
    Track kick;
    ASSERT_TRUE(buildProfilePart(ctx, builderLoop(5), "kick", RoleKick, sweet, kick, ""));
    EXPECT_FALSE(kick.rhythm.empty());
    // A hit on each beat of 32 steps, at four steps a beat, makes 8.
    EXPECT_GE(kick.notes.size(), 8u);
    // Another part id draws other samples and hits, but the kick itself does not change.
    Track other;
    // Building another id in between shows that no random state carries over from one build to the
    // next.
    ASSERT_TRUE(buildProfilePart(ctx, builderLoop(5), "kick2", RoleKick, sweet, other, ""));
    Track same;
    ASSERT_TRUE(buildProfilePart(ctx, builderLoop(5), "kick", RoleKick, sweet, same, ""));
    EXPECT_EQ(same, kick);
}

}  // namespace
}  // namespace km
