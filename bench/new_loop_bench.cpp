// A new loop as the new-loop command makes it, with the refresh of the variations strip that
// follows (six seeds, at least 0.35 apart, up to 30 regenerations), for every genre of the
// shipped rulebook on the demo library. Each genre is timed over several seeds; the counters give
// the median of all, the slowest genre's median and the worst single time in milliseconds, and
// the label names the slowest genre.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "edit/carry_settings.h"
#include "edit/variation_seeds.h"
#include "generator/ctx.h"
#include "generator/generate.h"
#include "rules/rulebook.h"
#include "support/generation_libraries.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStripSeeds = 6;
constexpr double kStripDistance = 0.35;
constexpr int kStripTries = 30;

// One new loop in the genre and its strip seeds; the milliseconds it took.
double newLoopWithSeeds(const km::Ctx& ctx, const km::Loop& previous, std::uint64_t seed) {
    const Clock::time_point start = Clock::now();
    km::Loop loop = km::generateLoop(ctx, seed, 0.0f);
    km::carryLoopSettings(loop, previous);
    const std::vector<std::uint64_t> seeds =
        km::ops::pickVariationSeeds(ctx, loop, seed ^ 0x5DEECE66Dull, kStripSeeds, kStripDistance, kStripTries);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    benchmark::DoNotOptimize(seeds.data());
    return ms;
}

void newLoopEveryGenre(benchmark::State& state) {
    const km::Catalog& catalog = kmtest::demoCatalog(3);
    std::vector<std::string> genres = km::rules().styleOrder;
    std::vector<km::Ctx> contexts;
    for (const std::string& genre : genres) contexts.push_back(kmtest::shippedContext(catalog, genre));
    std::map<std::string, std::vector<double>> byGenre;
    std::uint64_t seed = 1;
    const km::Loop previous = km::generateLoop(contexts.front(), 7, 0.0f);
    for (auto _ : state) {
        for (std::size_t g = 0; g < contexts.size(); ++g) byGenre[genres[g]].push_back(newLoopWithSeeds(contexts[g], previous, seed));
        ++seed;
    }
    // The slowest genre by its median (steady under a busy machine); the worst single time too.
    std::vector<double> all;
    std::string slowest;
    double slowestMedian = -1.0;
    double worst = 0.0;
    int over = 0;
    for (auto& [genre, times] : byGenre) {
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        if (median > slowestMedian) {
            slowestMedian = median;
            slowest = genre;
        }
        if (times.back() >= 30.0) ++over;
        worst = std::max(worst, times.back());
        all.insert(all.end(), times.begin(), times.end());
    }
    std::sort(all.begin(), all.end());
    state.counters["median_ms"] = all[all.size() / 2];
    state.counters["slowest_genre_median_ms"] = slowestMedian;
    state.counters["worst_ms"] = worst;
    state.counters["genres"] = static_cast<double>(genres.size());
    state.counters["genres_over_30ms"] = over;
    state.SetLabel("slowest genre " + slowest);
    std::printf("slowest genre: %s, median %.2f ms for a new loop and its strip seeds; worst single %.2f ms\n",
                slowest.c_str(), slowestMedian, worst);
}

}  // namespace

// Fifteen seeds for each of the 101 genres.
BENCHMARK(newLoopEveryGenre)->Name("newLoopWithStripSeeds/demo_library")->Iterations(15)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
