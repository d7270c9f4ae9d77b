// kestomar.lv2 in this process, through lilv and the tests' own host (kmhost's engine), fed as real
// hosts feed it: each block's position rounded to the host's tick or a few frames off, blocks
// longer than the one announced. What it plays is held against the loop it was given, made here by
// an instrument of the tests' own from a fixed seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <limits>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include "lv2_host.h"
#include "platform/host/transport_script.h"
#include "project/project_json_reader.h"
#include "project/state_chunk.h"
#include "support/ardour_positions.h"
#include "support/build_tree.h"
#include "support/editing_instrument.h"
#include "support/hosted_instrument.h"
#include "support/instrument_loops.h"
#include "support/small_stack.h"

// Named, not anonymous: the suite's files are compiled together in batches.
namespace hosted_kestomar {

constexpr const char* kUri = kmtest::kKestomarUri;
constexpr double kRate = 48000.0;
using kmtest::ChunkStore;
using kmtest::countedPosition;
using kmtest::HostCount;
using kmtest::matchNotes;
using kmtest::NoteOn;
using kmtest::NoteOns;
using kmtest::openInstrument;
using kmtest::PositionWriter;
using kmtest::Unmatched;
using kmtest::HostedLoop;
using kmtest::KeepTheLoop;
using kmtest::loopAt;
using kmtest::pushAboutTheBeats;
using kmtest::pushedLoopAt;

// What a host's store keeps of a saved state.
struct ChunkKeeper {
    platform::ByteChunk chunk;
    static LV2_State_Status store(LV2_State_Handle handle, std::uint32_t, const void* value, std::size_t size,
                                  std::uint32_t, std::uint32_t) {
        static_cast<ChunkKeeper*>(handle)->chunk = platform::ByteChunk(value, size);
        return LV2_STATE_SUCCESS;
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
            time.ppqPosition = rounding.report(time.ppqPosition, time.tempo / 60.0 / script.sampleRate(), index);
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
// frames in blocks of `block`: between jumps, each hit's note at its moment (its beat, nudged).
// A hit whose sound leads into its moment starts part-way after a jump, its note at its moment; one
// nudged early onto a beat of the first block, its moment before where the transport starts, is
// chased only there (a jump leaves it to the pass before), its note at the start.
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
                const bool chased = k == 0 && from <= beat && beat < firstEnd && sound < from;
                if ((from <= moment && moment < to) || chased)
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
    Unmatched unmatched = matchNotes(want, got, slack);
    std::erase_if(unmatched.extra, [&](const NoteOn& n) { return nearEnd(n, 2.0 * slack); });
    for (std::size_t i = 0; i < std::min<std::size_t>(unmatched.missing.size(), 3); ++i)
        ADD_FAILURE() << "no note " << unmatched.missing[i].note << " near frame " << unmatched.missing[i].frame;
    for (std::size_t i = 0; i < std::min<std::size_t>(unmatched.extra.size(), 3); ++i)
        ADD_FAILURE() << "note " << unmatched.extra[i].note << " at frame " << unmatched.extra[i].frame
                      << " belongs to no hit (played twice?)";
    EXPECT_EQ(unmatched.missing.size(), 0u) << "of " << want.size() << " notes";
    EXPECT_EQ(unmatched.extra.size(), 0u) << "of " << got.size() << " notes";
}

// A host looping a range of `rangeBeats` from beat 0, `passes` times over, in blocks of `block`
// frames from the start of each pass. The range ends on the last frame at or before its last beat,
// and the last call of a pass is cut short to end exactly there, as Ardour cuts it. Each call is
// told its position as `rounding` rounds it, as a bar and a float beat in the bar (as Ardour tells
// it). The note-ons it sent; `passFrames` is the range's length in frames.
std::vector<NoteOn> playRange(kmhost::Lv2Host& host, double tempo, double rangeBeats, int passes, int block,
                              const Rounding& rounding, std::int64_t& passFrames) {
    const double perFrame = tempo / 60.0 / kRate;
    passFrames = std::int64_t(std::floor(rangeBeats / perFrame + 1e-9));
    NoteOns out;
    std::int64_t index = 0;
    for (int pass = 0; pass < passes; ++pass)
        for (std::int64_t at = 0; at < passFrames; at += block, ++index) {
            platform::TimeInfo time{tempo, rounding.report(double(at) * perFrame, perFrame, index), 4, 4, true};
            const int frames = int(std::min<std::int64_t>(block, passFrames - at));
            host.runBlock(frames, {{0, {}, &time, nullptr, true}}, out, pass * passFrames + at);
        }
    platform::TimeInfo stopped{tempo, 0.0, 4, 4, false};
    NoteOns after;
    host.runBlock(block, {{0, {}, &stopped, nullptr, true}}, after, passes * passFrames);
    return out.notes;
}


// How Ardour 7 counts a meter: `numerator` beats of `denominator` notes a bar, its tempo in
// `tempoNote` notes a minute (it does not send which).
struct ArdourMeter {
    int numerator = 4, denominator = 4, tempoNote = 4;
    bool exact = false;  // a host like Ardour but for its rounding: each cycle's position exact, every cycle
};

// Ardour 7's time:Position for `sample` of its timeline at `tempo` quarter notes a minute from the
// start, as it sends it: the bar (from 0) and a float beat in it whose fraction counts 1/1920 of a
// quarter note inside the meter's beat, rounded to the nearest; the tempo in its own note value.
// The position itself: its bar (from 0) and beat in the bar, as sent.
std::vector<std::uint8_t> ardourPositionOf(kmhost::Lv2Host& host, const ArdourMeter& meter, double bar, double barBeat,
                                           double bpm, std::int64_t sample) {
    PositionWriter w(host);
    LV2_Atom_Forge* forge = &w.forge;
    w.key(LV2_TIME__frame), lv2_atom_forge_long(forge, sample);
    w.key(LV2_TIME__speed), lv2_atom_forge_float(forge, 1.0f);
    w.key(LV2_TIME__barBeat), lv2_atom_forge_float(forge, float(barBeat));
    w.key(LV2_TIME__bar), lv2_atom_forge_long(forge, std::int64_t(bar));
    w.key(LV2_TIME__beatUnit), lv2_atom_forge_int(forge, meter.denominator);
    w.key(LV2_TIME__beatsPerBar), lv2_atom_forge_float(forge, float(meter.numerator));
    w.key(LV2_TIME__beatsPerMinute), lv2_atom_forge_float(forge, float(bpm));
    return w.bytes();
}

std::vector<std::uint8_t> ardourPositionAt(kmhost::Lv2Host& host, const ArdourMeter& meter, double quarters, double bpm,
                                           std::int64_t sample);
std::vector<std::uint8_t> ardourPosition(kmhost::Lv2Host& host, double rate, double tempo, const ArdourMeter& meter,
                                         std::int64_t sample) {
    return ardourPositionAt(host, meter, double(sample) * tempo / 60.0 / rate, tempo * meter.tempoNote / 4.0, sample);
}

// The same at `quarters` of a tempo map, its tempo `bpm` as sent.
std::vector<std::uint8_t> ardourPositionAt(kmhost::Lv2Host& host, const ArdourMeter& meter, double quarters, double bpm,
                                           std::int64_t sample) {
    const double unit = 4.0 / meter.denominator;  // quarter notes a beat
    double whole = std::floor(quarters / unit + 1e-9);
    double ticks = (quarters - whole * unit) * 1920.0;
    if (!meter.exact) ticks = std::round(ticks);
    if (ticks >= unit * 1920.0) whole += 1.0, ticks = 0.0;
    const double bar = std::floor(whole / meter.numerator);
    return ardourPositionOf(host, meter, bar, whole - bar * meter.numerator + ticks / 1920.0, bpm, sample);
}

// Ardour's cycles over a loop range from sample `first` to `end`, `passes` times over: a cycle
// that passes the end is cut there and goes on from the range's start. run(sample, frames, played)
// for each cycle or part of one, `played` the frames run before it; `passStarts` gets the frame
// where each pass began, and one past the last. The frames run.
template <typename Run>
std::int64_t cyclesOverRange(std::int64_t first, std::int64_t end, int cycle, int passes,
                             std::vector<std::int64_t>& passStarts, Run&& run) {
    std::int64_t played = 0;
    const auto part = [&](std::int64_t sample, std::int64_t frames) {
        run(sample, frames, played);
        played += frames;
    };
    passStarts.assign(1, 0);
    for (std::int64_t sample = first; int(passStarts.size()) <= passes;) {
        const std::int64_t before = std::min<std::int64_t>(cycle, end - sample);
        part(sample, before);
        sample += before;
        if (sample < end) continue;
        passStarts.push_back(played);
        sample = first;
        if (before < cycle && int(passStarts.size()) <= passes) {
            part(sample, cycle - before);
            sample += cycle - before;
        }
    }
    return played;
}

// How Ardour 7 runs a plug-in over a loop range from beat `from` to beat `to` (quarter notes):
// cycles of `cycle` frames on a running clock; the range's ends are the samples at or before their
// beats; a cycle that passes the end is cut there and goes on from the range's start. A position
// (above) goes with a cycle (or the part of one after a wrap) whose start is not where the last one
// ended, or whose whole beat of the meter is not the one the last foretold from its tempo. The
// note-ons it sent; `passStarts` holds the frame where each pass began, and one past the last.
std::vector<NoteOn> playRangeAsArdour(kmhost::Lv2Host& host, double tempo, int cycle, double from, double to,
                                      int passes, std::vector<std::int64_t>& passStarts, const ArdourMeter& meter = {},
                                      double rate = kRate) {
    const double framesPerBeat = rate * 60.0 / tempo;
    const auto first = std::int64_t(std::floor(from * framesPerBeat));
    const auto end = std::int64_t(std::floor(to * framesPerBeat));
    const double unit = 4.0 / meter.denominator;
    const double bpm = double(float(tempo * meter.tempoNote / 4.0));
    NoteOns out;
    std::int64_t nextStart = -1;
    double nextBeat = 0.0;
    const auto run = [&](std::int64_t sample, std::int64_t frames, std::int64_t played) {
        const double beats = std::round(double(sample) / framesPerBeat * 1920.0) / 1920.0;
        const double whole = std::floor(beats / unit + 1e-9);
        const std::vector<std::uint8_t> position = ardourPosition(host, rate, tempo, meter, sample);
        std::vector<kmhost::Lv2Host::RawEvent> events;
        if (meter.exact || sample != nextStart || std::rint(100.0 * whole) != std::rint(100.0 * nextBeat))
            events.push_back({0, {}, nullptr, position.data()});
        host.runBlock(int(frames), events, out, played);
        nextStart = sample + frames;
        nextBeat = whole + double(frames) * bpm / (60.0 * rate);
    };
    const std::int64_t played = cyclesOverRange(first, end, cycle, passes, passStarts, run);
    platform::TimeInfo stopped{tempo, 0.0, 4, 4, false};
    NoteOns after;
    host.runBlock(cycle, {{0, {}, &stopped, nullptr, true}}, after, played);
    return out.notes;
}

// Every pass after the first of `got` (Ardour looping beats `from` to `to`, its passes starting at
// `passStarts`) sends exactly the notes `continuous` (a continuous run, a loop of `length` beats
// ahead of the range) sends between the range's ends, by each hit's played moment, none more than
// 32 frames off; only a note in the last 32 frames before the end may be left out. (A note whose
// sound leads into its beat goes out up to a frame and a half before its moment, its sound's start
// and lead each counted in whole frames: one due at the range's start may lie just before it.)
void expectPassesAsContinuous(const std::vector<NoteOn>& continuous, const std::vector<NoteOn>& got,
                              const std::vector<std::int64_t>& passStarts, double framesPerBeat, double length,
                              double from, double to) {
    constexpr double kSlack = 32.0;
    // Frames from the range's start beat, rounded.
    const double start = (from + length) * framesPerBeat, span = (to - from) * framesPerBeat;
    std::vector<NoteOn> want;
    for (const NoteOn& n : continuous)
        if (double(n.frame) >= std::floor(start) - 2.0 && double(n.frame) < std::floor(start + span))
            want.push_back({std::llround(double(n.frame) - start), n.note});
    ASSERT_GT(want.size(), 4u);
    const double startSample = std::floor(from * framesPerBeat), startBeat = from * framesPerBeat;
    for (std::size_t pass = 1; pass + 1 < passStarts.size(); ++pass) {
        std::vector<NoteOn> sent;
        for (const NoteOn& n : got)
            if (n.frame >= passStarts[pass] && n.frame < passStarts[pass + 1])
                sent.push_back({std::llround(double(n.frame - passStarts[pass]) + startSample - startBeat), n.note});
        const Unmatched unmatched = matchNotes(want, sent, kSlack);
        for (const NoteOn& n : unmatched.missing)
            if (double(n.frame) < span - kSlack)
                ADD_FAILURE() << "pass " << pass << ": no note " << n.note << " near frame " << n.frame << " of the range";
        for (const NoteOn& n : unmatched.extra)
            ADD_FAILURE() << "pass " << pass << ": note " << n.note << " at frame " << n.frame << " of the range, "
                          << span - double(n.frame) << " before its end, is not the range's";
    }
}

// The fields of a state chunk.
km::StateChunk chunkFields(const platform::ByteChunk& chunk) {
    km::StateChunk state;
    bool texts = false;
    EXPECT_GE(km::readStateChunk(chunk.data(), int(chunk.size()), 0, state, texts), 0);
    return state;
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

// The maker's two-bar loop at `tempo`, restored in an instrument of the bundle's; the hits it plays.
std::unique_ptr<kmhost::Lv2Host> twoBarLoopAt(Kestomar& maker, double tempo, std::vector<km::HitEvent>& hits, double& length) {
    const platform::ByteChunk chunk = loopAt(maker, tempo, hits, length);
    EXPECT_DOUBLE_EQ(length, 8.0) << "a two-bar loop";
    return length == 8.0 ? openInstrument(4096, chunk) : nullptr;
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

// A transport that starts just after a hit's sound began, before its beat (nudged early), chases
// it: its sound starts part-way and its note goes out at the start. A seek there while playing,
// and each wrap of a host's loop from there, leave it: its moment lies before where the transport
// jumped to (the loop's pass before played its like at its end). Everything else plays as the loop
// has it, under the same rounding.
TEST_F(KestomarLv2, AStartChasesAHitNudgedOntoItsBeatAndAJumpLeavesIt) {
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
        pushAboutTheBeats(maker().project);
        chunk = loopAt(maker(), tempo, hits, length);
    }
    const auto early = std::find_if(hits.begin(), hits.end(), [](const km::HitEvent& hit) {
        return hit.beat == 2.0 && hit.midiVelocity != 0 && hit.offsetSeconds + hit.leadSeconds < -0.002f;
    });
    ASSERT_NE(early, hits.end()) << "the hat on beat 3 is nudged early";
    const double jumpTo = early->beat - 16.0 * perFrame;  // after its sound began, before its beat

    platform::TransportScript start({tempo, jumpTo, 4, 4, true}, kRate);
    platform::TransportScript seek({tempo, 0.0, 4, 4, true}, kRate);
    ASSERT_TRUE(seek.jumpAt(bar, jumpTo));
    platform::TransportScript hostLoop({tempo, jumpTo, 4, 4, true}, kRate);  // a bar from there, thrice
    ASSERT_TRUE(hostLoop.jumpAt(bar, jumpTo));
    ASSERT_TRUE(hostLoop.jumpAt(2 * bar, jumpTo));
    struct Case {
        const char* name;
        const platform::TransportScript& script;
        std::int64_t frames;
        std::vector<std::int64_t> jumps;
        std::vector<std::int64_t> chased;  // where the early hit's note goes out at the jump
    };
    const Case cases[] = {{"a start there", start, bar, {0}, {0}},
                          {"a seek there after a bar", seek, 2 * bar, {bar}, {}},
                          {"a host loop of a bar from there", hostLoop, 3 * bar, {0, bar, 2 * bar}, {0}}};
    auto host = openInstrument(4096, chunk);
    ASSERT_TRUE(host);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<NoteOn> got = play(*host, c.script, block, rounding, c.frames);
        std::vector<std::int64_t> ends = c.jumps;
        ends.push_back(c.frames);
        expectTheLoopsNotes(loopNotes(hits, length, c.script, block, c.frames), got, rounding.slackFrames(perFrame), ends);
        for (const std::int64_t jump : c.jumps) {
            const bool chased = std::count(c.chased.begin(), c.chased.end(), jump) > 0;
            EXPECT_EQ(std::count_if(got.begin(), got.end(),
                                    [&](const NoteOn& n) { return n.note == early->midiNote && n.frame == jump; }),
                      chased ? 1 : 0)
                << "the early hit at the jump at frame " << jump;
        }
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

// A host looping a range that is not a whole number of the instrument's loops (1 and 3 bars of a
// two-bar loop; 2 bars as a control) plays each hit of the range once a pass, none late by more
// than the host's rounding, and never the hit just after the range's end before it wraps: with
// positions a hair ahead of the block's end it was sent a few frames before the wrap played the
// range's first hit, two notes heard as one louder flam.
TEST_F(KestomarLv2, AHostLoopRangeOfAnyLengthPlaysEachHitOnce) {
    struct Run {
        double tempo;
        int block;
    };
    const Run runs[] = {{120.0, 512}, {174.0, 512}, {128.0, 64}, {90.0, 256}, {93.7, 1024}};
    const Rounding roundings[] = {{"exact", 0.0, 0}, {"1/1920 beat", 1.0 / 1920.0, 0}};
    const double ranges[] = {4.0, 12.0, 8.0};
    constexpr int kPasses = 6;
    const double twice = 0.030 * kRate;  // two notes this close are heard as one
    const KeepTheLoop keep{maker()};
    maker().project.orlo_on = false;
    for (const Run& run : runs) {
        std::vector<km::HitEvent> hits;
        double length = 0.0;
        auto host = twoBarLoopAt(maker(), run.tempo, hits, length);
        ASSERT_TRUE(host);
        const double perFrame = run.tempo / 60.0 / kRate;
        for (const double range : ranges)
            for (const Rounding& rounding : roundings) {
                SCOPED_TRACE(testing::Message() << run.tempo << " BPM, blocks of " << run.block << ", a range of "
                                                << range << " beats, positions " << rounding.name);
                std::int64_t pass = 0;
                const std::vector<NoteOn> got = playRange(*host, run.tempo, range, kPasses, run.block, rounding, pass);
                platform::TransportScript script({run.tempo, 0.0, 4, 4, true}, kRate);
                std::vector<std::int64_t> ends;
                for (int p = 1; p <= kPasses; ++p) {
                    if (p < kPasses) {
                        ASSERT_TRUE(script.jumpAt(p * pass, 0.0));
                    }
                    ends.push_back(p * pass);
                }
                std::vector<NoteOn> want = loopNotes(hits, length, script, run.block, kPasses * pass);
                const double slack = rounding.slackFrames(perFrame);
                // A hit this close before the range's end cannot be told from one just after it.
                std::erase_if(want, [&](const NoteOn& n) {
                    return std::any_of(ends.begin(), ends.end(),
                                       [&](std::int64_t end) { return n.frame < end && double(end - n.frame) <= slack; });
                });
                const Unmatched unmatched = matchNotes(want, got, slack);
                for (std::size_t i = 0; i < std::min<std::size_t>(unmatched.missing.size(), 3); ++i)
                    ADD_FAILURE() << "no note " << unmatched.missing[i].note << " near frame " << unmatched.missing[i].frame;
                for (std::size_t i = 0; i < std::min<std::size_t>(unmatched.extra.size(), 3); ++i)
                    ADD_FAILURE() << "note " << unmatched.extra[i].note << " at frame " << unmatched.extra[i].frame << " (pass "
                                  << unmatched.extra[i].frame / pass << ") belongs to no hit of the range";
                EXPECT_EQ(unmatched.missing.size(), 0u) << "of " << want.size() << " notes";
                EXPECT_EQ(unmatched.extra.size(), 0u) << "of " << got.size() << " notes";
                // Twice within 30 ms only where the loop itself has it so.
                const auto closePairs = [&](const std::vector<NoteOn>& notes) {
                    int pairs = 0;
                    for (std::size_t i = 0; i < notes.size(); ++i)
                        for (std::size_t j = i + 1; j < notes.size(); ++j)
                            if (notes[i].note == notes[j].note && std::fabs(double(notes[i].frame - notes[j].frame)) < twice)
                                ++pairs;
                    return pairs;
                };
                EXPECT_LE(closePairs(got), closePairs(loopNotes(hits, length, script, run.block, kPasses * pass)));
            }
    }
}

// Ardour looping a range, as it runs it (above): every pass after the first sends exactly the notes
// a continuous run of the same loop sends between the range's ends (by each hit's played moment),
// none more than 32 frames off; only a note in the last 32 frames before the end may be left out.
// Neither the hat pushed early just before the range's start (the pass before played its like at
// the end) nor the hit due at the range's end (it is the next pass's first) goes out before the
// wrap, whatever the tempo, the cycle, and where in a cycle the wrap falls.
TEST_F(KestomarLv2, ALoopRangeAsArdourRunsItPlaysWhatAContinuousRunPlaysBetweenItsEnds) {
    struct Run {
        double tempo;
        int cycle;
    };
    const Run runs[] = {{120.0, 512}, {93.7, 64}, {93.7, 256}, {128.0, 64}, {120.0, 1024}, {174.0, 512}, {90.0, 1024}};
    struct Range {
        const char* name;
        double from, to;
    };
    const Range ranges[] = {{"bar 1", 0.0, 4.0},          {"bar 2", 4.0, 8.0},  {"1 bar + 1 beat", 0.0, 5.0},
                            {"from mid-bar", 2.0, 6.0},    {"3 bars", 0.0, 12.0}, {"the whole loop", 0.0, 8.0},
                            {"from an off-beat", 1.5, 5.5}};
    constexpr int kPasses = 6;
    const KeepTheLoop keep{maker()};
    maker().project.orlo_on = false;
    pushAboutTheBeats(maker().project);
    for (const Run& run : runs) {
        std::vector<km::HitEvent> hits;
        double length = 0.0;
        auto host = twoBarLoopAt(maker(), run.tempo, hits, length);
        ASSERT_TRUE(host);
        const double framesPerBeat = kRate * 60.0 / run.tempo;
        // The continuous run, a loop ahead of the ranges (nothing plays before beat 0).
        const platform::TransportScript script({run.tempo, 0.0, 4, 4, true}, kRate);
        const std::vector<NoteOn> continuous =
            play(*host, script, run.cycle, {"exact", 0.0, 0}, std::int64_t((length + 13.0) * framesPerBeat));
        for (const Range& range : ranges) {
            SCOPED_TRACE(testing::Message() << run.tempo << " BPM, cycles of " << run.cycle << ", " << range.name);
            std::vector<std::int64_t> passStarts;
            const std::vector<NoteOn> got = playRangeAsArdour(*host, run.tempo, run.cycle, range.from, range.to, kPasses, passStarts);
            expectPassesAsContinuous(continuous, got, passStarts, framesPerBeat, length, range.from, range.to);
        }
    }
}

// Ardour in meters of eighths, or with its tempo in eighths or halves, counts a beat unlike LV2
// (above), and the instrument plays there as in 4/4: rolled from the start, every note after the
// first eighth and a cycle (where it learns Ardour's count) goes out as a continuous run sends it, none more
// than 32 frames off; and looping a range, every pass after the first sends what a continuous run
// sends between the range's ends.
TEST_F(KestomarLv2, ArdoursMetersOfEighthsAndTempoNotesPlayAsAContinuousRun) {
    struct Case {
        const char* name;
        ArdourMeter meter;
        double rate;
        int cycle;
        double from, to;
    };
    const Case cases[] = {{"9/8, quarter = 128", {9, 8, 4}, 48000.0, 512, 4.5, 13.5},
                          {"12/8, quarter = 128", {12, 8, 4}, 44100.0, 256, 0.0, 6.0},
                          {"9/8, eighth = 256", {9, 8, 8}, 48000.0, 512, 4.5, 13.5},
                          {"6/8, half = 64", {6, 8, 2}, 48000.0, 64, 1.5, 7.5},
                          {"6/8, eighth = 256", {6, 8, 8}, 48000.0, 64, 0.0, 6.0},
                          {"7/8, eighth = 256", {7, 8, 8}, 48000.0, 1024, 0.5, 4.0},
                          {"4/4, eighth = 256", {4, 4, 8}, 48000.0, 256, 0.0, 5.0},
                          {"3/4, quarter = 128", {3, 4, 4}, 48000.0, 64, 3.0, 9.0}};
    constexpr double kTempo = 128.0, kSlack = 32.0;
    constexpr int kPasses = 4;
    const KeepTheLoop keep{maker()};
    maker().project.orlo_on = false;
    pushAboutTheBeats(maker().project);
    std::vector<km::HitEvent> hits;
    double length = 0.0;
    const platform::ByteChunk chunk = loopAt(maker(), kTempo, hits, length);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto host = openInstrument(4096, chunk, c.rate);
        ASSERT_TRUE(host);
        const double framesPerBeat = c.rate * 60.0 / kTempo;
        const auto frames = std::int64_t((length + 13.5) * framesPerBeat);
        const platform::TransportScript script({kTempo, 0.0, 4, 4, true}, c.rate);
        const std::vector<NoteOn> continuous = play(*host, script, c.cycle, {"exact", 0.0, 0}, frames);
        // A roll: one pass of a range as long.
        std::vector<std::int64_t> passStarts;
        std::vector<NoteOn> rolled =
            playRangeAsArdour(*host, kTempo, c.cycle, 0.0, double(frames) / framesPerBeat, 1, passStarts, c.meter, c.rate);
        std::vector<NoteOn> want = continuous;
        // The cycle that shows the first eighth's leap moves the count there: a hit it held is lost.
        const double learnt = 0.5 * framesPerBeat + c.cycle + kSlack;
        const auto outside = [&](const NoteOn& n) { return double(n.frame) < learnt || double(n.frame) >= double(frames) - kSlack; };
        std::erase_if(want, outside);
        std::erase_if(rolled, outside);
        const Unmatched unmatched = matchNotes(want, rolled, kSlack);
        for (const NoteOn& n : unmatched.missing) ADD_FAILURE() << "rolled: no note " << n.note << " near frame " << n.frame;
        for (const NoteOn& n : unmatched.extra) ADD_FAILURE() << "rolled: note " << n.note << " at frame " << n.frame << " belongs to no hit";
        const std::vector<NoteOn> looped =
            playRangeAsArdour(*host, kTempo, c.cycle, c.from, c.to, kPasses, passStarts, c.meter, c.rate);
        expectPassesAsContinuous(continuous, looped, passStarts, framesPerBeat, length, c.from, c.to);
    }
}

// Ardour's first roll in a meter of eighths with its tempo in quarters (its default): it counts
// the first eighth at half the tempo under the standard's reading, and its first position past
// that eighth shows its count. The hat on the second eighth, nudged to lie before, at or after the
// cycle that shows it, sounds exactly once: in time, or late by up to where the count is shown.
TEST_F(KestomarLv2, ArdoursSecondEighthSoundsOnceInItsFirstRoll) {
    struct Case {
        ArdourMeter meter;
        double rate;
        int cycle;
    };
    const Case cases[] = {{{9, 8, 4}, 48000.0, 64},  {{6, 8, 4}, 96000.0, 1024}, {{12, 8, 4}, 44100.0, 64},
                          {{7, 8, 4}, 48000.0, 1024}, {{6, 8, 4}, 44100.0, 1024}, {{9, 8, 4}, 96000.0, 64}};
    constexpr double kTempo = 128.0, kSlack = 32.0;
    const KeepTheLoop keep{maker()};
    maker().project.orlo_on = false;
    pushAboutTheBeats(maker().project);
    km::Note* second = nullptr;  // the hat on the second eighth
    for (km::Track& part : maker().project.tracks)
        if (part.role == km::RoleClosedHat)
            for (km::Note& n : part.notes)
                if (n.step == 2) second = &n;
    ASSERT_NE(second, nullptr);
    for (const float nudge : {-3.0f, -0.5f, 0.0f, 0.3f, 0.8f, 1.3f, 3.0f}) {
        second->nudge_ms = nudge;
        std::vector<km::HitEvent> hits;
        double length = 0.0;
        const platform::ByteChunk chunk = loopAt(maker(), kTempo, hits, length);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.meter.numerator << "/" << c.meter.denominator << " at " << c.rate
                                            << " Hz in cycles of " << c.cycle << ", the hat nudged " << nudge << " ms");
            auto host = openInstrument(4096, chunk, c.rate);
            ASSERT_TRUE(host);
            const double framesPerBeat = c.rate * 60.0 / kTempo;
            const auto frames = std::int64_t(2.0 * framesPerBeat);
            const platform::TransportScript script({kTempo, 0.0, 4, 4, true}, c.rate);
            const std::vector<NoteOn> continuous = play(*host, script, c.cycle, {"exact", 0.0, 0}, frames);
            std::vector<std::int64_t> passStarts;
            const std::vector<NoteOn> rolled =
                playRangeAsArdour(*host, kTempo, c.cycle, 0.0, 2.0, 1, passStarts, c.meter, c.rate);
            // Where the count is shown: the end of the cycle holding the second eighth.
            const double shown = std::ceil(0.5 * framesPerBeat / c.cycle) * c.cycle + c.cycle;
            int eighths = 0;
            for (const NoteOn& due : continuous) {
                const double t = double(due.frame);
                if (std::fabs(t - 0.5 * framesPerBeat) > framesPerBeat / 8.0) continue;
                ++eighths;
                const auto times = std::count_if(rolled.begin(), rolled.end(), [&](const NoteOn& n) {
                    return n.note == due.note && double(n.frame) >= t - kSlack && double(n.frame) <= std::max(shown, t) + kSlack;
                });
                EXPECT_EQ(times, 1) << "note " << due.note << " due at frame " << due.frame;
            }
            EXPECT_GT(eighths, 0) << "the loop has a hit at the second eighth";
        }
    }
}

// A host that sends exact positions (the float bar beat of each cycle's first sample, no tick's
// rounding) looping beats 4 to 9 at 93.7 BPM in cycles of 256, each cut at the range's end, the
// sample at or before beat 9: the hit due at beat 9 (half a frame past that sample) is the next
// pass's first and never goes out before the wrap, on any pass; every pass after the first sends
// what a continuous run sends between the range's ends.
TEST_F(KestomarLv2, ExactPositionsLoopingARangeNeverSendItsEndsHitBeforeTheWrap) {
    constexpr int kCycle = 256, kPasses = 8;
    const KeepTheLoop keep{maker()};
    maker().project.orlo_on = false;
    pushAboutTheBeats(maker().project);
    for (const double tempo : {93.7, 120.0, 101.3, 174.0, 128.0}) {
        std::vector<km::HitEvent> hits;
        double length = 0.0;
        auto host = twoBarLoopAt(maker(), tempo, hits, length);
        ASSERT_TRUE(host);
        const double framesPerBeat = kRate * 60.0 / tempo;
        const platform::TransportScript script({tempo, 0.0, 4, 4, true}, kRate);
        const std::vector<NoteOn> continuous =
            play(*host, script, kCycle, {"exact", 0.0, 0}, std::int64_t((length + 14.0) * framesPerBeat));
        for (const auto& [from, to] : {std::pair{4.0, 9.0}, {4.0, 10.0}, {0.0, 5.0}, {5.0, 13.0}, {1.0, 6.0}}) {
            SCOPED_TRACE(testing::Message() << tempo << " BPM, beats " << from << " to " << to);
            std::vector<std::int64_t> passStarts;
            const std::vector<NoteOn> got =
                playRangeAsArdour(*host, tempo, kCycle, from, to, kPasses, passStarts, {4, 4, 4, true});
            expectPassesAsContinuous(continuous, got, passStarts, framesPerBeat, length, from, to);
        }
    }
}

// A host that sets the controls of a new instrument at once, before its first block (as scripts
// and mixer recalls do): those are the host's moves. Output off plays nothing, Volume plays and
// reads back its value, and ORLO becomes the first loop's and is saved with it. A state restored
// later wins over ports that differ from it.
TEST_F(KestomarLv2, ControlsSetBeforeTheFirstBlockAreTheHostsMoves) {
    constexpr double kTempo = 120.0;
    const auto fresh = [] {
        auto host = std::make_unique<kmhost::Lv2Host>();
        std::string message;
        EXPECT_TRUE(host->load("", message)) << message;
        EXPECT_TRUE(host->instantiate(hosted_kestomar::kUri, kRate, 1024, message)) << message;
        return host;
    };
    const auto noteOnsOf = [](kmhost::Lv2Host& host) {
        kmhost::RenderJob job;
        job.script = platform::TransportScript({kTempo, 0.0, 4, 4, true}, kRate);
        job.frames = std::int64_t(4.0 * 60.0 / kTempo * kRate);  // two bars
        job.blockSize = 1024;
        kmhost::RenderResult out;
        std::string message;
        EXPECT_TRUE(host.render(job, out, message)) << message;
        return std::count_if(out.midiOut.begin(), out.midiOut.end(),
                             [](const kmhost::MidiEvent& e) { return (e.message.status & 0xF0) == 0x90 && e.message.data2 > 0; });
    };
    const auto savedOrlo = [](kmhost::Lv2Host& host, platform::ByteChunk& chunk) {
        const auto* state = static_cast<const LV2_State_Interface*>(host.extensionData(LV2_STATE__interface));
        ChunkKeeper keeper;
        EXPECT_EQ(state->save(host.handle(), ChunkKeeper::store, &keeper, 0, nullptr), LV2_STATE_SUCCESS);
        chunk = keeper.chunk;
        km::StateChunk read;
        bool texts = false;
        EXPECT_GE(km::readStateChunk(chunk.data(), int(chunk.size()), 0, read, texts), 0);
        km::Loop loop;
        EXPECT_TRUE(km::readStateJson(read.project_json, loop, nullptr)) << "a loop was saved";
        return loop.orlo_amount;
    };

    platform::ByteChunk saved;
    {
        auto host = fresh();
        ASSERT_TRUE(host->setControl("output", 0.0f));
        ASSERT_TRUE(host->setControl("volume", -20.0f));
        ASSERT_TRUE(host->setControl("orlo", 70.0f));
        std::string message;
        ASSERT_TRUE(host->waitUntilReady(120.0, message)) << message;
        ASSERT_TRUE(host->setFreeWheeling(true));
        EXPECT_EQ(noteOnsOf(*host), 0) << "Output off";
        EXPECT_FLOAT_EQ(host->control("output_now"), 0.0f);
        EXPECT_FLOAT_EQ(host->control("volume_now"), -20.0f);
        EXPECT_FLOAT_EQ(host->control("orlo_now"), 70.0f);
        EXPECT_EQ(savedOrlo(*host, saved), 70) << "the first loop's ORLO";
    }
    {
        // Beside a restored state the ports are where the host's moves are measured from.
        auto host = fresh();
        ASSERT_TRUE(host->setControl("output", 1.0f));
        ASSERT_TRUE(host->setControl("volume", 3.0f));
        ASSERT_TRUE(host->setControl("orlo", 10.0f));
        const auto* state = static_cast<const LV2_State_Interface*>(host->extensionData(LV2_STATE__interface));
        ASSERT_NE(state, nullptr);
        ChunkStore store{&saved, host->mapUri(LV2_ATOM__Chunk)};
        ASSERT_EQ(state->restore(host->handle(), ChunkStore::retrieve, &store, 0, nullptr), LV2_STATE_SUCCESS);
        std::string message;
        ASSERT_TRUE(host->waitUntilReady(120.0, message)) << message;
        ASSERT_TRUE(host->setFreeWheeling(true));
        EXPECT_EQ(noteOnsOf(*host), 0) << "the state's Output";
        EXPECT_FLOAT_EQ(host->control("volume_now"), -20.0f);
        platform::ByteChunk again;
        EXPECT_EQ(savedOrlo(*host, again), 70);
    }
}

// A host reopens a session whose saved project holds a value nested 60,000 arrays deep, on a
// thread of 512 KB as some hosts' GUI and worker threads have. The restore takes the chunk and
// keeps the project text unread, as any project text it cannot read (decision D2); the host lives
// on and saves the text back unchanged.
TEST_F(KestomarLv2, AProjectNestedTensOfThousandsDeepIsKeptUnreadOnAHostsSmallThread) {
    platform::ByteChunk made;
    ASSERT_TRUE(maker().WriteState(made));
    km::StateChunk state = chunkFields(made);
    ASSERT_EQ(state.project_json.front(), '{');
    constexpr std::size_t kLevels = 60000;
    state.project_json =
        "{\"deep\": " + std::string(kLevels, '[') + std::string(kLevels, ']') + "," + state.project_json.substr(1);
    const auto bytes = km::writeStateChunk(state);
    ASSERT_TRUE(bytes);
    const platform::ByteChunk deep(bytes->data(), bytes->size());

    kmhost::Lv2Host host;
    std::string message;
    ASSERT_TRUE(host.load("", message)) << message;
    ASSERT_TRUE(host.instantiate(hosted_kestomar::kUri, hosted_kestomar::kRate, 1024, message)) << message;
    const auto* interface = static_cast<const LV2_State_Interface*>(host.extensionData(LV2_STATE__interface));
    ASSERT_NE(interface, nullptr);
    ChunkStore store{&deep, host.mapUri(LV2_ATOM__Chunk)};
    ChunkKeeper keeper;
    LV2_State_Status restored = LV2_STATE_ERR_UNKNOWN, saved = LV2_STATE_ERR_UNKNOWN;
    kmtest::runWithStack(kmtest::kHostThreadStackBytes, [&] {
        restored = interface->restore(host.handle(), ChunkStore::retrieve, &store, 0, nullptr);
        saved = interface->save(host.handle(), ChunkKeeper::store, &keeper, 0, nullptr);
    });
    EXPECT_EQ(restored, LV2_STATE_SUCCESS);
    ASSERT_EQ(saved, LV2_STATE_SUCCESS);
    EXPECT_EQ(chunkFields(keeper.chunk).project_json, state.project_json) << "saved back unchanged";
}

// Decision D62: a state larger than any the instrument writes is refused before it is copied, with
// a word in the host's log, and nothing of it is kept: a save gives what it gave before. A project
// text over its own bound in a state under that one is kept unread and saved back (decision D2).
TEST_F(KestomarLv2, AStateLargerThanAnyItWritesIsRefusedAndNothingOfItKept) {
    platform::ByteChunk made;
    ASSERT_TRUE(maker().WriteState(made));
    const km::StateChunk state = chunkFields(made);
    const auto withProjectOf = [&](std::size_t bytes) {
        km::StateChunk padded = state;
        padded.project_json = "{\"pad\": \"" + std::string(bytes - 11, 'x') + "\"}";
        const auto out = km::writeStateChunk(padded);
        return platform::ByteChunk(out->data(), out->size());
    };
    const platform::ByteChunk overItsText = withProjectOf(km::kMaxProjectTextBytes + 1);
    ASSERT_LE(overItsText.size(), km::kStateChunkMaxBytes);
    const platform::ByteChunk overAnyState = withProjectOf(km::kStateChunkMaxBytes);

    kmhost::Lv2Host host;
    std::string message;
    ASSERT_TRUE(host.load("", message)) << message;
    ASSERT_TRUE(host.instantiate(hosted_kestomar::kUri, hosted_kestomar::kRate, 1024, message)) << message;
    ASSERT_TRUE(host.waitUntilReady(120.0, message)) << message;
    const auto* interface = static_cast<const LV2_State_Interface*>(host.extensionData(LV2_STATE__interface));
    ASSERT_NE(interface, nullptr);
    ChunkKeeper before, after, kept;
    ASSERT_EQ(interface->save(host.handle(), ChunkKeeper::store, &before, 0, nullptr), LV2_STATE_SUCCESS);

    ChunkStore tooLarge{&overAnyState, host.mapUri(LV2_ATOM__Chunk)};
    const std::size_t logged = host.log().size();
    EXPECT_EQ(interface->restore(host.handle(), ChunkStore::retrieve, &tooLarge, 0, nullptr), LV2_STATE_ERR_UNKNOWN);
    ASSERT_GT(host.log().size(), logged);
    EXPECT_NE(host.log().back().find("larger than any"), std::string::npos) << host.log().back();
    ASSERT_EQ(interface->save(host.handle(), ChunkKeeper::store, &after, 0, nullptr), LV2_STATE_SUCCESS);
    EXPECT_EQ(after.chunk, before.chunk) << "nothing of the refused state is kept";

    ChunkStore overText{&overItsText, host.mapUri(LV2_ATOM__Chunk)};
    EXPECT_EQ(interface->restore(host.handle(), ChunkStore::retrieve, &overText, 0, nullptr), LV2_STATE_SUCCESS);
    ASSERT_EQ(interface->save(host.handle(), ChunkKeeper::store, &kept, 0, nullptr), LV2_STATE_SUCCESS);
    EXPECT_EQ(chunkFields(kept.chunk).project_json, chunkFields(overItsText).project_json)
        << "kept unread and saved back unchanged";
}

// A time:Position of the test's own: only the fields given, with any values a host may send.
struct HostPosition {
    std::optional<double> beatsPerMinute, beat, barBeat, speed;
    std::optional<std::int64_t> bar;
};

std::vector<std::uint8_t> positionAtom(kmhost::Lv2Host& host, const HostPosition& p) {
    PositionWriter w(host);
    LV2_Atom_Forge* forge = &w.forge;
    const auto number = [&](const char* key, const std::optional<double>& value, bool asFloat) {
        if (!value) return;
        w.key(key);
        asFloat ? lv2_atom_forge_float(forge, float(*value)) : lv2_atom_forge_double(forge, *value);
    };
    number(LV2_TIME__beatsPerMinute, p.beatsPerMinute, true);
    number(LV2_TIME__beat, p.beat, false);
    number(LV2_TIME__barBeat, p.barBeat, true);
    number(LV2_TIME__speed, p.speed, true);
    if (p.bar) {
        w.key(LV2_TIME__bar);
        lv2_atom_forge_long(forge, *p.bar);
    }
    number(LV2_TIME__beatsPerBar, 4.0, true);
    w.key(LV2_TIME__beatUnit);
    lv2_atom_forge_int(forge, 4);
    return w.bytes();
}

// A host's transport that no music uses (positions past 2^53 beats, where a step of one loop no
// longer moves; a tempo that would put the whole loop into a block millions of times; a speed no
// host plays at) is no transport: each block returns in a moment with silence and no notes, and a
// sane position then plays as ever. The calls run in a child that a hang cannot outlive.
TEST_F(KestomarLv2, TransportValuesNoMusicUsesPlayNothingAndNeverHang) {
    const KeepTheLoop keep{maker()};
    std::vector<km::HitEvent> hits;
    double length = 0.0;
    const platform::ByteChunk chunk = loopAt(maker(), 120.0, hits, length);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto playAll = [&]() -> std::string {
        auto host = openInstrument(512, chunk);
        if (!host) return "no instrument";
        alarm(60);  // a block that never returns ends the child
        struct Case {
            const char* name;
            HostPosition position;
        };
        const Case cases[] = {
            {"a beat of 1e17", {120.0, 1e17, {}, 1.0, {}}},
            {"a beat of -1e20", {120.0, -1e20, {}, 1.0, {}}},
            {"a bar of INT64_MIN", {120.0, {}, 0.0, 1.0, std::numeric_limits<std::int64_t>::min()}},
            {"a tempo of 3e38 BPM", {3e38, 0.0, {}, 1.0, {}}},
            {"a tempo of 1e9 BPM", {1e9, 0.0, {}, 1.0, {}}},
            {"a speed of 1e9", {120.0, 0.0, {}, 1e9, {}}},
        };
        std::int64_t frame = 0;
        for (const Case& c : cases) {
            const std::vector<std::uint8_t> atom = positionAtom(*host, c.position);
            for (int block = 0; block < 4; ++block, frame += 512) {
                kmhost::RenderResult sound;
                const auto start = std::chrono::steady_clock::now();
                host->runBlock(512, {{0, {}, nullptr, atom.data()}}, sound, frame);
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                if (seconds > 1.0) return std::string(c.name) + ": a block took " + std::to_string(seconds) + " s";
                if (!sound.midiOut.empty()) return std::string(c.name) + ": MIDI was sent";
                for (const auto& channel : sound.channels)
                    for (const float v : channel)
                        if (!std::isfinite(v) || v != 0.0f) return std::string(c.name) + ": not silent";
            }
        }
        const platform::TransportScript sane({120.0, 0.0, 4, 4, true}, kRate);
        const std::vector<NoteOn> got = play(*host, sane, 512, {"exact", 0.0, 0}, 96000);
        const std::vector<NoteOn> want = loopNotes(hits, length, sane, 512, 96000);
        if (got.size() > want.size() || got.size() + 2 < want.size())
            return "a sane position then sent " + std::to_string(got.size()) + " notes, not " + std::to_string(want.size());
        return {};
    };
    EXPECT_EXIT(
        {
            const std::string failure = playAll();
            std::fprintf(stderr, "%s\n", failure.empty() ? "played" : failure.c_str());
            std::fflush(stderr);
            _exit(failure.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "played");
}

namespace hosted_kestomar {

// A host's timeline whose tempo moves: the quarter note at each frame (a real number of frames)
// and the tempo it tells there, in quarter notes a minute.
struct Timeline {
    std::function<double(double)> quarters;
    std::function<double(double)> tempo;
};

// The frame where `line` reaches quarter `q` (its quarters only grow).
double frameOf(const Timeline& line, double q) {
    double lo = 0.0, hi = 1.0;
    while (line.quarters(hi) < q) lo = hi, hi *= 2.0;
    for (int i = 0; i < 100 && hi - lo > 1e-7; ++i) {
        const double mid = 0.5 * (lo + hi);
        (line.quarters(mid) < q ? lo : hi) = mid;
    }
    return hi;
}

// Ardour 7 playing `line` (above): a position at each cycle's start, rounded as Ardour rounds it
// (or exact), its tempo the one there: a tempo step on a beat inside a cycle is told at the next
// cycle's start (Ardour writes a tempo point inside a cycle only when it is not the cycle's first
// grid point, and with cycles shorter than a beat it is). From sample `first` to `end`, `passes`
// times over (a loop range; one pass is a roll), cut at the end as Ardour cuts it. The note-ons it
// sent; `passStarts` as in playRangeAsArdour.
std::vector<NoteOn> playTimeline(kmhost::Lv2Host& host, const Timeline& line, const ArdourMeter& meter, int cycle,
                                 std::int64_t first, std::int64_t end, int passes, std::vector<std::int64_t>& passStarts) {
    NoteOns out;
    const auto run = [&](std::int64_t sample, std::int64_t frames, std::int64_t played) {
        const std::vector<std::uint8_t> start = ardourPositionAt(host, meter, line.quarters(double(sample)),
                                                                 line.tempo(double(sample)) * meter.tempoNote / 4.0, sample);
        host.runBlock(int(frames), {{0, {}, nullptr, start.data()}}, out, played);
    };
    const std::int64_t played = cyclesOverRange(first, end, cycle, passes, passStarts, run);
    platform::TimeInfo stopped{120.0, 0.0, 4, 4, false};
    NoteOns after;
    host.runBlock(cycle, {{0, {}, &stopped, nullptr, true}}, after, played);
    return out.notes;
}

// Where the host's own positions put each note of the loop's hits, rolled from frame 0 for `frames`
// frames: its beat's frame on `line`, and its nudge and lead in seconds (one nudged before frame 0
// chased there).
std::vector<NoteOn> timelineNotes(const std::vector<km::HitEvent>& hits, double length, const Timeline& line,
                                  double rate, std::int64_t frames) {
    std::vector<NoteOn> notes;
    const double last = line.quarters(double(frames));
    for (double r = 0.0; r * length <= last; r += 1.0)
        for (const km::HitEvent& hit : hits) {
            const double beat = hit.beat + r * length;
            if (hit.midiVelocity == 0 || beat > last) continue;
            const double frame = frameOf(line, beat) + (hit.offsetSeconds + hit.leadSeconds) * rate;
            if (frame < double(frames)) notes.push_back({std::max<std::int64_t>(0, std::llround(frame)), hit.midiNote});
        }
    return notes;
}

// How far `got` lies from `want`: the notes of `want` with no note of `got` within `slack` frames
// (late, early or missing), those of `got` with none of `want` (sent twice or never due), and the
// worst distance from each note of `want` to the nearest of its number.
struct Timing {
    std::size_t off = 0, extra = 0;
    double worst = 0.0;
};
Timing timingOf(const std::vector<NoteOn>& want, const std::vector<NoteOn>& got, double slack) {
    const Unmatched unmatched = matchNotes(want, got, slack);
    Timing t{unmatched.missing.size(), unmatched.extra.size(), 0.0};
    for (const NoteOn& w : want) {
        double nearest = std::numeric_limits<double>::infinity();
        for (const NoteOn& g : got)
            if (g.note == w.note) nearest = std::min(nearest, std::fabs(double(g.frame - w.frame)));
        t.worst = std::max(t.worst, nearest);
    }
    return t;
}

// 2/3 ms in frames.
double twoThirdsOfAMillisecond(double rate) { return rate / 1500.0; }

// Every pass after the first of `got` (passes starting at `passStarts`, the range `span` frames
// from frame `start` of the host's timeline) sends the notes of `want` (frames from the range's
// start), each within `slack` frames, none twice and none missing (but within `slack` of the end);
// the same hit from pass to pass no further apart than `slack`.
void expectPassesAlike(const std::vector<NoteOn>& want, const std::vector<NoteOn>& got,
                       const std::vector<std::int64_t>& passStarts, double start, double span, double slack) {
    std::vector<double> least(want.size(), 1e9), most(want.size(), -1e9);
    std::size_t missing = 0, extra = 0;
    for (std::size_t pass = 1; pass + 1 < passStarts.size(); ++pass) {
        std::vector<NoteOn> sent;
        for (const NoteOn& n : got)
            if (n.frame >= passStarts[pass] && n.frame < passStarts[pass + 1])
                sent.push_back({std::llround(double(n.frame - passStarts[pass]) + std::floor(start) - start), n.note});
        const Unmatched unmatched = matchNotes(want, sent, slack);
        for (const NoteOn& n : unmatched.missing)
            if (double(n.frame) < span - slack) {
                ++missing;
                ADD_FAILURE() << "pass " << pass << ": no note " << n.note << " near frame " << n.frame << " of the range";
            }
        for (const NoteOn& n : unmatched.extra) {
            ++extra;
            ADD_FAILURE() << "pass " << pass << ": note " << n.note << " at frame " << n.frame << " of the range, "
                          << span - double(n.frame) << " before its end, is not the range's";
        }
        for (std::size_t i = 0; i < want.size(); ++i) {
            double nearest = 1e9;
            for (const NoteOn& n : sent)
                if (n.note == want[i].note && std::fabs(double(n.frame - want[i].frame)) < std::fabs(nearest))
                    nearest = double(n.frame - want[i].frame);
            if (std::fabs(nearest) < 1e8) least[i] = std::min(least[i], nearest), most[i] = std::max(most[i], nearest);
        }
    }
    double spread = 0.0;
    for (std::size_t i = 0; i < want.size(); ++i)
        if (most[i] >= least[i]) spread = std::max(spread, most[i] - least[i]);
    EXPECT_LE(spread, slack) << "the same hit from pass to pass; " << extra << " notes extra, " << missing << " missing";
}

// A roll Ardour 7.3 played (tests/platform/lv2/ardour7) played again into `host`: each cycle with
// the position it carried. A pass begins where a cycle starts before the one ahead of it (a loop
// range's wrap); `passStarts` holds the frame where each began.
std::vector<NoteOn> replayArdour(kmhost::Lv2Host& host, const std::vector<kmtest::ArdourCycle>& roll,
                                 std::vector<std::int64_t>& passStarts) {
    NoteOns out;
    std::int64_t played = 0, last = std::numeric_limits<std::int64_t>::min();
    passStarts.assign(1, 0);
    for (const kmtest::ArdourCycle& c : roll) {
        if (c.frame < last) passStarts.push_back(played);
        last = c.frame;
        std::vector<std::uint8_t> position;
        std::vector<kmhost::Lv2Host::RawEvent> events;
        if (c.hasPosition) {
            position = ardourPositionOf(host, {c.numerator, c.denominator, 4}, c.bar, c.barBeat, c.beatsPerMinute, c.frame);
            events.push_back({0, {}, nullptr, position.data()});
        }
        host.runBlock(c.frames, events, out, played);
        played += c.frames;
    }
    platform::TimeInfo stopped{120.0, 0.0, 4, 4, false};
    NoteOns after;
    host.runBlock(512, {{0, {}, &stopped, nullptr, true}}, after, played);
    return out.notes;
}

}  // namespace hosted_kestomar

// Hosts whose positions run a little ahead of frames x tempo (3, 10, 100 frames a second; a
// position every block), or whose tempo ramps from 120 to 150 over 16 s (told at each block's
// start): every note goes out within 2/3 ms of where the host's own positions put it, none twice.
// What the count holds back for the drift it learns waits for the next block, and it was let grow
// to 1/96 beat (5 ms at 120 BPM).
TEST_F(KestomarLv2, HostsDriftingOrRampingGetEachNoteWithinTwoThirdsOfAMillisecond) {
    struct Case {
        const char* name;
        double rate;
        int block;
        double seconds;
        Timeline line;
    };
    const auto drifting = [](double rate, double perSecond) {
        const double perFrame = 120.0 / 60.0 / rate * (1.0 + perSecond / rate);
        return Timeline{[perFrame](double f) { return f * perFrame; }, [](double) { return 120.0; }};
    };
    const auto ramping = [](double rate) {
        const auto bpm = [rate](double f) { return 120.0 + 30.0 * std::min(f / rate, 16.0) / 16.0; };
        return Timeline{[rate](double f) {
                            const double s = f / rate, r = std::min(s, 16.0);
                            return (120.0 * r + 15.0 * r * r / 16.0 + 150.0 * (s - r)) / 60.0;
                        },
                        bpm};
    };
    const Case cases[] = {{"3 frames a second ahead", 48000.0, 512, 80.0, drifting(48000.0, 3.0)},
                          {"10 frames a second ahead", 48000.0, 512, 80.0, drifting(48000.0, 10.0)},
                          {"100 frames a second ahead", 48000.0, 512, 80.0, drifting(48000.0, 100.0)},
                          {"30 frames a second ahead, 44.1 kHz", 44100.0, 1024, 40.0, drifting(44100.0, 30.0)},
                          {"a ramp from 120 to 150 over 16 s", 48000.0, 512, 20.0, ramping(48000.0)},
                          {"a ramp from 120 to 150 over 16 s, 96 kHz", 96000.0, 1024, 20.0, ramping(96000.0)}};
    const HostedLoop loop = pushedLoopAt(maker(), 120.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto host = openInstrument(4096, loop.chunk, c.rate);
        ASSERT_TRUE(host);
        const auto frames = std::int64_t(c.seconds * c.rate);
        std::vector<std::int64_t> passStarts;
        std::vector<NoteOn> got = playTimeline(*host, c.line, {4, 4, 4, true}, c.block, 0, frames, 1, passStarts);
        const double slack = twoThirdsOfAMillisecond(c.rate);
        std::vector<NoteOn> want = timelineNotes(loop.hits, loop.length, c.line, c.rate, frames);
        std::erase_if(want, [&](const NoteOn& n) { return double(n.frame) >= double(frames) - slack; });
        std::erase_if(got, [&](const NoteOn& n) { return double(n.frame) >= double(frames) - 2.0 * slack; });
        const Timing t = timingOf(want, got, slack);
        EXPECT_EQ(t.off, 0u) << "of " << want.size() << " notes off by more than 2/3 ms; the worst " << t.worst << " frames";
        EXPECT_EQ(t.extra, 0u) << "notes sent where none is due";
    }
}

// Ardour looping a range with a tempo step inside it (a position each cycle, the new tempo from the
// first cycle after the step, and the old tempo again at the wrap; and Ardour 7.3's own positions,
// recorded, where there are): every pass after the first
// sends what a continuous run under the same tempo map sends between the range's ends, each note
// within 2/3 ms of it, none twice and none missing (but within 2/3 ms of the end), so every pass
// sounds as the others. The hat pushed early just before the range's start, and its like before the
// range's end, at once too early to keep and too late to leave, went out twice or not at all.
TEST_F(KestomarLv2, ALoopRangeWithATempoStepInsidePlaysEveryPassAlike) {
    struct Case {
        const char* name;
        ArdourMeter meter;
        double rate;
        int cycle;
        double before, after;  // the tempos, in quarter notes a minute
        double from, step, to;  // quarter notes
        const char* recorded;   // Ardour's positions in ardour7/maps, if any
    };
    const Case cases[] = {{"4/4, 44.1 kHz, cycles of 512, 120 to 150", {4, 4, 4}, 44100.0, 512, 120.0, 150.0, 4.0, 8.0, 12.0, "loop_4-4_120-150_44k_512"},
                          {"4/4, 96 kHz, cycles of 1024, 128 to 180", {4, 4, 4}, 96000.0, 1024, 128.0, 180.0, 4.0, 8.0, 12.0, "loop_4-4_128-180_96k_1024"},
                          {"9/8, 48 kHz, cycles of 1024, 128 to 160", {9, 8, 4}, 48000.0, 1024, 128.0, 160.0, 4.5, 9.0, 13.5, nullptr},
                          {"4/4, 48 kHz, cycles of 256, 120 to 150", {4, 4, 4}, 48000.0, 256, 120.0, 150.0, 4.0, 8.0, 12.0, nullptr},
                          {"3 bars from bar 2, 48 kHz, cycles of 512, 150 to 93.7", {4, 4, 4}, 48000.0, 512, 150.0, 93.7, 4.0, 10.0, 16.0, nullptr}};
    constexpr int kPasses = 12;
    const HostedLoop loop = pushedLoopAt(maker(), 120.0);
    const std::vector<kmtest::ArdourSession> recorded = kmtest::readArdourSessions(std::string(KM_ARDOUR7_POSITIONS) + "/maps");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto host = openInstrument(4096, loop.chunk, c.rate);
        ASSERT_TRUE(host);
        const double stepFrame = c.step * 60.0 / c.before * c.rate;
        const Timeline line{[&](double f) {
                                return f < stepFrame ? f * c.before / 60.0 / c.rate
                                                     : c.step + (f - stepFrame) * c.after / 60.0 / c.rate;
                            },
                            [&](double f) { return f < stepFrame ? c.before : c.after; }};
        const double start = frameOf(line, c.from), span = frameOf(line, c.to) - start;
        const double slack = twoThirdsOfAMillisecond(c.rate);
        std::vector<std::int64_t> passStarts;
        const std::vector<NoteOn> continuous =
            playTimeline(*host, line, c.meter, c.cycle, 0, std::int64_t(frameOf(line, c.to + 2.0)), 1, passStarts);
        std::vector<NoteOn> want;  // frames from the range's start beat
        for (const NoteOn& n : continuous)
            if (double(n.frame) >= std::floor(start) - slack / 2.0 && double(n.frame) < std::floor(start + span))
                want.push_back({std::llround(double(n.frame) - start), n.note});
        ASSERT_GT(want.size(), 4u);
        const std::vector<NoteOn> got = playTimeline(*host, line, c.meter, c.cycle, std::int64_t(std::floor(start)),
                                                     std::int64_t(std::floor(start + span)), kPasses, passStarts);
        expectPassesAlike(want, got, passStarts, start, span, slack);
        if (!c.recorded) continue;
        const auto session = std::find_if(recorded.begin(), recorded.end(),
                                          [&](const kmtest::ArdourSession& s) { return s.name == c.recorded; });
        ASSERT_NE(session, recorded.end()) << c.recorded;
        ASSERT_EQ(session->rolls[0][0].frame, std::int64_t(std::floor(start))) << "the range's start";
        SCOPED_TRACE("as Ardour 7.3 played it");
        const std::vector<NoteOn> replayed = replayArdour(*host, session->rolls[0], passStarts);
        ASSERT_GE(passStarts.size(), 4u) << "passes";
        expectPassesAlike(want, replayed, passStarts, start, span, slack);
    }
}

// Ardour 7.3's own rolls from the start of sessions whose tempo is in eighths, in cycles of 64 (3/4
// and 5/4 at 48 kHz; 3/4 and 4/4 at 96 kHz, where nothing comes between the first cycle and the
// first beat). Until a position shows how Ardour counts, the instrument plays by LV2's reading, at
// twice Ardour's tempo: the hits that count reached by then (those due before twice that place) may
// go out early, once; the count read anew sends again those due after it, where they belong, so
// the guess leaves no silence. Against a continuous run: every note once (and those besides), none
// missing from the second eighth on, and every note due past the count shown in time.
TEST_F(KestomarLv2, ArdoursTempoInEighthsSendsNoHitTwiceBeforeItsCountIsKnown) {
    constexpr double kTempo = 128.0;
    const HostedLoop loop = [&] {
        const KeepTheLoop keep{maker()};
        maker().project.orlo_on = false;
        pushAboutTheBeats(maker().project);
        for (km::Track& part : maker().project.tracks)
            if (part.role == km::RoleReverseClap) part.notes.insert(part.notes.begin(), km::Note(4, 100, false, 0.0f));
        HostedLoop pushed;
        pushed.chunk = loopAt(maker(), kTempo, pushed.hits, pushed.length);
        return pushed;
    }();
    std::vector<kmtest::ArdourSession> sessions = kmtest::readArdourSessions(KM_ARDOUR7_POSITIONS);
    for (kmtest::ArdourSession& s : kmtest::readArdourSessions(std::string(KM_ARDOUR7_POSITIONS) + "/maps"))
        sessions.push_back(std::move(s));
    for (const char* name : {"3-4_eighth_64", "5-4_eighth_64", "3-4_eighth_64_96k", "4-4_eighth_64_96k"}) {
        SCOPED_TRACE(name);
        const auto session =
            std::find_if(sessions.begin(), sessions.end(), [&](const kmtest::ArdourSession& s) { return s.name == name; });
        ASSERT_NE(session, sessions.end());
        const std::vector<kmtest::ArdourCycle>& roll = session->rolls[0];
        ASSERT_GE(roll.size(), 2u);
        ASSERT_EQ(roll[0].frame, 0);
        std::int64_t frames = 0;
        for (const kmtest::ArdourCycle& c : roll) frames += c.frames;
        const double rate = session->rate, slack = twoThirdsOfAMillisecond(rate);
        const double framesPerBeat = rate * 60.0 / kTempo;
        auto steady = openInstrument(4096, loop.chunk, rate);
        auto fresh = openInstrument(4096, loop.chunk, rate);  // its first start
        ASSERT_TRUE(steady && fresh);
        std::vector<NoteOn> want = play(*steady, platform::TransportScript({kTempo, 0.0, 4, 4, true}, rate), session->cycle,
                                        {"exact", 0.0, 0}, frames);
        std::vector<std::int64_t> passStarts;
        std::vector<NoteOn> got = replayArdour(*fresh, roll, passStarts);
        std::erase_if(want, [&](const NoteOn& n) { return double(n.frame) >= double(frames) - slack; });
        std::erase_if(got, [&](const NoteOn& n) { return double(n.frame) >= double(frames) - 2.0 * slack; });
        // Where a position after the first cycle has shown the count.
        const auto shown = std::find_if(roll.begin() + 1, roll.end(), [](const kmtest::ArdourCycle& c) { return c.hasPosition; });
        ASSERT_NE(shown, roll.end());
        const double known = double(shown->frame + shown->frames) + slack;
        std::vector<bool> used(got.size(), false);
        std::size_t missing = 0, early = 0;
        double earliest = 0.0;
        // The first of its number not yet taken, in time or (`early`) sent before the count was shown:
        // the notes go out in their order.
        const auto take = [&](const NoteOn& w, bool early) {
            for (std::size_t i = 0; i < got.size(); ++i) {
                const double off = double(got[i].frame - w.frame);
                if (!used[i] && got[i].note == w.note && (std::fabs(off) <= slack || (early && double(got[i].frame) <= known)))
                    return i;
            }
            return got.size();
        };
        for (const NoteOn& w : want) {
            // What the count at twice the tempo reached before the count was shown may go out anywhere
            // up to then; due before it, that is its one note, and due after it, it goes out again in
            // time. The rest in time.
            const bool guessed = double(w.frame) < known;
            std::size_t best = take(w, guessed);
            if (!guessed && double(w.frame) < 2.0 * known && best < got.size()) {
                used[best] = true;
                if (const std::size_t before = take(w, true); before < got.size() && double(got[before].frame) < double(w.frame) - slack) {
                    used[before] = true;
                    ++early;
                }
                used[best] = false;
            }
            if (best < got.size()) {
                used[best] = true;
                const double off = double(got[best].frame - w.frame);
                earliest = std::min(earliest, off);
                early += off < -slack ? 1 : 0;
            } else if (double(w.frame) >= 0.5 * framesPerBeat - slack) {
                ++missing;
                ADD_FAILURE() << "no note " << w.note << " at frame " << w.frame;
            }
        }
        std::size_t extra = 0;
        for (std::size_t i = 0; i < got.size(); ++i)
            if (!used[i]) {
                ++extra;
                ADD_FAILURE() << "note " << got[i].note << " at frame " << got[i].frame << " (quarter "
                              << double(got[i].frame) / framesPerBeat << ") belongs to no hit: sent twice?";
            }
        EXPECT_EQ(extra + missing, 0u) << extra << " notes extra, " << missing << " missing of " << want.size();
        std::printf("FIGURES %s: %zu extra, %zu missing of %zu; %zu early before the count was shown, the earliest %.0f frames\n",
                    name, extra, missing, want.size(), early, -earliest);
    }
}

// Ardour 7.3's own roll from the start of a 2/2 session, its tempo in quarter notes, 48 kHz, cycles
// of 512. Its fraction runs on into the next half note and its bar lines fall on odd quarter notes,
// so its positions fit LV2's reading at twice the tempo until its first half note ends: the count
// is read anew there, once, and from the cycle after it, and in a roll started later, every note
// goes out once, within 2/3 ms of a continuous run at 128 quarter notes a minute. (In that first
// half note the notes of quarters 0-4 go out, those of 2-4 early; they go out again where they
// belong, so the next half note is not silent.) Read as LV2's at every bar line, it played at
// double tempo (396 notes where the run has 200).
TEST_F(KestomarLv2, ArdoursTwoTwoPlaysAtItsTempo) {
    constexpr double kTempo = 128.0;
    const HostedLoop loop = pushedLoopAt(maker(), kTempo);
    const std::vector<kmtest::ArdourSession> sessions = kmtest::readArdourSessions(KM_ARDOUR7_POSITIONS);
    const auto session = std::find_if(sessions.begin(), sessions.end(),
                                      [](const kmtest::ArdourSession& s) { return s.name == "2-2_quarter_512"; });
    ASSERT_NE(session, sessions.end());
    ASSERT_EQ(session->rolls.size(), 2u);
    const double rate = session->rate, slack = twoThirdsOfAMillisecond(rate);
    const double framesPerBeat = rate * 60.0 / kTempo;
    std::int64_t end = 0;
    for (const auto& roll : session->rolls) end = std::max(end, roll.back().frame + roll.back().frames);
    auto steady = openInstrument(4096, loop.chunk, rate);
    auto fresh = openInstrument(4096, loop.chunk, rate);
    ASSERT_TRUE(steady && fresh);
    const std::vector<NoteOn> run = play(*steady, platform::TransportScript({kTempo, 0.0, 4, 4, true}, rate), session->cycle,
                                         {"exact", 0.0, 0}, end);
    // The first half note ends at quarter 2; the cycle that starts past it reads the count anew.
    const double known = std::ceil(2.0 * framesPerBeat / session->cycle) * session->cycle + session->cycle;
    std::size_t extra = 0, missing = 0, wanted = 0, before = 0;
    for (std::size_t r = 0; r < session->rolls.size(); ++r) {
        const std::vector<kmtest::ArdourCycle>& roll = session->rolls[r];
        const double first = double(roll.front().frame) + (r == 0 ? known : 0.0);
        const double last = double(roll.back().frame + roll.back().frames);
        std::vector<std::int64_t> passStarts;
        std::vector<NoteOn> got = replayArdour(*fresh, roll, passStarts);
        for (NoteOn& n : got) n.frame += roll.front().frame;  // on Ardour's timeline
        std::vector<NoteOn> want = run;
        std::erase_if(want, [&](const NoteOn& n) { return double(n.frame) < first || double(n.frame) >= last - slack; });
        // What the count at twice the tempo reached in the first half note went out then, early, once
        // each; those due past it go out again where they belong, so none leaves a silence.
        std::vector<NoteOn> reached = run;
        for (const NoteOn& n : got)
            if (double(n.frame) < first - slack) {
                ++before;
                const auto early = std::find_if(reached.begin(), reached.end(), [&](const NoteOn& w) {
                    return w.note == n.note && double(w.frame) < 2.0 * first;
                });
                if (early == reached.end()) {
                    ++extra;
                    ADD_FAILURE() << "roll " << r << ": note " << n.note << " at quarter " << double(n.frame) / framesPerBeat
                                  << " early, but no hit the guess reached";
                } else {
                    reached.erase(early);
                }
            }
        std::erase_if(got, [&](const NoteOn& n) { return double(n.frame) < first - slack || double(n.frame) >= last - 2.0 * slack; });
        wanted += want.size();
        const Unmatched unmatched = matchNotes(want, got, slack);
        missing += unmatched.missing.size();
        extra += unmatched.extra.size();
        for (const NoteOn& n : unmatched.missing)
            ADD_FAILURE() << "roll " << r << ": no note " << n.note << " at quarter " << double(n.frame) / framesPerBeat;
        for (const NoteOn& n : unmatched.extra)
            ADD_FAILURE() << "roll " << r << ": note " << n.note << " at quarter " << double(n.frame) / framesPerBeat
                          << " belongs to no hit";
    }
    EXPECT_GT(wanted, 20u);
    EXPECT_EQ(extra + missing, 0u) << extra << " notes extra, " << missing << " missing of " << wanted;
    const auto inFirst = std::count_if(run.begin(), run.end(), [&](const NoteOn& n) { return double(n.frame) < known - slack; });
    std::printf("FIGURES 2-2_quarter_512: %zu extra, %zu missing of %zu; %zu notes in the first half note, %zu in the run's\n",
                extra, missing, wanted, before, std::size_t(inFirst));
}

// A host counting halves as Ardour does, its tempo in whole notes and slowly ramping, that starts a
// hair before a beat and tells its place, rounded to its tick, every short cycle: the count is read anew
// at another tempo after a few cycles. Two rounded places a short cycle apart are no measure of the pace
// the frames since the start went at: the pass's start is where the host's tempo puts it, and a hit due
// in the first frames that the guess left out is not sounded late.
TEST_F(KestomarLv2, HalvesReadAnewOnShortRoundedCyclesSoundNothingLateAtTheStart) {
    constexpr double kTempo = 63.25;
    constexpr int kCycle = 33;
    constexpr double kRamp = 0.0012;
    const HostedLoop loop = pushedLoopAt(maker(), kTempo);
    const double framesPerBeat = kRate * 60.0 / kTempo, slack = twoThirdsOfAMillisecond(kRate);
    const double startQuarter = loop.length + 3.0 - 0.0001;
    const ArdourMeter meter{2, 2, 1, false};
    auto host = openInstrument(4096, loop.chunk, kRate);
    ASSERT_TRUE(host);
    NoteOns out;
    const auto frames = std::int64_t(framesPerBeat / 2.0);
    double quarters = startQuarter, tempo = kTempo;
    for (std::int64_t at = 0; at < frames; at += kCycle) {
        const std::vector<std::uint8_t> position = ardourPositionAt(*host, meter, quarters, tempo * meter.tempoNote / 4.0, at);
        host->runBlock(kCycle, {{0, {}, nullptr, position.data()}}, out, at);
        quarters += double(kCycle) * tempo / 60.0 / kRate;
        tempo += kRamp;
    }
    for (const NoteOn& n : out.notes) {
        if (double(n.frame) <= slack) continue;  // the start's own: the first guess's or the hits due there
        const bool due = std::any_of(loop.hits.begin(), loop.hits.end(), [&](const km::HitEvent& hit) {
            const double at = (hit.beat + loop.length - startQuarter) * framesPerBeat + double(hit.offsetSeconds + hit.leadSeconds) * kRate;
            return hit.midiNote == n.note && std::fabs(double(n.frame) - at) <= slack + 1.0;
        });
        EXPECT_TRUE(due) << "note " << n.note << " at frame " << n.frame << ": no hit due there";
    }
}

namespace hosted_kestomar {

// A stretch of a host's timeline: from `frame` (a block's start) on, from `quarters` on, told as
// `count` tells it; the host stops for a block before it when `stopFirst`.
struct Stretch {
    std::int64_t frame = 0;
    double quarters = 0.0;
    HostCount count;
    bool stopFirst = false;
};

// Plays `stretches` in blocks of `block` until `frames` at `tempo` quarter notes a minute (times
// each stretch's speed), a position at each stretch's start and, when `every`, at every block's;
// the frames of a stop are left out of the frames returned, so that they count the timeline's
// played frames. The note-ons it sent.
std::vector<NoteOn> playStretches(kmhost::Lv2Host& host, double tempo, int block, const std::vector<Stretch>& stretches,
                                  std::int64_t frames, bool every, double rate = kRate) {
    NoteOns out;
    std::size_t k = 0;
    for (std::int64_t at = 0; at < frames; at += block) {
        bool starts = false;
        if (k < stretches.size() && stretches[k].frame <= at) {
            if (stretches[k].stopFirst) {
                HostCount stopped = stretches[k].count;
                stopped.speed = 0.0;
                const std::vector<std::uint8_t> atom = countedPosition(host, stopped, tempo, stretches[k].quarters, at);
                NoteOns silent;
                host.runBlock(block, {{0, {}, nullptr, atom.data()}}, silent, at);
            }
            starts = true, ++k;
        }
        const Stretch& s = stretches[k - 1];
        const double quarters = s.quarters + double(at - s.frame) * tempo * s.count.speed / 60.0 / rate;
        std::vector<std::uint8_t> atom;
        std::vector<kmhost::Lv2Host::RawEvent> events;
        if (starts || every) {
            // The timeline's frame: its speed times the frames played.
            atom = countedPosition(host, s.count, tempo, quarters, std::llround(double(at) * s.count.speed));
            events.push_back({0, {}, nullptr, atom.data()});
        }
        host.runBlock(int(std::min<std::int64_t>(block, frames - at)), events, out, at);
    }
    HostCount stopped = stretches.back().count;
    stopped.speed = 0.0;
    const std::vector<std::uint8_t> atom = countedPosition(host, stopped, tempo, 0.0, frames);
    NoteOns after;
    host.runBlock(block, {{0, {}, nullptr, atom.data()}}, after, frames);
    return out.notes;
}

// How far `got` lies from `want`: the notes left out, those sent that belong to none, and the
// worst distance of a matched one, in frames.
struct Figures {
    std::size_t missing = 0, extra = 0, of = 0;
    double worst = 0.0;
};
Figures figuresOf(const std::vector<NoteOn>& want, const std::vector<NoteOn>& got, double slack) {
    const Unmatched unmatched = matchNotes(want, got, slack);
    Figures f{unmatched.missing.size(), unmatched.extra.size(), want.size(), 0.0};
    for (const NoteOn& w : want) {
        double best = slack + 1.0;
        for (const NoteOn& g : got)
            if (g.note == w.note) best = std::min(best, std::fabs(double(g.frame - w.frame)));
        if (best <= slack) f.worst = std::max(f.worst, best);
    }
    return f;
}

}  // namespace hosted_kestomar

// Hosts that teach nothing true in one position, or count a beat in ways the instrument must
// learn, played through the bundle against a continuous run of the same timeline (the same
// seeks, the same speed): every note once, within 2/3 ms, from where the host's count can be
// known on (the hits a learning leaves out lie before it, and are not counted either way).
//   - positions only when something changes and no time:frame: a seek, a loop range and a small
//     seek early fit another reading once and change nothing;
//   - positions only when something changes, with time:frame (as jalv sends a JACK timebase
//     master's): the hold that waits for the count to show lets go at its slowest reading's first
//     beat, and what it kept has passed: none of it goes out at once;
//   - a JACK timebase master's count (tempo in quarters, the fraction in beats of the unit);
//   - Ardour in meters of halves, its tempo in quarters or halves;
//   - a speed of one half, positions on change or every block: each hit where the host's
//     timeline reaches its place;
//   - Ardour changing its meter from 4/4 to 9/8 at bar 3: the host's bars from the change on.
TEST_F(KestomarLv2, HostsThatTeachNothingInOnePositionOrCountTheirOwnWayPlayAsAContinuousRun) {
    constexpr double kTempo = 120.0, kSlack = 32.0;  // 2/3 ms at 48 kHz
    constexpr int kBlock = 256;
    const double framesPerQuarter = kRate * 60.0 / kTempo;
    const auto at = [&](double quarters) { return std::int64_t(std::llround(quarters * framesPerQuarter / kBlock)) * kBlock; };
    const KeepTheLoop keep{maker()};
    maker().project.orlo_on = false;
    std::vector<km::HitEvent> hits;
    double length = 0.0;
    const platform::ByteChunk chunk = loopAt(maker(), kTempo, hits, length);
    const HostCount jalv{4, 4, false, 0, false}, jalvFrames{4, 4, false, 0, true};
    const HostCount jalv68{6, 8, false, 0, false};
    const HostCount jack98{9, 8, false, 4, true}, jack68{6, 8, false, 4, true};
    const HostCount ardour22{2, 2, true, 4, true}, ardour32{3, 2, true, 2, true}, ardour98{9, 8, true, 4, true};
    const HostCount ardour44{4, 4, true, 4, true};
    HostCount halfSpeed = jalv, halfSpeedFrames{4, 4, false, 0, true, 0.5};
    halfSpeed.speed = 0.5;
    struct Case {
        const char* name;
        std::vector<Stretch> stretches;
        bool every;
        double quarters;       // how long it plays
        double learntBy = 0.0; // quarter notes of the timeline before which nothing is counted
        double heldFrom = 0.0; // and from which (the start when 0) up to there
    };
    const double loopPass = 8.0;
    std::vector<Stretch> loopRange{{0, 0.0, jalv}};
    for (double q = 16.0; q < 64.0; q += loopPass) loopRange.push_back({at(q), 8.0, jalv});
    const Case cases[] = {
        {"4/4, no frames, a seek from bar 3 to bar 5, a stop and a start", {{0, 0.0, jalv}, {at(8.0), 16.0, jalv}, {at(24.0), 0.0, jalv, true}}, false, 40.0},
        {"4/4, no frames, a seek from bar 5 to bar 3", {{0, 0.0, jalv}, {at(16.0), 8.0, jalv}}, false, 40.0},
        {"4/4, no frames, a loop of bars 3-4 after a start at bar 1", loopRange, false, 64.0},
        {"6/8, no frames, a small seek early", {{0, 0.0, jalv68}, {at(0.256), 2.024, jalv68}}, false, 24.0},
        {"9/8, a JACK master's count, a position every block", {{0, 0.0, jack98}}, true, 24.0, 0.5},
        {"6/8, a JACK master's count, a position every block", {{0, 0.0, jack68}}, true, 24.0, 0.5},
        {"2/2, Ardour, tempo in quarters", {{0, 0.0, ardour22}}, true, 24.0, 4.05},
        {"3/2, Ardour, tempo in halves", {{0, 0.0, ardour32}}, true, 24.0, 4.05},
        {"speed 1/2, positions on change", {{0, 0.0, halfSpeed}}, false, 12.0},
        {"4/4, frames, positions on change", {{0, 0.0, jalvFrames}}, false, 12.0},
        {"speed 1/2, a position every block", {{0, 0.0, halfSpeedFrames}}, true, 12.0},
        {"Ardour, 4/4 to 9/8 at bar 3", {{0, 0.0, ardour44}, {at(8.0), 9.0, ardour98}}, true, 24.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto host = openInstrument(4096, chunk);
        ASSERT_TRUE(host);
        const double speed = c.stretches.front().count.speed;
        // The timeline's frames: the host's frames at its speed.
        const auto frames = std::int64_t(c.quarters * framesPerQuarter / speed);
        std::vector<NoteOn> got = playStretches(*host, kTempo, kBlock, c.stretches, frames, c.every);
        // The continuous run: the same jumps at speed 1, its frames then stretched.
        platform::TransportScript script({kTempo, c.stretches.front().quarters, 4, 4, true}, kRate);
        std::vector<std::int64_t> ends{frames};
        for (std::size_t i = 1; i < c.stretches.size(); ++i) {
            ASSERT_TRUE(script.jumpAt(c.stretches[i].frame, c.stretches[i].quarters));
            ends.push_back(c.stretches[i].frame);
        }
        std::vector<NoteOn> want = loopNotes(hits, length, script, kBlock, std::int64_t(c.quarters * framesPerQuarter));
        for (NoteOn& n : want) n.frame = std::llround(double(n.frame) / speed);
        // A note this close before where a stretch ends may fall either side of it.
        const auto nearEnd = [&](const NoteOn& n, double before) {
            return std::any_of(ends.begin(), ends.end(), [&](std::int64_t e) { return n.frame < e && double(n.frame) >= double(e) - before; });
        };
        const double learnt = c.learntBy * framesPerQuarter / speed, held = c.heldFrom * framesPerQuarter / speed;
        const auto unknown = [&](const NoteOn& n, double slack) {
            return double(n.frame) >= held - slack && double(n.frame) < learnt - slack;
        };
        std::erase_if(want, [&](const NoteOn& n) { return nearEnd(n, kSlack) || unknown(n, 0.0); });
        std::erase_if(got, [&](const NoteOn& n) { return nearEnd(n, 2.0 * kSlack) || unknown(n, kSlack); });
        const Figures f = figuresOf(want, got, kSlack);
        if (std::getenv("KM_TIME_FIGURES"))
            std::printf("%s: %zu extra, %zu missing of %zu, worst %.0f frames\n", c.name, f.extra, f.missing, f.of, f.worst);
        EXPECT_EQ(f.missing, 0u) << "of " << f.of;
        const Unmatched unmatched = matchNotes(want, got, kSlack);
        for (std::size_t i = 0; i < std::min<std::size_t>(unmatched.missing.size(), 3); ++i)
            ADD_FAILURE() << "no note " << unmatched.missing[i].note << " near frame " << unmatched.missing[i].frame;
        for (std::size_t i = 0; i < std::min<std::size_t>(unmatched.extra.size(), 3); ++i)
            ADD_FAILURE() << "note " << unmatched.extra[i].note << " at frame " << unmatched.extra[i].frame << " belongs to no hit";
        EXPECT_EQ(f.extra, 0u) << "of " << got.size();
        EXPECT_LE(f.worst, kSlack);
    }
}
