// The tap grid rebuilt after a tap: the analysis and the grid of a full take (1024 taps, of which
// the last 512 within eight bars count), which must fit easily within one 50 ms tick.
#include <benchmark/benchmark.h>

#include <limits>
#include <vector>

#include "edit/tap_grid.h"

namespace {

std::vector<km::Tap> fullTake(bool withBeats) {
    std::vector<km::Tap> taps;
    for (int i = 0; i < 1024; ++i) {
        const double time = 100.0 + i * 0.03 + (i % 7) * 0.001;
        taps.push_back({i % 3, withBeats ? time * 2.0 : std::numeric_limits<double>::quiet_NaN(), time});
    }
    return taps;
}

void tapGridOfAFullTake(benchmark::State& state) {
    const std::vector<km::Tap> taps = fullTake(state.range(0) != 0);
    for (auto _ : state) {
        const km::TapGrid grid = km::buildTapGrid(km::analyseTaps(taps, 120.0, 16), 16);
        benchmark::DoNotOptimize(grid.tapCount);
    }
}
BENCHMARK(tapGridOfAFullTake)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
