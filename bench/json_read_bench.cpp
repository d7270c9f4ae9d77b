// Reading JSON from outside: one object of many keys, one array of many numbers, the largest
// project the program writes, read as a restore reads it, and My Sounds' list read by a library
// load. Each reports the text's size and the
// most heap the read held at once beyond what was held before it (peak_mb), also as a multiple of
// the text (peak_x_text), so that growth with the size shows in one run:
//   bench_json_read_bench --benchmark_filter=keyFlood
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "catalog/catalog_load.h"
#include "project/project_json_reader.h"
#include "project/project_json_writer.h"
#include "rules/json_read.h"
#include "rules/rulebook.h"
#include "support/colliding_keys.h"
#include "support/files.h"
#include "support/project_fixtures.h"
#include "support/project_texts.h"
#include "support/temp_dir.h"

// Every allocation of the program is counted, so that a benchmark can ask for its own peak.
namespace {

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* counted(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    const std::size_t now = liveBytes.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void uncounted(void* p) {
    if (p == nullptr) return;
    liveBytes.fetch_sub(malloc_usable_size(p));
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }

namespace {

constexpr double kMb = 1024.0 * 1024.0;

// Runs `read` on `text` each iteration and reports the heap it held at its peak.
template <class Read>
void measure(benchmark::State& state, const std::string& text, Read read) {
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = liveBytes.load();
        peakBytes.store(before);
        read(text);
        peak = std::max(peak, peakBytes.load() - before);
    }
    state.counters["text_mb"] = static_cast<double>(text.size()) / kMb;
    state.counters["peak_mb"] = static_cast<double>(peak) / kMb;
    state.counters["peak_x_text"] = static_cast<double>(peak) / static_cast<double>(text.size());
}

void parseJson(const std::string& text) {
    const km::Json document = km::Json::parse(text, nullptr, false, false);
    benchmark::DoNotOptimize(document.size());
}

void readProject(const std::string& text) {
    km::Loop loop;
    std::string error;
    benchmark::DoNotOptimize(km::readStateJson(text, loop, &error));
}

void keyFlood(benchmark::State& state) {
    measure(state, kmtest::keyFlood(static_cast<std::size_t>(state.range(0))), parseJson);
}

void numberArray(benchmark::State& state) {
    measure(state, kmtest::numberArray(static_cast<std::size_t>(state.range(0))), parseJson);
}

void largestProject(benchmark::State& state) {
    measure(state, km::writeStateJson(kmtest::largestProjectLoop(), 0), readProject);
}

// The same shapes inside a project text, as a restore meets them.
void projectWithKeys(benchmark::State& state) {
    const std::string project = km::writeStateJson(kmtest::largestProjectLoop(), 0);
    measure(state, kmtest::withLeadingMembers(project, kmtest::keyFlood(static_cast<std::size_t>(state.range(0)))),
            readProject);
}

void projectWithNumbers(benchmark::State& state) {
    const std::string project = km::writeStateJson(kmtest::largestProjectLoop(), 0);
    measure(state,
            kmtest::withLeadingMember(project, "numbers", kmtest::numberArray(static_cast<std::size_t>(state.range(0)))),
            readProject);
}

// The same object with names made to share a slot under the standard string hash (as anyone can
// make them for a hash without a secret), against keyFlood of as many keys:
//   bench_json_read_bench --benchmark_filter='(collidingKeys|keyFlood)/keys:(80000|645239)$'
void collidingKeys(benchmark::State& state) {
    static std::map<std::size_t, std::string> made;  // seconds to make: once a size
    const auto keys = static_cast<std::size_t>(state.range(0));
    if (!made.count(keys)) made[keys] = kmtest::collidingKeyFlood(keys);
    measure(state, made[keys], parseJson);
}

// A library load whose My Sounds folder holds `text` as its list.
void loadWithMySoundsList(benchmark::State& state, const std::string& text) {
    const kmtest::TempDir dir("km-bench-imported");
    std::filesystem::create_directories(dir / "library");
    std::filesystem::create_directories(dir / "My Sounds");
    kmtest::writeFile(dir / "My Sounds" / "imported.json", text);
    const km::Rules& rules = km::rules();
    measure(state, text, [&](const std::string&) {
        benchmark::DoNotOptimize(km::loadCatalog(dir / "library", rules, dir / "My Sounds", dir / "measures.bin"));
    });
}

// A list of `numbers` numbers (the list may be 64 MB).
void mySoundsList(benchmark::State& state) {
    loadWithMySoundsList(state, kmtest::numberArray(static_cast<std::size_t>(state.range(0))));
}

// A list of one record naming one genre `times` times (11,184,800 times fills the 64 MiB a list
// may hold).
void repeatedGenre(benchmark::State& state) {
    const auto times = static_cast<std::size_t>(state.range(0));
    std::string genre = km::rules().styles.begin()->first;  // the shortest, so that the most fit
    for (const auto& [id, style] : km::rules().styles)
        if (id.size() < genre.size()) genre = id;
    std::string text = R"([{"file": "a.wav", "genres": [)";
    text.reserve(times * (genre.size() + 3) + 64);
    for (std::size_t i = 0; i < times; ++i) text += (i ? ",\"" : "\"") + genre + "\"";
    text += "]}]";
    loadWithMySoundsList(state, text);
}

}  // namespace

BENCHMARK(keyFlood)->ArgName("keys")->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
// 645,239 colliding names fill the largest project text a restore reads (8 MiB).
BENCHMARK(collidingKeys)->ArgName("keys")->Arg(80000)->Arg(645239)->Unit(benchmark::kMillisecond);
BENCHMARK(keyFlood)->ArgName("keys")->Arg(80000)->Arg(645239)->Unit(benchmark::kMillisecond);
BENCHMARK(numberArray)->ArgName("numbers")->RangeMultiplier(10)->Range(100000, 10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(largestProject)->Unit(benchmark::kMillisecond);
BENCHMARK(projectWithKeys)->ArgName("keys")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(projectWithNumbers)->ArgName("numbers")->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(repeatedGenre)->ArgName("times")->Arg(11184800)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(mySoundsList)->ArgName("numbers")->Arg(1000000)->Arg(30000000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
