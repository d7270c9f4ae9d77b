// The editor's costs per frame: its idle step while nothing plays and nothing changes (it runs
// after every tick of the instrument, every 20 ms in a host, and must cost next to nothing); the
// variations strip's six previews in the frame that makes them, for every genre; and the part
// view's waveform of a long sound, with its columns kept and made afresh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "catalog/sample.h"
#include "platform/gfx/recording_graphics.h"
#include "rules/rulebook.h"
#include "support/editor_harness.h"
#include "support/generation_libraries.h"

namespace {

using Clock = std::chrono::steady_clock;

void editorIdleWithNothingChanged(benchmark::State& state) {
    kmtest::EditorHarness editor;
    editor.idleFor(7.0);  // the first loop's toast and the tour's start are over
    kmui::Root& root = editor.root();
    for (auto _ : state) {
        root.idle();
        benchmark::DoNotOptimize(root.isDirty());
    }
    if (root.isDirty()) state.SkipWithError("the idle step asked for a frame");
}
BENCHMARK(editorIdleWithNothingChanged)->Unit(benchmark::kNanosecond);

// One iteration: every genre's project in turn, the strip drawn in the frame that must make its
// six previews. Counters: the median, 99th percentile and slowest frame in milliseconds.
// Argument: 0 the demo library, else the demo library grown to that many one-shots.
void variationPreviewsOfOneFrame(benchmark::State& state) {
    kmtest::EditorHarness editor;
    Kestomar& k = editor.plugin();
    kmui::Root& root = editor.root();
    if (state.range(0) > 0) k.catalog = kmtest::grownDemoCatalog(std::int32_t(state.range(0)));
    struct Project {
        km::Loop loop;
        std::vector<std::uint64_t> seeds;
    };
    std::vector<Project> projects;
    for (const std::string& genre : km::rules().styleOrder) {
        k.ChooseGenre(genre);
        if (k.project.genre == genre && k.variationSeeds.size() == 6) projects.push_back({k.project, k.variationSeeds});
    }
    if (projects.size() != km::rules().styleOrder.size()) state.SkipWithError("a genre made no loop or no seeds");
    platform::RecordingGraphics g;
    std::vector<double> millis;
    for (auto _ : state) {
        for (const Project& project : projects) {
            k.project = project.loop;
            k.variationSeeds = project.seeds;
            root.variationPreviews.clear();
            root.regions.clear();
            g.clear();
            const Clock::time_point start = Clock::now();
            root.variationsStrip(g);
            millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        if (root.variationPreviews.size() != 6) state.SkipWithError("no previews");
    }
    std::sort(millis.begin(), millis.end());
    const auto at = [&](double q) { return millis[std::size_t(q * double(millis.size() - 1))]; };
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = millis.back();
    state.counters["sounds"] = double(k.catalog->entries.size());
}
BENCHMARK(variationPreviewsOfOneFrame)->Arg(0)->Arg(20000)->Iterations(5)->Unit(benchmark::kMillisecond);

// A 12 s sound at 48 kHz, the longest the part view shows in practice.
std::shared_ptr<const km::Sample> longSound() {
    auto sound = std::make_shared<km::Sample>();
    sound->id = "long";
    const std::size_t frames = 12 * 48000;
    sound->left.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) sound->left[i] = float((i * 7919) % 2001) / 1000.0f - 1.0f;
    sound->right = sound->left;
    sound->peak = 1.0f;
    return sound;
}

// The waveform's columns in one frame: kept from the frame before (range 1) or made afresh (0).
void waveformColumnsOfOneFrame(benchmark::State& state) {
    kmtest::EditorHarness editor(kmtest::EditorHarness::noLibrary());
    kmui::Root& root = editor.root();
    const std::shared_ptr<const km::Sample> sound = longSound();
    const bool kept = state.range(0) == 1;
    for (auto _ : state) {
        if (!kept) root.waveColumns.id.clear();
        benchmark::DoNotOptimize(root.waveformOf(sound, 228).high.data());
    }
}
BENCHMARK(waveformColumnsOfOneFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
