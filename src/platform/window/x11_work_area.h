// Where on the screen a window may grow: the work area (the screen less the panels and docks a
// window manager keeps clear, _NET_WORKAREA of the current desktop) of the monitor that holds most
// of the window (RandR's monitors), or the whole screen where the server names no monitors and no
// manager runs. Private to src/platform/window.
#pragma once

#include "platform/window/x11_connection.h"

namespace platform {

// A rectangle of the screen, in its pixels; right and bottom excluded.
struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    ScreenRect meet(const ScreenRect& o) const;
};

// The work area of the monitor that holds most of `window` (a top-level window's rectangle on the
// screen, its manager's frame included); a window on no monitor takes the first.
ScreenRect workAreaHolding(const X11Connection& x, const ScreenRect& window);

}  // namespace platform
