/*
 * Checks the edits made to one part: its shape values and their reset, the wrapping step through a
 * list, and its sidechain settings. Shape edits take a kind and a value, and the tests read back
 * what the part keeps after clamping and rounding. The sidechain tests change a small four-part
 * loop by part id and compare its PumpSettings, often as a whole, so that a stray change shows.
 * Rules version 7 keeps the older release and phase shape, while version 8 moves an untouched part
 * to the duck-length shape. Two hats act as a pair only when both carry the pair flag.
 */
#include "edit/part_edits.h"

#include <gtest/gtest.h>

#include <cmath>

#include "generator/ctx.h"
#include "generator/part_pump.h"
#include "generator/reverse_hat.h"
#include "model/pump_shape.h"
#include "model/rng.h"
#include "support/generation_world.h"
#include "support/loop_parts.h"

namespace km {
namespace {

using kmtest::partOf;

TEST(PartShape, RowsClampAndRoundAsTheyKeepTheirValues) {
    struct Case {
        int kind;
        double value;
        double expected;
    };
    // Most rows sit just outside a limit or on a rounding edge. Pitch keeps one decimal, with
    // halves going away from zero, so -0.05 becomes -0.1. An own swing below 50 turns into 0, not
    // 50, while one above 75 stops at 75. 1e12 does not fit a 32-bit int, so the limit has to
    // apply before any conversion to one.
    const Case cases[] = {
        {kShapePitch, 3.14, 3.1}, {kShapePitch, 30, 24}, {kShapePitch, -30, -24}, {kShapePitch, -0.05, -0.1},
        {kShapeLength, 1, 5}, {kShapeLength, 150, 100}, {kShapeHighCut, 50, 200}, {kShapeHighCut, 1e9, 20000},
        {kShapeLowCut, 5, 20}, {kShapeLowCut, 9000, 8000}, {kShapeDrive, -3, 0}, {kShapeReverb, 101, 100},
        {kShapeLayerLevel, 250, 200}, {kShapeOwnLength, 1, 0}, {kShapeOwnLength, 2, 2}, {kShapeOwnLength, 1.5, 2},
        {kShapeOwnLength, 32, 0}, {kShapeOwnLength, 31.4, 31}, {kShapeOwnLength, 1e12, 0},
        {kShapeOwnSwing, 49.9, 0}, {kShapeOwnSwing, 80, 75}, {kShapeOwnSwing, 60, 60},
        {kShapeVariation, 50.5, 51}, {kShapeVariation, -4, 0}, {kShapeVariation, 1e12, 100},
    };
    Loop loop;
    // Two bars of sixteen steps make 32, the upper end for an own length. A part as long as the
    // loop needs no length of its own, so 32 is kept as 0, while 31.4 rounds to 31 and stays. At
    // the lower end 1 also becomes 0, and 1.5 rounds up to 2 first.
    loop.bars = 2;
    loop.steps_per_bar = 16;
    for (const Case& c : cases) {
        Track part;
        applyPartShape(loop, part, c.kind, c.value);
        double got = 0.0;
        switch (c.kind) {
            case kShapePitch: got = part.pitch; break;
            case kShapeLength: got = part.decay_pct; break;
            case kShapeHighCut: got = part.lowpass_hz; break;
            case kShapeLowCut: got = part.highpass_hz; break;
            case kShapeDrive: got = part.drive; break;
            case kShapeReverb: got = part.reverb; break;
            case kShapeLayerLevel: got = part.layer_gain; break;
            case kShapeOwnLength: got = part.length_steps; break;
            case kShapeOwnSwing: got = part.swing_pct; break;
            default: got = part.variation; break;
        }
        // The tolerance is needed because a value such as 3.1 has no exact binary form.
        EXPECT_NEAR(got, c.expected, 1e-5) << "kind " << c.kind << " value " << c.value;
    }
    Track part;
    const Track before = part;
    // Kind 10 belongs to no row, and such a kind must leave the part as it was.
    applyPartShape(loop, part, 10, 5.0);
    EXPECT_EQ(part, before);
}

TEST(PartShape, ResetSoundKeepsSampleLevelLocksAndSidechain) {
    Track part = partOf(RoleClosedHat, {2});
    part.sample = "hat_a";
    part.gain_pct = 70;
    part.pan = 0.3f;
    part.lock_sample = true;
    part.pump.on = true;
    part.pitch = 3;
    part.decay_pct = 40;
    part.layer = "hat_b";
    part.layer_gain = 10;
    part.length_steps = 6;
    part.swing_pct = 60;
    part.variation = 9;
    // Copied before the reset, with sample, gain, pan, lock and pump as set above. Only the shape
    // fields are then put back by hand, so the comparison fails both when the reset misses one and
    // when it touches anything else.
    Track expected = part;
    resetPartShape(part);
    const Track defaults;
    expected.pitch = 0;
    expected.decay_pct = 100;
    expected.layer.clear();
    expected.layer_gain = 60;
    expected.length_steps = 0;
    expected.swing_pct = 0;
    expected.variation = 50;
    EXPECT_EQ(part, expected);
    EXPECT_EQ(part.lowpass_hz, defaults.lowpass_hz);
}

TEST(PartSample, SteppingWrapsAtBothEnds) {
    // Stepping back from 0 in a list of 5 gives 4, and stepping on from 4 gives 0. A single entry
    // steps to itself, and an empty list gives 0, so a caller must check the count before using
    // the index.
    const struct { int position, delta, count, expected; } cases[] = {
        {0, -1, 5, 4}, {4, 1, 5, 0}, {0, 1, 5, 1}, {2, -1, 5, 1}, {0, -1, 1, 0}, {0, 1, 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(steppedIndex(c.position, c.delta, c.count), c.expected);
}

// The tests find these parts by the ids "kick", "closed_hat", "reverse_hat" and "clap". The parent
// is set through index 2, so the order of the list matters.
Loop sidechainLoop(int rulesVersion) {
    Loop loop;
    loop.rules_version = rulesVersion;
    loop.tracks = {partOf(RoleKick), partOf(RoleClosedHat), partOf(RoleReverseHat), partOf(RoleClap)};
    loop.tracks[2].parent = "closed_hat";
    return loop;
}

TEST(PartSidechain, RowsSetTheirFieldAndSwitchPerPartProcessingOn) {
    Loop loop = sidechainLoop(7);
    setPartSidechain(loop, "clap", kSidechainOn, 1.0);
    const PumpSettings& pump = findTrack(loop, "clap")->pump;
    EXPECT_TRUE(pump.on);
    // Switching on a part that has no amount yet also gives it 50, since an amount of 0 would duck
    // nothing.
    EXPECT_EQ(pump.amount, 50.0f);
    EXPECT_TRUE(pump.user);
    EXPECT_EQ(loop.per_part_processing, 1);

    Loop amount = sidechainLoop(7);
    // Setting an amount switches the sidechain on by itself, and 30.4 is kept as the whole number
    // 30.
    setPartSidechain(amount, "clap", kSidechainAmount, 30.4);
    EXPECT_TRUE(findTrack(amount, "clap")->pump.on);
    EXPECT_EQ(findTrack(amount, "clap")->pump.amount, 30.0f);

    Loop lock = sidechainLoop(7);
    setPartSidechain(lock, "clap", kSidechainLock, 1.0);
    EXPECT_TRUE(findTrack(lock, "clap")->pump.lock);
    EXPECT_FALSE(findTrack(lock, "clap")->pump.user);
    EXPECT_EQ(lock.per_part_processing, 0) << "the lock alone does not switch per-part processing on";

    // Each row changes one field and expects the others at their defaults, such as release 0.45.
    // Release is held to at least 0.1. Phase stops at 0.25 and keeps three decimals, so -0.1234
    // becomes -0.123. Curve rounds to a whole number, 1.5 to 2, and does not go below 0.
    const struct { int kind; double value; int shape; float release; float phase; int curve; } rows[] = {
        {kSidechainRelease, 0.05, 0, 0.1f, 0.0f, 0}, {kSidechainRelease, 0.9, 0, 0.9f, 0.0f, 0},
        {kSidechainPhase, 0.4, 0, 0.45f, 0.25f, 0}, {kSidechainPhase, -0.1234, 0, 0.45f, -0.123f, 0},
        {kSidechainCurve, 1.5, 0, 0.45f, 0.0f, 2}, {kSidechainCurve, -3, 0, 0.45f, 0.0f, 0},
    };
    for (const auto& r : rows) {
        Loop l = sidechainLoop(7);
        setPartSidechain(l, "clap", r.kind, r.value);
        const PumpSettings& p = findTrack(l, "clap")->pump;
        EXPECT_EQ(p.shape, r.shape);
        EXPECT_FLOAT_EQ(p.release, r.release) << r.kind << " " << r.value;
        EXPECT_FLOAT_EQ(p.phase, r.phase) << r.kind << " " << r.value;
        EXPECT_EQ(p.curve, r.curve);
    }
    Loop kick = sidechainLoop(7);
    const Loop kickBefore = kick;
    setPartSidechain(kick, "kick", kSidechainOn, 1.0);
    EXPECT_EQ(kick, kickBefore) << "the kick is never ducked";
}

TEST(PartSidechain, NewerRulesGiveAnUntouchedPartTheDuckLengthShape) {
    Loop loop = sidechainLoop(8);
    // Written straight into the field, so the part still counts as untouched. The first edit
    // through setPartSidechain then gives it shape 1 and sets this phase back to 0.
    findTrack(loop, "clap")->pump.phase = 0.2f;
    setPartSidechain(loop, "clap", kSidechainMode, 1.0);
    PumpSettings pump = findTrack(loop, "clap")->pump;
    EXPECT_EQ(pump.shape, 1);
    EXPECT_EQ(pump.phase, 0.0f);
    EXPECT_EQ(pump.release, kDuckLengthDefaultBeats);
    EXPECT_EQ(pump.mode, 1);
    setPartSidechain(loop, "clap", kSidechainPhase, 0.2);
    EXPECT_EQ(findTrack(loop, "clap")->pump.phase, 0.0f) << "the phase row does nothing in that shape";
    // The same inputs as in the version 7 table meet other limits here: 0.9 was kept there, but in
    // this shape it is cut to the longest duck length.
    setPartSidechain(loop, "clap", kSidechainRelease, 0.05);
    EXPECT_EQ(findTrack(loop, "clap")->pump.release, kDuckLengthMinBeats);
    setPartSidechain(loop, "clap", kSidechainRelease, 0.9);
    EXPECT_EQ(findTrack(loop, "clap")->pump.release, kDuckLengthMaxBeats);
}

TEST(PartSidechain, PairedHatsShareEveryChange) {
    // The change is made once from each side, since the partner has to follow whichever hat was
    // edited.
    for (const char* changed : {"closed_hat", "reverse_hat"}) {
        Loop loop = sidechainLoop(7);
        findTrack(loop, "closed_hat")->pump.pair = true;
        findTrack(loop, "reverse_hat")->pump.pair = true;
        setPartSidechain(loop, changed, kSidechainAmount, 40);
        EXPECT_EQ(findTrack(loop, "closed_hat")->pump, findTrack(loop, "reverse_hat")->pump) << changed;
        EXPECT_EQ(findTrack(loop, "closed_hat")->pump.amount, 40.0f);
        // The clap is not in the pair, so it must still hold plain defaults.
        EXPECT_EQ(findTrack(loop, "clap")->pump, PumpSettings{});
    }
    Loop unpaired = sidechainLoop(7);
    findTrack(unpaired, "closed_hat")->pump.pair = true;  // the partner is not paired
    setPartSidechain(unpaired, "closed_hat", kSidechainAmount, 40);
    EXPECT_EQ(findTrack(unpaired, "reverse_hat")->pump, PumpSettings{});
}

TEST(PartSidechain, ResetKeepsTheLock) {
    Loop loop = sidechainLoop(7);
    Track& clap = *findTrack(loop, "clap");
    clap.pump.on = true;
    clap.pump.amount = 70;
    clap.pump.lock = true;
    // Without a context there are no rules to ask, so the part gets the defaults of PumpSettings
    // itself, with its lock carried over.
    ASSERT_TRUE(resetPartSidechain(nullptr, loop, "clap"));
    PumpSettings expected;
    expected.lock = true;
    EXPECT_EQ(findTrack(loop, "clap")->pump, expected);
    EXPECT_FALSE(resetPartSidechain(nullptr, loop, "nobody"));

    // With a context: the role's defaults of the rulebook.
    static const kmtest::GenerationWorld world(kmtest::fullRulebookFixture(), 3);
    const Ctx ctx = world.context("classic_house");
    Loop withCtx = sidechainLoop(7);
    withCtx.genre = "classic_house";
    findTrack(withCtx, "clap")->pump.lock = true;
    findTrack(withCtx, "clap")->pump.amount = 99;
    // Worked out before the reset, by the function that gives a part its settings from the rules.
    // The lock is then added by hand, because the reset keeps the one set above.
    PumpSettings defaults = partPump(ctx, withCtx, *findTrack(withCtx, "clap"), loopSeed(withCtx));
    defaults.lock = true;
    ASSERT_TRUE(resetPartSidechain(&ctx, withCtx, "clap"));
    EXPECT_EQ(findTrack(withCtx, "clap")->pump, defaults);
}

TEST(PartSidechain, ResetOfAPairedHatInNewerRulesGivesThePairItsSharedSettings) {
    static const kmtest::GenerationWorld world(kmtest::fullRulebookFixture(), 3);
    const Ctx ctx = world.context("classic_house");
    Loop loop = sidechainLoop(8);
    loop.genre = "classic_house";
    Track& hat = *findTrack(loop, "closed_hat");
    hat.pump.pair = true;
    hat.pump.lock = true;
    hat.pump.amount = 80;
    findTrack(loop, "reverse_hat")->pump.pair = true;
    // Taken before the reset and from the reverse hat, whose settings must equal this result
    // afterwards.
    const PumpSettings shared = frPairAmount(ctx, loop, *findTrack(loop, "reverse_hat"));
    ASSERT_TRUE(resetPartSidechain(&ctx, loop, "closed_hat"));
    EXPECT_EQ(findTrack(loop, "reverse_hat")->pump, shared);
    // If the shared settings are a pair's, the closed hat takes them too, otherwise it keeps its
    // own. `hat` refers to the part inside the loop, so hat.pump is read after the reset here, and
    // the amount of 80 is written in below to hold it to the earlier value.
    PumpSettings forward = shared.pair ? shared : hat.pump;
    forward.lock = true;
    if (!shared.pair) forward.amount = 80;
    EXPECT_EQ(findTrack(loop, "closed_hat")->pump, forward) << "the reset part keeps its lock";
}

TEST(PartSidechain, NoPartChangedMeansDefaultsEverywhere) {
    Loop loop = sidechainLoop(8);
    EXPECT_TRUE(allSidechainsDefault(loop));
    // Only 0.01 away from the default of 0.45, on a part that is not switched on: a difference in
    // one field is enough.
    findTrack(loop, "clap")->pump.release = 0.46f;
    EXPECT_FALSE(allSidechainsDefault(loop));
}

}  // namespace
}  // namespace km
