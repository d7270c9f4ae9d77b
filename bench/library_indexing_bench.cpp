// Indexing a tree of 5,000 synthesized one-shots (50 folders of 100) into the library index:
// cold (no index file: every file is classified) and warm (nothing changed: every verdict is taken
// over without opening the file). items_per_second is files per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "library/library_indexing.h"
#include "rules/rulebook.h"
#include "support/sound_library.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 50;
constexpr int kPerFolder = 100;
constexpr int kFiles = kFolders * kPerFolder;
constexpr double kSoundSeconds = 0.2;
constexpr int kRate = 44100;

const char* const kKinds[] = {"Kick", "Snare", "Clap", "Hat", "Tom", "Perc", "Rim", "Shaker"};

// Both statics are set up on the first call only, so cold and warm runs share one tree, and
// writing it falls before the timed loop.
const kmtest::TempDir& soundTree() {
    static const kmtest::TempDir dir("km-bench-indexing");
    static const bool written = [] {
        for (int i = 0; i < kFiles; ++i) {
            // The kind changes with every file and the pack every 100: i = 107 gives 107 % 8 = 3
            // and 107 / 100 = 1, so "Pack 1/Hats/Hat 108.wav".
            const std::string kind = kKinds[static_cast<std::size_t>(i) % std::size(kKinds)];
            const std::string folder = "Pack " + std::to_string(i / kPerFolder) + "/" + kind + "s";
            kmtest::writeOneShot(dir / "sounds", folder + "/" + kind + " " + std::to_string(i + 1) + ".wav",
                                 static_cast<std::uint64_t>(i + 1), kSoundSeconds, kRate);
        }
        return true;
    }();
    (void)written;
    return dir;
}

void indexTree(benchmark::State& state, bool warm) {
    const kmtest::TempDir& dir = soundTree();
    const fs::path cache = dir / "library-index.json";
    const std::vector<fs::path> folders{dir / "sounds"};
    km::IndexReport report;
    // Fills the index before timing starts; without it the first warm pass could find no index and
    // would have to judge every file.
    if (warm) km::indexLibraries(folders, km::rules(), nullptr, cache, {}, report, nullptr, nullptr, nullptr);
    for (auto _ : state) {
        if (!warm) {
            // The index from the previous pass or the other benchmark would make this run warm.
            // Deleting it is kept off the clock, and a file that isn't there is no error.
            state.PauseTiming();
            fs::remove(cache);
            state.ResumeTiming();
        }
        const auto entries = km::indexLibraries(folders, km::rules(), nullptr, cache, {}, report, nullptr, nullptr, nullptr);
        if (entries.size() != static_cast<std::size_t>(kFiles)) state.SkipWithError("files went missing");
        // Guards the meaning of the figure: one file classified afresh gives 4,999 reused, and the
        // row becomes an error.
        if (warm && report.reused != static_cast<std::uint64_t>(kFiles)) state.SkipWithError("a file was judged again");
    }
    // Five warm passes count as 25,000 files.
    state.SetItemsProcessed(state.iterations() * kFiles);
    state.counters["ready"] = static_cast<double>(report.ready);
}

void indexCold(benchmark::State& state) { indexTree(state, false); }
void indexWarm(benchmark::State& state) { indexTree(state, true); }

}  // namespace

BENCHMARK(indexWarm)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(indexCold)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
