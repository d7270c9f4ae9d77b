#include "model/pump.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace km {
namespace {

Track pumpPart(Role role, std::vector<int> steps) {
    Track part;
    part.id = roleId(role);
    part.role = role;
    for (int step : steps) part.notes.emplace_back(step, 100, false, 0.0f);
    return part;
}

// Two bars of 16 steps at 120 BPM (half a second a beat) with a four-on-the-floor kick.
Loop pumpKickLoop() {
    Loop loop;
    loop.bpm = 120.0f;
    loop.tracks.push_back(pumpPart(RoleKick, {0, 4, 8, 12, 16, 20, 24, 28}));
    return loop;
}

TEST(PumpTriggers, BeatModeCoversEveryBeatWithTheClampedPhase) {
    struct Case {
        float phase;
        int shape;
        double first;
    } cases[] = {{0.0f, 0, 0.0}, {0.3f, 0, 0.25}, {-0.1f, 0, 0.0}, {0.3f, 1, 0.0}};
    for (const Case& c : cases) {
        PumpSettings settings;
        settings.phase = c.phase;
        settings.shape = c.shape;
        const std::vector<double> triggers = duckTriggerTimes(settings, {}, 8.0);
        ASSERT_EQ(triggers.size(), 8u) << c.phase;
        if (c.phase < 0.0f) {
            // -0.1 wraps to 7.9 and sorts last.
            EXPECT_NEAR(triggers.front(), 0.9, 1e-6);
            EXPECT_NEAR(triggers.back(), 7.9, 1e-6);
        } else {
            for (int i = 0; i < 8; ++i) EXPECT_NEAR(triggers[i], i + c.first, 1e-6) << c.phase;
        }
    }
    EXPECT_TRUE(duckTriggerTimes(PumpSettings{}, {}, 0.0).empty());
}

TEST(PumpTriggers, KickModeFollowsTheKickPositions) {
    PumpSettings settings;
    settings.mode = 1;
    settings.phase = 0.1f;
    const std::vector<double> triggers = duckTriggerTimes(settings, {0.0, 1.5, 7.95}, 8.0);
    ASSERT_EQ(triggers.size(), 3u);
    EXPECT_NEAR(triggers[0], 0.05, 1e-6);  // 7.95 + 0.1 wraps round
    EXPECT_NEAR(triggers[1], 0.1, 1e-6);
    EXPECT_NEAR(triggers[2], 1.6, 1e-6);
}

TEST(PumpTriggers, KickPositionsTakeSwingAndNudgeAndSkipMutedKicks) {
    Loop loop = pumpKickLoop();
    loop.swing_ratio = 0.6f;
    loop.tracks[0].notes = {Note(31, 100, false, 0.0f), Note(3, 100, true, 0.0f), Note(0, 100, false, -10.0f)};
    Track muted = pumpPart(RoleKick, {2});
    muted.mute = true;
    loop.tracks.push_back(muted);
    loop.tracks.push_back(pumpPart(RoleClap, {4}));
    const std::vector<double> kicks = kickStepTimes(loop);
    ASSERT_EQ(kicks.size(), 3u);
    EXPECT_NEAR(kicks[0], 0.75 + 0.2 * 0.25, 1e-7);  // swung odd step
    EXPECT_NEAR(kicks[1], 7.75, 1e-9);
    EXPECT_NEAR(kicks[2], 8.0 - 120.0 * 0.010 / 60.0, 1e-7);  // an early first kick wraps to the end

    const std::vector<double> seconds = kickTimes(loop);
    ASSERT_EQ(seconds.size(), 3u);
    EXPECT_DOUBLE_EQ(seconds[0], 0.0);  // onsets never go below 0
    EXPECT_NEAR(seconds[2], 31 * 0.125, 1e-9);
}

TEST(PumpGain, SyncedCurveShapeFollowsThePreset) {
    const double triggers[] = {0.0, 1.0, 2.0, 3.0};
    struct Case {
        double position;
        int curve;
        float depth;
        double gain;
    } cases[] = {
        {0.0, kCurveTight, 1.0f, 0.0},            // on the trigger: fully ducked
        {0.03, kCurveTight, 1.0f, 0.0},           // the flat start of the preset
        {0.3, kCurveTight, 1.0f, 0.86},           // between (0.22, 0.72) and (0.38, 1)
        {0.38, kCurveTight, 1.0f, 1.0},
        {0.7, kCurveTight, 1.0f, 1.0},
        {0.3, kCurveTight, 0.5f, 0.93},           // half depth
        {0.4, kCurvePump, 1.0f, 0.32},
        {0.28, kCurveSmooth, 1.0f, 0.45},
        {1.3, kCurveTight, 1.0f, 0.86},           // one beat later, the next trigger
        {-0.7, kCurveTight, 1.0f, 0.86},          // negative positions wrap into the loop
        {3.3, kCurveTight, 1.0f, 0.86},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(syncedDuckGain(triggers, 4, 4.0, c.position, c.depth, 1.0f, c.curve, 0.5, 0), c.gain, 1e-6)
            << c.position << " curve " << c.curve;
}

TEST(PumpGain, SyncedReleaseIsClampedAndTheLaneDipsBeforeItsTrigger) {
    const double triggers[] = {0.0, 2.0};
    // Release 0.05 acts as 0.1: 0.03 beats in is x = 0.3.
    EXPECT_NEAR(syncedDuckGain(triggers, 2, 4.0, 0.03, 1.0f, 0.05f, kCurveTight, 0.5, 0), 0.86, 1e-5);
    // Release 3 acts as 1.
    EXPECT_NEAR(syncedDuckGain(triggers, 2, 4.0, 0.3, 1.0f, 3.0f, kCurveTight, 0.5, 0), 0.86, 1e-5);
    // Half a millisecond before the trigger at 2: a millisecond is 0.002 beats at 0.5 s a beat.
    EXPECT_NEAR(syncedDuckGain(triggers, 2, 4.0, 2.0 - 0.001, 1.0f, 1.0f, kCurveTight, 0.5, 0), 0.5, 1e-6);
    // Before the first trigger the previous one is the last one, a loop earlier.
    EXPECT_NEAR(syncedDuckGain(triggers, 2, 4.0, 3.999, 1.0f, 1.0f, kCurveTight, 0.5, 0), 0.5, 1e-6);
}

TEST(PumpGain, DegenerateInputsGiveUnity) {
    const double triggers[] = {0.0};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(syncedDuckGain(triggers, 1, 4.0, nan, 1.0f, 1.0f, 0, 0.5, 0), 1.0f);
    EXPECT_EQ(syncedDuckGain(triggers, 1, 4.0, INFINITY, 1.0f, 1.0f, 0, 0.5, 0), 1.0f);
    EXPECT_EQ(syncedDuckGain(triggers, 1, 0.0, 0.0, 1.0f, 1.0f, 0, 0.5, 0), 1.0f);
    EXPECT_EQ(syncedDuckGain(triggers, 0, 4.0, 0.0, 1.0f, 1.0f, 0, 0.5, 0), 1.0f);
    EXPECT_EQ(syncedDuckGain(triggers, 1, 4.0, 0.0, 0.0f, 1.0f, 0, 0.5, 0), 1.0f);
    EXPECT_EQ(syncedDuckGain(triggers, 1, 4.0, 0.0, 1.0f, 1.0f, 0, 0.0, 0), 1.0f);
    EXPECT_EQ(triggeredDuckGain(-0.1, 1.0f, 1.0f, 0, 0, 0.5), 1.0f);
    EXPECT_EQ(triggeredDuckGain(0.0, 0.0f, 1.0f, 0, 0, 0.5), 1.0f);
    const double kicks[] = {0.0};
    EXPECT_EQ(globalPumpGain(0.001, kicks, 1, 2.0, 0.0, 100.0f, 0.125), 1.0f);
    EXPECT_EQ(globalPumpGain(0.001, kicks, 1, 0.0, 1.0, 100.0f, 0.125), 1.0f);
    EXPECT_EQ(globalPumpGain(0.001, kicks, 0, 2.0, 1.0, 100.0f, 0.125), 1.0f);
    EXPECT_EQ(globalPumpGain(0.001, kicks, 1, 2.0, 1.0, 0.0f, 0.125), 1.0f);
}

TEST(PumpGain, PerFrameLaneGainsEqualTheOnePositionGain) {
    struct Case {
        const char* name;
        std::vector<double> triggers;
        double loop, start, perFrame;
        int curve, shape;
        float release;
    };
    // At 0.5 s a beat the curve's pre-dip is 0.002 beats and the duck length's 0.005 beats.
    const Case cases[] = {
        {"beats, tight, from 0", {0.0, 1.0, 2.0, 3.0}, 4.0, 0.0, 2.0 / 48000.0, 0, 0, 0.45f},
        {"kicks, smooth, across many loops", {0.0, 0.75, 2.5}, 4.0, 4093.9, 124.0 / 60.0 / 44100.0, 1, 0, 0.3f},
        {"duck length, pump, wrapping", {0.5, 1.5, 2.25, 3.99}, 4.0, 3.9, 174.0 / 60.0 / 48000.0, 2, 1, 0.5f},
        {"before the loop start", {0.25, 2.0}, 8.0, -0.2, 2.0 / 48000.0, 0, 0, 0.45f},
        {"odd loop length, long way in", {0.0, 1.3, 2.6}, 3.75, 1e5 + 0.123, 97.0 / 60.0 / 96000.0, 1, 1, 0.2f},
        // Frames that land exactly on the triggers and on the loop end.
        {"frames on the triggers", {0.0, 0.25, 0.5, 1.0}, 2.0, 0.0, 1.0 / 1024.0, 0, 0, 0.1f},
        {"frames on the triggers, duck length", {0.0, 0.25, 0.5, 1.0}, 2.0, 0.0, 1.0 / 1024.0, 1, 1, 0.2f},
        // The dip before the first trigger runs over the loop end.
        {"pre-dip across the wrap", {0.0, 2.0}, 4.0, 3.99, 1.0 / 96000.0, 2, 0, 0.45f},
        {"pre-duck across the wrap", {0.0, 2.0}, 4.0, 3.99, 1.0 / 96000.0, 2, 1, 0.45f},
        // A release longer than the gap: the duck never comes back to 1.
        {"release longer than the gap", {0.0, 0.1, 0.15, 0.6}, 1.0, 0.0, 1.0 / 24000.0, 1, 0, 0.9f},
        {"duck length longer than the gap", {0.0, 0.1, 0.15, 0.6}, 1.0, 0.0, 1.0 / 24000.0, 0, 1, 0.7f},
        // Starting inside the dip just before a trigger.
        {"start inside the pre-dip", {0.0, 1.0}, 2.0, 0.9995, 1.0 / 48000.0, 0, 0, 0.45f},
        {"start inside the pre-duck", {0.0, 1.0}, 2.0, 0.997, 1.0 / 48000.0, 1, 1, 0.45f},
        {"one trigger", {1.7}, 2.0, 0.3, 1.0 / 44100.0, 1, 0, 0.45f},
    };
    constexpr int kFrames = 30000;
    std::vector<float> gains(kFrames);
    const auto expectOnePositionGains = [&](const Case& c, double start, int frames) {
        for (int f = 0; f < frames; ++f)
            ASSERT_EQ(gains[static_cast<std::size_t>(f)],
                      syncedDuckGain(c.triggers.data(), c.triggers.size(), c.loop, start + f * c.perFrame, 0.8f,
                                     c.release, c.curve, 0.5, c.shape))
                << f;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        syncedDuckGains(c.triggers.data(), c.triggers.size(), c.loop, c.start, c.perFrame, kFrames, 0.8f, c.release,
                        c.curve, 0.5, c.shape, gains.data());
        expectOnePositionGains(c, c.start, kFrames);
        // Short blocks, as the engine asks for them: each starts where the last one ended.
        for (int block = 0; block < 200; ++block) {
            constexpr int kBlockFrames = 37;
            const double start = c.start + block * kBlockFrames * c.perFrame;
            syncedDuckGains(c.triggers.data(), c.triggers.size(), c.loop, start, c.perFrame, kBlockFrames, 0.8f,
                            c.release, c.curve, 0.5, c.shape, gains.data());
            SCOPED_TRACE(block);
            expectOnePositionGains(c, start, kBlockFrames);
        }
    }
}

TEST(PumpGain, DuckLengthShapeFallsHoldsAndGlidesIntoTheNextTrigger) {
    // Release 0.1 s: the attack lasts 3 ms.
    EXPECT_NEAR(duckShape(0.0, 1.0, 1.0f, 0.1, kCurveTight), 0.05, 1e-9);
    EXPECT_NEAR(duckShape(0.003, 1.0, 1.0f, 0.1, kCurveTight), 0.0, 1e-9);
    EXPECT_NEAR(duckShape(0.0015, 1.0, 1.0f, 0.1, kCurveTight), 0.025, 1e-6);
    EXPECT_NEAR(duckShape(0.1, 1.0, 1.0f, 0.1, kCurveTight), 1.0, 1e-9);
    // Halfway through the recovery: x = 0.5 becomes 0.75 (tight), 0.5 (smooth) or 0.25 (pump),
    // then the smoothstep x^3 (x (6x - 15) + 10): 0.421875 x 2.125, 0.125 x 4, 0.015625 x 6.625.
    const double since = 0.003 + 0.5 * 0.097;
    EXPECT_NEAR(duckShape(since, 1.0, 1.0f, 0.1, kCurveTight), 0.896484375, 1e-6);
    EXPECT_NEAR(duckShape(since, 1.0, 1.0f, 0.1, kCurveSmooth), 0.5, 1e-6);
    EXPECT_NEAR(duckShape(since, 1.0, 1.0f, 0.1, kCurvePump), 0.103515625, 1e-6);
    EXPECT_NEAR(duckShape(since, 1.0, 0.5f, 0.1, kCurveSmooth), 0.75, 1e-6);
    // 1 ms before the next trigger the full level has moved 0.648 of the way toward 0.05.
    EXPECT_NEAR(duckShape(0.5, 0.001, 1.0f, 0.1, kCurveTight), 1.0 - 0.648 * 0.95, 1e-6);
    EXPECT_NEAR(duckShape(0.5, 0.0, 1.0f, 0.1, kCurveTight), 0.05, 1e-6);
    // No release: full level.
    EXPECT_NEAR(duckShape(0.0, 1.0, 1.0f, 0.0, kCurveTight), 1.0, 1e-9);
}

TEST(PumpGain, SyncedDuckLengthShapeUsesSecondsAndClampsItsLength) {
    const double triggers[] = {0.0, 1.0};
    // 0.5 s a beat, release 0.05 beats clamps to 1/6: the duck is over after 83 ms (0.1667 beats).
    EXPECT_NEAR(syncedDuckGain(triggers, 2, 2.0, 0.0, 1.0f, 0.05f, kCurveTight, 0.5, 1), 0.05, 1e-6);
    EXPECT_NEAR(syncedDuckGain(triggers, 2, 2.0, 0.17, 1.0f, 0.05f, kCurveTight, 0.5, 1), 1.0, 1e-6);
    EXPECT_LT(syncedDuckGain(triggers, 2, 2.0, 0.16, 1.0f, 0.05f, kCurveTight, 0.5, 1), 1.0f);
    // 0.1 beats in is 50 ms of a 250 ms release: x = 47 / 247 after the 3 ms attack, tight
    // 1 - (1 - x)^2 = 0.344383, smoothstep 0.226477.
    EXPECT_NEAR(syncedDuckGain(triggers, 2, 2.0, 0.1, 1.0f, 0.5f, kCurveTight, 0.5, 1), 0.2264765, 1e-6);
}

TEST(PumpGain, TriggeredDuckHasNoPreDip) {
    EXPECT_NEAR(triggeredDuckGain(0.3, 1.0f, 1.0f, kCurveTight, 0, 0.5), 0.86, 1e-6);
    EXPECT_NEAR(triggeredDuckGain(0.0, 1.0f, 1.0f, kCurveTight, 0, 0.5), 0.0, 1e-9);
    // Shape 1: the duck-length envelope in seconds, defaulting to half a second a beat.
    EXPECT_NEAR(triggeredDuckGain(0.0, 1.0f, 0.5f, kCurveTight, 1, 0.5), 0.05, 1e-6);
    EXPECT_NEAR(triggeredDuckGain(0.0, 1.0f, 0.5f, kCurveTight, 1, 0.0), 0.05, 1e-6);
    EXPECT_NEAR(triggeredDuckGain(0.6, 1.0f, 0.5f, kCurveTight, 1, 0.5), 1.0, 1e-9);
}

TEST(PumpGain, GlobalPumpRisesInFourMillisecondsThenDecays) {
    const double kicks[] = {0.0, 1.0};
    const double step = 0.125;
    EXPECT_NEAR(globalPumpGain(0.002, kicks, 2, 2.0, 1.0, 100.0f, step), 0.575, 1e-6);
    EXPECT_NEAR(globalPumpGain(0.002, kicks, 2, 2.0, 1.0, 150.0f, step), 0.575, 1e-6);
    EXPECT_NEAR(globalPumpGain(0.002, kicks, 2, 2.0, 1.0, 50.0f, step), 1.0 - 0.425 * 0.5, 1e-6);
    EXPECT_NEAR(globalPumpGain(0.004, kicks, 2, 2.0, 1.0, 100.0f, step), 0.15, 1e-6);
    const double later = 0.004 + 0.275;  // one decay time constant / 3 of 2.2 steps
    EXPECT_NEAR(globalPumpGain(later, kicks, 2, 2.0, 1.0, 100.0f, step), 0.9576810, 1e-6);  // 1 - 0.85 e^-3
    // Before the first kick the last kick of the previous cycle counts; positions wrap.
    const double lateKicks[] = {0.5};
    // 1.502 s after the kick at 0.5 of the previous cycle: 1 - 0.85 e^(-3 x 1.498 / 0.275).
    EXPECT_NEAR(globalPumpGain(2.002, lateKicks, 1, 2.0, 1.0, 100.0f, step), 0.99999993, 1e-7);
}

TEST(PumpCurves, PartCurveDucksOnlyAPartThatIsDucked) {
    Loop loop = pumpKickLoop();
    Track hat = pumpPart(RoleClosedHat, {2, 6});
    hat.pump.on = true;
    hat.pump.amount = 80.0f;
    hat.pump.release = 1.0f;
    loop.tracks.push_back(hat);
    const double rate = 1000.0;  // a frame a millisecond: 500 frames a beat

    loop.per_part_processing = 0;
    EXPECT_FALSE(isPartDucked(loop, loop.tracks[1]));
    for (float g : partDuckCurve(loop, loop.tracks[1], rate, 100)) EXPECT_EQ(g, 1.0f);

    loop.per_part_processing = 1;
    loop.processing_scale = 50;
    EXPECT_NEAR(partDuckDepth(loop, loop.tracks[1]), 0.4f, 1e-6);
    EXPECT_TRUE(isPartDucked(loop, loop.tracks[1]));
    const std::vector<float> gains = partDuckCurve(loop, loop.tracks[1], rate, 1000);
    ASSERT_EQ(gains.size(), 1000u);
    EXPECT_NEAR(gains[0], 0.6, 1e-6);
    EXPECT_NEAR(gains[150], 1.0 - 0.4 * 0.14, 1e-5);  // 0.3 beats after the beat
    EXPECT_NEAR(gains[500], 0.6, 1e-6);               // the next beat

    EXPECT_FALSE(isPartDucked(loop, loop.tracks[0]));  // a kick never ducks
    for (float g : partDuckCurve(loop, loop.tracks[0], rate, 10)) EXPECT_EQ(g, 1.0f);
    EXPECT_EQ(partDuckCurve(loop, loop.tracks[1], 0.0, 3), std::vector<float>(3, 1.0f));
}

TEST(PumpCurves, PartCurveEqualsTheOnePositionGainAtEveryFrame) {
    Loop loop = pumpKickLoop();
    loop.bpm = 97.0f;
    loop.swing_ratio = 0.6f;
    loop.tracks[0].notes.emplace_back(7, 100, true, 4.0f);
    loop.per_part_processing = 1;
    loop.processing_scale = 90;
    struct Case {
        int mode, curve, shape;
        float release, phase;
    } cases[] = {{0, kCurveTight, 0, 0.45f, 0.0f}, {1, kCurveSmooth, 0, 1.0f, -0.2f}, {1, kCurvePump, 0, 0.1f, 0.25f},
                 {0, kCurveSmooth, 1, 0.7f, 0.0f}, {1, kCurvePump, 1, 0.2f, 0.0f}};
    const double rate = 44100.0;
    const auto frames = static_cast<std::size_t>(loopLengthBeats(loop) * 60.0 / loop.bpm * rate) + 50;
    for (const Case& c : cases) {
        Track part = pumpPart(RoleClosedHat, {2, 6});
        part.pump = PumpSettings{true, c.mode, 70.0f, c.curve, c.phase, c.release};
        part.pump.shape = c.shape;
        const std::vector<double> triggers = duckTriggerTimes(part.pump, kickStepTimes(loop), loopLengthBeats(loop));
        const std::vector<float> gains = partDuckCurve(loop, part, rate, frames);
        ASSERT_EQ(gains.size(), frames);
        for (std::size_t i = 0; i < frames; ++i)
            ASSERT_EQ(gains[i], syncedDuckGain(triggers.data(), triggers.size(), loopLengthBeats(loop),
                                               static_cast<double>(i) / rate * 97.0 / 60.0, partDuckDepth(loop, part),
                                               c.release, c.curve, 60.0 / 97.0, c.shape))
                << c.mode << " " << c.curve << " " << c.shape << " frame " << i;
    }
}

TEST(PumpCurves, DepthScalesAndClampsTheAmount) {
    Loop loop;
    Track part;
    struct Case {
        float amount;
        int scale;
        float depth;
    } cases[] = {{150.0f, 100, 1.0f}, {-5.0f, 100, 0.0f}, {60.0f, 150, 0.6f}, {60.0f, -10, 0.0f}, {100.0f, 25, 0.25f}};
    for (const Case& c : cases) {
        part.pump.amount = c.amount;
        loop.processing_scale = c.scale;
        EXPECT_NEAR(partDuckDepth(loop, part), c.depth, 1e-6) << c.amount << " " << c.scale;
    }
}

TEST(PumpCurves, GlobalPumpFollowsTheKicksOverTheLoop) {
    Loop loop = pumpKickLoop();
    const double rate = 1000.0;
    loop.sidechain = 0;
    EXPECT_EQ(applyGlobalPump(loop, rate, 5), std::vector<float>(5, 1.0f));
    loop.sidechain = 100;
    const std::vector<float> gains = applyGlobalPump(loop, rate, 4000);
    EXPECT_NEAR(gains[2], 0.575, 1e-6);
    EXPECT_NEAR(gains[502], 0.575, 1e-6);
    // The last kick of the loop governs the start of the next cycle: frame 3998 is 498 ms after it.
    EXPECT_NEAR(gains[3998], 0.9961188, 1e-5);  // 1 - 0.85 e^(-3 x 0.494 / 0.275)
    // Every frame is the one-position gain, at a real rate and an uneven kick, over a whole loop.
    loop.tracks[0].notes.emplace_back(7, 100, true, 3.0f);
    loop.swing_ratio = 0.58f;
    const double bpm = loop.bpm;
    const double length = loopLengthBeats(loop) * 60.0 / bpm;
    std::vector<double> kicks = kickTimes(loop);
    for (double& kick : kicks) kick = wrapIntoLoop(kick, length);
    std::sort(kicks.begin(), kicks.end());
    const std::vector<float> frames = applyGlobalPump(loop, 44100.0, 200000);
    for (std::size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(frames[i], globalPumpGain(static_cast<double>(i) / 44100.0, kicks.data(), kicks.size(), length, 1.0,
                                            100.0f, 60000.0 / bpm * 0.25 / 1000.0))
            << i;
    loop.tracks[0].mute = true;
    EXPECT_EQ(applyGlobalPump(loop, rate, 5), std::vector<float>(5, 1.0f));
}

TEST(PumpGain, GlobalPumpPerFrameEqualsTheOnePositionGain) {
    struct Case {
        const char* name;
        std::vector<double> kicks;
        double length, start, perFrame, secondsPerUnit;
        float amount;
        double step;
    };
    const Case cases[] = {
        {"beats at 124 BPM", {0.0, 1.0, 2.0, 3.0}, 4.0, 0.0, 124.0 / 60.0 / 48000.0, 60.0 / 124.0, 70.0f, 15.0 / 124.0},
        {"uneven kicks, full amount", {0.0, 0.75, 1.5, 3.25}, 4.0, 3.5, 97.0 / 60.0 / 44100.0, 60.0 / 97.0, 150.0f, 15.0 / 97.0},
        {"fast, short decay", {0.0, 0.5}, 1.0, 0.2, 200.0 / 60.0 / 22050.0, 0.3, 20.0f, 0.075},
        {"far into the song", {0.25, 2.0}, 8.0, 12345.678, 120.0 / 60.0 / 96000.0, 0.5, 55.0f, 0.125},
        {"before the loop start", {0.0}, 4.0, -0.5, 1.0 / 48000.0, 0.5, 100.0f, 0.125},
        {"seconds, one kick", {1.9}, 2.0, 0.0, 1.0 / 8000.0, 1.0, 40.0f, 0.12},
    };
    constexpr int kFrames = 60000;
    std::vector<float> gains(kFrames);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        globalPumpGains(c.start, c.perFrame, kFrames, c.kicks.data(), c.kicks.size(), c.length, c.secondsPerUnit,
                        c.amount, c.step, gains.data());
        for (int f = 0; f < kFrames; ++f)
            ASSERT_EQ(gains[static_cast<std::size_t>(f)],
                      globalPumpGain(c.start + f * c.perFrame, c.kicks.data(), c.kicks.size(), c.length,
                                     c.secondsPerUnit, c.amount, c.step))
                << f;
    }
}

}  // namespace
}  // namespace km
