#include "support/x_screen.h"

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/gfx/png_file.h"
#include "support/poll.h"

// Xlib's headers come last: they define KeyPress and None as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kmtest {

namespace {

// A connection for one look. The window asked about must be there: Xlib's own handler ends the
// test at a window that is not (a handler of the test's own would stand in for a trap of the
// window under test).
class Look {
public:
    Look() : display_(XOpenDisplay(nullptr)) {}
    ~Look() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    Look(const Look&) = delete;
    Look& operator=(const Look&) = delete;
    Display* display() const { return display_; }

private:
    Display* display_;
};

}  // namespace

ScreenArea windowArea(unsigned long window) {
    const Look look;
    Display* d = look.display();
    XWindowAttributes a{};
    ScreenArea area;
    Window child = 0;
    if (d == nullptr || !XGetWindowAttributes(d, Window(window), &a) ||
        !XTranslateCoordinates(d, Window(window), DefaultRootWindow(d), 0, 0, &area.x, &area.y, &child))
        return {};
    area.width = a.width;
    area.height = a.height;
    return area;
}

std::optional<ScreenArea> frameArea(unsigned long window) {
    ScreenArea area = windowArea(window);
    const Look look;
    Display* d = look.display();
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (d == nullptr ||
        XGetWindowProperty(d, Window(window), XInternAtom(d, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL,
                           &type, &format, &items, &after, &data) != Success)
        return std::nullopt;
    std::optional<ScreenArea> framed;
    if (data != nullptr && format == 32 && items == 4) {
        const long* sides = reinterpret_cast<const long*>(data);  // left, right, top, bottom
        area.x -= int(sides[0]);
        area.y -= int(sides[2]);
        area.width += int(sides[0] + sides[1]);
        area.height += int(sides[2] + sides[3]);
        framed = area;
    }
    if (data != nullptr) XFree(data);
    return framed;
}

namespace {

// Whether a manager frames a probe window of connection `d`, mapped again each second.
bool framesProbe(Display* d, double seconds) {
    const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 100, 100, 0, 0, 0);
    bool framed = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!framed && std::chrono::steady_clock::now() < until) {
        XUnmapWindow(d, probe);
        XMapWindow(d, probe);
        XSync(d, False);
        framed = holdsWithin([&] { return frameArea(probe).has_value(); }, 1.0);
    }
    XDestroyWindow(d, probe);
    XSync(d, False);
    return framed;
}

}  // namespace

bool windowManagerFrames(double seconds) {
    // The probe's connection stays open for the process: a connection that closes frees its
    // windows' ids for the next client, and openbox takes that client's first window for the
    // probe it still remembers (and gives it the probe's size).
    static Display* const d = XOpenDisplay(nullptr);
    return d != nullptr && framesProbe(d, seconds);
}

ManagerOnOwnServer::ManagerOnOwnServer() : display_(XOpenDisplay(nullptr)) {}

ManagerOnOwnServer::~ManagerOnOwnServer() {
    if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

bool ManagerOnOwnServer::frames(double seconds) {
    return display_ != nullptr && framesProbe(static_cast<Display*>(display_), seconds);
}

unsigned long transientFor(unsigned long window) {
    const Look look;
    Window over = 0;
    if (look.display() == nullptr || !XGetTransientForHint(look.display(), Window(window), &over)) return 0;
    return over;
}

bool saveScreen(const ScreenArea& area, const std::filesystem::path& path) {
    const Look look;
    Display* d = look.display();
    if (d == nullptr || area.width <= 0 || area.height <= 0) return false;
    XImage* image = XGetImage(d, DefaultRootWindow(d), area.x, area.y, unsigned(area.width), unsigned(area.height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    std::vector<std::uint8_t> bgra(std::size_t(area.width) * std::size_t(area.height) * 4, 255);
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            std::uint8_t* o = &bgra[(std::size_t(y) * std::size_t(area.width) + std::size_t(x)) * 4];
            o[0] = std::uint8_t(p), o[1] = std::uint8_t(p >> 8), o[2] = std::uint8_t(p >> 16);
        }
    XDestroyImage(image);
    std::filesystem::create_directories(path.parent_path());
    return platform::writePng(path, area.width, area.height, bgra.data());
}

bool pointerFree() {
    const Look look;
    Display* d = look.display();
    if (d == nullptr) return false;
    const bool free = XGrabPointer(d, DefaultRootWindow(d), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                                   None, CurrentTime) == GrabSuccess;
    if (free) XUngrabPointer(d, CurrentTime);
    XSync(d, False);
    return free;
}

}  // namespace kmtest
