// The editor's idle step while nothing plays and nothing changes: it runs after every tick of
// the instrument (every 20 ms in a host), compares its copies of what it shows and asks for no
// frame, so it must cost next to nothing.
#include <benchmark/benchmark.h>

#include "support/editor_harness.h"

namespace {

void editorIdleWithNothingChanged(benchmark::State& state) {
    kmtest::EditorHarness editor;
    editor.idleFor(7.0);  // the first loop's toast and the tour's start are over
    kmui::Root& root = editor.root();
    for (auto _ : state) {
        root.idle();
        benchmark::DoNotOptimize(root.isDirty());
    }
    if (root.isDirty()) state.SkipWithError("the idle step asked for a frame");
}
BENCHMARK(editorIdleWithNothingChanged)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
