// Where the editor's frame stands in the part of its window that shows: the surface kept within
// the size limits and centred in that part, the editor scaled uniformly into the surface and
// centred on its background (decision D57). One rule for the window's thread, which lays out
// frames, and for the frame keeper, which shows the last one in the place of the next. Private to
// src/platform/window.
#pragma once

#include <algorithm>
#include <cmath>

namespace platform {

// A rectangle of a window, in its pixels.
struct PixelArea {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const PixelArea&) const = default;
};

// The editor's own space and the pixel sizes its surface keeps within.
struct FrameLimits {
    float baseWidth = 1280.0f, baseHeight = 760.0f;
    int minWidth = 1280, minHeight = 760, maxWidth = 1280, maxHeight = 760;
    bool operator==(const FrameLimits&) const = default;
};

// The surface in the window, and the editor in the surface.
struct FramePlace {
    PixelArea surface;
    float scale = 1.0f, offsetX = 0.0f, offsetY = 0.0f;
    bool operator==(const FramePlace&) const = default;
    // The editor's top left in the window.
    float editorLeft() const { return float(surface.left) + offsetX; }
    float editorTop() const { return float(surface.top) + offsetY; }
};

// Up to four bands that cover `width` x `height` less the rectangle `hole` (clipped to it): above
// it, below it, left and right of it; returns how many.
inline int bandsAround(int width, int height, const PixelArea& hole, PixelArea (&bands)[4]) {
    const int left = std::clamp(hole.left, 0, width), right = std::clamp(hole.left + hole.width, left, width);
    const int top = std::clamp(hole.top, 0, height), bottom = std::clamp(hole.top + hole.height, top, height);
    int count = 0;
    if (top > 0) bands[count++] = {0, 0, width, top};
    if (bottom < height) bands[count++] = {0, bottom, width, height - bottom};
    if (left > 0 && bottom > top) bands[count++] = {0, top, left, bottom - top};
    if (right < width && bottom > top) bands[count++] = {right, top, width - right, bottom - top};
    return count;
}

// The part of the editor's window that a host's window of `hostWidth` x `hostHeight` shows, the
// editor's window standing at (`x`, `y`) in it with a size of `width` x `height`: all of it when
// none shows (or no host holds it), and no more than `mostWidth` x `mostHeight` where that is not 0.
inline PixelArea shownPart(int x, int y, int width, int height, int hostWidth, int hostHeight, int mostWidth = 0,
                           int mostHeight = 0) {
    const int left = std::max(0, -x), top = std::max(0, -y);
    int right = std::min(width, hostWidth - x), bottom = std::min(height, hostHeight - y);
    if (right <= left || bottom <= top) return {0, 0, width, height};
    if (mostWidth > 0) right = std::min(right, left + mostWidth);
    if (mostHeight > 0) bottom = std::min(bottom, top + mostHeight);
    return {left, top, right - left, bottom - top};
}

// A window larger than the largest surface shows the editor at its largest, centred; one smaller
// than the smallest cuts it.
inline FramePlace placeFrame(const FrameLimits& limits, const PixelArea& shown) {
    const int w = std::clamp(shown.width, limits.minWidth, std::max(limits.minWidth, limits.maxWidth));
    const int h = std::clamp(shown.height, limits.minHeight, std::max(limits.minHeight, limits.maxHeight));
    FramePlace place;
    place.surface = {shown.left + (shown.width - w) / 2, shown.top + (shown.height - h) / 2, w, h};
    place.scale = std::min(float(w) / limits.baseWidth, float(h) / limits.baseHeight);
    place.offsetX = std::floor((float(w) - limits.baseWidth * place.scale) / 2.0f);
    place.offsetY = std::floor((float(h) - limits.baseHeight * place.scale) / 2.0f);
    return place;
}

}  // namespace platform
