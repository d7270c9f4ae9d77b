// The real window with a ProbeControl in it, for the window tests (header only: it needs the
// window library): opened from a spec and pumped until its first frame is drawn.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/window/x11_window.h"
#include "support/probe_control.h"

namespace kmtest {

// Rounds of the window's events until `done` holds, at most `seconds` (the X server answers in
// its own time, slowly on a loaded machine); whether it held.
inline bool pumpUntil(platform::X11Window& window, const std::function<bool()>& done, double seconds = 20.0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < until) {
        window.processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

struct ProbeWindow {
    std::unique_ptr<platform::X11Window> window;
    ProbeControl* probe = nullptr;  // owned by the window

    // Opens the window with a probe that takes keys, and waits for its first frame; no window,
    // with the reason in `error`, when it cannot open or is never drawn.
    static ProbeWindow open(const platform::WindowSpec& spec, std::string& error) {
        ProbeWindow opened;
        opened.window = platform::X11Window::open(spec, error);
        if (!opened.window) return opened;
        auto control = std::make_unique<ProbeControl>();
        opened.probe = control.get();
        opened.window->attach(std::move(control));
        opened.probe->installKeyHandler();
        if (!pumpUntil(*opened.window, [&] { return opened.probe->frames > 0; })) {
            error = "the window was never drawn";
            opened.window.reset();
        }
        return opened;
    }
};

}  // namespace kmtest
