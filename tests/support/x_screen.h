// The screen as a person (or a window manager) sees it, read with a connection of the test's own:
// where a window lies, the window it is kept above (WM_TRANSIENT_FOR), and the screen's pixels as
// a PNG for a person to look at. The windows asked about must be there. Xlib stays inside the
// source file.
#pragma once

#include <filesystem>

namespace kmtest {

struct ScreenArea {
    int x = 0, y = 0, width = 0, height = 0;
    double middleX() const { return x + width / 2.0; }
    double middleY() const { return y + height / 2.0; }
};

// Where `window` lies on the screen; all zero when there is no such window.
ScreenArea windowArea(unsigned long window);
// The window that `window` names as its WM_TRANSIENT_FOR; 0 when none.
unsigned long transientFor(unsigned long window);
// The screen's pixels in `area`, written as a PNG to `path`; false when they cannot be read.
bool saveScreen(const ScreenArea& area, const std::filesystem::path& path);

}  // namespace kmtest
