// One loop of the demo library played for 64 bars three ways, dry (no reverb send, ORLO off) and
// with the reverb and ORLO: through kestomar.lv2 as kmhost plays it (lilv, the LV2 wrapper,
// 512-frame blocks, time:Position at the start), through the instrument's own block in-process
// (the same blocks without LV2), and as the export's offline render of the loop (one loop long,
// with its stems). The counter "audio_s" is seconds of audio per wall second.
#include <benchmark/benchmark.h>

#include <chrono>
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

// The instrument in-process with the demo library and its first loop, set dry or processed,
// and a state.ttl that restores that loop into the bundle.
struct LoopWorld {
    kmtest::TempDir dir{"km_bundle_bench"};
    std::unique_ptr<Kestomar> k;
    std::string stateFile;

    explicit LoopWorld(bool processed) {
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
        if (!k->hasLoop) return;
        k->SetRoom(processed ? 40 : 0, false);
        k->SetOrloOn(processed);
        platform::ByteChunk chunk;
        k->WriteState(chunk);

        kmhost::Lv2Host template_;
        std::string message;
        setenv("LV2_PATH", KM_BENCH_LV2_PATH, 1);
        if (!template_.load("", message) || !template_.instantiate(kUri, kRate, kBlock, message) ||
            !template_.saveState((dir / "template").string(), message))
            return;
        std::string ttl = kmtest::readFile(dir / "template" / "state.ttl");
        const std::string literal = kmtest::stateLiteral(ttl);
        ttl.replace(ttl.find(literal), literal.size(),
                    "\"" + kmtest::base64Encode(km::Bytes(chunk.data(), chunk.data() + chunk.size())) + "\"");
        stateFile = (dir / "restore.ttl").string();
        kmtest::writeFile(stateFile, ttl);
    }

    std::int64_t frames() const { return std::int64_t(kBars * 4 * 60.0 / k->project.bpm * kRate); }
};

struct NoSink final : kmhost::RenderSink {
    bool audio(const float* left, const float*, int) override {
        benchmark::DoNotOptimize(left);
        return true;
    }
    bool midi(const kmhost::MidiEvent&) override { return true; }
};

void renderThroughBundle(benchmark::State& st, bool processed) {
    LoopWorld world(processed);
    kmhost::Lv2Host host;
    std::string message;
    if (world.stateFile.empty() || !host.load("", message) || !host.instantiate(kUri, kRate, kBlock, message) ||
        !host.setFreeWheeling(true) || !host.restoreState(world.stateFile, message) || !host.waitUntilReady(60, message)) {
        st.SkipWithError(("the bundle does not play: " + message).c_str());
        return;
    }
    kmhost::RenderJob job;
    job.script = platform::TransportScript({world.k->project.bpm, 0.0, 4, 4, true}, kRate);
    job.blockSize = kBlock;
    job.frames = world.frames();
    NoSink sink;
    for (auto _ : st) host.render(job, sink, message);
    st.counters["audio_s"] = benchmark::Counter(double(job.frames) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void renderInProcess(benchmark::State& st, bool processed) {
    LoopWorld world(processed);
    if (world.stateFile.empty()) {
        st.SkipWithError("no loop");
        return;
    }
    Kestomar& k = *world.k;
    k.setSampleRate(kRate);
    k.setMaxBlockSize(kBlock);
    k.setOffline(true);
    k.ResetAudio();
    k.SetAudioActive(true);
    std::vector<float> left(kBlock), right(kBlock);
    float* outs[] = {left.data(), right.data()};
    const std::int64_t frames = world.frames();
    for (auto _ : st) {
        platform::TimeInfo time;
        time.tempo = k.project.bpm;
        time.transportRunning = true;
        for (std::int64_t done = 0; done < frames; done += kBlock) {
            k.setTimeInfo(time);
            k.RenderBlock(outs, kBlock);
            k.midiOut().clear();
            time = platform::timeInfoAfter(time, kBlock, kRate);
        }
        benchmark::DoNotOptimize(left.data());
    }
    k.SetAudioActive(false);
    st.counters["audio_s"] = benchmark::Counter(double(frames) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void renderOffline(benchmark::State& st, bool processed) {
    LoopWorld world(processed);
    if (world.stateFile.empty()) {
        st.SkipWithError("no loop");
        return;
    }
    const km::Loop song = km::renderSong(world.k->project);
    km::OfflineRender out;
    std::string error;
    for (auto _ : st) km::renderLoopOffline(song, *world.k->catalog, int(kRate), out, error);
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
