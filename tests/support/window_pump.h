// The editor in the real window, run as a host runs it, for the ui program's window tests: rounds
// of the host's idle hook and the window's events for a while or until a condition holds, and
// screenshots left in the build folder (KM_TEST_SCREENSHOTS, which that program defines) for a
// person to look at (header only: it needs km_plugin and the window).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/window/x11_window.h"
#include "plugin/kestomar.h"
#include "ui/root.h"

namespace kmtest {

// `name`.png in the screenshots folder of the build, which is made when missing.
inline std::filesystem::path screenshotPath(const std::string& name) {
    const std::filesystem::path dir(KM_TEST_SCREENSHOTS);
    std::filesystem::create_directories(dir);
    return dir / (name + ".png");
}

class WindowPump {
public:
    // `redraw`: every round asks the editor for a new frame (else only what the editor asks for).
    WindowPump(Kestomar& instrument, platform::X11Window& window, bool redraw)
        : instrument_(instrument), window_(window), redraw_(redraw) {}

    // What a test runs first in every round besides the host's idle (a playing host's audio).
    std::function<void()> everyRound;

    // Rounds 5 ms apart for `ms`: the host's idle hook (unless `ticks` is false: a staged state
    // stays as the test left it), the redraw request, the window's events.
    void pump(int ms, bool ticks = true) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (everyRound) everyRound();
            if (ticks) instrument_.HostIdle();
            if (redraw_ && instrument_.editorRoot != nullptr) instrument_.editorRoot->setDirty();
            window_.processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Only what never comes reaches it: the X server and the editor's jobs answer in their own
    // time, which beside a busy machine is many times their time at rest under the sanitizers.
    static constexpr int kDeadlineMs = 30000;
    // Pumps until `done` holds, at most `ms`.
    bool pumpUntil(const std::function<bool()>& done, int ms = kDeadlineMs) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done() && std::chrono::steady_clock::now() < end) pump(10);
        return done();
    }
    // The window as the X server shows it now, saved as screenshotPath(name).
    void save(const std::string& name) const {
        std::string failure;
        EXPECT_TRUE(window_.saveScreenshot(screenshotPath(name), failure)) << failure;
    }

private:
    Kestomar& instrument_;
    platform::X11Window& window_;
    bool redraw_;
};

}  // namespace kmtest
