/*
 * Pins the hits legacyFill writes or removes for a fill kind, a start step and an energy, on
 * two-bar loops built by legacyLoop. Results are compared in list order, so the order of writing
 * counts as well as the values. Some tests also check the generator's state, because an extra draw
 * would shift whatever is drawn from it later. The last test covers the helpers that add, raise
 * and remove single hits.
 */
#include "arrange/legacy_fill.h"

#include <gtest/gtest.h>

#include "model/fill_kind.h"
#include "support/loop_parts.h"

namespace km {
namespace {

// Steps per bar and beat steps keep the defaults of Loop, which the tests count on being 16 and 4.
// The loop thus spans steps 0 to 31, with bars starting at 0 and 16.
Loop legacyLoop(std::vector<Track> parts) {
    Loop loop;
    loop.rules_version = 2;
    loop.bars = 2;
    loop.tracks = std::move(parts);
    return loop;
}

struct StepVel {
    int step;
    int vel;
    bool operator==(const StepVel&) const = default;
};

// Leaves out nudge and swing, so a flam shows as two entries on one step, the main hit before its
// grace hit.
std::vector<StepVel> stepsAndVels(const Track& part) {
    std::vector<StepVel> out;
    for (const Note& hit : part.notes) out.push_back({hit.step, hit.vel});
    return out;
}

// Figures in the second bar (start 16) of a 16-step, 4-step-beat loop.
TEST(LegacyFill, FiguresAtSixteenStepsAndFourBeatSteps) {
    // Energy 65 is where the snare roll grows from one beat to two: at 64 it starts on step 28, at
    // 65 on step 24.
    struct Case {
        int kind;
        Role role;
        int energy;
        // Velocities rise evenly and lose their fraction. The short roll climbs from 58 to 114 in
        // three moves of 18.67, giving 76 and 95 between. The swell climbs from 54 to 114 over
        // seven steps, so step 26 gets 54 + 2 * 8.57 = 71.
        std::vector<StepVel> hits;
    } cases[] = {
        {FillSnareRoll, RoleSnare, 64, {{28, 58}, {29, 76}, {30, 95}, {31, 114}}},
        {FillSnareRoll, RoleSnare, 65, {{24, 58}, {25, 66}, {26, 74}, {27, 82}, {28, 90}, {29, 98}, {30, 106}, {31, 114}}},
        {FillTomRun, RoleTom, 50, {{26, 104}, {27, 98}, {28, 92}, {29, 86}, {30, 80}, {31, 92}}},
        {FillCymbalSwell, RoleRide, 50, {{24, 54}, {26, 71}, {28, 88}, {29, 96}, {30, 105}, {31, 114}}},
        {FillClapFlam, RoleClap, 50, {{24, 100}, {24, 56}, {26, 100}, {26, 56}, {28, 100}, {28, 56}, {30, 100}, {30, 56}, {31, 110}}},
    };
    for (const Case& c : cases) {
        Loop loop = legacyLoop({kmtest::partOf(c.role)});
        Rng rng(1);
        legacyFill(loop, c.kind, 16, c.energy, rng);
        EXPECT_EQ(stepsAndVels(loop.tracks[0]), c.hits) << c.kind << " at energy " << c.energy;
        // The state still equals the seed, so these figures draw nothing.
        EXPECT_EQ(rng.state, 1u);
    }
    // The flam's grace hits sit 18 ms early; the accent on the last step is swung (odd step).
    Loop flams = legacyLoop({kmtest::partOf(RoleClap)});
    Rng rng(1);
    legacyFill(flams, FillClapFlam, 16, 50, rng);
    EXPECT_EQ(flams.tracks[0].notes[1].nudge_ms, -18.0f);
    EXPECT_TRUE(flams.tracks[0].notes.back().swing);
}

TEST(LegacyFill, CymbalSwellCrashLandsOnTheNextBarOnlyInsideTheLoop) {
    Loop loop = legacyLoop({kmtest::partOf(RoleCrash)});
    Rng rng(1);
    legacyFill(loop, FillCymbalSwell, 0, 50, rng);
    EXPECT_EQ(loop.tracks[0].notes.back().step, 16);
    EXPECT_EQ(loop.tracks[0].notes.back().vel, 118);
    EXPECT_FALSE(loop.tracks[0].notes.back().swing);
    // From the last bar the crash would land on step 32, past the loop's end, so the swell simply
    // ends on step 31.
    Loop last = legacyLoop({kmtest::partOf(RoleCrash)});
    legacyFill(last, FillCymbalSwell, 16, 50, rng);
    EXPECT_EQ(last.tracks[0].notes.back().step, 31);
    // A ride gets no landing hit even when the next bar exists.
    Loop ride = legacyLoop({kmtest::partOf(RoleRide)});
    legacyFill(ride, FillCymbalSwell, 0, 50, rng);
    EXPECT_EQ(ride.tracks[0].notes.back().step, 15);
}

TEST(LegacyFill, PartsAndClearing) {
    // A muted tom gives way to the low percussion.
    Loop toms = legacyLoop({kmtest::mutedPartOf(RoleTom), kmtest::partOf(RolePercLow)});
    Rng rng(3);
    legacyFill(toms, FillTomRun, 0, 50, rng);
    EXPECT_TRUE(toms.tracks[0].notes.empty());
    EXPECT_EQ(toms.tracks[1].notes.size(), 6u);

    // Kick drop: two beats cleared below energy 65, one from 65; the backbeat gets its last step.
    for (const auto& [energy, kept] : {std::pair{64, 2u}, std::pair{65, 3u}}) {
        Loop loop = legacyLoop({kmtest::partOf(RoleKick), kmtest::partOf(RoleSnare)});
        // Energy 64 clears steps 24 to 31 and leaves the kicks at 16 and 20; energy 65 clears from
        // 28 and leaves the one at 24 too.
        for (int s : {16, 20, 24, 28}) loop.tracks[0].notes.emplace_back(s, 100, false, 0.0f);
        legacyFill(loop, FillKickDrop, 16, energy, rng);
        EXPECT_EQ(loop.tracks[0].notes.size(), kept) << energy;
        EXPECT_EQ(stepsAndVels(loop.tracks[1]), (std::vector<StepVel>{{31, 96}}));
    }

    // Half-time without a backbeat still thins the unlocked hats and shakers.
    Loop half = legacyLoop({kmtest::partOf(RoleClosedHat), kmtest::partOf(RoleShaker), kmtest::partOf(RoleClosedHat)});
    half.tracks[2].lock_midi = true;
    // With a hit on each step, the fill bar loses half of its 16, leaving 16 + 8 = 24, while the
    // locked part keeps all 32.
    for (Track& part : half.tracks)
        for (int s = 0; s < 32; ++s) part.notes.emplace_back(s, 80, false, 0.0f);
    legacyFill(half, FillHalfTime, 16, 50, rng);
    EXPECT_EQ(half.tracks[0].notes.size(), 24u);
    EXPECT_EQ(half.tracks[1].notes.size(), 24u);
    EXPECT_EQ(half.tracks[2].notes.size(), 32u);

    // Half-time with a backbeat: the bar's backbeat is one hit on beat 3.
    Loop backbeat = legacyLoop({kmtest::partOf(RoleSnare)});
    // Step 4 lies in the first bar and must survive; 20 and 28 are replaced by one hit at 16 + 2 *
    // 4 = 24.
    backbeat.tracks[0].notes = {Note(4, 100, false, 0), Note(20, 100, false, 0), Note(28, 100, false, 0)};
    legacyFill(backbeat, FillHalfTime, 16, 50, rng);
    EXPECT_EQ(stepsAndVels(backbeat.tracks[0]), (std::vector<StepVel>{{4, 100}, {24, 112}}));
}

TEST(LegacyFill, StutterRaisesAndDoubles) {
    // The first stroke is written at 70, which raises the existing 60 but leaves the louder 120
    // alone.
    for (const auto& [before, after] : {std::pair{120, 120}, std::pair{60, 70}}) {
        Loop loop = legacyLoop({kmtest::partOf(RoleSnare)});
        loop.bpm = 120.0f;
        loop.tracks[0].notes.emplace_back(12, before, false, 0.0f);
        Rng rng(1);
        legacyFill(loop, FillStutter, 0, 50, rng);
        const std::vector<Note>& hits = loop.tracks[0].notes;
        // Steps 12 to 15 get two strokes each, one on the step and one half a step later.
        ASSERT_EQ(hits.size(), 8u);
        EXPECT_EQ(hits[0].vel, after);
        EXPECT_EQ(hits[1].nudge_ms, 62.5f);  // half of a 125 ms step
        // The second stroke is 18 below the written 70, not below the 120 that may already be
        // there; the last pair keeps that distance, 106 and 88.
        EXPECT_EQ(hits[1].vel, 52);
        EXPECT_EQ(hits[6].vel, 106);
        EXPECT_EQ(hits[7].vel, 88);
    }
}

TEST(LegacyFill, OpenHatLiftDrawsOnce) {
    Loop loop = legacyLoop({kmtest::partOf(RoleOpenHat), kmtest::partOf(RoleClosedHat), kmtest::partOf(RoleShaker)});
    for (int s = 0; s < 32; ++s) {
        loop.tracks[1].notes.emplace_back(s, 80, false, 0.0f);
        loop.tracks[2].notes.emplace_back(s, 80, false, 0.0f);
    }
    Rng rng(9);
    Rng replay(9);
    legacyFill(loop, FillOpenHatLift, 16, 50, rng);
    // The replay starts from the same seed, so it yields the velocity of the last hit, 84 to 95.
    // Equal states afterwards prove that the fill took exactly one draw.
    const int last = 84 + static_cast<int>(replay.next() % 12);
    EXPECT_EQ(rng.state, replay.state);
    EXPECT_EQ(stepsAndVels(loop.tracks[0]), (std::vector<StepVel>{{26, 100}, {30, 100}, {31, last}}));
    EXPECT_EQ(loop.tracks[1].notes.size(), 24u);  // steps 24..31 cleared
    EXPECT_EQ(loop.tracks[2].notes.size(), 32u);  // shakers are left alone
}

TEST(LegacyFill, WritesNothingOutsideTheLoopOrForTheRunKinds) {
    Loop full = legacyLoop({kmtest::partOf(RoleSnare), kmtest::partOf(RoleClap), kmtest::partOf(RoleSnap), kmtest::partOf(RolePercLow),
                            kmtest::partOf(RoleClosedHat), kmtest::partOf(RoleOpenHat)});
    // Comparing whole loops would catch even a sort of these notes, not just added or removed
    // hits.
    full.tracks[0].notes = {Note(9, 90, true, 0), Note(2, 80, false, 0)};  // unsorted on purpose
    for (const auto& [kind, start] : {std::pair{0, 32}, std::pair{0, -16}, std::pair{8, 0}, std::pair{9, 16},
                                      std::pair{10, 16}, std::pair{11, 16}}) {
        Loop loop = full;
        Rng rng(1);
        legacyFill(loop, kind, start, 50, rng);
        EXPECT_EQ(loop, full) << kind << " at " << start;
    }
}

TEST(LegacyFill, HitHelpers) {
    Track part;
    addOrRaiseHit(part, 3, 200, true);
    addOrRaiseHit(part, 3, 50, true);
    // A different nudge makes this a separate hit although the step is the same, and velocity 0 is
    // lifted to 1.
    addOrRaiseHit(part, 3, 0, true, 5.0f);
    // Swing is asked for here too, but an even step doesn't take it.
    addOrRaiseHit(part, 4, 60, true);
    ASSERT_EQ(part.notes.size(), 3u);
    EXPECT_EQ(part.notes[0].vel, 127);
    EXPECT_TRUE(part.notes[0].swing);
    EXPECT_EQ(part.notes[1].vel, 1);
    EXPECT_FALSE(part.notes[2].swing);
    // The end step is exclusive: both hits on step 3 go, whatever their nudge, and step 4 stays.
    removeHitsInRange(part, 3, 4);
    ASSERT_EQ(part.notes.size(), 1u);
    EXPECT_EQ(part.notes[0].step, 4);
}

}  // namespace
}  // namespace km
