// The editor's costs: the idle step while nothing changes (it runs after every tick, every 20 ms
// in a host), whole frames to Cairo (a playing four-bar loop of ten parts, the mixer of 32
// strips), opening "Use a loop" over a large sound-search index, and the DAW help's first and
// later frames and a frame of the tour.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "library/library_index.h"
#include "platform/gfx/cairo_graphics.h"
#include "platform/gfx/fonts.h"
#include "platform/os/standard_folders.h"
#include "support/editor_harness.h"
#include "support/files.h"
#include "support/loop_view_panels.h"
#include "support/temp_dir.h"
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

// ---- Whole frames ------------------------------------------------------------------------------

// One frame to Cairo, with the rows or the mixer where the loop view puts them.
void drawWholeFrame(kmui::Root& root, platform::CairoGraphics& g) {
    g.beginFrame(kmui::colBackground);
    root.draw(g);
    kmtest::drawLoopViewPanels(root, g);
    g.endFrame();
}

// A four-bar loop of `parts` parts with a muted, a soloed and a locked one, playing.
void makeBusyLoop(kmtest::EditorHarness& editor, std::size_t parts) {
    kmtest::makeBusyLoop(editor.plugin(), parts);
    editor.plugin().ownPlay = true;
    editor.idleFor(7.0);  // the toasts of the edits are over
}

void editorFrameOfATenPartLoopPlaying(benchmark::State& state) {
    kmtest::EditorHarness editor;
    makeBusyLoop(editor, 10);
    Kestomar& k = editor.plugin();
    kmui::Root& root = editor.root();
    platform::CairoGraphics g(1280.0f, 760.0f, float(state.range(0)));
    double beats = 0.0;
    drawWholeFrame(root, g);  // shapes every text once
    for (auto _ : state) {
        beats = beats >= 15.9 ? 0.0 : beats + 0.1;  // the playhead moves over both pages
        k.playPosition = beats;
        drawWholeFrame(root, g);
    }
    state.counters["parts"] = double(k.project.tracks.size());
}
BENCHMARK(editorFrameOfATenPartLoopPlaying)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void editorFrameOfTheMixerWith32Strips(benchmark::State& state) {
    kmtest::EditorHarness editor;
    makeBusyLoop(editor, 32);
    Kestomar& k = editor.plugin();
    kmui::Root& root = editor.root();
    root.mixerShown = true;
    platform::CairoGraphics g(1280.0f, 760.0f, float(state.range(0)));
    drawWholeFrame(root, g);
    for (auto _ : state) {
        // Every meter stands high, as while the loop plays.
        editor.advance(1.0 / 60.0);
        for (int slot = 0; slot < kmui::Root::kMeterSlots; ++slot) root.meterHold[std::size_t(slot)] = 0.7f;
        drawWholeFrame(root, g);
    }
    state.counters["strips"] = double(root.visibleParts().size());
    k.ownPlay = false;
}
BENCHMARK(editorFrameOfTheMixerWith32Strips)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- Use a loop --------------------------------------------------------------------------------

void editorUseALoopMenuOver20000IndexEntries(benchmark::State& state) {
    kmtest::EditorHarness editor;
    // 20,000 loops of the sound search (500 files, each indexed 40 times) at tempos 60..200.
    const kmtest::TempDir dir("km-bench-loops");
    std::vector<km::IndexEntry> entries;
    for (int i = 0; i < 20000; ++i) {
        km::IndexEntry entry;
        entry.path = (dir.path() / ("loop" + std::to_string(i % 500) + ".wav")).string();
        if (i < 500) kmtest::writeFile(entry.path, "loop");
        entry.loop = true;
        entry.bpm = 60.0f + float((i * 7919) % 14000) / 100.0f;
        entries.push_back(entry);
    }
    if (!km::writeLibraryIndex(km::libraryIndexPath(), entries)) state.SkipWithError("no index written");
    kmui::Root& root = editor.root();
    for (auto _ : state) {
        root.openUseLoopMenu(platform::Rect(478, 84, 596, 118));
        editor.ui().dismissMenu();
    }
    state.counters["loops"] = double(root.loopChoices.size());
    std::filesystem::remove(km::libraryIndexPath());
}
BENCHMARK(editorUseALoopMenuOver20000IndexEntries)->Unit(benchmark::kMillisecond);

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
