// Generating new loops on the demo library (library 3, two sounds a group): every genre of the
// shipped rulebook in turn, a new seed each round, as the new-loop command does it. The counters
// give the median, 90th percentile and slowest time of one loop over all genres, in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "generator/generate.h"
#include "generator/ctx.h"
#include "rules/rulebook.h"
#include "support/generation_libraries.h"

namespace {

using Clock = std::chrono::steady_clock;

using Generator = km::Loop (*)(const km::Ctx&, std::uint64_t, float);

// One loop per iteration, every genre in turn, a new seed each round; the median, 90th percentile
// and slowest loop as counters.
void timeEveryGenre(benchmark::State& state, const km::Catalog& catalog, Generator generate) {
    std::vector<km::Ctx> contexts;
    for (const std::string& genre : km::rules().styleOrder) contexts.push_back(kmtest::shippedContext(catalog, genre));
    std::vector<double> millis;
    std::uint64_t seed = 1;
    std::size_t next = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        km::Loop loop = generate(contexts[next], seed, 0.0f);
        millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        benchmark::DoNotOptimize(loop.tracks.data());
        if (++next == contexts.size()) {
            next = 0;
            ++seed;
        }
    }
    std::sort(millis.begin(), millis.end());
    auto at = [&](double q) { return millis[static_cast<std::size_t>(q * static_cast<double>(millis.size() - 1))]; };
    state.counters["median_us"] = 1000.0 * at(0.5);
    state.counters["p90_us"] = 1000.0 * at(0.9);
    state.counters["max_us"] = 1000.0 * millis.back();
    state.counters["genres"] = static_cast<double>(contexts.size());
    state.counters["sounds"] = static_cast<double>(catalog.entries.size());
}

template <Generator Generate>
void generateEveryGenre(benchmark::State& state) {
    timeEveryGenre(state, kmtest::demoCatalog(static_cast<std::int32_t>(state.range(0))), Generate);
}

void generateOnGrownLibrary(benchmark::State& state) {
    timeEveryGenre(state, *kmtest::grownDemoCatalog(static_cast<std::int32_t>(state.range(0))), km::generateLoop);
}

}  // namespace

// Five rounds over the 101 genres on libraries of 300, 5,000 and 20,000 one-shots.
BENCHMARK(generateOnGrownLibrary)->Name("generateLoop/grown_library")->Arg(300)->Arg(5000)->Arg(20000)->Iterations(505)->Unit(benchmark::kMicrosecond);

// Five rounds over the 101 genres.
BENCHMARK(generateEveryGenre<km::generateLoop>)->Name("generateLoop/demo_library")->Arg(3)->Iterations(505)->Unit(benchmark::kMicrosecond);
BENCHMARK(generateEveryGenre<km::generateLoop>)->Name("generateLoop/demo_library")->Arg(2)->Iterations(505)->Unit(benchmark::kMicrosecond);
BENCHMARK(generateEveryGenre<km::generateBase>)->Name("generateBase/demo_library")->Arg(3)->Iterations(505)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
