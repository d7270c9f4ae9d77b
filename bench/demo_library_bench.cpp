// Writing the whole demo sound library, as scripts/run does for a new user (the target is
// well under 10 seconds), and with every group at its inventory count.
#include <benchmark/benchmark.h>

#include <string>

#include "demo_library/demo_library.h"
#include "rules/rulebook.h"
#include "support/temp_dir.h"

namespace {

void writeLibrary(benchmark::State& state, std::int32_t version, std::int32_t perGroup) {
    km::demo::DemoOptions options;
    options.libraryVersion = version;
    options.soundsPerGroup = perGroup;
    km::demo::WriteSummary summary;
    for (auto _ : state) {
        kmtest::TempDir dir("km-bench-demo");
        std::string message;
        if (!km::demo::writeDemoLibrary(dir / "Library", km::rules(), options, summary, message)) {
            state.SkipWithError(message.c_str());
            return;
        }
    }
    state.counters["files"] = static_cast<double>(summary.files);
    state.counters["MB"] = static_cast<double>(summary.bytes) / 1e6;
}

}  // namespace

BENCHMARK_CAPTURE(writeLibrary, library2, 2, 2)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(writeLibrary, library3, 3, 2)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(writeLibrary, library2_inventory_counts, 2, 0)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(writeLibrary, library3_inventory_counts, 3, 0)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
