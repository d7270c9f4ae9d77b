// Arranging and rendering what the editor re-renders on every edit: a two-bar loop played over
// four bars, and the 52-bar song of song mode built from it. Each round takes the next of a set of
// genres and seeds; the counters give the median, 90th percentile and slowest render in
// microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "arrange/render_loop.h"
#include "arrange/render_song.h"
#include "rules/rulebook.h"
#include "support/loop_parts.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kGenres[] = {"classic_house", "techno", "dnb", "trap", "disco", "rock", "afro_house"};

std::vector<km::Loop> benchLoops(bool songMode) {
    std::vector<km::Loop> loops;
    std::uint64_t seed = 1;
    for (const char* genre : kGenres) {
        km::Loop loop = kmtest::fillTestLoop(genre);
        loop.seed = seed++;
        loop.length_bars = 4;
        loop.last_bar_fill = true;
        loop.energy = 70;
        loop.feel = 40;
        loop.detail = 60;
        loop.mutate = 60;
        loop.song_mode = songMode;
        loop.bar_fills = {km::BarFill{1, "snare_roll", 0}, km::BarFill{3, "tom_run", 5}};
        loop.fill_edits = {km::FillEdit{"snare", 30, false, 50, 2}};
        loops.push_back(std::move(loop));
    }
    return loops;
}

// One render per iteration, the loops in turn; median, 90th percentile and slowest as counters.
template <typename Render>
void timeRenders(benchmark::State& state, const std::vector<km::Loop>& loops, Render render) {
    std::vector<double> micros;
    std::size_t next = 0;
    std::size_t bars = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        km::Loop out = render(loops[next]);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        bars = static_cast<std::size_t>(out.bars);
        benchmark::DoNotOptimize(out.tracks.data());
        next = (next + 1) % loops.size();
    }
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) { return micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))]; };
    state.counters["median_us"] = at(0.5);
    state.counters["p90_us"] = at(0.9);
    state.counters["max_us"] = micros.back();
    state.counters["bars"] = static_cast<double>(bars);
}

void renderFourBarLoop(benchmark::State& state) {
    (void)km::rules();
    std::vector<km::FillHit> hits;
    timeRenders(state, benchLoops(false), [&hits](const km::Loop& loop) { return km::renderLoop(loop, &hits); });
}

void renderFiftyTwoBarSong(benchmark::State& state) {
    (void)km::rules();
    timeRenders(state, benchLoops(true), [](const km::Loop& loop) { return km::renderSong(loop); });
}

}  // namespace

BENCHMARK(renderFourBarLoop)->Iterations(2100)->Unit(benchmark::kMicrosecond);
BENCHMARK(renderFiftyTwoBarSong)->Iterations(700)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
