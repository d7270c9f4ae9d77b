// The host fuzzer (tests/support/host_fuzz.h) over a long run of seeds, with the failure rates per
// kind of host behaviour: for each category, the runs that had it, the share of them that failed,
// and their notes extra, missing and sent while stopped, and the worst a note lay off; then the
// failing runs by what the host did before their first fault. The seeds are KM_HOST_FUZZ_FIRST (1)
// on, KM_HOST_FUZZ_SEEDS of them (200), or those KM_HOST_FUZZ_SEED_FILE names (one a line: a family of
// failing seeds); KM_HOST_FUZZ_LIST=1 prints a line for each failing seed.
// KM_HOST_FUZZ_FOCUS names categories (joined by '+') to force into an otherwise plain host in every
// run, or is "each" to run the seeds once per category so (a second table counts each category's own
// runs). Any seed plays again alone, with its trace: KM_HOST_FUZZ_SEED=<seed>
// build/release/tests/km_tests_plugin --gtest_filter=HostFuzz.* (a focused seed: add
// KM_HOST_FUZZ_FOCUS as here).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/editing_instrument.h"
#include "support/host_fuzz.h"
#include "support/instrument_loops.h"
#include "support/scoped_env.h"

namespace {

namespace hf = kmtest::hostfuzz;

std::uint64_t envNumber(const char* name, std::uint64_t otherwise) {
    const char* text = std::getenv(name);
    return text ? std::strtoull(text, nullptr, 10) : otherwise;
}

std::vector<std::uint64_t> seedList(std::uint64_t first, std::uint64_t count) {
    std::vector<std::uint64_t> list;
    if (const char* file = std::getenv("KM_HOST_FUZZ_SEED_FILE")) {
        std::ifstream in(file);
        for (std::uint64_t s = 0; in >> s;) list.push_back(s);
        return list;
    }
    for (std::uint64_t seed = first; seed < first + count; ++seed) list.push_back(seed);
    return list;
}

struct Tally {
    std::size_t runs = 0, failed = 0, extra = 0, missing = 0, stopped = 0;
    double worst = 0.0;
    std::vector<std::uint64_t> seeds;  // the first failing ones
    void add(const hf::Run& run) {
        ++runs;
        if (!run.verdict.failed()) return;
        ++failed;
        extra += run.verdict.extra, missing += run.verdict.missing, stopped += run.verdict.whileStopped;
        worst = std::max(worst, run.verdict.worst);
        if (seeds.size() < 6) seeds.push_back(run.script.seed);
    }
};

void printTable(const char* title, const std::vector<Tally>& byCategory, const Tally& all) {
    std::printf("\n%s\n%-40s %6s %7s %8s %7s %8s %7s %9s  %s\n", title, "category", "runs", "failed", "share", "extra",
                "missing", "stopped", "worst", "failing seeds");
    const auto row = [](const char* name, const Tally& t) {
        std::string seeds;
        for (const std::uint64_t s : t.seeds) seeds += (seeds.empty() ? "" : " ") + std::to_string(s);
        std::printf("%-40s %6zu %7zu %7.1f%% %7zu %8zu %7zu %9.0f  %s\n", name, t.runs, t.failed,
                    t.runs ? 100.0 * double(t.failed) / double(t.runs) : 0.0, t.extra, t.missing, t.stopped, t.worst,
                    seeds.c_str());
    };
    row("all runs", all);
    for (int c = 0; c < hf::kCategoryCount; ++c)
        if (byCategory[std::size_t(c)].runs > 0) row(hf::categoryName(hf::Category(c)), byCategory[std::size_t(c)]);
    std::fflush(stdout);
}

void BM_HostFuzz(benchmark::State& state) {
    const kmtest::ScopedEnv lv2Path("LV2_PATH", KM_BENCH_LV2_PATH);
    kmtest::EditingInstrument maker(kmtest::EditingInstrument::seeded());
    hf::Loops loops(kmtest::hostFuzzLoops(maker.plugin()));
    const std::uint64_t first = envNumber("KM_HOST_FUZZ_FIRST", 1), seeds = envNumber("KM_HOST_FUZZ_SEEDS", 200);
    const std::string focusName = std::getenv("KM_HOST_FUZZ_FOCUS") ? std::getenv("KM_HOST_FUZZ_FOCUS") : "";
    const bool listing = envNumber("KM_HOST_FUZZ_LIST", 0) != 0;  // a line for every failing seed
    std::vector<hf::Focus> focuses;
    if (focusName == "each") {
        for (int c = 0; c < hf::kCategoryCount; ++c) focuses.push_back({hf::Category(c)});
    } else if (!focusName.empty()) {
        const std::optional<hf::Focus> named = hf::focusNamed(focusName);
        if (!named) {
            state.SkipWithError(("no category named " + focusName).c_str());
            return;
        }
        focuses.push_back(*named);
    } else {
        focuses.push_back({});
    }
    Tally all;
    std::vector<Tally> byCategory(hf::kCategoryCount), forced(hf::kCategoryCount);
    std::map<std::string, Tally> byNear;  // the failing runs by what the host did before their first fault
    // The judge's own time: each run judged once more, apart from drawing and playing it.
    double judging = 0.0;
    for (auto _ : state) {
        for (const hf::Focus& focus : focuses)
            for (std::uint64_t seed : seedList(first, seeds)) {
                const hf::Run run = hf::runSeed(seed, loops, focus);
                const auto judgedFrom = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize(hf::judge(run.script, loops.run(run.script.loop, run.script.choices.rate), run.verdict.sent));
                judging += std::chrono::duration<double>(std::chrono::steady_clock::now() - judgedFrom).count();
                if (!run.opened) {
                    state.SkipWithError("the instrument did not open");
                    return;
                }
                all.add(run);
                if (listing && run.verdict.failed())
                    std::printf("failed: seed %llu (%s; %s): %s\n", static_cast<unsigned long long>(seed), loops[run.script.loop].name.c_str(),
                                run.script.choices.describe().c_str(), hf::summary(run.verdict).c_str());
                if (run.verdict.failed()) byNear[run.verdict.firstFaultNear.empty() ? "silence only" : run.verdict.firstFaultNear].add(run);
                if (focus.size() == 1) forced[std::size_t(focus.front())].add(run);
                for (int c = 0; c < hf::kCategoryCount; ++c)
                    if (run.script.choices.tags[std::size_t(c)]) byCategory[std::size_t(c)].add(run);
            }
    }
    printTable("Runs by the categories they had", byCategory, all);
    std::printf("\nFailing runs by what the host did before their first fault\n");
    for (const auto& [near, t] : byNear) {
        std::string seedList;
        for (const std::uint64_t s : t.seeds) seedList += (seedList.empty() ? "" : " ") + std::to_string(s);
        std::printf("%-40s %6zu  %s\n", near.c_str(), t.runs, seedList.c_str());
    }
    if (focusName == "each") printTable("Runs forced to each category", forced, all);
    std::printf("\nA seed alone, with its trace: KM_HOST_FUZZ_SEED=<seed>%s build/release/tests/km_tests_plugin "
                "--gtest_filter=HostFuzz.*\n",
                focusName.empty() ? "" : " KM_HOST_FUZZ_FOCUS='<its category>'");
    state.counters["seeds"] = double(all.runs);
    state.counters["failing_share"] = all.runs ? double(all.failed) / double(all.runs) : 0.0;
    state.counters["extra"] = double(all.extra);
    state.counters["missing"] = double(all.missing);
    state.counters["stopped"] = double(all.stopped);
    state.counters["judged_per_second"] = judging > 0.0 ? double(all.runs) / judging : 0.0;
}

}  // namespace

BENCHMARK(BM_HostFuzz)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
