// The LV2 editor of the test instrument, opened in this process on a parent window of an Xvfb of the
// tests' own, beside the plug-in instance that lilv made (the editor comes from the same module):
// why the plug-in cannot play reaches the host's log; the editor asks the host for a size
// (ui:resize) only when it chooses one itself, never in answer to a size the host gave it, and it
// never lays out larger than the host's window, its corner held or let go, whether the host's
// window follows the corner or not.
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "lv2_host.h"
#include "platform/click_synth/click_editor_seen.h"
#include "platform/gfx/png_file.h"
#include "platform/click_synth/click_synth.h"
#include "platform/lv2/lv2_wrapper.h"
#include "support/build_tree.h"
#include "support/poll.h"
#include "support/run_program.h"
#include "support/xvfb_display.h"

// Xlib last: its macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

namespace {

using kmtest::ClickSynth;

// Why the plug-in cannot play reaches the host's log through the wrapper, while the editor is open
// and after it closed.
TEST(Lv2Editor, WhyThePluginCannotPlayReachesTheHostsLogWithTheEditorOpenAndClosed) {
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    kmhost::Lv2Host host;
    std::string message;
    ASSERT_TRUE(host.load(KM_TEST_CLICK_BUNDLE, message)) << message;
    ASSERT_TRUE(host.instantiate(ClickSynth::kUri, 48000.0, 512, message)) << message;
    auto* synth = static_cast<ClickSynth*>(platform::lv2PluginOf(host.handle()));
    ASSERT_NE(synth, nullptr);
    const auto say = [&](const std::string& reason) {
        auto lock = synth->lockUi();
        synth->setReadiness(platform::Readiness::Unable, reason);
    };

    void* module = dlopen((std::string(KM_TEST_CLICK_BUNDLE) + "/km_test_click.so").c_str(), RTLD_NOW);
    ASSERT_NE(module, nullptr) << dlerror();
    const auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(module, "lv2ui_descriptor"));
    ASSERT_NE(entry, nullptr);
    const LV2UI_Descriptor* ui = entry(0);
    ASSERT_NE(ui, nullptr);

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 600, 0, 0, 0);
    XSync(display, False);
    LV2_URID_Map map{&host, [](LV2_URID_Map_Handle handle, const char* uri) {
                         return static_cast<kmhost::Lv2Host*>(handle)->mapUri(uri);
                     }};
    const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(parent)};
    const LV2_Feature accessFeature{LV2_INSTANCE_ACCESS_URI, host.handle()};
    const LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature* features[] = {&parentFeature, &accessFeature, &mapFeature, nullptr};
    LV2UI_Widget widget = nullptr;
    const auto write = [](LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {};
    LV2UI_Handle editor = ui->instantiate(ui, ClickSynth::kUri, KM_TEST_CLICK_BUNDLE, write, nullptr, &widget, features);
    ASSERT_NE(editor, nullptr);

    say("no clicks while the editor is open");
    EXPECT_FALSE(host.waitUntilReady(0, message));
    EXPECT_EQ(message, "the plug-in cannot play: Click Synth: no clicks while the editor is open");

    ui->cleanup(editor);
    say("no clicks after the editor closed");
    EXPECT_FALSE(host.waitUntilReady(0, message));
    EXPECT_EQ(message, "the plug-in cannot play: Click Synth: no clicks after the editor closed");

    XDestroyWindow(display, parent);
    XCloseDisplay(display);
    dlclose(module);
}

using Size = std::pair<int, int>;

// How a host holds the editor. Each holds it in a window of its own (the editor's parent) below a
// bar of kBarHeight pixels in a top-level window.
enum class Holder {
    Follows,  // its window follows its top-level window's size (jalv.gtk3, Ardour)
    Keeps,    // its window keeps its size, whatever is asked (ui:resize ignored)
    Centres,  // keeps it, and on ui:resize sizes the editor's window by its size hints and centres
              // it, as suil's wrappers do
    Wraps,    // follows, and at every size its window takes (and on ui:resize) sizes the editor's
              // window by its size hints and centres it, as suil's wrappers do in jalv and Ardour
    WidthFirst,  // follows, its width one turn before its height
};

// How the host's own windows draw and follow.
enum class Toolkit {
    Plain,  // they show their X background, and the editor's parent follows the top-level window in
            // the turn that hears of its size
    Gtk,    // as GTK's do: the top-level window paints its own grey in what it uncovers (in its
            // turn, whatever its X background), and holds the editor's parent (a plug) in a socket
            // of its own black; the socket follows the top-level window one turn after the turn
            // that hears of its size, and the plug follows the socket one turn later
};

// A kind of host, named for the failure messages and pictures.
struct HostKind {
    Holder holder;
    Toolkit toolkit;
    const char* name;
};

// A host's side of the editor: the click synth's editor held as `Holder` says, with ui:resize
// recorded and the host's events and the editor's idle run by the test.
class HostedEditor {
public:
    static constexpr int kBarHeight = 40;
    // Sizes the editor asked for, in order.
    std::vector<Size> asked;

    // `managed`: a window manager of the host's own applies what clients ask of its top-level
    // window in the host's turn, as a real one does some time later (the editor's ask to size it
    // is redirected), rather than the X server at once.
    explicit HostedEditor(Holder holder = Holder::Follows, bool managed = false, Toolkit toolkit = Toolkit::Plain)
        : holder_(holder), managed_(managed), toolkit_(toolkit) {}
    // Before open(): the host shows widgets of its own right of and below the editor's window
    // (`right` and `bottom` pixels wide), which keep to its top-level window's edges.
    void widgetsBeside(int right, int bottom) { right_ = right, bottom_ = bottom; }
    // Before open(): the host's top-level window is 32-bit, with an alpha channel (an ARGB visual);
    // the window that holds the editor is of the screen's own depth.
    void argbTop() { argb_ = true; }
    // Before open(): a window manager's frame around the host's top-level window (a title bar of
    // `title` pixels and borders of `border`), said as _NET_FRAME_EXTENTS; the top-level window
    // stands inside it at (`border`, `title`).
    void framed(int title, int border) { title_ = title, border_ = border; }
    // The grey a GTK host paints its windows in (Ardour's), its X background too.
    static constexpr unsigned long kGtkGrey = 0x3d3d3d;

    bool open(std::string& why) {
        if (!host_.load(KM_TEST_CLICK_BUNDLE, why) || !host_.instantiate(ClickSynth::kUri, 48000.0, 512, why)) return false;
        module_ = dlopen((std::string(KM_TEST_CLICK_BUNDLE) + "/km_test_click.so").c_str(), RTLD_NOW);
        const auto entry = module_ ? reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(module_, "lv2ui_descriptor")) : nullptr;
        ui_ = entry ? entry(0) : nullptr;
        display_ = XOpenDisplay(nullptr);
        if (ui_ == nullptr || display_ == nullptr) {
            why = "no editor module or no display";
            return false;
        }
        const bool gtk = toolkit_ == Toolkit::Gtk;
        const Window root = DefaultRootWindow(display_);
        const unsigned topWidth = 1280 + unsigned(right_), topHeight = 760 + kBarHeight + unsigned(bottom_);
        if (argb_) {
            XVisualInfo wanted{};
            wanted.screen = DefaultScreen(display_);
            wanted.depth = 32;
            wanted.c_class = TrueColor;
            int count = 0;
            XVisualInfo* found = XGetVisualInfo(display_, VisualScreenMask | VisualDepthMask | VisualClassMask, &wanted, &count);
            if (found == nullptr) {
                why = "the X server has no 32-bit visual";
                return false;
            }
            XSetWindowAttributes a{};
            a.colormap = XCreateColormap(display_, root, found->visual, AllocNone);
            a.border_pixel = 0;
            a.background_pixel = 0xFF000000UL | (gtk ? kGtkGrey : 0x303030UL);
            top = XCreateWindow(display_, root, border_, title_, topWidth, topHeight, 0, 32, InputOutput, found->visual,
                                CWColormap | CWBorderPixel | CWBackPixel, &a);
            XFree(found);
        } else {
            top = XCreateSimpleWindow(display_, root, border_, title_, topWidth, topHeight, 0, 0, gtk ? kGtkGrey : 0x303030);
        }
        XSelectInput(display_, top, StructureNotifyMask | (gtk ? ExposureMask : NoEventMask));
        // The windows inside are of the screen's own depth, whatever the top-level window's.
        const auto child = [&](Window in, int x, int y, unsigned width, unsigned height, unsigned long background) {
            XSetWindowAttributes a{};
            a.colormap = DefaultColormap(display_, DefaultScreen(display_));
            a.border_pixel = 0;
            a.background_pixel = background;
            return XCreateWindow(display_, in, x, y, width, height, 0, DefaultDepth(display_, DefaultScreen(display_)),
                                 InputOutput, DefaultVisual(display_, DefaultScreen(display_)),
                                 CWColormap | CWBorderPixel | CWBackPixel, &a);
        };
        if (gtk) {
            socket_ = child(top, 0, kBarHeight, 1280, 760, 0x000000);
            XMapWindow(display_, socket_);
        }
        parent = child(gtk ? socket_ : top, 0, gtk ? 0 : kBarHeight, 1280, 760, 0x202020);
        XMapWindow(display_, parent);
        if (right_ > 0) {
            rightWidgets_ = child(top, 1280, 0, unsigned(right_), topHeight, kWidgetColour);
            XMapWindow(display_, rightWidgets_);
        }
        if (bottom_ > 0) {
            bottomWidgets_ = child(top, 0, 760 + kBarHeight, 1280, unsigned(bottom_), kWidgetColour);
            XMapWindow(display_, bottomWidgets_);
        }
        if (title_ > 0 || border_ > 0) {
            const long extents[4] = {border_, border_, title_, border_};
            XChangeProperty(display_, top, XInternAtom(display_, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(extents), 4);
        }
        XMapWindow(display_, top);
        if (managed_) XSelectInput(display_, DefaultRootWindow(display_), SubstructureRedirectMask);
        XSync(display_, False);
        const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(parent)};
        const LV2_Feature accessFeature{LV2_INSTANCE_ACCESS_URI, host_.handle()};
        const LV2_Feature mapFeature{LV2_URID__map, &map_};
        const LV2_Feature resizeFeature{LV2_UI__resize, &resize_};
        const LV2_Feature* features[] = {&parentFeature, &accessFeature, &mapFeature, &resizeFeature, nullptr};
        LV2UI_Widget widget = nullptr;
        const auto write = [](LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {};
        editor_ = ui_->instantiate(ui_, ClickSynth::kUri, KM_TEST_CLICK_BUNDLE, write, nullptr, &widget, features);
        if (editor_ == nullptr) {
            why = "the editor did not open";
            return false;
        }
        window = reinterpret_cast<Window>(widget);
        idle_ = static_cast<const LV2UI_Idle_Interface*>(ui_->extension_data(LV2_UI__idleInterface));
        hostSide_ = static_cast<const LV2UI_Resize*>(ui_->extension_data(LV2_UI__resize));
        return idle_ != nullptr && hostSide_ != nullptr;
    }
    ~HostedEditor() {
        if (editor_ != nullptr) ui_->cleanup(editor_);
        if (display_ != nullptr) XCloseDisplay(display_);
        if (module_ != nullptr) dlclose(module_);
    }

    // One turn of the host's loop: its own window's events, then the editor's idle.
    void turn() {
        hostTurn();
        editorTurn();
    }
    void hostTurn() {
        // What the last turns left to lay out: the plug, then the socket, then a height that
        // follows its width.
        if (plugDue_) sizeArea(parent, *std::exchange(plugDue_, std::nullopt));
        if (socketDue_) {
            sizeArea(socket_, *socketDue_);
            plugDue_ = std::exchange(socketDue_, std::nullopt);
        }
        if (heightDue_) sizeArea(parent, *std::exchange(heightDue_, std::nullopt));
        while (XPending(display_) > 0) {
            XEvent e;
            XNextEvent(display_, &e);
            if (e.type == ConfigureRequest && maximised_ && e.xconfigurerequest.window == top) {
                // A maximised window keeps its size: the manager says so with a configure of its own.
                XEvent answer{};
                answer.xconfigure.type = ConfigureNotify;
                answer.xconfigure.event = answer.xconfigure.window = top;
                std::tie(answer.xconfigure.width, answer.xconfigure.height) = sizeOf(top);
                XSendEvent(display_, top, False, StructureNotifyMask, &answer);
                XFlush(display_);
            } else if (e.type == ConfigureRequest) {
                const XConfigureRequestEvent& r = e.xconfigurerequest;
                XWindowChanges changes{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
                XConfigureWindow(display_, r.window, unsigned(r.value_mask), &changes);
                XFlush(display_);
            }
            if (e.type == Expose && e.xexpose.window == top) {
                // GTK paints its own background, whatever the window's X background.
                XSetForeground(display_, DefaultGC(display_, DefaultScreen(display_)), kGtkGrey);
                XFillRectangle(display_, top, DefaultGC(display_, DefaultScreen(display_)), e.xexpose.x, e.xexpose.y,
                               unsigned(e.xexpose.width), unsigned(e.xexpose.height));
                XFlush(display_);
            }
            const bool follows = holder_ == Holder::Follows || holder_ == Holder::Wraps || holder_ == Holder::WidthFirst;
            if (e.type == ConfigureNotify && e.xconfigure.window == top) placeWidgets(e.xconfigure.width, e.xconfigure.height);
            if (e.type == ConfigureNotify && e.xconfigure.window == top && follows) {
                const Size area{std::max(1, e.xconfigure.width - right_),
                                std::max(1, e.xconfigure.height - kBarHeight - bottom_)};
                if (toolkit_ == Toolkit::Gtk) {
                    socketDue_ = area;
                } else if (holder_ == Holder::WidthFirst) {
                    sizeArea(parent, {area.first, sizeOf(parent).second});
                    heightDue_ = area;
                } else {
                    sizeArea(parent, area);
                }
            }
        }
    }
    void editorTurn() { idle_->idle(editor_); }
    // Turns until `done` holds; whether it did (within 10 s).
    bool turnUntil(const std::function<bool()>& done) {
        return kmtest::holdsWithin(
            [&] {
                turn();
                return done();
            },
            10.0);
    }
    // Turns until the editor's window is `width` x `height`; whether it got there.
    bool idleUntilSized(int width, int height) {
        return turnUntil([&] { return editorSize() == Size(width, height); });
    }
    void idleFor(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            turn();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    Size sizeOf(Window w) const {
        XWindowAttributes a{};
        XGetWindowAttributes(display_, w, &a);
        return {a.width, a.height};
    }
    Size editorSize() const { return sizeOf(window); }
    // The least size the editor's window names in its WM_NORMAL_HINTS.
    Size leastSize() const {
        XSizeHints hints{};
        long supplied = 0;
        XGetWMNormalHints(display_, window, &hints, &supplied);
        return (hints.flags & PMinSize) ? Size(hints.min_width, hints.min_height) : Size(0, 0);
    }
    // The host sizes its window, or tells the editor a size through the editor's ui:resize.
    void sizeHostWindow(int width, int height) {
        XResizeWindow(display_, parent, unsigned(width), unsigned(height));
        XSync(display_, False);
    }
    void tellSize(int width, int height) { hostSide_->ui_resize(editor_, width, height); }
    // The host (or a person at its edge) sizes its top-level window.
    void sizeTop(int width, int height) {
        XResizeWindow(display_, top, unsigned(width), unsigned(height));
        XSync(display_, False);
    }
    // The host's top-level window placed at (x, y) of the screen.
    void moveTop(int x, int y) {
        XMoveWindow(display_, top, x, y);
        XSync(display_, False);
    }
    // The host's window manager maximises its top-level window (_NET_WM_STATE): from then on it
    // keeps that window's size whatever a client asks.
    void maximise() {
        const long states[2] = {long(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
                                long(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_HORZ", False))};
        XChangeProperty(display_, top, XInternAtom(display_, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(states), 2);
        XSync(display_, False);
        maximised_ = true;
    }
    // The window manager maximises the top-level window into the work area `width` x `height` at
    // (`x`, `y`), its frame inside it, as a manager does: no smaller than the least size the host
    // names for it, which is the editor's (what its window's hints say) and the host's own around it.
    void maximiseInto(int x, int y, int width, int height) {
        maximise();
        const Size least = leastSize();
        const int topWidth = std::max(width - 2 * border_, least.first + right_);
        const int topHeight = std::max(height - title_ - border_, least.second + kBarHeight + bottom_);
        XMoveResizeWindow(display_, top, x + border_, y + title_, unsigned(topWidth), unsigned(topHeight));
        XSync(display_, False);
    }
    // The pixel at (`x`, `y`) of the host's top-level window as that window holds it, alpha
    // included where it has one (0xAARRGGBB).
    std::uint32_t topPixel(int x, int y) const {
        XImage* image = XGetImage(display_, top, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) return 0;
        const auto pixel = std::uint32_t(XGetPixel(image, 0, 0));
        XDestroyImage(image);
        return pixel;
    }
    // The level the editor's bar is set to (0 to 1).
    double level() {
        auto* synth = static_cast<ClickSynth*>(platform::lv2PluginOf(host_.handle()));
        auto lock = synth->lockUi();
        return synth->param(ClickSynth::kLevel)->value();
    }
    // Window `w` (the top-level window minimised, the host's window that holds the editor or the
    // editor's own) hidden, and shown again.
    void hide(Window w) {
        XUnmapWindow(display_, w);
        XSync(display_, False);
    }
    void show(Window w) {
        XMapWindow(display_, w);
        XSync(display_, False);
    }
    // Where window `w` stands on the screen.
    std::pair<int, int> onScreen(Window w) const {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return {x, y};
    }
    // The point of the screen 4 px inside the bottom-right corner of the host's window that holds
    // the editor: the corner resizer of an editor that fills it.
    std::pair<int, int> corner() const {
        const auto [x, y] = onScreen(parent);
        const auto [width, height] = sizeOf(parent);
        return {x + width - 4, y + height - 4};
    }
    // The windows in the host's top-level window, bottom first.
    std::vector<Window> windowsInTop() const {
        Window root = 0, up = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display_, top, &root, &up, &children, &count);
        std::vector<Window> windows(children, children + count);
        if (children != nullptr) XFree(children);
        return windows;
    }
    // The colour the X server fills the host's top-level window with where it is cleared (its X
    // background), shown in its bar: the bar painted another colour, then cleared. None, and the
    // bar keeps the colour it was painted.
    unsigned long topBackground() const {
        const int width = sizeOf(top).first;
        XSetForeground(display_, DefaultGC(display_, DefaultScreen(display_)), 0x123456);
        XFillRectangle(display_, top, DefaultGC(display_, DefaultScreen(display_)), 0, 0, unsigned(width), kBarHeight);
        XClearArea(display_, top, 0, 0, unsigned(width), kBarHeight, False);
        XSync(display_, False);
        int one = 1, alsoOne = 1;
        const std::vector<std::uint8_t> bgra = pixelsAt(top, one, alsoOne, width / 2, kBarHeight / 2);
        return bgra.empty() ? 0 : (unsigned long)bgra[2] << 16 | (unsigned long)bgra[1] << 8 | bgra[0];
    }
    // How bright the corner resizer of the editor shown in `seen` is (0 to 255, in the middle of its
    // triangle): lit while held, a little when hovered, hardly at all at rest.
    int cornerLight(const kmtest::ClickEditorSeen& seen) const {
        int width = 0, height = 0;
        const std::vector<std::uint8_t> bgra = pixelsShown(width, height);
        const float s = seen.scale;
        const int x = int(float(seen.left) - 80.0f * s + 1276.0f * s);
        const int y = int(float(seen.top) - 300.0f * s + 756.0f * s);
        if (bgra.empty() || x < 0 || y < 0 || x >= width || y >= height) return -1;
        return bgra[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4 + 2];
    }
    // A configure of the host's window that another client made up.
    void sendFalseConfigure(int width, int height) {
        XEvent e{};
        e.xconfigure.type = ConfigureNotify;
        e.xconfigure.event = parent;
        e.xconfigure.window = parent;
        e.xconfigure.width = width;
        e.xconfigure.height = height;
        XSendEvent(display_, parent, False, StructureNotifyMask, &e);
        XSync(display_, False);
    }

    // Where the host's window shows the editor's level bar (editor x 80 to 1200, y 300 to 360),
    // as a person sees it: the pixels that differ from the editor's background along the bar's
    // middle row and along the column at editor x 100 of the editor the window should show, whole
    // and centred at a uniform scale; and whether the window's corners show the editor's
    // background. Written as "bar X1..X2 x Y1..Y2, corners <yes|no>" for the failure messages.
    std::string levelBarShown(const std::string& screenshotName) const {
        int width = 0, height = 0;
        const std::vector<std::uint8_t> bgra = pixelsOf(parent, width, height);
        if (bgra.empty()) return "no pixels";
        const auto editorPixel = [&](int x, int y) {
            if (x < 0 || y < 0 || x >= width || y >= height) return false;
            const std::uint8_t* p = &bgra[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            return ((std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0]) != 0x0b0b0d;
        };
        const float s = std::min(float(width) / 1280.0f, float(height) / 760.0f);
        const int ox = int(std::floor((float(width) - 1280.0f * s) / 2.0f));
        const int oy = int(std::floor((float(height) - 760.0f * s) / 2.0f));
        const int row = oy + int(std::lround(330.0f * s)), column = ox + int(std::lround(100.0f * s));
        int left = -1, right = -1, top = -1, bottom = -1;
        for (int x = 0; x < width; ++x)
            if (editorPixel(x, row)) right = x, left = left < 0 ? x : left;
        for (int y = 0; y < height; ++y)
            if (editorPixel(column, y)) bottom = y, top = top < 0 ? y : top;
        const bool corners = !editorPixel(1, 1) && !editorPixel(width - 2, 1) && !editorPixel(1, height - 2);
        savePicture(screenshotName, bgra, width, height);
        return "bar " + std::to_string(left) + ".." + std::to_string(right) + " x " + std::to_string(top) + ".." +
               std::to_string(bottom) + ", corners " + (corners ? "yes" : "no");
    }
    // The pixels of the host's top-level window below its bar as they show on the screen: the
    // host's window that holds the editor, and beside it whatever the top-level window shows while
    // that trails its size.
    std::vector<std::uint8_t> pixelsShown(int& width, int& height) const {
        const auto [topWidth, topHeight] = sizeOf(top);
        width = topWidth - right_, height = topHeight - kBarHeight - bottom_;
        return pixelsAt(top, width, height, 0, kBarHeight);
    }
    // The pixels of window `w` as the X server holds them (BGRA); empty when unreadable.
    std::vector<std::uint8_t> pixelsOf(Window w, int& width, int& height) const {
        std::tie(width, height) = sizeOf(w);
        return pixelsAt(w, width, height);
    }
    // The pixels of `width` x `height` of window `w` from (`left`, `top`) as the screen shows them
    // (with whatever lies over it), no more than the screen holds (`width` and `height` then less).
    std::vector<std::uint8_t> pixelsAt(Window w, int& width, int& height, int left = 0, int top = 0) const {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, w, DefaultRootWindow(display_), left, top, &x, &y, &child);
        const int screen = DefaultScreen(display_);
        width = std::min(width, DisplayWidth(display_, screen) - x);
        height = std::min(height, DisplayHeight(display_, screen) - y);
        if (x < 0 || y < 0 || width <= 0 || height <= 0) return {};
        XImage* image =
            XGetImage(display_, DefaultRootWindow(display_), x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (image == nullptr) return {};
        std::vector<std::uint8_t> bgra(std::size_t(width) * std::size_t(height) * 4);
        const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;  // as Xvfb has it
        for (int y = 0; y < height; ++y) {
            std::uint8_t* o = &bgra[std::size_t(y) * std::size_t(width) * 4];
            if (direct) {
                std::memcpy(o, image->data + std::ptrdiff_t(y) * image->bytes_per_line, std::size_t(width) * 4);
                for (int x = 0; x < width; ++x) o[std::size_t(x) * 4 + 3] = 255;  // opaque in the pictures saved
                continue;
            }
            for (int x = 0; x < width; ++x, o += 4) {
                const unsigned long p = XGetPixel(image, x, y);
                o[0] = std::uint8_t(p), o[1] = std::uint8_t(p >> 8), o[2] = std::uint8_t(p >> 16), o[3] = 255;
            }
        }
        XDestroyImage(image);
        return bgra;
    }
    static void savePicture(const std::string& name, const std::vector<std::uint8_t>& bgra, int width, int height) {
        std::filesystem::create_directories(KM_TEST_SCREENSHOTS);
        platform::writePng(std::filesystem::path(KM_TEST_SCREENSHOTS) / (name + ".png"), width, height, bgra.data(),
                           nullptr);
    }
    // The scale at which the editor fills the part of its window that the host's window shows.
    float scaleOfShownPart() const {
        XSync(display_, False);
        Window root = 0;
        int x = 0, y = 0;
        unsigned w = 0, h = 0, border = 0, depth = 0;
        XGetGeometry(display_, window, &root, &x, &y, &w, &h, &border, &depth);
        const auto [roomWidth, roomHeight] = sizeOf(parent);
        const int shownWidth = std::min(x + int(w), roomWidth) - std::max(x, 0);
        const int shownHeight = std::min(y + int(h), roomHeight) - std::max(y, 0);
        return std::min(float(shownWidth) / 1280.0f, float(shownHeight) / 760.0f);
    }
    // The same description for the editor shown whole in a host's window of `width` x `height`.
    static std::string levelBarOfWholeEditor(int width, int height) {
        const float s = std::min(float(width) / 1280.0f, float(height) / 760.0f);
        const float ox = std::floor((float(width) - 1280.0f * s) / 2.0f);
        const float oy = std::floor((float(height) - 760.0f * s) / 2.0f);
        const auto at = [](float v) { return std::to_string(int(std::lround(v))); };
        return "bar " + at(ox + 80.0f * s) + ".." + at(ox + 1200.0f * s - 1.0f) + " x " + at(oy + 300.0f * s) + ".." +
               at(oy + 360.0f * s - 1.0f) + ", corners yes";
    }

    Window top = 0;     // the host's top-level window
    Window parent = 0;  // the host's window that holds the editor
    Window window = 0;  // the editor's

private:
    static int record(LV2UI_Feature_Handle handle, int width, int height) {
        auto* self = static_cast<HostedEditor*>(handle);
        self->asked.emplace_back(width, height);
        if (self->holder_ == Holder::Centres || self->holder_ == Holder::Wraps) self->sizeEditorByHints();
        return 0;
    }
    // What suil's wrappers do when the editor asks: its window takes the room the host has, kept
    // within the least and largest size its hints name, centred in that room.
    void sizeEditorByHints() {
        if (window == 0) return;  // asked while it opens: the host sizes it once it has it
        XSizeHints hints{};
        long supplied = 0;
        XGetWMNormalHints(display_, window, &hints, &supplied);
        auto [width, height] = sizeOf(parent);
        const auto [roomWidth, roomHeight] = sizeOf(parent);
        if (hints.flags & PMaxSize) width = std::min(width, hints.max_width), height = std::min(height, hints.max_height);
        if (hints.flags & PMinSize) width = std::max(width, hints.min_width), height = std::max(height, hints.min_height);
        XMoveResizeWindow(display_, window, (roomWidth - width) / 2, (roomHeight - height) / 2, unsigned(width),
                          unsigned(height));
        XFlush(display_);
    }

    // The host lays out its area: the window `w` takes `size` (the plug, the socket or the
    // editor's parent), and a wrapper sizes the editor's window by its hints.
    void sizeArea(Window w, Size size) {
        XResizeWindow(display_, w, unsigned(size.first), unsigned(size.second));
        if (holder_ == Holder::Wraps && w == parent) sizeEditorByHints();
        XFlush(display_);
    }

    // The host's own widgets beside the editor keep to its top-level window's right and bottom edges.
    void placeWidgets(int width, int height) {
        if (rightWidgets_ != 0) XMoveResizeWindow(display_, rightWidgets_, width - right_, 0, unsigned(right_), unsigned(height));
        if (bottomWidgets_ != 0)
            XMoveResizeWindow(display_, bottomWidgets_, 0, height - bottom_, unsigned(std::max(1, width - right_)),
                              unsigned(bottom_));
        XFlush(display_);
    }

    static constexpr unsigned long kWidgetColour = 0x5a7a20;
    Holder holder_;
    bool managed_;
    Toolkit toolkit_;
    int right_ = 0, bottom_ = 0, title_ = 0, border_ = 0;
    bool argb_ = false;
    Window rightWidgets_ = 0, bottomWidgets_ = 0;
    bool maximised_ = false;
    Window socket_ = 0;  // a GTK host's, between its top-level window and the editor's parent
    std::optional<Size> socketDue_, plugDue_, heightDue_;
    kmhost::Lv2Host host_;
    LV2_URID_Map map_{&host_, [](LV2_URID_Map_Handle handle, const char* uri) {
                          return static_cast<kmhost::Lv2Host*>(handle)->mapUri(uri);
                      }};
    LV2UI_Resize resize_{this, &HostedEditor::record};
    void* module_ = nullptr;
    const LV2UI_Descriptor* ui_ = nullptr;
    Display* display_ = nullptr;
    LV2UI_Handle editor_ = nullptr;
    const LV2UI_Idle_Interface* idle_ = nullptr;
    const LV2UI_Resize* hostSide_ = nullptr;
};

// jalv.gtk3 (suil) takes each ui:resize as its window's least size: an answer to the host's own
// size would keep its window from ever shrinking.
TEST(Lv2Editor, AsksTheHostForASizeOnlyWhenItChoosesOneAndNeverLaysOutLargerThanTheHostsWindow) {
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    HostedEditor editor;
    ASSERT_TRUE(editor.open(why)) << why;
    ASSERT_TRUE(editor.idleUntilSized(1280, 760));
    EXPECT_EQ(editor.asked, (std::vector<Size>{{1280, 760}})) << "its opening size";
    EXPECT_EQ(editor.leastSize(), Size(1280, 760)) << "the corner's least: the window's edge stops there too";

    // The host sizes its window and tells the editor sizes: the editor follows, within the
    // host's window, and asks for nothing.
    const struct {
        bool told;  // through the editor's ui:resize, else by sizing the host's window
        Size size, shown;
    } given[] = {{false, {1600, 950}, {1600, 950}}, {false, {2360, 1520}, {2360, 1520}}, {false, {1180, 760}, {1180, 760}},
                 {false, {2600, 1600}, {2360, 1520}}, {true, {1600, 950}, {1600, 950}},
                 {false, {1280, 760}, {1280, 760}}, {true, {2360, 1520}, {1280, 760}}};
    for (const auto& g : given) {
        SCOPED_TRACE(std::to_string(g.size.first) + "x" + std::to_string(g.size.second) + (g.told ? " told" : ""));
        if (g.told) editor.tellSize(g.size.first, g.size.second);
        else editor.sizeHostWindow(g.size.first, g.size.second);
        EXPECT_TRUE(editor.idleUntilSized(g.shown.first, g.shown.second));
        editor.idleFor(60);
        EXPECT_EQ(editor.editorSize(), g.shown);
    }
    // A size no screen has, made up by another client for the host's window of 1280 x 760.
    editor.sendFalseConfigure(65535, 65535);
    editor.idleFor(150);
    EXPECT_EQ(editor.editorSize(), Size(1280, 760));
    EXPECT_EQ(editor.asked.size(), 1u) << "asked in answer to a size it was given";
}

// The corner resizer is the editor's own choice of size: it asks the host (ui:resize) and sizes
// the host's top-level window by as much as a person drags it, as the window's edge would. Held
// and released, a person sees the whole editor at the size the host's window has: larger and
// smaller again where that window follows its top-level window, as it was where it keeps its size
// (a host that ignores ui:resize, or one that sizes the editor's window past its own room).
TEST(Lv2Editor, TheCornerSizesTheHostsWindowAndTheEditorShowsWholeAtTheSizeTheHostGives) {
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    const struct {
        Holder holder;
        const char* name;
        Size grown;  // the host's window once the corner was dragged 320 right
    } holders[] = {{Holder::Follows, "follows", {1600, 950}},
                   {Holder::Keeps, "keeps", {1280, 760}},
                   {Holder::Centres, "centres", {1280, 760}}};
    for (const auto& h : holders) {
        SCOPED_TRACE(std::string("a host whose window ") + h.name);
        HostedEditor editor(h.holder);
        ASSERT_TRUE(editor.open(why)) << why;
        ASSERT_TRUE(editor.idleUntilSized(1280, 760));
        const Size topAtFirst = editor.sizeOf(editor.top);
        const std::string id = std::to_string(editor.window);
        const auto shows = [&](Size area, const std::string& phase) {
            SCOPED_TRACE(phase);
            EXPECT_TRUE(editor.turnUntil([&] { return editor.sizeOf(editor.parent) == area; }));
            editor.idleFor(100);
            EXPECT_EQ(editor.sizeOf(editor.parent), area);
            EXPECT_EQ(editor.levelBarShown(std::string("lv2-corner-") + h.name + "-" + phase),
                      HostedEditor::levelBarOfWholeEditor(area.first, area.second));
        };

        // Grab the resizer 4 pixels inside the corner and drag 320 right and 10 down: the host's
        // top-level window is sized by as much, and the host hears the size once it is let go.
        kmtest::xdotool({"mousemove", "--window", id, "1276", "756", "mousedown", "1", "mousemove_relative", "--", "320", "10"});
        EXPECT_TRUE(editor.turnUntil([&] {
            return editor.sizeOf(editor.top) == Size(topAtFirst.first + 320, topAtFirst.second + 190);
        }));
        shows(h.grown, "held");
        EXPECT_EQ(editor.leastSize(), Size(1280, 760)) << "the least size is the editor's own while held";
        kmtest::xdotool({"mouseup", "1"});
        EXPECT_TRUE(editor.turnUntil([&] { return !editor.asked.empty() && editor.asked.back() == Size(1600, 950); }));
        shows(h.grown, "released");

        // Dragged back up and left as far as the editor's shape keeps (the larger of the two
        // movements counts): a window that follows is as it was at first.
        const std::string x = std::to_string(h.grown.first - 4), y = std::to_string(h.grown.second - 4);
        kmtest::xdotool({"mousemove", "--window", id, x, y, "mousedown", "1", "mousemove_relative", "--", "-320", "-190"});
        if (h.holder == Holder::Follows) {
            EXPECT_TRUE(editor.turnUntil([&] { return editor.sizeOf(editor.top) == topAtFirst; }));
        }
        shows({1280, 760}, "shrunk-held");
        kmtest::xdotool({"mouseup", "1"});
        shows({1280, 760}, "shrunk");
    }
}

// Frames of a hosted editor looked at as a person sees them, one at a time: each must be the whole
// editor with nothing but its background beside it and, once `sized`, at the scale of the part of
// its window that shows. The first that is not is told and its picture saved as `picture`.
struct FrameWatch {
    FrameWatch(HostedEditor& watched, std::string pictureName) : editor(watched), picture(std::move(pictureName)) {}
    HostedEditor& editor;
    std::string picture;
    int samples = 0, faults = 0;
    // What the frames showed: the whole editor, one cut off, plain background, colours beside the
    // editor that are not its own, the whole editor at another scale than its window shows.
    int whole = 0, cutOff = 0, background = 0, foreign = 0, misfit = 0;
    std::string firstFault;
    // The last frame seen.
    kmtest::ClickEditorSeen last;

    void look(const char* when, bool sized) {
        int width = 0, height = 0;
        const std::vector<std::uint8_t> bgra = editor.pixelsShown(width, height);
        ASSERT_FALSE(bgra.empty());
        judge(when, sized, bgra, width, height, kmtest::seeClickEditor(bgra.data(), width, height));
    }
    // Looks once the editor has had its moment after the host sized its windows: a host calls the
    // editor again only some time later (jalv.gtk3 and Ardour 30 times a second), and what shows
    // meanwhile is the editor's frame keeper's doing. The first whole frame (at `scale`, where one
    // is given) taken within a quarter of a second counts (a loaded machine may hold the keeper's
    // thread back), else the first taken after it.
    void lookKept(const char* when, float scale = 0.0f) {
        const auto from = std::chrono::steady_clock::now();
        for (;;) {
            // How long the editor had when this picture was taken (a slow build takes long to look).
            const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
            int width = 0, height = 0;
            const std::vector<std::uint8_t> bgra = editor.pixelsShown(width, height);
            ASSERT_FALSE(bgra.empty());
            const kmtest::ClickEditorSeen seen = kmtest::seeClickEditor(bgra.data(), width, height);
            if ((seen.whole && (scale == 0.0f || std::fabs(seen.scale - scale) < 0.01f)) || waited > 0.25) {
                judge(when, false, bgra, width, height, seen);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void judge(const char* when, bool sized, const std::vector<std::uint8_t>& bgra, int width, int height,
               const kmtest::ClickEditorSeen& seen) {
        last = seen;
        std::string fault = seen.whole ? std::string() : seen.what;
        const float shownScale = editor.scaleOfShownPart();
        using Fault = kmtest::ClickEditorSeen::Fault;
        cutOff += seen.fault == Fault::CutOff, background += seen.fault == Fault::Background;
        foreign += seen.fault == Fault::Foreign;
        if (fault.empty() && sized && std::fabs(seen.scale - shownScale) > 0.01f) {
            fault = seen.what + ", not " + std::to_string(shownScale) + " as its window shows";
            ++misfit;
        }
        ++samples;
        whole += fault.empty();
        if (fault.empty() || faults++ > 0) return;
        firstFault = std::string(when) + ", " + std::to_string(width) + "x" + std::to_string(height) + ": " + fault;
        HostedEditor::savePicture(picture, bgra, width, height);
    }
    // The counts, for the log and the failure message.
    std::string counts() const {
        return std::to_string(samples) + " frames: " + std::to_string(whole) + " whole, " + std::to_string(cutOff) +
               " cut off, " + std::to_string(background) + " background, " + std::to_string(foreign) +
               " with colours beside it not its own, " + std::to_string(misfit) + " not at its window's scale";
    }
    void report() const { std::printf("[ frames   ] %s: %s\n", picture.c_str(), counts().c_str()); }
};

// The corner dragged out and back in without a rest, as a person does: every frame on screen while
// it is held, after the host has sized its windows and after the editor's own round of events, is
// the whole editor, never cut off by a host's window that shrank before the editor's did, never
// background that a host's sizing of the editor's window left; held at rest and let go, it fills
// the part of its window that shows. Beside a frame that trails the host's window nothing shows
// but the editor's background: not the colour a GTK host paints its top-level window in, nor its
// socket's beside a plug that has not followed. With a host whose window follows its top-level
// window, with one that also sizes and centres the editor's window at every size of its own (as
// suil's wrappers do in jalv.gtk3 and Ardour), with both as GTK draws and lays them out, and with a
// host that shows widgets of its own right of and below the editor (the cover reaches as far as
// the editor asks, over what they showed there).
TEST(Lv2Editor, EveryFrameWhileTheCornerMovesWithoutRestIsTheWholeEditor) {
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    const HostKind hosts[] = {{Holder::Follows, Toolkit::Plain, "follows"},
                              {Holder::Wraps, Toolkit::Plain, "wraps"},
                              {Holder::Wraps, Toolkit::Gtk, "gtk-wraps"},
                              {Holder::Follows, Toolkit::Plain, "widgets-beside"}};
    for (const auto& [holder, toolkit, name] : hosts) {
        SCOPED_TRACE(std::string("a host whose window ") + name);
        HostedEditor editor(holder, false, toolkit);
        if (std::string(name) == "widgets-beside") editor.widgetsBeside(120, 30);
        ASSERT_TRUE(editor.open(why)) << why;
        ASSERT_TRUE(editor.idleUntilSized(1280, 760));
        editor.idleFor(100);
        const Size topAtFirst = editor.sizeOf(editor.top);
        FrameWatch watch(editor, std::string("lv2-corner-unrested-") + name);
        const auto look = [&](const char* when, bool sized) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            watch.look(when, sized);
        };
        // Held 4 pixels inside the corner; then 8 moves out and 12 back in, 100 ms apart, while the
        // host's loop turns and every frame is looked at. Each move waits for a round of looks since
        // the last, so a slow build (the sanitizers') looks at as many frames as a fast one.
        kmtest::xdotool({"mousemove", "--window", std::to_string(editor.window), "1276", "756", "mousedown", "1"});
        editor.idleFor(60);
        std::atomic<int> looked{0};
        std::atomic<bool> moved{false};
        std::thread person([&] {
            for (int i = 0; i < 20; ++i) {
                const bool out = i < 8;
                const int before = looked;
                kmtest::holdsWithin([&] { return looked > before; }, 10.0);
                kmtest::xdotool({"mousemove_relative", "--", std::to_string(out ? 40 : -40), std::to_string(out ? 24 : -24),
                                 "sleep", "0.1"});
            }
            moved = true;
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool grew = false;
        while (!moved && std::chrono::steady_clock::now() < until) {
            editor.hostTurn();
            look("after the host's turn", false);
            editor.editorTurn();
            look("after the editor's round", false);
            ++looked;  // after the host's and the editor's frames
            grew = grew || editor.sizeOf(editor.top).first > topAtFirst.first + 200;
        }
        person.join();
        editor.idleFor(100);
        look("held at rest", true);
        kmtest::xdotool({"mouseup", "1"});
        EXPECT_TRUE(editor.turnUntil([&] { return editor.sizeOf(editor.top) == topAtFirst; }));
        editor.idleFor(100);
        look("let go", true);
        EXPECT_TRUE(grew) << "the corner grew the host's window";
        watch.report();
        EXPECT_EQ(watch.faults, 0) << "of " << watch.counts() << "; the first " << watch.firstFault;
        EXPECT_GE(watch.samples, 16);
        EXPECT_EQ(editor.asked.back(), Size(1280, 760)) << "the host hears the size it was let go at";
    }
}

// A flick of the corner, as a person makes one: pressed, moved 320 px out (and then back in) in
// one stroke of 150 moves with no pause, and let go at once. Every frame on screen from the press
// to half a second after the release, after the host's turn and after the editor's round, is the
// whole editor with nothing but its background around it: the last frame stays until the new
// size's is drawn, never background, never laid out larger than the host's window that shows it,
// and the band beside a frame that trails that window is the editor's surround, never what the
// host's windows show there. The frame at the size let go at shows within two frames of the
// host's window that holds the editor reaching that size. With a host whose window follows its
// top-level window, one that also sizes and centres the editor's window (suil's wrappers in
// jalv.gtk3 and Ardour), one whose window takes its width a turn before its height, and hosts that
// draw and lay out as GTK does (Ardour, jalv.gtk3), each under a window manager that sizes the
// top-level window in the host's turn, so that the editor's frame and the windows around it show
// their sizes one after another as in a desktop.
TEST(Lv2Editor, AFlickOfTheCornerLetGoAtOnceShowsTheWholeEditorInEveryFrame) {
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    constexpr int kMoves = 150;
    const HostKind hosts[] = {{Holder::Follows, Toolkit::Plain, "follows"},
                              {Holder::Wraps, Toolkit::Plain, "wraps"},
                              {Holder::WidthFirst, Toolkit::Plain, "width-first"},
                              {Holder::Wraps, Toolkit::Gtk, "gtk-wraps"}};
    for (const auto& h : hosts) {
        SCOPED_TRACE(std::string("a host whose window ") + h.name);
        HostedEditor editor(h.holder, true, h.toolkit);
        ASSERT_TRUE(editor.open(why)) << why;
        ASSERT_TRUE(editor.idleUntilSized(1280, 760));
        editor.idleFor(100);
        const Size topAtFirst = editor.sizeOf(editor.top);
        for (const auto& [dx, dy, way] : {std::tuple{320, 190, "out"}, std::tuple{-320, -190, "in"}}) {
            SCOPED_TRACE(std::string("flicked ") + way);
            FrameWatch watch(editor, std::string("lv2-corner-flick-") + h.name + "-" + way);
            const Size topWanted = dx > 0 ? Size(topAtFirst.first + dx, topAtFirst.second + dy) : topAtFirst;
            const Size areaWanted{topWanted.first, topWanted.second - HostedEditor::kBarHeight};
            const float scaleWanted = std::min(float(areaWanted.first) / 1280.0f, float(areaWanted.second) / 760.0f);
            // The corner 4 px inside the host's window's bottom right, on the screen (the host's
            // top-level window stands at 0,0 with its bar above the editor).
            const auto [areaWidth, areaHeight] = editor.sizeOf(editor.parent);
            const int x = areaWidth - 4, y = HostedEditor::kBarHeight + areaHeight - 4;
            std::vector<std::string> stroke = {"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"};
            for (int i = 1; i <= kMoves; ++i) {
                stroke.insert(stroke.end(), {"mousemove", std::to_string(x + dx * i / kMoves),
                                             std::to_string(y + dy * i / kMoves)});
            }
            stroke.insert(stroke.end(), {"mouseup", "1"});
            std::atomic<bool> letGo{false};
            std::thread person([&] {
                kmtest::xdotool(stroke);
                letGo = true;
            });
            // Frame by frame once let go: the host's window at the size let go at, and the frame.
            int reached = -1, shown = -1, looked = 0;
            const auto look = [&](const char* when) {
                watch.look(when, false);
                if (!letGo) return;
                if (reached < 0 && editor.sizeOf(editor.parent) == areaWanted) reached = looked;
                if (reached >= 0 && shown < 0 && watch.last.whole && std::fabs(watch.last.scale - scaleWanted) < 0.01f)
                    shown = looked;
                ++looked;
            };
            // Watched for half a second past the release, and on a slow machine until the host's
            // window has reached the size and two frames more have been seen.
            std::optional<std::chrono::steady_clock::time_point> after;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            const auto judged = [&] { return reached >= 0 && looked > reached + 2; };
            while (std::chrono::steady_clock::now() < until &&
                   (!after || std::chrono::steady_clock::now() < *after || !judged())) {
                if (letGo && !after) after = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
                editor.hostTurn();
                look("after the host's turn");
                editor.editorTurn();
                look("after the editor's round");
            }
            person.join();
            EXPECT_TRUE(editor.turnUntil([&] { return editor.sizeOf(editor.top) == topWanted; }));
            editor.idleFor(100);
            watch.look("at rest", true);
            watch.report();
            EXPECT_EQ(watch.faults, 0) << "of " << watch.counts() << "; the first " << watch.firstFault;
            EXPECT_EQ(editor.asked.back(), areaWanted) << "the host hears the size it was let go at";
            EXPECT_GE(reached, 0) << "the host's window never reached the size";
            EXPECT_TRUE(shown >= reached && shown <= reached + 2)
                << "the frame at that size showed " << shown - reached << " frames after the host's window had it";
        }
    }
}

// A move of the held corner reaches the host in the editor's round that reads it: the host's
// window follows in the host's own turn, not one of the editor's rounds later (a host busy sizing
// its window may run none until the pointer rests).
TEST(Lv2Editor, TheHostsWindowFollowsAMoveOfTheCornerInTheHostsTurnAlone) {
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    HostedEditor editor(Holder::Follows);
    ASSERT_TRUE(editor.open(why)) << why;
    ASSERT_TRUE(editor.idleUntilSized(1280, 760));
    editor.idleFor(100);
    const Size topAtFirst = editor.sizeOf(editor.top);
    kmtest::xdotool({"mousemove", "--window", std::to_string(editor.window), "1276", "756", "mousedown", "1"});
    editor.idleFor(60);
    for (const auto& [dx, dy] : {std::pair{40, 24}, std::pair{-40, -24}}) {
        SCOPED_TRACE(dx > 0 ? "out" : "in");
        const Size before = editor.sizeOf(editor.top);
        kmtest::xdotool({"mousemove_relative", "--", std::to_string(dx), std::to_string(dy)});
        // The editor's rounds alone until it has read the move (its window, the host's top-level
        // window or the frame it shows has changed), then the host's turns alone.
        const Size editorBefore = editor.editorSize();
        const auto scaleShown = [&] {
            int width = 0, height = 0;
            const std::vector<std::uint8_t> bgra = editor.pixelsShown(width, height);
            return bgra.empty() ? 0.0f : kmtest::seeClickEditor(bgra.data(), width, height).scale;
        };
        const float scaleBefore = scaleShown();
        EXPECT_TRUE(kmtest::holdsWithin(
            [&] {
                editor.editorTurn();
                return editor.sizeOf(editor.top) != before || editor.editorSize() != editorBefore ||
                       std::fabs(scaleShown() - scaleBefore) > 0.005f;
            },
            10.0));
        const Size wanted = {before.first + dx, before.second + dy};
        EXPECT_TRUE(kmtest::holdsWithin(
            [&] {
                editor.hostTurn();
                return editor.sizeOf(editor.top) == wanted;
            },
            2.0))
            << "the host's window is " << editor.sizeOf(editor.top).first << "x" << editor.sizeOf(editor.top).second;
    }
    kmtest::xdotool({"mouseup", "1"});
    EXPECT_TRUE(editor.turnUntil([&] { return editor.sizeOf(editor.top) == topAtFirst; }));
}

// A person flicks the editor's corner by (`dx`, `dy`): pressed 4 px inside the corner, moved in
// one stroke of 150 moves and let go at once, while the host's loop turns (`look` after each
// turn); returns once let go.
void flickCorner(HostedEditor& editor, int dx, int dy, const std::function<void(const char*)>& look = {}) {
    const auto [x, y] = editor.corner();
    std::vector<std::string> stroke = {"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"};
    for (int i = 1; i <= 150; ++i)
        stroke.insert(stroke.end(), {"mousemove", std::to_string(std::max(0, x + dx * i / 150)),
                                     std::to_string(std::max(0, y + dy * i / 150))});
    stroke.insert(stroke.end(), {"mouseup", "1"});
    std::atomic<bool> letGo{false};
    std::thread person([&] {
        kmtest::xdotool(stroke);
        letGo = true;
    });
    while (!letGo) {
        editor.hostTurn();
        if (look) look("after the host's turn");
        editor.editorTurn();
        if (look) look("after the editor's round");
    }
    person.join();
}

// A drag of the corner lasts while its button is held. A window minimised under the held corner
// (its top-level window unmapped), a host that hides its window that holds the editor, or one that
// hides the editor's own window, ends it: the button let go meanwhile reaches another window, and
// once the editor shows again the pointer moving over it sizes nothing. The host hears the size
// the drag had reached, the corner's light is out, and the corner drags again.
TEST(Lv2Editor, ADragOfTheCornerEndsWhenItsButtonIsNoLongerHeld) {
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    const char* const cases[] = {"minimised", "its host's window hidden", "its own window hidden"};
    for (const char* hidden : cases) {
        SCOPED_TRACE(hidden);
        HostedEditor editor;
        ASSERT_TRUE(editor.open(why)) << why;
        ASSERT_TRUE(editor.idleUntilSized(1280, 760));
        editor.idleFor(100);
        const Size topAtFirst = editor.sizeOf(editor.top);
        const Window w = hidden == cases[0] ? editor.top : hidden == cases[1] ? editor.parent : editor.window;
        // Held, and moved out by 40 x 24: the host's window follows.
        kmtest::xdotool({"mousemove", "--window", std::to_string(editor.window), "1276", "756", "mousedown", "1"});
        editor.idleFor(60);
        kmtest::xdotool({"mousemove_relative", "--", "40", "24"});
        const Size held{topAtFirst.first + 40, topAtFirst.second + 24};
        ASSERT_TRUE(editor.turnUntil([&] { return editor.sizeOf(editor.top) == held; }));
        editor.hide(w);
        editor.idleFor(100);
        kmtest::xdotool({"mouseup", "1"});
        editor.show(w);
        editor.idleFor(100);
        // The bare pointer over the editor, then across it and onto the corner's old place.
        const auto [x, y] = editor.onScreen(editor.parent);
        for (const auto& [px, py] : {std::pair{640, 380}, std::pair{900, 500}, std::pair{200, 100}, std::pair{1400, 800}}) {
            kmtest::xdotool({"mousemove", std::to_string(x + px), std::to_string(y + py)});
            editor.idleFor(60);
        }
        kmtest::xdotool({"mousemove", std::to_string(x + 640), std::to_string(y + 380)});
        editor.idleFor(200);
        EXPECT_EQ(editor.sizeOf(editor.top), held) << "a move without the button sized the host's window";
        ASSERT_FALSE(editor.asked.empty());
        EXPECT_EQ(editor.asked.back(), Size(1320, 784)) << "the host hears the size the drag reached";
        FrameWatch watch(editor, std::string("lv2-corner-ended-") + (w == editor.top ? "minimised" : "hidden"));
        watch.look("at rest", true);
        EXPECT_EQ(watch.faults, 0) << watch.firstFault;
        EXPECT_LT(editor.cornerLight(watch.last), 0x30) << "the corner's light is out";
        // The corner drags again, back to where it began.
        kmtest::xdotool({"mousemove", "--window", std::to_string(editor.window), "1316", "780", "mousedown", "1",
                         "mousemove_relative", "--", "-40", "-24"});
        EXPECT_TRUE(editor.turnUntil([&] { return editor.sizeOf(editor.top) == topAtFirst; }));
        kmtest::xdotool({"mouseup", "1"});
        editor.idleFor(100);
    }
}

// Sets what the test's X server says of its screen for as long as it lives: RandR monitors (the
// first takes the screen's output, so that the screen as a whole is no monitor of its own), or a
// window manager's work area (a manager's check window, and _NET_WORKAREA of one desktop).
class ScreenLayout {
public:
    explicit ScreenLayout(Display* display) : display_(display), root_(DefaultRootWindow(display)) {}
    ~ScreenLayout() {
        for (const Atom name : monitors_) XRRDeleteMonitor(display_, root_, name);
        if (manager_ != 0) {
            XDeleteProperty(display_, root_, XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False));
            XDeleteProperty(display_, root_, XInternAtom(display_, "_NET_WORKAREA", False));
            XDeleteProperty(display_, root_, XInternAtom(display_, "_NET_CURRENT_DESKTOP", False));
            XDestroyWindow(display_, manager_);
        }
        XSync(display_, False);
    }
    void monitor(const char* name, int x, int y, int width, int height) {
        XRRMonitorInfo* m = XRRAllocateMonitor(display_, monitors_.empty() ? 1 : 0);
        m->name = XInternAtom(display_, name, False);
        m->x = x, m->y = y, m->width = width, m->height = height, m->mwidth = width / 4, m->mheight = height / 4;
        if (monitors_.empty()) {
            XRRScreenResources* screen = XRRGetScreenResources(display_, root_);
            m->outputs[0] = screen->noutput > 0 ? screen->outputs[0] : 0;
            m->noutput = screen->noutput > 0 ? 1 : 0;
            XRRFreeScreenResources(screen);
        }
        XRRSetMonitor(display_, root_, m);
        monitors_.push_back(m->name);
        XRRFreeMonitors(m);
        XSync(display_, False);
    }
    void workArea(int x, int y, int width, int height) {
        manager_ = XCreateSimpleWindow(display_, root_, 0, 0, 1, 1, 0, 0, 0);
        const long check = long(manager_), desktop = 0, area[4] = {x, y, width, height};
        XChangeProperty(display_, root_, XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&check), 1);
        XChangeProperty(display_, root_, XInternAtom(display_, "_NET_CURRENT_DESKTOP", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&desktop), 1);
        XChangeProperty(display_, root_, XInternAtom(display_, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(area), 4);
        XSync(display_, False);
    }

private:
    Display* display_;
    Window root_;
    std::vector<Atom> monitors_;
    Window manager_ = 0;
};

// The corner never makes the editor larger than the work area of the monitor that holds the host's
// window: flicked far past it, the host's window stops at its edge with the editor whole in it and
// its corner on the screen, and the corner brings it back. On one screen with the host's window
// near its bottom right, on the left one of two monitors, beside a panel that the window manager
// keeps clear, and on screens smaller than the editor's largest size.
TEST(Lv2Editor, TheCornerKeepsTheEditorWithinTheWorkAreaOfItsMonitor) {
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    const struct {
        const char* name;
        const char* screen;  // a server of the case's own; the shared one (2560 x 1600) when empty
        int x, y;            // where the host's top-level window stands
        int right, bottom;   // the work area's edges
        int widgetsRight = 0, widgetsBelow = 0;  // the host's own beside the editor
    } cases[] = {{"one screen", "", 1000, 600, 2560, 1600},
                 {"two monitors", "", 100, 100, 1600, 1000},
                 {"a panel", "", 100, 100, 2560, 1500},
                 {"a screen of 1920 x 1080", "1920x1080x24", 0, 0, 1920, 1080},
                 {"a screen of 1600 x 900", "1600x900x24", 100, 50, 1600, 900},
                 // A manager's _NET_WORKAREA spans every monitor: its part on the host's is the work area.
                 {"two monitors under a window manager", "", 100, 100, 1600, 1000},
                 // The host's widgets right of the editor move with its window's edge: the editor
                 // stops where they reach the work area's.
                 {"a host with widgets beside", "", 1000, 100, 2560, 1600, 200, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<kmtest::OwnXvfb> own;
        if (*c.screen != '\0') {
            own.emplace(c.screen);
            ASSERT_FALSE(own->display().empty()) << own->why();
        }
        Display* display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        std::optional<ScreenLayout> layout;
        if (std::string(c.name).rfind("two monitors", 0) == 0) {
            layout.emplace(display);
            layout->monitor("KM_LEFT", 0, 0, 1600, 1000);
            layout->monitor("KM_RIGHT", 1600, 0, 960, 1600);
            if (std::string(c.name) != "two monitors") layout->workArea(0, 0, 2560, 1600);
        } else if (std::string(c.name) == "a panel") {
            layout.emplace(display);
            layout->workArea(0, 0, 2560, 1500);
        }
        {
            HostedEditor editor;
            editor.widgetsBeside(c.widgetsRight, c.widgetsBelow);
            ASSERT_TRUE(editor.open(why)) << why;
            editor.moveTop(c.x, c.y);
            ASSERT_TRUE(editor.idleUntilSized(1280, 760));
            editor.idleFor(100);
            const Size topAtFirst = editor.sizeOf(editor.top);
            FrameWatch watch(editor, std::string("lv2-corner-work-area-") + std::to_string(&c - cases));
            flickCorner(editor, 1500, 900, [&](const char* when) { watch.look(when, false); });
            EXPECT_TRUE(editor.turnUntil([&] { return editor.editorSize() == editor.sizeOf(editor.parent); }));
            editor.idleFor(100);
            const auto [x, y] = editor.onScreen(editor.top);
            const auto [width, height] = editor.sizeOf(editor.top);
            EXPECT_LE(x + width, c.right) << "the host's window is " << width << "x" << height;
            EXPECT_LE(y + height, c.bottom) << "the host's window is " << width << "x" << height;
            EXPECT_TRUE(x + width >= c.right - 2 || y + height >= c.bottom - 2)
                << "the host's window stopped at " << width << "x" << height << ", short of the edge";
            watch.look("at rest", true);
            watch.report();
            EXPECT_EQ(watch.faults, 0) << "of " << watch.counts() << "; the first " << watch.firstFault;
            // The corner is within reach: it brings the window back.
            const auto [cx, cy] = editor.corner();
            EXPECT_LT(cx, c.right);
            EXPECT_LT(cy, c.bottom);
            flickCorner(editor, -2000, -2000);
            EXPECT_TRUE(editor.turnUntil([&] { return editor.sizeOf(editor.top) == topAtFirst; }));
        }
        layout.reset();
        XCloseDisplay(display);
    }
}

// The corner changes nothing of the host's windows that it cannot give back: once a drag is over
// (out and held, then a flick in) the host's top-level window holds the windows it held, none of
// the editor's among them, and its X background is the one it had, as it was all along (a
// window's background cannot be read back from the X server, so one changed could not be put
// back). With a host that draws as GTK does (its X background Ardour's grey) and a plain one.
TEST(Lv2Editor, TheCornerLeavesTheHostsWindowsAsItFoundThem) {
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    for (const Toolkit toolkit : {Toolkit::Gtk, Toolkit::Plain}) {
        SCOPED_TRACE(toolkit == Toolkit::Gtk ? "GTK" : "plain");
        HostedEditor editor(Holder::Wraps, true, toolkit);
        ASSERT_TRUE(editor.open(why)) << why;
        ASSERT_TRUE(editor.idleUntilSized(1280, 760));
        editor.idleFor(100);
        const Size topAtFirst = editor.sizeOf(editor.top);
        const std::vector<Window> windows = editor.windowsInTop();
        const unsigned long background = editor.topBackground();
        EXPECT_EQ(background, toolkit == Toolkit::Gtk ? HostedEditor::kGtkGrey : 0x303030UL);
        kmtest::xdotool({"mousemove", "--window", std::to_string(editor.window), "1276", "756", "mousedown", "1"});
        editor.idleFor(60);
        kmtest::xdotool({"mousemove_relative", "--", "120", "72"});
        editor.idleFor(200);
        EXPECT_EQ(editor.topBackground(), background) << std::hex << "held: " << editor.topBackground();
        kmtest::xdotool({"mouseup", "1"});
        editor.idleFor(200);
        flickCorner(editor, -200, -120);  // back to its least size
        EXPECT_TRUE(editor.turnUntil([&] { return editor.sizeOf(editor.top) == topAtFirst; }));
        EXPECT_TRUE(editor.turnUntil([&] { return editor.windowsInTop() == windows; }))
            << "the host's top-level window holds " << editor.windowsInTop().size() << " windows, not "
            << windows.size();
        EXPECT_EQ(editor.topBackground(), background) << std::hex << "let go: " << editor.topBackground();
    }
}

// Once the corner has settled, the editor follows what the host does with its windows as at rest.
// A host that keeps its window's size (it ignores ui:resize) and sizes it later shows the whole
// editor at that size. A host that shrinks its window by its edge, sizing the editor's window as
// suil's wrappers do, shows the whole editor in every frame, never one cut off by it nor its
// background alone.
TEST(Lv2Editor, OnceTheCornerHasSettledTheEditorFollowsTheHostsOwnSizes) {
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    {
        SCOPED_TRACE("a host that keeps its size, then grows its window");
        HostedEditor editor(Holder::Keeps);
        ASSERT_TRUE(editor.open(why)) << why;
        ASSERT_TRUE(editor.idleUntilSized(1280, 760));
        editor.idleFor(100);
        kmtest::xdotool({"mousemove", "--window", std::to_string(editor.window), "1276", "756", "mousedown", "1"});
        editor.idleFor(60);
        kmtest::xdotool({"mousemove_relative", "--", "160", "95", "mouseup", "1"});
        editor.idleFor(1500);  // past the wait for a host that does not follow
        editor.sizeTop(1700, 1010 + HostedEditor::kBarHeight);
        editor.sizeHostWindow(1700, 1010);
        EXPECT_TRUE(editor.idleUntilSized(1700, 1010));
        editor.idleFor(100);
        FrameWatch watch(editor, "lv2-corner-settled-keeps");
        watch.look("at rest", true);
        EXPECT_EQ(watch.faults, 0) << watch.firstFault;
    }
    {
        SCOPED_TRACE("a wrapping host shrunk by its edge");
        HostedEditor editor(Holder::Wraps);
        ASSERT_TRUE(editor.open(why)) << why;
        ASSERT_TRUE(editor.idleUntilSized(1280, 760));
        editor.idleFor(100);
        const Size topAtFirst = editor.sizeOf(editor.top);
        flickCorner(editor, 320, 190);
        ASSERT_TRUE(editor.idleUntilSized(1600, 950));
        editor.idleFor(200);
        FrameWatch watch(editor, "lv2-corner-settled-shrunk");
        editor.sizeTop(topAtFirst.first, topAtFirst.second);
        for (int turn = 0; turn < 10; ++turn) {
            editor.hostTurn();
            watch.lookKept("after the host's turn");
            editor.editorTurn();
            watch.look("after the editor's round", false);
        }
        EXPECT_EQ(watch.faults, 0) << "of " << watch.counts() << "; the first " << watch.firstFault;
        editor.idleFor(100);
        watch.look("at rest", true);
        EXPECT_TRUE(watch.last.whole) << watch.last.what;
    }
}

// The corner of a window that its manager keeps maximised changes nothing: held and dragged in,
// then let go, every frame is the whole editor at the size of its window, never a smaller one
// waiting at the top left for a size the manager will not give.
TEST(Lv2Editor, TheCornerOfAMaximisedWindowChangesNothing) {
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    {
        ScreenLayout manager(display);  // the manager that keeps the window's size runs
        manager.workArea(0, 0, 2560, 1600);
        HostedEditor editor(Holder::Follows, true);
        ASSERT_TRUE(editor.open(why)) << why;
        editor.sizeTop(1600, 950 + HostedEditor::kBarHeight);
        ASSERT_TRUE(editor.idleUntilSized(1600, 950));
        editor.idleFor(100);
        editor.maximise();
        FrameWatch watch(editor, "lv2-corner-maximised");
        const auto [x, y] = editor.corner();
        kmtest::xdotool({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"});
        editor.idleFor(60);
        for (int step = 1; step <= 6; ++step) {
            kmtest::xdotool({"mousemove", std::to_string(x - 50 * step), std::to_string(y - 30 * step)});
            for (int turn = 0; turn < 3; ++turn) {
                editor.hostTurn();
                watch.look("after the host's turn", true);
                editor.editorTurn();
                watch.look("after the editor's round", true);
            }
        }
        kmtest::xdotool({"mouseup", "1"});
        for (int turn = 0; turn < 6; ++turn) {
            editor.turn();
            watch.look("let go", true);
        }
        watch.report();
        EXPECT_EQ(watch.faults, 0) << "of " << watch.counts() << "; the first " << watch.firstFault;
        EXPECT_EQ(editor.sizeOf(editor.top), Size(1600, 950 + HostedEditor::kBarHeight));
    }
    XCloseDisplay(display);
}

// A host sizes its own top-level window (a person at its edge, in steps and without rest, out
// and back in): every frame is the whole editor with nothing but its background beside it, at the
// old size until the new one is drawn, and the new size is drawn within two frames of the host's
// window that holds the editor reaching it. As in jalv.gtk3 and Ardour the host lays out its
// windows (the editor's with them) before it calls the editor again, and calls it less often than
// the edge moves: the editor's rounds come only once the host's turns have laid out a step (every
// other step when the edge moves without rest), and each frame is looked at once the editor has
// had the moment the host leaves it before its next call. With a host whose window follows its
// top-level window, one that also sizes and centres the editor's window (suil's wrappers), one
// that does both as GTK draws and lays them out (jalv.gtk3, Ardour), and one with widgets of its
// own right of and below the editor.
TEST(Lv2Editor, EveryFrameWhileTheHostSizesItsWindowIsTheWholeEditor) {
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    const HostKind hosts[] = {{Holder::Follows, Toolkit::Plain, "follows"},
                              {Holder::Wraps, Toolkit::Plain, "wraps"},
                              {Holder::Wraps, Toolkit::Gtk, "gtk-wraps"},
                              {Holder::Follows, Toolkit::Plain, "widgets-beside"}};
    const struct {
        const char* name;
        int steps, dx, dy;
        int turns;  // the host's turns and the editor's rounds between two steps
    } ways[] = {{"steps-out", 6, 50, 30, 8}, {"steps-in", 6, -50, -30, 8},
                {"continuous-out", 30, 8, 5, 1}, {"continuous-in", 30, -8, -5, 1}};
    for (const auto& h : hosts) {
        SCOPED_TRACE(std::string("a host whose window ") + h.name);
        HostedEditor editor(h.holder, false, h.toolkit);
        const bool beside = std::string(h.name) == "widgets-beside";
        if (beside) editor.widgetsBeside(120, 30);
        ASSERT_TRUE(editor.open(why)) << why;
        ASSERT_TRUE(editor.idleUntilSized(1280, 760));
        editor.idleFor(300);
        const Size extra{beside ? 120 : 0, HostedEditor::kBarHeight + (beside ? 30 : 0)};
        for (const auto& way : ways) {
            SCOPED_TRACE(way.name);
            FrameWatch watch(editor, std::string("lv2-host-sizes-") + h.name + "-" + way.name);
            Size top = editor.sizeOf(editor.top);
            int late = 0;  // steps whose size was drawn more than two frames after the host's window had it
            std::string lateness;
            for (int step = 0; step < way.steps; ++step) {
                top = {top.first + way.dx, top.second + way.dy};
                const Size area{top.first - extra.first, top.second - extra.second};
                const float scale = std::min(float(area.first) / 1280.0f, float(area.second) / 760.0f);
                int looked = 0, reached = -1, shown = -1;
                const auto look = [&](const char* when) {
                    watch.lookKept(when);
                    if (reached < 0 && editor.sizeOf(editor.parent) == area) reached = looked;
                    if (reached >= 0 && shown < 0 && watch.last.whole && std::fabs(watch.last.scale - scale) < 0.01f)
                        shown = looked;
                    ++looked;
                };
                editor.sizeTop(top.first, top.second);
                look("as the host's top-level window took the size");
                for (int turn = 0; turn < way.turns; ++turn) {
                    editor.hostTurn();
                    look("after the host's turn");
                    // The editor is called once the host has laid out (GTK's windows follow in two
                    // turns), and at most every other step of an edge that moves without rest.
                    if (way.turns > 1 ? turn >= 1 : step % 2 == 1) {
                        editor.editorTurn();
                        look("after the editor's round");
                    }
                }
                if (way.turns > 1 && (reached < 0 || shown < 0 || shown > reached + 2)) {
                    ++late;
                    lateness = "step " + std::to_string(step) + ": reached at frame " + std::to_string(reached) +
                               ", drawn at " + std::to_string(shown);
                }
            }
            EXPECT_TRUE(editor.turnUntil([&] { return editor.editorSize() == editor.sizeOf(editor.parent); }));
            editor.idleFor(300);
            watch.look("at rest", true);
            watch.report();
            EXPECT_EQ(watch.faults, 0) << "of " << watch.counts() << "; the first " << watch.firstFault;
            EXPECT_EQ(late, 0) << lateness;
        }
        EXPECT_EQ(editor.sizeOf(editor.top), Size(1280 + extra.first, 760 + extra.second));
    }
}

// A host that sizes its windows and then calls the editor late, as a busy machine makes it (past
// the second a host may keep its windows out of step), shows nothing of its own beside the editor
// meanwhile: until it has called the editor its windows are only a turn behind. Once it has, what
// the editor put over its windows goes a second later.
TEST(Lv2Editor, AHostThatCallsTheEditorLateShowsNothingOfItsOwnBesideItMeanwhile) {
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    HostedEditor editor(Holder::Follows);
    ASSERT_TRUE(editor.open(why)) << why;
    ASSERT_TRUE(editor.idleUntilSized(1280, 760));
    editor.idleFor(300);
    const std::vector<Window> before = editor.windowsInTop();
    FrameWatch watch(editor, "lv2-host-calls-the-editor-late");
    editor.sizeTop(1330, 790 + HostedEditor::kBarHeight);
    editor.hostTurn();  // the host's window that holds the editor follows
    watch.lookKept("the host laid out");
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    watch.lookKept("the host had not called the editor for 1.2 s");
    EXPECT_EQ(watch.faults, 0) << "of " << watch.counts() << "; the first " << watch.firstFault;
    ASSERT_TRUE(editor.idleUntilSized(1330, 790));
    EXPECT_TRUE(editor.turnUntil([&] { return editor.windowsInTop() == before; }))
        << editor.windowsInTop().size() << " windows in the host's top-level window, " << before.size() << " before";
}

// A click made while the editor settles after a flick of its corner, in and out, chooses what the
// screen showed under it when it was made, whatever the host's windows did before the editor read
// it: the click is read against the frame on the screen, not a layout not yet drawn.
TEST(Lv2Editor, AClickWhileTheEditorSettlesChoosesWhatTheScreenShowedUnderIt) {
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    const HostKind hosts[] = {{Holder::Follows, Toolkit::Plain, "follows"},
                              {Holder::Wraps, Toolkit::Plain, "wraps"},
                              {Holder::Wraps, Toolkit::Gtk, "gtk-wraps"}};
    for (const auto& h : hosts) {
        SCOPED_TRACE(std::string("a host whose window ") + h.name);
        HostedEditor editor(h.holder, true, h.toolkit);
        ASSERT_TRUE(editor.open(why)) << why;
        ASSERT_TRUE(editor.idleUntilSized(1280, 760));
        editor.idleFor(100);
        const Size topAtFirst = editor.sizeOf(editor.top);
        for (const auto& [dx, dy, way, at] :
             {std::tuple{600, 400, "out", 0.75}, std::tuple{-600, -400, "in", 0.25}, std::tuple{320, 190, "out", 0.6},
              std::tuple{-320, -190, "in", 0.4}}) {
            SCOPED_TRACE(std::string("flicked ") + way);
            flickCorner(editor, dx, dy);
            // Let go: the host's windows catch up over its next turns. A person clicks at `at` of
            // the bar on the screen after one of them, before the editor has read it.
            for (int turn = 0; turn < 3; ++turn) editor.hostTurn();
            int width = 0, height = 0;
            const std::vector<std::uint8_t> bgra = editor.pixelsShown(width, height);
            ASSERT_FALSE(bgra.empty());
            const kmtest::ClickEditorSeen seen = kmtest::seeClickEditor(bgra.data(), width, height);
            ASSERT_TRUE(seen.whole) << seen.what;
            const auto [x, y] = editor.onScreen(editor.top);
            const int px = x + seen.left + int(std::lround(at * (seen.right - seen.left + 1)));
            const int py = y + HostedEditor::kBarHeight + (seen.top + seen.bottom) / 2;
            kmtest::xdotool({"mousemove", std::to_string(px), std::to_string(py), "click", "1"});
            editor.editorTurn();
            EXPECT_TRUE(editor.turnUntil([&] { return std::fabs(editor.level() - at) < 0.02; }))
                << "the bar was clicked at " << at << " of it and reads " << editor.level();
            editor.idleFor(300);
        }
        flickCorner(editor, -2000, -2000);
        EXPECT_TRUE(editor.turnUntil([&] { return editor.sizeOf(editor.top) == topAtFirst; }))
            << editor.sizeOf(editor.top).first << "x" << editor.sizeOf(editor.top).second;
    }
}

// A click made after the host sized its windows by its edge, before the host calls the editor
// again, chooses what the screen showed under it when it was made: the last frame as the editor
// kept it at the new size, not where the editor drew it last. Shrunk and grown, in a host that lays
// out as GTK does and sizes the editor's window as suil's wrappers do, sized first while its turns
// came as slowly as a loaded machine makes them: each longer than the editor waits between two
// looks at the host's windows, so that two looks meet the host's windows part laid out.
TEST(Lv2Editor, AClickBeforeTheHostCallsTheEditorAgainChoosesWhatTheScreenShowedUnderIt) {
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    HostedEditor editor(Holder::Wraps, false, Toolkit::Gtk);
    ASSERT_TRUE(editor.open(why)) << why;
    editor.sizeTop(1600, 950 + HostedEditor::kBarHeight);
    for (int turn = 0; turn < 4; ++turn) {
        editor.hostTurn();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        editor.editorTurn();
    }
    ASSERT_TRUE(editor.idleUntilSized(1600, 950));
    editor.idleFor(300);
    FrameWatch watch(editor, "lv2-click-before-the-editors-round");
    for (const auto& [width, height, at] : {std::tuple{1360, 808, 0.3}, std::tuple{1700, 1010, 0.75}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        editor.sizeTop(width, height + HostedEditor::kBarHeight);
        for (int turn = 0; turn < 3; ++turn) editor.hostTurn();  // the host lays out its windows
        const float scale = std::min(float(width) / 1280.0f, float(height) / 760.0f);
        watch.lookKept("the host laid out", scale);
        const kmtest::ClickEditorSeen& seen = watch.last;
        ASSERT_TRUE(seen.whole) << seen.what;
        ASSERT_NEAR(seen.scale, scale, 0.01f) << "the frame at the new size";
        const auto [x, y] = editor.onScreen(editor.top);
        const int px = x + seen.left + int(std::lround(at * (seen.right - seen.left + 1)));
        const int py = y + HostedEditor::kBarHeight + (seen.top + seen.bottom) / 2;
        kmtest::xdotool({"mousemove", std::to_string(px), std::to_string(py), "click", "1"});
        EXPECT_TRUE(editor.turnUntil([&] { return std::fabs(editor.level() - at) < 0.02; }))
            << "the bar was clicked at " << at << " of it and reads " << editor.level();
        editor.idleFor(300);
    }
    EXPECT_EQ(watch.faults, 0) << watch.firstFault;
}

// On a screen smaller than the editor's least size with a host's bar and a window manager's title
// bar (a laptop's 1366 x 768, and 1280 x 720), the editor shrinks into the work area as it opens
// and when its window is maximised: its window and its corner are on the screen, the editor whole
// in it at a scale whose text stays readable, and a click sets the bar where the screen shows it.
TEST(Lv2Editor, OnAScreenSmallerThanItsLeastSizeTheEditorFitsTheWorkArea) {
    constexpr int kTitle = 24, kBorder = 1;  // the manager's frame
    const struct {
        const char* screen;
        int width, height;
    } screens[] = {{"1366x768x24", 1366, 768}, {"1280x720x24", 1280, 720}};
    const HostKind hosts[] = {{Holder::Follows, Toolkit::Plain, "follows"}, {Holder::Wraps, Toolkit::Gtk, "gtk-wraps"}};
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.screen);
        kmtest::OwnXvfb own(screen.screen);
        ASSERT_FALSE(own.display().empty()) << own.why();
        Display* display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        for (const auto& h : hosts) {
            SCOPED_TRACE(std::string("a host whose window ") + h.name);
            ScreenLayout manager(display);
            manager.workArea(0, 0, screen.width, screen.height);
            HostedEditor editor(h.holder, true, h.toolkit);
            editor.framed(kTitle, kBorder);
            std::string why;
            ASSERT_TRUE(editor.open(why)) << why;
            const auto fits = [&] {
                const auto [x, y] = editor.onScreen(editor.top);
                const auto [width, height] = editor.sizeOf(editor.top);
                return x - kBorder >= 0 && y - kTitle >= 0 && x + width + kBorder <= screen.width &&
                       y + height + kBorder <= screen.height && editor.editorSize() == editor.sizeOf(editor.parent);
            };
            const auto usable = [&](const char* when, double level) {
                SCOPED_TRACE(when);
                const auto [width, height] = editor.sizeOf(editor.top);
                EXPECT_TRUE(editor.turnUntil(fits)) << "the host's window is " << width << "x" << height;
                editor.idleFor(300);
                FrameWatch watch(editor, std::string("lv2-small-screen-") + std::to_string(screen.width) + "-" +
                                             h.name + "-" + when);
                watch.look("at rest", true);
                EXPECT_EQ(watch.faults, 0) << watch.firstFault;
                // Its smallest text (10 px at 1.0) stays readable.
                EXPECT_GE(watch.last.scale, 0.74f);
                const auto [cx, cy] = editor.corner();
                EXPECT_LT(cx, screen.width);
                EXPECT_LT(cy, screen.height);
                const auto [x, y] = editor.onScreen(editor.top);
                const kmtest::ClickEditorSeen& seen = watch.last;
                const int px = x + seen.left + int(std::lround(level * (seen.right - seen.left + 1)));
                const int py = y + HostedEditor::kBarHeight + (seen.top + seen.bottom) / 2;
                kmtest::xdotool({"mousemove", std::to_string(px), std::to_string(py), "click", "1"});
                EXPECT_TRUE(editor.turnUntil([&] { return std::fabs(editor.level() - level) < 0.01; }))
                    << "the bar was clicked at " << level << " of it and reads " << editor.level();
            };
            usable("opened", 0.3);
            editor.maximiseInto(0, 0, screen.width, screen.height);
            usable("maximised", 0.7);
        }
        XCloseDisplay(display);
    }
}

// A host whose top-level window is 32-bit (an ARGB visual): the cover over what the host's
// windows show beside the frame is opaque there, in the editor's background, as in one of 24.
TEST(Lv2Editor, TheCoverIsOpaqueInAHostsWindowWithAnAlphaChannel) {
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    HostedEditor editor(Holder::Keeps);
    editor.argbTop();
    ASSERT_TRUE(editor.open(why)) << why;
    ASSERT_TRUE(editor.idleUntilSized(1280, 760));
    editor.idleFor(100);
    // Held and dragged out: the host's top-level window grows, its window that holds the editor
    // keeps its size, and the cover shows beside it.
    kmtest::xdotool({"mousemove", "--window", std::to_string(editor.window), "1276", "756", "mousedown", "1"});
    editor.idleFor(60);
    kmtest::xdotool({"mousemove_relative", "--", "120", "72"});
    EXPECT_TRUE(editor.turnUntil([&] { return editor.sizeOf(editor.top).first > 1390; }))
        << editor.sizeOf(editor.top).first << "x" << editor.sizeOf(editor.top).second;
    editor.idleFor(100);
    for (const auto& [x, y] : {std::pair{1340, 300}, std::pair{600, 760 + HostedEditor::kBarHeight + 30}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        EXPECT_EQ(editor.topPixel(x, y), 0xFF0B0B0Du) << std::hex << editor.topPixel(x, y);
    }
    kmtest::xdotool({"mouseup", "1"});
    editor.idleFor(100);
}

}  // namespace
