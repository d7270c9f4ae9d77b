// The editor's costs: the idle step while nothing plays and nothing changes (it runs after every
// tick of the instrument, every 20 ms in a host, and must cost next to nothing), and the header
// with the loop view drawn to Cairo.
#include <benchmark/benchmark.h>

#include "platform/gfx/cairo_graphics.h"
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

// ---- The header and the loop view --------------------------------------------------------------

// The header and the loop view (controls, tool row, bar numbers or song display, and the part
// rows where they are drawn) at 1x: 0 the first two-bar loop, 1 a four-bar loop on bars 3-4 with
// its link, 2 a song, each playing.
void editorHeaderAndLoopView(benchmark::State& state) {
    kmtest::EditorHarness editor;
    Kestomar& k = editor.plugin();
    kmui::Root& root = editor.root();
    if (state.range(0) == 1) k.SetLoopLength(4);
    if (state.range(0) == 2) k.ToggleSongMode();
    k.ownPlay = true;
    editor.idleFor(7.0);  // the toasts of the edits are over
    platform::CairoGraphics g(1280.0f, 760.0f, 1.0f);
    const auto draw = [&] {
        g.beginFrame(kmui::colBackground);
        root.regions.clear();
        root.header(g);
        root.loopPanel(g);
        g.endFrame();
    };
    double beats = 0.0;
    draw();  // shapes every text once
    for (auto _ : state) {
        beats = beats >= 15.9 ? 0.0 : beats + 0.1;  // the playhead moves over both pages
        k.playPosition = beats;
        draw();
    }
}
BENCHMARK(editorHeaderAndLoopView)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
