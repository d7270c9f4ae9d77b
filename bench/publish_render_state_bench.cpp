// Building the render state the audio thread plays from, as every edit does: a generated
// four-bar loop of the demo library with warm sound caches (no part re-shaped), as a loop and as
// the 52-bar song, handed over through the lock-free hand-over. Google Benchmark reports the time
// of one publication.
#include <benchmark/benchmark.h>

#include "arrange/render_loop.h"
#include "arrange/song_expansion.h"
#include "generator/ctx.h"
#include "generator/generate.h"
#include "plugin/render_handover.h"
#include "plugin/render_state.h"
#include "support/generation_libraries.h"

namespace {

void publishRenderState(benchmark::State& state) {
    const km::Catalog& demo = kmtest::demoCatalog(3);
    const std::shared_ptr<const km::Catalog> catalog = demo.shared_from_this();
    const km::Ctx ctx = kmtest::shippedContext(demo, "tech_house");
    km::Loop project = km::generateLoop(ctx, 0x5EED, 0.0f);
    project.length_bars = 4;
    const km::Loop rendered = km::renderLoop(project);
    const km::Loop playing = state.range(0) != 0 ? km::expandSong(rendered) : rendered;
    km::SoundCaches caches;
    km::RenderHandover handover;
    const km::AudioProgress progress{0.0, 0, 0, 48000.0};
    caches.followCatalog(catalog, progress);
    for (auto _ : state) {
        auto next = std::make_unique<km::RenderState>();
        next->catalog = catalog;
        km::fillRenderState(*next, project, playing, catalog, caches, progress);
        handover.publish(std::move(next));
    }
    state.counters["hits"] = static_cast<double>(handover.current()->hits.size());
}

}  // namespace

BENCHMARK(publishRenderState)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
