// Watches a host's window that holds the test instrument's editor, as a person looking at the
// screen would: its pixels are read every 40 ms (or every <ms>) until the stop file exists (at most
// two minutes), and each picture must show the whole editor with nothing but its background around
// it (click_editor_seen.h) below the host's own rows at the top (its menu bar).
// Usage: km_editor_watch <window id> <stop file> <picture of the first fault (png)> [<host's rows> [<ms>]]
// Prints "watched N pictures, M not whole", how many of those were cut off, plain background or
// showed colours beside the editor that are not its own, and then the first that was not whole,
// and writes its picture; exits 0 when every picture was whole, 1 otherwise, 2 on bad arguments.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/click_synth/click_editor_seen.h"
#include "platform/gfx/png_file.h"

// Xlib last: its macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// A window that is resized or partly off the screen meanwhile refuses its pixels (BadMatch): that
// picture is left out.
int ignoreError(Display*, XErrorEvent*) { return 0; }

bool picture(Display* display, Window window, std::vector<std::uint8_t>& bgra, int& width, int& height) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display, window, &a)) return false;
    // Under a window manager, only what its frame shows (the window may outgrow the frame for a
    // moment while the manager sizes them, and the part outside has no pixels to read).
    Window root = 0, frame = 0, *children = nullptr;
    unsigned count = 0;
    XWindowAttributes around{};
    if (XQueryTree(display, window, &root, &frame, &children, &count) && frame != root &&
        XGetWindowAttributes(display, frame, &around))
        a.width = std::min(a.width, around.width - a.x), a.height = std::min(a.height, around.height - a.y);
    if (children != nullptr) XFree(children);
    if (a.width <= 0 || a.height <= 0) return false;
    XImage* image = XGetImage(display, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    width = a.width, height = a.height;
    bgra.assign(std::size_t(width) * std::size_t(height) * 4, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            std::uint8_t* o = &bgra[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            o[0] = std::uint8_t(p), o[1] = std::uint8_t(p >> 8), o[2] = std::uint8_t(p >> 16), o[3] = 255;
        }
    XDestroyImage(image);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 6) {
        std::fprintf(stderr, "usage: km_editor_watch <window id> <stop file> <png> [<host's rows> [<ms>]]\n");
        return 2;
    }
    const Window window = Window(std::strtoul(argv[1], nullptr, 0));
    const int hostRows = argc >= 5 ? std::atoi(argv[4]) : 0;
    const int every = argc == 6 ? std::max(1, std::atoi(argv[5])) : 40;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || window == 0) {
        std::fprintf(stderr, "km_editor_watch: no X display or no window\n");
        return 2;
    }
    XSetErrorHandler(ignoreError);
    int pictures = 0, faults = 0, cutOff = 0, background = 0, foreign = 0;
    std::string first;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    std::vector<std::uint8_t> bgra;
    while (access(argv[2], F_OK) != 0 && std::chrono::steady_clock::now() < until) {
        int width = 0, height = 0;
        if (picture(display, window, bgra, width, height)) {
            ++pictures;
            const kmtest::ClickEditorSeen seen = kmtest::seeClickEditor(bgra.data(), width, height, hostRows);
            using Fault = kmtest::ClickEditorSeen::Fault;
            cutOff += seen.fault == Fault::CutOff;
            background += seen.fault == Fault::Background;
            foreign += seen.fault == Fault::Foreign;
            if (!seen.whole && faults++ == 0) {
                first = "picture " + std::to_string(pictures) + ", " + std::to_string(width) + "x" +
                        std::to_string(height) + ": " + seen.what;
                platform::writePng(argv[3], width, height, bgra.data(), nullptr);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(every));
    }
    std::printf("watched %d pictures, %d not whole\n", pictures, faults);
    std::printf("%d cut off, %d background, %d with colours beside the editor not its own\n", cutOff, background,
                foreign);
    if (!first.empty()) std::printf("the first not whole: %s\n", first.c_str());
    XCloseDisplay(display);
    return faults == 0 && pictures > 0 ? 0 : 1;
}
