// Loading a library of 2,000 one-shots into a fresh catalog: reading, measuring, fingerprinting,
// feature extraction and release of every sound, as the library loader does it at start-up, on
// 1, 2, 4 and 8 measuring threads and on every core (0). No measures file, so every load decodes
// every sound. items_per_second is sounds per second.
#include <benchmark/benchmark.h>

#include <string>

#include "catalog/catalog_load.h"
#include "rules/rulebook.h"
#include "support/sound_library.h"
#include "support/temp_dir.h"

namespace {

constexpr int kSounds = 2000;
constexpr double kSoundSeconds = 0.25;  // a typical drum hit
constexpr int kRate = 44100;

// Spread over the groups of the embedded rulebook, a folder per group.
const kmtest::TempDir& library() {
    static const kmtest::TempDir dir("km-bench-library");
    static const bool written = [] {
        const std::vector<std::string> groups = km::rules().allGroups();
        for (int i = 0; i < kSounds; ++i) {
            const std::string& group = groups[static_cast<std::size_t>(i) % groups.size()];
            kmtest::writeOneShot(dir.path(), group + "/" + group + "_" + std::to_string(i + 1) + ".wav",
                                 static_cast<std::uint64_t>(i + 1), kSoundSeconds, kRate);
        }
        return true;
    }();
    (void)written;
    return dir;
}

void loadLibrary(benchmark::State& state) {
    const kmtest::TempDir& dir = library();
    for (auto _ : state) {
        const auto catalog =
            km::loadCatalog(dir.path(), km::rules(), {}, {}, static_cast<unsigned>(state.range(0)));
        if (catalog->entries.size() != static_cast<std::size_t>(kSounds)) state.SkipWithError("sounds went missing");
        benchmark::DoNotOptimize(catalog.get());
    }
    state.SetItemsProcessed(state.iterations() * kSounds);
    state.counters["threads"] = static_cast<double>(state.range(0));
}

}  // namespace

BENCHMARK(loadLibrary)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
