// The editor's drawing: a frame of 1,000 primitives and 300 texts (shaped once, drawn from the
// cache) at 1x and 2x, also with every shape drawn by Cairo alone, and measuring a text with and
// without its shaped run cached.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/gfx/cairo_graphics.h"
#include "platform/gfx/fonts.h"
#include "ui/editor_fonts.h"

namespace {

using platform::Color;
using platform::Rect;
using platform::Text;

// Texts of the editor's kind: labels, names, numbers.
std::vector<std::string> frameTexts() {
    static const char* const words[] = {"Kick", "Closed Hat", "Snare 2", "Perc Low", "124 BPM", "SWING 56%",
                                        "Deep kick, sub layer", "-6.0 dB", "NEW VARIATION", "Tech House"};
    std::vector<std::string> texts;
    for (int i = 0; i < 300; ++i) texts.push_back(std::string(words[i % 10]) + (i >= 10 ? " " + std::to_string(i) : ""));
    return texts;
}

void drawFrame(platform::CairoGraphics& g, const std::vector<std::string>& texts) {
    g.beginFrame(Color::rgb(0x0b0b0d));
    for (int i = 0; i < 1000; ++i) {
        const float x = float((i * 37) % 1240), y = float((i * 53) % 720);
        const Color c = Color::rgb(0x202020 + unsigned(i * 2654435761u % 0xdfdfdf));
        switch (i % 7) {
        case 0: g.fillRect(c, {x, y, x + 28, y + 26}); break;
        case 1: g.fillRoundRect(c, {x, y, x + 40, y + 30}, 6); break;
        case 2: g.strokeRoundRect(c, Rect{x, y, x + 40, y + 30}.inset(0.5f), 6, 1); break;
        case 3: g.line(c, x, y, x + 30, y + 12, 1.5f); break;
        case 4: g.fillCircle(c, x + 10, y + 10, 6); break;
        case 5: g.arc(c, x + 14, y + 14, 12, -135, 135, 3); break;
        default: g.fillTriangle(c, x, y, x + 10, y + 12, x, y + 12); break;
        }
    }
    static const char* const keys[] = {"km-400", "km-500", "km-600", "km-num"};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const float x = float((i * 97) % 1100), y = float((i * 29) % 730);
        g.text(Text(keys[i % 4], 12.0f + float(i % 4), Color::rgb(0xededef)), texts[i], {x, y, x + 180, y + 24});
    }
    g.endFrame();
}

void drawFrames(benchmark::State& state, bool cachedShapes) {
    kmui::registerFonts();
    const float scale = float(state.range(0));
    platform::CairoGraphics g(1280, 760, scale);
    g.setShapeCacheEnabled(cachedShapes);
    const std::vector<std::string> texts = frameTexts();
    drawFrame(g, texts);  // shapes every text once
    for (auto _ : state) drawFrame(g, texts);
}

void BM_Frame(benchmark::State& state) { drawFrames(state, true); }
BENCHMARK(BM_Frame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The same frame with every shape drawn by Cairo, without the cached masks: what they save.
void BM_FrameByCairoAlone(benchmark::State& state) { drawFrames(state, false); }
BENCHMARK(BM_FrameByCairoAlone)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_MeasureCached(benchmark::State& state) {
    kmui::registerFonts();
    const Text style("km-500", 12, Color());
    const std::string text = "Deep kick, sub layer (lib 3)";
    benchmark::DoNotOptimize(platform::measureText(style, text));
    for (auto _ : state) benchmark::DoNotOptimize(platform::measureText(style, text));
}
BENCHMARK(BM_MeasureCached)->Unit(benchmark::kNanosecond);

void BM_MeasureUncached30(benchmark::State& state) {
    kmui::registerFonts();
    const Text style("km-500", 12, Color());
    // 30 characters each, never measured before (the cache starts over long before they repeat).
    std::vector<std::string> texts;
    for (int i = 0; i < 100000; ++i) texts.push_back("Snare roll bars 3-4 take " + std::to_string(10000 + i % 90000));
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::measureText(style, texts[next]));
        next = (next + 1) % texts.size();
    }
}
BENCHMARK(BM_MeasureUncached30)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
