// The real window under an Xvfb of the test's own, driven by xdotool through XTEST as a person
// would: clicks, drags, wheel and typing arrive in editor coordinates at the smallest and largest
// sizes; inside a host's window keys arrive after a click and declined keys reach the host; menus
// and message boxes answer; files come in and go out through XDND with a peer of the test's own
// (a target served on the window's own thread among them, as a host serves its own window), Escape
// cancels a drag out and only the release of the button that began it drops, only the drop's
// target ends it (taken or refused; a target refusing at its status gets no drop), a release
// before the target's answer while the file is made drops it once whole, a drag while a drop waits
// is not started and both are answered, none drops onto the window itself, a drag held when its
// editor or window closes ends without an answer, and peers that close their windows mid-exchange
// end only that exchange; sizes past the limits show the editor at its largest. The cases leave
// screenshots in the build folder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/window/x11_window.h"
#include "support/build_tree.h"
#include "support/fake_programs.h"
#include "support/probe_control.h"
#include "support/probe_window.h"
#include "support/run_program.h"
#include "support/x_screen.h"
#include "support/xdnd_peers.h"
#include "support/xvfb_display.h"

// Xlib's headers come last: they define KeyPress and None as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using platform::WindowSpec;
using platform::X11Window;

// Rounds of the window's events (and `eachTurn`) for `ms` milliseconds.
void pumpFor(X11Window& window, int ms, const std::function<void()>& eachTurn = {}) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        window.processEvents();
        if (eachTurn) eachTurn();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// One round of the window's event loop, for a peer that waits on it.
std::function<void()> pumpOnce(X11Window& window) {
    return [&window] { window.processEvents(); };
}

std::filesystem::path shotPath(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(KM_TEST_SCREENSHOTS);
    std::filesystem::create_directories(dir);
    return dir / (name + ".png");
}

// The editor's events as numbers: "down 100 200 L" gives {100, 200}.
std::vector<float> numbers(const std::string& line) {
    std::vector<float> out;
    const char* p = line.c_str();
    while (*p) {
        char* end = nullptr;
        const float v = std::strtof(p, &end);
        if (end != p && (p == line.c_str() || p[-1] == ' ')) {
            out.push_back(v);
            p = end;
        } else {
            ++p;
        }
    }
    return out;
}

// A host's top-level window of the test's own, on a connection of its own, mapped at the
// screen's corner; it goes (with whatever was opened in it) at the end.
struct HostWindow {
    Display* display = XOpenDisplay(nullptr);
    Window window = 0;

    HostWindow(int width, int height, long events = NoEventMask) {
        if (display == nullptr) return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(width), unsigned(height), 0, 0,
                                     0x303030);
        XSelectInput(display, window, events);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~HostWindow() {
        if (display == nullptr) return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
};

class X11WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kmtest::initXlibThreads(); }  // peers run on threads of their own
    void SetUp() override {
        std::string why;
        ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    }

    std::unique_ptr<X11Window> openProbe(WindowSpec spec) {
        std::string error;
        auto window = X11Window::open(spec, error);
        EXPECT_NE(window, nullptr) << error;
        if (!window) return nullptr;
        auto control = std::make_unique<kmtest::ProbeControl>();
        probe = control.get();
        window->attach(std::move(control));
        probe->installKeyHandler();
        pumpFor(*window, 60);
        return window;
    }
    // A shift-drag out of the probe from (300, 300) to the screen point (x, y), running `eachTurn`
    // after every round of the window's events: how the drag ended (-1: it did not). Each drag
    // starts 20 units right of the last, so that two quick ones never make a double-click.
    int dragTo(X11Window& w, int x, int y, const std::function<void()>& eachTurn = {}) {
        probe->dragResult = -1;
        const auto [px, py] = pixelOf(w, 300.0f + 20.0f * float(dragsStarted++ % 20), 300);
        kmtest::xdotool({"mousemove", "--window", std::to_string(w.windowId()), std::to_string(px), std::to_string(py),
                 "keydown", "shift", "mousedown", "1", "keyup", "shift"});
        std::thread person([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            kmtest::xdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.1", "mousemove",
                     std::to_string(x + 5), std::to_string(y + 5), "sleep", "0.1", "mouseup", "1"});
        });
        // Up to 10 s: on a loaded machine starting xdotool alone can take seconds.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (probe->dragResult < 0 && std::chrono::steady_clock::now() < until) {
            w.processEvents();
            if (eachTurn) eachTurn();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        person.join();
        return probe->dragResult;
    }
    // A shift-press on the probe, held, and the pointer moved onto the screen point (x, y) until
    // `target` has heard the drag enter and the window has had the target's answer; the button
    // stays down. `eachTurn` runs after every round of the window's events.
    bool holdDragOver(X11Window& w, kmtest::XdndDropTarget& target, int x, int y,
                      const std::function<void()>& eachTurn = {}) {
        probe->dragResult = -1;
        const std::size_t presses = probe->lines("down").size();
        const auto [px, py] = pixelOf(w, 300.0f + 20.0f * float(dragsStarted++ % 20), 300);
        kmtest::xdotool({"mousemove", "--window", std::to_string(w.windowId()), std::to_string(px), std::to_string(py),
                         "keydown", "shift", "mousedown", "1", "keyup", "shift"});
        if (!pumpUntil(w, [&] { return probe->lines("down").size() > presses; }, eachTurn)) return false;
        kmtest::xdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.05", "mousemove",
                         std::to_string(x + 5), std::to_string(y + 5)});
        if (!pumpUntil(w, [&] { return target.entered(); }, eachTurn)) return false;
        pumpFor(w, 100, eachTurn);
        return true;
    }
    // Rounds of the window's events (and `eachTurn`) until `done` holds, at most 10 s; whether it held.
    static bool pumpUntil(X11Window& w, const std::function<bool()>& done, const std::function<void()>& eachTurn = {}) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < until) {
            w.processEvents();
            if (eachTurn) eachTurn();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    // The window pixel of an editor point.
    static std::pair<int, int> pixelOf(X11Window& w, float x, float y) {
        const float s = w.scale();
        const float ox = std::floor((float(w.pixelWidth()) - 1280.0f * s) / 2.0f);
        const float oy = std::floor((float(w.pixelHeight()) - 760.0f * s) / 2.0f);
        return {int(std::lround(ox + x * s)), int(std::lround(oy + y * s))};
    }
    void mouseTo(X11Window& w, float x, float y) {
        const auto [px, py] = pixelOf(w, x, y);
        kmtest::xdotool({"mousemove", "--window", std::to_string(w.windowId()), std::to_string(px), std::to_string(py)});
    }
    void shoot(X11Window& w, const std::string& name) {
        pumpFor(w, 30);
        std::string error;
        EXPECT_TRUE(w.saveScreenshot(shotPath(name), error)) << error;
    }

    kmtest::ProbeControl* probe = nullptr;
    int dragsStarted = 0;
};

TEST_F(X11WindowTest, ClicksDragsWheelAndKeysArriveInEditorUnitsAtBothEndSizes) {
    const struct {
        int width, height;
        float scale;
    } sizes[] = {{1180, 760, 1180.0f / 1280.0f}, {2360, 1520, 2360.0f / 1280.0f}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.width);
        WindowSpec spec;
        spec.width = size.width, spec.height = size.height;
        auto w = openProbe(spec);
        ASSERT_TRUE(w);
        EXPECT_FLOAT_EQ(w->scale(), size.scale);
        // One xdotool run (each costs half a second): the window reads the events afterwards, in order.
        std::vector<std::string> steps;
        const auto moveTo = [&](float x, float y) {
            const auto [px, py] = pixelOf(*w, x, y);
            steps.insert(steps.end(), {"mousemove", "--window", std::to_string(w->windowId()), std::to_string(px),
                                       std::to_string(py)});
        };
        moveTo(100, 200);
        steps.insert(steps.end(), {"click", "1"});
        moveTo(1000, 600);
        steps.insert(steps.end(), {"click", "3", "key", "Escape"});  // the probe's menu, dismissed
        moveTo(640, 380);
        steps.insert(steps.end(), {"mousedown", "1"});
        moveTo(700, 350);
        steps.insert(steps.end(), {"mouseup", "1", "click", "4", "click", "5"});
        steps.insert(steps.end(), {"click", "--repeat", "2", "--delay", "60", "1", "key", "Escape"});
        steps.insert(steps.end(), {"type", "--delay", "5", "zc,"});
        kmtest::xdotool(steps);
        pumpFor(*w, 150);
        const auto downs = probe->lines("down");
        ASSERT_GE(downs.size(), 3u);
        EXPECT_NEAR(numbers(downs[0])[0], 100, 1.0f);
        EXPECT_NEAR(numbers(downs[0])[1], 200, 1.0f);
        EXPECT_NE(downs[1].find(" R"), std::string::npos);
        EXPECT_NEAR(numbers(downs[2])[0], 640, 1.0f);
        float dx = 0, dy = 0;
        for (const auto& line : probe->lines("drag")) dx += numbers(line)[2], dy += numbers(line)[3];
        EXPECT_NEAR(dx, 60, 1.5f);
        EXPECT_NEAR(dy, -30, 1.5f);
        const auto wheels = probe->lines("wheel");
        ASSERT_EQ(wheels.size(), 2u);
        EXPECT_EQ(numbers(wheels[0])[2], 1.0f) << "away from the user";
        EXPECT_EQ(numbers(wheels[1])[2], -1.0f);
        EXPECT_EQ(probe->lines("double").size(), 1u);
        EXPECT_TRUE(probe->lines("menu").empty()) << "Escape dismissed the menu";
        EXPECT_TRUE(probe->lines("typed").empty()) << "Escape cancelled the entry";
        const auto keys = probe->lines("key ");
        ASSERT_EQ(keys.size(), 3u);
        EXPECT_EQ(keys[0], "key 0x5A z");
        EXPECT_EQ(keys[1], "key 0x43 c");
        EXPECT_EQ(keys[2], "key 0xBC ,");
        shoot(*w, "window-" + std::to_string(size.width) + "x" + std::to_string(size.height));
    }
}

TEST_F(X11WindowTest, InsideAHostsWindowKeysArriveAfterAClickAndDeclinedKeysReachTheHost) {
    const HostWindow hostWindow(1280, 760, KeyPressMask | StructureNotifyMask);
    Display* host = hostWindow.display;
    ASSERT_NE(host, nullptr);
    const Window parent = hostWindow.window;
    WindowSpec spec;
    spec.parent = parent;
    spec.width = 1280, spec.height = 760;
    auto w = openProbe(spec);
    ASSERT_TRUE(w);
    XSetInputFocus(host, parent, RevertToParent, CurrentTime);
    XSync(host, False);
    mouseTo(*w, 640, 380);
    kmtest::xdotool({"key", "x"});
    pumpFor(*w, 60);
    EXPECT_TRUE(probe->lines("key").empty()) << "no key before the editor was clicked";
    XEvent e;
    while (XPending(host)) XNextEvent(host, &e);

    kmtest::xdotool({"click", "1", "key", "z", "key", "q"});  // one run: each costs half a second
    pumpFor(*w, 100);
    EXPECT_EQ(probe->lines("key "), (std::vector<std::string>{"key 0x5A z"}));
    XSync(host, False);
    bool hostGotQ = false;
    while (XPending(host)) {
        XNextEvent(host, &e);
        if (e.type == KeyPress && e.xkey.window == parent) hostGotQ = true;
    }
    EXPECT_TRUE(hostGotQ) << "the declined Q went to the host's window";

    XResizeWindow(host, parent, 2360, 1520);
    XSync(host, False);
    pumpFor(*w, 100);
    EXPECT_EQ(w->pixelWidth(), 2360) << "the editor follows its host's window";
    shoot(*w, "window-embedded-2360x1520");
}

TEST_F(X11WindowTest, AMenuChoiceArrivesAfterTheClickOnItsItem) {
    auto w = openProbe(WindowSpec{});
    ASSERT_TRUE(w);
    const auto [cx, cy] = pixelOf(*w, 1200, 700);  // near the corner: the menu stays inside
    kmtest::xdotool({"mousemove", "--window", std::to_string(w->windowId()), std::to_string(cx), std::to_string(cy), "click", "3"});
    pumpFor(*w, 60);
    ASSERT_TRUE(w->menu().isOpen());
    const platform::Rect box = w->menu().box(0);
    EXPECT_LE(box.right, 1280.0f);
    EXPECT_LE(box.bottom, 760.0f);
    const platform::Rect family = w->menu().itemRect(0, 0);
    mouseTo(*w, family.midX(), family.midY());
    pumpFor(*w, 40);
    ASSERT_EQ(w->menu().levels(), 2);
    shoot(*w, "window-menu");
    const platform::Rect techno = w->menu().itemRect(1, 1);
    const auto [px, py] = pixelOf(*w, techno.midX(), techno.midY());
    kmtest::xdotool({"mousemove", "--window", std::to_string(w->windowId()), std::to_string(px), std::to_string(py), "click", "1"});
    pumpFor(*w, 60);
    EXPECT_EQ(probe->lines("menu"), (std::vector<std::string>{"menu family 1"}));
}

TEST_F(X11WindowTest, TheCornerResizerKeepsTheEditorsShapeWithinTheLimits) {
    auto w = openProbe(WindowSpec{});
    ASSERT_TRUE(w);
    const std::string id = std::to_string(w->windowId());
    // Grab the resizer 4 pixels inside the corner, drag 320 right and 10 down, then far beyond the
    // largest size and back beyond the smallest.
    kmtest::xdotool({"mousemove", "--window", id, "1276", "756", "mousedown", "1", "mousemove_relative", "--", "320", "10"});
    pumpFor(*w, 100);
    EXPECT_EQ(w->pixelWidth(), 1600);
    EXPECT_EQ(w->pixelHeight(), 950) << "1600 x 760 / 1280";
    EXPECT_FLOAT_EQ(w->scale(), 1.25f);
    kmtest::xdotool({"mousemove_relative", "--", "2000", "2000", "mouseup", "1"});
    pumpFor(*w, 100);
    EXPECT_EQ(w->pixelWidth(), 2360);
    EXPECT_EQ(w->pixelHeight(), 1401) << "the largest size of the editor's shape within 2360 x 1520";
    kmtest::xdotool({"mousemove", "--window", id, "2356", "1397", "mousedown", "1", "mousemove_relative", "--", "-3000", "-3000",
             "mouseup", "1"});
    pumpFor(*w, 100);
    EXPECT_EQ(w->pixelWidth(), 1280) << "the smallest: 1180 x 760 would change the shape";
    EXPECT_EQ(w->pixelHeight(), 760);
    EXPECT_TRUE(probe->lines("down").empty()) << "the resizer's press is the window's";
}

TEST_F(X11WindowTest, AMessageBoxAnswersByMouseEnterAndEscape) {
    using platform::MessageBoxView;
    const struct {
        const char* title;
        std::vector<std::string> action;  // xdotool arguments after the window is found ("%1")
        MessageBoxView::Buttons buttons;
        MessageBoxView::Answer answer;
    } cases[] = {
        {"Screenshot Saved", {"mousemove", "--window", "%1", "20", "20", "key", "Return"}, MessageBoxView::Buttons::YesNo,
         MessageBoxView::Answer::Yes},
        {"Open it", {"mousemove", "--window", "%1", "20", "20", "key", "Escape"}, MessageBoxView::Buttons::YesNo,
         MessageBoxView::Answer::No},
        {"Error", {"mousemove", "--window", "%1", "400", "140", "click", "1"}, MessageBoxView::Buttons::YesNo,
         MessageBoxView::Answer::No},
        {"KESTO MAR", {"mousemove", "--window", "%1", "400", "140", "click", "1"}, MessageBoxView::Buttons::Ok,
         MessageBoxView::Answer::Ok},
    };
    bool shot = false;
    for (const auto& c : cases) {
        std::thread person([&] {
            std::vector<std::string> args = {"search", "--sync", "--name", std::string("^") + c.title + "$"};
            if (!shot) {
                // The first box is also photographed as the X server shows it.
                shot = true;
                const kmtest::ProgramRun found = kmtest::runProgram("xdotool", args);
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                const unsigned long box = std::strtoul(found.out.c_str(), nullptr, 10);
                EXPECT_TRUE(kmtest::saveScreen(kmtest::windowArea(box), shotPath("window-message-box")));
            }
            args.insert(args.end(), {"sleep", "0.1"});
            args.insert(args.end(), c.action.begin(), c.action.end());
            kmtest::xdotool(args);
        });
        const auto answer = X11Window::messageBox(c.title, "Screenshot saved to:\n/tmp/shot.png\n\nOpen it?", c.buttons);
        person.join();
        EXPECT_EQ(answer, c.answer) << c.title;
    }
}

// ---- XDND ---------------------------------------------------------------------------------------

TEST_F(X11WindowTest, DroppedFileUrisArriveAsDecodedPathsAndOthersAreIgnoredOrRefused) {
    auto w = openProbe(WindowSpec{});
    ASSERT_TRUE(w);
    EXPECT_EQ(kmtest::xdndDropOnto(w->windowId(), "http://example.org/a.wav\r\nfile:///tmp/My%20Loops/kick%2001.wav\r\n",
                                   pumpOnce(*w)),
              1);
    EXPECT_EQ(probe->lines("drop"), (std::vector<std::string>{"drop /tmp/My Loops/kick 01.wav"}));
    EXPECT_EQ(kmtest::xdndDropOnto(w->windowId(), "https://example.org/only.wav\r\n", pumpOnce(*w)), 0);
    EXPECT_EQ(kmtest::xdndDropOnto(w->windowId(), "file:///tmp/bad%FFname.wav\r\n", pumpOnce(*w)), 0);
    EXPECT_EQ(probe->lines("drop").size(), 1u);
    EXPECT_NE(w->notice().find("not valid UTF-8: /tmp/bad\\xFFname.wav"), std::string::npos) << w->notice();
    shoot(*w, "window-drop-refused");
}

TEST_F(X11WindowTest, AFileDraggedOutReachesTheTargetAndFalseWithoutOne) {
    kmtest::XdndDropTarget target;
    auto w = openProbe(WindowSpec{});
    ASSERT_TRUE(w);
    probe->dragPath = "/tmp/KESTO MAR Tech House 124 BPM.mid";
    const struct {
        int x, y;
        int result;
        const char* where;
    } cases[] = {{1500, 200, 1, "onto the target"}, {2000, 1300, 0, "onto nothing"}};
    for (const auto& c : cases) EXPECT_EQ(dragTo(*w, c.x, c.y), c.result) << c.where;
    EXPECT_EQ(target.received(), "file:///tmp/KESTO%20MAR%20Tech%20House%20124%20BPM.mid\r\n");
    shoot(*w, "window-after-drag-out");
}

// A host serves its own window on the thread that runs the editor, between the editor's rounds of
// events: the drag must leave the thread to it while the button is held, and the window keeps
// drawing meanwhile.
TEST_F(X11WindowTest, AFileDraggedOntoATargetServedOnTheWindowsOwnThreadIsTaken) {
    kmtest::XdndDropTarget target(1400, 100, false, kmtest::XdndDropTarget::Served::ByCaller);
    auto w = openProbe(WindowSpec{});
    ASSERT_TRUE(w);
    probe->dragPath = "/tmp/KESTO MAR Tech House 124 BPM.wav";
    int framesWhileHeld = 0;
    const int answer = dragTo(*w, 1500, 200, [&] {
        target.serve();
        if (target.entered() && target.received().empty()) {
            // Over the target with the button down: a frame asked for is drawn.
            const int before = probe->frames;
            probe->setDirty();
            w->processEvents();
            framesWhileHeld += probe->frames - before;
        }
    });
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(target.received(), "file:///tmp/KESTO%20MAR%20Tech%20House%20124%20BPM.wav\r\n");
    EXPECT_GE(framesWhileHeld, 3);
    EXPECT_EQ(dragTo(*w, 2000, 1300, [&] { target.serve(); }), 0) << "onto nothing";

    // A flick: the move onto the target and the release reach the window together, before the
    // target could answer the move; the drop waits for that answer.
    probe->dragResult = -1;
    probe->dragPath = "/tmp/flick.mid";
    probe->log.clear();
    const auto [px, py] = pixelOf(*w, 700, 500);  // away from the last press: no double-click
    kmtest::xdotool({"mousemove", "--window", std::to_string(w->windowId()), std::to_string(px), std::to_string(py), "keydown",
             "shift", "mousedown", "1", "keyup", "shift"});
    for (int i = 0; i < 500 && probe->lines("down").empty(); ++i) pumpFor(*w, 10);
    kmtest::xdotool({"mousemove", "1500", "200", "mouseup", "1"});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (probe->dragResult < 0 && std::chrono::steady_clock::now() < until) {
        w->processEvents();
        target.serve();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(probe->dragResult, 1);
    EXPECT_EQ(target.received(), "file:///tmp/flick.mid\r\n");
    shoot(*w, "window-after-drag-onto-its-own-thread");
}

// Escape cancels a drag, as it does in every desktop: the target hears the drag leave and gets no
// drop, the pointer is free while the button is still down, the file is offered no more and the
// editor hears the drag was cancelled; a key pressed meanwhile reaches nobody, while the release
// of one held since before the drag reaches the editor (a tap pad is let go). Keys reach the drag
// whether the window has the keyboard's focus or not (inside a host's window it often has not).
// The next drag is taken.
TEST_F(X11WindowTest, EscapeCancelsADragAndTheNextOneIsTaken) {
    kmtest::XdndDropTarget target(1400, 100);
    auto w = openProbe(WindowSpec{});
    ASSERT_TRUE(w);
    probe->dragPath = "/tmp/KESTO MAR Tech House 124 BPM.mid";
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    for (const bool focused : {false, true}) {
        SCOPED_TRACE(focused ? "the window has the focus" : "the focus follows the pointer");
        XSetInputFocus(d, focused ? Window(w->windowId()) : PointerRoot, RevertToPointerRoot, CurrentTime);
        XSync(d, False);
        kmtest::xdotool({"mousemove", "--window", std::to_string(w->windowId()), "10", "10", "keydown", "b"});
        ASSERT_TRUE(holdDragOver(*w, target, 1500, 200));
        probe->log.clear();  // the keys pressed before the drag
        kmtest::xdotool({"keyup", "b", "key", "a", "key", "Escape"});
        EXPECT_TRUE(pumpUntil(*w, [&] { return probe->dragResult >= 0; }));
        EXPECT_EQ(probe->dragResult, 2);
        EXPECT_TRUE(pumpUntil(*w, [&] { return target.left(); })) << "the target heard the drag leave";
        EXPECT_TRUE(kmtest::pointerFree()) << "the pointer is free with the button still down";
        EXPECT_NE(XGetSelectionOwner(d, XInternAtom(d, "XdndSelection", False)), Window(w->windowId()))
            << "the file is offered no more";
        kmtest::xdotool({"mouseup", "1"});
        pumpFor(*w, 300);
        EXPECT_FALSE(target.dropped());
        EXPECT_EQ(target.received(), "");
        EXPECT_EQ(probe->lines("key 0x"), std::vector<std::string>{}) << "a press reached the editor";
        EXPECT_EQ(probe->lines("keyup 0x42"), std::vector<std::string>{"keyup 0x42 b"});
        EXPECT_EQ(probe->lines("outcome"), std::vector<std::string>{"outcome cancelled"});
    }
    XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
    XCloseDisplay(d);
    EXPECT_EQ(dragTo(*w, 1500, 200), 1) << "the next drag";
    EXPECT_EQ(target.received(), "file:///tmp/KESTO%20MAR%20Tech%20House%20124%20BPM.mid\r\n");
}

// Only the release of the button that began the drag drops: a right click meanwhile (its press
// and its release) reaches nobody, and the drop comes at the left button's release.
TEST_F(X11WindowTest, OnlyTheReleaseOfTheButtonThatBeganTheDragDrops) {
    kmtest::XdndDropTarget target(1400, 100);
    auto w = openProbe(WindowSpec{});
    ASSERT_TRUE(w);
    probe->dragPath = "/tmp/KESTO MAR Tech House 124 BPM.mid";
    ASSERT_TRUE(holdDragOver(*w, target, 1500, 200));
    kmtest::xdotool({"click", "3"});
    pumpFor(*w, 300);
    EXPECT_FALSE(target.dropped()) << "the right button's release dropped";
    EXPECT_EQ(probe->dragResult, -1) << "the drag is still held";
    EXPECT_FALSE(w->menu().isOpen()) << "the right press reached the editor";
    kmtest::xdotool({"mouseup", "1"});
    EXPECT_TRUE(pumpUntil(*w, [&] { return probe->dragResult >= 0; }));
    EXPECT_EQ(probe->dragResult, 1);
    EXPECT_EQ(target.received(), "file:///tmp/KESTO%20MAR%20Tech%20House%20124%20BPM.mid\r\n");
}

// The drop's end comes from its target alone: an XdndFinished in another window's name does not end
// the wait, and a target that reads the file and then refuses it (an XdndFinished without accept,
// as version 5 has it) ends the drag not taken. A target that refuses the file at XdndStatus gets
// no drop: it hears the drag leave, and the drag ends not taken.
TEST_F(X11WindowTest, TheDropEndsOnlyByItsTargetsWordAndARefusalIsNotTaken) {
    auto w = openProbe(WindowSpec{});
    ASSERT_TRUE(w);
    probe->dragPath = "/tmp/KESTO MAR Tech House 124 BPM.mid";
    const std::string uri = "file:///tmp/KESTO%20MAR%20Tech%20House%20124%20BPM.mid\r\n";
    using Finish = kmtest::XdndDropTarget::Finish;
    const struct {
        Finish finish;
        const char* what;
        int result;
        int drops;
    } cases[] = {{Finish::AnotherWindowFirst, "another window's refusal first, then the target's take", 1, 1},
                 {Finish::Refuses, "the target refuses after the drop", 0, 1},
                 {Finish::RefusesAtStatus, "the target refuses at XdndStatus", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kmtest::XdndDropTarget target(1400, 100, false, kmtest::XdndDropTarget::Served::OwnThread, c.finish);
        EXPECT_EQ(dragTo(*w, 1500, 200), c.result);
        if (c.drops == 0) {
            EXPECT_TRUE(pumpUntil(*w, [&] { return target.left(); })) << "the target heard the drag leave";
        }
        pumpFor(*w, 100);
        EXPECT_EQ(target.drops(), c.drops);
        EXPECT_EQ(target.received(), c.drops > 0 ? uri : "");
    }
}

// One drag at a time: a drag begun while the last one's drop waits for its target is not started,
// and the waiting drop's answer still reaches the editor when the target gives it.
TEST_F(X11WindowTest, ADragWhileADropWaitsIsRefusedAndBothAreAnswered) {
    kmtest::XdndDropTarget target(1400, 100, false, kmtest::XdndDropTarget::Served::ByCaller);
    const auto serve = [&] { target.serve(); };
    auto w = openProbe(WindowSpec{});
    ASSERT_TRUE(w);
    probe->dragPath = "/tmp/KESTO MAR Tech House 124 BPM.mid";
    probe->log.clear();
    ASSERT_TRUE(holdDragOver(*w, target, 1500, 200, serve));
    kmtest::xdotool({"mouseup", "1"});
    // The target has the drop and waits, unserved, before it asks for the file.
    ASSERT_TRUE(pumpUntil(*w, [&] { return target.dropped(); }, serve));
    const auto [px, py] = pixelOf(*w, 700, 500);
    kmtest::xdotool({"mousemove", "--window", std::to_string(w->windowId()), std::to_string(px), std::to_string(py),
                     "keydown", "shift", "mousedown", "1", "keyup", "shift"});
    EXPECT_TRUE(pumpUntil(*w, [&] { return !probe->lines("outcome").empty(); }));
    EXPECT_EQ(probe->lines("outcome"), std::vector<std::string>{"outcome not started"}) << "the second drag";
    kmtest::xdotool({"mouseup", "1"});
    EXPECT_TRUE(pumpUntil(*w, [&] { return probe->lines("outcome").size() == 2; }, serve));
    EXPECT_EQ(probe->lines("outcome"), (std::vector<std::string>{"outcome not started", "outcome taken"}));
    EXPECT_EQ(target.received(), "file:///tmp/KESTO%20MAR%20Tech%20House%20124%20BPM.mid\r\n");
}

// The window takes drops from others, never from its own drag: released over itself, the drag
// ends not taken and nothing arrives there.
TEST_F(X11WindowTest, ADragReleasedOverTheEditorsOwnWindowIsNotDroppedThere) {
    auto w = openProbe(WindowSpec{});
    ASSERT_TRUE(w);
    probe->dragPath = "/tmp/KESTO MAR Tech House 124 BPM.mid";
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const auto [px, py] = pixelOf(*w, 900, 500);
    int x = 0, y = 0;
    Window child = 0;
    ASSERT_TRUE(XTranslateCoordinates(d, Window(w->windowId()), DefaultRootWindow(d), px, py, &x, &y, &child));
    XCloseDisplay(d);
    EXPECT_EQ(dragTo(*w, x, y), 0);
    pumpFor(*w, 200);
    EXPECT_EQ(probe->lines("drop"), std::vector<std::string>{});
}

// A drop that another editor of the program takes (another window, as a second instance's editor
// in a host is) ends the drag as taken by an editor, and that editor receives the file; a target
// of another program, or an editor of another program's class, ends it as taken.
TEST_F(X11WindowTest, ADropAnotherEditorOfTheProgramTookEndsAsTakenByAnEditor) {
    auto w = openProbe(WindowSpec{});
    ASSERT_TRUE(w);
    kmtest::ProbeControl* source = probe;
    source->dragPath = "/tmp/KESTO MAR Tech House 124 BPM.mid";
    const auto dropOnto = [&](const WindowSpec& spec) {
        std::string error;
        auto other = X11Window::open(spec, error);
        EXPECT_NE(other, nullptr) << error;
        if (!other) return -1;
        auto control = std::make_unique<kmtest::ProbeControl>();
        kmtest::ProbeControl* target = control.get();
        other->attach(std::move(control));
        Display* d = XOpenDisplay(nullptr);
        XMoveWindow(d, Window(other->windowId()), 1300, 100);
        XSync(d, False);
        XCloseDisplay(d);
        pumpFor(*other, 100, pumpOnce(*w));
        probe = source;
        const int result = dragTo(*w, 1700, 400, pumpOnce(*other));
        pumpFor(*other, 100, pumpOnce(*w));
        EXPECT_EQ(target->lines("drop"), std::vector<std::string>{"drop /tmp/KESTO MAR Tech House 124 BPM.mid"});
        return result;
    };
    WindowSpec second;
    second.title = "KESTO MAR (second)";
    EXPECT_EQ(dropOnto(second), 4) << "another editor of the program";
    second.className = "Another";
    EXPECT_EQ(dropOnto(second), 1) << "an editor of another program's class";
    kmtest::XdndDropTarget target;
    EXPECT_EQ(dragTo(*w, 1500, 200), 1) << "a target of another program";
}

// A file a worker still makes goes out only once it is whole: a target's early request for it
// waits, and so does the drop after the release, while the window goes on with its events; once
// the file is whole both are answered and the drag is taken. A file that fails instead ends the
// drag not taken, the request refused and the target told the drag left.
TEST_F(X11WindowTest, AFileInTheMakingGoesOutOnceWholeAndAFailedOneEndsTheDrag) {
    auto w = openProbe(WindowSpec{});
    ASSERT_TRUE(w);
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "made whole" : "failed");
        kmtest::XdndDropTarget target(1400, 100);
        probe->dragFile = std::make_shared<platform::FileInMaking>("/tmp/KESTO MAR Tech House 124 BPM.wav");
        ASSERT_TRUE(holdDragOver(*w, target, 1500, 200));
        target.askForTheData();
        kmtest::xdotool({"mouseup", "1"});
        const int frames = probe->frames;
        pumpFor(*w, 400, [&] { probe->setDirty(); });
        EXPECT_GT(probe->frames, frames + 5) << "the window stood still";
        EXPECT_EQ(probe->dragResult, -1);
        EXPECT_FALSE(target.dropped()) << "dropped before the file was whole";
        EXPECT_EQ(target.answers(), 0) << "the request for the file was answered before the file was whole";
        probe->dragFile->finish(whole);
        EXPECT_TRUE(pumpUntil(*w, [&] { return probe->dragResult >= 0; }));
        EXPECT_EQ(probe->dragResult, whole ? 1 : 0);
        EXPECT_EQ(target.dropped(), whole);
        EXPECT_EQ(target.received(), whole ? "file:///tmp/KESTO%20MAR%20Tech%20House%20124%20BPM.wav\r\n" : "");
        EXPECT_TRUE(pumpUntil(*w, [&] { return target.answers() == (whole ? 2 : 1); }))
            << "the early request and the drop's";
        if (!whole) {
            EXPECT_TRUE(pumpUntil(*w, [&] { return target.left(); }));
        }
    }
    probe->dragFile = nullptr;
}

// A release that reaches the window before the target has answered the last move waits for that
// answer; once the target takes the file, the drop waits for the file as long as it is in the
// making (past the wait for the answer), and goes out once, whole.
TEST_F(X11WindowTest, AReleaseBeforeTheTargetsAnswerWhileTheFileIsMadeIsDroppedOnceWhole) {
    kmtest::XdndDropTarget target(1400, 100, false, kmtest::XdndDropTarget::Served::ByCaller);
    const auto serve = [&] { target.serve(); };
    auto w = openProbe(WindowSpec{});
    ASSERT_TRUE(w);
    probe->dragFile = std::make_shared<platform::FileInMaking>("/tmp/KESTO MAR Tech House 124 BPM.wav");
    ASSERT_TRUE(holdDragOver(*w, target, 1500, 200, serve));
    // A move and the release while the target is not served: the move's answer is still to come.
    kmtest::xdotool({"mousemove", "1520", "220", "mouseup", "1"});
    ASSERT_TRUE(pumpUntil(*w, kmtest::pointerFree)) << "the release did not reach the drag";
    EXPECT_EQ(probe->dragResult, -1);
    // The target answers now; the file stays in the making longer than a release waits for an answer.
    pumpFor(*w, 1500, serve);
    EXPECT_EQ(probe->dragResult, -1) << "the drag ended while its file was made";
    EXPECT_EQ(target.drops(), 0) << "dropped before the file was whole";
    EXPECT_FALSE(target.left());
    probe->dragFile->finish(true);
    EXPECT_TRUE(pumpUntil(*w, [&] { return probe->dragResult >= 0; }, serve));
    EXPECT_EQ(probe->dragResult, 1);
    pumpFor(*w, 100, serve);
    EXPECT_EQ(target.drops(), 1);
    EXPECT_EQ(target.received(), "file:///tmp/KESTO%20MAR%20Tech%20House%20124%20BPM.wav\r\n");
    probe->dragFile = nullptr;
}

// A control that drags a file out on every press and counts the answers where the count outlives it.
class DragOnPress : public platform::Control {
public:
    explicit DragOnPress(std::shared_ptr<int> answers) : platform::Control({0, 0, 1280, 760}), answers_(std::move(answers)) {}
    void draw(platform::Graphics& g) override { g.fillRect(platform::Color::rgb(0x20242c), bounds()); }
    void onMouseDown(float x, float y, const platform::MouseMod&) override {
        host()->dragFileOut(*this, platform::FileInMaking::whole("/tmp/KESTO MAR part.mid"), {x, y, x + 1, y + 1},
                            [answers = answers_](platform::DragEnd) { ++*answers; });
    }

private:
    std::shared_ptr<int> answers_;
};

// The editor closes while its drag is held (a host closes its window, or the window gets another
// editor): the target hears the drag leave, the pointer is free, and no answer reaches the editor.
TEST_F(X11WindowTest, ADragHeldWhenItsEditorOrWindowClosesEndsWithoutAnAnswer) {
    for (const bool windowCloses : {false, true}) {
        SCOPED_TRACE(windowCloses ? "the window closes" : "the editor is replaced");
        kmtest::XdndDropTarget target(1400, 100);
        auto w = openProbe(WindowSpec{});
        ASSERT_TRUE(w);
        const auto answers = std::make_shared<int>(0);
        w->attach(std::make_unique<DragOnPress>(answers));
        pumpFor(*w, 30);
        std::atomic<bool> letGo{false};
        std::thread person([&] {
            kmtest::xdotool({"mousemove", "--window", std::to_string(w->windowId()), "300", "300", "mousedown", "1", "sleep",
                     "0.15", "mousemove", "1500", "200", "sleep", "0.1", "mousemove", "1505", "205"});
            // Held until the test has closed what it closes (or gives up).
            for (int i = 0; i < 1000 && !letGo; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            kmtest::xdotool({"mouseup", "1"});
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!target.entered() && std::chrono::steady_clock::now() < until) pumpFor(*w, 10);
        pumpFor(*w, 50);
        EXPECT_TRUE(target.entered());
        if (windowCloses) {
            w.reset();
        } else {
            w->attach(std::make_unique<kmtest::ProbeControl>());
            pumpFor(*w, 50);
        }
        if (windowCloses) {
            for (int i = 0; i < 500 && !target.left(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_TRUE(target.left()) << "the target heard the drag leave";
            EXPECT_TRUE(kmtest::pointerFree()) << "the pointer is free";
        }
        letGo = true;
        person.join();
        if (w) {
            // The window lives on: its drag ends as drags end, onto the target, with nobody told.
            for (int i = 0; i < 500 && target.received().empty(); ++i) pumpFor(*w, 10);
            EXPECT_EQ(target.received(), "file:///tmp/KESTO%20MAR%20part.mid\r\n");
            pumpFor(*w, 50);
        }
        EXPECT_EQ(*answers, 0);
    }
}

// Xlib's own error handler would end the process when a peer's window has gone.
TEST_F(X11WindowTest, PeersThatCloseTheirWindowsMidExchangeEndOnlyThatExchange) {
    auto w = openProbe(WindowSpec{});
    ASSERT_TRUE(w);
    kmtest::xdndVanishingSourceOnto(w->windowId());
    pumpFor(*w, 100);
    EXPECT_TRUE(probe->lines("drop").empty());
    EXPECT_EQ(kmtest::xdndDropOnto(w->windowId(), "file:///tmp/next.wav\r\n", pumpOnce(*w)), 1)
        << "the next drop is taken";

    kmtest::XdndDropTarget closing(1500, 100, true);
    probe->dragPath = "/tmp/KESTO MAR Tech House 124 BPM.wav";
    EXPECT_EQ(dragTo(*w, 1600, 200), 0) << "the drag onto a target that closed failed";
    EXPECT_TRUE(closing.entered());
    kmtest::XdndDropTarget target(1500, 500);
    EXPECT_EQ(dragTo(*w, 1600, 600), 1) << "the next drag reaches its target";
    EXPECT_FALSE(w->closed());
    shoot(*w, "window-after-vanished-peers");
}

// The X errors that reach the process's own handler, which the window's trap keeps them from.
std::atomic<int> untrappedErrors{0};

// A source that closes before the drop is done: the window's answer to it fails, which ends that
// drop and nothing else.
TEST_F(X11WindowTest, ADropWhoseSourceClosesBeforeTheDataArrivesEndsOnlyThatDrop) {
    auto w = openProbe(WindowSpec{});
    ASSERT_TRUE(w);
    untrappedErrors = 0;
    const XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent*) {
        ++untrappedErrors;
        return 0;
    });
    using kmtest::SourceCloses;
    const struct {
        SourceCloses when;
        const char* what;
        std::vector<std::string> drops;  // what reached the editor
    } cases[] = {{SourceCloses::AfterDrop, "right after the drop", {}},
                 {SourceCloses::OnRequest, "on the request for the data", {}},
                 {SourceCloses::AfterData, "right after the data", {"drop /tmp/gone.wav"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        probe->log.clear();
        EXPECT_TRUE(kmtest::xdndSourceClosingAfterDrop(w->windowId(), "file:///tmp/gone.wav\r\n", c.when, pumpOnce(*w)))
            << "accepted and dropped";
        pumpFor(*w, 100);
        EXPECT_EQ(probe->lines("drop"), c.drops);
        EXPECT_FALSE(w->closed());
        EXPECT_EQ(kmtest::xdndDropOnto(w->windowId(), "file:///tmp/next.wav\r\n", pumpOnce(*w)), 1)
            << "the next drop is taken";
        EXPECT_EQ(probe->lines("drop").back(), "drop /tmp/next.wav");
    }
    pumpFor(*w, 50);
    XSetErrorHandler(before);
    EXPECT_EQ(untrappedErrors, 0);
}

TEST_F(X11WindowTest, InsideAHostsWindowThatIsGoneTheEditorIsRefusedAndTheProcessLives) {
    Display* host = XOpenDisplay(nullptr);
    ASSERT_NE(host, nullptr);
    const Window parent = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 1280, 760, 0, 0, 0x303030);
    XDestroyWindow(host, parent);
    XSync(host, False);
    WindowSpec spec;
    spec.parent = parent;
    std::string error;
    EXPECT_EQ(X11Window::open(spec, error), nullptr);
    EXPECT_EQ(error, "the host's window is not there");

    // A host that closes its window before the editor's.
    const Window second = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 1280, 760, 0, 0, 0x303030);
    XMapWindow(host, second);
    XSync(host, False);
    spec.parent = second;
    auto w = openProbe(spec);
    ASSERT_TRUE(w);
    XDestroyWindow(host, second);
    XSync(host, False);
    pumpFor(*w, 60);
    w.reset();
    XCloseDisplay(host);
}

// A file chooser is kept above the top-level window the editor belongs to: the window itself, or
// inside a host's window the host's top-level window (a window of the host lies between them, as
// GTK's socket does in jalv), however deep the editor sits.
TEST_F(X11WindowTest, AChoosersWindowIsKeptAboveTheTopLevelWindowOfTheEditor) {
    kmtest::FakePrograms fake(kmtest::FakePrograms::Path::Before);
    fake.add("zenity");
    const HostWindow host(1280, 785);
    ASSERT_NE(host.display, nullptr);
    const Window top = host.window;
    const Window socket = XCreateSimpleWindow(host.display, top, 0, 25, 1280, 760, 0, 0, 0x303030);
    XMapWindow(host.display, socket);
    XSync(host.display, False);
    for (const bool inHost : {false, true}) {
        SCOPED_TRACE(inHost ? "inside a host's window" : "top-level");
        WindowSpec spec;
        if (inHost) spec.parent = socket;
        auto w = openProbe(spec);
        ASSERT_TRUE(w);
        const unsigned long keptAbove = inHost ? top : w->windowId();
        EXPECT_EQ(w->topLevelWindow(), keptAbove);
        platform::Dialogs::Request request;
        request.title = "Choose a drum loop to match";
        bool answered = false;
        ASSERT_TRUE(w->dialogs().choose(request, [&](const platform::FileChoice&) { answered = true; }));
        kmtest::pumpUntil(*w, [&] { return answered; });
        EXPECT_EQ(fake.args("zenity"), (std::vector<std::string>{"--file-selection", "--title=Choose a drum loop to match",
                                                                 "--attach=" + std::to_string(keptAbove)}));
        fake.forget("zenity");
    }
}

// Debian's zenity takes --attach, but its file chooser (GTK's native one) does not use it: the
// window itself keeps the chooser's window above it (WM_TRANSIENT_FOR), until it is closed.
TEST_F(X11WindowTest, ARealChoosersWindowIsKeptAboveTheWindow) {
    auto w = openProbe(WindowSpec{});
    ASSERT_TRUE(w);
    platform::Dialogs::Request request;
    request.title = "Choose a drum loop to match";
    request.startFolder = "/tmp";
    bool answered = false;
    ASSERT_TRUE(w->dialogs().choose(request, [&](const platform::FileChoice&) { answered = true; }));
    unsigned long chooser = 0;
    const bool keptAbove = kmtest::pumpUntil(
        *w,
        [&] {
            const kmtest::ProgramRun found = kmtest::runProgram("xdotool", {"search", "--name", "^" + request.title + "$"});
            chooser = std::strtoul(found.out.c_str(), nullptr, 10);
            return chooser != 0 && kmtest::transientFor(chooser) == w->windowId();
        },
        30.0);
    EXPECT_TRUE(keptAbove) << "chooser window " << chooser;
    if (chooser != 0) kmtest::xdotool({"windowfocus", "--sync", std::to_string(chooser), "key", "Escape"});
    EXPECT_TRUE(kmtest::pumpUntil(*w, [&] { return answered; }, 30.0)) << "the chooser was closed";
}

// Any client can send a window a configure of its own making, with any size in it: nothing wide
// or high, a size no screen has, or one the window does not have. Inside a host's window the
// editor keeps the sizes the X server gives both windows, and a click lands where it shows.
TEST_F(X11WindowTest, ConfiguresAnotherClientMakesUpLeaveTheEditorAsItIs) {
    const HostWindow hostWindow(1280, 760);
    Display* host = hostWindow.display;
    ASSERT_NE(host, nullptr);
    const Window parent = hostWindow.window;
    WindowSpec spec;
    spec.parent = parent;
    auto w = openProbe(spec);
    ASSERT_TRUE(w);
    const struct {
        const char* what;
        int width, height;
    } made[] = {{"0 x H", 0, 760}, {"W x 0", 1280, 0}, {"0 x 0", 0, 0}, {"no screen's", 65535, 65535}, {"smaller", 1180, 760}};
    int clicks = 0;
    for (const Window to : {Window(w->windowId()), parent}) {
        for (const auto& m : made) {
            SCOPED_TRACE(std::string(m.what) + (to == parent ? " of the host's window" : " of the editor's"));
            XEvent e{};
            e.xconfigure.type = ConfigureNotify;
            e.xconfigure.event = to;
            e.xconfigure.window = to;
            e.xconfigure.width = m.width;
            e.xconfigure.height = m.height;
            XSendEvent(host, to, False, StructureNotifyMask, &e);
            XSync(host, False);
            pumpFor(*w, 60);
            EXPECT_EQ(w->pixelWidth(), 1280);
            EXPECT_EQ(w->pixelHeight(), 760);
            EXPECT_EQ(kmtest::windowArea(w->windowId()).width, 1280);
            // Each click 20 units right of the last: no two make a double-click.
            probe->log.clear();
            const float x = 100.0f + 20.0f * float(clicks++);
            const auto [px, py] = pixelOf(*w, x, 200);
            kmtest::xdotool({"mousemove", "--window", std::to_string(w->windowId()), std::to_string(px),
                             std::to_string(py), "click", "1"});
            kmtest::pumpUntil(*w, [&] { return !probe->lines("up").empty(); });
            const auto downs = probe->lines("down");
            ASSERT_EQ(downs.size(), 1u);
            EXPECT_NEAR(numbers(downs[0])[0], x, 1.0f);
            EXPECT_NEAR(numbers(downs[0])[1], 200, 1.0f);
        }
    }
}

// A host may make the editor's window larger than its own and place it off its corner (suil's
// wrappers centre a window whose least size is larger than the room they have), and move it
// without sizing it: the editor is laid out, whole, in the part that the host's window shows, and
// a click lands where it shows.
TEST_F(X11WindowTest, InsideAHostsWindowTheEditorIsLaidOutInThePartOfItsWindowThatShows) {
    const HostWindow hostWindow(1280, 760);
    Display* host = hostWindow.display;
    ASSERT_NE(host, nullptr);
    WindowSpec spec;
    spec.parent = hostWindow.window;
    auto w = openProbe(spec);
    ASSERT_TRUE(w);
    const struct {
        int x, y, width, height;
    } placed[] = {{0, 0, 2000, 1200}, {-210, -125, 1701, 1010}, {-420, -250, 1701, 1010} /* moved only */,
                  {-300, 0, 1580, 760}, {0, 0, 1580, 760} /* moved only */, {0, 0, 1280, 760}};
    int clicks = 0;
    for (const auto& p : placed) {
        SCOPED_TRACE(std::to_string(p.width) + "x" + std::to_string(p.height) + " at " + std::to_string(p.x) + "," +
                     std::to_string(p.y));
        XMoveResizeWindow(host, Window(w->windowId()), p.x, p.y, unsigned(p.width), unsigned(p.height));
        XSync(host, False);
        pumpFor(*w, 100);
        EXPECT_EQ(w->pixelWidth(), 1280);
        EXPECT_EQ(w->pixelHeight(), 760);
        EXPECT_FLOAT_EQ(w->scale(), 1.0f);
        // A click on the host's window at the point where the editor's (x, 200) should show.
        probe->log.clear();
        const float x = 100.0f + 20.0f * float(clicks++);
        kmtest::xdotool({"mousemove", "--window", std::to_string(hostWindow.window), std::to_string(int(x)), "200",
                         "click", "1"});
        kmtest::pumpUntil(*w, [&] { return !probe->lines("up").empty(); });
        const auto downs = probe->lines("down");
        ASSERT_EQ(downs.size(), 1u);
        EXPECT_NEAR(numbers(downs[0])[0], x, 1.0f);
        EXPECT_NEAR(numbers(downs[0])[1], 200, 1.0f);
    }
}

// The X server takes any size (up to 65,535 a side) from anyone; the editor's surface stays within
// its limits and a window larger than the largest shows the editor at its largest, centred.
TEST_F(X11WindowTest, SizesPastTheLimitsShowTheEditorAtItsLargestCentred) {
#if defined(__SANITIZE_ADDRESS__)
    // Cairo's xlib back end keeps 32 bytes for good the first time it paints a window this large;
    // the leak is the library's, and what our code makes here is checked by every other test.
    __lsan::ScopedDisabler libraryKeepsIts;
#endif
    auto w = openProbe(WindowSpec{});
    ASSERT_TRUE(w);
    const std::string id = std::to_string(w->windowId());
    const struct {
        int width, height;
        int surfaceWidth, surfaceHeight;
    } sizes[] = {{40000, 100, 2360, 760}, {65535, 65535, 2360, 1520}, {100, 100, 1180, 760}};
    for (const auto& size : sizes) {
        kmtest::xdotool({"windowsize", id, std::to_string(size.width), std::to_string(size.height)});
        pumpFor(*w, 100);
        EXPECT_EQ(w->pixelWidth(), size.surfaceWidth) << size.width;
        EXPECT_EQ(w->pixelHeight(), size.surfaceHeight) << size.width;
    }
    // Larger than the largest on the screen: a click lands where the centred editor shows it.
    kmtest::xdotool({"windowmove", id, "0", "0", "windowsize", id, "2560", "1600"});
    pumpFor(*w, 100);
    EXPECT_FLOAT_EQ(w->scale(), 2360.0f / 1280.0f);
    const float s = w->scale();
    const int originX = (2560 - 2360) / 2, originY = (1600 - 1520) / 2;
    const float offsetY = std::floor((1520.0f - 760.0f * s) / 2.0f);
    kmtest::xdotool({"mousemove", "--window", id, std::to_string(std::lround(originX + 100 * s)),
             std::to_string(std::lround(originY + offsetY + 200 * s)), "click", "1"});
    pumpFor(*w, 100);
    const auto downs = probe->lines("down");
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_NEAR(numbers(downs[0])[0], 100, 1.0f);
    EXPECT_NEAR(numbers(downs[0])[1], 200, 1.0f);
    shoot(*w, "window-2560x1600-editor-at-its-largest");
}

}  // namespace
