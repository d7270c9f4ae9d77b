// Loop to kit on one core: the whole pass (checks, loop analysis, hits, grid fit, decomposition,
// clusters, found sounds) on a four-bar loop at 120 BPM, against the reference set of a library
// of 500 synthesized one-shots; the reference set's build and the heavy steps are timed apart.
#include <benchmark/benchmark.h>

#include <memory>

#include "analysis/hit_decomposition.h"
#include "analysis/hit_detection.h"
#include "analysis/loop_file_reading.h"
#include "analysis/loop_kit_pass.h"
#include "analysis/loop_kit_reference.h"
#include "analysis/step_grid.h"
#include "support/loop_kit_fixtures.h"

namespace {

constexpr std::size_t kLibrarySounds = 500;

const km::Catalog& library() {
    static const std::shared_ptr<km::Catalog> catalog = kmtest::demoSoundCatalog(kLibrarySounds, 8);
    return *catalog;
}

const km::LoopKitRef& reference() {
    static const std::shared_ptr<const km::LoopKitRef> ref = km::buildLoopKitRef(library());
    return *ref;
}

// Kick, snare, closed and open hats over four bars, with ghost notes and a swing of 0.56.
const km::Sample& fourBarLoop() {
    static const km::Sample loop = [] {
        kmtest::LoopPattern p = kmtest::kickSnareHatPattern(4, 120.0, 0.56);
        kmtest::PatternPart ghost{kmtest::kitSnare(1), {}, {}}, open{kmtest::kitOpenHat(), {}, {}};
        for (int bar = 0; bar < 4; ++bar) {
            ghost.steps.push_back(bar * 16 + 7);
            ghost.gains.push_back(0.3f);
            open.steps.push_back(bar * 16 + 14);
        }
        p.parts.push_back(ghost);
        p.parts.push_back(open);
        return kmtest::renderPattern(p);
    }();
    return loop;
}

void BM_LoopToKitWholePass(benchmark::State& state) {
    const km::LoopKitRef& ref = reference();
    const km::Sample& loop = fourBarLoop();
    for (auto _ : state) {
        km::LoopKitResult result = km::loopToKit(loop, ref, "drums.wav", km::LoopKitOptions{});
        if (!result.ok) state.SkipWithError(result.message.c_str());
        benchmark::DoNotOptimize(result);
    }
    state.counters["templates"] = static_cast<double>(ref.templates.size());
}
BENCHMARK(BM_LoopToKitWholePass)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoopToKitAfterTheAnalysis(benchmark::State& state) {
    const km::LoopKitRef& ref = reference();
    const km::Sample& loop = fourBarLoop();
    for (auto _ : state) {
        km::LoopKitResult result;
        km::Sample working;
        km::prepareLoopForKit(result, loop, ref, km::LoopKitOptions{}, working);
        km::kitFromTiming(result, working, km::LoopKitTiming{4, 120.0f, 0.56f}, ref, km::LoopKitOptions{}, 1);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_LoopToKitAfterTheAnalysis)->Unit(benchmark::kMillisecond)->Iterations(3);

// The grid fit at its widest: no whole bars (13 step lengths) in mode 2 (26 swings).
void BM_LoopToKitGridFit(benchmark::State& state) {
    std::vector<float> mono;
    km::mixToMono(mono, fourBarLoop());
    km::BandEnergies bands;
    km::bandEnergies(bands, mono, 44100.0);
    km::OnsetRow onsets;
    km::onsetStrength(bands, false, onsets);
    const std::vector<km::LoopKitWorkHit> hits = km::detectHits(onsets, 0.125, mono, 44100.0);
    for (auto _ : state) benchmark::DoNotOptimize(km::fitStepGrid(hits, km::GridSearch{0.125, false, 2, 0.56f}));
    state.counters["hits"] = static_cast<double>(hits.size());
}
BENCHMARK(BM_LoopToKitGridFit)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoopToKitReferenceSet(benchmark::State& state) {
    const km::Catalog& catalog = library();
    for (auto _ : state) benchmark::DoNotOptimize(km::buildLoopKitRef(catalog));
    state.counters["sounds"] = static_cast<double>(catalog.entries.size());
}
BENCHMARK(BM_LoopToKitReferenceSet)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
