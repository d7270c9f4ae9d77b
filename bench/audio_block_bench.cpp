// The instrument's audio block: a 12-part loop of four bars played through the fake host's
// per-block calls at 48 kHz in 512-frame blocks, dry (no PUMP, no reverb send, ORLO off) and
// fully processed (PUMP, reverb and ORLO on; per-part or global PUMP). Half the parts play
// 44.1 kHz sounds, so their voices interpolate. The counter "realtime" is seconds of audio
// rendered per second of one core.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "platform/host/host_driver.h"
#include "plugin/kestomar.h"
#include "support/temp_dir.h"

namespace {

// Builds a fixed pattern of hits by hand, gives it to the instrument as one render state and times
// the blocks pulled from it. The three rows share one function, and the enum decides which
// ducking, reverb and ORLO settings go into the state and the parameter. The state has to be
// complete before it is published, since ownership moves away there. In the timed loop the
// transport time is handed in before each block and advanced after it.
enum class Processing { Dry, PerPartPump, GlobalPump };

void runAudioBlocks(benchmark::State& st, Processing processing) {
    kmtest::TempDir dir("km_audio_bench");
    // Set before the instrument is constructed, so that whatever it looks up through these
    // variables lies in the temporary folder.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "KM_SYSTEM_DATA_DIR"})
        setenv(name, (dir / name).c_str(), 1);
    platform::HostDriver driver(std::make_unique<Kestomar>(), platform::HostDriver::Setup{});
    Kestomar& k = driver.pluginAs<Kestomar>();
    std::vector<float> sound(12000);
    // A repeatable, noise-like wave between -0.25 and 0.2475: i = 1 gives 7919 % 200 = 119, so
    // 0.2975 - 0.25 = 0.0475.
    for (std::size_t i = 0; i < sound.size(); ++i) sound[i] = 0.5f * float((i * 7919) % 200) / 200.0f - 0.25f;
    auto state = std::make_unique<km::RenderState>();
    state->lengthBeats = 16.0;
    const bool processed = processing != Processing::Dry;
    for (int part = 0; part < 12; ++part) {
        // The parts differ in density: steps of 1 to 4 sixteenths give 64, 32, 22 or 16 hits, 402
        // over the 12 parts.
        for (int step = 0; step < 64; step += 1 + part % 4) {
            km::HitEvent h;
            h.beat = step * 0.25;
            // These point into the vector, which must not be resized once a hit refers to it.
            h.left = h.right = sound.data();
            h.frames = static_cast<std::int32_t>(sound.size());
            h.rate = part % 2 == 0 ? 48000.0 : 44100.0;
            h.gainLeft = h.gainRight = 0.3f;
            h.part = part;
            h.reverbSend = processed && part % 3 == 0 ? 0.2f : 0.0f;
            h.choke = static_cast<std::uint8_t>(part == 2 ? 1 : part == 3 ? 2 : 0);
            h.maxVoices = part == 5 ? 3 : 0;
            h.midiNote = static_cast<std::uint8_t>(36 + part);
            h.midiVelocity = 100;
            // Part 0 supplies the kick beats, so it is the one part left unducked.
            h.globalDuck = processing == Processing::GlobalPump && part != 0;
            state->hits.push_back(h);
        }
        if (part == 0) {
            for (int step = 0; step < 64; step += 1) state->kickBeats.push_back(step * 0.25);
        } else if (processing == Processing::PerPartPump) {
            km::DuckLane& lane = state->lanes[static_cast<std::size_t>(part)];
            lane.on = true;
            for (int beat = 0; beat < 16; ++beat) lane.triggers.push_back(beat);
            lane.depth = 0.6f;
            lane.curve = part % 3;
            lane.shape = part % 2;
        }
    }
    state->anyLaneOn = processing == Processing::PerPartPump;
    state->pumpAmount = processing == Processing::GlobalPump ? 70 : 0;
    state->masterOn = processed;
    k.param(Kestomar::kParamOrlo)->set(processed ? 60.0 : 0.0);
    k.renderHandover.publish(std::move(state));
    std::vector<float> left(512), right(512);
    float* outs[] = {left.data(), right.data()};
    platform::TimeInfo time;
    time.tempo = 124.0;
    time.transportRunning = true;
    constexpr int kBlocks = 1000;
    for (auto _ : st) {
        for (int b = 0; b < kBlocks; ++b) {
            k.setTimeInfo(time);
            k.RenderBlock(outs, 512);
            k.midiOut().clear();
            // The time runs on across iterations: 1000 blocks last 10.67 s, about 22 beats at 124
            // BPM, so passes start at different points of the 16-beat loop.
            time = platform::timeInfoAfter(time, 512, 48000.0);
        }
        benchmark::DoNotOptimize(left.data());
    }
    // An iteration stands for 10.67 s of audio, so one that took 100 ms of CPU time would show
    // about 107.
    st.counters["realtime"] = benchmark::Counter(kBlocks * 512.0 / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_AudioBlockTwelvePartsDry(benchmark::State& st) { runAudioBlocks(st, Processing::Dry); }
void BM_AudioBlockTwelvePartsPerPartPumpReverbOrlo(benchmark::State& st) {
    runAudioBlocks(st, Processing::PerPartPump);
}
void BM_AudioBlockTwelvePartsGlobalPumpReverbOrlo(benchmark::State& st) { runAudioBlocks(st, Processing::GlobalPump); }
BENCHMARK(BM_AudioBlockTwelvePartsDry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AudioBlockTwelvePartsPerPartPumpReverbOrlo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AudioBlockTwelvePartsGlobalPumpReverbOrlo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
