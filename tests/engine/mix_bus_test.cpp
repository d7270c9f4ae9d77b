#include "engine/mix_bus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/pump.h"

namespace {

constexpr double kBusRate = 48000.0;
constexpr int kBusBlock = 512;
constexpr double kBusPerFrame = 2.0 / kBusRate;  // 120 BPM

// One bus with its voices, reverb and master effect, playing 512-frame blocks at 48 kHz from
// beat 0 at 120 BPM; lanes and state as a test sets them.
struct BusRig {
    BusRig() {
        bus.prepare(4096);
        reverb.resize(48000, 35);
        master.setSampleRate(kBusRate);
        in.rate = kBusRate;
        in.hasState = true;
        in.lanes = lanes.data();
        in.playing = true;
        in.perFrame = kBusPerFrame;
        in.kickTriggers = &kicks;
    }
    // A voice of `lane` playing a constant 0.5 from `frame` of the next block.
    km::Voice& voice(std::int32_t lane, std::int32_t frame = 0, int frames = 96000) {
        sound.assign(static_cast<std::size_t>(frames), 0.5f);
        km::VoiceStart s;
        s.left = s.right = sound.data();
        s.frames = frames;
        s.rate = kBusRate;
        s.gainLeft = s.gainRight = 1.0f;
        s.lane = lane;
        s.startFrame = s.hitFrame = frame;
        return voices.start(s, kBusRate);
    }
    // Renders one block and returns its left channel.
    const std::vector<float>& block() {
        left.assign(kBusBlock, 0.0f);
        right.assign(kBusBlock, 0.0f);
        km::VoiceBlock vb;
        vb.frames = vb.usable = kBusBlock;
        vb.fadeFrames = 480;
        vb.chokeFrames = 3840;
        vb.outputBefore = outputBefore;
        vb.outputAfter = outputAfter;
        bus.render(voices, vb, in, reverb, master, left.data(), right.data());
        in.position += kBusBlock * in.perFrame;
        voices.clearStarted();
        kicks.count = 0;
        return left;
    }

    km::MixBus bus;
    km::VoicePool voices;
    km::Reverb reverb;
    km::MasterEffect master;
    std::array<km::DuckLane, km::kDuckLaneCount> lanes{};
    km::FrameList kicks;
    km::BusBlock in;
    bool outputBefore = true, outputAfter = true;
    std::vector<float> sound, left, right;
};

TEST(MixBus, SyncedLaneDucksItsPartAndGlidesBackWhenPlaybackStops) {
    BusRig rig;
    km::DuckLane& lane = rig.lanes[3];
    lane.on = true;
    lane.triggers = {0.0, 1.0, 2.0, 3.0};
    lane.depth = 1.0f;
    rig.in.anyLaneOn = true;
    rig.in.lengthBeats = 4.0;
    rig.voice(3);
    rig.voice(4, 0, 96000);  // another part: not ducked
    const auto& out = rig.block();
    // Toward full ducking at most 1/24 a frame (0.5 ms at 48 kHz), from 1.
    EXPECT_FLOAT_EQ(out[0], 0.5f + 0.5f * (1.0f - 1.0f / 24.0f));
    EXPECT_FLOAT_EQ(out[30], 0.5f);  // only the other part sounds
    EXPECT_EQ(rig.bus.duckGain(3), 0.0f);
    // Switched off in a dip, the lane rises at its release slope: 0.45 beats at 120 BPM.
    rig.in.position = 1.0;
    rig.block();
    const float dipped = rig.bus.duckGain(3);
    ASSERT_LT(dipped, 0.5f);
    lane.on = false;
    rig.block();
    EXPECT_NEAR(rig.bus.duckGain(3), dipped + 512.0f / (0.225f * 48000.0f), 1e-4f);
    EXPECT_EQ(rig.bus.duckGain(4), 1.0f);
    // Playback stopped: back to full level within 0.5 ms.
    rig.in.playing = false;
    const auto& stopped = rig.block();
    EXPECT_FLOAT_EQ(stopped[30], 1.0f);
    EXPECT_EQ(rig.bus.duckGain(3), 1.0f);
}

TEST(MixBus, SyncedLanesFollowTheOnePositionGainThroughTheirSlew) {
    // Each lane's gain is the one-position gain of every frame, moved toward by at most a slope
    // a frame (0.5 ms of full travel for a curve, 1 ms for a duck length), over several loops:
    // ducks, the flat stretches between them, whole blocks at 1, and jumps of the position into
    // a duck and out of one, where the slew takes over.
    for (const int shape : {0, 1}) {
        SCOPED_TRACE(shape);
        BusRig rig;
        km::DuckLane& lane = rig.lanes[5];
        lane.on = true;
        lane.triggers = {0.0, 0.75, 2.5};
        lane.depth = 0.7f;
        lane.release = 0.3f;
        lane.curve = km::kCurveSmooth;
        lane.shape = shape;
        rig.in.anyLaneOn = true;
        rig.in.lengthBeats = 4.0;
        rig.voice(5, 0, 48000 * 12);
        const float slope = static_cast<float>(1.0 / (kBusRate * (shape == 1 ? 0.001 : 0.0005)));
        float gain = 1.0f;
        for (int b = 0; b < 500; ++b) {
            if (b == 0 || b == 150) rig.in.position = 0.8;  // into a duck
            if (b == 2 || b == 152) rig.in.position = 1.9;  // out of it
            const double start = rig.in.position;
            const auto& out = rig.block();
            for (int f = 0; f < kBusBlock; ++f) {
                const float target = km::syncedDuckGain(lane.triggers.data(), lane.triggers.size(), 4.0,
                                                        start + f * kBusPerFrame, lane.depth, lane.release,
                                                        lane.curve, 0.5, shape);
                const float d = target - gain;
                gain = d > slope ? gain + slope : d < -slope ? gain - slope : target;
                ASSERT_EQ(out[static_cast<std::size_t>(f)], 0.5f * gain) << "block " << b << " frame " << f;
            }
        }
    }
}

TEST(MixBus, GlobalPumpDucksEveryFlaggedVoiceAfterTheKicks) {
    BusRig rig;
    const double kicks[] = {0.0, 2.0};
    rig.in.kickBeats = kicks;
    rig.in.kickCount = 2;
    rig.in.lengthBeats = 4.0;
    rig.in.pumpAmount = 100;
    rig.voice(0).globalPump = true;
    const auto& out = rig.block();
    // 2 ms after the kick: 1 - 0.85 x 0.5.
    EXPECT_FLOAT_EQ(out[96], 0.5f * 0.575f);
    rig.in.pumpAmount = 0;
    EXPECT_EQ(rig.block()[96], 0.5f);
}

TEST(MixBus, KickTriggeredLaneKeepsOnlyTheLastEightKicksOfABlock) {
    BusRig rig;
    km::DuckLane& lane = rig.lanes[2];
    lane.on = true;
    lane.triggers = {0.0};
    lane.depth = 1.0f;
    lane.source = 1;
    lane.phase = 1.0f;  // one beat late: 24000 frames at 120 BPM
    rig.in.anyLaneOn = true;
    rig.in.notesMode = true;
    rig.in.playing = false;
    rig.in.hostTempo = 120.0;
    rig.voice(2, 0, 48000);
    for (int k = 0; k < 10; ++k) rig.kicks.add(10 * k);
    std::vector<float> all;
    for (int b = 0; b < 48; ++b) {
        const auto& out = rig.block();
        all.insert(all.end(), out.begin(), out.end());
    }
    // The first two kicks (frames 0 and 10) were dropped: the first duck starts at 24020.
    EXPECT_EQ(all[24019], 0.5f);
    EXPECT_LT(all[24021], 0.5f);
}

TEST(MixBus, OrloReplacesTheDryMixUntilItsTailHasRunOut) {
    BusRig orlo, dry;
    for (BusRig* rig : {&orlo, &dry}) {
        rig->in.orloPercent = 60.0f;
        rig->in.masterOn = rig == &orlo;
        rig->voice(0, 0, 96000);
        rig->sound.assign(rig->sound.size(), 0.0f);
        for (std::size_t i = 0; i < rig->sound.size(); ++i) rig->sound[i] = 0.4f * float(std::sin(0.01 * double(i)));
    }
    EXPECT_NE(orlo.block(), dry.block());
    EXPECT_FLOAT_EQ(orlo.bus.orloUsed(), 60.0f);
    orlo.in.masterOn = false;
    int blocks = 0;
    for (; orlo.master.isActive() && blocks < 100; ++blocks) {
        orlo.block();
        dry.block();
    }
    // 0.25 s: 12000 frames, 24 blocks of 512 (the last one partly).
    EXPECT_EQ(blocks, 24);
    for (int b = 0; b < 5; ++b) EXPECT_EQ(orlo.block(), dry.block());
}

TEST(MixBus, VolumeGlidesOverOneBlockAndSilencesAtMinusSixty) {
    BusRig rig;
    rig.voice(0);
    EXPECT_EQ(rig.block()[100], 0.5f);  // the first block starts at its own gain
    rig.in.volumeDb = -60.0;
    const auto& out = rig.block();
    for (int f : {0, 255, 511})
        EXPECT_FLOAT_EQ(out[static_cast<std::size_t>(f)], 0.5f * (1.0f - float(f + 1) / 512.0f)) << f;
    EXPECT_EQ(rig.block()[3], 0.0f);
}

TEST(MixBus, OutputOffFadesOverFiveMillisecondsAndLeavesTheLaneMetersAtZero) {
    BusRig rig;
    rig.voice(5);
    rig.block();
    EXPECT_FLOAT_EQ(rig.bus.takeLaneMeter(5), 0.5f);
    EXPECT_EQ(rig.bus.takeLaneMeter(5), 0.0f);  // taken
    EXPECT_FLOAT_EQ(rig.bus.takeOutputMeter(), 0.5f);
    rig.outputBefore = false;
    rig.outputAfter = false;
    const auto& out = rig.block();
    EXPECT_FLOAT_EQ(out[0], 0.5f * 239.0f / 240.0f);
    EXPECT_EQ(out[239], 0.0f);
    EXPECT_EQ(out[400], 0.0f);
    EXPECT_FALSE(rig.voices.voices[0].active);  // past its hit moment, stopped once the ramp shut
    EXPECT_EQ(rig.bus.takeLaneMeter(5), 0.0f);
}

TEST(MixBus, ReverbTailPlaysOnAfterTheSendingVoiceEnds) {
    BusRig rig;
    rig.voice(0, 0, 400).reverbSend = 0.5f;
    rig.block();
    float tail = 0.0f;
    for (int b = 0; b < 4; ++b)
        for (float v : rig.block()) tail = std::max(tail, std::fabs(v));
    EXPECT_GT(tail, 1e-4f);
}

}  // namespace
