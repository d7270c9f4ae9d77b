#include "platform/window/x11_corner_cover.h"

#include <X11/extensions/shape.h>

#include <algorithm>

namespace platform {

void X11CornerCover::place(Window top, Window area, unsigned long background) {
    remove();
    Display* d = x_.display;
    XErrorTrap trap(d);  // the host's windows may go meanwhile
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XShapeQueryExtension(d, &event, &error) || !XShapeQueryVersion(d, &major, &minor)) return;
    XWindowAttributes topIs{}, areaIs{};
    Window child = 0;
    if (!XGetWindowAttributes(d, top, &topIs) || !XGetWindowAttributes(d, area, &areaIs) ||
        !XTranslateCoordinates(d, area, top, 0, 0, &areaLeft_, &areaTop_, &child))
        return;
    // Where the area reaches the top-level window's edge the cover goes as far as that window may
    // grow (it clips the cover); where the host shows its own beyond the area, only as far as the
    // area will reach.
    const int screen = DefaultScreen(d);
    boundedWidth_ = topIs.width > areaLeft_ + areaIs.width ? areaIs.width : 0;
    boundedHeight_ = topIs.height > areaTop_ + areaIs.height ? areaIs.height : 0;
    width_ = boundedWidth_ > 0 ? boundedWidth_ : DisplayWidth(d, screen);
    height_ = boundedHeight_ > 0 ? boundedHeight_ : DisplayHeight(d, screen);
    XSetWindowAttributes attributes{};
    // Opaque in a window of 32 bits (an ARGB visual), as in one of 24.
    attributes.background_pixel = background | (topIs.depth == 32 ? 0xFF000000UL : 0UL);
    cover_ = XCreateWindow(d, top, areaLeft_, areaTop_, unsigned(width_), unsigned(height_), 0, CopyFromParent,
                           InputOutput, CopyFromParent, CWBackPixel, &attributes);
    // At first it leaves out the whole area: nothing changes on the screen as it comes.
    hole_ = {0, 0, areaIs.width, areaIs.height};
    if (major > 1 || minor >= 1) XShapeCombineRectangles(d, cover_, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    shape();
    XMapRaised(d, cover_);
    if (trap.failed()) remove();
}

void X11CornerCover::leaveOut(int left, int top, int width, int height, bool also) {
    if (cover_ == 0) return;
    Hole hole{left, top, left + width, top + height};
    if (also)
        hole = {std::min(hole.left, hole_.left), std::min(hole.top, hole_.top), std::max(hole.right, hole_.right),
                std::max(hole.bottom, hole_.bottom)};
    if (hole.left == hole_.left && hole.top == hole_.top && hole.right == hole_.right && hole.bottom == hole_.bottom)
        return;
    hole_ = hole;
    shape();
}

void X11CornerCover::reach(int width, int height) {
    if (cover_ == 0 || (boundedWidth_ == 0 && boundedHeight_ == 0)) return;
    const int w = boundedWidth_ > 0 ? std::max(boundedWidth_, width) : width_;
    const int h = boundedHeight_ > 0 ? std::max(boundedHeight_, height) : height_;
    if (w == width_ && h == height_) return;
    width_ = w, height_ = h;
    XErrorTrap trap(x_.display);
    XResizeWindow(x_.display, cover_, unsigned(width_), unsigned(height_));
    shape();
}

void X11CornerCover::remove() {
    if (cover_ == 0) return;
    {
        XErrorTrap trap(x_.display);  // gone already with the host's window
        XDestroyWindow(x_.display, cover_);
    }
    cover_ = 0;
}

void X11CornerCover::shape() {
    // The cover less the hole, set in one request: never for a moment over the frame.
    PixelArea bands[4];
    const int count = bandsAround(width_, height_, hole(), bands);
    XRectangle rectangles[4];
    for (int i = 0; i < count; ++i)
        rectangles[i] = XRectangle{static_cast<short>(bands[i].left), static_cast<short>(bands[i].top),
                                   static_cast<unsigned short>(bands[i].width), static_cast<unsigned short>(bands[i].height)};
    XShapeCombineRectangles(x_.display, cover_, ShapeBounding, 0, 0, rectangles, count, ShapeSet, Unsorted);
    XFlush(x_.display);
}

}  // namespace platform
