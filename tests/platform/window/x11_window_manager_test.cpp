// The window's boxes and choosers under a window manager (openbox, on an Xvfb of the test's own),
// as a person meets them on a desktop: the manager frames the window and the box alike, and the
// box's frame is centred on the window's frame within 4 px, wherever the window stands and
// whatever its size; a file chooser is kept above the window.
// The manager stays on its X server for good: these tests run in a process of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "platform/window/x11_window.h"
#include "support/build_tree.h"
#include "support/child_process.h"
#include "support/poll.h"
#include "support/probe_window.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/x_screen.h"
#include "support/xdnd_peers.h"
#include "support/xvfb_display.h"

namespace {

using platform::MessageBoxView;

// Generous: a loaded machine starts programs slowly.
constexpr double kStartSeconds = 30.0;

class UnderAWindowManager : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        kmtest::initXlibThreads();  // the person looks at the screen from a thread of its own
        std::string why;
        if (kmtest::xvfbDisplay(&why).empty()) return;
        log_ = new kmtest::TempDir("km_window_manager");
        manager_ = new kmtest::ChildProcess;
        if (!manager_->start("openbox", {"--sm-disable"}, log_->path() / "openbox.log", why)) return;
        framing_ = kmtest::windowManagerFrames(kStartSeconds);
    }
    static void TearDownTestSuite() {
        delete manager_;  // stopped and reaped
        manager_ = nullptr;
        delete log_;
        log_ = nullptr;
    }
    void SetUp() override {
        std::string why;
        ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
        ASSERT_TRUE(manager_ != nullptr && manager_->started()) << "openbox did not start";
        ASSERT_TRUE(framing_) << "openbox frames no window: " << manager_->output();
    }

    // The frame of `window` once the manager has framed it where it stays.
    static std::optional<kmtest::ScreenArea> settledFrame(unsigned long window) {
        std::optional<kmtest::ScreenArea> frame, before;
        kmtest::holdsWithin(
            [&] {
                before = frame;
                frame = kmtest::frameArea(window);
                return frame && before && frame->x == before->x && frame->y == before->y && frame->width > 0;
            },
            kStartSeconds);
        return frame;
    }

    static inline kmtest::ChildProcess* manager_ = nullptr;
    static inline kmtest::TempDir* log_ = nullptr;
    static inline bool framing_ = false;
};

TEST_F(UnderAWindowManager, AMessageBoxsFrameIsCentredOnItsWindowsFrame) {
    const struct {
        int width, height;  // the window's
        int x, y;           // where the person moved it
        MessageBoxView::Buttons buttons;
        const char* text;
    } cases[] = {
        {1280, 760, 60, 90, MessageBoxView::Buttons::Ok, "KESTO MAR 1.0.0\nDrum-loop generator, standalone program."},
        {1180, 760, 1200, 700, MessageBoxView::Buttons::YesNo,
         "Screenshot saved to:\n/tmp/kestomar-0/KESTO MAR_screenshot_20261215_050512.png\n\nOpen it?"},
        {2360, 1520, 40, 30, MessageBoxView::Buttons::Ok, "Could not save the settings: the file is a folder"},
    };
    for (const auto& c : cases) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(size);
        platform::WindowSpec spec;
        spec.width = c.width, spec.height = c.height;
        std::string error;
        const kmtest::ProbeWindow opened = kmtest::ProbeWindow::open(spec, error);
        ASSERT_TRUE(opened.window) << error;
        platform::X11Window& window = *opened.window;
        const std::string id = std::to_string(window.windowId());
        // Framed first, then moved by the person; the manager moves the frame.
        ASSERT_TRUE(settledFrame(window.windowId()));
        kmtest::xdotool({"windowmove", "--sync", id, std::to_string(c.x), std::to_string(c.y)});
        const std::optional<kmtest::ScreenArea> under = settledFrame(window.windowId());
        ASSERT_TRUE(under);

        const std::string title = "Box " + size;
        std::optional<kmtest::ScreenArea> box;
        kmtest::ScreenArea boxInside;
        std::thread person([&] {
            const kmtest::ProgramRun found = kmtest::runProgram("xdotool", {"search", "--sync", "--name", "^" + title + "$"});
            const unsigned long boxId = std::strtoul(found.out.c_str(), nullptr, 10);
            box = settledFrame(boxId);
            boxInside = kmtest::windowArea(boxId);
            EXPECT_TRUE(kmtest::saveScreen(*under, std::filesystem::path(KM_TEST_SCREENSHOTS) /
                                                        ("message-box-under-openbox-" + size + ".png")));
            kmtest::xdotool({"windowfocus", "--sync", std::to_string(boxId), "key", "Escape"});
        });
        window.messageBoxOver(title, c.text, c.buttons, [&] { window.processEvents(); });
        person.join();
        ASSERT_TRUE(box) << "the box was never framed";
        EXPECT_GT(box->height, boxInside.height) << "a title bar";
        EXPECT_NEAR(box->middleX(), under->middleX(), 4.0);
        EXPECT_NEAR(box->middleY(), under->middleY(), 4.0);
    }
}

// The manager keeps a chooser above the window it serves, which zenity's file chooser does not
// ask for itself: the window names itself as the chooser's WM_TRANSIENT_FOR.
TEST_F(UnderAWindowManager, AChoosersWindowIsKeptAboveTheWindow) {
    std::string error;
    const kmtest::ProbeWindow opened = kmtest::ProbeWindow::open(platform::WindowSpec{}, error);
    ASSERT_TRUE(opened.window) << error;
    platform::X11Window& window = *opened.window;
    platform::Dialogs::Request request;
    request.kind = platform::Dialogs::Kind::Folder;
    request.title = "Choose the folder to export the loop into";
    bool answered = false;
    ASSERT_TRUE(window.dialogs().choose(request, [&](const platform::FileChoice&) { answered = true; }));
    unsigned long chooser = 0;
    EXPECT_TRUE(kmtest::pumpUntil(
        window,
        [&] {
            const kmtest::ProgramRun found = kmtest::runProgram("xdotool", {"search", "--name", "^" + request.title + "$"});
            chooser = std::strtoul(found.out.c_str(), nullptr, 10);
            return chooser != 0 && kmtest::transientFor(chooser) == window.windowId();
        },
        kStartSeconds))
        << "chooser window " << chooser;
    if (chooser != 0) kmtest::xdotool({"windowfocus", "--sync", std::to_string(chooser), "key", "Escape"});
    EXPECT_TRUE(kmtest::pumpUntil(window, [&] { return answered; }, kStartSeconds)) << "the chooser was closed";
}

// On a laptop's screen (1366 x 768, and 1280 x 720) with the manager's title bar, the standalone
// window opens whole in the work area, frame and all, the editor scaled down in its shape (no
// further than its smallest readable scale), and a click lands where the screen shows it.
TEST_F(UnderAWindowManager, OnASmallScreenTheWindowOpensWholeInTheWorkArea) {
    for (const auto& [screen, width, height] : {std::tuple{"1366x768x24", 1366, 768}, std::tuple{"1280x720x24", 1280, 720}}) {
        SCOPED_TRACE(screen);
        kmtest::OwnXvfb own(screen);
        ASSERT_FALSE(own.display().empty()) << own.why();
        kmtest::ChildProcess manager;
        std::string why;
        ASSERT_TRUE(manager.start("openbox", {"--sm-disable"}, log_->path() / "openbox-small.log", why)) << why;
        kmtest::ManagerOnOwnServer look;
        ASSERT_TRUE(look.frames(kStartSeconds)) << manager.output();
        std::string error;
        const kmtest::ProbeWindow opened = kmtest::ProbeWindow::open(platform::WindowSpec{}, error);
        ASSERT_TRUE(opened.window) << error;
        platform::X11Window& window = *opened.window;
        const std::optional<kmtest::ScreenArea> frame = settledFrame(window.windowId());
        ASSERT_TRUE(frame);
        EXPECT_GE(frame->x, 0);
        EXPECT_GE(frame->y, 0);
        EXPECT_LE(frame->x + frame->width, width);
        EXPECT_LE(frame->y + frame->height, height);
        ASSERT_TRUE(kmtest::pumpUntil(window, [&] {
            const kmtest::ScreenArea inside = kmtest::windowArea(window.windowId());
            return window.pixelWidth() == inside.width && window.pixelHeight() == inside.height;
        }));
        EXPECT_LT(window.scale(), 1.0f);
        EXPECT_GE(window.scale(), 0.74f);  // its smallest text stays readable
        EXPECT_TRUE(kmtest::saveScreen({0, 0, width, height}, std::filesystem::path(KM_TEST_SCREENSHOTS) /
                                                                 ("window-on-a-screen-of-" + std::string(screen) + ".png")));
        // The editor's point (640, 380) where the screen shows it.
        const kmtest::ScreenArea inside = kmtest::windowArea(window.windowId());
        const int px = inside.x + int(std::lround(inside.width / 2.0)), py = inside.y + int(std::lround(inside.height / 2.0));
        kmtest::xdotool({"mousemove", std::to_string(px), std::to_string(py), "click", "1"});
        ASSERT_TRUE(kmtest::pumpUntil(window, [&] { return !opened.probe->lines("down").empty(); }));
        const std::string down = opened.probe->lines("down").front();
        float x = 0.0f, y = 0.0f;
        ASSERT_EQ(std::sscanf(down.c_str(), "down %f %f", &x, &y), 2) << down;
        EXPECT_NEAR(x, 640.0f, 1.5f);
        EXPECT_NEAR(y, 380.0f, 1.5f);
    }
}

}  // namespace
