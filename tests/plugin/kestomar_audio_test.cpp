#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <lv2/atom/forge.h>
#include <lv2/time/time.h>

#include "engine/allocation_counter.h"
#include "engine/lock_counter.h"
#include "lv2_host.h"
#include "platform/host/host_driver.h"
#include "platform/lv2/lv2_time.h"
#include "plugin/kestomar.h"
#include "support/ardour_positions.h"
#include "support/build_tree.h"
#include "support/editing_instrument.h"
#include "support/hosted_instrument.h"
#include "support/instrument_loops.h"
#include "support/ramping_host.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

// The instrument in the fake host with a render state made here: a loop of `length` beats at
// 120 BPM, 48 kHz, 512-frame blocks. The instrument's folders point into a temporary folder.
class AudioRig {
public:
    explicit AudioRig(platform::ApiKind api = platform::ApiKind::Lv2) {
        for (const char* name : kAudioRigVars) {
            const char* old = std::getenv(name);
            saved_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
            setenv(name, (dir_ / name).c_str(), 1);
        }
        platform::HostDriver::Setup setup;
        setup.api = api;
        driver = std::make_unique<platform::HostDriver>(
            std::make_unique<Kestomar>([this] { return now; }, [] { return 1.8e9; }), setup);
        k = &driver->pluginAs<Kestomar>();
    }
    ~AudioRig() {
        driver.reset();
        for (std::size_t i = 0; i < std::size(kAudioRigVars); ++i) {
            if (saved_[i])
                setenv(kAudioRigVars[i], saved_[i]->c_str(), 1);
            else
                unsetenv(kAudioRigVars[i]);
        }
    }

    km::HitEvent hit(double beat, std::uint8_t note, std::int32_t part = 0) const {
        km::HitEvent h;
        h.beat = beat;
        h.left = h.right = sound.data();
        h.frames = static_cast<std::int32_t>(sound.size());
        h.rate = 48000.0;
        h.gainLeft = h.gainRight = 1.0f;
        h.part = part;
        h.midiNote = note;
        h.midiVelocity = 100;
        return h;
    }
    // A hit whose sound (a second long) leads 0.25 s into its beat: its note waits for the beat.
    km::HitEvent leadingHit(double beat, std::uint8_t note, std::int32_t part = 0) const {
        km::HitEvent h = hit(beat, note, part);
        h.left = h.right = longSound.data();
        h.frames = static_cast<std::int32_t>(longSound.size());
        h.leadSeconds = 0.25f;
        h.offsetSeconds = -0.25f;
        return h;
    }
    // Renders a block of 512 frames at `time`: each note-on's note and its offset in the block.
    std::vector<std::pair<std::uint8_t, std::int32_t>> blockNoteOns(const platform::TimeInfo& time) {
        std::vector<float> left(512), right(512);
        float* outs[] = {left.data(), right.data()};
        k->setTimeInfo(time);
        k->RenderBlock(outs, 512);
        std::vector<std::pair<std::uint8_t, std::int32_t>> ons;
        for (const platform::MidiMessage& m : k->midiOut())
            if ((m.status & 0xF0) == 0x90 && m.data2 > 0) ons.emplace_back(m.data1, m.offset);
        k->midiOut().clear();
        return ons;
    }
    void publish(std::vector<km::HitEvent> hits, double length = 4.0, float bpm = 120.0f, bool sameHits = false) {
        auto state = std::make_unique<km::RenderState>();
        state->hits = std::move(hits);
        state->lengthBeats = length;
        state->bpm = bpm;
        state->noteTable[36] = hit(0.0, 36);
        k->renderHandover.publish(std::move(state), sameHits);
    }
    // Note-on frames by note, and whether every note-on got its note-off 2880 frames later.
    std::vector<std::int64_t> noteOnFrames(bool* offsetsRight = nullptr) {
        std::vector<std::int64_t> ons;
        std::map<int, std::vector<std::int64_t>> open;
        bool right = true;
        for (const auto& m : driver->takeMidiOut()) {
            if (m.message.status == 0x90) {
                ons.push_back(m.frame);
                open[m.message.data1].push_back(m.frame);
            } else if (m.message.status == 0x80) {
                auto& list = open[m.message.data1];
                if (list.empty() || m.frame != list.front() + 2880) right = false;
                if (!list.empty()) list.erase(list.begin());
            }
        }
        for (auto& [note, list] : open) right = right && list.empty();
        if (offsetsRight) *offsetsRight = right;
        return ons;
    }

    static constexpr const char* kAudioRigVars[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR",
                                                    "KM_SYSTEM_DATA_DIR"};
    kmtest::TempDir dir_{"km_audio"};
    std::vector<std::optional<std::string>> saved_;
    double now = 1000.0;
    std::vector<float> sound = std::vector<float>(4800, 0.25f);
    std::vector<float> longSound = std::vector<float>(48000, 0.25f);
    std::unique_ptr<platform::HostDriver> driver;
    Kestomar* k = nullptr;
};

platform::TimeInfo runningAt(double ppq, double tempo = 120.0) {
    platform::TimeInfo t;
    t.tempo = tempo;
    t.ppqPosition = ppq;
    t.transportRunning = true;
    return t;
}

std::vector<std::int64_t> beatFrames(std::initializer_list<std::int64_t> frames) { return frames; }

TEST(KestomarAudio, HostTransportPlaysEveryHitOnceAcrossWrapsJumpsPausesAndTempoChanges) {
    struct Case {
        const char* name;
        void (*script)(platform::TransportScript&);
        std::vector<std::int64_t> expected;
    };
    // One beat is 24000 frames; hits lie on beats 0..3 of a 4-beat loop.
    const Case cases[] = {
        {"continuous", [](platform::TransportScript&) {},
         beatFrames({0, 24000, 48000, 72000, 96000, 120000, 144000, 168000})},
        {"host loop wraps to its start", [](platform::TransportScript& s) { s.jumpAt(96000, 0.0); },
         beatFrames({0, 24000, 48000, 72000, 96000, 120000, 144000, 168000})},
        {"jump forward", [](platform::TransportScript& s) { s.jumpAt(30000, 2.75); },
         beatFrames({0, 24000, 36000, 60000, 84000, 108000, 132000, 156000, 180000})},
        {"tempo halves", [](platform::TransportScript& s) { s.tempoAt(48000, 60.0); },
         beatFrames({0, 24000, 48000, 96000, 144000})},
        {"stop and start", [](platform::TransportScript& s) { s.stopAt(30000), s.startAt(60000); },
         beatFrames({0, 24000, 78000, 102000, 126000, 150000, 174000})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioRig rig;
        rig.publish({rig.hit(0, 36), rig.hit(1, 38), rig.hit(2, 36), rig.hit(3, 38)});
        platform::TransportScript script(runningAt(0.0), 48000.0);
        c.script(script);
        rig.driver->setTransport(script);
        rig.driver->process(192000);
        rig.driver->process(4000);  // the last note-offs
        bool offsRight = false;
        auto ons = rig.noteOnFrames(&offsRight);
        std::erase_if(ons, [](std::int64_t f) { return f >= 192000; });
        EXPECT_EQ(ons, c.expected);
        EXPECT_TRUE(offsRight) << "every note-off 60 ms after its note-on";
    }
}

// At 150 BPM every second beat falls on a block's first frame (19200 frames a beat, 512 a block),
// where the host's position rounds either side of the beat: each hit still plays once.
TEST(KestomarAudio, HitsOnBlockBoundariesPlayOnceWhereverThePositionRounds) {
    AudioRig rig;
    rig.publish({rig.hit(0, 36), rig.hit(1, 38), rig.hit(2, 36), rig.hit(3, 38)}, 4.0, 150.0f);
    rig.driver->setTransport(platform::TransportScript(runningAt(0.0, 150.0), 48000.0));
    constexpr int kBeats = 64;
    rig.driver->process(kBeats * 19200);
    rig.driver->process(4000);  // the last note-offs
    bool offsRight = false;
    auto ons = rig.noteOnFrames(&offsRight);
    std::erase_if(ons, [](std::int64_t f) { return f >= kBeats * 19200; });
    ASSERT_EQ(ons.size(), std::size_t(kBeats));
    for (int beat = 0; beat < kBeats; ++beat)
        EXPECT_LE(std::llabs(ons[std::size_t(beat)] - beat * 19200), 1) << "beat " << beat;
    EXPECT_TRUE(offsRight);
}

// A note goes out on the frame its moment falls on, whatever frame its sound starts on: the sound's
// frame and its lead rounded apart put it a frame early or late (beat 1 lies at frame 24000, well
// inside a block).
TEST(KestomarAudio, ANoteGoesOutOnTheFrameItsMomentFallsOn) {
    struct Case {
        double leadFrames, momentFrames;  // past beat 1
        std::int64_t expected;
    };
    const Case cases[] = {{0.4, 0.2, 24000}, {0.6, 0.8, 24000}, {0.4, -0.3, 23999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leadFrames);
        AudioRig rig;
        km::HitEvent h = rig.hit(1.0, 40);
        h.leadSeconds = static_cast<float>(c.leadFrames / 48000.0);
        h.offsetSeconds = static_cast<float>((c.momentFrames - c.leadFrames) / 48000.0);
        rig.publish({h});
        rig.driver->setTransport(platform::TransportScript(runningAt(0.0), 48000.0));
        rig.driver->process(30000);
        EXPECT_EQ(rig.noteOnFrames(), beatFrames({c.expected}));
    }
}

TEST(KestomarAudio, SoundWithALeadStartsOnceAndPartWayAfterAJump) {
    // A reverse sound: its beat is 1, its sound starts 0.25 s (half a beat) before.
    const auto reverseHit = [](AudioRig& rig, const std::vector<float>& longSound) {
        km::HitEvent h = rig.hit(1.0, 40);
        h.left = h.right = longSound.data();
        h.frames = static_cast<std::int32_t>(longSound.size());
        h.leadSeconds = 0.25f;
        h.offsetSeconds = -0.25f;
        return h;
    };
    const std::vector<float> longSound(48000, 0.25f);
    {
        AudioRig rig;
        rig.publish({reverseHit(rig, longSound)});
        rig.driver->setTransport(platform::TransportScript(runningAt(0.0), 48000.0));
        rig.driver->process(30000);
        // Started in the block holding beat 0.5; its note goes out on beat 1, in a later block.
        bool offsRight = false;
        rig.driver->process(4000);
        EXPECT_EQ(rig.noteOnFrames(&offsRight), beatFrames({24000}));
        EXPECT_TRUE(offsRight);
    }
    {
        AudioRig rig;
        rig.publish({reverseHit(rig, longSound)});
        rig.driver->setTransport(platform::TransportScript(runningAt(0.99), 48000.0));
        rig.driver->process(512);
        // 0.49 beats late: 0.245 s into the sound at frame 0, its note 240 frames on, at beat 1.
        EXPECT_EQ(rig.noteOnFrames(), beatFrames({240}));
        EXPECT_DOUBLE_EQ(rig.k->voicePool.voices[0].position, 0.245 * 48000.0 + 512.0);
    }
}

TEST(KestomarAudio, EarlyHitsAtEveryWrapAndPositionsATickOff) {
    // A hit on beat 0 that sounds early (nudged 10 ms early, or a reverse clap's 0.25 s lead) starts
    // in the block before each wrap, whether the host plays on or loops back to 0. A position a
    // host's tick (1/192 beat) from the expected one is no jump, so a hit already started is not
    // started again; 1/80 beat off is a jump, and a hit whose beat lies ahead but whose moment (it
    // was nudged early) lies before where the transport jumped to is not started again either.
    struct Case {
        const char* name;
        double beat;
        float nudgeSeconds, leadSeconds;
        void (*script)(platform::TransportScript&);
        std::int64_t frames;
        std::vector<std::int64_t> expected;
    };
    const auto loopsBack = [](platform::TransportScript& s) { s.jumpAt(96000, 0.0); };
    const Case cases[] = {
        {"nudged early, the host plays on", 0.0, -0.01f, 0.0f, [](platform::TransportScript&) {}, 100000,
         beatFrames({0, 95520})},
        {"nudged early, the host loops back", 0.0, -0.01f, 0.0f, loopsBack, 100000, beatFrames({0, 95520})},
        {"a lead, the host loops back", 0.0, 0.0f, 0.25f, loopsBack, 100000, beatFrames({0, 96000})},
        {"a tick of 1/192 beat off", 1.0, -0.01f, 0.0f,
         [](platform::TransportScript& s) { s.placeAt(23600, 23600.0 / 24000.0 + 1.0 / 192.0); }, 30000,
         beatFrames({23520})},
        {"1/80 beat off", 1.0, -0.01f, 0.0f,
         [](platform::TransportScript& s) { s.jumpAt(23600, 23600.0 / 24000.0 + 1.0 / 80.0); }, 30000,
         beatFrames({23520})},
    };
    const std::vector<float> longSound(48000, 0.25f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioRig rig;
        km::HitEvent h = rig.hit(c.beat, 39);
        h.left = h.right = longSound.data();
        h.frames = static_cast<std::int32_t>(longSound.size());
        h.leadSeconds = c.leadSeconds;
        h.offsetSeconds = c.nudgeSeconds - c.leadSeconds;
        rig.publish({h});
        platform::TransportScript script(runningAt(0.0), 48000.0);
        c.script(script);
        rig.driver->setTransport(script);
        rig.driver->process(static_cast<int>(c.frames));
        rig.driver->process(4000);  // the last note-offs
        bool offsRight = false;
        auto ons = rig.noteOnFrames(&offsRight);
        std::erase_if(ons, [&](std::int64_t f) { return f >= c.frames; });
        EXPECT_EQ(ons, c.expected);
        EXPECT_TRUE(offsRight) << "every note-off 60 ms after its note-on";
    }
}

// A host looping the first half of an eight-beat loop jumps back before beat 4. A sound on beat 4
// that leads into it (0.25 s) has already started when the host jumps: its note, still waiting for
// its moment, is never sent, and its sound fades out at the jump. The range's own hits play once.
TEST(KestomarAudio, AHostLoopRangeLeavesTheHitsItNeverReached) {
    AudioRig rig;
    const std::vector<float> longSound(48000, 0.25f);
    km::HitEvent past = rig.hit(4.0, 40, 1);
    past.left = past.right = longSound.data();
    past.frames = static_cast<std::int32_t>(longSound.size());
    past.leadSeconds = 0.25f;
    past.offsetSeconds = -0.25f;
    rig.publish({rig.hit(0.0, 36), past}, 8.0);
    platform::TransportScript script(runningAt(0.0), 48000.0);
    script.jumpAt(96000, 0.0);
    rig.driver->setTransport(script);
    const auto pastSounds = [&] {
        return std::count_if(rig.k->voicePool.voices.begin(), rig.k->voicePool.voices.end(),
                             [](const km::Voice& v) { return v.active && v.lane == 1; });
    };
    rig.driver->process(96000);
    EXPECT_EQ(pastSounds(), 1) << "beat 4's sound leads into it before the jump";
    rig.driver->process(2048);
    EXPECT_EQ(pastSounds(), 0) << "faded out after the jump";
    rig.driver->process(4000);  // the last note-offs
    bool offsRight = false;
    EXPECT_EQ(rig.noteOnFrames(&offsRight), beatFrames({0, 96000}));
    EXPECT_TRUE(offsRight);
}

TEST(KestomarAudio, PreviewLowersThePartsUntilItEnds) {
    AudioRig rig;
    rig.publish({rig.hit(0, 36)});
    rig.driver->setTransport(platform::TransportScript(runningAt(0.0), 48000.0));
    rig.driver->setCapture(true);
    const std::vector<float> silentPreview(1000, 0.0f);
    rig.k->previewSlots.fill(1, km::PreviewSlot{silentPreview.data(), silentPreview.data(), 1000, 48000.0, 1.0f});
    rig.k->previewCounter.fetch_add(1);
    rig.driver->process(2048);
    const auto& left = rig.driver->captured(0);
    // The part plays at 0.18 of its level while the 1000-frame preview lasts, then in full.
    EXPECT_NEAR(left[500] / left[1500], 0.18f, 1e-4f);
    EXPECT_FALSE(rig.k->previewActive.load());
}

TEST(KestomarAudio, VolumeScalesTheOutputAndSilencesAtMinusSixty) {
    const auto levelAt = [](double db) {
        AudioRig rig;
        rig.k->param(Kestomar::kParamVolume)->set(db);
        rig.publish({rig.hit(0, 36)});
        rig.driver->setTransport(platform::TransportScript(runningAt(0.0), 48000.0));
        rig.driver->setCapture(true);
        rig.driver->process(1024);
        return rig.driver->captured(0)[700];
    };
    const float full = levelAt(0.0);
    EXPECT_GT(full, 0.0f);
    EXPECT_NEAR(levelAt(-20.0) / full, 0.1f, 1e-5f);
    EXPECT_EQ(levelAt(-60.0), 0.0f);
}

TEST(KestomarAudio, OwnClockInTheStandaloneProgramPlaysEachHitOnce) {
    AudioRig rig(platform::ApiKind::Standalone);
    rig.publish({rig.hit(0, 36), rig.hit(1.5, 38)});
    rig.driver->setCapture(true);
    rig.k->ownPlay.store(true);
    rig.driver->process(96000 * 3);
    // No MIDI notes in the standalone program, but the sound starts at each hit.
    EXPECT_TRUE(rig.driver->takeMidiOut().empty());
    const auto& left = rig.driver->captured(0);
    std::vector<std::int64_t> starts;
    for (std::size_t f = 0; f < left.size(); ++f)
        if (left[f] != 0.0f && (f == 0 || left[f - 1] == 0.0f)) starts.push_back(static_cast<std::int64_t>(f));
    // The own clock sums the beats of every block, so a hit may land one frame early.
    const auto expected = beatFrames({0, 36000, 96000, 132000, 192000, 228000});
    ASSERT_EQ(starts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(double(starts[i]), double(expected[i]), 1.0);
    EXPECT_EQ(rig.k->followingHost.load(), false);
}

TEST(KestomarAudio, OutputSwitchedOffAtItsFrameDropsLaterHits) {
    for (const auto& [offFrame, plays] : {std::pair{23852, false}, std::pair{24001, true}}) {
        AudioRig rig;
        rig.publish({rig.hit(1, 36)});  // frame 24000: offset 448 of its block
        rig.driver->setTransport(platform::TransportScript(runningAt(0.0), 48000.0));
        rig.driver->automate(offFrame, Kestomar::kParamOutput, 0.0);
        rig.driver->process(30000);
        EXPECT_EQ(rig.noteOnFrames().size(), plays ? 1u : 0u) << offFrame;
    }
}

TEST(KestomarAudio, NotesModePlaysTheNoteTableWithoutMidiAndGateModeFollowsHeldNotes) {
    {
        AudioRig rig;
        rig.k->playMode.store(Kestomar::kPlayNotes);
        rig.publish({rig.hit(0, 36)});
        rig.driver->setCapture(true);
        rig.driver->queueMidi(100, 0x90, 36, 127);
        rig.driver->process(1024);
        const auto& left = rig.driver->captured(0);
        EXPECT_EQ(left[99], 0.0f);
        EXPECT_GT(left[100], 0.0f);
        EXPECT_TRUE(rig.driver->takeMidiOut().empty());
        EXPECT_EQ(rig.k->lastNotesModeNote.load(), 36);
    }
    {
        AudioRig rig(platform::ApiKind::Standalone);  // DAW notes do nothing here
        rig.k->playMode.store(Kestomar::kPlayNotes);
        rig.publish({rig.hit(0, 36)});
        rig.driver->setCapture(true);
        rig.driver->queueMidi(100, 0x90, 36, 127);
        rig.driver->process(1024);
        for (float v : rig.driver->captured(0)) ASSERT_EQ(v, 0.0f);
    }
    {
        AudioRig rig;
        rig.k->playMode.store(Kestomar::kPlayGate);
        rig.publish({rig.hit(0, 36), rig.hit(1, 38), rig.hit(2, 36)});
        rig.driver->setTransport(platform::TransportScript(runningAt(0.0), 48000.0));
        rig.driver->queueMidi(0, 0x90, 60, 100);
        rig.driver->queueMidi(30000, 0x80, 60, 0);
        rig.driver->process(60000);
        EXPECT_EQ(rig.noteOnFrames(), beatFrames({0, 24000}));
        EXPECT_FALSE(rig.k->hostNoteHeld.load());
    }
}

TEST(KestomarAudio, FullNoteOffListLeavesNoNoteHanging) {
    AudioRig rig;
    std::vector<km::HitEvent> hits;
    for (int i = 0; i < 200; ++i) hits.push_back(rig.hit(0.0, static_cast<std::uint8_t>(i % 128), i % 32));
    rig.publish(std::move(hits));
    rig.driver->setTransport(platform::TransportScript(runningAt(0.0), 48000.0));
    rig.driver->process(20000);
    int balance[128] = {};
    for (const auto& m : rig.driver->takeMidiOut()) {
        if (m.message.status == 0x90) ++balance[m.message.data1];
        if (m.message.status == 0x80) --balance[m.message.data1];
        ASSERT_GE(balance[m.message.data1], 0);
    }
    for (int b : balance) EXPECT_EQ(b, 0);
}

TEST(KestomarAudio, ZeroFrameBlockStartsNothingAndVoicesAreStolenAtNinetySix) {
    AudioRig rig;
    std::vector<km::HitEvent> hits;
    for (int i = 0; i < 97; ++i) hits.push_back(rig.hit(0.0, 36, -1));
    rig.publish(std::move(hits));
    rig.driver->setTransport(platform::TransportScript(runningAt(0.0), 48000.0));
    rig.driver->process(0);
    EXPECT_EQ(rig.k->voicePool.activeCount(), 0);
    EXPECT_TRUE(rig.driver->takeMidiOut().empty());
    rig.driver->process(512);
    EXPECT_EQ(rig.k->voicePool.activeCount(), km::kVoiceCount);
    EXPECT_EQ(rig.k->voicePool.counter, 97u);
}

// ORLO at the first start sounds the same whether the loop came a block before it or with it (a
// host that runs its blocks while the library loads, and starts as soon as the plug-in is ready):
// the start clears the effect as the block's loop has it, on, not as the block before had it.
TEST(KestomarAudio, TheFirstStartSoundsAlikeWhetherTheLoopCameABlockBeforeOrWithIt) {
    std::vector<float> rendered[2];
    for (const bool loopBefore : {true, false}) {
        AudioRig rig;
        rig.k->param(Kestomar::kParamOrlo)->set(60.0);
        for (std::size_t i = 0; i < rig.sound.size(); ++i) rig.sound[i] = 0.4f * float(std::sin(0.01 * double(i)));
        const auto publish = [&] {
            auto state = std::make_unique<km::RenderState>();
            state->hits = {rig.hit(0.0, 36), rig.hit(1.0, 38)};
            state->lengthBeats = 4.0;
            state->bpm = 120.0f;
            state->masterOn = true;
            rig.k->renderHandover.publish(std::move(state));
        };
        rig.driver->process(0);  // no loop yet
        if (loopBefore) {
            publish();
            rig.driver->process(0);
        }
        rig.driver->setTransport(platform::TransportScript(runningAt(0.0), 48000.0));
        if (!loopBefore) publish();
        rig.driver->setCapture(true);
        rig.driver->process(4 * 512);
        rendered[loopBefore ? 0 : 1] = rig.driver->captured(0);
    }
    ASSERT_EQ(rendered[0].size(), rendered[1].size());
    EXPECT_TRUE(std::any_of(rendered[0].begin(), rendered[0].end(), [](float v) { return std::fabs(v) > 0.05f; }));
    for (std::size_t f = 0; f < rendered[0].size(); ++f) ASSERT_EQ(rendered[0][f], rendered[1][f]) << "frame " << f;
}

TEST(KestomarAudio, PauseCutsThePartsAndFlushesNoteOffs) {
    AudioRig rig;
    rig.publish({rig.hit(0, 36)});
    rig.driver->setTransport(platform::TransportScript(runningAt(0.0), 48000.0));
    rig.driver->process(512);
    EXPECT_EQ(rig.k->voicePool.activeCount(), 1);
    EXPECT_EQ(rig.k->pendingNoteOffs.size(), 1);
    rig.now += 0.6;
    rig.driver->process(512);
    EXPECT_EQ(rig.k->voicePool.activeCount(), 0);
    EXPECT_EQ(rig.k->pendingNoteOffs.size(), 0);
}

TEST(KestomarAudio, ResetWaitsForTheRunningBlockAndSilencesTheNextOnes) {
    AudioRig rig;
    rig.k->renderHandover.beginBlock();  // a block in progress
    std::atomic<bool> done{false};
    std::thread reset([&] {
        rig.k->ResetAudio();
        done.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(done.load());
    EXPECT_EQ(rig.k->audioHold.load(), 1);
    rig.k->renderHandover.endBlock();
    reset.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(rig.k->audioHold.load(), 0);
}

TEST(KestomarAudio, LockCounterSeesTheLocksOfThisThread) {
    std::mutex mutex;
    kmtest::LockCounter counter;
    { const std::lock_guard<std::mutex> hold(mutex); }
    EXPECT_EQ(counter.count(), 1u);
}

// A busy loop of 12 parts with per-part PUMP on eleven of them, reverb sends and ORLO on; then the
// same with global PUMP, and DAW-note ducking in Notes mode.
TEST(KestomarAudio, BusyLoopBlocksWithPumpReverbAndOrloAllocateAndLockNothing) {
    AudioRig rig;
    std::vector<km::HitEvent> hits;
    for (int i = 0; i < 64; ++i) {
        km::HitEvent h = rig.hit(i * 0.25, static_cast<std::uint8_t>(36 + i % 12), i % 12);
        h.maxVoices = 3;
        h.choke = static_cast<std::uint8_t>(i % 3);
        h.reverbSend = 0.3f;
        hits.push_back(h);
    }
    const auto publishWith = [&](bool perPart, bool globalPump) {
        auto state = std::make_unique<km::RenderState>();
        state->hits = hits;
        state->lengthBeats = 16.0;
        state->masterOn = true;
        state->noteTable[36] = rig.hit(0.0, 36, 0);
        state->noteTable[36].isKick = true;
        state->noteTable[38] = rig.hit(0.0, 38, 2);
        for (int part = 1; perPart && part < 12; ++part) {
            km::DuckLane& lane = state->lanes[static_cast<std::size_t>(part)];
            lane.on = true;
            lane.triggers = {0.0, 1.0, 2.0, 3.5, 4.0, 5.0, 6.0, 7.0, 8.0, 12.0};
            lane.depth = 0.7f;
            lane.curve = part % 3;
            lane.shape = part % 2;
            lane.source = part % 4 == 0 ? 1 : 0;
            lane.phase = 0.1f;
        }
        state->anyLaneOn = perPart;
        if (globalPump) {
            state->pumpAmount = 80;
            state->kickBeats = {0.0, 1.0, 2.0, 3.0, 4.5, 8.0, 12.0};
            for (km::HitEvent& h : state->hits) h.globalDuck = h.part != 0;
        }
        rig.k->renderHandover.publish(std::move(state));
    };
    rig.k->param(Kestomar::kParamOrlo)->set(70.0);
    std::vector<float> left(512), right(512);
    float* outs[] = {left.data(), right.data()};
    platform::TimeInfo time = runningAt(0.0);
    const auto run = [&](int blocks, std::uint64_t& allocations, std::uint64_t& locks) {
        kmtest::AllocationCounter allocationCounter;
        kmtest::LockCounter lockCounter;
        for (int block = 0; block < blocks; ++block) {
            rig.k->setTimeInfo(time);
            if (block % 50 == 25) rig.k->ReceiveMidi(platform::MidiMessage{10, 0x90, 36, 90});
            if (block % 50 == 30) rig.k->ReceiveMidi(platform::MidiMessage{10, 0x90, 38, 90});
            rig.k->RenderBlock(outs, 512);
            rig.k->midiOut().clear();
            time = platform::timeInfoAfter(time, 512, 48000.0);
        }
        allocations = allocationCounter.count();
        locks = lockCounter.count();
    };
    struct Stage {
        const char* name;
        bool perPart, globalPump;
        std::int32_t mode;
    };
    const Stage stages[] = {{"per-part PUMP, Gate mode", true, false, Kestomar::kPlayGate},
                            {"global PUMP, Loop mode", false, true, Kestomar::kPlayLoop},
                            {"DAW notes duck the lanes", true, false, Kestomar::kPlayNotes}};
    rig.k->ReceiveMidi(platform::MidiMessage{0, 0x90, 60, 100});
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.name);
        publishWith(stage.perPart, stage.globalPump);
        rig.k->playMode.store(stage.mode);
        std::uint64_t allocations = 0, locks = 0;
        run(1000, allocations, locks);
        EXPECT_EQ(allocations, 0u);
        EXPECT_EQ(locks, 0u);
        EXPECT_GT(rig.k->mixBus.takeOutputMeter(), 0.0f);
    }
    EXPECT_TRUE(rig.k->masterEffect.isActive());
}

TEST(KestomarAudio, RecordingWritesBlockAliveAndEnergyEvents) {
    AudioRig rig;
    rig.publish({rig.hit(0, 36), rig.hit(2, 38)});
    rig.k->hostDiagnostics.store(true);
    rig.driver->setTransport(platform::TransportScript(runningAt(0.0), 48000.0));
    for (int i = 0; i < 120; ++i) {
        rig.driver->process(512);
        rig.now += 512.0 / 48000.0;
    }
    rig.k->DrainDiagnostics();
    int blocks = 0, alive = 0, energy = 0;
    for (const std::string& line : rig.k->diagLog) {
        blocks += line.find(" block ") != std::string::npos;
        alive += line.find(" alive ") != std::string::npos;
        energy += line.find(" energy ") != std::string::npos;
    }
    // A block event when something changed (the first block), one alive a second, an energy
    // line once 0.1 s of audio has gathered (4800 frames: every 10 blocks, 5120 frames).
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(energy, 12);
    const auto first = std::find_if(rig.k->diagLog.begin(), rig.k->diagLog.end(),
                                    [](const std::string& l) { return l.find(" energy ") != std::string::npos; });
    ASSERT_NE(first, rig.k->diagLog.end());
    EXPECT_NE(first->find("(107 ms)"), std::string::npos) << *first;
}

}  // namespace
namespace {

// A host whose positions run half a frame further ahead of the instrument's count each block, then
// jump back, just after the moment of a sound that leads into beat 4 (its sound started half a
// beat before): the moment went by where the host's positions put it, its note went out, and its
// sound plays on past the jump. Had the sound's moment stayed where the count put it (94 frames
// later by then), the jump would have cut it as one never reached.
// The host stops 10 ms before the beat of a hit whose sound leads into it (its sound began, its
// note waits for the beat), and starts again from there once that beat's frame has gone by, as
// JACK passes through a stop at every locate: no note-on goes out while stopped, and after the
// start the hit is chased once, its note on its beat.
TEST(KestomarAudio, AStopDropsTheNotesOfSoundsThatHaveNotReachedTheirBeat) {
    AudioRig rig;
    rig.publish({rig.leadingHit(1.0, 40)});
    platform::TransportScript script(runningAt(0.0), 48000.0);
    constexpr std::int64_t kStop = 24000 - 480, kStart = 48000;
    ASSERT_TRUE(script.stopAt(kStop));
    ASSERT_TRUE(script.startAt(kStart));
    rig.driver->setTransport(script);
    rig.driver->process(kStart + 4096);
    rig.driver->process(4000);  // the last note-offs
    bool offsRight = false;
    EXPECT_EQ(rig.noteOnFrames(&offsRight), beatFrames({kStart + 480}));
    EXPECT_TRUE(offsRight);
}

TEST(KestomarAudio, ASoundsMomentMovesWithTheHostsDrift) {
    AudioRig rig;
    rig.publish({rig.leadingHit(4.0, 40, 1)}, 8.0);
    constexpr double kPerFrame = 120.0 / 60.0 / 48000.0, kAhead = 0.5;
    constexpr std::int64_t kJump = 96058;
    platform::TransportScript script(runningAt(0.0), 48000.0);
    std::int64_t at = 512;
    for (int k = 1; at < kJump; ++k, at += 512) ASSERT_TRUE(script.placeAt(at, (double(at) + k * kAhead) * kPerFrame));
    ASSERT_TRUE(script.jumpAt(kJump, 0.0));
    rig.driver->setTransport(script);
    rig.driver->process(int(kJump));
    rig.driver->process(600);
    // Where the host's positions put beat 4: 96000 / (1 + 0.5 / 512), not held back for the drift.
    EXPECT_EQ(rig.noteOnFrames(), beatFrames({95906}));
    EXPECT_EQ(std::count_if(rig.k->voicePool.voices.begin(), rig.k->voicePool.voices.end(),
                            [](const km::Voice& v) { return v.active && v.releaseCount == -1 && v.lane == 1; }),
              1)
        << "its sound plays on";
}

}  // namespace
namespace {

// A hit whose long sound leads 0.25 s (half a beat) into beat 2, and a kick on beat 1 nudged 10 ms
// early: where they play as the host's transport moves.
struct LeadRig {
    AudioRig rig;
    LeadRig() {
        const km::HitEvent lead = rig.leadingHit(2.0, 40, 1);
        km::HitEvent early = rig.hit(1.0, 36, 0);
        early.offsetSeconds = -0.01f;
        rig.publish({early, lead}, 8.0);
    }
    // The note-ons of `note`, after half a second more and the last note-offs.
    std::vector<std::int64_t> notesOf(int note) {
        rig.driver->process(24000);
        std::vector<std::int64_t> out;
        for (const auto& m : rig.driver->takeMidiOut())
            if (m.message.status == 0x90 && m.message.data1 == note) out.push_back(m.frame);
        return out;
    }
    int voicesOf(std::int32_t lane) {
        return int(std::count_if(rig.k->voicePool.voices.begin(), rig.k->voicePool.voices.end(),
                                 [&](const km::Voice& v) { return v.active && v.releaseCount == -1 && v.lane == lane; }));
    }
};

// The count read anew back at beat 1.6 while a sound leads into its beat 2 (its sound began at 1.5):
// the same pass (the host did not jump), so the ledger holds it: it is neither started again
// part-way nor sent twice, its note going out on its beat as the count now has it. A jump there is
// a new pass: the sound is released and started anew part-way, its note on its beat in the new pass.
TEST(KestomarAudio, ACountReadAnewNeverSoundsAHitOfThePassAgain) {
    struct Row {
        const char* what;
        bool (platform::TransportScript::*move)(std::int64_t, double);
        std::vector<std::int64_t> notes;
    };
    const Row rows[] = {{"read anew", &platform::TransportScript::placeAt, beatFrames({42000 + 9600})},
                        {"a jump", &platform::TransportScript::jumpAt, beatFrames({42000 + 9600})}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LeadRig lead;
        platform::TransportScript script(runningAt(0.0), 48000.0);
        ASSERT_TRUE((script.*row.move)(42000, 1.6));
        lead.rig.driver->setTransport(script);
        lead.rig.driver->process(42000 + 512);
        EXPECT_EQ(lead.voicesOf(1), 1);
        EXPECT_EQ(lead.notesOf(40), row.notes);
    }
}

// A sound leading half a beat into beat 1 starts in the first block, its note waiting for the beat; the
// next block leaps back before the sound's start, a new pass (a leap without time:frame another count
// leads to), and the one after shows it was the count read anew: the first pass goes on with what
// sounded in it. The leap dropped the note, so the hit is owed: it sounds once, its note on its beat.
TEST(KestomarAudio, ANoteWaitingAtAJumpTakenBackGoesOutOnce) {
    AudioRig rig;
    rig.publish({rig.leadingHit(1.0, 40)});
    const double perBlock = 512 * 2.0 / 48000.0;  // beats at 120 a minute
    std::vector<std::int64_t> ons;
    for (int b = 0; b < 100; ++b) {
        platform::TimeInfo t = runningAt(0.49 + b * perBlock);
        t.pass = b == 1 ? 2 : 1;
        t.reading = b < 2 ? 0 : 1;
        if (b == 1) t.ppqPosition = 0.4;
        for (const auto& [note, at] : rig.blockNoteOns(t))
            ons.push_back(b * 512 + at);
    }
    EXPECT_EQ(ons, beatFrames({12240}));
}

// A guess at four times the host's tempo from beat 0 sounds a hit leading half a beat into beat 1;
// a leap back to beat 0.6 (a new pass) starts its sound again part-way, its note waiting for the
// beat; the next block takes the leap back and reads the count anew another way at beat 0.62, the
// pass begun at 0 (the host tells its place as it rolls). The note the leap left waiting was that
// reading's guess: the hit the count read anew owes goes out once, on its beat.
TEST(KestomarAudio, ANoteALeapLeftWaitingIsDroppedWhenTheCountReadAnewTakesItBack) {
    AudioRig rig;
    rig.publish({rig.leadingHit(1.0, 40)}, 8.0);
    const double perBlock = 512 * 2.0 / 48000.0;  // beats at 120 a minute
    constexpr int kLeap = 14;                     // the guess has reached beat 1.19
    std::vector<std::int64_t> ons;
    for (int b = 0; b < kLeap + 40; ++b) {
        platform::TimeInfo t = b < kLeap    ? runningAt(4.0 * perBlock * b, 480.0)
                               : b == kLeap ? runningAt(0.6, 480.0)
                                            : runningAt(0.62 + (b - kLeap - 1) * perBlock);
        t.pass = b == kLeap ? 2 : 1;
        t.reading = b <= kLeap ? 0 : 1;
        if (b == kLeap + 1) t.passFrom = 0.0, t.toldPlaceOnly = true;
        for (const auto& [note, at] : rig.blockNoteOns(t))
            if (b > kLeap) ons.push_back((b - kLeap - 1) * 512 + at);
    }
    EXPECT_EQ(ons, beatFrames({std::int64_t((1.0 - 0.62) * 24000 + 0.5)}));
}

// A guess at four times the host's tempo from beat `from` (reading 0), then, from block `reread`, the
// count read anew another way at the host's 120 a minute from beat 4.7, the pass begun at 0: the
// note-ons sent after the guess, by note, in frames from where the count was read anew.
std::map<int, std::vector<std::int64_t>> notesAfterAGuessReadAnew(AudioRig& rig, double from, int reread, int blocks) {
    const double perBlock = 512 * 2.0 / 48000.0;  // beats at 120 a minute
    std::map<int, std::vector<std::int64_t>> ons;
    for (int b = 0; b < reread + blocks; ++b) {
        const bool guess = b < reread;
        platform::TimeInfo t = guess ? runningAt(from + 4.0 * perBlock * b, 480.0) : runningAt(4.7 + (b - reread) * perBlock);
        t.pass = 1;
        t.reading = guess ? 0 : 1;
        if (b == reread) t.passFrom = 0.0;
        for (const auto& [note, at] : rig.blockNoteOns(t))
            if (!guess) ons[note].push_back((b - reread) * 512 + at);
    }
    return ons;
}

// A guess at four times the host's tempo from a start at beat 4 sounds the hit at beat 4.5; the count
// read anew another way puts the host back at beat 4.2, the pass begun at 4. A later start's (the host
// rolled from beat 0 and stopped first) keeps what it sounded within a beat, as a later count does,
// where the host tells only its changes (it is read by the standard until one shows its count); where
// it tells its place as it rolls, the guess since that start owes it again. The first roll's guess owes
// again what it sounded early once the count is read past the beat its pass began in (the guess has
// run on to beat 5.7 and sounded the hit at 5.5; the host is at 5.2); read inside it, where the host
// tells only its changes, no count shows yet (the other fraction at another tempo leads there too),
// and the host may jump before one does: the guess keeps what it sounded.
TEST(KestomarAudio, OnlyTheFirstRollsGuessOwesWhatItSoundedEarlyWhereTheHostTellsOnlyItsChanges) {
    struct Row {
        const char* what;
        bool rolledBefore, toldPlaceOnly;
        std::vector<std::int64_t> want;  // frames from where the count was read anew
        double hitAt = 4.5, readAt = 4.2;
        int guessBlocks = 8;
    };
    const Row rows[] = {
        {"the first roll, read past its first beat", false, false, beatFrames({7200}), 5.5, 5.2, 20},
        {"the first roll, read inside its first beat, changes told", false, false, beatFrames({})},
        {"the first roll, read inside its first beat, places told", false, true, beatFrames({7200})},
        {"a later start, changes told", true, false, beatFrames({})},
        {"a later start, places told", true, true, beatFrames({7200})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        AudioRig rig;
        rig.publish({rig.hit(row.hitAt, 38)}, 8.0);
        const double perBlock = 512 * 2.0 / 48000.0;  // beats at 120 a minute
        constexpr int kStart = 4;
        const int reread = kStart + row.guessBlocks;  // 8: the guess has reached beat 4.68
        std::vector<std::int64_t> ons;
        for (int b = row.rolledBefore ? 0 : kStart; b < reread + 20; ++b) {
            platform::TimeInfo t = b < 2 ? runningAt(b * perBlock)
                                   : b < kStart ? platform::TimeInfo{}
                                   : b < reread ? runningAt(4.0 + 4.0 * perBlock * (b - kStart), 480.0)
                                                 : runningAt(row.readAt + (b - reread) * perBlock);
            t.pass = b < kStart ? 1 : 2;
            t.reading = b < reread ? 0 : 1;
            if (b == reread) t.passFrom = 4.0, t.toldPlaceOnly = row.toldPlaceOnly;
            for (const auto& [note, at] : rig.blockNoteOns(t))
                if (b >= reread) ons.push_back((b - reread) * 512 + at);
        }
        EXPECT_EQ(ons, row.want);
    }
}

// A guess at four times the host's tempo from a start at beat 4 sounds the hit at beat 5.5; a host
// that tells only its changes, without its frames, leaps (a new pass), and the next position takes the
// leap back and reads the count anew another way at beat 5.2, the pass begun at 4. The leap was one of
// the two positions that read it anew: landed inside the beat the pass began in, only one lies past
// its line, and that one alone may be the host's jump: the guess keeps what it sounded. Landed past
// the line, the count shows, and the first roll's guess owes again what it sounded early.
TEST(KestomarAudio, ACountReadAnewTakingBackALeapInsideTheFirstBeatKeepsWhatTheGuessSounded) {
    struct Row {
        double leapTo;
        std::vector<std::int64_t> want;  // frames from where the count was read anew
    };
    for (const Row& row : {Row{4.3, beatFrames({})}, Row{5.05, beatFrames({7200})}}) {
        SCOPED_TRACE(testing::Message() << "the leap to beat " << row.leapTo);
        AudioRig rig;
        rig.publish({rig.hit(5.5, 38)}, 8.0);
        const double perBlock = 512 * 2.0 / 48000.0;  // beats at 120 a minute
        constexpr int kLeap = 20;                      // the guess has reached beat 5.71
        std::vector<std::int64_t> ons;
        for (int b = 0; b < kLeap + 21; ++b) {
            platform::TimeInfo t = b < kLeap    ? runningAt(4.0 + 4.0 * perBlock * b, 480.0)
                                   : b == kLeap ? runningAt(row.leapTo, 480.0)
                                                : runningAt(5.2 + (b - kLeap - 1) * perBlock);
            t.pass = b == kLeap ? 3 : 2;
            t.reading = b <= kLeap ? 0 : 1;
            if (b == kLeap + 1) t.passFrom = 4.0;
            for (const auto& [note, at] : rig.blockNoteOns(t))
                if (b > kLeap) ons.push_back((b - kLeap - 1) * 512 + at);
        }
        EXPECT_EQ(ons, row.want);
    }
}

// A guess at four times the host's tempo runs through beat 5 of a loop of 8 twice (beats 5 and 13)
// and starts the sound leading into beat 21, its note waiting; the count read anew another way puts
// the host back at beat 4.7. What the guess sounded within a beat of there stays sounded, what lies
// further is owed again, and the note it left waiting is that reading's guess: each of beats 13
// and 21 goes out once, where the host's count reaches it.
TEST(KestomarAudio, ANoteAGuessLeftWaitingLeavesWhatItSoundedInTheLoopsBeforeAsTheCountReadAnewOwesIt) {
    AudioRig rig;
    rig.publish({rig.leadingHit(5.0, 40)}, 8.0);
    const auto ons = notesAfterAGuessReadAnew(rig, 0.0, 230, 800);  // the guess has reached beat 19.6
    ASSERT_EQ(ons.size(), 1u);
    EXPECT_EQ(ons.at(40), beatFrames({std::int64_t(8.3 * 24000), std::int64_t(16.3 * 24000)}));
}

// A guess at four times the host's tempo, begun at beat 2, runs on through four loops of 8 (to beat
// 30.6); the count read anew another way puts the host back at beat 4.7, the pass begun at 0. What
// the guess sounded within a beat of there (beats 4 and 5 of the first loop) stays sounded, however
// many loops it ran on since; what lies further is owed again: each of the later loops' hits goes
// out once, where the host's count reaches it.
TEST(KestomarAudio, ACountReadAnewBehindAGuessThatRanOnLoopsAheadSoundsEachHitOnce) {
    AudioRig rig;
    rig.publish({rig.hit(4.0, 38), rig.hit(5.0, 40)}, 8.0);
    auto ons = notesAfterAGuessReadAnew(rig, 2.0, 335, 1200);  // the guess has reached beat 30.6
    const auto at = [](double beat) { return std::int64_t((beat - 4.7) * 24000 + 0.5); };
    EXPECT_EQ(ons[38], beatFrames({at(12.0), at(20.0), at(28.0)}));
    EXPECT_EQ(ons[40], beatFrames({at(13.0), at(21.0), at(29.0)}));
}

// A guess at twice the host's tempo puts a hit nudged 40 ms late at beat 0.16, past where its count
// got to (0.085); the count read anew at the host's tempo puts it at 0.08, behind where it goes on
// from. Its moment went by between two blocks while its sound would still be heard: it sounds at
// once, late, once.
TEST(KestomarAudio, ACountReadAnewAtAnotherPaceSoundsANudgedHitItPassedOver) {
    AudioRig rig;
    km::HitEvent late = rig.hit(0.0, 38);
    late.offsetSeconds = 0.04f;
    rig.publish({late});
    std::vector<std::int64_t> ons;
    for (int b = 0; b < 40; ++b) {
        const bool guess = b < 2;
        platform::TimeInfo t = runningAt(guess ? b * 512 * 4.0 / 48000.0 : (b * 512 - 1024) * 2.0 / 48000.0 + 1024 * 4.0 / 48000.0,
                                         guess ? 240.0 : 120.0);
        t.reading = guess ? 0 : 1;
        for (const auto& [note, at] : rig.blockNoteOns(t))
            ons.push_back(b * 512 + at);
    }
    EXPECT_EQ(ons, beatFrames({1024}));
}

// A sound leading half a beat into beat 2 began, its note waiting for the beat, when the count is
// read anew further on (at the same pace) than the count had got to (1.8). The note's moment was
// passed over: it goes out at once while its sound, begun where the host went by beat 1.5, would still
// be heard (read anew at 3.2: 0.85 s of a second's sound); read anew at 3.6, that sound ended 50 ms
// ago, and the note goes out no more.
TEST(KestomarAudio, ANoteWaitingForAMomentACountReadAnewPassedOverGoesOutOnlyWhileItsSoundIsHeard) {
    struct Row {
        double readAt;
        std::vector<std::int64_t> want;  // frames from where the count was read anew
    };
    for (const Row& row : {Row{3.2, beatFrames({0})}, Row{3.6, beatFrames({})}}) {
        SCOPED_TRACE(testing::Message() << "read anew at beat " << row.readAt);
        AudioRig rig;
        rig.publish({rig.leadingHit(2.0, 40)}, 8.0);
        const double perBlock = 512 * 2.0 / 48000.0;  // beats at 120 a minute
        constexpr int kRead = 85;                      // the count has reached beat 1.8
        std::vector<std::int64_t> ons;
        for (int b = 0; b < kRead + 100; ++b) {
            platform::TimeInfo t = runningAt(b < kRead ? b * perBlock : row.readAt + (b - kRead) * perBlock);
            t.reading = b < kRead ? 0 : 1;
            for (const auto& [note, at] : rig.blockNoteOns(t))
                ons.push_back((b - kRead) * 512 + at);
        }
        EXPECT_EQ(ons, row.want);
    }
}

// The loop published again as it was, its tempo following the host's (the editor's timer does so
// whenever it runs, in whatever block): what sounded sounds no more, and a hit a count read anew in
// that block passed over, whose sound is still heard, goes out at once as it would have. (Taken for
// another loop, all the new ledger's hits before the block were held sounded: the note was lost.)
TEST(KestomarAudio, TheSameLoopPublishedAgainAtTheHostsTempoKeepsWhatSoundedAndWhatIsOwed) {
    struct Row {
        const char* what;
        double readAt;  // where the count read anew at block kRead puts the host (none: plays on)
        std::vector<std::int64_t> want;
    };
    constexpr int kRead = 85;  // the count has reached beat 1.8
    const Row rows[] = {{"playing on", -1.0, beatFrames({24000, 72000})},
                        {"a count read anew just past a long sound's beat", 3.2, beatFrames({24000, kRead * 512})}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        AudioRig rig;
        km::HitEvent longOne = rig.leadingHit(3.0, 40);  // its sound a second long, on its beat
        longOne.leadSeconds = longOne.offsetSeconds = 0.0f;
        const std::vector<km::HitEvent> hits = {rig.hit(1.0, 36), longOne};
        rig.publish(hits, 8.0);
        const double perBlock = 512 * 2.0 / 48000.0;  // beats at 120 a minute
        std::vector<std::int64_t> ons;
        for (int b = 0; b < 160; ++b) {
            if (b == kRead) rig.publish(hits, 8.0, 121.0f, true);
            const bool reread = row.readAt >= 0.0 && b >= kRead;
            platform::TimeInfo t = runningAt(reread ? row.readAt + (b - kRead) * perBlock : b * perBlock);
            t.reading = reread ? 1 : 0;
            for (const auto& [note, at] : rig.blockNoteOns(t))
                ons.push_back(b * 512 + at);
        }
        EXPECT_EQ(ons, row.want);
    }
}

// A quick stop and a start at the same place: a hit nudged early that sounded just before the stop
// is not chased again at the start (the pass goes on), and a sound whose note the stop dropped
// before its beat is heard once, its note on its beat.
TEST(KestomarAudio, AStopAndAStartAtTheSamePlaceSoundNothingTwice) {
    struct Row {
        const char* what;
        double stopAt;  // beats
        int note;
        std::vector<std::int64_t> want;  // frames from the start
    };
    const Row rows[] = {{"nudged early past the stop", 0.998, 36, beatFrames({24000 - 480})},
                        {"a lead cut before its beat", 1.75, 40, beatFrames({48000 + 12000})}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LeadRig lead;
        platform::TransportScript script(runningAt(0.0), 48000.0);
        const auto stop = std::int64_t(row.stopAt * 24000.0);
        ASSERT_TRUE(script.stopAt(stop));
        ASSERT_TRUE(script.startAt(stop + 12000));
        lead.rig.driver->setTransport(script);
        lead.rig.driver->process(int(stop + 12000 + 24000));
        EXPECT_EQ(lead.notesOf(row.note), row.want);
    }
}

// A host whose positions strayed 12 frames behind and back (a tick's rounding) has shown that a
// block's end may lie that far ahead, so a hit 10 frames before the end waits for the next block.
// The host stops there and starts again at the same place, as Ardour does when a stop lands just
// after a note: the pass goes on, so the waiting hit goes out once, at the start, 10 frames late.
// A start elsewhere is a jump, and the hit stays left out as at a range's end.
TEST(KestomarAudio, AHitWaitingAtAStopGoesOutWhenTheTransportStartsAgainWhereItStopped) {
    struct Row {
        const char* what;
        bool samePlace;
        std::vector<std::int64_t> want;
    };
    constexpr std::int64_t kStop = 24010, kStart = kStop + 12000;
    const Row rows[] = {{"started where it stopped", true, beatFrames({kStart})},
                        {"started elsewhere", false, beatFrames({kStart + 12000})}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        AudioRig rig;
        rig.publish({rig.hit(1.0, 40)});
        platform::TransportScript script(runningAt(0.0), 48000.0);
        constexpr double kPerFrame = 1.0 / 24000.0;
        ASSERT_TRUE(script.placeAt(20480, (20480 - 12) * kPerFrame));
        ASSERT_TRUE(script.placeAt(23552, 23552 * kPerFrame));
        ASSERT_TRUE(script.stopAt(kStop));
        if (row.samePlace) {
            ASSERT_TRUE(script.startAt(kStart));
        } else {
            ASSERT_TRUE(script.jumpAt(kStart - 1, 0.5));
            ASSERT_TRUE(script.startAt(kStart));
        }
        rig.driver->setTransport(script);
        rig.driver->process(int(kStart + 24000));
        EXPECT_EQ(rig.noteOnFrames(), row.want);
    }
}

// The waiting note of a sound leading into its beat never goes out once the host's transport no
// longer plays the loop: not when the host stops while the editor's own play carries on (another
// clock), nor when the host runs on but the loop it played is gone (an empty one came), not even
// once the loop is back: its start there chases the sound, its note once on its beat.
TEST(KestomarAudio, NoWaitingNoteGoesOutOnceTheHostNoLongerPlaysTheLoop) {
    for (const bool ownPlay : {true, false}) {
        SCOPED_TRACE(ownPlay ? "the host stops, own play carries on" : "the host runs on, the loop emptied");
        LeadRig lead;
        lead.rig.k->ownPlay.store(ownPlay);
        platform::TransportScript script(runningAt(0.0), 48000.0);
        if (ownPlay) {
            ASSERT_TRUE(script.stopAt(42000));
        }
        lead.rig.driver->setTransport(script);
        lead.rig.driver->process(42000);
        if (!ownPlay) {
            const std::vector<km::HitEvent> hits = lead.rig.k->renderHandover.current()->hits;
            lead.rig.publish({}, 8.0);
            lead.rig.driver->process(2048);
            lead.rig.publish(hits, 8.0);
        }
        std::vector<std::int64_t> notes = lead.notesOf(40);
        std::erase_if(notes, [](std::int64_t f) { return f < 42000; });
        EXPECT_EQ(notes, ownPlay ? beatFrames({}) : beatFrames({48000}));
    }
}

// At a speed other than 1 the loop's nudges and its sounds' leads are the timeline's seconds: at
// half speed a note goes out where the timeline reaches it, the lead's as well.
TEST(KestomarAudio, AtHalfSpeedEachNoteGoesOutWhereTheTimelineReachesIt) {
    LeadRig lead;
    platform::TimeInfo half = runningAt(0.0);
    half.speed = 0.5;
    lead.rig.driver->setTransport(platform::TransportScript(half, 48000.0));
    lead.rig.driver->process(48000 * 4 + 1000);
    EXPECT_EQ(lead.notesOf(40), beatFrames({96000})) << "beat 2 at half of 120 a minute";
    LeadRig nudged;
    nudged.rig.driver->setTransport(platform::TransportScript(half, 48000.0));
    nudged.rig.driver->process(48000 * 2);
    EXPECT_EQ(nudged.notesOf(36), beatFrames({48000 - 960})) << "10 ms of the timeline, 20 of the frames";
}

}  // namespace
namespace {

// A hit of a loop: its beat, its nudge (seconds), its note, and how far its sound leads into it.
struct LoopHit {
    double beat;
    float nudge;
    std::uint8_t note;
    float lead = 0.0f;
};

// A hit on every sixteenth of a loop of `length` quarter notes, eight notes in turn (or each its own).
std::vector<LoopHit> sixteenths(double length, bool ownNotes = false) {
    std::vector<LoopHit> hits;
    for (int i = 0; i < int(length * 4.0); ++i) hits.push_back({0.25 * i, 0.0f, std::uint8_t(36 + (ownNotes ? i : i % 8))});
    return hits;
}

// The instrument as an LV2 host plays it: the host tells its transport in time:Position objects,
// read as the bundle's wrapper reads them (a block cut where the host's pace moves).
struct PositionRig {
    explicit PositionRig(double rate, const std::vector<LoopHit>& hits, double length,
                         platform::Lv2Reading first = platform::kBeatUnit)
        : rate(rate), transport(first) {
        rig.driver->setSampleRate(rate);
        rig.driver->setMaxBlockSize(4096);
        std::vector<km::HitEvent> events;
        for (const LoopHit& h : hits) {
            km::HitEvent e = rig.hit(h.beat, h.note);
            e.offsetSeconds = h.nudge - h.lead;
            e.leadSeconds = h.lead;
            events.push_back(e);
        }
        rig.publish(events, length);
    }
    // A block of `frames` frames, the position it carries at its start, if any.
    void block(int frames, const platform::Lv2Position* position) {
        transport.cycleBegins();
        if (position) transport.receive(*position, rate);
        float* outs[] = {left.data(), right.data()};
        for (int done = 0; done < frames;) {
            const int piece = std::max(std::min({frames - done, 4096, transport.steadyFrames()}), 1);
            rig.k->setTimeInfo(transport.now(rate));
            rig.k->RenderBlock(outs, piece);
            for (const platform::MidiMessage& m : rig.k->midiOut())
                if ((m.status & 0xF0) == 0x90 && m.data2 > 0) notes.push_back({played + done + m.offset, m.data1});
            rig.k->midiOut().clear();
            transport.advance(piece);
            done += piece;
        }
        played += frames;
    }
    // Plays `roll` and a stop after it; the notes it sent, in frames from its start.
    struct Note {
        std::int64_t frame;
        int note;
    };
    std::vector<Note> play(const std::vector<kmtest::ArdourCycle>& roll, bool frames = true) {
        notes.clear();
        const std::int64_t from = played;
        for (const kmtest::ArdourCycle& c : roll) {
            const platform::Lv2Position p = kmtest::ardourPosition(c, frames);
            block(c.frames, c.hasPosition ? &p : nullptr);
        }
        platform::Lv2Position stop;
        stop.speed = 0.0, stop.hasSpeed = true;
        block(512, &stop);
        for (Note& n : notes) n.frame -= from;
        return notes;
    }

    AudioRig rig;
    double rate;
    platform::Lv2Transport transport;
    std::int64_t played = 0;
    std::vector<Note> notes;
    std::vector<float> left = std::vector<float>(4096), right = std::vector<float>(4096);
};

// What a continuous run of the instrument sends for a roll of `play`, held against what was sent:
// the notes missing and extra, and the worst off. Each pass sends what the run sends between its
// ends (a start chasing a hit nudged early onto its first block's beat); after a change of meter
// the host's bars, counted in the new meter, place the loop. A note within `slack` of where a pass
// or a meter ends, or a pass begins by a jump, may fall either side or be left out. A meter change
// told only at the next cycle's start (the README's limit): the old count's notes up to there may go
// out, and the new count's since the bar line go out there, late. Notes before `countFrom` (frames
// of the roll) are not counted.
struct Judged {
    int missing = 0, extra = 0, wanted = 0;
    double worst = 0.0;
    std::string report;
};
Judged judgeRoll(const kmtest::ArdourPlay& play, const std::vector<kmtest::ArdourCycle>& roll, const std::vector<LoopHit>& hits,
                 double length, const std::vector<PositionRig::Note>& sent, double countFrom = 0.0) {
    const double slack = play.rate / 1500.0 + 1.0;  // 2/3 ms and the frame a note's moment rounds to
    struct Want {
        double frame, latest;  // where it belongs, and the latest it may go out
        int note;
        bool required;
    };
    std::vector<Want> want;
    // Where the new meter's count places the loop at its bar line.
    const double oldBar = play.numerator * 4.0 / play.denominator, newBar = play.newNumerator * 4.0 / play.newDenominator;
    const double counted = std::round(play.meterAt / oldBar) * newBar;
    const double meterFrame = kmtest::ardourFrameOf(play, play.meterAt);
    std::int64_t played = 0;
    for (std::size_t i = 0; i < roll.size();) {
        // A pass: cycles that go on where the last one ended.
        const std::size_t first = i;
        std::int64_t end = roll[i].frame + roll[i].frames;
        double told = meterFrame;  // where it tells the new meter
        for (++i; i < roll.size() && roll[i].frame == end; ++i) {
            if (roll[i].hasPosition && double(roll[i].frame) >= meterFrame && told == meterFrame) told = double(roll[i].frame);
            end += roll[i].frames;
        }
        const std::int64_t begin = roll[first].frame, passPlayed = played;
        played += end - begin;
        // Its pieces: before the change of meter and after it, each counted from its start.
        struct Piece {
            double from, to, quarter, count;
            bool start, edge;
        };
        std::vector<Piece> pieces;
        if (double(begin) < meterFrame) {
            const double q = kmtest::ardourQuarterAt(play, double(begin));
            pieces.push_back({double(begin), std::min(double(end), meterFrame), q, q, first == 0, first != 0});
        }
        if (double(end) > meterFrame) {
            const double from = std::max(double(begin), meterFrame), q = kmtest::ardourQuarterAt(play, from);
            pieces.push_back({from, double(end), q, counted + q - play.meterAt, first == 0 || from == meterFrame, true});
        }
        for (const Piece& piece : pieces) {
            const bool newMeter = piece.from == meterFrame;
            // The old count runs on to where the change is told.
            const double to = newMeter || piece.to != meterFrame ? piece.to : told;
            const double q1 = kmtest::ardourQuarterAt(play, to) - piece.quarter + piece.count;
            const double firstBlock = piece.count + kmtest::ardourQuarterAt(play, piece.from + roll[first].frames) - piece.quarter;
            for (double r = std::floor(piece.count / length) - 1.0; r * length <= q1 + 1.0; r += 1.0)
                for (const LoopHit& h : hits) {
                    const double beat = h.beat + r * length;
                    double at = kmtest::ardourFrameOf(play, piece.quarter + beat - piece.count) + double(h.nudge) * play.rate;
                    const bool chased = at < piece.from && piece.start && beat >= piece.count && beat < firstBlock;
                    if (chased) at = piece.from;
                    if (at < piece.from || at >= to + slack) continue;
                    const bool near = piece.to - at <= slack || at >= piece.to || (piece.edge && (chased || at - piece.from <= slack));
                    const double frame = double(passPlayed) + at - double(begin);
                    const double latest = newMeter && at < told ? frame + told - at : frame;
                    if (frame >= countFrom) want.push_back({frame, latest, h.note, !near});
                }
        }
    }
    Judged j;
    std::vector<bool> used(sent.size(), false);
    std::ostringstream out;
    for (const Want& w : want) {
        bool matched = false;
        for (std::size_t s = 0; s < sent.size() && !matched; ++s)
            if (!used[s] && sent[s].note == w.note && double(sent[s].frame) >= w.frame - slack && double(sent[s].frame) <= w.latest + slack) {
                used[s] = matched = true;
                if (w.latest == w.frame) j.worst = std::max(j.worst, std::fabs(double(sent[s].frame) - w.frame));
            }
        j.wanted += w.required ? 1 : 0;
        if (w.required && !matched) {
            ++j.missing;
            out << "  missing: note " << w.note << " at frame " << w.frame << "\n";
        }
    }
    for (std::size_t s = 0; s < sent.size(); ++s)
        if (!used[s] && double(sent[s].frame) >= countFrom) {
            ++j.extra;
            out << "  extra: note " << sent[s].note << " at frame " << sent[s].frame << "\n";
        }
    j.report = out.str();
    return j;
}

}  // namespace
namespace {

// Plays `rolls` of `play` one after another into one instrument (a stop after each) and judges them
// all against a continuous run; the figures summed.
Judged judgedRolls(const kmtest::ArdourPlay& play, const std::vector<std::vector<kmtest::ArdourCycle>>& rolls,
                   const std::vector<LoopHit>& hits, double length, bool frames = true,
                   platform::Lv2Reading first = platform::kBeatUnit, double countFrom = 0.0) {
    PositionRig rig(play.rate, hits, length, first);
    Judged all;
    for (std::size_t r = 0; r < rolls.size(); ++r) {
        const Judged j = judgeRoll(play, rolls[r], hits, length, rig.play(rolls[r], frames), countFrom);
        all.missing += j.missing, all.extra += j.extra, all.wanted += j.wanted, all.worst = std::max(all.worst, j.worst);
        if (!j.report.empty()) all.report += "roll " + std::to_string(r) + ":\n" + j.report;
    }
    return all;
}

// A roll of `play` from `from` for `quarters` quarter notes of its first tempo.
std::vector<kmtest::ArdourCycle> rollOf(const kmtest::ArdourPlay& play, double from, double quarters, double loopFrom = 0.0,
                                        double loopTo = 0.0) {
    return kmtest::ardourRoll(play, from, std::llround(quarters * 60.0 / play.tempo * play.rate), loopFrom, loopTo);
}

std::vector<kmtest::ArdourCycle> joined(std::vector<kmtest::ArdourCycle> a, const std::vector<kmtest::ArdourCycle>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// More than `least` notes wanted, each sent once within 2/3 ms, none besides.
void expectAsAContinuousRun(const Judged& j, int least) {
    EXPECT_GT(j.wanted, least);
    EXPECT_EQ(j.extra + j.missing, 0) << j.report;
}

}  // namespace

// Ardour looping quarter notes 4-12 of a session that changes from 4/4 to 9/8 at quarter note 8
// (bar 3), its tempo in quarters, 48 kHz, cycles of 64 and 1024, with a hit nudged 10 ms early onto
// the loop's beat 4 (the range's first beat, and its end's): a wrap back into another meter is the
// host's jump, not its count begun anew at a bar line, so the hit whose sound lies before the
// range's start (the pass before's, where the range's end played its like) is never chased there.
// Every pass plays what a continuous run plays between the range's ends.
TEST(KestomarAudio, ALoopRangeAcrossAMeterChangeChasesNothingAtItsWraps) {
    std::vector<LoopHit> hits;
    for (int e = 0; e < 16; ++e) hits.push_back({0.5 * e, e == 8 ? -0.01f : 0.0f, std::uint8_t(e == 8 ? 40 : 36 + e % 4)});
    for (const int cycle : {64, 1024}) {
        SCOPED_TRACE(testing::Message() << "cycles of " << cycle);
        kmtest::ArdourPlay play;
        play.cycle = cycle, play.tempo = 128.0;
        play.meterAt = 8.0, play.newNumerator = 9, play.newDenominator = 8;
        const Judged j = judgedRolls(play, {rollOf(play, 4.0, 3 * 8.0, 4.0, 12.0)}, hits, 8.0);
        expectAsAContinuousRun(j, 40);
    }
}

// A locate to quarter note 3.9, just before Ardour changes 4/4 to 9/8 at quarter note 4 (bar 1), its
// tempo in quarters: its tempo number stays through the change of the meter's note, so the new
// meter's first eighth is read at the host's tempo, never at half of it, in an instance's first roll
// and after a roll: every sixteenth once, within 2/3 ms.
TEST(KestomarAudio, AMeterChangeJustAfterALocateKeepsTheHostsTempo) {
    struct Row {
        double rate;
        int cycle;
    };
    for (const Row row : {Row{44100.0, 64}, Row{48000.0, 256}, Row{96000.0, 1024}})
        for (const bool rolledBefore : {false, true}) {
            SCOPED_TRACE(testing::Message() << row.rate << " Hz, cycles of " << row.cycle << (rolledBefore ? ", after a roll" : ""));
            kmtest::ArdourPlay play;
            play.rate = row.rate, play.cycle = row.cycle, play.tempo = 120.0;
            play.meterAt = 4.0, play.newNumerator = 9, play.newDenominator = 8;
            std::vector<std::vector<kmtest::ArdourCycle>> rolls{rollOf(play, 3.9, 4.0)};
            if (rolledBefore) rolls.insert(rolls.begin(), rollOf(play, 0.0, 2.0));
            const Judged j = judgedRolls(play, rolls, sixteenths(8.0), 8.0);
            expectAsAContinuousRun(j, 10);
        }
}

// A host that tells one position a block late (the place where its last block began, and the frame
// there where it sends time:frame), a position every block or every fourth, with and without
// time:frame: the count plays on as it would without that position, so no hit sounds twice and none
// is passed over. A second such position in a row is the host's jump.
TEST(KestomarAudio, APositionABlockLateIsNoJump) {
    std::vector<LoopHit> hits;  // a hit in every block
    for (int i = 0; i < 256; ++i) hits.push_back({i / 64.0, 0.0f, std::uint8_t(36 + i % 8)});
    for (const int every : {1, 4})
        for (const bool frames : {true, false}) {
            SCOPED_TRACE(testing::Message() << "a position every " << every << " blocks" << (frames ? ", with time:frame" : ""));
            kmtest::ArdourPlay play;
            play.cycle = 512, play.tempo = 120.0, play.told = kmtest::ArdourPlay::Told::EveryCycle;
            const std::vector<kmtest::ArdourCycle> roll = rollOf(play, 0.0, 8.0);
            std::vector<kmtest::ArdourCycle> told = roll;
            for (std::size_t i = 1; i < told.size(); ++i) told[i].hasPosition = i % std::size_t(every) == 0;
            const std::size_t late = 105;  // the block holding quarter note 2.25 tells where 104 began
            told[late] = roll[late - 1];
            told[late].frames = roll[late].frames, told[late].hasPosition = true;
            PositionRig rig(play.rate, hits, 4.0);
            const Judged j = judgeRoll(play, roll, hits, 4.0, rig.play(told, frames));
            expectAsAContinuousRun(j, 500);
        }
}

// Hosts in 2/2 and 3/2 that count the bar beat's fraction in beats of the meter's note and give
// their tempo in eighths, so that no place they tell is open, a position every cycle or by Ardour's
// rule, with and without time:frame, at 48 kHz in cycles of 512 and 64: every sixteenth once within
// 2/3 ms in a first roll from the start and from elsewhere, after a seek and at every wrap of a
// range. (Inside a beat of halves a fraction in quarter notes at half the tempo fits such positions
// too: the likelier tempo note is tried first, eighths before sixteenths.)
TEST(KestomarAudio, HalvesCountedInBeatsWithTheirTempoInEighthsPlayRight) {
    using Told = kmtest::ArdourPlay::Told;
    struct Host {
        int numerator;
        Told told;
        bool frames;
        int cycle;
    };
    const Host hosts[] = {{2, Told::EveryCycle, true, 512}, {3, Told::ArdoursRule, false, 512},
                          {3, Told::EveryCycle, false, 512}, {2, Told::ArdoursRule, true, 64}};
    for (const Host& host : hosts) {
        const auto [numerator, told, frames, cycle] = host;
        SCOPED_TRACE(testing::Message() << numerator << "/2, " << (told == Told::EveryCycle ? "every cycle" : "Ardour's rule")
                                        << (frames ? ", with time:frame" : "") << ", cycles of " << cycle);
        kmtest::ArdourPlay play;
        play.cycle = cycle, play.tempo = 120.0, play.told = told;
        play.numerator = numerator, play.denominator = 2, play.tempoNote = 8, play.beatFraction = true;
        const std::vector<LoopHit> hits = sixteenths(8.0);
        struct Case {
            const char* name;
            std::vector<std::vector<kmtest::ArdourCycle>> rolls;
        };
        const Case cases[] = {
            {"a first roll from the start", {rollOf(play, 0.0, 8.0)}},
            {"a first roll from quarter note 9", {rollOf(play, 9.0, 8.0)}},
            {"a seek", {joined(rollOf(play, 0.0, 8.0), rollOf(play, 13.0, 8.0))}},
            {"a range looped", {rollOf(play, 0.0, 20.0, 4.0, 12.0)}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const Judged j = judgedRolls(play, c.rolls, hits, 8.0, frames);
            expectAsAContinuousRun(j, 25);
        }
    }
}

// A first start located inside a tempo ramp that Ardour states by its first tempo throughout: 9/8
// at 96 kHz in cycles of 1024 (90 to 150 over quarter notes 8-24, a locate to 13.7), 6/8 at 48 kHz
// in cycles of 256 and at 44.1 kHz in 512 (100 to 130 over 4-16, a locate to 9.2), the tempo in
// quarters. Inside the first eighth its positions fit LV2's count at half the tempo too; at the
// eighth's end the count is read anew at the pace the positions showed, not at the stated tempo, so
// from the first position past the second eighth's start every note goes out once within 2/3 ms,
// to the ramp's end and past it. (Where Ardour names itself the first eighth is read right too.)
TEST(KestomarAudio, AFirstStartInsideARampIsReadAtThePaceItsPositionsShow) {
    struct Row {
        int numerator;
        double rate;
        int cycle;
        kmtest::ArdourRamp ramp;
        double locate;
    };
    const Row rows[] = {{9, 96000.0, 1024, {8.0, 24.0, 90.0, 150.0}, 13.7},
                        {6, 48000.0, 256, {4.0, 16.0, 100.0, 130.0}, 9.2},
                        {6, 44100.0, 512, {4.0, 16.0, 100.0, 130.0}, 9.2}};
    for (const Row& row : rows)
        for (const platform::Lv2Reading first : {platform::kBeatUnit, platform::kQuarterTempoQuarters}) {
            SCOPED_TRACE(testing::Message() << row.numerator << "/8, " << row.rate << " Hz, cycles of " << row.cycle
                                            << (first == platform::kBeatUnit ? "" : ", Ardour named"));
            kmtest::ArdourPlay play;
            play.rate = row.rate, play.cycle = row.cycle, play.tempo = row.ramp.from;
            play.numerator = row.numerator, play.denominator = 8;
            play.ramps = {row.ramp};
            const std::vector<kmtest::ArdourCycle> roll = kmtest::ardourRoll(
                play, row.locate, std::llround(kmtest::ardourFrameOf(play, row.ramp.last + 8.0) - kmtest::ardourFrameOf(play, row.locate)));
            // The cycle after the one whose position first lies past the second eighth's start.
            const double eighth = (std::floor(row.locate * 2.0) + 1.0) / 2.0;
            std::size_t shown = 0;
            while (kmtest::ardourQuarterAt(play, double(roll[shown].frame)) < eighth || !roll[shown].hasPosition) ++shown;
            const double from = double(roll[shown + 1].frame - roll.front().frame);
            const Judged j = judgedRolls(play, {roll}, sixteenths(8.0), 8.0, true, first, from);
            expectAsAContinuousRun(j, 50);
        }
}

// Ardour's first rolls from the start, its tempo in quarter notes (its default), in 6/8, 7/8, 9/8
// and 12/8 at 44.1, 48 and 96 kHz in cycles of 64, 256 and 1024, and in 3/4 and 4/4 in cycles of 64
// (a position a beat): where Ardour names itself (its features in its own namespace) the count is
// its own from the first block, so every note goes out once within 2/3 ms of a continuous run from
// the start; the first eighth is never read at half the tempo.
TEST(KestomarAudio, ArdoursFirstRollsPlayRightFromTheStartWhereItNamesItself) {
    struct Meter {
        int numerator, denominator;
    };
    for (const Meter meter : {Meter{6, 8}, Meter{7, 8}, Meter{9, 8}, Meter{12, 8}, Meter{3, 4}, Meter{4, 4}})
        for (const double rate : {44100.0, 48000.0, 96000.0})
            for (const int cycle : {64, 256, 1024}) {
                if (meter.denominator == 4 && cycle != 64) continue;
                SCOPED_TRACE(testing::Message() << meter.numerator << "/" << meter.denominator << ", " << rate << " Hz, cycles of " << cycle);
                kmtest::ArdourPlay play;
                play.rate = rate, play.cycle = cycle, play.tempo = 128.0;
                play.numerator = meter.numerator, play.denominator = meter.denominator;
                const Judged j = judgedRolls(play, {rollOf(play, 0.0, 4.0)}, sixteenths(8.0), 8.0, true,
                                             platform::kQuarterTempoQuarters);
                expectAsAContinuousRun(j, 12);
            }
}

// First rolls from the start of hosts that count as Ardour does without naming themselves, with
// time:frame: 2/2 and 3/2 with the tempo in quarters, a position every cycle or by Ardour's rule, and
// 3/4 and 5/4 with the tempo in eighths at 96 kHz in cycles of 64 by Ardour's rule; and 2/2 and 3/2
// from inside a half note, where LV2's reading places the start elsewhere too, and 2/2 from a hair
// before a bar line, which it places a half note on (what the start sounds there goes out again
// where it belongs). Inside the first beat their positions fit LV2's reading at twice the tempo,
// whose guess sounds the next beat's hits early; read anew at the beat line, each hit the guess
// sounded as it played on goes out again where it belongs: from the cycle after the count is shown,
// every sixteenth once within 2/3 ms, and no silence.
TEST(KestomarAudio, AFirstRollsGuessAtTwiceTheTempoLeavesNoSilence) {
    using Told = kmtest::ArdourPlay::Told;
    struct Row {
        int numerator, denominator, tempoNote;
        Told told;
        double rate;
        int cycle;
        double from;  // where the roll starts
    };
    const Row rows[] = {{2, 2, 4, Told::EveryCycle, 48000.0, 512, 0.0}, {3, 2, 4, Told::ArdoursRule, 48000.0, 64, 0.0},
                        {3, 4, 8, Told::ArdoursRule, 96000.0, 64, 0.0}, {5, 4, 8, Told::ArdoursRule, 96000.0, 64, 0.0},
                        {3, 2, 4, Told::EveryCycle, 96000.0, 64, 11.0}, {2, 2, 4, Told::EveryCycle, 48000.0, 256, 5.3},
                        {2, 2, 4, Told::EveryCycle, 44100.0, 2048, 7.9995}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.numerator << "/" << row.denominator << ", tempo in 1/" << row.tempoNote << ", "
                                        << (row.told == Told::EveryCycle ? "every cycle" : "Ardour's rule") << ", "
                                        << row.rate << " Hz, cycles of " << row.cycle << ", from quarter note " << row.from);
        kmtest::ArdourPlay play;
        play.rate = row.rate, play.cycle = row.cycle, play.tempo = 128.0, play.told = row.told;
        play.numerator = row.numerator, play.denominator = row.denominator, play.tempoNote = row.tempoNote;
        const std::vector<kmtest::ArdourCycle> roll = rollOf(play, row.from, 8.0);
        // The cycle after the first position past the next beat line.
        const double beat = 4.0 / row.denominator, line = (std::floor(row.from / beat) + 1.0) * beat;
        std::size_t shown = 1;
        while (kmtest::ardourQuarterAt(play, double(roll[shown].frame)) < line || !roll[shown].hasPosition) ++shown;
        const double from = double(roll[shown + 1].frame - roll.front().frame);
        const Judged j = judgedRolls(play, {roll}, sixteenths(8.0), 8.0, true, platform::kBeatUnit, from);
        expectAsAContinuousRun(j, 20);
    }
}

// First rolls of hosts whose tempo is in another note than the meter's, a position every cycle: the
// first guess beats at another pace until the second position shows the count. A hit pushed late past
// the first block waits there for its beat; its push is the timeline's seconds, so it goes out where
// the count learnt puts them, not the guess: from the cycle after the count is shown, every pushed
// sixteenth once within 2/3 ms.
TEST(KestomarAudio, AHitPushedPastAFirstRollsGuessGoesOutAtTheCountLearnt) {
    struct Row {
        int numerator, denominator, tempoNote;
        bool beatFraction, frames;
        double rate;
        int cycle;
    };
    const Row rows[] = {{7, 8, 4, true, false, 48000.0, 42}, {7, 8, 4, true, true, 48000.0, 42},
                        {3, 4, 8, true, true, 96000.0, 64},   {2, 2, 4, true, false, 44100.0, 112},
                        {6, 8, 16, true, false, 48000.0, 64}, {5, 8, 1, true, true, 96000.0, 128}};
    std::vector<LoopHit> hits = sixteenths(4.0);
    for (LoopHit& h : hits) h.nudge = 0.003f, h.lead = 0.004f;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.numerator << "/" << row.denominator << ", tempo in 1/" << row.tempoNote
                                        << (row.beatFraction ? ", fraction in beats" : ", fraction in quarters")
                                        << (row.frames ? ", with time:frame" : "") << ", " << row.rate << " Hz, cycles of " << row.cycle);
        kmtest::ArdourPlay play;
        play.rate = row.rate, play.cycle = row.cycle, play.tempo = 117.0, play.told = kmtest::ArdourPlay::Told::EveryCycle;
        play.numerator = row.numerator, play.denominator = row.denominator, play.tempoNote = row.tempoNote;
        play.beatFraction = row.beatFraction;
        const Judged j = judgedRolls(play, {rollOf(play, 0.9999, 4.0)}, hits, 4.0, row.frames, platform::kBeatUnit, 2.0 * row.cycle);
        expectAsAContinuousRun(j, 12);
    }
}

// A host in 5/8 with its tempo in quarters, its fraction in beats, without time:frame, a position
// every short cycle: its places fit every reading alike, so the first guess (its tempo in eighths,
// half the pace) holds until its positions show the pace, and a sixteenth pushed 3 ms late went out
// early at the guess's pace. The pace shown puts it ahead again: it goes out again where it belongs,
// and no note the count reaches is missing (the guess's early one is all besides).
TEST(KestomarAudio, APaceShownAtTwiceTheGuessSoundsAgainWhatTheGuessPushedEarly) {
    std::vector<LoopHit> hits = sixteenths(4.0);
    for (LoopHit& h : hits) h.nudge = 0.003f, h.lead = 0.004f;
    for (int cycle : {1, 2, 8}) {
        SCOPED_TRACE(testing::Message() << "cycles of " << cycle);
        kmtest::ArdourPlay play;
        play.rate = 96000.0, play.cycle = cycle, play.tempo = 117.0, play.told = kmtest::ArdourPlay::Told::EveryCycle;
        play.numerator = 5, play.denominator = 8, play.tempoNote = 4, play.beatFraction = true;
        const Judged j = judgedRolls(play, {rollOf(play, 0.9999, 4.0)}, hits, 4.0, false, platform::kBeatUnit, 2.0 * cycle);
        EXPECT_GT(j.wanted, 12);
        EXPECT_EQ(j.missing, 0) << j.report;
        EXPECT_LE(j.extra, 1) << j.report;
    }
}

// A host in 2/2 that counts as Ardour does (its fraction in quarter notes, its tempo in quarters),
// without time:frame, a position every cycle. Inside its first half note its positions fit LV2's
// count at twice the tempo, which plays the next half note's hits early. At the beat line the one
// position that shows its count is followed as the host's jump; the next shows it was the count read
// another way, and the jump is taken back: the pass goes on with what sounded in it, so no hit
// sounds twice (each hit its own note), but those of the next half note the guess sounded early
// past that position, which go out again where they belong.
TEST(KestomarAudio, AFramelessLeapTakenBackSoundsNothingOfItsPassAgain) {
    kmtest::ArdourPlay play;
    play.cycle = 512, play.tempo = 120.0, play.told = kmtest::ArdourPlay::Told::EveryCycle;
    play.numerator = 2, play.denominator = 2;
    PositionRig rig(play.rate, sixteenths(8.0, true), 8.0);
    std::map<int, int> sounded;
    for (const PositionRig::Note& n : rig.play(rollOf(play, 0.0, 7.9), false)) ++sounded[n.note];
    EXPECT_GT(sounded.size(), 25u);
    for (const auto& [note, times] : sounded) {
        // Past the position that shows the count, as far as the guess ran: quarter notes 2.25 to 4.
        const bool guessedEarly = note > 36 + 8 && note <= 36 + 16;
        EXPECT_EQ(times, guessedEarly ? 2 : 1) << "note " << note;
    }
}

// Ardour looping a range in 2/2 or 3/2 that starts on the second quarter note of a half note, its
// tempo in quarters, without time:frame: its bar beat there (the fraction run on) is sent alike for the
// next half note's first quarter note, the place the count takes at each wrap. The first position past
// that half note's line shows the place: the pass begins anew there, so the next half note's hits,
// which the count sounded early, go out again where they belong, and the later wraps are read at
// the place shown. In the first pass past that line, in the later ones from the range's start, every
// sixteenth within 2/3 ms (each once past the quarter note the count ran ahead). (Before, the hits
// the count had sounded early stayed in the pass's ledger: a quarter note silent in every pass.)
TEST(KestomarAudio, ALoopRangeStartingOnAPlaceItsBarBeatLeavesOpenPlaysEachPassFromTheHalfNotesLine) {
    using Told = kmtest::ArdourPlay::Told;
    struct Row {
        int numerator;
        Told told;
        int cycle;
        double from, to;  // the range
    };
    const Row rows[] = {{2, Told::EveryCycle, 512, 5.0, 9.0}, {3, Told::EveryCycle, 256, 9.0, 13.0}, {2, Told::ArdoursRule, 64, 5.0, 8.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.numerator << "/2, " << (row.told == Told::EveryCycle ? "every cycle" : "Ardour's rule")
                                        << ", cycles of " << row.cycle << ", range " << row.from << "-" << row.to);
        kmtest::ArdourPlay play;
        play.cycle = row.cycle, play.tempo = 120.0, play.told = row.told;
        play.numerator = row.numerator, play.denominator = 2;
        constexpr double kLength = 16.0;
        PositionRig rig(play.rate, sixteenths(kLength, true), kLength, platform::kQuarterTempoQuarters);
        const std::vector<PositionRig::Note> sent = rig.play(rollOf(play, 0.0, row.to + 3.0 * (row.to - row.from), row.from, row.to), false);
        const double line = row.from + 1.0, slack = play.rate / 1500.0 + 1.0;
        const double first = std::floor(kmtest::ardourFrameOf(play, row.to));
        const double passFrames = first - std::round(kmtest::ardourFrameOf(play, row.from));
        int checked = 0;
        for (int pass = 0; pass < 3; ++pass) {
            const double passFrom = first + pass * passFrames;
            for (double beat = (pass == 0 ? line : row.from) + 0.25; beat < row.to - 1e-9; beat += 0.25) {
                const double at = passFrom + kmtest::ardourFrameOf(play, beat) - kmtest::ardourFrameOf(play, row.from);
                const int note = 36 + int(std::lround(beat * 4.0)) % int(kLength * 4.0);
                int near = 0, inPass = 0;
                for (const PositionRig::Note& n : sent) {
                    if (n.note != note || double(n.frame) < passFrom - slack || double(n.frame) >= passFrom + passFrames - slack) continue;
                    ++inPass;
                    near += std::fabs(double(n.frame) - at) <= slack ? 1 : 0;
                }
                EXPECT_EQ(near, 1) << "pass " << pass + 1 << ", quarter note " << beat;
                if (pass > 0 || beat > line + 1.0) {
                    EXPECT_EQ(inPass, 1) << "pass " << pass + 1 << ", quarter note " << beat;
                }
                ++checked;
            }
        }
        EXPECT_GT(checked, 20);
    }
}

// First rolls from the start of hosts in x/8 that count as Ardour does (the fraction in quarter
// notes) with their tempo in eighths or sixteenths, without time:frame: at 64-frame cycles by
// Ardour's rule (positions rounded to its tick) and at 256 every cycle. Within the first beat a
// position that fits another reading is followed as the host's jump, a new pass that has sounded
// nothing yet; the next shows the count read anew from the pass's start, and the jump is taken back:
// the pass goes on with what sounded in it, so the hit on the start, which went out before the leap
// and lies behind the count read anew, is not sounded again. Every sixteenth once within 2/3 ms of
// a continuous run.
TEST(KestomarAudio, AFramelessLeapTakenBackAtACountReadAnewSoundsNoHitOfThePassAgain) {
    using Told = kmtest::ArdourPlay::Told;
    struct Row {
        int numerator, tempoNote;
        Told told;
        double rate;
        int cycle;
        double tempo, tick;
    };
    const Row rows[] = {{7, 16, Told::ArdoursRule, 44100.0, 64, 104.0, 1.0 / 1920.0},
                        {5, 16, Told::ArdoursRule, 48000.0, 64, 104.0, 1.0 / 1920.0},
                        {7, 8, Told::EveryCycle, 48000.0, 256, 131.0, 0.0},
                        {9, 8, Told::EveryCycle, 44100.0, 256, 131.0, 0.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.numerator << "/8, tempo in 1/" << row.tempoNote << ", "
                                        << (row.told == Told::EveryCycle ? "every cycle" : "Ardour's rule") << ", "
                                        << row.rate << " Hz, cycles of " << row.cycle);
        kmtest::ArdourPlay play;
        play.rate = row.rate, play.cycle = row.cycle, play.tempo = row.tempo, play.told = row.told, play.tick = row.tick;
        play.numerator = row.numerator, play.denominator = 8, play.tempoNote = row.tempoNote;
        const Judged j = judgedRolls(play, {rollOf(play, 0.0, 4.0)}, sixteenths(8.0, true), 8.0, false);
        expectAsAContinuousRun(j, 12);
    }
}

// First rolls of hosts that count halves as Ardour does (their fraction in quarter notes, their tempo
// in quarters or sixteenths) without naming themselves, whose guess at LV2's count sounds the next half
// note's hits early: without time:frame, the position that shows the count is first followed as a
// jump and taken back a position later, and the guess goes on through it (what it sounded early past
// the beat line is owed again where it belongs; from a start inside a half note, where it placed the
// start further on, what lay between went by unheard and goes out late); with time:frame, hits pushed
// just past the beat line, behind the first position past it, are owed again too. From the cycle after
// the count is shown, every sixteenth once within 2/3 ms, none missing.
TEST(KestomarAudio, AFirstRollsGuessInHalvesOwesWhatItSoundedEarlyThroughALeapTakenBack) {
    using Told = kmtest::ArdourPlay::Told;
    struct Row {
        int numerator, tempoNote, cycle;
        Told told;
        bool frames;
        double from;   // where the roll starts
        float nudge;   // each hit's push, in seconds
    };
    const Row rows[] = {{2, 4, 512, Told::EveryCycle, false, 0.0, 0.0f},  {3, 4, 1024, Told::EveryCycle, false, 0.0, 0.0f},
                        {3, 16, 1024, Told::EveryCycle, false, 7.9, 0.0f}, {2, 4, 64, Told::ArdoursRule, true, 0.0, 0.003f},
                        {3, 16, 64, Told::ArdoursRule, true, 0.0, 0.003f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.numerator << "/2, tempo in 1/" << row.tempoNote << ", cycles of " << row.cycle
                                        << (row.frames ? "" : ", no time:frame") << ", from quarter note " << row.from
                                        << ", hits pushed " << row.nudge * 1000.0f << " ms");
        kmtest::ArdourPlay play;
        play.cycle = row.cycle, play.tempo = 101.0, play.told = row.told;
        play.numerator = row.numerator, play.denominator = 2, play.tempoNote = row.tempoNote;
        std::vector<LoopHit> hits = sixteenths(8.0);
        for (LoopHit& h : hits) h.nudge = row.nudge;
        const std::vector<kmtest::ArdourCycle> roll = rollOf(play, row.from, 8.0);
        // The cycle after the one past the first position past the next beat line (without
        // time:frame the count is learnt a position later).
        const double line = (std::floor(row.from / 2.0) + 1.0) * 2.0;
        std::size_t shown = 1;
        while (kmtest::ardourQuarterAt(play, double(roll[shown].frame)) < line || !roll[shown].hasPosition) ++shown;
        const double from = double(roll[shown + (row.frames ? 1 : 2)].frame - roll.front().frame);
        const Judged j = judgedRolls(play, {roll}, hits, 8.0, row.frames, platform::kBeatUnit, from);
        expectAsAContinuousRun(j, 20);
    }
}

// The same without time:frame in 3/2, its tempo in eighths, in cycles of 2277, started inside a half
// note, each hit's sound leading 40 ms into its beat: the guess's leap past the line sounds the next
// hits' leads, their notes left waiting for their beats; the next position takes the leap back and
// reads the count another way. What the leap left waiting was its guess: each hit's note goes out
// once where it belongs, not again besides.
TEST(KestomarAudio, AFirstRollsLeapTakenBackLeavesNoNoteOfItsGuessWaiting) {
    kmtest::ArdourPlay play;
    play.cycle = 2277, play.tempo = 200.3, play.told = kmtest::ArdourPlay::Told::EveryCycle;
    play.numerator = 3, play.denominator = 2, play.tempoNote = 8;
    std::vector<LoopHit> hits = sixteenths(8.0);
    for (LoopHit& h : hits) h.lead = 0.04f;
    const std::vector<kmtest::ArdourCycle> roll = rollOf(play, 11.859375, 8.0);
    std::size_t shown = 1;
    while (kmtest::ardourQuarterAt(play, double(roll[shown].frame)) < 12.0 || !roll[shown].hasPosition) ++shown;
    const double from = double(roll[shown + 2].frame - roll.front().frame);
    const Judged j = judgedRolls(play, {roll}, hits, 8.0, false, platform::kBeatUnit, from);
    expectAsAContinuousRun(j, 20);
}

// A host that counts as Ardour does in 2/4 with its tempo in sixteenths, without time:frame, telling
// its place where it starts (inside a beat) and in the first cycle past each beat line: LV2's count
// reads that tempo four times as fast, and its guess runs three beats on before the next position.
// The position past the first beat line is followed as a jump (the guess runs on as far again) and
// taken back at the next: what either run sounded early, however far past the beat that gives the
// guess up, is owed again where it belongs, each hit (pushed 0.7 ms early) once within 2/3 ms. (Kept
// as a later count read anew keeps what it sounded within a beat, the hits of the beat after that
// position went missing.)
TEST(KestomarAudio, AFirstRollsGuessThatRanFarAheadOwesAllItSoundedEarly) {
    kmtest::ArdourPlay play;
    play.rate = 44100.0, play.cycle = 8, play.tempo = 48.7, play.told = kmtest::ArdourPlay::Told::ArdoursRule;
    play.numerator = 2, play.denominator = 4, play.tempoNote = 16;
    std::vector<kmtest::ArdourCycle> roll = rollOf(play, 10.156, 6.0);
    // Its place told at the start and in the first cycle past each beat line, nowhere else.
    for (std::size_t i = 1; i < roll.size(); ++i)
        roll[i].hasPosition = std::floor(kmtest::ardourQuarterAt(play, double(roll[i].frame))) !=
                              std::floor(kmtest::ardourQuarterAt(play, double(roll[i - 1].frame)));
    // The second position past the first beat line shows the count: from the cycle after it.
    std::size_t shown = 1;
    while (kmtest::ardourQuarterAt(play, double(roll[shown].frame)) < 11.0 || !roll[shown].hasPosition) ++shown;
    do ++shown;
    while (!roll[shown].hasPosition);
    const double from = double(roll[shown + 1].frame - roll.front().frame);
    std::vector<LoopHit> hits = sixteenths(8.0, true);
    for (LoopHit& h : hits) h.nudge = -0.0007f;
    const Judged j = judgedRolls(play, {roll}, hits, 8.0, false, platform::kBeatUnit, from);
    expectAsAContinuousRun(j, 10);
}

// A host that counts as Ardour does in 9/8 with its tempo in sixteenths, without time:frame, telling
// its place only every seventh cycle from a start on a bar line: LV2's count reads it at twice the
// tempo, and its guess runs on. The first position past the start is followed as a jump (a count
// read there once more) and taken back at the next, which shows the count, more than two eighths
// past where the guess began but less than two past where the host told its place: what the guess
// sounded early since that place, within an eighth of the count learnt too, is owed again where it
// belongs. (Kept as a guess that the host told nothing of for that long keeps it, it went missing.)
TEST(KestomarAudio, AFirstRollsGuessOwesWhatItSoundedEarlySinceTheHostToldItsPlace) {
    kmtest::ArdourPlay play;
    play.rate = 96000.0, play.cycle = 4096, play.tempo = 183.2, play.told = kmtest::ArdourPlay::Told::EveryCycle;
    play.numerator = 9, play.denominator = 8, play.tempoNote = 16;
    std::vector<kmtest::ArdourCycle> roll = rollOf(play, 13.5, 6.0);
    for (std::size_t i = 1; i < roll.size(); ++i) roll[i].hasPosition = i % 7 == 0;
    const double from = double(roll[15].frame - roll.front().frame);  // the cycle after the count is shown
    const Judged j = judgedRolls(play, {roll}, sixteenths(8.0, true), 8.0, false, platform::kBeatUnit, from);
    expectAsAContinuousRun(j, 12);
}

// The same host telling its transport only when it changes: its tempo steps up as it plays on, and
// back down within a quarter note, a position at each. LV2's count runs at twice the tempo; the first
// step's position lies behind it, followed as a jump (the first beat's hits again), and the second
// shows the count and takes that jump back. That host is read by the standard until then: what the
// jump's pass sounded early past the count shown, within an eighth of it, stays sounded, each hit
// once. (Owed again as from a host that tells its place as it rolls, those went out twice.)
TEST(KestomarAudio, AHostThatTellsOnlyChangesKeepsWhatALeapTakenBackSoundedEarly) {
    kmtest::ArdourPlay play;
    play.rate = 96000.0, play.cycle = 4096, play.tempo = 183.2, play.told = kmtest::ArdourPlay::Told::OnChange;
    play.numerator = 9, play.denominator = 8, play.tempoNote = 16;
    play.ramps = {{14.28, 14.2801, 183.2, 200.0}, {15.2, 15.2001, 200.0, 183.2}};
    const std::vector<kmtest::ArdourCycle> roll = rollOf(play, 13.5, 2.4);
    std::vector<std::size_t> told;
    for (std::size_t i = 0; i < roll.size(); ++i)
        if (roll[i].hasPosition) told.push_back(i);
    ASSERT_EQ(told, (std::vector<std::size_t>{0, 6, 13})) << "the start and the two steps";
    PositionRig rig(play.rate, sixteenths(8.0, true), 8.0);
    std::map<int, int> sounded;
    for (const PositionRig::Note& n : rig.play(roll, false)) ++sounded[n.note];
    // Quarter notes 14.25 to 15 went out again after the leap back (the first beat twice).
    for (const auto& [note, times] : sounded) EXPECT_EQ(times, note >= 36 + 25 && note <= 36 + 28 ? 2 : 1) << "note " << note;
    EXPECT_EQ(sounded[36 + 30], 1) << "quarter note 15.5, past the count shown";
    EXPECT_EQ(sounded[36 + 31], 1) << "quarter note 15.75";
}

// A host that counts as Ardour does in x/8 (its fraction in quarter notes, its tempo in quarters)
// without naming itself, a position every cycle: inside the first eighth its positions fit LV2's
// count at half the tempo, so the guess lags and has not reached the first eighth's later hits
// when the count is read anew past the eighth's line, their sound long over. They go out then,
// late, whatever their sound: every hit of the first bars once, at most an eighth from its place,
// never a silence. Without time:frame the leap to the host's place is first followed as a jump and
// taken back a beat later: what the guess left unheard is owed from where it stopped.
TEST(KestomarAudio, AFirstRollsLaggingGuessLeavesNoHitUnheard) {
    for (const bool frames : {true, false})
        for (const int numerator : {5, 7}) {
            SCOPED_TRACE(testing::Message() << numerator << "/8" << (frames ? "" : ", no time:frame"));
            kmtest::ArdourPlay play;
            play.cycle = 512, play.tempo = 129.4, play.told = kmtest::ArdourPlay::Told::EveryCycle;
            play.numerator = numerator, play.denominator = 8;
            // Sixteenths just after the beats: the guess reaches the first eighth's second sixteenth
            // only after the count is read anew, when its sound (0.1 s) is over.
            std::vector<LoopHit> hits = sixteenths(8.0, true);
            for (LoopHit& h : hits) h.beat += 0.01;
            PositionRig rig(play.rate, hits, 8.0);
            std::map<int, std::vector<std::int64_t>> sounded;
            for (const PositionRig::Note& n : rig.play(rollOf(play, 0.0, 3.0), frames)) sounded[n.note].push_back(n.frame);
            const double eighth = kmtest::ardourFrameOf(play, 0.5);
            for (const LoopHit& h : hits) {
                if (h.beat >= 2.5) continue;
                const double place = kmtest::ardourFrameOf(play, h.beat);
                ASSERT_EQ(sounded[h.note].size(), 1u) << "the hit at quarter note " << h.beat;
                EXPECT_NEAR(double(sounded[h.note].front()), place, eighth) << "the hit at quarter note " << h.beat;
            }
        }
}

// The same host telling its place once a beat (as Ardour does at half speed), its tempo in
// another note than the meter's, without time:frame: the guess lags far behind, and the one position
// past the first beat line, which another count leads to, is followed as the host's jump. What the
// guess had not reached before it sounds there, late, within a beat; the take-back a beat later
// finds it sounded, so each hit goes out once, and none more than a beat late.
TEST(KestomarAudio, AFramelessLeapOfALaggingGuessLeavesNoHitUnheard) {
    for (const int tempoNote : {1, 4})
        for (const int numerator : {5, 7}) {
            SCOPED_TRACE(testing::Message() << numerator << "/8, tempo in 1/" << tempoNote);
            kmtest::ArdourPlay play;
            play.cycle = 256, play.tempo = 179.6, play.told = kmtest::ArdourPlay::Told::EveryCycle;
            play.numerator = numerator, play.denominator = 8, play.tempoNote = tempoNote;
            // Its place at the start and in the first cycle past each eighth's line.
            std::vector<kmtest::ArdourCycle> roll = rollOf(play, 0.0, 3.0);
            for (std::size_t c = 1; c < roll.size(); ++c)
                roll[c].hasPosition = std::floor(kmtest::ardourQuarterAt(play, double(roll[c].frame)) / 0.5) >
                                      std::floor(kmtest::ardourQuarterAt(play, double(roll[c - 1].frame)) / 0.5);
            const std::vector<LoopHit> hits = sixteenths(8.0, true);
            PositionRig rig(play.rate, hits, 8.0);
            std::map<int, std::vector<std::int64_t>> sounded;
            for (const PositionRig::Note& n : rig.play(roll, false)) sounded[n.note].push_back(n.frame);
            const double eighth = kmtest::ardourFrameOf(play, 0.5);
            for (const LoopHit& h : hits) {
                if (h.beat >= 2.5) continue;
                const double place = kmtest::ardourFrameOf(play, h.beat);
                ASSERT_EQ(sounded[h.note].size(), 1u) << "the hit at quarter note " << h.beat;
                EXPECT_NEAR(double(sounded[h.note].front()), place, eighth) << "the hit at quarter note " << h.beat;
            }
        }
}

// A first roll whose guess places the start a tenth of a beat further on than the count read anew
// eight short blocks later (the host tells its place as it rolls): the start's block (64 frames) did not reach a hit pushed 4 ms past the
// start's beat, so the guess's next blocks sounded it early, and it is owed again where the count
// puts it, though it lies as near the start as a block plays on.
TEST(KestomarAudio, AFirstRollsGuessOwesAHitNearItsStartThatItsStartDidNotReach) {
    AudioRig rig;
    km::HitEvent pushed = rig.hit(1.0, 40);
    pushed.offsetSeconds = 0.004f;
    rig.publish({pushed});
    std::vector<float> left(64), right(64);
    float* outs[] = {left.data(), right.data()};
    const double perBlock = 64 * 2.0 / 48000.0;  // beats at 120 a minute
    std::vector<std::int64_t> ons;
    for (int b = 0; b < 60; ++b) {
        platform::TimeInfo t = runningAt((b < 8 ? 1.0 : 0.9) + b * perBlock);
        t.reading = b < 8 ? 0 : 1;
        t.toldPlaceOnly = b == 8;
        rig.k->setTimeInfo(t);
        rig.k->RenderBlock(outs, 64);
        for (const platform::MidiMessage& m : rig.k->midiOut())
            if ((m.status & 0xF0) == 0x90 && m.data2 > 0) ons.push_back(b * 64 + m.offset);
        rig.k->midiOut().clear();
    }
    // 4 ms is 192 frames: early by the guess, then a tenth of a beat and 4 ms past the start.
    EXPECT_EQ(ons, beatFrames({192, 2400 + 192}));
}

// A count read anew two quarter notes ahead of where it lagged (60 a minute read, the host at 120),
// told with a new speed or tempo as a host that tells its transport only when it changes does: what
// it passed over went by at the speed before, or at the pace the host's positions showed, so a hit
// whose sound (1 s) began 0.75 s before sounds now, late, and one whose sound (0.5 s) began 0.55 s
// before is over and does not, whether the new pace is slower or faster. Where the pace shown is
// the last step's only (four times as fast from 3.9), what lies behind went by at the one before it;
// so too where a quarter-speed block just before shows no pace.
TEST(KestomarAudio, WhatACountReadAnewPassedOverWentByAtThePaceBeforeANewOne) {
    struct Row {
        double speed, tempo, pastPace;  // as told with the count read anew
        double pastPaceFrom = -std::numeric_limits<double>::infinity(), earlierPace = 0.0;
        double lastSpeed = 1.0;  // the block's before
    };
    for (const Row row : {Row{0.5, 120.0, 0.0}, Row{2.0, 120.0, 0.0}, Row{1.0, 60.0, 120.0}, Row{1.0, 240.0, 120.0},
                          Row{1.0, 120.0, 480.0, 3.9, 120.0}, Row{2.0, 120.0, 0.0, 3.999, 120.0, 0.25}}) {
        SCOPED_TRACE(testing::Message() << "told at speed " << row.speed << ", " << row.tempo << " a minute, past pace "
                                        << row.pastPace << " from " << row.pastPaceFrom);
        AudioRig rig;
        rig.driver->setSampleRate(48000.0);
        rig.driver->setMaxBlockSize(4096);
        std::vector<float> second(48000, 0.25f), half(24000, 0.25f);
        km::HitEvent lasting = rig.hit(2.5, 40), over = rig.hit(2.9, 41);
        lasting.left = lasting.right = second.data(), lasting.frames = std::int32_t(second.size());
        over.left = over.right = half.data(), over.frames = std::int32_t(half.size());
        rig.publish({lasting, over}, 8.0);
        std::vector<float> left(480), right(480);
        float* outs[] = {left.data(), right.data()};
        std::map<int, std::vector<std::int64_t>> sent;
        const auto block = [&](std::int64_t frame, const platform::TimeInfo& t) {
            rig.k->setTimeInfo(t);
            rig.k->RenderBlock(outs, 480);
            for (const platform::MidiMessage& m : rig.k->midiOut())
                if ((m.status & 0xF0) == 0x90 && m.data2 > 0) sent[m.data1].push_back(frame + m.offset);
            rig.k->midiOut().clear();
        };
        platform::TimeInfo t = runningAt(0.0, 60.0);
        for (std::int64_t frame = 0; frame < 96000; frame += 480) {
            t.ppqPosition = double(frame) / 48000.0;
            if (frame + 480 == 96000) t.speed = row.lastSpeed;
            block(frame, t);
        }
        t = runningAt(4.0, row.tempo);
        t.speed = row.speed, t.reading = 1, t.pastPace = row.pastPace;
        t.pastPaceFrom = row.pastPaceFrom, t.earlierPace = row.earlierPace;
        for (std::int64_t frame = 96000; frame < 96000 + 4800; frame += 480) {
            t.ppqPosition = 4.0 + double(frame - 96000) * row.tempo / 60.0 * row.speed / 48000.0;
            block(frame, t);
        }
        EXPECT_EQ(sent[40], beatFrames({96000})) << "its sound still heard";
        EXPECT_TRUE(sent[41].empty()) << "its sound over";
    }
}

// A tempo step while playing on in short blocks, just past a hit pushed 10 ms late at 120 a minute
// when the tempo halves, or 10 ms early at 60 when it doubles: its push in beats moves with the
// tempo, so the new tempo puts its sound before where the count had got to while the old one had
// yet to reach it. It sounds once, at the step, not never.
TEST(KestomarAudio, AHitANewTempoPutsBehindTheCountSoundsAtTheStep) {
    struct Row {
        double beat;
        float push;
        double before, after;  // the tempo, a minute
        std::int64_t step;     // the frame of the new tempo
    };
    for (const Row row : {Row{1.0, 0.01f, 120.0, 60.0, 24288}, Row{2.0, -0.01f, 60.0, 120.0, 95280}}) {
        SCOPED_TRACE(testing::Message() << row.before << " to " << row.after << " a minute");
        AudioRig rig;
        rig.driver->setSampleRate(48000.0);
        km::HitEvent pushed = rig.hit(row.beat, 40);
        pushed.offsetSeconds = row.push;
        rig.publish({pushed}, 8.0);
        std::vector<float> left(16), right(16);
        float* outs[] = {left.data(), right.data()};
        std::vector<std::int64_t> ons;
        const double stepBeat = double(row.step) * row.before / 60.0 / 48000.0;
        for (std::int64_t frame = 0; frame < row.step + 48000; frame += 16) {
            const bool after = frame >= row.step;
            platform::TimeInfo t = runningAt(after ? stepBeat + double(frame - row.step) * row.after / 60.0 / 48000.0
                                                   : double(frame) * row.before / 60.0 / 48000.0,
                                             after ? row.after : row.before);
            rig.k->setTimeInfo(t);
            rig.k->RenderBlock(outs, 16);
            for (const platform::MidiMessage& m : rig.k->midiOut())
                if ((m.status & 0xF0) == 0x90 && m.data2 > 0) ons.push_back(frame + m.offset);
            rig.k->midiOut().clear();
        }
        EXPECT_EQ(ons, beatFrames({row.step}));
    }
}

// A new meter's count that begins a tick before its bar line, its first block a few frames that end
// before that line, and a hit nudged 3 ms early onto it: the new count chases it at its start, once,
// however short that block (the next block's stretch begins past where its sound starts).
TEST(KestomarAudio, ANewCountChasesAHitNudgedEarlyOntoItsBarLineBeyondItsFirstBlock) {
    for (const int first : {1, 4, 12}) {
        SCOPED_TRACE(testing::Message() << "first block of " << first << " frames");
        AudioRig rig;
        rig.driver->setSampleRate(48000.0);
        rig.driver->setMaxBlockSize(4096);
        km::HitEvent early = rig.hit(4.0, 40);
        early.offsetSeconds = -0.003f;
        rig.publish({rig.hit(1.0, 36), early}, 8.0);
        std::vector<float> left(480), right(480);
        float* outs[] = {left.data(), right.data()};
        std::map<int, std::vector<std::int64_t>> sent;
        std::int64_t frame = 0;
        const auto block = [&](const platform::TimeInfo& t, int n) {
            rig.k->setTimeInfo(t);
            rig.k->RenderBlock(outs, n);
            for (const platform::MidiMessage& m : rig.k->midiOut())
                if ((m.status & 0xF0) == 0x90 && m.data2 > 0) sent[m.data1].push_back(frame + m.offset);
            rig.k->midiOut().clear();
            frame += n;
        };
        const double perFrame = 2.0 / 48000.0;
        platform::TimeInfo t = runningAt(0.0);
        for (; frame < 48000;) {
            t.ppqPosition = double(frame) * perFrame;
            block(t, 480);
        }
        // The host's bars counted anew in 9/8, its place rounded to a tick before the line.
        const double from = 4.0 - 1.0 / 1920.0;
        t.pass = 1, t.passFrom = from, t.numerator = 9, t.denominator = 8;
        const std::int64_t at = frame;
        t.ppqPosition = from;
        block(t, first);
        for (int i = 0; i < 10; ++i) {
            t.ppqPosition = from + double(frame - at) * perFrame;
            block(t, 480);
        }
        EXPECT_EQ(sent[36], beatFrames({24000})) << "the beat before the change";
        EXPECT_EQ(sent[40], beatFrames({at})) << "chased at the new count's start";
    }
}

// A new loop while the last loop's note waits for its beat (a sound leading 0.25 s into beat 2), a
// stop just after the new loop sounded a hit nudged early onto the place where the host stopped, and
// a start there: the note that waited is the last loop's, and its dropping leaves the new loop's
// ledger alone, so the start chases nothing the new loop already sounded.
TEST(KestomarAudio, ANewLoopsLedgerKeepsWhatItSoundedWhenTheLastLoopsNoteIsDropped) {
    AudioRig rig;
    rig.publish({rig.leadingHit(2.0, 40)}, 8.0);
    platform::TransportScript script(runningAt(0.0), 48000.0);
    constexpr std::int64_t kStop = 42000;  // beat 1.75
    ASSERT_TRUE(script.stopAt(kStop));
    ASSERT_TRUE(script.startAt(kStop + 12000));
    rig.driver->setTransport(script);
    rig.driver->process(40000);
    km::HitEvent early = rig.hit(1.76, 41);  // the same hit index, nudged to sound at beat 1.73
    early.offsetSeconds = -0.015f;
    rig.publish({early}, 8.0);
    rig.driver->process(kStop + 12000 + 24000 - 40000);
    std::vector<std::int64_t> notes;
    for (const auto& m : rig.driver->takeMidiOut())
        if (m.message.status == 0x90) notes.push_back(m.frame);
    EXPECT_EQ(notes, beatFrames({41520})) << "the new loop's hit once, where it sounded";
}

// The own clock brought back by whole loops after 1024 loops of a one-beat loop (480 a minute, MIDI
// out), while a note waits for its beat (its sound leads 0.05 s, 0.4 beat, into it): the waiting
// note, the loop's place and what sounded move back together, so every beat's note goes out once,
// on its beat.
TEST(KestomarAudio, TheOwnClockBroughtBackAfter1024LoopsSendsEveryNoteOnce) {
    AudioRig rig;
    km::HitEvent h = rig.hit(0.2, 40);
    h.leadSeconds = 0.05f, h.offsetSeconds = -0.05f;
    rig.publish({h}, 1.0, 480.0f);  // 6000 frames a beat
    rig.k->ownPlay.store(true);
    rig.driver->process(6000 * 1020);
    rig.driver->takeMidiOut();
    rig.driver->process(6000 * 8);
    std::vector<std::int64_t> notes;
    for (const auto& m : rig.driver->takeMidiOut())
        if (m.message.status == 0x90) notes.push_back(m.frame);
    // The own clock sums the beats of every block: a note may go out a frame early.
    ASSERT_EQ(notes.size(), 8u);
    for (std::size_t i = 0; i < notes.size(); ++i) EXPECT_NEAR(double(notes[i]), double(1020 + i) * 6000.0 + 1200.0, 1.0) << "beat " << 1020 + i;
}

// The host's pace through the instrument's bundle: hosts whose tempo ramps play it as they tell
// their positions, and every note is held against where the host's own tempo map puts its hit.
// Named, not anonymous: the suite's files are compiled together in batches.
namespace host_pace {

using kmtest::HostCycle;
using kmtest::HostedLoop;
using kmtest::NoteOn;
using kmtest::RampingHost;
using kmtest::Telling;

// A two-bar loop of the maker's, plain: kicks on the beats and hats on the eighths between, nothing
// nudged or swung, so that each note goes out on its hit's place.
HostedLoop beatsLoop(Kestomar& maker) {
    const kmtest::KeepTheLoop keep{maker};
    maker.project.orlo_on = false;
    maker.project.swing_ratio = 0.5f;
    for (km::Track& part : maker.project.tracks) {
        part.notes.clear();
        const bool kick = part.role == km::RoleKick, hat = part.role == km::RoleClosedHat;
        for (int step = kick ? 0 : 2; (kick || hat) && step < 32; step += 4) part.notes.emplace_back(step, 100, false, 0.0f);
    }
    HostedLoop loop;
    loop.chunk = kmtest::loopAt(maker, 120.0, loop.hits, loop.length);
    loop.name = "beats and eighths";
    return loop;
}

// The host's position at a cycle's start, as Ardour and jalv write it: its frame and speed, a bar and
// a float beat in 4/4, the tempo it states.
std::vector<std::uint8_t> positionOf(kmhost::Lv2Host& host, const HostCycle& c, bool frames) {
    kmtest::PositionWriter w(host);
    LV2_Atom_Forge* forge = &w.forge;
    const double bar = std::floor(c.quarters / 4.0 + 1e-12);
    if (frames) w.key(LV2_TIME__frame), lv2_atom_forge_long(forge, std::int64_t(c.timelineFrame));
    w.key(LV2_TIME__speed), lv2_atom_forge_float(forge, c.rolling ? float(c.speed) : 0.0f);
    w.key(LV2_TIME__barBeat), lv2_atom_forge_float(forge, float(c.quarters - 4.0 * bar));
    w.key(LV2_TIME__bar), lv2_atom_forge_long(forge, std::int64_t(bar));
    w.key(LV2_TIME__beatUnit), lv2_atom_forge_int(forge, 4);
    w.key(LV2_TIME__beatsPerBar), lv2_atom_forge_float(forge, 4.0f);
    w.key(LV2_TIME__beatsPerMinute), lv2_atom_forge_float(forge, float(c.beatsPerMinute));
    return w.bytes();
}

// The note-ons the instrument sends as `ramping` plays it, frames from its first cycle.
std::vector<NoteOn> play(kmhost::Lv2Host& host, const RampingHost& ramping) {
    kmtest::NoteOns out;
    std::int64_t played = 0;
    for (const HostCycle& c : ramping.cycles()) {
        std::vector<std::uint8_t> position;
        std::vector<kmhost::Lv2Host::RawEvent> events;
        if (c.told) {
            position = positionOf(host, c, ramping.kind().frames);
            events.push_back({0, {}, nullptr, position.data()});
        }
        host.runBlock(c.frames, events, out, played);
        played += c.frames;
    }
    return out.notes;
}

// Where the host's map puts each note of `loop`, in every pass, frames from its first cycle, and
// its hit's place (where a pass begins at a hit's place, a range's start, the hit is that pass's).
struct Wanted {
    NoteOn note;
    double quarter = 0.0;
};
std::vector<Wanted> wantedOf(const HostedLoop& loop, const RampingHost& ramping) {
    std::vector<Wanted> out;
    for (const km::HitEvent& hit : loop.hits)
        for (const kmtest::HostMoment& m : ramping.moments({hit.beat}, loop.length))
            out.push_back({{std::llround(m.frame + (hit.offsetSeconds + hit.leadSeconds) * ramping.kind().rate), hit.midiNote}, m.quarter});
    return out;
}

// How the notes sent lie against those wanted from quarter note `from` up to `to`: how many are
// missing (none of their number within `slack` frames), how many are
// sent where none is wanted, and the farthest a wanted one lay from the nearest of its number.
struct Figures {
    std::size_t wanted = 0, missing = 0, extra = 0;
    double worst = 0.0;
    std::string first;  // the first note missing or extra
};
Figures judge(const std::vector<Wanted>& wanted, const std::vector<NoteOn>& sent, double slack, double from, double to) {
    std::vector<NoteOn> want;
    std::int64_t least = std::numeric_limits<std::int64_t>::max(), most = std::numeric_limits<std::int64_t>::min();
    for (const Wanted& w : wanted)
        if (w.quarter >= from && w.quarter < to) {
            want.push_back(w.note);
            least = std::min(least, w.note.frame), most = std::max(most, w.note.frame);
        }
    // The notes sent about the stretch judged.
    std::vector<NoteOn> got;
    for (const NoteOn& n : sent)
        if (double(n.frame) >= double(least) - slack && double(n.frame) <= double(most) + slack) got.push_back(n);
    const kmtest::Unmatched unmatched = kmtest::matchNotes(want, got, slack);
    Figures f{want.size(), unmatched.missing.size(), unmatched.extra.size(), 0.0, ""};
    for (const NoteOn& w : want) {
        double nearest = std::numeric_limits<double>::infinity();
        for (const NoteOn& g : got)
            if (g.note == w.note && std::fabs(double(g.frame - w.frame)) < std::fabs(nearest)) nearest = double(g.frame - w.frame);
        if (std::fabs(nearest) > std::fabs(f.worst)) f.worst = nearest;
    }
    if (!unmatched.missing.empty())
        f.first = "note " + std::to_string(unmatched.missing[0].note) + " missing at frame " + std::to_string(unmatched.missing[0].frame);
    else if (!unmatched.extra.empty())
        f.first = "note " + std::to_string(unmatched.extra[0].note) + " extra at frame " + std::to_string(unmatched.extra[0].frame);
    return f;
}

class HostPace : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        maker_ = new kmtest::EditingInstrument(kmtest::EditingInstrument::seeded());
        lv2Path_ = new kmtest::ScopedEnv("LV2_PATH", KM_TEST_LV2_PATH);
        loop_ = new HostedLoop(beatsLoop(maker_->plugin()));
    }
    static void TearDownTestSuite() {
        delete loop_;
        delete lv2Path_;
        delete maker_;
    }
    static const HostedLoop& loop() { return *loop_; }

    static kmtest::EditingInstrument* maker_;
    static kmtest::ScopedEnv* lv2Path_;
    static HostedLoop* loop_;
};

kmtest::EditingInstrument* HostPace::maker_ = nullptr;
kmtest::ScopedEnv* HostPace::lv2Path_ = nullptr;
HostedLoop* HostPace::loop_ = nullptr;

// Hosts whose tempo ramps, through the bundle: every note of a loop of beats and eighths goes out
// once, within 2/3 ms of where the host's map puts it.
//   - Ardour looping a range a ramp runs through (100 to 140 over it), a position every cycle (48 kHz
//     in cycles of 256, 96 kHz in cycles of 1024): the kick on the range's end beat (the next pass's
//     first) went out a few frames before the wrap, and again after it: each block of a ramp was
//     taken for a new tempo, which forgot how far the host's positions run ahead of the count.
//   - a JACK timebase master ramping over whole cycles and then holding its tempo, told only as it
//     changes: its last step was run on for ever, notes missing and sent where none belongs.
TEST_F(HostPace, EveryNoteOfARampingHostGoesOutOnceWhereItsMapPutsIt) {
    struct Case {
        const char* name;
        kmtest::HostKind kind;
        kmtest::TempoMap map;
        void (*script)(RampingHost&);
        double to;  // the quarter notes judged, from the start
    };
    const auto ardour = [](double rate, int cycle) { return kmtest::HostKind{rate, cycle, Telling::AsArdour, 1, true, 1.0 / 1920.0}; };
    const auto range = [](RampingHost& h) { h.startAt(8.0), h.loop(8.0, 16.0, 2); };
    const kmtest::ArdourRamp ramp{8.0, 16.0, 100.0, 140.0};
    const Case cases[] = {
        {"Ardour, 48 kHz, cycles of 256", ardour(48000.0, 256), kmtest::ardourRampMap(48000.0, 100.0, ramp), range, 16.0},
        {"Ardour, 96 kHz, cycles of 1024", ardour(96000.0, 1024), kmtest::ardourRampMap(96000.0, 100.0, ramp), range, 16.0},
        {"a JACK master, 120 to 150, held", {48000.0, 1024, Telling::OnChange, 1, true, 0.0},
         kmtest::masterRampMap(48000.0, 1024, 100, 100, 120.0, 150.0), [](RampingHost& h) { h.startAt(0.0), h.rollTo(24.0); }, 23.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RampingHost ramping(c.kind, c.map);
        c.script(ramping);
        auto host = kmtest::openInstrument(4096, loop().chunk, c.kind.rate);
        ASSERT_TRUE(host);
        const Figures f = judge(wantedOf(loop(), ramping), play(*host, ramping), c.kind.rate / 1500.0, 0.0, c.to);
        EXPECT_EQ(f.missing, 0u) << "of " << f.wanted << "; " << f.first;
        EXPECT_EQ(f.extra, 0u) << f.first;
        EXPECT_LE(std::fabs(f.worst), c.kind.rate / 1500.0) << "frames off, the farthest";
    }
}

// Ardour looping a range inside a ramp it tells once a beat (cycles of 64 frames), its places rounded
// to 1/1920 quarter note: the count runs on from each beat's position, which may lie up to half a
// tick (7 frames here) ahead of the host's timeline while every position after it lies alike. The
// kick on the range's end beat (the next pass's first) went out 7 frames before the wrap, and again
// after it. Every note goes out once; after the ramp's first two beats from the start (the README's
// row for a start inside a ramp), within 2/3 ms of where the host's map puts it.
TEST_F(HostPace, ARampToldOnceABeatSoundsTheRangesEndBeatOnceAtEachWrap) {
    constexpr double kRate = 48000.0;
    RampingHost ramping({kRate, 64, Telling::AsArdour, 1, true, 1.0 / 1920.0},
                        kmtest::ardourRampMap(kRate, 140.0, {0.0, 16.0, 140.0, 100.0}));
    ramping.startAt(4.0);
    ramping.loop(4.0, 12.0, 3);
    auto host = kmtest::openInstrument(4096, loop().chunk, kRate);
    ASSERT_TRUE(host);
    // From the third beat's position on: the first pass's frames from the start.
    const double judgedFrom = ramping.frameOf(6.0) - ramping.frameOf(4.0) + 64.0;
    std::vector<Wanted> wanted;
    for (const Wanted& w : wantedOf(loop(), ramping))
        if (double(w.note.frame) >= judgedFrom) wanted.push_back(w);
    const Figures f = judge(wanted, play(*host, ramping), kRate / 1500.0, 0.0, 16.0);
    EXPECT_EQ(f.missing, 0u) << "of " << f.wanted << "; " << f.first;
    EXPECT_EQ(f.extra, 0u) << f.first;
    EXPECT_LE(std::fabs(f.worst), kRate / 1500.0) << "frames off, the farthest";
}

}  // namespace host_pace

