/*
 * Checks how tapped rhythms become locked parts of a loop. A TapGrid holds one bar of weights for
 * each pad, and a weight is the share of the tapped bars that had a hit on that step.
 * fitTapsToLoop picks a part for each tapped pad, writes the steps that reach one half into it
 * over the whole pattern, and reports changed parts, missing parts and a message.
 * buildLoopFromTaps goes one level up: it refuses grids that cannot be used, then makes a new loop
 * or reuses the current one around the taps.
 */
#include "edit/tap_build.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/ctx.h"
#include "rules/style.h"
#include "support/generation_fixtures.h"
#include "support/generation_world.h"
#include "support/loop_parts.h"

namespace km {
namespace {

// A grid of `steps` steps with the given pad rows (weights per step).
TapGrid tapGridOf(int steps, std::initializer_list<std::pair<int, std::vector<std::pair<int, float>>>> rows) {
    TapGrid grid;
    grid.stepsPerBar = steps;
    for (const auto& [pad, weights] : rows) {
        grid.hasTaps[pad] = true;
        for (const auto& [step, weight] : weights) grid.weight[pad][step] = weight;
        // Counts one tap for each listed step, whatever its weight.
        grid.tapCount += static_cast<std::int32_t>(weights.size());
    }
    return grid;
}

// Two bars of 16 steps, so a one-bar grid is written twice, the second time 16 steps later.
Loop twoBarLoop(std::vector<Track> parts) {
    Loop loop;
    loop.genre = "tech_house";
    loop.seed = 11;
    loop.bars = 2;
    loop.steps_per_bar = 16;
    loop.tracks = std::move(parts);
    return loop;
}

TEST(TapFit, MeterMismatchChangesNothing) {
    Loop loop = twoBarLoop({kmtest::partOf(RoleKick, {0})});
    // The loop now has 12 steps a bar against 16 in the grid. Steps of one would fall on other
    // beats in the other, so the fit is refused with a message and the loop stays as it was.
    loop.steps_per_bar = 12;
    const Loop before = loop;
    std::string message;
    EXPECT_TRUE(fitTapsToLoop(loop, tapGridOf(16, {{0, {{0, 1.0f}}}}), nullptr, &message).empty());
    EXPECT_EQ(message, "Your taps are in bars of 16 16ths, the loop in bars of 12.");
    EXPECT_EQ(loop, before);
}

TEST(TapFit, RowsRepeatOverThePatternLockedWithVelocitiesAndSwing) {
    Track kick = kmtest::partOf(RoleKick, {8, 12}, 70);
    kick.length_steps = 8;
    kick.swing_pct = 30.0f;
    Loop loop = twoBarLoop({kick, kmtest::partOf(RoleClosedHat, {0})});
    // The border is one half, inclusive: on the kick pad step 8 with 0.5 is written and step 12
    // with 0.49 is not. That leaves 0 and 8, and with the second bar 0, 8, 16 and 24. The old kick
    // at 12 goes too, since the taps replace the rhythm.
    const TapGrid grid = tapGridOf(16, {{0, {{0, 1.0f}, {8, 0.5f}, {12, 0.49f}}},
                                        {2, {{2, 1.0f}, {3, 0.75f}}}});
    std::string missing, message;
    const std::vector<std::string> changed = fitTapsToLoop(loop, grid, &missing, &message);
    EXPECT_EQ(changed, (std::vector<std::string>{"kick", "closed_hat"}));
    EXPECT_EQ(missing, "");
    EXPECT_EQ(message, "");

    const Track& k = loop.tracks[0];
    EXPECT_EQ(kmtest::hitSteps(k), (std::vector<int>{0, 8, 16, 24}));
    // Step 0 had no kick before, so it gets the velocity for its place, while the hit at 8 was
    // there and keeps its 70.
    EXPECT_EQ(k.notes[0].vel, 110);
    EXPECT_EQ(k.notes[1].vel, 70) << "an old hit keeps its velocity";
    for (const Note& n : k.notes) {
        EXPECT_FALSE(n.swing);
        EXPECT_EQ(n.nudge_ms, 0.0f) << "a kick keeps strict time";
    }
    EXPECT_TRUE(k.lock_midi);
    EXPECT_EQ(k.rhythm, "tap");
    // The part's own length of 8 steps and its swing of 30 belonged to the old rhythm and are
    // reset with it.
    EXPECT_EQ(k.length_steps, 0);
    EXPECT_EQ(k.swing_pct, 0.0f);

    const Track& hat = loop.tracks[1];
    EXPECT_EQ(kmtest::hitSteps(hat), (std::vector<int>{2, 3, 18, 19}));
    EXPECT_EQ(hat.notes[0].vel, 92);
    EXPECT_EQ(hat.notes[1].vel, 76);
    EXPECT_FALSE(hat.notes[0].swing);
    EXPECT_TRUE(hat.notes[1].swing);
    // A single hit may happen to get a nudge of zero, so it is enough that one of the four is
    // moved, within 4 ms either way.
    bool nudged = false;
    for (const Note& n : hat.notes) {
        EXPECT_GE(n.nudge_ms, -4.0f);
        EXPECT_LE(n.nudge_ms, 4.0f);
        nudged = nudged || n.nudge_ms != 0.0f;
    }
    EXPECT_TRUE(nudged) << "the new hat hits are humanized";
}

TEST(TapFit, PadTargetsAndMissingParts) {
    // One full-weight tap on each pad: 0 for the kick, 1 for clap or snare, 2 for the hats.
    const TapGrid all = tapGridOf(16, {{0, {{0, 1.0f}}}, {1, {{4, 1.0f}}}, {2, {{2, 1.0f}}}});
    struct Case {
        const char* name;
        std::vector<Track> parts;
        std::vector<std::string> changed;
        const char* missing;
    };
    Track snap = kmtest::partOf(RoleSnap);
    snap.id = "snap_2";  // not the backbeat snap
    // The choice follows a ranking and not the order in the loop: the clap wins although the snare
    // comes first. Changed parts are listed in pad order, and a pad without a suitable part is
    // named in the missing text.
    const Case cases[] = {
        {"clap before snare", {kmtest::partOf(RoleSnare), kmtest::partOf(RoleClap)}, {"clap"}, "Kick, Hats"},
        {"low perc takes the kick pad", {kmtest::partOf(RolePercLow), kmtest::partOf(RoleShaker)}, {"perc_low", "shaker"}, "Clap / snare"},
        {"a lone snap", {snap, kmtest::partOf(RoleRide), kmtest::partOf(RoleOpenHat)}, {"snap_2", "ride"}, "Kick"},
        {"no parts", {kmtest::partOf(RoleCrash), kmtest::partOf(RoleTom)}, {}, "Kick, Clap / snare, Hats"},
    };
    for (const Case& c : cases) {
        Loop loop = twoBarLoop(c.parts);
        std::string missing;
        EXPECT_EQ(fitTapsToLoop(loop, all, &missing, nullptr), c.changed) << c.name;
        EXPECT_EQ(missing, c.missing) << c.name;
    }
}

TEST(TapFit, StepsTappedInFewerThanHalfTheBarsWriteNothing) {
    Loop loop = twoBarLoop({kmtest::partOf(RoleClosedHat, {0, 4})});
    const Loop before = loop;
    std::string message;
    // A weight of one third stays below one half, so the hat keeps its old hits and is not locked.
    // Unlike a meter mismatch, this leaves the message empty.
    EXPECT_TRUE(fitTapsToLoop(loop, tapGridOf(16, {{2, {{6, 1.0f / 3.0f}}}}), nullptr, &message).empty());
    EXPECT_EQ(loop, before);
    EXPECT_EQ(message, "");
}

const kmtest::GenerationWorld& tapBuildWorld() {
    static const kmtest::GenerationWorld world(kmtest::fullRulebookFixture(), 3);
    return world;
}

TEST(TapBuildLoop, NewLoopOrReuseAroundTheTaps) {
    const Ctx ctx = tapBuildWorld().context("classic_house");
    const TapGrid kick = tapGridOf(16, {{0, {{0, 1.0f}, {4, 1.0f}, {8, 1.0f}, {12, 1.0f}}}});

    // The refusals come first: no taps at all, bars of another length than the genre's, and taps
    // too rare to be written. A weight of 0.25 stands for the last.
    EXPECT_EQ(buildLoopFromTaps(ctx, nullptr, TapGrid{}, 1, 0.0f).message, "Tap a few hits first.");
    const TapBuildResult odd = buildLoopFromTaps(ctx, nullptr, tapGridOf(12, {{0, {{0, 1.0f}}}}), 1, 0.0f);
    EXPECT_FALSE(odd.ok);
    EXPECT_EQ(odd.message, "Your taps are in bars of 12 16ths, " + ctx.style->name + " in bars of 16.");
    const TapBuildResult faint = buildLoopFromTaps(ctx, nullptr, tapGridOf(16, {{0, {{0, 0.25f}}}}), 1, 0.0f);
    EXPECT_FALSE(faint.ok);
    EXPECT_EQ(faint.message, "Tap each hit in at least half of the bars.");

    // No loop: a new loop of the genre at the tap tempo.
    const TapBuildResult fresh = buildLoopFromTaps(ctx, nullptr, kick, 7, 97.0f);
    ASSERT_TRUE(fresh.ok) << fresh.message;
    EXPECT_EQ(fresh.loop.genre, "classic_house");
    EXPECT_EQ(fresh.loop.bpm, 97.0f);
    EXPECT_EQ(fresh.changedParts, (std::vector<std::string>{"kick"}));
    const Track* freshKick = findTrack(fresh.loop, "kick");
    ASSERT_NE(freshKick, nullptr);
    EXPECT_TRUE(freshKick->lock_midi);
    EXPECT_EQ(freshKick->length_steps, 0);

    // The same genre and meter: the current loop is reused, its unlocked parts made new.
    Loop current = fresh.loop;
    // 121 differs from the tap tempo of 97, so the check below can tell the loop's present tempo
    // from the first one.
    current.bpm = 121.0f;
    const TapBuildResult again = buildLoopFromTaps(ctx, &current, kick, 8, 0.0f);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.loop.bpm, 121.0f) << "no tempo given: the loop keeps its own";
    EXPECT_EQ(findTrack(again.loop, "kick")->notes.size(), freshKick->notes.size());
    // The kick has as many notes as before, but the loop as a whole differs, because the parts
    // without a lock were made again with seed 8.
    EXPECT_NE(again.loop, current);
    EXPECT_EQ(buildLoopFromTaps(ctx, &current, kick, 8, 0.0f).loop, again.loop) << "the same seed, the same loop";
    EXPECT_NE(buildLoopFromTaps(ctx, &current, kick, 9, 0.0f).loop, again.loop) << "another seed, another take";

    // Another genre's loop is not reused.
    Loop other = current;
    // Changing the genre name alone is enough to rule out reuse. The result is a new loop in the
    // genre of the context, at the given tempo of 110 instead of the old 121.
    other.genre = "techno";
    const TapBuildResult anew = buildLoopFromTaps(ctx, &other, kick, 8, 110.0f);
    ASSERT_TRUE(anew.ok);
    EXPECT_EQ(anew.loop.genre, "classic_house");
    EXPECT_EQ(anew.loop.bpm, 110.0f);
}

}  // namespace
}  // namespace km
