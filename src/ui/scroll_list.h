// A list of equal rows scrolled inside a window (the part rows, the import and the Loop to kit
// lists): where a row lies, whether it shows, how far the list scrolls and where its thumb is.
// The scroll itself stays with its panel, which clamps it every frame.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/gfx/geometry.h"

namespace kmui {

struct ScrollList {
    platform::Rect window;
    float rowHeight = 0.0f;
    float content = 0.0f;  // the height of all rows

    bool overflows() const { return content > window.height(); }
    float maxScroll() const { return std::max(content - window.height(), 0.0f); }
    float clamped(float scroll) const { return std::clamp(scroll, 0.0f, maxScroll()); }
    float rowTop(std::size_t index, float scroll) const { return window.top + rowHeight * float(index) - scroll; }
    // A row whose top is at `y` reaches into the window; one that only touches an edge counts.
    bool shows(float y) const { return y + rowHeight >= window.top && y <= window.bottom; }
    // The first row that can show at `scroll`: the rows above it are out of view.
    std::size_t firstShown(float scroll) const {
        return std::size_t(std::max(0.0f, std::floor((scroll - rowHeight) / rowHeight)));
    }
    // The scroll bar's thumb between `left` and `right`, the window tall, at least `minHeight`;
    // only while the list overflows.
    platform::Rect thumb(float scroll, float left, float right, float minHeight) const {
        const float h = window.height();
        const float size = std::max(h * h / content, minHeight);
        const float top = window.top + scroll / (content - h) * (h - size);
        return {left, top, right, top + size};
    }
};

}  // namespace kmui
