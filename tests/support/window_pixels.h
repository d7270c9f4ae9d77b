// Reading the real window back in window tests (header only: it needs the window library).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window/x11_window.h"

namespace kmtest {

// The window's pixel at an editor point (the window is at the editor's own size), as RGB;
// 0xFFFFFFFF when it cannot be read.
inline std::uint32_t windowPixel(platform::X11Window& window, int x, int y) {
    std::vector<std::uint8_t> bgra;
    int width = 0;
    int height = 0;
    if (!window.capture(bgra, width, height) || x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFFu;
    const std::uint8_t* p = &bgra[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
    return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

}  // namespace kmtest
