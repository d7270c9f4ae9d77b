// The standalone program's start as a user meets it, on the demo library under an Xvfb of its
// own and with --no-io: seconds from the process's start to its first drawn frame and to the
// first loop drawn (the program measures both itself, --startup-times). Real time, medians.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/demo_library_fixture.h"
#include "support/isolated_folders.h"
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/xvfb_display.h"

namespace {

void standaloneStart(benchmark::State& state) {
    std::string why;
    if (kmtest::xvfbDisplay(&why).empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    kmtest::IsolatedFolders folders;
    std::filesystem::create_directories(folders.systemLibrary().parent_path());
    std::filesystem::create_directory_symlink(kmtest::demoLibrary(3), folders.systemLibrary());
    kmtest::TempDir runtime("km_runtime");
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
    kmtest::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.path().string());
    const std::string times = (runtime / "times.txt").string();
    double frameSum = 0.0, loopSum = 0.0;
    for (auto _ : state) {
        const kmtest::ProgramRun run = kmtest::runProgram(
            KM_BENCH_STANDALONE, {"--no-io", "--screenshot", (runtime / "shot.png").string(), "--startup-times", times});
        std::ifstream in(times);
        std::string name;
        double frame = -1.0, loop = -1.0;
        in >> name >> frame >> name >> loop;
        if (run.exit_code != 0 || frame < 0.0 || loop < 0.0) {
            state.SkipWithError(("the program did not draw its loop: " + run.err).c_str());
            return;
        }
        state.SetIterationTime(loop);
        frameSum += frame;
        loopSum += loop;
    }
    const double n = double(state.iterations());
    state.counters["first_frame_s"] = frameSum / n;
    state.counters["first_loop_s"] = loopSum / n;
}
BENCHMARK(standaloneStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
BENCHMARK_MAIN();
