/*
 * Checks how buildPartRhythm turns a context, a loop and a part into a named Figure, and how far
 * it moves the random stream on the way. Each test takes a Ctx from a fixture or shipped rulebook,
 * derives a loop from it with rhythmLoop and passes a seeded Rng that the builder advances in
 * place. Comparing generator states is how the tests see draws, so a figure can be right and a
 * test still fail because the stream moved differently. The two broad tests at the end run every
 * group of sweepGroups over many styles, one for bounds and repeatability, the other for exact
 * output.
 */
#include "generator/part_rhythm.h"

#include <gtest/gtest.h>

#include <array>

#include "generator/family_choice.h"
#include "generator/pattern_figures.h"
#include "generator/ctx.h"
#include "model/sha.h"
#include "support/fixture_rulebooks.h"
#include "support/generation_fixtures.h"
#include "support/shipped_rules.h"

namespace km {
namespace {

// Meter and tempo come from the style and the rules version from the context, so the loop agrees
// with the rulebook under test. It starts without tracks; tests that need a kick or another length
// change the returned copy.
Loop rhythmLoop(const Ctx& ctx) {
    Loop loop;
    loop.genre = ctx.style->id;
    loop.bpm = static_cast<float>(ctx.style->tempoDefault);
    loop.bars = 2;
    loop.steps_per_bar = ctx.style->stepsPerBar;
    loop.beat_steps = ctx.style->beatSteps;
    loop.rules_version = ctx.rulesVersion();
    return loop;
}

TEST(PartRhythm, CrashOfAPhraseLoopHasNoHitsAndNoDraws) {
    const Ctx ctx = kmtest::contextFor(kmtest::fixtureVariant(), "techno");
    Loop loop = rhythmLoop(ctx);
    // The crash figure depends on the rules version, so the expectations below hold only if the
    // fixture is at version 5 or later.
    ASSERT_GE(loop.rules_version, 5);
    const Rng start(3);
    Rng rng = start;
    const Figure figure = buildPartRhythm(ctx, loop, kmtest::partInGroup("crash", RoleCrash, "Crash_Main"), rng);
    EXPECT_EQ(figure.name, "phrase_accent");
    EXPECT_TRUE(figure.hits.empty());
    EXPECT_EQ(rng.state, start.state);
    // Only the loop's version changes while ctx stays as it was, which shows that the builder
    // takes the version from the loop.
    loop.rules_version = 4;
    EXPECT_EQ(buildPartRhythm(ctx, loop, kmtest::partInGroup("crash", RoleCrash, "Crash_Main"), rng).name, "downbeat_accent");
}

TEST(PartRhythm, RulePackFirstThenTheStylesPartThenTheProfileFigure) {
    const Ctx ctx = kmtest::contextFor(kmtest::fixtureVariant(), "techno");
    const Loop loop = rhythmLoop(ctx);
    Rng rng(5);
    // The sample group decides here: Clap_4x4_EDM leads to on_kick before the style's parts or the
    // profile are considered.
    EXPECT_EQ(buildPartRhythm(ctx, loop, kmtest::partInGroup("clap", RoleClap, "Clap_4x4_EDM"), rng).name, "on_kick");
    // The style's own part, on the same stream as a direct call.
    const Track hat = kmtest::partInGroup("hat", RoleClosedHat, "Closed_Hat_Main");
    // Both generators start from the same seed, so equal end states prove that the entry function
    // spends no draw of its own around choosePartFigure.
    Rng viaEntry(5);
    Rng direct(5);
    const Figure entry = buildPartRhythm(ctx, loop, hat, viaEntry);
    // The dereference needs a style that has a part for this track, which the fixture's techno has
    // for the closed hat.
    const Figure own = choosePartFigure(ctx, loop, *stylePartFor(*ctx.style, hat), direct);
    EXPECT_EQ(entry.name, own.name);
    EXPECT_EQ(entry.hits, own.hits);
    EXPECT_EQ(viaEntry.state, direct.state);
    // No part of this role in the style: the profile figure.
    Rng ride(5);
    const std::string name = buildPartRhythm(ctx, loop, kmtest::partInGroup("ride", RoleRide, "Ride_Main"), ride).name;
    EXPECT_TRUE(name == "quarters" || name == "eighths" || name == "offbeats") << name;
}

TEST(PartRhythm, ProfileFiguresByRole) {
    const Ctx ctx = kmtest::contextFor(kmtest::shippedBase(), "classic_house");
    Loop loop = rhythmLoop(ctx);
    // Each row gives a role, a sample group and the figure names allowed for it; two names mean
    // that the draws choose between them. The crash row expects downbeat_accent, the name that the
    // first test gets for rules version 4.
    const std::vector<std::tuple<Role, std::string, std::vector<std::string>>> cases{
        {RoleKick, "Kick_House_Classic", {"four_on_floor", "four_on_floor+end_kick"}},
        {RoleClap, "Clap_Main", {"backbeat_2_4"}},
        {RoleSnap, "Snap_Main", {"snap_layer", "snap_ghost"}},
        {RoleClapFill, "Clap_Trap_Short", {"end_phrase_clap_trap"}},
        {RoleSnareFill, "Snare_Short_Trap", {"end_phrase_snare_trap"}},
        {RoleTambOverlay, "Perc_High_Tamb_Reverb", {"clap_layer"}},
        {RoleCrash, "Crash_Main", {"downbeat_accent"}}};
    for (const auto& [role, group, names] : cases) {
        // Twenty seeds check that no name falls outside the row's list; they don't require each
        // listed name to turn up.
        for (std::uint64_t seed = 1; seed <= 20; ++seed) {
            Rng rng(seed);
            const std::string name = buildPartRhythm(ctx, loop, kmtest::partInGroup(roleId(role), role, group), rng).name;
            ASSERT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
        }
    }
    // A snap plays the backbeat in a rim-or-snap loop without a rim.
    loop.backbeat_mode = "rim_or_snap";
    Rng rng(2);
    EXPECT_EQ(buildPartRhythm(ctx, loop, kmtest::partInGroup("snap", RoleSnap, "Snap_Main"), rng).name, "backbeat_2_4");
    // This part brings its own note, and the builder must hand it back as it is. Step 40 lies past
    // the 32 steps of two 16-step bars, so trimming to the loop would show up as a difference.
    Track reverse = kmtest::partWithHits("reverse_hat", RoleReverseHat, {40});
    reverse.rhythm = "rev";
    Rng untouched(2);
    EXPECT_EQ(buildPartRhythm(ctx, loop, reverse, untouched).hits, reverse.notes);
}

TEST(PartRhythm, ProfileFiguresStayInsideAShortLoop) {
    const Ctx ctx = kmtest::contextFor(kmtest::shippedBase(), "classic_house");
    Loop loop = rhythmLoop(ctx);
    loop.bars = 1;
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        Rng rng(seed);
        const Figure kick = buildPartRhythm(ctx, loop, kmtest::partInGroup("kick", RoleKick, "Kick_House_Classic"), rng);
        // Plain quarters are expected on every seed, although the two-bar kick may also be
        // four_on_floor+end_kick: the extra kick must not show up in one bar.
        ASSERT_EQ(kmtest::stepsOf(kick.hits), (std::vector<int>{0, 4, 8, 12}));
        // The same draws as in a two-bar loop.
        Loop twoBars = loop;
        twoBars.bars = 2;
        Rng again(seed);
        // The figure is discarded because only the generator's end state matters. Equal states
        // mean that the loop length doesn't shift the draws of whatever uses the stream next.
        buildPartRhythm(ctx, twoBars, kmtest::partInGroup("kick", RoleKick, "Kick_House_Classic"), again);
        ASSERT_EQ(rng.state, again.state);
    }
}

// A few sample groups of each role, plain and special.
const std::vector<std::pair<Role, std::vector<std::string>>>& sweepGroups() {
    // The list is built once and returned by reference. Its order is part of the pinned test
    // below, which joins its records in this order, so adding, removing or moving a group changes
    // the digest there.
    static const std::vector<std::pair<Role, std::vector<std::string>>> groups{
        {RoleKick, {"Kick_House_Classic"}},
        {RoleClap, {"Clap_Main", "Clap_4x4_EDM"}},
        {RoleSnare, {"Snare_Dance_Main"}},
        {RoleRim, {"Snare_Rimshot"}},
        {RoleSnap, {"Snap_Main"}},
        {RoleClosedHat, {"Closed_Hat_Main", "Hat_Closed_Heavy"}},
        {RoleOpenHat, {"Hat_Open_Dance"}},
        {RoleShaker, {"Shaker_Shell_Soft", "Shaker_Shell_Soft_Fast", "Shaker_Sandy_Soft_Open"}},
        {RoleRide, {"Ride_Smooth"}},
        {RoleCrash, {"Crash_Main"}},
        {RolePercLow, {"Perc_Low_Main", "Kick_World_African"}},
        {RolePercMid, {"Perc_Wood", "Perc_Mids_Sweet", "Perc_Cowbell_Main", "Perc_High_Clave"}},
        {RolePercHigh, {"Perc_High_Main", "Perc_Glass", "Perc_High_Bell", "Perc_Cowbell_Phonk"}},
        {RoleTom, {"Tom_Main"}},
        {RoleClapFill, {"Clap_Trap_Short"}},
        {RoleSnareFill, {"Snare_Trap_Short"}},
        {RoleTambOverlay, {"Perc_High_Tamb_Reverb"}}};
    return groups;
}

TEST(PartRhythm, EveryShippedStyleAndRoleGivesHitsInsideTheLoop) {
    for (const Rules* rules : {&kmtest::shippedBase(), &kmtest::shippedVariant()}) {
        // The index also picks the loop length: style 4 gives 4 % 3 = 1 and so two bars.
        // Reordering the styles changes which length each one is tested with.
        for (std::size_t index = 0; index < rules->styleOrder.size(); ++index) {
            const std::string& styleId = rules->styleOrder[index];
            const Ctx ctx = kmtest::contextFor(*rules, styleId);
            {
                // Loops of one, two and four bars, taking turns.
                const int bars = std::array<int, 3>{1, 2, 4}[index % 3];
                Loop loop = rhythmLoop(ctx);
                loop.bars = bars;
                loop.fill = bars == 2 ? "regular" : "none";
                // The kick gives figures that depend on it something to follow. Its last step is
                // 8, so it fits into a single bar even in a 12-step meter.
                loop.tracks.push_back(kmtest::partWithHits("kick", RoleKick, {0, 4, 8}));
                const int steps = bars * loop.steps_per_bar;
                for (const auto& [role, groups] : sweepGroups()) {
                    for (const std::string& group : groups) {
                        // The seed depends on style, group and length but is the same on every
                        // run, so a failure can be repeated. A remainder of 412 with four bars
                        // gives seed 416.
                        const std::uint64_t seed = fnv1a64(styleId + group) % 1000 + static_cast<std::uint64_t>(bars);
                        Rng rng(seed);
                        const Figure figure = buildPartRhythm(ctx, loop, kmtest::partInGroup(roleId(role), role, group), rng);
                        // A figure needs a name but may have no hits, as a phrase crash does; the
                        // loop below then has nothing to check.
                        ASSERT_FALSE(figure.name.empty()) << styleId << " " << group;
                        for (const Note& hit : figure.hits) {
                            ASSERT_GE(hit.step, 0) << styleId << " " << group;
                            ASSERT_LT(hit.step, steps) << styleId << " " << group << " " << figure.name;
                            ASSERT_GE(hit.vel, 1);
                            ASSERT_LE(hit.vel, 127);
                            ASSERT_EQ(hit.ratchet, 1);
                            ASSERT_EQ(hit.prob, 100);
                        }
                        // A second run from the same seed must match in hits and in end state, so
                        // the result can't depend on anything kept between calls.
                        Rng again(seed);
                        const Figure second = buildPartRhythm(ctx, loop, kmtest::partInGroup(roleId(role), role, group), again);
                        ASSERT_EQ(second.hits, figure.hits);
                        ASSERT_EQ(again.state, rng.state);
                    }
                }
            }
        }
    }
}

// One line per figure: its name, its draws and its hits.
std::string figureRecord(const Figure& figure, std::uint64_t draws) {
    std::string text = figure.name + " " + std::to_string(draws) + ":";
    for (const Note& hit : figure.hits) {
        // Each hit is written as step/velocity/nudge, with an "s" after the velocity when it
        // swings. The nudge is cut to whole thousandths of a millisecond: step 6, velocity 90,
        // swung, 1.5 ms becomes " 6/90s/1500".
        text += " " + std::to_string(hit.step) + "/" + std::to_string(hit.vel) + (hit.swing ? "s" : "") + "/" +
                std::to_string(static_cast<int>(hit.nudge_ms * 1000.0f));
    }
    return text + "\n";
}

// Pins the draws and hits of every builder on fixed streams: any change of draw order fails here.
TEST(PartRhythm, DrawsAndHitsArePinned) {
    // Ten styles, 28 groups and three seeds make 840 records, joined in loop order.
    const std::vector<std::string> styles{"classic_house", "afro_house", "deep_house", "techno_minimal", "future_house",
                                          "salsa",         "jazz_waltz", "afro_6_8",   "trap",           "disco"};
    std::string records;
    std::uint64_t totalDraws = 0;
    for (const std::string& styleId : styles) {
        const Ctx ctx = kmtest::contextFor(kmtest::shippedVariant(), styleId);
        Loop loop = rhythmLoop(ctx);
        loop.fill = "regular";
        loop.tracks.push_back(kmtest::partWithHits("kick", RoleKick, {0, 4, 8, 12, 16, 20, 24, 28}));
        for (const auto& [role, groups] : sweepGroups()) {
            for (const std::string& group : groups) {
                for (std::uint64_t seed = 1; seed <= 3; ++seed) {
                    // The untouched copy is kept because the draws are counted from it to the
                    // advanced generator.
                    const Rng start(seed * 7919);
                    Rng rng = start;
                    const Figure figure = buildPartRhythm(ctx, loop, kmtest::partInGroup(roleId(role), role, group), rng);
                    const std::uint64_t draws = kmtest::drawsBetween(start, rng);
                    totalDraws += draws;
                    records += styleId + " " + group + " " + figureRecord(figure, draws);
                }
            }
        }
    }
    // The total helps to read a failure: if it still matches while the digest doesn't, the change
    // probably lies in the names or hits rather than in the number of draws.
    EXPECT_EQ(totalDraws, 21918u);
    EXPECT_EQ(sha256Hex(records.data(), records.size()), "b5437a08e620e89d1492a47e24646bb19e9da476b15548b80f66441c4de55108");
}

}  // namespace
}  // namespace km
