// Shapes blended from cached masks against the same shapes drawn by Cairo: every kind, at editor
// scales and sub-pixel offsets, over a busy backdrop, under whole-pixel and part-pixel clips; and
// the cache keeps within its bounds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/cairo_graphics.h"
#include "platform/gfx/shape_mask_cache.h"

namespace {

using platform::CairoGraphics;
using platform::Color;
using platform::Rect;

using Draw = std::function<void(CairoGraphics&, float x, float y)>;

struct ShapeCase {
    const char* name;
    Draw draw;
    // Drawn without a mask in some places: a rectangle on whole pixels is filled directly, a
    // large translucent one is left to Cairo.
    bool maskOptional = false;
};

// The editor area of the test frames: room for the largest shape at its farthest place.
constexpr float kCanvasWidth = 220;
constexpr float kCanvasHeight = 180;
const Color kInk = Color::rgb(0xe8c060);
const Color kHalfInk = Color(120, 40, 200, 255);

std::vector<ShapeCase> shapeCases() {
    return {
        {"fill rect", [](CairoGraphics& g, float x, float y) { g.fillRect(kHalfInk, {x, y, x + 28.5f, y + 26}); }, true},
        {"stroke rect", [](CairoGraphics& g, float x, float y) { g.strokeRect(kInk, {x, y, x + 20, y + 12}, 1.5f); }},
        {"fill round rect",
         [](CairoGraphics& g, float x, float y) { g.fillRoundRect(kInk, {x, y, x + 40, y + 30}, 6); }},
        {"translucent round rect",
         [](CairoGraphics& g, float x, float y) { g.fillRoundRect(kHalfInk, {x, y, x + 31, y + 17}, 4.5f); }},
        {"radius over half the height",
         [](CairoGraphics& g, float x, float y) { g.fillRoundRect(kInk, {x, y, x + 30, y + 8}, 9); }},
        {"stroke round rect",
         [](CairoGraphics& g, float x, float y) { g.strokeRoundRect(kInk, Rect{x, y, x + 40, y + 30}.inset(0.5f), 6, 1); }},
        {"wide card", [](CairoGraphics& g, float x, float y) { g.fillRoundRect(kInk, {x, y, x + 180, y + 130}, 8); }},
        {"wide translucent card",
         [](CairoGraphics& g, float x, float y) { g.fillRoundRect(kHalfInk, {x, y, x + 150, y + 60}, 8); }, true},
        {"wide outline",
         [](CairoGraphics& g, float x, float y) { g.strokeRoundRect(kInk, {x, y, x + 170, y + 130}, 10, 2); }},
        {"wide stroke rect", [](CairoGraphics& g, float x, float y) { g.strokeRect(kInk, {x, y, x + 170, y + 40}, 1); }},
        {"shade under a card",
         [](CairoGraphics& g, float x, float y) {
             g.fillRect(Color(190, 0, 0, 0), {0, 0, kCanvasWidth, kCanvasHeight});
             g.fillRoundRect(kInk, {x, y, x + 180, y + 130}, 10);
         }},
        {"shade, then a clip", [](CairoGraphics& g, float x, float y) {
             g.fillRect(Color(120, 0, 0, 0), {0, 0, kCanvasWidth, kCanvasHeight});
             g.pushClip({x, y, x + 100, y + 50});
             g.fillRoundRect(kInk, {x - 20, y - 20, x + 180, y + 130}, 10);
             g.popClip();
         },
         true},
        {"dot", [](CairoGraphics& g, float x, float y) { g.fillCircle(kInk, x, y, 3.2f); }},
        {"ring", [](CairoGraphics& g, float x, float y) { g.strokeCircle(kHalfInk, x, y, 8, 1.5f); }},
        {"ellipse", [](CairoGraphics& g, float x, float y) { g.fillEllipse(kInk, {x, y, x + 22, y + 9}); }},
        {"ellipse outline", [](CairoGraphics& g, float x, float y) { g.strokeEllipse(kInk, {x, y, x + 18, y + 30}, 2); }},
        {"triangle", [](CairoGraphics& g, float x, float y) { g.fillTriangle(kInk, x, y, x + 10, y + 12, x, y + 12); }},
        {"line", [](CairoGraphics& g, float x, float y) { g.line(kInk, x, y, x + 30, y + 12, 1.5f); }},
        {"knob arc", [](CairoGraphics& g, float x, float y) { g.arc(kInk, x + 14, y + 14, 12, -135, 135, 3); }},
        {"backwards arc", [](CairoGraphics& g, float x, float y) { g.arc(kHalfInk, x + 12, y + 12, 9, 200, 20, 2.5f); }},
    };
}

// A backdrop with edges and translucency, so blending mistakes show.
void drawBackdrop(CairoGraphics& g) {
    g.beginFrame(Color::rgb(0x0b0b0d));
    g.setShapeCacheEnabled(false);
    for (int i = 0; i < 12; ++i)
        g.fillRect(Color(100 + i * 12, 30 * i % 255, 200 - i * 9, 90), {float(i * 27), 0, float(i * 27 + 13), kCanvasHeight});
    g.setShapeCacheEnabled(true);
}

// The largest difference of any channel between two frames, and where it is.
struct Difference {
    int most = 0;
    int x = -1, y = -1;
};

Difference compare(CairoGraphics& a, CairoGraphics& b) {
    std::vector<std::uint8_t> pa, pb;
    int wa = 0, ha = 0, wb = 0, hb = 0;
    EXPECT_TRUE(a.readPixels(pa, wa, ha));
    EXPECT_TRUE(b.readPixels(pb, wb, hb));
    EXPECT_EQ(wa, wb);
    EXPECT_EQ(ha, hb);
    Difference d;
    for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
        const int diff = std::abs(int(pa[i]) - int(pb[i]));
        if (diff > d.most) d = {diff, int(i / 4 % std::size_t(wa)), int(i / 4 / std::size_t(wa))};
    }
    return d;
}

// Draws the shape at (x, y) in two frames: the first by Cairo (a shape is cached at its second
// sight), the second from the mask; returns that frame's difference from Cairo's.
Difference cachedAgainstCairo(const ShapeCase& shape, float scale, float offset, float x, float y,
                              const std::function<void(CairoGraphics&)>& clip = {}) {
    const Draw& draw = shape.draw;
    const int width = int(std::ceil(kCanvasWidth * scale + 2 * offset));
    const int height = int(std::ceil(kCanvasHeight * scale + 2 * offset));
    CairoGraphics reference(kCanvasWidth, kCanvasHeight, scale), cached(kCanvasWidth, kCanvasHeight, scale);
    reference.setSurface(width, height, scale, offset, offset);
    cached.setSurface(width, height, scale, offset, offset);
    reference.setShapeCacheEnabled(false);
    for (int frame = 0; frame < 2; ++frame) {
        drawBackdrop(cached);
        if (clip) clip(cached);
        draw(cached, x, y);
        cached.endFrame();
    }
    drawBackdrop(reference);
    reference.setShapeCacheEnabled(false);
    if (clip) clip(reference);
    draw(reference, x, y);
    reference.endFrame();
    if (!clip && !shape.maskOptional) {
        EXPECT_GT(cached.shapeCache().size(), 0u) << "no mask made";
    }
    return compare(reference, cached);
}

TEST(ShapeCache, CachedShapesMatchCairoAtEveryScaleAndOffset) {
    // The mask is made at the anchor's own sub-pixel offset. Cairo rounds each path point to 1/256
    // pixel, and the mask reaches the same point through another sum: a point on a tie lands a
    // step away, a level or two at that edge pixel.
    constexpr int kTolerance = 2;
    const float scales[] = {1.0f, 2.0f, 1.5f, 0.921875f};
    // Places in editor units, and the whole-pixel offset of the editor in the window.
    const struct {
        float x, y, offset;
    } places[] = {{20, 30, 0}, {20.25f, 30.5f, 7}, {33.3f, 41.7f, 0}, {9.99f, 12.001f, 7}};
    for (const ShapeCase& shape : shapeCases())
        for (float scale : scales)
            for (const auto& at : places) {
                SCOPED_TRACE(shape.name);
                const Difference d = cachedAgainstCairo(shape, scale, at.offset, at.x, at.y);
                EXPECT_LE(d.most, kTolerance) << shape.name << " at scale " << scale << ", (" << at.x << ", " << at.y
                                              << "), offset " << at.offset << ": pixel (" << d.x << ", " << d.y << ")";
            }
}

TEST(ShapeCache, ClipsCutCachedShapesAsCairoDoes) {
    const struct {
        const char* name;
        Rect clip;
        float scale;
    } clips[] = {
        {"whole pixels", {30, 35, 52, 50}, 1.0f},
        {"part pixels", {30.4f, 35.6f, 52.2f, 50.5f}, 1.0f},
        {"whole at 2x, half units", {30.5f, 35.5f, 52, 50}, 2.0f},
        {"part pixels at 1.5x", {30, 35, 53, 51}, 1.5f},
        {"nested", {0, 0, 45, 300}, 1.0f},
        {"empty", {40, 40, 40, 60}, 1.0f},
    };
    for (const ShapeCase& shape : shapeCases())
        for (const auto& c : clips) {
            const auto clip = [&c](CairoGraphics& g) {
                if (std::string(c.name) == "nested") g.pushClip({28.5f, 0, 400, 300});
                g.pushClip(c.clip);
            };
            const Difference d = cachedAgainstCairo(shape, c.scale, 0.0f, 26.0f, 31.0f, clip);
            EXPECT_LE(d.most, 2) << shape.name << " clipped to " << c.name << ": pixel (" << d.x << ", " << d.y << ")";
        }
}

TEST(ShapeCache, APoppedClipNoLongerCuts) {
    const ShapeCase dot{"dot", [](CairoGraphics& g, float x, float y) { g.fillCircle(kInk, x, y, 5); }};
    const auto pushPop = [](CairoGraphics& g) {
        g.pushClip({0, 0, 10, 10});
        g.popClip();
    };
    EXPECT_LE(cachedAgainstCairo(dot, 1.0f, 0.0f, 50.5f, 50.5f, pushPop).most, 2);
}

TEST(ShapeCache, StaysWithinItsBounds) {
    platform::ShapeMaskCache cache(8, 1000);
    const auto maskOf = [](int side) {
        platform::ShapeMask m;
        m.width = m.height = side;
        m.coverage.assign(std::size_t(side) * std::size_t(side), 255);
        return m;
    };
    for (int i = 0; i < 100; ++i) {
        platform::ShapeKey key;
        key.kind = platform::DrawKind::FillCircle;
        key.params[0] = float(i);
        auto& entry = cache.touch(key);
        EXPECT_FALSE(entry.hasMask);
        EXPECT_TRUE(cache.store(entry, maskOf(10 + i % 5)));
        EXPECT_LE(cache.size(), 8u);
        EXPECT_LE(cache.bytes(), 1000u);
    }
    // The most recently used stay: the last key is found with its mask.
    platform::ShapeKey last;
    last.kind = platform::DrawKind::FillCircle;
    last.params[0] = 99.0f;
    EXPECT_TRUE(cache.touch(last).hasMask);
    // A mask over the whole byte bound is refused and the entry keeps none.
    platform::ShapeKey big = last;
    big.params[0] = 1000.0f;
    auto& entry = cache.touch(big);
    EXPECT_FALSE(cache.store(entry, maskOf(40)));
    EXPECT_FALSE(entry.hasMask);
    EXPECT_LE(cache.bytes(), 1000u);
}

TEST(ShapeCache, AFrameOfManyDifferentDotsKeepsTheCacheBounded) {
    // Dots at ever new sub-pixel places: the cache turns over and stays within its own bounds.
    CairoGraphics g(400, 400);
    for (int frame = 0; frame < 4; ++frame) {
        g.beginFrame(Color::rgb(0));
        for (int i = 0; i < 3000; ++i)
            g.fillCircle(kInk, 10 + float(i % 380) + float(frame * 3000 + i) / 9001.0f, 10 + float(i / 10), 3);
        g.endFrame();
        EXPECT_LE(g.shapeCache().size(), g.shapeCache().maxEntries());
        EXPECT_LE(g.shapeCache().bytes(), g.shapeCache().maxBytes());
    }
}

}  // namespace
