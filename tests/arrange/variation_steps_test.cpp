/*
 * Builds small one-bar loops, runs the variation steps on them and checks how the notes change.
 * The usual path is to make a loop, set a seed and an amount such as energy or feel, keep a copy,
 * apply one step and compare the hits with the copy. The steps edit the loop in place, so the
 * values they need are taken from it before they run. Outcomes that are drawn by chance are tested
 * over many seeds, through bounds or by asking that an outcome occurs at least once.
 */
#include "arrange/variation_steps.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/loop_parts.h"

namespace km {
namespace {

using kmtest::partOf;

// One 16-step bar at 120 BPM (125 ms steps).
Loop variationLoop(std::vector<Track> parts, int rulesVersion = 8) {
    Loop loop;
    loop.genre = "house";
    loop.seed = 7;
    // The millisecond figures in the tests rest on this tempo: a beat lasts 60000 / 120 = 500 ms
    // and a step is a quarter of it, 125 ms.
    loop.bpm = 120.0f;
    loop.bars = 1;
    loop.rules_version = rulesVersion;
    loop.tracks = std::move(parts);
    return loop;
}

// Passes the same loop for both arguments, so the tests cover values taken from one loop, not from
// two that differ.
VariationValues valuesOf(const Loop& loop) { return variationValues(loop, loop); }

TEST(VariationRounding, HalvesGoAwayFromZeroAndOddValuesGiveZero) {
    // NaN, infinity and 1e12 have no int value, so the expected result is 0 rather than an
    // undefined conversion.
    const struct { double in; int out; } cases[] = {
        {2.5, 3}, {-2.5, -3}, {2.49, 2}, {-0.4, 0}, {std::nan(""), 0}, {1e12, 0}, {-1e12, 0},
        {std::numeric_limits<double>::infinity(), 0}};
    for (const auto& c : cases) EXPECT_EQ(roundHalfAway(c.in), c.out) << c.in;
    // Velocities are held to 1..127. The lower end is 1 even for 0.2, which would round to 0, and
    // for NaN, so a hit does not become silent through rounding.
    EXPECT_EQ(roundVelocity(200.0), 127);
    EXPECT_EQ(roundVelocity(0.2), 1);
    EXPECT_EQ(roundVelocity(std::nan("")), 1);
}

TEST(EnergyStep, LowEnergyThinsOnlyOffBeatLightPartsAndKeepsFixedAndLockedParts) {
    // Odd steps and a light role make this part a natural target for thinning, so an unchanged
    // track can be put down to the lock.
    Track locked = partOf(RoleOpenHat, {1, 3, 5});
    locked.id = "locked";
    locked.lock_midi = true;
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        Loop loop = variationLoop({partOf(RoleKick, {0, 4, 8, 12}), partOf(RoleClosedHat, {0, 2, 4, 6, 8, 10, 12, 14}),
                                   locked});
        loop.seed = seed;
        loop.energy = 0;
        const Loop before = loop;
        applyEnergyStep(loop, valuesOf(loop));
        EXPECT_EQ(loop.tracks[0], before.tracks[0]);
        EXPECT_EQ(loop.tracks[2], before.tracks[2]);
        int onBeats = 0;
        for (const Note& hit : loop.tracks[1].notes) {
            // 90 x 0.82 = 73.8, which rounds to 74.
            EXPECT_EQ(hit.vel, 74);  // 90 x 0.82
            if (hit.step % 4 == 0) ++onBeats;
        }
        // The hat starts with eight hits. Those on steps 0, 4, 8 and 12 must survive at each seed,
        // while 2, 6, 10 and 14 may go.
        EXPECT_EQ(onBeats, 4);
    }
}

TEST(EnergyStep, PartThatWouldLoseEveryHitKeepsThemUnscaled) {
    // Energy 0 drops an off-beat hat with chance 0.6; over many seeds some loop loses all three.
    int kept = 0;
    // If the three draws are independent, all three hits fall with chance 0.6 x 0.6 x 0.6 = 0.216,
    // roughly 43 of 200 seeds, so at least one case is practically certain.
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        Loop loop = variationLoop({partOf(RoleRide, {1, 3, 5})});
        loop.seed = seed;
        loop.energy = 0;
        const Loop before = loop;
        applyEnergyStep(loop, valuesOf(loop));
        // Equality covers velocity too. A part that merely lost no hit would still be scaled to 74
        // and differ from the copy, so a match shows that the whole change was dropped.
        if (loop.tracks[0] == before.tracks[0]) ++kept;
        else for (const Note& hit : loop.tracks[0].notes) EXPECT_EQ(hit.vel, 74);
    }
    EXPECT_GT(kept, 0);
}

TEST(EnergyStep, HighEnergyFillsOddStepsOfHatsAndShakersOnly) {
    bool added = false;
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        Loop loop = variationLoop({partOf(RoleClosedHat, {0, 2, 4, 6, 8, 10, 12, 14}), partOf(RoleRide, {0, 8})});
        loop.seed = seed;
        loop.energy = 100;
        applyEnergyStep(loop, valuesOf(loop));
        for (const Note& hit : loop.tracks[0].notes) {
            // The hat had hits on even steps only, so an odd step marks a hit that the energy step
            // added.
            if (hit.step % 2 == 0) {
                EXPECT_EQ(hit.vel, 99);  // 90 x 1.1
                continue;
            }
            added = true;
            EXPECT_TRUE(hit.swing);
            EXPECT_GE(hit.vel, 48);
            EXPECT_LE(hit.vel, 61);
        }
        EXPECT_EQ(loop.tracks[1].notes.size(), 2u);
    }
    EXPECT_TRUE(added);
}

TEST(FeelStep, StaysWithinItsRangeAndLeavesKickAlone) {
    Loop loop = variationLoop({partOf(RoleKick, {0, 4}), partOf(RoleClosedHat, {0, 1, 2, 3, 4, 5, 6, 7})});
    // Starts one millisecond below the 25 ms limit, so that a later draw of more than 1 ms has to
    // be clamped.
    loop.tracks[1].notes[0].nudge_ms = 24.0f;
    loop.feel = 100;
    const Loop before = loop;
    applyFeelStep(loop, valuesOf(loop));
    EXPECT_EQ(loop.tracks[0], before.tracks[0]);
    bool moved = false;
    // Pairs hits by index, which relies on the feel step keeping the number and order of the hits.
    for (std::size_t i = 0; i < loop.tracks[1].notes.size(); ++i) {
        const Note& now = loop.tracks[1].notes[i];
        const Note& was = before.tracks[1].notes[i];
        EXPECT_LE(std::fabs(now.nudge_ms - was.nudge_ms), 9.0f);
        EXPECT_LE(now.nudge_ms, 25.0f);
        EXPECT_LE(std::abs(now.vel - was.vel), 14);
        moved = moved || now != was;
    }
    EXPECT_TRUE(moved);
}

// From rules version 5 a hit's draws depend only on its part, step and nudge; before, on its place.
TEST(VariationSteps, OneMoreHitMovesOtherHitsDrawsOnlyBeforeVersionFive) {
    for (const int version : {4, 5}) {
        auto run = [version](std::vector<int> steps) {
            Loop loop = variationLoop({partOf(RoleClosedHat, steps, 80), partOf(RoleSnare, {4, 12}, 100)}, version);
            loop.feel = 100;
            loop.energy = 20;
            loop.detail = 100;
            // Taken once, before the first step changes the loop, and shared by the three steps.
            const VariationValues values = valuesOf(loop);
            applyEnergyStep(loop, values);
            applyFeelStep(loop, values);
            applyDetailStep(loop, values);
            return loop;
        };
        const Loop plain = run({0, 2, 4, 6, 8, 10, 12, 14});
        // The extra hit is second in the list, so the hits after it move up one place while their
        // steps stay the same. Draws tied to place change, draws tied to step do not.
        const Loop more = run({0, 1, 2, 4, 6, 8, 10, 12, 14});
        // The added hit sits at step 1; every other hit (and the snare part) must match.
        std::vector<Note> plainHits = plain.tracks[0].notes;
        std::vector<Note> otherHits;
        for (const Note& hit : more.tracks[0].notes)
            if (hit.step != 1) otherHits.push_back(hit);
        if (version >= 5) {
            EXPECT_EQ(otherHits, plainHits);
            EXPECT_EQ(more.tracks[1], plain.tracks[1]);
        } else {
            EXPECT_NE(otherHits, plainHits);
        }
    }
}

TEST(GrooveStep, AppliesOnlyToSixteenStepBarsWithFullTables) {
    auto grooved = [](std::size_t tableSize, int stepsPerBar) {
        Loop loop = variationLoop({partOf(RoleKick, {6, 8}, 100)});
        loop.steps_per_bar = stepsPerBar;
        loop.groove_ms.assign(tableSize, 10.0f);
        // Half gain turns the kick's velocity of 100 into 50.
        loop.groove_vel.assign(16, 0.5f);
        applyGrooveStep(loop);
        return loop.tracks[0].notes;
    };
    const std::vector<Note> g = grooved(16, 16);
    EXPECT_EQ(g[0].nudge_ms, 10.0f);  // a kick off the quarter grid is grooved
    EXPECT_EQ(g[0].vel, 50);
    EXPECT_EQ(g[1].nudge_ms, 0.0f);  // a kick on the quarter grid is not
    EXPECT_EQ(g[1].vel, 100);
    // A timing table one entry short, then a bar of 12 steps, each leave the kick on step 6 where
    // it was.
    EXPECT_EQ(grooved(15, 16)[0].nudge_ms, 0.0f);
    EXPECT_EQ(grooved(16, 12)[0].nudge_ms, 0.0f);
}

TEST(DetailStep, RollsFlamsAndGhostsHaveTheirShapes) {
    const double stepMs = 125.0;
    bool rolled = false, flammed = false, ghosted = false;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        Loop loop = variationLoop({partOf(RoleClosedHat, {1, 3, 5, 7, 9, 11, 13, 15}, 90),
                                   partOf(RoleSnare, {4, 12}, 100), partOf(RoleClap, {4, 12}, 100)});
        loop.seed = seed;
        loop.detail = 100;
        applyDetailStep(loop, valuesOf(loop));
        for (const Note& hit : loop.tracks[0].notes) {
            if (hit.nudge_ms == 0.0f) continue;
            rolled = true;
            // A hat of velocity 90 is repeated inside its step: halfway (62.5 ms) at half
            // velocity, 45, or at one third (41.7 ms) with 54 and two thirds (83.3 ms) with 36.
            const bool half = std::fabs(hit.nudge_ms - stepMs / 2) < 1e-3 && hit.vel == 45;
            const bool third = std::fabs(hit.nudge_ms - stepMs / 3) < 1e-3 && hit.vel == 54;
            const bool twoThirds = std::fabs(hit.nudge_ms - 2 * stepMs / 3) < 1e-3 && hit.vel == 36;
            EXPECT_TRUE(half || third || twoThirds) << hit.nudge_ms << " " << hit.vel;
        }
        for (const Note& hit : loop.tracks[1].notes) {
            // A flam is an extra hit 18 ms ahead of the main one, at 55 against the snare's 100.
            // Ghosts are told apart by their odd steps, as the written snare hits are on 4 and 12.
            if (hit.nudge_ms == -18.0f) {
                flammed = true;
                EXPECT_EQ(hit.vel, 55);
            } else if (hit.step % 2 == 1) {
                ghosted = true;
                EXPECT_GE(hit.vel, 34);
                EXPECT_LE(hit.vel, 45);
            }
        }
        // The clap gains no ghosts while the loop has a snare.
        for (const Note& hit : loop.tracks[2].notes) EXPECT_EQ(hit.step % 4, 0);
    }
    // Without this the checks inside the loops could pass simply because no ornament was ever
    // drawn.
    EXPECT_TRUE(rolled && flammed && ghosted);
}

TEST(PartSwingStep, OwnSwingMovesOddHitsByThePartsAmount) {
    const struct { float pct; float held; bool swing; float expect; } cases[] = {
        {60.0f, 0.0f, false, 25.0f},   // (1.2 - 1.0) x 125
        {60.0f, 0.0f, true, 25.0f},
        {80.0f, 0.0f, false, 60.0f},   // capped at 75 % (62.5 ms), then clamped to 60 ms
        {0.0f, 0.6f, true, 25.0f},     // held swing 0.6 replays against the loop's 0.5
        {0.0f, 0.6f, false, 0.0f},
        {0.0f, 0.5f, true, 0.0f},      // held swing equal to the loop's
        {0.0f, 0.9f, true, 62.5f},     // held swing above 0.75 counts as 0.75
    };
    for (const auto& c : cases) {
        // Step 2 is even and must stay put, step 3 is odd and takes the shift. The part's own
        // percentage moves it whether or not the hit is marked as swung, a held swing only when it
        // is marked. Held 0.9 gives (0.75 - 0.5) x 2 x 125 = 62.5 ms, without the 60 ms clamp that
        // applies to the percentage.
        Track part = partOf(RoleClosedHat, {2, 3});
        part.swing_pct = c.pct;
        part.swing_held = c.held;
        for (Note& hit : part.notes) hit.swing = c.swing;
        Loop loop = variationLoop({part});
        applyPartSwingStep(loop, valuesOf(loop));
        EXPECT_FLOAT_EQ(loop.tracks[0].notes[1].nudge_ms, c.expect) << c.pct << " " << c.held;
        EXPECT_EQ(loop.tracks[0].notes[0].nudge_ms, 0.0f);
    }
}

}  // namespace
}  // namespace km
