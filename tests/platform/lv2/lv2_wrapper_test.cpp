// The test instrument's LV2 bundle, loaded through lilv in this process: what it sees and
// sends must be what the in-process driver gives it, and bad input must be refused.
#include "platform/lv2/lv2_wrapper.h"

#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>

#include "lv2_host.h"
#include "platform/click_synth/click_synth.h"
#include "platform/host/host_driver.h"
#include "support/build_tree.h"
#include "support/temp_dir.h"

namespace {

using kmtest::ClickSynth;

// 120 BPM at 32768 Hz: 2^-14 quarter notes a frame, so every position is exact and both hosts
// must agree to the bit.
constexpr double kExactRate = 32768.0;

struct LoadedClick {
    kmhost::Lv2Host host;
    ClickSynth* synth = nullptr;
};

std::unique_ptr<LoadedClick> loadClick(double sampleRate = kExactRate, int maxBlock = 512)
{
    auto loaded = std::make_unique<LoadedClick>();
    std::string message;
    EXPECT_TRUE(loaded->host.load(KM_TEST_CLICK_BUNDLE, message)) << message;
    EXPECT_TRUE(loaded->host.instantiate(ClickSynth::kUri, sampleRate, maxBlock, message)) << message;
    // Our own plug-in behind the handle: read what it saw.
    loaded->synth = static_cast<ClickSynth*>(platform::lv2PluginOf(loaded->host.handle()));
    return loaded;
}

platform::TransportScript exactScript()
{
    platform::TransportScript script({120.0, 8.0, 4, 4, true}, kExactRate);
    EXPECT_TRUE(script.stopAt(1000));
    EXPECT_TRUE(script.startAt(1700));
    EXPECT_TRUE(script.jumpAt(2000, 0.0));
    EXPECT_TRUE(script.tempoAt(20000, 60.0));
    EXPECT_TRUE(script.meterAt(30000, 7, 8));
    return script;
}

TEST(Lv2Wrapper, GivesTheSameTimeInfoAutomationAndMidiAsTheDriver)
{
    const platform::TransportScript script = exactScript();
    const std::int64_t total = 40000;
    struct Note {
        std::int64_t frame;
        std::uint8_t status, key, velocity;
    };
    const Note notes[] = {{300, 0x90, 60, 127}, {511, 0x80, 60, 0}, {512, 0x90, 62, 64}, {2000, 0x90, 64, 90}};

    platform::HostDriver::Setup setup;
    setup.sampleRate = kExactRate;
    platform::HostDriver driver(std::make_unique<ClickSynth>(), setup);
    driver.setTransport(script);
    for (const Note& n : notes)
        driver.queueMidi(n.frame, n.status, n.key, n.velocity);
    driver.automate(700, ClickSynth::kLevel, 0.25);
    driver.automate(5000, ClickSynth::kOutput, 0.0);
    driver.process(int(total));

    auto lv2 = loadClick();
    ASSERT_NE(lv2->synth, nullptr);
    kmhost::RenderJob job;
    job.script = script;
    job.frames = total;
    job.blockSize = 512;
    for (const Note& n : notes)
        job.midiIn.push_back({n.frame, {0, n.status, n.key, n.velocity}});
    job.params = {{700, "level", 0.25f}, {5000, "output", 0.0f}};
    kmhost::RenderResult result;
    std::string message;
    ASSERT_TRUE(lv2->host.render(job, result, message)) << message;

    // Every block of either host starts with the script's transport at its first frame, and
    // both cut their blocks where the transport changes.
    const ClickSynth& viaDriver = driver.pluginAs<ClickSynth>();
    for (const ClickSynth* synth : {&viaDriver, static_cast<const ClickSynth*>(lv2->synth)}) {
        std::vector<std::int64_t> starts;
        for (const auto& block : synth->blocks()) {
            EXPECT_EQ(block.time, script.at(block.start)) << "block at " << block.start;
            starts.push_back(block.start);
        }
        for (const auto& change : script.changes())
            EXPECT_NE(std::find(starts.begin(), starts.end(), change.frame), starts.end()) << change.frame;
    }

    auto paramsOf = [](const ClickSynth& s) {
        std::vector<std::tuple<std::int64_t, int, double>> out;
        for (const auto& p : s.params())
            out.emplace_back(p.frame, p.index, p.value);
        return out;
    };
    EXPECT_EQ(paramsOf(*lv2->synth), paramsOf(viaDriver));
    EXPECT_EQ(paramsOf(viaDriver).size(), 2u);

    auto midiInOf = [](const ClickSynth& s) {
        std::vector<std::pair<std::int64_t, int>> out;
        for (const auto& m : s.midiIn())
            out.emplace_back(m.frame, m.message.status << 8 | m.message.data1);
        return out;
    };
    EXPECT_EQ(midiInOf(*lv2->synth), midiInOf(viaDriver));

    std::vector<std::pair<std::int64_t, platform::MidiMessage>> fromDriver, fromLv2;
    for (const auto& m : driver.takeMidiOut())
        fromDriver.emplace_back(m.frame, platform::MidiMessage{0, m.message.status, m.message.data1, m.message.data2});
    for (const auto& m : result.midiOut)
        fromLv2.emplace_back(m.frame, platform::MidiMessage{0, m.message.status, m.message.data1, m.message.data2});
    EXPECT_EQ(fromLv2, fromDriver);
    // The notes come back at their frames; the beat notes fall on quarter notes (16384 frames
    // at 120 BPM; the first, the bar note at quarter note 8, at frame 0).
    ASSERT_GE(fromLv2.size(), 4u);
    EXPECT_EQ(fromLv2[0].first, 0);
    EXPECT_EQ(fromLv2[0].second.data1, ClickSynth::kBarNote);
    EXPECT_EQ(fromLv2[2].first, 300);
    EXPECT_EQ(fromLv2[2].second.status, 0x90);
}

// A host may run blocks longer than the largest it announced (hosts grow their blocks without a
// word, and the bundle requires no bounded block length): the plug-in gets them in pieces no longer
// than that, each with its transport, MIDI and automation in place and what it sends in order, and
// plays as in the driver's blocks. A new size announced through the options interface prepares the
// plug-in for it, once.
TEST(Lv2Wrapper, LongerBlocksThanAnnouncedArriveInPiecesAndNewSizesThroughTheOptions)
{
    const platform::TransportScript script = exactScript();
    const std::int64_t total = 40000;
    const kmhost::MidiEvent notes[] = {{300, {0, 0x90, 60, 127}}, {511, {0, 0x80, 60, 0}}, {512, {0, 0x90, 62, 64}},
                                       {1999, {0, 0x90, 64, 90}}, {6000, {0, 0x90, 65, 90}}};
    platform::HostDriver::Setup setup;
    setup.sampleRate = kExactRate;
    platform::HostDriver driver(std::make_unique<ClickSynth>(), setup);  // blocks of 512 at most
    driver.setTransport(script);
    driver.setCapture(true);
    for (const kmhost::MidiEvent& n : notes)
        driver.queueMidi(n.frame, n.message.status, n.message.data1, n.message.data2);
    driver.automate(1512, ClickSynth::kLevel, 0.25);  // where a block of the driver starts
    driver.process(int(total));

    auto lv2 = loadClick(kExactRate, 512);
    ASSERT_NE(lv2->synth, nullptr);
    kmhost::RenderJob job;
    job.script = script;
    job.frames = total;
    job.blockSize = 4096;
    job.midiIn.assign(std::begin(notes), std::end(notes));
    job.params = {{1512, "level", 0.25f}};
    kmhost::RenderResult result;
    std::string message;
    ASSERT_TRUE(lv2->host.render(job, result, message)) << message;

    for (const auto& block : lv2->synth->blocks()) {
        EXPECT_LE(block.frames, 512) << "block at " << block.start;
        EXPECT_EQ(block.time, script.at(block.start)) << "block at " << block.start;
    }
    std::vector<std::pair<std::int64_t, int>> inDriver, inLv2;
    for (const auto& m : driver.pluginAs<ClickSynth>().midiIn())
        inDriver.emplace_back(m.frame, m.message.data1);
    for (const auto& m : lv2->synth->midiIn())
        inLv2.emplace_back(m.frame, m.message.data1);
    EXPECT_EQ(inLv2, inDriver);
    std::vector<std::pair<std::int64_t, int>> outDriver, outLv2;
    for (const auto& m : driver.takeMidiOut())
        outDriver.emplace_back(m.frame, m.message.status << 8 | m.message.data1);
    std::int64_t last = 0;
    for (const auto& m : result.midiOut) {
        EXPECT_GE(m.message.offset, 0);
        EXPECT_GE(m.frame, last) << "in time order";
        last = m.frame;
        outLv2.emplace_back(m.frame, m.message.status << 8 | m.message.data1);
    }
    EXPECT_EQ(outLv2, outDriver);
    EXPECT_EQ(result.channels[0], driver.captured(0));

    // A longer block announced between blocks: prepared for at once, and run whole.
    const int resets = lv2->synth->resets();
    ASSERT_TRUE(lv2->host.announceMaxBlock(4096));
    EXPECT_EQ(lv2->synth->maxBlockSize(), 4096);
    EXPECT_EQ(lv2->synth->resets(), resets + 1);
    ASSERT_TRUE(lv2->host.announceMaxBlock(4096));
    EXPECT_EQ(lv2->synth->resets(), resets + 1) << "the same size again changes nothing";
    kmhost::RenderResult more;
    lv2->host.runBlock(4096, {}, more, total);
    EXPECT_EQ(lv2->synth->blocks().back().frames, 4096);

    const auto* options = static_cast<const LV2_Options_Interface*>(lv2->host.extensionData(LV2_OPTIONS__interface));
    ASSERT_NE(options, nullptr);
    LV2_Options_Option asked[] = {
        {LV2_OPTIONS_INSTANCE, 0, lv2->host.mapUri(LV2_BUF_SIZE__maxBlockLength), 0, 0, nullptr},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    EXPECT_EQ(options->get(lv2->host.handle(), asked), std::uint32_t(LV2_OPTIONS_SUCCESS));
    ASSERT_NE(asked[0].value, nullptr);
    EXPECT_EQ(asked[0].type, lv2->host.mapUri(LV2_ATOM__Int));
    EXPECT_EQ(*static_cast<const std::int32_t*>(asked[0].value), 4096);
    const float rate = 44100.0f;
    const LV2_Options_Option unknown[] = {
        {LV2_OPTIONS_INSTANCE, 0, lv2->host.mapUri(LV2_BUF_SIZE__nominalBlockLength), sizeof rate,
         lv2->host.mapUri(LV2_ATOM__Float), &rate},
        {LV2_OPTIONS_INSTANCE, 0, lv2->host.mapUri(LV2_BUF_SIZE__maxBlockLength), sizeof rate,
         lv2->host.mapUri(LV2_ATOM__Float), &rate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    EXPECT_EQ(options->set(lv2->host.handle(), unknown), std::uint32_t(LV2_OPTIONS_ERR_BAD_KEY | LV2_OPTIONS_ERR_BAD_VALUE));
    EXPECT_EQ(lv2->synth->maxBlockSize(), 4096);
    // No block is shorter than a frame: such a largest block is refused and the last one kept.
    for (const std::int32_t frames : {0, -5, std::numeric_limits<std::int32_t>::min()}) {
        const LV2_Options_Option none[] = {
            {LV2_OPTIONS_INSTANCE, 0, lv2->host.mapUri(LV2_BUF_SIZE__maxBlockLength), sizeof frames,
             lv2->host.mapUri(LV2_ATOM__Int), &frames},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        EXPECT_EQ(options->set(lv2->host.handle(), none), std::uint32_t(LV2_OPTIONS_ERR_BAD_VALUE)) << frames;
        EXPECT_EQ(lv2->synth->maxBlockSize(), 4096) << frames;
    }
    EXPECT_EQ(lv2->synth->resets(), resets + 1) << "a refused size changes nothing";
}

TEST(Lv2Wrapper, StateSavedThroughLilvRestoresToTheSameBytes)
{
    kmtest::TempDir dir;
    auto first = loadClick();
    {
        auto lock = first->synth->lockUi();
        first->synth->setStateText("groove \"A\"\n with a newline");
    }
    kmhost::RenderResult ignored;
    first->host.runBlock(64, {}, ignored, 0);
    first->host.setControl("level", 0.4f);
    first->host.runBlock(64, {}, ignored, 64);
    std::string message;
    ASSERT_TRUE(first->host.saveState(dir.path().string(), message)) << message;

    auto second = loadClick();
    ASSERT_TRUE(second->host.restoreState((dir.path() / "state.ttl").string(), message)) << message;
    platform::ByteChunk a, b;
    {
        auto lock = first->synth->lockUi();
        ASSERT_TRUE(first->synth->WriteState(a));
    }
    {
        auto lock = second->synth->lockUi();
        ASSERT_TRUE(second->synth->WriteState(b));
    }
    EXPECT_EQ(a, b);
    EXPECT_EQ(second->synth->stateText(), "groove \"A\"\n with a newline");
    EXPECT_FLOAT_EQ(float(second->synth->param(ClickSynth::kLevel)->value()), 0.4f);
}

// The level a block plays: the click of a note at its first frame.
float playedLevel(kmhost::Lv2Host& host, std::int64_t firstFrame)
{
    kmhost::RenderResult out;
    host.runBlock(64, {{0, {0x90, 60, 127}, nullptr}}, out, firstFrame);
    return out.channels[0].empty() ? -1.0f : out.channels[0][0];
}

// A host reopening a session restores the state and sets the port values it saved beside it:
// before the restore (Ardour), after it (lilv, as jalv does), or in a running instance (a preset).
// Those values are where the host's moves are measured from: the state's level plays and is saved
// back, and a later move of the port still automates. (In a new instance, a value set before its
// first block is the host's move: it plays until the preset comes.)
TEST(Lv2Wrapper, PortValuesRestoredBesideAStateDoNotOverrideIt)
{
    kmtest::TempDir dir;
    std::string message;
    {
        auto first = loadClick();
        EXPECT_FLOAT_EQ(playedLevel(first->host, 0), 0.8f);
        {
            auto lock = first->synth->lockUi();
            first->synth->SetParameterFromUI(ClickSynth::kLevel, 0.3);  // the port keeps 0.8
        }
        EXPECT_FLOAT_EQ(playedLevel(first->host, 64), 0.3f);
        EXPECT_FLOAT_EQ(first->host.control("level_now"), 0.3f) << "the host sees what plays";
        ASSERT_TRUE(first->host.saveState((dir / "session").string(), message)) << message;
    }
    struct Row {
        const char* host;
        bool portFirst;
        bool runningFirst;
    };
    const Row rows[] = {{"lilv sets the port after the restore", false, false},
                        {"the port is set before the restore", true, false},
                        {"a running instance restores a preset", true, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host);
        auto lv2 = loadClick();
        std::int64_t frame = 0;
        if (row.runningFirst) {
            lv2->host.setControl("level", 0.6f);
            EXPECT_FLOAT_EQ(playedLevel(lv2->host, 0), 0.6f) << "the host's value before the first block";
            frame += 64;
        }
        if (row.portFirst)
            lv2->host.setControl("level", 0.8f);
        ASSERT_TRUE(lv2->host.restoreState((dir / "session" / "state.ttl").string(), message)) << message;
        EXPECT_FLOAT_EQ(playedLevel(lv2->host, frame), 0.3f);
        EXPECT_FLOAT_EQ(playedLevel(lv2->host, frame + 64), 0.3f);
        EXPECT_FLOAT_EQ(lv2->host.control("level"), 0.8f);
        EXPECT_FLOAT_EQ(lv2->host.control("level_now"), 0.3f);

        const std::filesystem::path again = dir / "again";
        std::filesystem::remove_all(again);
        ASSERT_TRUE(lv2->host.saveState(again.string(), message)) << message;
        auto reopened = loadClick();
        ASSERT_TRUE(reopened->host.restoreState((again / "state.ttl").string(), message)) << message;
        EXPECT_FLOAT_EQ(playedLevel(reopened->host, 0), 0.3f) << "saved back";

        lv2->host.setControl("level", 0.5f);
        EXPECT_FLOAT_EQ(playedLevel(lv2->host, frame + 128), 0.5f) << "a real move automates";
        EXPECT_FLOAT_EQ(lv2->host.control("level_now"), 0.5f);
    }
}

// A host exporting in free-wheel runs long blocks, and its MIDI output buffer may be smaller than
// what the plug-in sends (here a size no multiple of 8): every event lies inside its block, in
// time order, within the buffer; the latest of a full block are dropped and counted.
TEST(Lv2Wrapper, MidiOutOfLongFreeWheelBlocksStaysInsideBlockOrderAndBuffer)
{
    constexpr int kBlock = 8192;
    constexpr int kBlocks = 6;
    constexpr std::uint32_t kRoom = 300;  // events of 24 bytes, padding included
    constexpr std::uint32_t kCapacity = 8 + 24 * kRoom + 20;
    auto lv2 = loadClick(48000.0, kBlock);
    ASSERT_NE(lv2->synth, nullptr);
    ASSERT_TRUE(lv2->host.setFreeWheeling(true));
    lv2->host.setMidiOutCapacity(kCapacity);

    kmhost::RenderJob job;
    job.script = platform::TransportScript({120.0, 0.0, 4, 4, true}, 48000.0);
    job.frames = std::int64_t(kBlock) * kBlocks;
    job.blockSize = kBlock;
    // Notes the synth echoes, ever denser: the later blocks send more than the buffer holds.
    for (int b = 0; b < kBlocks; ++b)
        for (int f = 0, step = 64 >> b; f + step / 2 < kBlock; f += step) {
            const std::int64_t at = std::int64_t(b) * kBlock + f;
            job.midiIn.push_back({at, {0, 0x90, 60, 100}});
            job.midiIn.push_back({at + step / 2, {0, 0x80, 60, 0}});
        }
    kmhost::RenderResult result;
    std::string message;
    ASSERT_TRUE(lv2->host.render(job, result, message)) << message;

    ASSERT_EQ(lv2->synth->blocks().size(), std::size_t(kBlocks));
    for (const auto& block : lv2->synth->blocks()) {
        EXPECT_EQ(block.frames, kBlock);
        EXPECT_TRUE(block.offline);
    }
    EXPECT_LE(lv2->host.midiOutPeak(), kCapacity);
    std::vector<int> perBlock(kBlocks, 0);
    std::int64_t last = 0;
    for (const kmhost::MidiEvent& event : result.midiOut) {
        ASSERT_GE(event.message.offset, 0);
        ASSERT_LT(event.message.offset, kBlock);
        EXPECT_EQ(event.frame % kBlock, event.message.offset);
        EXPECT_GE(event.frame, last) << "in time order";
        last = event.frame;
        ++perBlock[std::size_t(event.frame / kBlock)];
    }
    for (int b = 0; b < kBlocks; ++b)
        EXPECT_LE(perBlock[std::size_t(b)], int(kRoom)) << "block " << b;
    EXPECT_EQ(perBlock.back(), int(kRoom)) << "the densest block fills the buffer";

    // Sent: every echo (the wrapper takes at most 1024 messages a block) and the three beats' notes.
    std::size_t sent = 6;
    for (int b = 0; b < kBlocks; ++b) {
        std::size_t in = 0;
        for (const kmhost::MidiEvent& e : job.midiIn)
            in += e.frame / kBlock == b;
        sent += std::min<std::size_t>(in, 1024);
    }
    EXPECT_EQ(lv2->synth->midiOut().dropped(), sent - result.midiOut.size());
    EXPECT_GT(lv2->synth->midiOut().dropped(), 0u);
}

// What a host's state store hands back to the plug-in.
struct FakeStore {
    const void* data = nullptr;
    std::size_t size = 0;
    std::uint32_t type = 0;
    static const void* retrieve(LV2_State_Handle handle, std::uint32_t, std::size_t* size,
                                std::uint32_t* type, std::uint32_t* flags)
    {
        auto* self = static_cast<FakeStore*>(handle);
        *size = self->size;
        *type = self->type;
        *flags = LV2_STATE_IS_POD;
        return self->data;
    }
};

TEST(Lv2Wrapper, AStateOfTheWrongTypeOrBytesIsRefusedAndChangesNothing)
{
    auto lv2 = loadClick();
    const auto* state = static_cast<const LV2_State_Interface*>(lv2->host.extensionData(LV2_STATE__interface));
    ASSERT_NE(state, nullptr);
    const std::uint32_t chunk = lv2->host.mapUri(LV2_ATOM__Chunk);
    const std::uint32_t text = lv2->host.mapUri(LV2_ATOM__String);
    const char garbage[] = "KCLK but not really a state";
    platform::ByteChunk good;
    {
        auto lock = lv2->synth->lockUi();
        lv2->synth->WriteState(good);
    }
    struct Row {
        const char* what;
        FakeStore store;
        LV2_State_Status status;
    };
    const Row rows[] = {
        {"no chunk (port values only)", {nullptr, 0, chunk}, LV2_STATE_SUCCESS},
        {"a text, not a chunk", {good.data(), good.size(), text}, LV2_STATE_ERR_BAD_TYPE},
        {"bytes of another plug-in", {garbage, sizeof garbage, chunk}, LV2_STATE_ERR_UNKNOWN},
        {"cut short", {good.data(), good.size() - 1, chunk}, LV2_STATE_ERR_UNKNOWN},
        {"empty", {good.data(), 0, chunk}, LV2_STATE_ERR_UNKNOWN},
    };
    kmhost::RenderResult ignored;
    lv2->host.runBlock(16, {}, ignored, 0);
    lv2->host.setControl("level", 0.1f);  // moved by the host before: the state must not undo it
    lv2->host.runBlock(16, {}, ignored, 16);
    for (const Row& row : rows) {
        FakeStore store = row.store;
        const std::size_t logged = lv2->host.log().size();
        EXPECT_EQ(state->restore(lv2->host.handle(), FakeStore::retrieve, &store, 0, nullptr), row.status) << row.what;
        if (row.status != LV2_STATE_SUCCESS) {
            EXPECT_GT(lv2->host.log().size(), logged) << row.what << ": the refusal is said";
        }
        EXPECT_FLOAT_EQ(float(lv2->synth->param(ClickSynth::kLevel)->value()), 0.1f) << row.what;
    }
    FakeStore store{good.data(), good.size(), chunk};
    EXPECT_EQ(state->restore(lv2->host.handle(), FakeStore::retrieve, &store, 0, nullptr), LV2_STATE_SUCCESS);
    EXPECT_FLOAT_EQ(float(lv2->synth->param(ClickSynth::kLevel)->value()), 0.8f);

    // A state of port values only: the port's value is the host's, even where it did not move.
    FakeStore portsOnly{nullptr, 0, chunk};
    EXPECT_EQ(state->restore(lv2->host.handle(), FakeStore::retrieve, &portsOnly, 0, nullptr), LV2_STATE_SUCCESS);
    lv2->host.runBlock(16, {}, ignored, 32);
    EXPECT_FLOAT_EQ(float(lv2->synth->param(ClickSynth::kLevel)->value()), 0.1f);
}

TEST(Lv2Wrapper, MessagesCutShortAndBlocksOfNoFramesAreHarmless)
{
    auto lv2 = loadClick(48000.0);
    using Raw = kmhost::Lv2Host::RawEvent;
    kmhost::RenderResult out;
    lv2->host.runBlock(0, {{0, {0x90, 60, 100}, nullptr}}, out, 0);
    ASSERT_EQ(lv2->synth->blocks().size(), 1u);
    EXPECT_EQ(lv2->synth->blocks()[0].frames, 0);
    const std::vector<Raw> events = {
        {2, {0x90, 61}, nullptr},        // a note-on cut short
        {3, {0x90}, nullptr},
        {4, {0xF0, 0x01, 0xF7}, nullptr},  // system exclusive
        {5, {0x3D, 0x40, 0x00}, nullptr},  // no status
        {10, {0x90, 62, 127}, nullptr},
        {900, {0x80, 62, 0}, nullptr},    // beyond the block: its last frame
    };
    lv2->host.runBlock(512, events, out, 0);
    const auto& seen = lv2->synth->midiIn();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].frame, 0);  // the note-on of the block of no frames
    EXPECT_EQ(seen[1].frame, 10);
    EXPECT_EQ(seen[1].message.data1, 62);
    EXPECT_EQ(seen[2].frame, 511);
    EXPECT_EQ(out.channels[0].size(), 512u);
    EXPECT_EQ(out.channels[0][9], 0.0f);
    EXPECT_GT(out.channels[0][10], 0.0f);

    // The host's free-wheeling port is the offline flag.
    EXPECT_FALSE(lv2->synth->blocks().back().offline);
    ASSERT_TRUE(lv2->host.setFreeWheeling(true));
    lv2->host.runBlock(16, {}, out, 512);
    EXPECT_TRUE(lv2->synth->blocks().back().offline);
}

TEST(Lv2Wrapper, SampleRatesOutsideTheRangeAreClampedAndSaid)
{
    struct Row {
        double asked;
        double used;
    };
    for (const Row& row : {Row{0.0, 8000.0}, Row{10e6, 768000.0}}) {
        auto lv2 = loadClick(row.asked);
        ASSERT_NE(lv2->synth, nullptr);
        EXPECT_EQ(lv2->synth->sampleRate(), row.used);
        ASSERT_FALSE(lv2->host.log().empty());
        EXPECT_NE(lv2->host.log().back().find("out of range"), std::string::npos) << lv2->host.log().back();
        kmhost::RenderResult out;
        lv2->host.runBlock(256, {{0, {0x90, 60, 100}, nullptr}}, out, 0);
        EXPECT_GT(out.channels[0][0], 0.0f);
    }
}

TEST(Lv2Wrapper, TwoInstancesRunSideBySideWithTheirOwnState)
{
    auto a = loadClick(44100.0);
    auto b = loadClick(48000.0);
    ASSERT_NE(a->synth, b->synth);
    kmhost::RenderResult outA, outB;
    for (int block = 0; block < 4; ++block) {
        if (block == 1)
            a->host.setControl("level", 0.5f);  // a move: what the port held at the start was none
        a->host.runBlock(256, block == 1 ? std::vector<kmhost::Lv2Host::RawEvent>{{100, {0x90, 60, 127}, nullptr}}
                                         : std::vector<kmhost::Lv2Host::RawEvent>{}, outA, block * 256);
        b->host.runBlock(256, block == 2 ? std::vector<kmhost::Lv2Host::RawEvent>{{200, {0x90, 70, 127}, nullptr}}
                                         : std::vector<kmhost::Lv2Host::RawEvent>{}, outB, block * 256);
    }
    auto onsets = [](const std::vector<float>& audio) {
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < audio.size(); ++i)
            if (audio[i] != 0.0f && (i == 0 || audio[i - 1] == 0.0f))
                at.push_back(i);
        return at;
    };
    EXPECT_EQ(onsets(outA.channels[0]), std::vector<std::size_t>{356});
    EXPECT_EQ(onsets(outB.channels[0]), std::vector<std::size_t>{712});
    EXPECT_FLOAT_EQ(outA.channels[0][356], 0.5f);
    EXPECT_FLOAT_EQ(outB.channels[0][712], 0.8f);
    EXPECT_EQ(a->synth->blocks().back().sampleRate, 44100.0);
    EXPECT_EQ(b->synth->blocks().back().sampleRate, 48000.0);
    ASSERT_EQ(outA.midiOut.size(), 1u);
    ASSERT_EQ(outB.midiOut.size(), 1u);
    EXPECT_EQ(outA.midiOut[0].message.data1, 60);
    EXPECT_EQ(outB.midiOut[0].message.data1, 70);
}

TEST(Lv2Wrapper, TimersRunOnItsOwnThreadAndNeverOverlapIdleOrState)
{
    auto lv2 = loadClick(48000.0);
    const auto* state = static_cast<const LV2_State_Interface*>(lv2->host.extensionData(LV2_STATE__interface));
    ASSERT_NE(state, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    kmhost::RenderResult out;
    std::string message;
    while (lv2->synth->ticks() < 4 && std::chrono::steady_clock::now() < deadline) {
        lv2->host.runBlock(256, {}, out, 0);
        // The host's own thread saves the state meanwhile, as hosts do.
        platform::ByteChunk chunk;
        FakeStore store;
        auto saveInto = [](LV2_State_Handle, std::uint32_t, const void*, std::size_t, std::uint32_t, std::uint32_t) {
            return LV2_STATE_SUCCESS;
        };
        EXPECT_EQ(state->save(lv2->host.handle(), saveInto, &store, 0, nullptr), LV2_STATE_SUCCESS);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GE(lv2->synth->ticks(), 4);
    EXPECT_GT(lv2->synth->idles(), lv2->synth->ticks());
    EXPECT_EQ(lv2->synth->overlaps(), 0);
    EXPECT_FALSE(lv2->synth->uiRanOnAudioThread());
}

// The plug-in's readiness reaches a host through the "ready" output port, and why it cannot play
// through the host's log; kmhost starts only when it is ready and gives up when it cannot.
TEST(Lv2Wrapper, ReadinessReachesTheHost)
{
    auto lv2 = loadClick(48000.0);
    ASSERT_NE(lv2->synth, nullptr);
    const auto say = [&](platform::Readiness readiness, const std::string& reason) {
        auto lock = lv2->synth->lockUi();
        lv2->synth->setReadiness(readiness, reason);
    };
    std::string message;
    EXPECT_EQ(lv2->host.readiness(), kmhost::Readiness::Ready) << "a plug-in that never tells is ready";
    EXPECT_TRUE(lv2->host.waitUntilReady(0.05, message)) << message;

    say(platform::Readiness::Preparing, "");
    EXPECT_EQ(lv2->host.readiness(), kmhost::Readiness::Preparing);
    EXPECT_FALSE(lv2->host.waitUntilReady(0.05, message));
    EXPECT_NE(message.find("not ready to play after 0.05 s"), std::string::npos) << message;

    say(platform::Readiness::Unable, "nothing to click with");
    EXPECT_FALSE(lv2->host.waitUntilReady(0, message));
    EXPECT_EQ(message, "the plug-in cannot play: Click Synth: nothing to click with");

    // Ready while a host waits without a limit.
    say(platform::Readiness::Preparing, "");
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        say(platform::Readiness::Ready, "");
    });
    EXPECT_TRUE(lv2->host.waitUntilReady(0, message)) << message;
    later.join();
}

}  // namespace
