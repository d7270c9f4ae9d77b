// Tap to build on the instrument in the fake host: taps from the pads and from MIDI notes, the
// take's meter and tempo, the ring under a simulated audio thread, and building from a take.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "edit/tap_build.h"
#include "engine/allocation_counter.h"
#include "generator/backbeat_queries.h"
#include "platform/host/host_driver.h"
#include "plugin/kestomar.h"
#include "support/demo_library_fixture.h"
#include "support/editing_instrument.h"
#include "support/isolated_folders.h"

namespace {

// An instrument behind the fake host with a steady clock the test moves; with the demo library
// (and its first loop) or without any library.
class TapInstrument : public kmtest::EditingInstrument {
public:
    explicit TapInstrument(bool withLibrary, platform::ApiKind api = platform::ApiKind::Lv2)
        : EditingInstrument(Options{.api = api, .withLibrary = withLibrary, .testClock = true}) {}
    Kestomar& k() { return plugin(); }
    // Renders `frames` frames with the clock moving along with them.
    void play(int frames) {
        driver->process(frames);
        clock.store(clock.load() + frames / 48000.0);
    }
};

platform::TimeInfo hostRunning(double tempo, int numerator = 4, int denominator = 4) {
    platform::TimeInfo t;
    t.tempo = tempo;
    t.ppqPosition = 0.0;
    t.numerator = numerator;
    t.denominator = denominator;
    t.transportRunning = true;
    return t;
}

TEST(TapInput, FirstTapFixesMeterAndTempoFromLoopOrDefaults) {
    {
        TapInstrument rig(false);
        Kestomar& k = rig.k();
        ASSERT_FALSE(k.hasLoop);
        k.TapPad(0);
        EXPECT_TRUE(k.taps.empty()) << "tap mode is off";
        k.OpenTapMode();
        k.TapPad(0);
        ASSERT_EQ(k.taps.size(), 1u);
        EXPECT_TRUE(std::isnan(k.taps[0].beat)) << "no transport";
        EXPECT_EQ(k.taps[0].time, 1000.0);
        EXPECT_EQ(k.tapTempo, 120.0);
        EXPECT_EQ(k.tapStepsPerBar, 16);
        EXPECT_FALSE(k.tapsFollowPlayback);
        EXPECT_EQ(k.tapGrid.tapCount, 1) << "the grid follows at once";
    }
    TapInstrument rig(true);
    Kestomar& k = rig.k();
    ASSERT_TRUE(k.hasLoop);
    k.OpenTapMode();
    k.TapPad(1);
    EXPECT_EQ(k.tapTempo, k.project.bpm);
    EXPECT_EQ(k.tapStepsPerBar, k.project.steps_per_bar);
}

TEST(TapInput, HostTransportGivesBeatsMeterAndTempoButNotInTheStandaloneProgram) {
    for (const platform::ApiKind api : {platform::ApiKind::Lv2, platform::ApiKind::Standalone}) {
        TapInstrument rig(false, api);
        Kestomar& k = rig.k();
        rig.driver->setTransport(platform::TransportScript(hostRunning(128.0, 3, 4), 48000.0));
        rig.play(512);
        k.OpenTapMode();
        rig.clock.store(rig.clock.load() + 0.1);
        k.TapPad(2);
        ASSERT_EQ(k.taps.size(), 1u);
        if (api == platform::ApiKind::Lv2) {
            EXPECT_EQ(k.tapStepsPerBar, 12);
            EXPECT_EQ(k.tapTempo, 128.0);
            // The block began at beat 0 at clock 1000; the tap came 512 frames + 0.1 s later.
            EXPECT_NEAR(k.taps[0].beat, (512.0 / 48000.0 + 0.1) * 128.0 / 60.0, 1e-9);
            EXPECT_TRUE(k.tapsFollowPlayback);
        } else {
            EXPECT_TRUE(std::isnan(k.taps[0].beat)) << "the own clock is not playing";
            EXPECT_EQ(k.tapTempo, 120.0);
            EXPECT_EQ(k.tapStepsPerBar, 16);
        }
    }
}

TEST(TapInput, StaleOrBusySnapshotLeavesTheBeatOut) {
    TapInstrument rig(false);
    Kestomar& k = rig.k();
    rig.driver->setTransport(platform::TransportScript(hostRunning(120.0), 48000.0));
    rig.play(512);
    k.OpenTapMode();
    rig.clock.store(rig.clock.load() + 0.6);  // audio stopped: the last block is too old
    k.TapPad(0);
    rig.play(512);
    k.transportSeq.store(k.transportSeq.load() + 1);  // a writer that never finishes
    k.TapPad(0);
    k.transportSeq.store(k.transportSeq.load() + 1);
    k.TapPad(0);
    ASSERT_EQ(k.taps.size(), 3u);
    EXPECT_TRUE(std::isnan(k.taps[0].beat));
    EXPECT_TRUE(std::isnan(k.taps[1].beat));
    EXPECT_TRUE(std::isfinite(k.taps[2].beat));
}

TEST(TapInput, TakeLimitsPadsClearAndClose) {
    TapInstrument rig(false);
    Kestomar& k = rig.k();
    k.OpenTapMode();
    for (int i = 0; i < 1024; ++i) k.RecordTap(km::Tap{i % 3, NAN, 1000.0 + i * 0.01});
    EXPECT_EQ(k.taps.size(), 1024u);
    k.RecordTap(km::Tap{0, NAN, 2000.0});
    ASSERT_EQ(k.taps.size(), 513u) << "the 1025th tap removes the first 512";
    EXPECT_EQ(k.taps.front().time, 1000.0 + 512 * 0.01);

    k.TapPad(3);
    k.RecordTap(km::Tap{3, NAN, 2001.0});
    k.RecordTap(km::Tap{-1, NAN, 2001.0});
    EXPECT_EQ(k.taps.size(), 513u);
    EXPECT_EQ(k.SecondsSinceTap(3), 1e9);
    EXPECT_EQ(k.SecondsSinceTap(1), 0.0);
    rig.clock.store(rig.clock.load() + 2.5);
    EXPECT_EQ(k.SecondsSinceTap(1), 2.5);

    // Clear drops MIDI taps still waiting in the ring; the mode stays on.
    rig.driver->queueMidi(rig.driver->frame() + 10, 0x90, 36, 100);
    rig.play(512);
    EXPECT_EQ(k.tapRing.unread(), 1u);
    k.ClearTaps();
    k.PollTaps();
    EXPECT_TRUE(k.taps.empty());
    EXPECT_TRUE(k.tapMode.load());
    EXPECT_NEAR(k.SecondsSinceTap(0), 1e9, 1e4) << "never hit since the reset";

    k.TapPad(0);
    k.CloseTapMode();
    EXPECT_FALSE(k.tapMode.load());
    k.OpenTapMode();
    EXPECT_TRUE(k.taps.empty());
    EXPECT_EQ(k.tapGrid.stepsPerBar, 16);
    EXPECT_EQ(k.tapGrid.tapCount, 0);
    EXPECT_FALSE(k.tapGrid.hasTaps[0]);
}

TEST(TapInput, MidiNotesBecomeTapsStampedAtTheirFrameAndAreNotPlayed) {
    TapInstrument rig(true);
    Kestomar& k = rig.k();
    ASSERT_TRUE(k.hasLoop);
    k.playMode.store(Kestomar::kPlayNotes);
    const auto loudness = [&](std::uint8_t note) {
        rig.driver->setCapture(true);
        rig.driver->queueMidi(rig.driver->frame() + 100, 0x90, note, 127);
        rig.driver->queueMidi(rig.driver->frame() + 400, 0x80, note, 0);
        rig.play(2048);
        float peak = 0.0f;
        for (float v : rig.driver->captured(0)) peak = std::max(peak, std::fabs(v));
        rig.driver->setCapture(false);
        return peak;
    };
    // Note 60 plays the kick in the fixed note map, and taps the hats pad.
    k.OpenTapMode();
    EXPECT_EQ(loudness(60), 0.0f) << "a tap is not played";
    k.PollTaps();
    ASSERT_EQ(k.taps.size(), 1u);
    EXPECT_EQ(k.taps[0].pad, 2);
    EXPECT_NEAR(k.taps[0].time, 1000.0 + 100.0 / 48000.0, 1e-9);
    k.CloseTapMode();
    EXPECT_GT(loudness(60), 0.0f) << "after Close notes play again";
    k.PollTaps();
    EXPECT_TRUE(k.taps.empty());

    // With the host playing, a MIDI tap's beat is the block's beat plus its offset.
    k.playMode.store(Kestomar::kPlayLoop);
    rig.driver->setTransport(platform::TransportScript(hostRunning(100.0), 48000.0));
    k.OpenTapMode();
    const std::int64_t at = rig.driver->frame();
    rig.driver->queueMidi(at + 300, 0x90, 38, 90);
    rig.driver->queueMidi(at + 301, 0x90, 50, 0);  // velocity 0 is a note-off
    rig.play(512);
    k.PollTaps();
    ASSERT_EQ(k.taps.size(), 1u);
    EXPECT_EQ(k.taps[0].pad, 1);
    EXPECT_NEAR(k.taps[0].beat, (at + 300) / 48000.0 * 100.0 / 60.0, 1e-9);
}

// Blocks in tap mode queue MIDI taps and fill the ring without allocating, also when the ring is
// full and taps are dropped.
TEST(TapInput, TapModeBlocksAllocateNothing) {
    TapInstrument rig(false);
    Kestomar& k = rig.k();
    k.OpenTapMode();
    std::vector<float> left(512), right(512);
    float* outs[] = {left.data(), right.data()};
    kmtest::AllocationCounter counter;
    for (int block = 0; block < 200; ++block) {
        for (int j = 0; j < 3; ++j) k.ReceiveMidi(platform::MidiMessage{10 * j, 0x90, static_cast<std::uint8_t>(36 + j), 100});
        k.RenderBlock(outs, 512);
    }
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(k.tapRing.unread(), km::TapRing::kSlots) << "the ring filled and later taps were dropped";
    k.PollTaps();
    EXPECT_EQ(k.taps.size(), std::size_t(km::TapRing::kSlots));
}

// A simulated audio thread renders blocks with MIDI taps while the user-interface thread drains
// the ring: every tap arrives once, in order, without a lock.
TEST(TapInput, RingUnderASimulatedAudioThreadLosesNoTap) {
    TapInstrument rig(false);
    Kestomar& k = rig.k();
    k.OpenTapMode();
    constexpr int kBlocks = 300;
    constexpr int kTapsPerBlock = 3;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int b = 0; b < kBlocks; ++b) {
            for (int j = 0; j < kTapsPerBlock; ++j)
                rig.driver->queueMidi(rig.driver->frame() + 100 * j, 0x90, static_cast<std::uint8_t>(36 + 3 * j), 100);
            rig.play(512);
            // An audio thread ahead of a slow interface would drop taps; this one waits instead.
            while (k.tapRing.unread() > km::TapRing::kSlots - kTapsPerBlock) std::this_thread::yield();
        }
        done.store(true);
    });
    while (!done.load()) k.PollTaps();
    audio.join();
    k.PollTaps();
    ASSERT_EQ(k.taps.size(), std::size_t(kBlocks * kTapsPerBlock));
    const int padOfTap[kTapsPerBlock] = {0, 1, 2};  // notes 36, 39, 42
    for (std::size_t i = 0; i < k.taps.size(); ++i) {
        ASSERT_EQ(k.taps[i].pad, padOfTap[i % kTapsPerBlock]) << i;
        if (i > 0) {
            ASSERT_LT(k.taps[i - 1].time, k.taps[i].time) << i;
        }
    }
}

}  // namespace

namespace {

// Taps on the clock: pad `pad` at each of `beats` of a take at `bpm`, from clock second 2000.
void tapOnClock(TapInstrument& rig, int pad, std::initializer_list<double> beats, double bpm) {
    for (const double beat : beats) rig.k().RecordTap(km::Tap{pad, NAN, 2000.0 + beat * 60.0 / bpm});
}

TEST(TapBuild, ApplyPutsTheTakeOnTheLoopInOneUndoStep) {
    TapInstrument rig(true);
    Kestomar& k = rig.k();
    ASSERT_TRUE(k.hasLoop);
    k.OpenTapMode();
    k.ApplyTapsToLoop();
    EXPECT_EQ(k.statusText, "Tap a few hits first.");

    std::erase_if(k.project.tracks, [](const km::Track& t) {
        return t.role == km::RoleClosedHat || t.role == km::RoleOpenHat || t.role == km::RoleShaker ||
               t.role == km::RoleRide || t.role == km::RolePercHigh;
    });
    k.PublishRenderState();
    const double bpm = k.project.bpm;
    tapOnClock(rig, 0, {0, 1, 2, 3, 4, 5, 6, 7}, bpm);
    tapOnClock(rig, 2, {0.5, 4.5}, bpm);
    k.PollTaps();
    ASSERT_EQ(k.tapGrid.tapCount, 10);

    // A take in another meter is refused and leaves no undo step.
    const std::size_t undoBefore = k.undoStack.size();
    const km::Loop before = k.project;
    k.project.steps_per_bar = 12;
    k.ApplyTapsToLoop();
    EXPECT_EQ(k.statusText, "Your taps are in bars of 16 16ths, the loop in bars of 12.");
    EXPECT_EQ(k.undoStack.size(), undoBefore);
    k.project = before;

    k.ApplyTapsToLoop();
    EXPECT_EQ(k.statusText, "Your taps are on Kick (locked, so new variations keep them). No part for Hats");
    EXPECT_EQ(k.undoStack.size(), undoBefore + 1);
    const km::Track* kick = km::findTrack(k.project, "kick");
    ASSERT_NE(kick, nullptr);
    EXPECT_TRUE(kick->lock_midi);
    std::vector<int> steps;
    for (const km::Note& n : kick->notes) steps.push_back(n.step);
    std::vector<int> fourOnTheFloor;
    for (int s = 0; s < k.project.bars * 16; s += 4) fourOnTheFloor.push_back(s);
    EXPECT_EQ(steps, fourOnTheFloor);
    EXPECT_EQ(k.taps.size(), 10u) << "the take stays for another try";
    k.Undo();
    EXPECT_EQ(k.project, before);
}

}  // namespace

namespace {

std::vector<int> stepsOfPart(const km::Track* part) {
    std::vector<int> steps;
    if (part)
        for (const km::Note& n : part->notes) steps.push_back(n.step);
    return steps;
}

// A new user: a rock loop is loaded, the host plays at 100 BPM, and a rock beat is tapped on the
// pads for two bars (kick on 1 and 3, snare on 2 and 4, eighth hats), then built.
TEST(TapBuild, NewUserTapsARockBeatAt100BpmAndBuildsARockLoopAroundIt) {
    TapInstrument rig(true);
    Kestomar& k = rig.k();
    ASSERT_TRUE(k.hasLoop);
    k.GenerateLoop("rock", true);
    ASSERT_EQ(k.project.genre, "rock");
    k.OpenTapMode();
    k.BuildFromTaps();
    EXPECT_EQ(k.statusText, "Tap a few hits first.");

    rig.driver->setTransport(platform::TransportScript(hostRunning(100.0), 48000.0));
    struct PadHit {
        double beat;
        int pad;
    };
    std::vector<PadHit> hits;
    for (int bar = 0; bar < 2; ++bar) {
        for (int eighth = 0; eighth < 8; ++eighth) {
            const double beat = 4.0 * bar + 0.5 * eighth;
            if (eighth == 0 || eighth == 4) hits.push_back({beat, 0});
            if (eighth == 2 || eighth == 6) hits.push_back({beat, 1});
            hits.push_back({beat, 2});
        }
    }
    // The user's hands are a little early or late; the pads are hit between blocks.
    const double start = rig.clock.load();
    std::size_t next = 0;
    while (next < hits.size()) {
        rig.play(512);
        const double blockEnd = rig.clock.load();
        while (next < hits.size()) {
            const double jitter = (next % 3 == 0 ? -0.012 : next % 3 == 1 ? 0.009 : 0.0);
            const double at = start + hits[next].beat * 0.6 + jitter;
            if (at >= blockEnd) break;
            const double resume = rig.clock.load();
            rig.clock.store(std::max(at, blockEnd - 512 / 48000.0));
            k.TapPad(hits[next++].pad);
            rig.clock.store(resume);
        }
        k.Tick();
    }
    EXPECT_TRUE(k.tapsFollowPlayback);
    EXPECT_EQ(k.tapTempo, 100.0);
    EXPECT_EQ(k.tapStepsPerBar, 16);
    EXPECT_EQ(k.tapGrid.tapCount, static_cast<int>(hits.size()));

    const std::size_t undoBefore = k.undoStack.size();
    const std::size_t historyBefore = k.history.size();
    k.BuildFromTaps();
    EXPECT_EQ(k.statusText, "Rock Beat built around your taps. Build again for another take");
    EXPECT_EQ(k.project.genre, "rock");
    EXPECT_EQ(k.project.bpm, 100.0f);
    EXPECT_EQ(k.undoStack.size(), undoBefore + 1);
    EXPECT_EQ(k.history.size(), std::min<std::size_t>(historyBefore + 1, 10));
    EXPECT_EQ(k.asBuilt, k.project);

    std::vector<int> kickSteps, snareSteps, hatSteps;
    for (int s = 0; s < k.project.bars * 16; s += 2) {
        hatSteps.push_back(s);
        if (s % 8 == 0) kickSteps.push_back(s);
        if (s % 8 == 4) snareSteps.push_back(s);
    }
    const km::Track* kick = km::findTrack(k.project, "kick");
    // The part the clap/snare pad went to: the backbeat part of the loop the taps were put on.
    const km::Track* backbeat = nullptr;
    for (const km::Track& part : k.project.tracks)
        if (!backbeat && part.rhythm == "tap" && part.role != km::RoleKick && km::isBackbeatTrack(k.project, part))
            backbeat = &part;
    ASSERT_NE(kick, nullptr);
    ASSERT_NE(backbeat, nullptr);
    EXPECT_EQ(stepsOfPart(kick), kickSteps);
    EXPECT_EQ(stepsOfPart(backbeat), snareSteps);
    EXPECT_TRUE(kick->lock_midi);
    EXPECT_TRUE(backbeat->lock_midi);
    EXPECT_EQ(kick->rhythm, "tap");

    // Building again gives another take of the rest around the same taps.
    k.BuildFromTaps();
    EXPECT_EQ(stepsOfPart(km::findTrack(k.project, "kick")), kickSteps);
    EXPECT_EQ(k.project.bpm, 100.0f);
}

TEST(TapBuild, TempoRoundingMeterRefusalAndNoLoop) {
    TapInstrument rig(true);
    Kestomar& k = rig.k();
    ASSERT_TRUE(k.hasLoop);
    k.OpenTapMode();
    // With no host tempo the take is timed at the loop's tempo, which the random first loop picks:
    // kicks on the beat at another tempo could spread over three bars and be refused.
    tapOnClock(rig, 0, {0, 1, 2, 3, 4, 5, 6, 7}, k.project.bpm);
    k.PollTaps();
    for (const auto& [take, built] : {std::pair{127.5, 128.0f}, std::pair{124.4, 124.0f}, std::pair{500.0, 400.0f}}) {
        k.tapTempo = take;
        k.BuildFromTaps();
        EXPECT_EQ(k.project.bpm, built) << take << " lock " << k.project.bpm_lock << " host " << k.project.bpm_host
                                        << " local " << k.project.bpm_local << " hostTempo " << k.hostTempo.load()
                                        << " genre " << k.project.genre << " status " << k.statusText;
    }
    EXPECT_EQ(k.CurrentGenreTitle(), "Tech House");

    // A 12-step take in a 16-step genre.
    const km::Loop before = k.project;
    k.tapGrid.stepsPerBar = 12;
    k.BuildFromTaps();
    EXPECT_EQ(k.statusText, "Your taps are in bars of 12 16ths, Tech House in bars of 16.");
    EXPECT_EQ(k.project, before);
}

}  // namespace
