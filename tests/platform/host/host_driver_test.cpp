/*
 * Drives a ClickSynth through HostDriver and compares what the synth recorded with what the host
 * was told to send. Transport, automation and MIDI are set up first, and process() then plays them
 * in blocks. Event frames count from the host's start, not from the current call, and run on from
 * one process() to the next. Timers and idle calls come through runUi, apart from the audio.
 */
#include "platform/host/host_driver.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/click_synth/click_synth.h"

namespace {

using kmtest::ClickSynth;
using platform::HostDriver;
using platform::TransportScript;

constexpr std::int64_t kDriverQuarter = 24000;  // 120 BPM at 48 kHz

// Each call gives a fresh host that owns its synth, so references from pluginAs are good only
// while the host lives.
std::unique_ptr<HostDriver> makeClickHost(HostDriver::Setup setup = {})
{
    return std::make_unique<HostDriver>(std::make_unique<ClickSynth>(), setup);
}

TEST(HostDriver, BlocksStartWhereTheTransportChangesWithItsTimeInfo)
{
    auto host = makeClickHost();
    TransportScript script({120.0, 8.0, 4, 4, true}, 48000.0);
    ASSERT_TRUE(script.stopAt(1000));
    ASSERT_TRUE(script.startAt(1700));
    ASSERT_TRUE(script.jumpAt(2000, 0.0));
    host->setTransport(script);
    // The two calls cover 1536 + 1000 = 2536 frames, enough to pass all three transport changes.
    host->process(1536);
    host->process(1000);
    const auto& blocks = host->pluginAs<ClickSynth>().blocks();
    struct Row {
        std::int64_t start;
        int frames;
        double ppq;
        bool running;
    };
    // Blocks of 512, cut at 1000, 1700 and 2000.
    const double perFrame = 120.0 / 60.0 / 48000.0;
    // A block ends at 512 frames, at a transport change or at the end of the call, whichever comes
    // first: 512 + 488 reaches the stop at 1000, and 1536 + 164 the start at 1700. While stopped
    // the position stays at that of frame 1000, and the jump sets it to 0 at frame 2000.
    const Row rows[] = {{0, 512, 8.0, true},    {512, 488, 8.0 + 512 * perFrame, true},
                        {1000, 512, 8.0 + 1000 * perFrame, false},
                        {1512, 24, 8.0 + 1000 * perFrame, false},  // the first call ends at 1536
                        {1536, 164, 8.0 + 1000 * perFrame, false},
                        {1700, 300, 8.0 + 1000 * perFrame, true},  {2000, 512, 0.0, true},
                        {2512, 24, 512 * perFrame, true}};
    ASSERT_EQ(blocks.size(), std::size(rows));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].start, rows[i].start) << i;
        EXPECT_EQ(blocks[i].frames, rows[i].frames) << i;
        // The positions must match exactly, so rounding errors added up from block to block would
        // fail here.
        EXPECT_EQ(blocks[i].time.ppqPosition, rows[i].ppq) << i;
        EXPECT_EQ(blocks[i].time.transportRunning, rows[i].running) << i;
        EXPECT_EQ(blocks[i].time.tempo, 120.0) << i;
    }
}

TEST(HostDriver, AutomationAndMidiReachThePluginAtTheirFramesAndItsMidiComesBackThere)
{
    auto host = makeClickHost();
    host->setTransport(TransportScript({120.0, 0.0, 4, 4, true}, 48000.0));
    host->automate(700, ClickSynth::kLevel, 0.25);
    host->automate(700, ClickSynth::kOutput, 0.0);
    host->automate(1023, ClickSynth::kOutput, 1.0);
    host->queueMidi(300, 0x90, 60, 127);
    host->queueMidi(511, 0x80, 60, 0);
    host->queueMidi(512, 0x90, 62, 64);
    // The extra 100 frames take the run past the second quarter note at frame 24000, so its click
    // is in the output as well.
    host->process(kDriverQuarter + 100);

    auto& synth = host->pluginAs<ClickSynth>();
    ASSERT_EQ(synth.params().size(), 3u);
    EXPECT_EQ(synth.params()[0].frame, 700);
    EXPECT_EQ(synth.params()[0].value, 0.25);
    EXPECT_EQ(synth.params()[1].frame, 700);
    EXPECT_EQ(synth.params()[2].frame, 1023);
    for (const auto& p : synth.params())
        EXPECT_EQ(p.source, ClickSynth::Source::Host);

    std::vector<std::pair<std::int64_t, int>> out;
    // Status and first data byte are packed into one number, 0x99 and 0x25 giving 0x9925; the
    // velocity isn't compared.
    for (const auto& m : host->takeMidiOut())
        out.emplace_back(m.frame, m.message.status << 8 | m.message.data1);
    // Each beat sends its note-on (0x99) and note-off (0x89) at the same frame, and the order
    // within a frame counts.
    const std::vector<std::pair<std::int64_t, int>> expected = {
        {0, 0x9925},    {0, 0x8925},  // bar note at the first quarter note
        {300, 0x903C},  {511, 0x803C}, {512, 0x903E},  // the notes sent back
        {kDriverQuarter, 0x9924}, {kDriverQuarter, 0x8924}};
    EXPECT_EQ(out, expected);

    // A click at the note-on's frame, at the level the automation left (1.0 before it).
    host->setCapture(true);
    // Capture starts at the host's current frame, so a note 10 frames on lands at index 10 and
    // index 9 is still silent. The level has been 0.25 since frame 700, and the output, set to 0.0
    // there, is back at 1.0 since 1023.
    host->queueMidi(host->frame() + 10, 0x90, 60, 127);
    host->process(64);
    EXPECT_EQ(host->captured(0)[9], 0.0f);
    EXPECT_FLOAT_EQ(host->captured(0)[10], 0.25f);
    EXPECT_EQ(host->captured(1)[10], host->captured(0)[10]);
}

TEST(HostDriver, AStateRoundTripGivesTheSameBytesAndABadChunkChangesNothing)
{
    auto first = makeClickHost();
    first->pluginAs<ClickSynth>().setStateText("loop of the day");
    first->automate(0, ClickSynth::kLevel, 0.3);
    // The automation is only queued until a block runs; these 16 frames bring it to the synth
    // before the state is saved.
    first->process(16);
    platform::ByteChunk saved;
    ASSERT_TRUE(first->saveState(saved));

    auto second = makeClickHost();
    std::string message;
    ASSERT_TRUE(second->restoreState(saved, message)) << message;
    platform::ByteChunk again;
    ASSERT_TRUE(second->saveState(again));
    EXPECT_EQ(again, saved);
    EXPECT_EQ(second->pluginAs<ClickSynth>().stateText(), "loop of the day");

    // Cut anywhere, the chunk is refused and the plug-in keeps what it had.
    for (std::size_t cut = 0; cut < saved.size(); cut += 3) {
        auto third = makeClickHost();
        const platform::ByteChunk shorter(saved.data(), cut);
        EXPECT_FALSE(third->restoreState(shorter, message)) << cut;
        EXPECT_FALSE(message.empty());
        // 0.8 is the level of a synth nobody has changed, where the saved state holds 0.3, so a
        // partly applied chunk would show.
        EXPECT_DOUBLE_EQ(third->plugin().param(ClickSynth::kLevel)->value(), 0.8) << cut;
    }
}

TEST(HostDriver, ABlockOfNoFramesStartsNothingButTakesItsEvents)
{
    auto host = makeClickHost();
    host->setCapture(true);
    host->setTransport(TransportScript({120.0, 0.0, 4, 4, true}, 48000.0));
    host->queueMidi(0, 0x90, 60, 100);
    host->process(0);
    const auto& synth = host->pluginAs<ClickSynth>();
    // Zero frames still make one block, which delivers the note queued for frame 0 but captures no
    // audio and leaves the frame count at 0.
    ASSERT_EQ(synth.blocks().size(), 1u);
    EXPECT_EQ(synth.blocks()[0].frames, 0);
    EXPECT_EQ(synth.midiIn().size(), 1u);
    EXPECT_TRUE(host->captured(0).empty());
    EXPECT_EQ(host->frame(), 0);
}

TEST(HostDriver, SampleRateAndBlockSizeChangesResetTheAudioSide)
{
    auto host = makeClickHost();
    auto& synth = host->pluginAs<ClickSynth>();
    const int resets = synth.resets();
    // Rates are held between 8000 and 768000, and the call returns the rate really set.
    EXPECT_EQ(host->setSampleRate(0.0), 8000.0);
    EXPECT_EQ(host->setSampleRate(10e6), 768000.0);
    host->setMaxBlockSize(64);
    // Two rate changes and one block size change make three resets.
    EXPECT_EQ(synth.resets(), resets + 3);
    host->process(100);
    EXPECT_EQ(synth.blocks().back().sampleRate, 768000.0);
    // 100 frames at a maximum of 64 are played as 64 and then 36.
    EXPECT_EQ(synth.blocks().back().frames, 36) << "blocks never pass the maximum";
}

TEST(HostDriver, TimersAndIdleRunOnTheUserInterfaceSideOnly)
{
    auto host = makeClickHost();
    auto& synth = host->pluginAs<ClickSynth>();
    // 21 steps of 10 ms, each with 480 frames of audio, which is 10 ms at 48 kHz. Idle also runs
    // in the first step, at 0 ms, hence 11 calls; the timer first ticks at 50 ms.
    for (int ms = 0; ms <= 200; ms += 10) {
        host->runUi(ms / 1000.0);
        host->process(480);
    }
    EXPECT_EQ(synth.ticks(), 4);   // at 50, 100, 150 and 200 ms
    EXPECT_EQ(synth.idles(), 11);  // every 20 ms
    EXPECT_EQ(synth.overlaps(), 0);
}

}  // namespace
