/*
 * Checks generateBase and generateLoop against a fixture rulebook, with one profile style and one
 * patterns style covering both engines. Contexts come from two worlds that are built once and
 * shared, so a test that needs another setup alters its own copy of the context. The returned Loop
 * is then compared by header, tempo, engine marks and repeatability, and for what remains when the
 * catalog or the style is absent. The last test rebuilds generateLoop by hand from generateBase
 * and the passes after it, which fixes their order.
 */
#include "generator/generate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "generator/forward_reverse_hats.h"
#include "generator/snare_roll.h"
#include "generator/style_tempo.h"
#include "generator/ctx.h"
#include "rules/style.h"
#include "support/generation_world.h"

namespace km {
namespace {

// Built on the first call and kept until the program ends, so contexts taken in different tests
// share one world.
const kmtest::GenerationWorld& entryWorld() {
    static const kmtest::GenerationWorld world(kmtest::fullRulebookFixture(), 3);
    return world;
}

// The same rulebook built with 2 instead of 3, which changes the rules in force: classic_house
// reports rules_version 3 here and 8 in the other world.
const kmtest::GenerationWorld& entryWorldLibrary2() {
    static const kmtest::GenerationWorld world(kmtest::fullRulebookFixture(), 2);
    return world;
}

// A profile style and a patterns style.
const char* const kEntryStyles[] = {"classic_house", "techno"};

// A positive argument is clamped to 20-400, so 500 gives 400 and 10 gives 20, and bpm_auto stays
// false. Zero, negatives and NaN leave the tempo to the style and set bpm_auto.
TEST(GenerateEntry, TheTempoArgumentIsKeptInRangeOrLeftToTheStyle) {
    for (const char* styleId : kEntryStyles) {
        const Ctx ctx = entryWorld().context(styleId);
        for (const std::uint64_t seed : {1ull, 77ull}) {
            // The style's tempo depends on the seed, so the expected value is picked again for
            // each one.
            const float styleTempo = pickStyleTempo(*ctx.style, seed);
            struct TempoCase {
                float argument;
                float bpm;
                bool automatic;
            };
            // Infinity counts as a request and is clamped to 400, while NaN counts as none. NaN
            // fails every ordered comparison, so a clamp alone would not sort it out.
            const TempoCase cases[] = {
                {500.0f, 400.0f, false},
                {10.0f, 20.0f, false},
                {133.5f, 133.5f, false},
                {std::numeric_limits<float>::infinity(), 400.0f, false},
                {0.0f, styleTempo, true},
                {-3.0f, styleTempo, true},
                {std::numeric_limits<float>::quiet_NaN(), styleTempo, true},
            };
            for (const TempoCase& c : cases) {
                const Loop loop = generateBase(ctx, seed, c.argument);
                EXPECT_EQ(loop.bpm, c.bpm) << styleId << " " << c.argument;
                EXPECT_EQ(loop.bpm_auto, c.automatic) << styleId << " " << c.argument;
            }
        }
    }
}

TEST(GenerateEntry, TheHeaderNamesGenreSeedRulesAndLibrary) {
    for (const auto* world : {&entryWorld(), &entryWorldLibrary2()}) {
        for (const char* styleId : kEntryStyles) {
            const Ctx ctx = world->context(styleId);
            const Loop loop = generateBase(ctx, 4242, 0.0f);
            EXPECT_EQ(loop.version, 1);
            EXPECT_EQ(loop.lib, world->catalog().library_version);
            EXPECT_EQ(loop.rules_schema, "0.7.0-test");
            EXPECT_EQ(loop.rules_version, ctx.rulesVersion());
            EXPECT_EQ(loop.genre, styleId);
            EXPECT_EQ(loop.seed, 4242u);
            EXPECT_EQ(loop.bars, 2);
            EXPECT_EQ(loop.steps_per_bar, 16);
            EXPECT_EQ(loop.beat_steps, 4);
            EXPECT_EQ(loop.length_bars, 0);
            EXPECT_EQ(loop.energy, 50);
            EXPECT_EQ(loop.room, 35);
            EXPECT_EQ(loop.key_root, -1);
            EXPECT_EQ(loop.own_share, -1);
            EXPECT_FALSE(loop.swing_lock);
            EXPECT_EQ(loop.orlo_amount, 0);
            EXPECT_FALSE(loop.orlo_on);
            EXPECT_EQ(loop.processing_scale, 100);
            EXPECT_TRUE(loop.bar_fills.empty());
            EXPECT_FALSE(loop.tracks.empty());
        }
    }
    // Style, seed and tempo are equal in both calls, so 8 against 3 comes from the world alone.
    EXPECT_EQ(generateBase(entryWorld().context("classic_house"), 1, 0.0f).rules_version, 8);
    EXPECT_EQ(generateBase(entryWorldLibrary2().context("classic_house"), 1, 0.0f).rules_version, 3);
}

// backbeat_mode tells the engines apart: the patterns engine writes "patterns" there and leaves
// fill at "none", and the profile loop must not carry that mark.
TEST(GenerateEntry, EachStyleGoesToItsEngine) {
    const Loop profile = generateBase(entryWorld().context("classic_house"), 9, 0.0f);
    EXPECT_NE(profile.backbeat_mode, "patterns");
    const Loop patterns = generateBase(entryWorld().context("techno"), 9, 0.0f);
    EXPECT_EQ(patterns.backbeat_mode, "patterns");
    EXPECT_EQ(patterns.fill, "none");
    // A patterns style takes its own grid.
    const Loop grid = generateBase(entryWorldLibrary2().context("afro_6_8"), 9, 0.0f);
    EXPECT_EQ(grid.steps_per_bar, 24);
    EXPECT_EQ(grid.beat_steps, 6);
    ASSERT_FALSE(grid.tracks.empty());
    // Two bars of 24 steps allow steps 0 to 47; a hit at 48 would fall past the loop's end.
    for (const Note& hit : grid.tracks.front().notes) EXPECT_LT(hit.step, 48);
}

// Whole loops are compared, with the tempo left to the style in one pair and fixed at 121 in the
// other, so state carried over between calls would show as a mismatch.
TEST(GenerateEntry, TheSameArgumentsGiveTheSameLoop) {
    for (const char* styleId : kEntryStyles) {
        const Ctx ctx = entryWorld().context(styleId);
        int differ = 0;
        for (std::uint64_t seed = 1; seed <= 12; ++seed) {
            const Loop first = generateBase(ctx, seed, 0.0f);
            EXPECT_EQ(first, generateBase(ctx, seed, 0.0f)) << styleId << " " << seed;
            EXPECT_EQ(generateLoop(ctx, seed, 121.0f), generateLoop(ctx, seed, 121.0f)) << styleId << " " << seed;
            differ += !(first == generateBase(ctx, seed + 1000, 0.0f));
        }
        EXPECT_GT(differ, 6) << styleId;
    }
}

// Missing samples do not stop generation: the loop comes back without tracks, with a ref_gain of 0
// and with warnings that share one wording.
TEST(GenerateEntry, WithoutALibraryEveryPartIsLeftOutWithAWarning) {
    for (const char* styleId : kEntryStyles) {
        Ctx ctx = entryWorld().context(styleId);
        ctx.catalog = nullptr;
        const Loop loop = generateLoop(ctx, 5, 0.0f);
        EXPECT_TRUE(loop.tracks.empty()) << styleId;
        // With no catalog to ask, lib falls back to 2, although this context came from the world
        // built with 3.
        EXPECT_EQ(loop.lib, 2);
        ASSERT_FALSE(loop.warnings.empty()) << styleId;
        for (const std::string& warning : loop.warnings) {
            EXPECT_NE(warning.find(": no eligible samples on disk, "), std::string::npos) << warning;
        }
        EXPECT_EQ(loop.ref_gain, 0.0f);
    }
}

// The result must equal a default-constructed Loop, so neither the seed nor the tempo argument may
// change it.
TEST(GenerateEntry, WithoutAGenreTheLoopIsTheDefaultOne) {
    Ctx ctx = entryWorld().context("techno");
    ctx.style = nullptr;
    EXPECT_EQ(generateBase(ctx, 3, 120.0f), Loop{});
    EXPECT_EQ(generateLoop(ctx, 3, 120.0f), Loop{});
}

TEST(GenerateEntry, ANewLoopIsTheBaseWithTheFeelAndPassesOfANewVariation) {
    for (const char* styleId : kEntryStyles) {
        const Ctx ctx = entryWorld().context(styleId);
        for (std::uint64_t seed = 1; seed <= 6; ++seed) {
            Loop expected = generateBase(ctx, seed, 0.0f);
            Ctx passes = ctx;
            // Argument 0 left the tempo to the style, and the passes take a context rather than a
            // tempo, so the copy has to carry the value the base settled on.
            passes.bpm = expected.bpm;
            // These steps change the same loop in turn, so each works on what the earlier ones
            // wrote and the order must match generateLoop's.
            passes.applyVariationFeel(expected, nullptr);
            forwardReverseHats(passes, expected, nullptr);
            snareRollPass(passes, expected);
            EXPECT_EQ(generateLoop(ctx, seed, 0.0f), expected) << styleId << " " << seed;
        }
    }
}

}  // namespace
}  // namespace km
