// How a picture of a host's window shows the test instrument's editor, as a person would judge it:
// its level bar found by its two colours, the editor's scale read off the bar's width, and whether
// the bar's height keeps that scale and the whole editor around it lies within the picture. The
// bar is measured along its middle row and column, an edge pixel counting for as much of it as it
// holds of the bar's colour, so a frame scaled smoothly reads at its scale as one drawn at it. A
// frame cut off on the right or at the bottom, a frame the picture only partly holds, plain
// background, or a surround that shows anything but the editor's background (what a host's window
// held before, or part of another frame) is not whole. Header only, for the in-process tests and the
// picture watcher alike.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace kmtest {

struct ClickEditorSeen {
    // What a person would say is wrong with the picture.
    enum class Fault { None, Background, CutOff, Foreign };
    bool bar = false;  // the level bar is in the picture
    int left = 0, top = 0, right = 0, bottom = 0;  // its pixels, inclusive
    float scale = 0.0f;  // the editor's, by the bar's width
    bool whole = false;
    Fault fault = Fault::Background;
    std::string what;  // "whole at 1.234", "background", "cut off: ..." for messages
};

// `bgra`: `width` x `height` pixels, four bytes each, blue first; its first `hostRows` rows are
// the host's own (a menu bar) and hold no part of the editor's surround.
inline ClickEditorSeen seeClickEditor(const std::uint8_t* bgra, int width, int height, int hostRows = 0) {
    // The bar's track and its fill, exactly: antialiased text never mixes to either.
    constexpr std::uint32_t kTrack = 0x1d1d22, kFill = 0xe10600, kBackground = 0x0b0b0d;
    constexpr float kBarLeft = 80.0f, kBarTop = 300.0f, kBarWidth = 1120.0f, kBarHeight = 60.0f;
    constexpr float kEditorWidth = 1280.0f, kEditorHeight = 760.0f;
    constexpr float kSlack = 3.0f;  // pixels: the bar's antialiased edges
    const auto rgbAt = [&](int x, int y) {
        const std::uint8_t* p = bgra + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
        return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
    };
    ClickEditorSeen seen;
    seen.left = width, seen.top = height, seen.right = -1, seen.bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t rgb = rgbAt(x, y);
            if (rgb != kTrack && rgb != kFill) continue;
            seen.left = std::min(seen.left, x), seen.right = std::max(seen.right, x);
            seen.top = std::min(seen.top, y), seen.bottom = std::max(seen.bottom, y);
        }
    seen.bar = seen.right >= seen.left + 10 && seen.bottom >= seen.top + 2;
    if (!seen.bar) {
        seen.what = "background";
        return seen;
    }
    // The bar's edges along its middle row and column, where its own colour meets the background:
    // an edge pixel counts for as much of it as it holds of the bar's colour (a frame scaled
    // smoothly blends a row or two more at each edge than one drawn at its size).
    const auto held = [&](int x, int y, std::uint32_t inside) {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0.0f;
        const std::uint32_t rgb = rgbAt(x, y);
        float most = 0.0f, part = 0.0f;
        for (int shift : {16, 8, 0}) {
            const float in = float((inside >> shift) & 0xff), bg = float((kBackground >> shift) & 0xff);
            if (std::fabs(in - bg) > most) most = std::fabs(in - bg), part = (float((rgb >> shift) & 0xff) - bg) / (in - bg);
        }
        return std::clamp(part, 0.0f, 1.0f);
    };
    const auto bar = [&](int x, int y) { return rgbAt(x, y) == kTrack || rgbAt(x, y) == kFill; };
    const int midX = (seen.left + seen.right) / 2, midY = (seen.top + seen.bottom) / 2;
    float barLeft = float(seen.left), barTop = float(seen.top);
    float barWidth = float(seen.right - seen.left + 1), barHeight = float(seen.bottom - seen.top + 1);
    // The outermost pixels of the bar's own colours along the middle row and column (the fill's
    // end over the track blends the two).
    int l = seen.left, r = seen.right, t = seen.top, b = seen.bottom;
    while (l < r && !bar(l, midY)) ++l;
    while (r > l && !bar(r, midY)) --r;
    while (t < b && !bar(midX, t)) ++t;
    while (b > t && !bar(midX, b)) --b;
    if (bar(l, midY) && bar(midX, t)) {
        const auto beyond = [&](int x, int y, int dx, int dy) {
            const std::uint32_t inside = rgbAt(x, y);
            return held(x + dx, y + dy, inside) + held(x + 2 * dx, y + 2 * dy, inside);
        };
        const float left = beyond(l, midY, -1, 0), right = beyond(r, midY, 1, 0);
        const float above = beyond(midX, t, 0, -1), below = beyond(midX, b, 0, 1);
        barLeft = float(l) - left, barWidth = float(r - l + 1) + left + right;
        barTop = float(t) - above, barHeight = float(b - t + 1) + above + below;
    }
    const float s = barWidth / kBarWidth;
    seen.scale = s;
    const float editorLeft = barLeft - kBarLeft * s, editorTop = barTop - kBarTop * s;
    const float editorRight = editorLeft + kEditorWidth * s, editorBottom = editorTop + kEditorHeight * s;
    // The first pixel outside the editor's box (and below the host's rows) that is not the
    // editor's background; -1, -1 when there is none.
    const auto firstSurroundPixel = [&](float left, float top, float right, float bottom) {
        for (int y = hostRows; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool inside = float(x) >= left && float(x) < right && float(y) >= top && float(y) < bottom;
                if (!inside && rgbAt(x, y) != kBackground) return std::pair(x, y);
            }
        return std::pair(-1, -1);
    };
    char text[160];
    if (std::fabs(barHeight - kBarHeight * s) > kSlack) {
        std::snprintf(text, sizeof text, "cut off: the bar is %.1f x %.1f, not of one scale", double(barWidth),
                      double(barHeight));
        seen.fault = ClickEditorSeen::Fault::CutOff;
    } else if (editorLeft < -kSlack || editorTop < -kSlack || editorRight > float(width) + kSlack ||
               editorBottom > float(height) + kSlack) {
        std::snprintf(text, sizeof text, "cut off: the editor at %.0f,%.0f..%.0f,%.0f in a picture of %d x %d",
                      double(editorLeft), double(editorTop), double(editorRight), double(editorBottom), width, height);
        seen.fault = ClickEditorSeen::Fault::CutOff;
    } else if (const auto [x, y] = firstSurroundPixel(editorLeft - kSlack, editorTop - kSlack, editorRight + kSlack,
                                                      editorBottom + kSlack);
               x >= 0) {
        std::snprintf(text, sizeof text, "the surround at %d,%d is #%06x, not the background, in a picture of %d x %d", x,
                      y, unsigned(rgbAt(x, y)), width, height);
        seen.fault = ClickEditorSeen::Fault::Foreign;
    } else {
        seen.whole = true;
        seen.fault = ClickEditorSeen::Fault::None;
        std::snprintf(text, sizeof text, "whole at %.3f", double(s));
    }
    seen.what = text;
    return seen;
}

}  // namespace kmtest
