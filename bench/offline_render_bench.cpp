// The offline render of an export or a drag: a four-bar loop of 12 parts at 124 BPM rendered at
// 48 kHz from 44.1 kHz sounds, dry (no reverb, no ORLO) and fully processed (reverb sends with
// their two passes, ORLO with its warm-up, PUMP, a shaped part, hat choke and the ride's voice
// limit). The counter "audio_s" is seconds of audio rendered per second of wall time; targets:
// dry at least 1000, fully processed at least 100 (into a kept result).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "midi/offline_render.h"

namespace {

constexpr int kSoundRate = 44100;
constexpr int kRenderRate = 48000;

// A decaying tone with a noise burst, the same on every run.
km::Sample benchSound(const std::string& id, double seconds, double hz, double decay, std::uint32_t seed) {
    km::Sample s;
    s.id = id;
    s.sample_rate = kSoundRate;
    const auto frames = static_cast<std::size_t>(seconds * kSoundRate);
    std::uint32_t noise = seed;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kSoundRate;
        noise = noise * 1664525u + 1013904223u;
        const double n = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
        const double v = std::exp(-t * decay) * (0.6 * std::sin(6.283185307179586 * hz * t) + 0.3 * n * std::exp(-t * 40.0));
        s.left.push_back(static_cast<float>(v));
        s.right.push_back(static_cast<float>(v * 0.9));
    }
    s.frames = frames;
    s.measure();
    return s;
}

struct PartSpec {
    const char* id;
    km::Role role;
    double seconds, hz, decay;
    std::vector<int> stepsPerBar;
};

km::Track benchPart(const PartSpec& spec, int bars) {
    km::Track t;
    t.id = spec.id;
    t.role = spec.role;
    t.sample = std::string(spec.id) + "_1";
    for (int bar = 0; bar < bars; ++bar) {
        for (int step : spec.stepsPerBar) t.notes.emplace_back(bar * 16 + step, 80 + (step * 7) % 47, step % 2 != 0, 0.0f);
    }
    return t;
}

struct BenchWorld {
    std::shared_ptr<km::Catalog> catalog = std::make_shared<km::Catalog>();
    km::Loop loop;
};

BenchWorld benchWorld(bool processed) {
    const std::vector<PartSpec> specs = {
        {"kick", km::RoleKick, 0.5, 55.0, 7.0, {0, 4, 8, 12}},
        {"clap", km::RoleClap, 0.4, 900.0, 12.0, {4, 12}},
        {"snare", km::RoleSnare, 0.4, 200.0, 10.0, {4, 12, 15}},
        {"hat", km::RoleClosedHat, 0.1, 8000.0, 40.0, {0, 2, 4, 6, 8, 10, 12, 14}},
        {"open", km::RoleOpenHat, 0.6, 7000.0, 6.0, {2, 6, 10, 14}},
        {"shaker", km::RoleShaker, 0.15, 6000.0, 25.0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"ride", km::RoleRide, 1.5, 3000.0, 2.0, {0, 4, 8, 12}},
        {"crash", km::RoleCrash, 2.0, 4000.0, 1.5, {0}},
        {"low", km::RolePercLow, 0.3, 180.0, 12.0, {3, 11}},
        {"mid", km::RolePercMid, 0.3, 400.0, 14.0, {7, 13}},
        {"high", km::RolePercHigh, 0.25, 900.0, 16.0, {5, 9, 15}},
        {"tom", km::RoleTom, 0.6, 120.0, 6.0, {13, 14}},
    };
    BenchWorld w;
    w.loop.bpm = 124.0f;
    w.loop.bars = 4;
    w.loop.steps_per_bar = 16;
    w.loop.rules_version = 8;
    w.loop.swing_ratio = 0.56f;
    std::uint32_t seed = 1;
    for (const PartSpec& spec : specs) {
        w.catalog->entries.push_back(benchSound(std::string(spec.id) + "_1", spec.seconds, spec.hz, spec.decay, seed++));
        w.loop.tracks.push_back(benchPart(spec, w.loop.bars));
    }
    w.catalog->finishIndex();
    if (processed) {
        w.loop.room = 60;
        w.loop.sidechain = 40;
        w.loop.orlo_on = true;
        w.loop.orlo_amount = 60;
        for (km::Track& t : w.loop.tracks) {
            if (t.role != km::RoleKick) t.reverb = 25.0f;
        }
        w.loop.tracks[11].pitch = -3.0f;  // the tom plays a shaped sound
        w.loop.tracks[4].decay_pct = 70.0f;
    }
    return w;
}

// Rendering again into the same result, as a caller that keeps its result does; with argument 1
// the render gets a fresh result every time and pays for new memory (page faults and zeroing);
// with 2 it renders as Export and the drags do, into the thread's kept result.
void offlineRender(benchmark::State& state) {
    const BenchWorld w = benchWorld(state.range(0) != 0);
    const bool fresh = state.range(1) == 1;
    const bool threadKept = state.range(1) == 2;
    double seconds = 0.0;
    km::OfflineRender kept;
    std::string error;
    // The kept results have held a render before the timing starts.
    if (!fresh) km::renderLoopOffline(w.loop, *w.catalog, kRenderRate, kept, error);
    if (threadKept) km::withKeptOfflineRender(w.loop, *w.catalog, kRenderRate, [](const km::OfflineRender&) { return true; }, error);
    for (auto _ : state) {
        if (threadKept) {
            km::withKeptOfflineRender(w.loop, *w.catalog, kRenderRate,
                                      [&](const km::OfflineRender& r) {
                                          seconds += static_cast<double>(r.mix.left.size()) / kRenderRate;
                                          benchmark::DoNotOptimize(r.mix.left.data());
                                          return true;
                                      },
                                      error);
        } else if (fresh) {
            km::OfflineRender r = km::renderLoopOffline(w.loop, *w.catalog, kRenderRate);
            seconds += static_cast<double>(r.mix.left.size()) / kRenderRate;
            benchmark::DoNotOptimize(r.mix.left.data());
        } else {
            km::renderLoopOffline(w.loop, *w.catalog, kRenderRate, kept, error);
            seconds += static_cast<double>(kept.mix.left.size()) / kRenderRate;
            benchmark::DoNotOptimize(kept.mix.left.data());
        }
    }
    state.counters["audio_s"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

}  // namespace

// Arguments: dry (0) or fully processed (1); a kept result (0), a fresh one (1) or the thread's (2).
BENCHMARK(offlineRender)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
