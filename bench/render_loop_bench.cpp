// Arranging and rendering a loop, as the editor does on every edit: a two-bar loop with a part of
// every fill role played over four bars, with energy, feel, detail, a chosen fill, a take and a
// fill edit, rendered with its fill-hit list; and the same with bars 3-4 of their own (two
// arrangements merged). Google Benchmark reports the time of one render.
#include <benchmark/benchmark.h>

#include <vector>

#include "arrange/render_loop.h"
#include "rules/rulebook.h"
#include "support/loop_parts.h"

namespace {

km::Loop benchLoop(bool ownBars34) {
    km::Loop loop = kmtest::fillTestLoop("classic_house");
    loop.length_bars = 4;
    loop.last_bar_fill = true;
    loop.energy = 70;
    loop.feel = 40;
    loop.detail = 60;
    loop.bar_fills = {km::BarFill{1, "snare_roll", 0}, km::BarFill{3, "tom_run", 5}};
    loop.fill_edits = {km::FillEdit{"snare", 30, false, 50, 2}};
    if (ownBars34) {
        loop.bars34 = 1;
        km::Track& hat = loop.tracks[4];
        hat.has_b = true;
        hat.notes_a0 = hat.notes;
        hat.notes_b = hat.notes;
    }
    return loop;
}

void renderFourBarLoop(benchmark::State& state) {
    (void)km::rules();
    const km::Loop loop = benchLoop(state.range(0) != 0);
    std::vector<km::FillHit> hits;
    for (auto _ : state) {
        km::Loop out = km::renderLoop(loop, &hits);
        benchmark::DoNotOptimize(out.tracks.data());
    }
}

}  // namespace

BENCHMARK(renderFourBarLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
