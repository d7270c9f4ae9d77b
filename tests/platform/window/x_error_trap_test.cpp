// X calls on windows that may be gone, and sizes that are none, under an Xvfb of the test's own:
// the error trap counts the failure of its very first request and prints nothing for it (an
// earlier request's failure is only logged); the editor in an LV2 host whose window the host (or
// anyone) destroyed lives on when the host's window changes size; a configure of 0 x 0, which
// another client can send, leaves the window as it was.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>

#include "platform/window/x11_window.h"
#include "platform/window/x_error_trap.h"
#include "support/build_tree.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/isolated_folders.h"
#include "support/probe_window.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/xvfb_display.h"

// Xlib's headers come last: they define KeyPress and None as macros.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;

// What this process writes on stderr while it lives.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int file = ::open((dir_ / "stderr").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    ~StderrCapture() { text(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    // Puts stderr back; what was written.
    std::string text() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
        return kmtest::readFile(dir_ / "stderr");
    }

private:
    kmtest::TempDir dir_{"km_stderr"};
    int saved_ = -1;
};

class X11OtherClients : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    // A window id that no longer names a window.
    Window goneWindow() {
        const Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
        XDestroyWindow(display_, w);
        XSync(display_, False);
        return w;
    }

    Display* display_ = nullptr;
};

TEST_F(X11OtherClients, TheFirstRequestUnderTheTrapCountsAndAnEarlierOneIsOnlyLogged) {
    const Window gone = goneWindow();
    const struct {
        const char* what;
        bool requestBefore;  // the failing request is made just before the trap, else first under it
        bool failed;
        const char* printed;
    } cases[] = {
        {"first under the trap", false, true, ""},
        {"last before the trap", true, false, "KESTO MAR: X error ignored: BadWindow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StderrCapture stderrText;
        bool failed = false;
        {
            // Not sent before the trap's own round trip: its answer comes while the trap lives.
            if (c.requestBefore) XMapWindow(display_, gone);
            platform::XErrorTrap trap(display_);
            if (!c.requestBefore) XMapWindow(display_, gone);
            failed = trap.failed();
        }
        const std::string printed = stderrText.text();
        EXPECT_EQ(failed, c.failed);
        if (*c.printed == '\0') {
            EXPECT_EQ(printed, "");
        } else {
            EXPECT_EQ(printed.rfind(c.printed, 0), 0u) << printed;
        }
    }
}

// The X server takes a configure event from any client; one of 0 x 0 describes no window.
TEST_F(X11OtherClients, AConfigureOfNoSizeLeavesTheWindowAsItWas) {
    for (const bool embedded : {false, true}) {
        SCOPED_TRACE(embedded ? "the host's window" : "a top-level window");
        Window parent = 0;
        platform::WindowSpec spec;
        if (embedded) {
            parent = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1280, 760, 0, 0, 0x303030);
            XMapWindow(display_, parent);
            XSync(display_, False);
            spec.parent = parent;
        }
        std::string error;
        kmtest::ProbeWindow opened = kmtest::ProbeWindow::open(spec, error);
        ASSERT_TRUE(opened.window) << error;
        platform::X11Window* window = opened.window.get();

        XEvent configure{};
        configure.xconfigure.type = ConfigureNotify;
        configure.xconfigure.event = configure.xconfigure.window = embedded ? parent : Window(window->windowId());
        configure.xconfigure.width = configure.xconfigure.height = 0;
        XSendEvent(display_, configure.xconfigure.window, False, StructureNotifyMask, &configure);
        // Once the server has answered, the event waits on the window's connection.
        XSync(display_, False);
        window->processEvents();
        EXPECT_EQ(window->pixelWidth(), 1280);
        EXPECT_EQ(window->pixelHeight(), 760);
        // The probe's red corner is still where it was drawn.
        std::vector<std::uint8_t> bgra;
        int width = 0, height = 0;
        ASSERT_TRUE(window->capture(bgra, width, height));
        ASSERT_EQ(width, 1280);
        EXPECT_EQ(bgra[2], 0xe1) << "red";
        EXPECT_EQ(bgra[1], 0x06);
        opened.window.reset();
        if (parent != 0) XDestroyWindow(display_, parent);
    }
}

// The instrument's editor in km_lv2ui_host. A host may destroy the editor's window before it
// tells the editor; Xlib's own handler would end the host at the next call naming it.
#if defined(KM_LV2UI_HOST)
TEST_F(X11OtherClients, InAHostTheEditorsWindowDestroyedFromOutsideSurvivesTheHostsResize) {
    // A host that did not survive is the finding: the test's own requests naming its windows
    // then fail without ending the test.
    const XErrorHandler testsHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    kmtest::IsolatedFolders folders;
    kmtest::TempDir runtime("km_runtime");
    const kmtest::ScopedEnv lv2Path("LV2_PATH", KM_TEST_LV2_PATH);
    // What the host's libraries leave at exit is no leak of ours.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const kmtest::ScopedEnv asanOptions("ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0");
    const fs::path stop = runtime / "stop";
    kmtest::ChildProcess host;
    std::string why;
    ASSERT_TRUE(host.start(KM_LV2UI_HOST, {"urn:orvalis:kestomar", "--serve", stop.string()}, runtime / "host.log", why))
        << why;
    // Its lines as they come, until `line` is among them or the host ended (a sanitizer build on a
    // loaded machine starts slowly).
    const auto waitFor = [&](const std::string& line) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        while (host.output().find(line) == std::string::npos && !host.waitExit(0).has_value() &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return host.output().find(line) != std::string::npos;
    };
    ASSERT_TRUE(waitFor("\nwindow ")) << host.output();
    unsigned long parent = 0, editor = 0;
    const std::string out = host.output();
    std::sscanf(out.c_str() + out.find("window "), "window %lu %lu", &parent, &editor);
    ASSERT_NE(editor, 0u) << out;
    XDestroyWindow(display_, Window(editor));
    // Two sizes in turn: the editor's idle after the second comes after the X server's answer to
    // its resize for the first, which ends a host whose resize is not under the trap.
    for (const auto& [width, height] : {std::pair{1600, 950}, std::pair{1400, 831}}) {
        XResizeWindow(display_, Window(parent), unsigned(width), unsigned(height));
        XSync(display_, False);
        EXPECT_TRUE(waitFor("host window " + std::to_string(width) + " " + std::to_string(height))) << host.output();
    }
    std::ofstream(stop).put('\n');
    EXPECT_EQ(host.waitExit(180), std::optional<int>(0)) << host.output();
    EXPECT_NE(host.output().find("served"), std::string::npos) << host.output();
    // The window's calls that failed were expected to: none is reported.
    EXPECT_EQ(host.output().find("X error"), std::string::npos) << host.output();
    host.stop(SIGKILL, 10);
    XSetErrorHandler(testsHandler);
}
#endif

}  // namespace
