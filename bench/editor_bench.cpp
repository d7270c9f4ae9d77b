// The editor's costs: the idle step while nothing changes (it runs after every tick, every 20 ms
// in a host), whole frames to Cairo (a playing four-bar loop of ten parts, the mixer of 32
// strips, the import list of 1,000 files, the sound map of 600 dots, the libraries overlay), the
// header with the loop view, opening "Use a loop" over a large sound-search index and the sound
// map's points over a large catalog, the DAW help's first and later frames and a frame of the
// tour, the variations strip's six previews in the frame that makes them, for every genre, and
// the part view's waveform of a long sound, with its columns kept and made afresh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/sound_map.h"
#include "catalog/sample.h"
#include "catalog/sound_features.h"
#include "library/library_index.h"
#include "platform/gfx/cairo_graphics.h"
#include "platform/gfx/fonts.h"
#include "platform/gfx/recording_graphics.h"
#include "platform/os/standard_folders.h"
#include "rules/rulebook.h"
#include "support/editor_harness.h"
#include "support/files.h"
#include "support/busy_loop.h"
#include "support/generation_libraries.h"
#include "support/scoped_env.h"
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

// One frame to Cairo.
void drawWholeFrame(kmui::Root& root, platform::CairoGraphics& g) {
    g.beginFrame(kmui::colBackground);
    root.draw(g);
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

// ---- The header and the loop view --------------------------------------------------------------

// The header and the loop view above its rows (controls, tool row, overview, bar numbers or song
// display) at 1x: 0 the first two-bar loop, 1 a four-bar loop on bars 3-4 with its link, 2 a song,
// each playing. The rows have whole-frame benchmarks of their own above.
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
        root.loopControls(g);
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

// ---- Side overlays -----------------------------------------------------------------------------

// One frame to Cairo of the editor under the overlay it shows.
void drawOverlayFrame(kmui::Root& root, platform::CairoGraphics& g) {
    g.beginFrame(kmui::colBackground);
    root.draw(g);
    g.endFrame();
}

// With argument 1 only the overlay's own drawing, without the editor under it.
void drawOverlay(benchmark::State& state, kmui::Root& root, platform::CairoGraphics& g,
                 void (kmui::Root::*overlay)(platform::Graphics&)) {
    if (state.range(0) == 0) return drawOverlayFrame(root, g);
    g.beginFrame(kmui::colBackground);
    (root.*overlay)(g);
    g.endFrame();
}

void editorFrameOfTheImportListOf1000Files(benchmark::State& state) {
    kmtest::EditorHarness editor;
    editor.idleFor(7.0);
    Kestomar& k = editor.plugin();
    const kmtest::TempDir empty("km-bench-import");
    k.StartImport({empty.path().string()});
    for (int i = 0; i < 5000 && k.importJob.state() != km::ImportState::listShown; ++i) {
        editor.idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (k.importJob.state() != km::ImportState::listShown) state.SkipWithError("no import list");
    std::vector<km::SoundClassification> files(1000);
    for (std::size_t i = 0; i < files.size(); ++i) {
        km::SoundClassification& f = files[i];
        f.path = "/sounds/sound " + std::to_string(i) + ".wav";
        f.fileName = "sound " + std::to_string(i) + ".wav";
        f.ok = f.chosen = i < 900;  // the last hundred under LEFT OUT
        f.category = "KICK";
        f.group = k.CurrentRules().inventory.at("KICK").begin()->first;
        f.genres = {k.project.genre};
        f.foundBy = "name";
        f.confidence = 80;
        f.lengthMs = 240.0;
        if (!f.ok) f.leftOut = f.problem = "Too long";
    }
    k.importJob.list() = std::move(files);
    kmui::Root& root = editor.root();
    platform::CairoGraphics g(1280.0f, 760.0f, 1.0f);
    drawOverlayFrame(root, g);  // shapes every text once
    for (auto _ : state) {
        root.importScroll = root.importScroll > 30000.0f ? 0.0f : root.importScroll + 34.0f;  // the list moves
        drawOverlay(state, root, g, &kmui::Root::importPanel);
    }
    state.counters["regions"] = double(root.regions.size());
    k.CancelImport();
}
BENCHMARK(editorFrameOfTheImportListOf1000Files)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A catalog of `count` released sounds of one category, with spread brightness and lengths.
std::shared_ptr<km::Catalog> mapCatalog(const std::string& category, int count) {
    auto catalog = std::make_shared<km::Catalog>();
    for (int i = 0; i < count; ++i) {
        km::Sample s;
        s.id = "map_" + std::to_string(i);
        s.group = s.id;
        s.category = category;
        s.pcm_released = true;
        s.frames = 1000;
        s.features.assign(km::kSoundFeatureCount, -4.0f);
        s.features[std::size_t(i % 9)] = float(i % 7) / 7.0f;
        s.attack_ms = 2.0;
        s.end_ms = 2.0 + double(10 + (i * 37) % 2000);
        catalog->entries.push_back(std::move(s));
    }
    catalog->scanned_count = count;
    catalog->finishIndex();
    return catalog;
}

void soundMapPointsOfACategoryOf20000Sounds(benchmark::State& state) {
    const std::shared_ptr<km::Catalog> catalog = mapCatalog("KICK", 20000);
    std::size_t points = 0;
    for (auto _ : state) {
        points = km::soundMapPoints(*catalog, "KICK", "house", 600).size();
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = double(points);
}
BENCHMARK(soundMapPointsOfACategoryOf20000Sounds)->Unit(benchmark::kMillisecond);

void editorFrameOfTheSoundMapWith600Dots(benchmark::State& state) {
    kmtest::EditorHarness editor;
    editor.idleFor(7.0);
    Kestomar& k = editor.plugin();
    const km::Track& part = k.project.tracks.front();
    const std::shared_ptr<const km::Catalog> library = k.catalog;
    k.catalog = mapCatalog(part.category, 2000);
    kmui::Root& root = editor.root();
    root.openSoundMap(part.id, false);
    platform::CairoGraphics g(1280.0f, 760.0f, 1.0f);
    drawOverlayFrame(root, g);  // the points are made once
    for (auto _ : state) drawOverlay(state, root, g, &kmui::Root::soundMapPanel);
    state.counters["dots"] = double(root.soundMapCache.size());
    root.soundMapOpen = false;
    k.catalog = library;
}
BENCHMARK(editorFrameOfTheSoundMapWith600Dots)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// With no usual sample folder under HOME the folders are looked for when the overlay opens, not
// again on each frame.
void editorFrameOfTheLibrariesWithNoUsualFolder(benchmark::State& state) {
    const kmtest::TempDir home("km-bench-home");
    const kmtest::ScopedEnv homeEnv("HOME", home.path().string());
    kmtest::EditorHarness editor;
    editor.idleFor(7.0);
    kmui::Root& root = editor.root();
    root.librariesOpen = true;
    platform::CairoGraphics g(1280.0f, 760.0f, 1.0f);
    drawOverlayFrame(root, g);
    for (auto _ : state) drawOverlayFrame(root, g);
    state.counters["offered"] = double(root.offeredFolders.size());
}
BENCHMARK(editorFrameOfTheLibrariesWithNoUsualFolder)->Unit(benchmark::kMillisecond);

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

// ---- Variation previews and the waveform -------------------------------------------------------

using Clock = std::chrono::steady_clock;

// One iteration: every genre's project in turn, the strip drawn in the frame that must make its
// six previews. Counters: the median, 99th percentile and slowest frame in milliseconds.
// Argument: 0 the demo library, else the demo library grown to that many one-shots.
void variationPreviewsOfOneFrame(benchmark::State& state) {
    kmtest::EditorHarness editor;
    Kestomar& k = editor.plugin();
    kmui::Root& root = editor.root();
    if (state.range(0) > 0) k.catalog = kmtest::grownDemoCatalog(std::int32_t(state.range(0)));
    struct Project {
        km::Loop loop;
        std::vector<std::uint64_t> seeds;
    };
    std::vector<Project> projects;
    for (const std::string& genre : km::rules().styleOrder) {
        k.ChooseGenre(genre);
        if (k.project.genre == genre && k.variationSeeds.size() == 6) projects.push_back({k.project, k.variationSeeds});
    }
    if (projects.size() != km::rules().styleOrder.size()) state.SkipWithError("a genre made no loop or no seeds");
    platform::RecordingGraphics g;
    std::vector<double> millis;
    for (auto _ : state) {
        for (const Project& project : projects) {
            k.project = project.loop;
            k.variationSeeds = project.seeds;
            root.variationPreviews.clear();
            root.regions.clear();
            g.clear();
            const Clock::time_point start = Clock::now();
            root.variationsStrip(g);
            millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        if (root.variationPreviews.size() != 6) state.SkipWithError("no previews");
    }
    std::sort(millis.begin(), millis.end());
    const auto at = [&](double q) { return millis[std::size_t(q * double(millis.size() - 1))]; };
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = millis.back();
    state.counters["sounds"] = double(k.catalog->entries.size());
}
BENCHMARK(variationPreviewsOfOneFrame)->Arg(0)->Arg(20000)->Iterations(5)->Unit(benchmark::kMillisecond);

// A 12 s sound at 48 kHz, the longest the part view shows in practice.
std::shared_ptr<const km::Sample> longSound() {
    auto sound = std::make_shared<km::Sample>();
    sound->id = "long";
    const std::size_t frames = 12 * 48000;
    sound->left.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) sound->left[i] = float((i * 7919) % 2001) / 1000.0f - 1.0f;
    sound->right = sound->left;
    sound->peak = 1.0f;
    return sound;
}

// The waveform's columns in one frame: kept from the frame before (range 1) or made afresh (0).
void waveformColumnsOfOneFrame(benchmark::State& state) {
    kmtest::EditorHarness editor(kmtest::EditorHarness::noLibrary());
    kmui::Root& root = editor.root();
    const std::shared_ptr<const km::Sample> sound = longSound();
    const bool kept = state.range(0) == 1;
    for (auto _ : state) {
        if (!kept) root.waveColumns.id.clear();
        benchmark::DoNotOptimize(root.waveformOf(sound, 228).high.data());
    }
}
BENCHMARK(waveformColumnsOfOneFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
