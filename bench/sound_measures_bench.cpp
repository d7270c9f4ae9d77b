// Opening a synthesized library (the demo tool's sounds, many a group) cold, measuring every
// sound, against reopening it unchanged from the kept measures. The library and the measures
// file are written once per size into a temporary folder; items_per_second is sounds per second.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "catalog/catalog_load.h"
#include "demo_library/demo_library.h"
#include "rules/rulebook.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct WrittenLibrary {
    kmtest::TempDir dir{"km-bench-measures"};
    fs::path folder;
    fs::path measures;
    std::size_t sounds = 0;
    double cold_seconds = 0.0;  // the first load, which measured every sound and kept the measures
};

const WrittenLibrary& library(std::int32_t perGroup) {
    static std::map<std::int32_t, std::unique_ptr<WrittenLibrary>> made;
    std::unique_ptr<WrittenLibrary>& slot = made[perGroup];
    if (slot) return *slot;
    slot = std::make_unique<WrittenLibrary>();
    slot->folder = slot->dir / "Library";
    slot->measures = slot->dir / "user" / "sound-measures.bin";
    km::demo::DemoOptions options;
    options.libraryVersion = 3;
    options.soundsPerGroup = perGroup;
    options.threads = 3;
    km::demo::WriteSummary summary;
    std::string message;
    if (!km::demo::writeDemoLibrary(slot->folder, km::rules(), options, summary, message)) return *slot;
    const auto cold = km::loadCatalog(slot->folder, km::rules(), {}, slot->measures);
    slot->sounds = cold->entries.size();
    slot->cold_seconds = cold->load_seconds;
    return *slot;
}

void open(benchmark::State& state, bool warm) {
    const WrittenLibrary& written = library(static_cast<std::int32_t>(state.range(0)));
    if (written.sounds == 0) {
        state.SkipWithError("the library could not be written");
        return;
    }
    for (auto _ : state) {
        const auto catalog = km::loadCatalog(written.folder, km::rules(), {}, warm ? written.measures : fs::path());
        if (catalog->entries.size() != written.sounds) state.SkipWithError("sounds went missing");
        benchmark::DoNotOptimize(catalog.get());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(written.sounds));
    state.counters["sounds"] = static_cast<double>(written.sounds);
    state.counters["first_cold_load_s"] = written.cold_seconds;
}

void coldLoad(benchmark::State& state) { open(state, false); }
void warmReopen(benchmark::State& state) { open(state, true); }

}  // namespace

// Sounds per group of the demo library 3: about 300, 5,000 and 20,000 sounds.
BENCHMARK(warmReopen)->Arg(2)->Arg(40)->Arg(156)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall time: the sounds are measured on every core.
BENCHMARK(coldLoad)->Arg(2)->Arg(40)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
