/*
 * Runs whole loop generation on edited rulebooks and checks the parts, gains, fills and warnings
 * that come out. A test usually changes a few values of the fixture document, builds a world from
 * it, takes a classic_house context and generates loops over fixed seeds. Weights and chances of 0
 * or 100 force the decision under test while the others stay random. A group filter removes sounds
 * from the library to reach the fallbacks. Since a loop may have no backbeat or no crash, several
 * tests skip such loops and count the rest, so that they can't pass without having checked
 * anything.
 */
#include "generator/profile_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "generator/crash_decision.h"
#include "generator/figure_limits.h"
#include "generator/generate.h"
#include "generator/ctx.h"
#include "model/rng.h"
#include "support/generation_world.h"

namespace km {
namespace {

using kmtest::GenerationWorld;
using kmtest::Json;

// JSON pointer prefixes for the same style in two places, the base rulebook and the wp2 pack.
// Tests append the path of the value they edit.
constexpr const char* kHouse = "/styles/classic_house";
constexpr const char* kHouseWp2 = "/wp2/styles/classic_house";

// Applies the edits in order, each to the result of the one before, so a later edit sees the
// earlier ones. Values are JSON text: "40" is a number, and an object is written out in braces.
Json houseDoc(std::initializer_list<std::pair<std::string, std::string>> edits) {
    Json doc = kmtest::fullRulebookFixture();
    for (const auto& [pointer, value] : edits) doc = kmtest::mutated(doc, pointer, value);
    return doc;
}

// Gives the position of the first part with this id, or -1. Callers must rule out -1 before
// casting to an unsigned index, where it would become a huge number. Positions also serve to check
// the order of the parts.
int partIndex(const Loop& loop, const std::string& id) {
    for (std::size_t i = 0; i < loop.tracks.size(); ++i) {
        if (loop.tracks[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

// Matches the whole text, not a part of it, so a change in the wording of a warning shows up in
// these tests.
bool hasWarning(const Loop& loop, const std::string& text) {
    return std::find(loop.warnings.begin(), loop.warnings.end(), text) != loop.warnings.end();
}

// The snare gain in the rules is set to 40, so the layered snare must come out at 40 * 3 / 4 = 30,
// while the clap keeps its full 58. The snare group is pinned to Snare_Main to leave no other
// choice of family.
TEST(ProfileEngine, AClapSnareLayerBuildsTheClapFirstAndTheSnareAtThreeQuarters) {
    const GenerationWorld world(houseDoc({{std::string(kHouse) + "/backbeat_mode_weights_pct_if_present",
                                           R"({"clap_snare_layer": 100})"},
                                          {std::string(kHouse) + "/gain_pct_relative_to_kick_after_sample_calibration/snare",
                                           "40"},
                                          {std::string(kHouse) + "/sample_family_weights_pct_if_role_selected/SNARE",
                                           R"({"Snare_Main": 100})"}}),
                                2);
    const Ctx ctx = world.context("classic_house");
    int layered = 0;
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        const Loop loop = generateBase(ctx, seed, 0.0f);
        if (loop.backbeat_mode == "none") continue;
        ASSERT_EQ(loop.backbeat_mode, "clap_snare_layer");
        const int clap = partIndex(loop, "clap");
        const int snare = partIndex(loop, "snare");
        ASSERT_GE(clap, 0);
        // The snare must come after the clap in the list of parts, not merely be present.
        ASSERT_GT(snare, clap);
        EXPECT_EQ(loop.tracks[static_cast<std::size_t>(snare)].gain_pct, 30.0f);
        EXPECT_EQ(loop.tracks[static_cast<std::size_t>(clap)].gain_pct, 58.0f);
        ++layered;
    }
    EXPECT_GT(layered, 15);  // the backbeat is there in 98 % of loops
}

// The wp2 pack calls the mode "snap", but the loop must store the name used by the base rules, so
// that code reading the mode has one spelling to handle.
TEST(ProfileEngine, ASnapModeOfTheWp2BackbeatIsStoredAsRimOrSnap) {
    const GenerationWorld world(houseDoc({{std::string(kHouseWp2) + "/backbeat/modes", R"({"snap": 100})"}}), 3);
    const Ctx ctx = world.context("classic_house");
    int snaps = 0;
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        const Loop loop = generateBase(ctx, seed, 0.0f);
        if (loop.backbeat_mode == "none") continue;
        EXPECT_EQ(loop.backbeat_mode, "rim_or_snap");
        // The fixture's library has no snaps: the planned snap is left out with its warning.
        EXPECT_TRUE(hasWarning(loop, "Snap: no eligible samples on disk, role disabled"));
        ++snaps;
    }
    EXPECT_GT(snaps, 15);
}

TEST(ProfileEngine, ARimOrSnapModeTakesTheRimOnlyWhenTheLibraryHasRimshots) {
    const std::string modes = std::string(kHouse) + "/backbeat_mode_weights_pct_if_present";
    const Json doc = houseDoc({{modes, R"({"rim_or_snap": 100})"}});
    const GenerationWorld withRims(doc, 2);
    // The filter returns true for groups to keep. Both worlds share one document, so they differ
    // only in whether rimshots exist.
    const GenerationWorld withoutRims(doc, 2, 2, [](const std::string& group) { return group != "Snare_Rimshot"; });
    int rims = 0;
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        const Loop loop = generateBase(withRims.context("classic_house"), seed, 0.0f);
        const Loop noRims = generateBase(withoutRims.context("classic_house"), seed, 0.0f);
        // The mode of the first loop decides for both. This relies on the missing rimshots not
        // changing whether a seed has a backbeat.
        if (loop.backbeat_mode == "none") continue;
        EXPECT_EQ(loop.backbeat_mode, "rim_or_snap");
        const bool rim = partIndex(loop, "rim") >= 0;
        rims += rim;
        // Unequal flags mean that exactly one holds: either the loop has a rim, or it planned a
        // snap and warns that there is no sound for it.
        EXPECT_NE(rim, hasWarning(loop, "Snap: no eligible samples on disk, role disabled")) << seed;
        EXPECT_LT(partIndex(noRims, "rim"), 0);
        EXPECT_TRUE(hasWarning(noRims, "Snap: no eligible samples on disk, role disabled")) << seed;
    }
    // Even with rimshots available the rim is only one of two outcomes, so the count needs a bound
    // on both sides: more than 5 and fewer than 25 of at most 30 loops.
    EXPECT_GT(rims, 5);
    EXPECT_LT(rims, 25);
}

// Low outweighs high by 100 to 1e-12, so the first two slots are practically certain to be low.
// The third may not be, and since the edited weights name no mid, high takes it. The tiny weight
// matters, as it leaves high something to be picked by.
TEST(ProfileEngine, AThirdLowSlotIsPickedAgainAmongMidAndHigh) {
    const GenerationWorld world(houseDoc({{std::string(kHouse) + "/percussion_slot_count_probability_pct", R"({"3": 100})"},
                                          {std::string(kHouse) + "/percussion_role_choice_weights_pct_if_slot",
                                           R"({"low": 100, "high": 1e-12})"},
                                          {std::string(kHouse) + "/sample_family_weights_pct_if_role_selected/PERC",
                                           R"({"Perc_High": 20, "Perc_Low": 20})"}}),
                                2);
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        const Loop loop = generateBase(world.context("classic_house"), seed, 0.0f);
        const int perc1 = partIndex(loop, "perc1");
        const int perc2 = partIndex(loop, "perc2");
        const int perc3 = partIndex(loop, "perc3");
        ASSERT_GE(perc1, 0);
        // The slots must be neighbours in the list, in the order of their numbers.
        ASSERT_EQ(perc2, perc1 + 1);
        ASSERT_EQ(perc3, perc1 + 2);
        EXPECT_EQ(loop.tracks[static_cast<std::size_t>(perc1)].role, RolePercLow);
        EXPECT_EQ(loop.tracks[static_cast<std::size_t>(perc2)].role, RolePercLow);
        EXPECT_EQ(loop.tracks[static_cast<std::size_t>(perc3)].role, RolePercHigh);
    }
}

// The fill is certain to be wanted, but all three kinds weigh 0, so there is nothing to draw from.
// The result must then be the regular fill, which changes the fill name without adding a part.
TEST(ProfileEngine, ABackbeatFillWithoutWeightsIsRegularAndAddsNoPart) {
    const std::string events = std::string(kHouse) + "/special_events";
    const GenerationWorld world(houseDoc({{events + "/backbeat_fill_any_pct_per_loop", "100"},
                                          {events + "/clap_trap_short_weight_if_backbeat_fill", "0"},
                                          {events + "/snare_short_trap_weight_if_backbeat_fill", "0"},
                                          {events + "/regular_backbeat_fill_weight_if_backbeat_fill", "0"}}),
                                3);
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        const Loop loop = generateBase(world.context("classic_house"), seed, 0.0f);
        // A fill needs a backbeat to belong to, so a loop without one reports "none" even at a
        // chance of 100.
        EXPECT_EQ(loop.fill, loop.backbeat_mode == "none" ? "none" : "regular") << seed;
        EXPECT_LT(partIndex(loop, "clap_fill"), 0);
        EXPECT_LT(partIndex(loop, "snare_fill"), 0);
    }
}

// The trap clap outweighs the regular fill by 100 to 1e-12, so it is practically certain to be
// chosen. Only a library without its sounds should turn the fill back into a regular one.
TEST(ProfileEngine, AClapTrapFillAddsItsPartWhenTheLibraryHasTheSounds) {
    const std::string events = std::string(kHouse) + "/special_events";
    const Json doc = houseDoc({{events + "/backbeat_fill_any_pct_per_loop", "100"},
                               {events + "/clap_trap_short_weight_if_backbeat_fill", "100"},
                               {events + "/snare_short_trap_weight_if_backbeat_fill", "0"},
                               {events + "/regular_backbeat_fill_weight_if_backbeat_fill", "1e-12"}});
    const GenerationWorld world(doc, 3);
    const GenerationWorld withoutTrapClaps(doc, 3, 2, [](const std::string& g) { return g != "Clap_Trap_Short"; });
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        const Loop loop = generateBase(world.context("classic_house"), seed, 0.0f);
        if (loop.backbeat_mode == "none") continue;
        EXPECT_EQ(loop.fill, "clap_trap");
        const int fill = partIndex(loop, "clap_fill");
        ASSERT_GE(fill, 0);
        const Track& part = loop.tracks[static_cast<std::size_t>(fill)];
        EXPECT_EQ(part.role, RoleClapFill);
        EXPECT_EQ(part.group, "Clap_Trap_Short");
        // The range is half open: a gain of 12 may occur, 26 may not.
        EXPECT_GE(part.gain_pct, 12.0f);
        EXPECT_LT(part.gain_pct, 26.0f);

        // Same seed and same document with only the trap claps gone, so a different fill can be
        // put down to the library.
        const Loop plain = generateBase(withoutTrapClaps.context("classic_house"), seed, 0.0f);
        EXPECT_EQ(plain.fill, "regular");
        EXPECT_LT(partIndex(plain, "clap_fill"), 0);
    }
}

// The presence table is set to 100, which would put a crash in every loop if it decided. With the
// packs the crash must follow decideCrash instead, and the test repeats that call to know which
// loops should have one.
TEST(ProfileEngine, TheCrashPlaysByTheCrashDecisionAndKeepsItsBits) {
    const Json doc = houseDoc({{std::string(kHouse) + "/sample_family_weights_pct_if_role_selected/CRASH",
                                R"({"Crash_Main": 100})"},
                               {std::string(kHouse) + "/role_presence_pct_per_loop/crash", "100"}});
    const GenerationWorld packs(doc, 3);
    const Ctx ctx = packs.context("classic_house");
    int crashes = 0;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        const Loop loop = generateBase(ctx, seed, 0.0f);
        ASSERT_GE(loop.rules_version, 5);
        // Uses the seed read back from the finished loop, so the decision can be repeated later
        // from the loop and its context, without the state of the generator.
        const int bits = decideCrash(ctx, loopSeed(loop), "0");
        const int crash = partIndex(loop, "crash");
        ASSERT_EQ(crash >= 0, (bits & kCrashPlayed) != 0) << seed;
        if (crash < 0) continue;
        ++crashes;
        const Track& part = loop.tracks[static_cast<std::size_t>(crash)];
        // The part keeps the full decision value, not just whether the crash plays. Its notes stay
        // empty, since the phrase and not a step pattern describes it.
        EXPECT_EQ(part.phrase, bits);
        EXPECT_GE(part.phrase, 9);  // the style allows two-bar crashes
        EXPECT_EQ(part.rhythm, "phrase_accent");
        EXPECT_TRUE(part.notes.empty());
    }
    EXPECT_GT(crashes, 3);

    // Without the packs the presence table decides and the crash keeps no phrase.
    const GenerationWorld plain(doc, 2);
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
        const Loop loop = generateBase(plain.context("classic_house"), seed, 0.0f);
        const int crash = partIndex(loop, "crash");
        ASSERT_GE(crash, 0);
        // Here -1 marks a crash without a phrase, so a reader must check for it before testing
        // bits: in two's complement -1 has every bit set.
        EXPECT_EQ(loop.tracks[static_cast<std::size_t>(crash)].phrase, -1);
    }
}

// Searching backwards from position 0 can match only at the start, so the filter drops exactly the
// groups whose names begin with "Kick_".
TEST(ProfileEngine, WithoutKickSoundsTheLoopHasNoKickAndTheLoudestPartIsTheReference) {
    const GenerationWorld world(kmtest::fullRulebookFixture(), 3, 2,
                                [](const std::string& group) { return group.rfind("Kick_", 0) != 0; });
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
        const Loop loop = generateBase(world.context("classic_house"), seed, 0.0f);
        EXPECT_FALSE(hasRole(loop, RoleKick));
        ASSERT_FALSE(loop.warnings.empty());
        // The warning must be the first in the list, ahead of those from other roles.
        EXPECT_EQ(loop.warnings.front(), "Kick: no eligible samples on disk, role disabled");
        float loudest = 0.0f;
        for (const Track& part : loop.tracks) loudest = std::max(loudest, part.gain_pct);
        // With no kick to measure against, the reference gain has to equal the highest gain among
        // the parts, compared exactly because it should be that same value.
        EXPECT_EQ(loop.ref_gain, loudest);
    }
}

// The base chance is 0 and the wp2 chance 100, so a layer can appear only if the pack's value
// wins. Given that, layer and clap must come and go together.
TEST(ProfileEngine, TheTambLayerComesOnlyWithAClap) {
    const std::string overlay = std::string(kHouse) + "/special_events/perc_high_tamb_reverb_overlay_pct_if_clap_present";
    // The wp2 pack sets the chance of its styles.
    const GenerationWorld world(houseDoc({{overlay, "0"}, {std::string(kHouseWp2) + "/tamb_reverb_pct", "100"}}), 3);
    int layers = 0;
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        const Loop loop = generateBase(world.context("classic_house"), seed, 0.0f);
        const bool tamb = partIndex(loop, "tamb_layer") >= 0;
        EXPECT_EQ(tamb, partIndex(loop, "clap") >= 0) << seed;
        if (!tamb) continue;
        ++layers;
        const Track& part = loop.tracks[static_cast<std::size_t>(partIndex(loop, "tamb_layer"))];
        EXPECT_EQ(part.role, RoleTambOverlay);
        EXPECT_EQ(part.group, "Perc_High_Tamb_Reverb");
        EXPECT_GE(part.gain_pct, 8.0f);
        EXPECT_LT(part.gain_pct, 18.0f);
    }
    EXPECT_GT(layers, 5);
}

// The rules give the ratio in percent and the loop stores a fraction, so [53, 60] becomes 0.53 to
// 0.60 with both ends allowed. Without swing the ratio is exactly 0.5, an even split.
TEST(ProfileEngine, SwingFollowsTheStyleChance) {
    const std::string swing = std::string(kHouse) + "/swing";
    const GenerationWorld always(houseDoc({{swing, R"({"activation_pct_per_loop": 100, "ratio_pct": [53, 60]})"}}), 2);
    const GenerationWorld never(houseDoc({{swing, R"({"activation_pct_per_loop": 0, "ratio_pct": [53, 60]})"}}), 2);
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        const float ratio = generateBase(always.context("classic_house"), seed, 0.0f).swing_ratio;
        EXPECT_GE(ratio, 0.53f);
        EXPECT_LE(ratio, 0.60f);
        EXPECT_EQ(generateBase(never.context("classic_house"), seed, 0.0f).swing_ratio, 0.5f);
    }
}

// A tempo of 0 lets the generator choose one, while 97 is taken as given. If choosing the tempo
// used up a draw of the main stream, every later decision would shift between the two loops, and
// the swing, backbeat, fill or samples would differ.
TEST(ProfileEngine, TheTempoDoesNotMoveTheMainStreamDecisions) {
    const GenerationWorld world(kmtest::fullRulebookFixture(), 2);
    const Ctx ctx = world.context("classic_house");
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        const Loop chosen = generateBase(ctx, seed, 0.0f);
        const Loop given = generateBase(ctx, seed, 97.0f);
        EXPECT_EQ(chosen.swing_ratio, given.swing_ratio);
        EXPECT_EQ(chosen.backbeat_mode, given.backbeat_mode);
        EXPECT_EQ(chosen.fill, given.fill);
        // Stops the test on unequal sizes, because the loop below uses one index for both lists.
        ASSERT_EQ(chosen.tracks.size(), given.tracks.size());
        for (std::size_t i = 0; i < chosen.tracks.size(); ++i) {
            EXPECT_EQ(chosen.tracks[i].id, given.tracks[i].id);
            EXPECT_EQ(chosen.tracks[i].sample, given.tracks[i].sample);
        }
    }
}

}  // namespace
}  // namespace km

namespace km {
namespace {

// Needs both conditions: the id leaves out parts that are not percussion slots, and the role
// leaves out slots holding a low part or a tom.
bool isMidOrHighSlot(const Track& part) {
    return part.id.starts_with("perc") && (part.role == RolePercMid || part.role == RolePercHigh);
}

// Each expectation is an equality of two flags, so a case fails both when the special group is
// missing where it is due and when it appears where it is not. The last two cases keep one chance
// at 100 but remove its sounds, which must have the same result as a chance of 0.
TEST(ProfileEngine, OnKickClapAndRimPercussionByTheirChances) {
    struct Case {
        const char* what;
        const char* clapOnKickPct;
        const char* rimPct;
        const char* missingGroup;  // a group the catalog has no sound of, or ""
        bool onKickClap;           // every clap over a four-on-the-floor kick plays "Clap_4x4_EDM"
        bool rimPercussion;        // the first mid or high slot plays "Snare_Rimshot" at 16 + 14 u
    };
    const Case cases[] = {
        {"both pass", "100", "100", "", true, true},
        {"both fail", "0", "0", "", false, false},
        {"no on-kick clap sounds", "100", "0", "Clap_4x4_EDM", false, false},
        {"no rimshot sounds", "0", "100", "Snare_Rimshot", false, false},
    };
    for (const Case& c : cases) {
        // The filter captures this string by reference, so it is declared before the world and
        // outlives it.
        const std::string missing = c.missingGroup;
        const GenerationWorld world(houseDoc({{"/library3/inventory/CLAP/groups/Clap_4x4_EDM", "6"},
                                              {std::string(kHouseWp2) + "/clap_on_kick_pct", c.clapOnKickPct},
                                              {std::string(kHouseWp2) + "/rimshot_perc_pct", c.rimPct}}),
                                    3, 2, [&](const std::string& group) { return group != missing; });
        const Ctx ctx = world.context("classic_house");
        // The edited chances belong to the wp2 pack, so without it the cases would not test them.
        ASSERT_TRUE(ctx.wp2Active()) << c.what;
        int claps = 0;
        int percussion = 0;
        for (std::uint64_t seed = 1; seed <= 40; ++seed) {
            const Loop loop = generateFromProfile(ctx, seed, 0.0f);
            const Track* clap = findTrack(loop, "clap");
            // The on-kick group is expected only over a four-on-the-floor kick, so claps over
            // other kicks are neither checked nor counted.
            if (clap != nullptr && hasFourOnFloorKick(loop)) {
                ++claps;
                EXPECT_EQ(clap->group == "Clap_4x4_EDM", c.onKickClap) << c.what << ", seed " << seed << ": " << clap->group;
            }
            // Starts again for every loop. Just the first mid or high slot may take the rimshot,
            // so a second one in the same loop must play another group even when the chance is
            // 100.
            bool first = true;
            for (const Track& part : loop.tracks) {
                if (!isMidOrHighSlot(part)) continue;
                const bool rim = first && c.rimPercussion;
                EXPECT_EQ(part.group == "Snare_Rimshot", rim) << c.what << ", seed " << seed << ", " << part.id;
                if (rim) {
                    // With u from 0 up to but not including 1, 16 + 14 u runs from 16 to just
                    // under 30, hence the closed lower and open upper bound.
                    EXPECT_GE(part.gain_pct, 16.0f) << c.what << ", seed " << seed;
                    EXPECT_LT(part.gain_pct, 30.0f) << c.what << ", seed " << seed;
                }
                first = false;
                ++percussion;
            }
        }
        // Guards against a case that passes because hardly any loop had a matching clap or slot to
        // check.
        EXPECT_GE(claps, 10) << c.what;
        EXPECT_GE(percussion, 10) << c.what;
    }
}

}  // namespace
}  // namespace km
