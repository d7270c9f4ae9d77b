// One loop of the demo library played for 64 bars three ways, dry (no reverb send, ORLO off) and
// with the reverb and ORLO: through kestomar.lv2 as kmhost plays it (lilv, the LV2 wrapper,
// 512-frame blocks, time:Position at the start), through the instrument's own block in-process
// (the same blocks without LV2), and as the export's offline render of the loop (one loop long,
// with its stems). The counter "audio_s" is seconds of audio per wall second; "level" sums one
// sample a block, so that a render that plays nothing shows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "arrange/render_song.h"
#include "lv2_host.h"
#include "midi/offline_render.h"
#include "plugin/kestomar.h"
#include "support/demo_library_fixture.h"
#include "support/files.h"
#include "support/lv2_state_ttl.h"
#include "support/temp_dir.h"
#include "support/update_fixtures.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kBars = 64;
const char* const kUri = "urn:orvalis:kestomar";

// The instrument in-process with the demo library and its first loop (one loop for every row:
// a new loop's seed comes from the clock), and the state.ttl kmhost writes, into which the
// loop's state goes.
struct LoopWorld {
    kmtest::TempDir dir{"km_bundle_bench"};
    std::unique_ptr<Kestomar> k;
    std::string templateTtl;

    LoopWorld() {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "KM_SYSTEM_DATA_DIR"})
            setenv(name, (dir / name).c_str(), 1);
        std::filesystem::create_directories(dir / "XDG_DATA_HOME" / "Kestomar");
        kmtest::writeFile(dir / "XDG_DATA_HOME" / "Kestomar" / "prefs.json",
                          "{\"library\": \"" + kmtest::demoLibrary(3).string() + "\"}");
        k = std::make_unique<Kestomar>();
        for (int i = 0; i < 6000 && !k->hasLoop; ++i) {
            k->Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        kmhost::Lv2Host host;
        std::string message;
        setenv("LV2_PATH", KM_BENCH_LV2_PATH, 1);
        if (k->hasLoop && host.load("", message) && host.instantiate(kUri, kRate, kBlock, message) &&
            host.saveState((dir / "template").string(), message))
            templateTtl = kmtest::readFile(dir / "template" / "state.ttl");
    }

    bool ready() const { return !templateTtl.empty(); }

    // Sets the loop dry or processed and writes a state file that restores it.
    std::string stateFile(bool processed) {
        k->SetRoom(processed ? 40 : 0, false);
        k->SetOrloOn(processed);
        platform::ByteChunk chunk;
        k->WriteState(chunk);
        std::string ttl = templateTtl;
        const std::string literal = kmtest::stateLiteral(ttl);
        ttl.replace(ttl.find(literal), literal.size(),
                    "\"" + kmtest::base64Encode(km::Bytes(chunk.data(), chunk.data() + chunk.size())) + "\"");
        const std::string file = (dir / "restore.ttl").string();
        kmtest::writeFile(file, ttl);
        return file;
    }

    std::int64_t frames() const { return std::int64_t(kBars * 4 * 60.0 / k->project.bpm * kRate); }
};

LoopWorld& loopWorld() {
    static LoopWorld world;
    return world;
}

// The loop set dry or processed, with the state file that restores it; null, and the row an
// error, when the instrument made no loop.
LoopWorld* loopFor(benchmark::State& st, bool processed, std::string* stateFile = nullptr) {
    LoopWorld& world = loopWorld();
    if (!world.ready()) {
        st.SkipWithError("the instrument made no loop");
        return nullptr;
    }
    const std::string file = world.stateFile(processed);
    if (stateFile != nullptr) *stateFile = file;
    return &world;
}

// Keeps nothing; sums a sample a block so that a silent render shows.
struct NoSink final : kmhost::RenderSink {
    double level = 0.0;
    bool audio(const float* left, const float*, int) override {
        level += std::abs(left[0]);
        return true;
    }
    bool midi(const kmhost::MidiEvent&) override { return true; }
};

void renderThroughBundle(benchmark::State& st, bool processed) {
    std::string stateFile, message;
    LoopWorld* world = loopFor(st, processed, &stateFile);
    if (world == nullptr) return;
    kmhost::Lv2Host host;
    if (!host.load("", message) || !host.instantiate(kUri, kRate, kBlock, message) || !host.setFreeWheeling(true) ||
        !host.restoreState(stateFile, message) || !host.waitUntilReady(60, message)) {
        st.SkipWithError(("the bundle does not play: " + message).c_str());
        return;
    }
    kmhost::RenderJob job;
    job.script = platform::TransportScript({world->k->project.bpm, 0.0, 4, 4, true}, kRate);
    job.blockSize = kBlock;
    job.frames = world->frames();
    NoSink sink;
    for (auto _ : st) host.render(job, sink, message);
    st.counters["level"] = sink.level / double(st.iterations());
    st.counters["audio_s"] = benchmark::Counter(double(job.frames) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void renderInProcess(benchmark::State& st, bool processed) {
    LoopWorld* world = loopFor(st, processed);
    if (world == nullptr) return;
    Kestomar& k = *world->k;
    k.setHostInfo(platform::ApiKind::Lv2, "", 0);  // follows the host's transport, as in the bundle
    k.setSampleRate(kRate);
    k.setMaxBlockSize(kBlock);
    k.setOffline(true);
    k.ResetAudio();
    k.SetAudioActive(true);
    std::vector<float> left(kBlock), right(kBlock);
    float* outs[] = {left.data(), right.data()};
    const std::int64_t frames = world->frames();
    double level = 0.0;
    for (auto _ : st) {
        platform::TimeInfo time;
        time.tempo = k.project.bpm;
        time.transportRunning = true;
        for (std::int64_t done = 0; done < frames; done += kBlock) {
            k.setTimeInfo(time);
            k.RenderBlock(outs, kBlock);
            k.midiOut().clear();
            time = platform::timeInfoAfter(time, kBlock, kRate);
            level += std::abs(left[0]);
        }
        benchmark::DoNotOptimize(left.data());
    }
    st.counters["level"] = level / double(st.iterations());
    k.SetAudioActive(false);
    st.counters["audio_s"] = benchmark::Counter(double(frames) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void renderOffline(benchmark::State& st, bool processed) {
    LoopWorld* world = loopFor(st, processed);
    if (world == nullptr) return;
    const km::Loop song = km::renderSong(world->k->project);
    km::OfflineRender out;
    std::string error;
    for (auto _ : st) km::renderLoopOffline(song, *world->k->catalog, int(kRate), out, error);
    st.counters["audio_s"] =
        benchmark::Counter(double(out.mix.left.size()) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Bundle64BarsDry(benchmark::State& st) { renderThroughBundle(st, false); }
void BM_Bundle64BarsReverbOrlo(benchmark::State& st) { renderThroughBundle(st, true); }
void BM_InProcess64BarsDry(benchmark::State& st) { renderInProcess(st, false); }
void BM_InProcess64BarsReverbOrlo(benchmark::State& st) { renderInProcess(st, true); }
void BM_OfflineLoopDry(benchmark::State& st) { renderOffline(st, false); }
void BM_OfflineLoopReverbOrlo(benchmark::State& st) { renderOffline(st, true); }
BENCHMARK(BM_Bundle64BarsDry)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InProcess64BarsDry)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OfflineLoopDry)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bundle64BarsReverbOrlo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InProcess64BarsReverbOrlo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OfflineLoopReverbOrlo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
