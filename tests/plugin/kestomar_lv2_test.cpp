// kestomar.lv2 in this process, through lilv and the tests' own host (kmhost's engine), fed as real
// hosts feed it: each block's position rounded to the host's tick or a few frames off, blocks
// longer than the one announced. What it plays is held against the loop it was given, made here by
// an instrument of the tests' own from a fixed seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include "lv2_host.h"
#include "platform/host/transport_script.h"
#include "support/build_tree.h"
#include "support/editing_instrument.h"

// Named, not anonymous: the suite's files are compiled together in batches.
namespace hosted_kestomar {

constexpr const char* kUri = "urn:orvalis:kestomar";
constexpr double kRate = 48000.0;

// The state a host's store hands back.
struct ChunkStore {
    const platform::ByteChunk* chunk = nullptr;
    std::uint32_t type = 0;
    static const void* retrieve(LV2_State_Handle handle, std::uint32_t, std::size_t* size, std::uint32_t* type,
                                std::uint32_t* flags) {
        const auto* self = static_cast<const ChunkStore*>(handle);
        *size = self->chunk->size();
        *type = self->type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return self->chunk->data();
    }
};

// The bundle's instrument with `state` restored, ready to play, rendering faster than real time.
// `maxBlock` 0 announces no largest block.
std::unique_ptr<kmhost::Lv2Host> openInstrument(int maxBlock, const platform::ByteChunk& state) {
    auto host = std::make_unique<kmhost::Lv2Host>();
    std::string message;
    EXPECT_TRUE(host->load("", message)) << message;  // LV2_PATH: the build's bundles
    if (!host->instantiate(kUri, kRate, maxBlock, message)) {
        ADD_FAILURE() << message;
        return nullptr;
    }
    const auto* interface = static_cast<const LV2_State_Interface*>(host->extensionData(LV2_STATE__interface));
    EXPECT_NE(interface, nullptr);
    ChunkStore store{&state, host->mapUri(LV2_ATOM__Chunk)};
    if (interface) {
        EXPECT_EQ(interface->restore(host->handle(), ChunkStore::retrieve, &store, 0, nullptr), LV2_STATE_SUCCESS);
    }
    EXPECT_TRUE(host->waitUntilReady(120.0, message)) << message;
    EXPECT_TRUE(host->setFreeWheeling(true));
    return host;
}

struct NoteOn {
    std::int64_t frame = 0;
    int note = 0;
};

// What the instrument sends: its note-ons only.
struct NoteOns final : kmhost::RenderSink {
    std::vector<NoteOn> notes;
    bool audio(const float*, const float*, int) override { return true; }
    bool midi(const kmhost::MidiEvent& e) override {
        if ((e.message.status & 0xF0) == 0x90 && e.message.data2 > 0) notes.push_back({e.frame, e.message.data1});
        return true;
    }
};

// How a host tells its position: rounded to its tick (a fraction of a beat), or off by up to
// `jitter` frames either way.
struct Rounding {
    const char* name;
    double tick;
    int jitter;

    double report(double beats, double perFrame, std::int64_t blockIndex) const {
        if (tick > 0.0) return std::round(beats / tick) * tick;
        return beats + double(blockIndex * 7 % (2 * jitter + 1) - jitter) * perFrame;  // every offset in turn
    }
    // How far from its beat a note may be: the rounding, and a frame of each of the instrument's own.
    double slackFrames(double perFrame) const { return (tick > 0.0 ? tick / perFrame : jitter) + 2.0; }
};

// Plays `frames` frames of `script` in blocks of `block`, each block and each change of the script
// told its position as `rounding` rounds it (hosts send a position every cycle), then stops. The
// note-ons it sent, frames from the start.
std::vector<NoteOn> play(kmhost::Lv2Host& host, const platform::TransportScript& script, int block,
                         const Rounding& rounding, std::int64_t frames) {
    NoteOns out;
    std::vector<std::pair<std::int64_t, platform::TimeInfo>> told;
    std::vector<kmhost::Lv2Host::RawEvent> events;
    for (std::int64_t at = 0, index = 0; at < frames; at += block, ++index) {
        const std::int64_t end = std::min<std::int64_t>(at + block, frames);
        told.assign(1, {at, script.at(at)});
        for (const auto& change : script.changes())
            if (change.frame > at && change.frame < end) told.emplace_back(change.frame, change.info);
        events.clear();
        for (auto& [frame, time] : told) {
            time.ppqPosition = rounding.report(time.ppqPosition, time.tempo / 60.0 / kRate, index);
            events.push_back({std::uint32_t(frame - at), {}, &time});
        }
        host.runBlock(int(end - at), events, out, at);
    }
    platform::TimeInfo stopped = script.at(frames);
    stopped.transportRunning = false;
    NoteOns after;
    host.runBlock(block, {{0, {}, &stopped}}, after, frames);
    return out.notes;
}

// Where the loop's notes belong when a host plays `script` (its changes all jumps) for `frames`
// frames in blocks of `block`. Between jumps a hit whose sound starts there sends its note at its
// moment (its beat, nudged); after a jump, one whose beat lies in the first block but whose sound
// began before the jump starts part-way, its note no earlier than the jump.
std::vector<NoteOn> loopNotes(const std::vector<km::HitEvent>& hits, double length,
                              const platform::TransportScript& script, int block, std::int64_t frames) {
    std::vector<std::int64_t> starts{0};
    for (const auto& change : script.changes())
        if (change.frame > 0 && change.frame < frames) starts.push_back(change.frame);
    starts.push_back(frames);
    std::vector<NoteOn> notes;
    for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
        const platform::TimeInfo at = script.at(starts[k]);
        const double perFrame = at.tempo / 60.0 / kRate;
        const double perSecond = at.tempo / 60.0;
        const double from = at.ppqPosition;
        const double to = from + double(starts[k + 1] - starts[k]) * perFrame;
        const std::int64_t firstBlockEnd = std::min((starts[k] / block + 1) * block, starts[k + 1]);
        const double firstEnd = from + double(firstBlockEnd - starts[k]) * perFrame;
        for (double r = std::floor(from / length) - 1.0; r <= std::floor(to / length) + 1.0; r += 1.0)
            for (const km::HitEvent& hit : hits) {
                const double beat = hit.beat + r * length;
                const double sound = beat + hit.offsetSeconds * perSecond;
                const double moment = sound + hit.leadSeconds * perSecond;
                if (hit.midiVelocity == 0 || beat < 0.0) continue;
                if ((from <= sound && sound < to) || (from <= beat && beat < firstEnd && sound < from))
                    notes.push_back({starts[k] + std::llround(std::max(0.0, moment - from) / perFrame), hit.midiNote});
            }
    }
    return notes;
}

// Each note that belongs there was sent once, at most `slack` frames from its moment, and nothing
// else was sent. A note within `slack` of where a stretch of the transport ends (a jump, the stop)
// may fall either side of it.
void expectTheLoopsNotes(std::vector<NoteOn> want, std::vector<NoteOn> got, double slack,
                         const std::vector<std::int64_t>& ends) {
    const auto nearEnd = [&](const NoteOn& n, double before) {
        return std::any_of(ends.begin(), ends.end(), [&](std::int64_t end) {
            return n.frame < end && double(n.frame) >= double(end) - before;
        });
    };
    std::erase_if(want, [&](const NoteOn& n) { return nearEnd(n, slack); });
    std::vector<bool> used(got.size(), false);
    int missing = 0, strays = 0;
    for (const NoteOn& w : want) {
        bool found = false;
        for (std::size_t i = 0; i < got.size() && !found; ++i)
            if (!used[i] && got[i].note == w.note && std::fabs(double(got[i].frame - w.frame)) <= slack) used[i] = found = true;
        if (!found && ++missing <= 3) ADD_FAILURE() << "no note " << w.note << " near frame " << w.frame;
    }
    for (std::size_t i = 0; i < got.size(); ++i)
        if (!used[i] && !nearEnd(got[i], 2.0 * slack) && ++strays <= 3)
            ADD_FAILURE() << "note " << got[i].note << " at frame " << got[i].frame << " belongs to no hit (played twice?)";
    EXPECT_EQ(missing, 0) << "of " << want.size() << " notes";
    EXPECT_EQ(strays, 0) << "of " << got.size() << " notes";
}

}  // namespace hosted_kestomar

using namespace hosted_kestomar;

// The tests share one instrument of their own, with the demo library and its first loop from a
// fixed seed, and point the LV2 path at the build's bundles.
class KestomarLv2 : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        maker_ = new kmtest::EditingInstrument(kmtest::EditingInstrument::seeded());
        lv2Path_ = new kmtest::ScopedEnv("LV2_PATH", KM_TEST_LV2_PATH);
    }
    static void TearDownTestSuite() {
        delete lv2Path_;
        delete maker_;
    }
    static Kestomar& maker() { return maker_->plugin(); }

    static kmtest::EditingInstrument* maker_;
    static kmtest::ScopedEnv* lv2Path_;
};

kmtest::EditingInstrument* KestomarLv2::maker_ = nullptr;
kmtest::ScopedEnv* KestomarLv2::lv2Path_ = nullptr;

// The maker's loop as it was, back when a test is done with it.
struct KeepTheLoop {
    Kestomar& maker;
    const km::Loop loop = maker.project;
    ~KeepTheLoop() {
        maker.project = loop;
        maker.PublishRenderState();
    }
};

// The maker's loop at `tempo`: the state a host restores, and the hits it plays.
platform::ByteChunk loopAt(Kestomar& maker, double tempo, std::vector<km::HitEvent>& hits, double& length) {
    maker.project.bpm = float(tempo);
    maker.PublishRenderState();
    const km::RenderState* state = maker.renderHandover.current();
    hits = state->hits;
    length = state->lengthBeats;
    platform::ByteChunk chunk;
    EXPECT_TRUE(maker.WriteState(chunk));
    return chunk;
}

// Hosts send a position every cycle, rounded to their tick (Ardour's is 1/1920 beat) or a few
// frames off: a block that starts where the last one ended, give or take that, plays on, so every
// hit of the two-bar loop and of the first beat after it plays once, no further off than the
// rounding, at tempos from 60 to 200 BPM and in blocks from 64 to 4096 frames (ORLO off: it costs
// time and plays no part here).
TEST_F(KestomarLv2, EveryHitPlaysOnceWhereverTheHostRoundsItsPosition) {
    const double tempos[] = {60.0, 90.0, 100.0, 128.0, 200.0};
    const int blocks[] = {64, 256, 1024, 4096};
    const Rounding roundings[] = {
        {"1/1920 beat", 1.0 / 1920.0, 0}, {"1/960 beat", 1.0 / 960.0, 0}, {"1/192 beat", 1.0 / 192.0, 0}, {"+-8 frames", 0.0, 8}};
    const KeepTheLoop keep{maker()};
    maker().project.orlo_on = false;
    for (const double tempo : tempos) {
        std::vector<km::HitEvent> hits;
        double length = 0.0;
        const platform::ByteChunk chunk = loopAt(maker(), tempo, hits, length);
        auto host = openInstrument(4096, chunk);
        ASSERT_TRUE(host);
        const double perFrame = tempo / 60.0 / kRate;
        const auto frames = std::int64_t(std::llround(9.0 / perFrame));
        const platform::TransportScript script({tempo, 0.0, 4, 4, true}, kRate);
        for (const int block : blocks)
            for (const Rounding& rounding : roundings) {
                SCOPED_TRACE(testing::Message() << tempo << " BPM, blocks of " << block << ", positions to " << rounding.name);
                expectTheLoopsNotes(loopNotes(hits, length, script, block, frames), play(*host, script, block, rounding, frames),
                                    rounding.slackFrames(perFrame), {frames});
            }
    }
}

// A seek, and a host's loop shorter than the instrument's, are still jumps under the same rounding:
// a hit whose beat lies just after the new position, but whose sound (nudged early) began before
// it, starts part-way there, its note at the jump, on every pass of the host's loop.
TEST_F(KestomarLv2, ASeekAndAHostLoopStillStartHitsPartWay) {
    const double tempo = 100.0;
    const int block = 256;
    const Rounding rounding{"1/1920 beat", 1.0 / 1920.0, 0};
    const double perFrame = tempo / 60.0 / kRate;
    const std::int64_t bar = 4 * 28800;  // four beats of 28800 frames: 450 blocks
    std::vector<km::HitEvent> hits;
    double length = 0.0;
    platform::ByteChunk chunk;
    {
        const KeepTheLoop keep{maker()};
        chunk = loopAt(maker(), tempo, hits, length);
    }
    const km::HitEvent* early = nullptr;
    for (const km::HitEvent& hit : hits)
        if (hit.midiVelocity != 0 && hit.beat >= 1.0 && (!early || hit.offsetSeconds < early->offsetSeconds)) early = &hit;
    ASSERT_TRUE(early && early->offsetSeconds < -0.001f) << "the loop has a hit nudged early";
    const double jumpTo = early->beat - 16.0 * perFrame;  // after its sound began, before its beat

    platform::TransportScript seek({tempo, 0.0, 4, 4, true}, kRate);
    ASSERT_TRUE(seek.jumpAt(bar, jumpTo));
    platform::TransportScript hostLoop({tempo, jumpTo, 4, 4, true}, kRate);  // a bar from there, twice over
    ASSERT_TRUE(hostLoop.jumpAt(bar, jumpTo));
    ASSERT_TRUE(hostLoop.jumpAt(2 * bar, jumpTo));
    struct Case {
        const char* name;
        const platform::TransportScript& script;
        std::int64_t frames;
        std::vector<std::int64_t> jumps;
    };
    const Case cases[] = {{"a seek after a bar", seek, 2 * bar, {bar}},
                          {"a host loop of a bar from there", hostLoop, 3 * bar, {0, bar, 2 * bar}}};
    auto host = openInstrument(4096, chunk);
    ASSERT_TRUE(host);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<NoteOn> got = play(*host, c.script, block, rounding, c.frames);
        std::vector<std::int64_t> ends = c.jumps;
        ends.push_back(c.frames);
        expectTheLoopsNotes(loopNotes(hits, length, c.script, block, c.frames), got, rounding.slackFrames(perFrame), ends);
        for (const std::int64_t jump : c.jumps)
            EXPECT_EQ(std::count_if(got.begin(), got.end(),
                                    [&](const NoteOn& n) { return n.note == early->midiNote && n.frame == jump; }),
                      1)
                << "the early hit at the jump at frame " << jump;
    }
}

// A host may run blocks longer than it announced (or than the instrument assumes when it announces
// none), or announce a longer one between blocks. A loop with ORLO, reverb and PUMP on sounds in
// each case as it does in blocks of 1024 frames.
TEST_F(KestomarLv2, BlocksOfAnyLengthSoundAsShortOnes) {
    const KeepTheLoop keep{maker()};
    km::Loop& loop = maker().project;
    loop.orlo_on = true;
    loop.orlo_amount = 60;
    loop.per_part_processing = 0;
    loop.sidechain = 70;
    loop.room = 60;
    for (km::Track& part : loop.tracks) part.reverb = 40.0f;
    maker().PublishRenderState();
    const km::RenderState& playing = *maker().renderHandover.current();
    EXPECT_TRUE(playing.masterOn);
    EXPECT_GT(playing.pumpAmount, 0);
    EXPECT_FALSE(playing.kickBeats.empty());
    const double tempo = playing.bpm;
    platform::ByteChunk chunk;
    ASSERT_TRUE(maker().WriteState(chunk));

    struct Case {
        const char* name;
        int announced;       // at instantiation; 0: none
        int announcedLater;  // through the options interface before the first block; 0: none
        int block;
    };
    const Case cases[] = {{"1024 announced, blocks of 1024", 1024, 0, 1024},
                          {"none announced, blocks of 8192", 0, 0, 8192},
                          {"1024 announced, blocks of 8192", 1024, 0, 8192},
                          {"1024 announced, then 8192, blocks of 8192", 1024, 8192, 8192}};
    std::vector<kmhost::RenderResult> renders;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto host = openInstrument(c.announced, chunk);
        ASSERT_TRUE(host);
        if (c.announcedLater > 0) {
            ASSERT_TRUE(host->announceMaxBlock(c.announcedLater));
        }
        kmhost::RenderJob job;
        job.script = platform::TransportScript({tempo, 0.0, 4, 4, true}, kRate);
        job.frames = 16 * 8192;
        job.blockSize = c.block;
        std::string message;
        renders.emplace_back();
        ASSERT_TRUE(host->render(job, renders.back(), message)) << message;
    }
    const kmhost::RenderResult& reference = renders.front();
    // Sound throughout: every 8192 frames of the reference are loud.
    for (std::size_t at = 0; at < reference.channels[0].size(); at += 8192) {
        float peak = 0.0f;
        for (std::size_t f = at; f < at + 8192; ++f) peak = std::max(peak, std::fabs(reference.channels[0][f]));
        EXPECT_GT(peak, 0.05f) << "frames from " << at;
    }
    for (std::size_t r = 1; r < renders.size(); ++r) {
        SCOPED_TRACE(cases[r].name);
        float worst = 0.0f;
        std::size_t where = 0;
        for (int c = 0; c < 2; ++c) {
            ASSERT_EQ(renders[r].channels[c].size(), reference.channels[c].size());
            for (std::size_t f = 0; f < reference.channels[c].size(); ++f)
                if (const float d = std::fabs(renders[r].channels[c][f] - reference.channels[c][f]); d > worst) worst = d, where = f;
        }
        EXPECT_LE(worst, 1e-5f) << "at frame " << where;
    }
}
