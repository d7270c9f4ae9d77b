// The editor's costs: the idle step while nothing plays and nothing changes (it runs after every
// tick of the instrument, every 20 ms in a host, compares its copies of what it shows and asks for
// no frame, so it must cost next to nothing); the DAW help's first and later frames and a frame
// of the tour, drawn to Cairo.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/gfx/cairo_graphics.h"
#include "platform/gfx/fonts.h"
#include "support/editor_harness.h"
#include "ui/palette.h"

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

// ---- The DAW help and the tour ------------------------------------------------------------------

// Makes the faces forget every text they shaped: a face starts its cache over once it is full.
void forgetShapedTexts() {
    for (const char* key : {"km-400", "km-500", "km-600", "km-display"}) {
        const platform::Text style(key, 12.0f, kmui::colText);
        for (int i = 0; i < 8200; ++i) platform::measureText(style, "#" + std::to_string(i));
    }
}

// The help overlay drawn to Cairo at 1x. Its first frame wraps every paragraph, measuring the
// text before each blank it tries, with nothing shaped yet; later frames take the kept lines.
void dawHelpFirstFrame(benchmark::State& state) {
    kmtest::EditorHarness editor(kmtest::EditorHarness::noLibrary());
    kmui::Root& root = editor.root();
    platform::CairoGraphics g(1280.0f, 760.0f, 1.0f);
    for (auto _ : state) {
        state.PauseTiming();
        root.wrappedLines.clear();
        forgetShapedTexts();
        state.ResumeTiming();
        g.beginFrame(kmui::colBackground);
        root.dawHelpPanel(g);
        g.endFrame();
    }
}
BENCHMARK(dawHelpFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

void dawHelpFrame(benchmark::State& state) {
    kmtest::EditorHarness editor(kmtest::EditorHarness::noLibrary());
    kmui::Root& root = editor.root();
    platform::CairoGraphics g(1280.0f, 760.0f, 1.0f);
    const auto draw = [&] {
        g.beginFrame(kmui::colBackground);
        root.dawHelpPanel(g);
        g.endFrame();
    };
    draw();
    for (auto _ : state) draw();
}
BENCHMARK(dawHelpFrame)->Unit(benchmark::kMillisecond);

// One tip of the tour a frame, going round all fifteen.
void tourFrame(benchmark::State& state) {
    kmtest::EditorHarness editor(kmtest::EditorHarness::noLibrary());
    kmui::Root& root = editor.root();
    platform::CairoGraphics g(1280.0f, 760.0f, 1.0f);
    int step = 0;
    const auto draw = [&] {
        root.tourStep = step;
        step = (step + 1) % 15;
        g.beginFrame(kmui::colBackground);
        root.tourPanel(g);
        g.endFrame();
    };
    for (int i = 0; i < 15; ++i) draw();
    for (auto _ : state) draw();
}
BENCHMARK(tourFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
