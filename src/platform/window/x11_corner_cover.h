// While the editor's corner sizes a host's top-level window, the host's windows trail the size
// asked: a GTK host paints its own colours in what its top-level window uncovers (whatever X
// background that window has), and its socket shows its own beside a plug that has not followed.
// The cover is a window of the editor's own in the host's top-level window, above the host's
// windows there, in the editor's background and shaped to leave out the editor's frame: beside the
// frame nothing but the editor's background shows, and nothing of the host's windows is changed
// (once the cover goes they are as they were). It takes no input: a click falls through to
// whatever lies under it. Without the X server's shape extension there is none. Private to
// src/platform/window.
#pragma once

#include "platform/window/frame_place.h"
#include "platform/window/x11_connection.h"

namespace platform {

class X11CornerCover {
public:
    explicit X11CornerCover(const X11Connection& x) : x_(x) {}
    ~X11CornerCover() { remove(); }
    X11CornerCover(const X11CornerCover&) = delete;
    X11CornerCover& operator=(const X11CornerCover&) = delete;

    bool up() const { return cover_ != 0; }
    // What it leaves out, in the pixels of the host's area.
    PixelArea hole() const { return {hole_.left, hole_.top, hole_.right - hole_.left, hole_.bottom - hole_.top}; }
    // Covers, in the host's top-level window `top`, what the host shows of its window `area` (that
    // holds the editor) and beyond it as far as the top-level window's edges that touch it, in
    // `background` (0xRRGGBB); at first over nothing but the editor's window.
    void place(Window top, Window area, unsigned long background);
    // Leaves out the rectangle `left`, `top`, `width` x `height` of the host's area (where the
    // editor's frame is) and covers the rest; with `also`, what it left out before too. Under the
    // caller's error trap.
    void leaveOut(int left, int top, int width, int height, bool also = false);
    // The size the editor asked for its host's window: where the host shows something of its own
    // right of or below its area, the cover reaches that far and no further.
    void reach(int width, int height);
    void remove();

private:
    struct Hole {
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    void shape();

    const X11Connection& x_;
    Window cover_ = 0;
    int areaLeft_ = 0, areaTop_ = 0;  // the host's area's place in its top-level window
    // The area's width and height where the host shows something of its own beyond it (0: the
    // area reaches the top-level window's edge there).
    int boundedWidth_ = 0, boundedHeight_ = 0;
    int width_ = 0, height_ = 0;  // the cover's
    Hole hole_;  // in the cover's pixels
};

}  // namespace platform
