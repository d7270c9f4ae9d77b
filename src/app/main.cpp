// The standalone program: one instance per user, the instrument on the computer's audio and MIDI
// devices (or none), in a window of its own.
#include <cstdio>
#include <exception>

#include "app/app_host.h"
#include "app/main_window.h"
#include "app/options.h"
#include "app/single_instance.h"
#include "platform/window/x11_window.h"

namespace {

// A screenshot run says in one line why it wrote no picture (the PNG writer leaves no part of one).
int failScreenshot(const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "Kestomar: no screenshot written to %s: %s\n", path.c_str(), reason.c_str());
    return 1;
}

int run(const app::Options& options) {
    app::SingleInstance instance;
    if (!instance.first()) {
        if (!options.screenshot.empty()) return failScreenshot(options.screenshot, "KESTO MAR is already running");
        platform::X11Window::raise(instance.otherWindow());
        return 0;
    }
    app::AppHost host(options, app::settingsPath());
    const bool devicesFine = host.startAudio();
    if (!devicesFine)
        platform::X11Window::messageBox("Error", "Please check the audio settings",
                                        platform::MessageBoxView::Buttons::Ok);
    app::MainWindow window(host);
    std::string error;
    if (!window.open(error)) {
        if (!options.screenshot.empty()) return failScreenshot(options.screenshot, error);
        std::fprintf(stderr, "Kestomar: %s\n", error.c_str());
        return 1;
    }
    instance.publishWindow(window.windowId());
    const bool done = window.run(options.screenshot, error);
    window.close();
    host.stopAudio();
    if (!done) return failScreenshot(options.screenshot, error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const app::Options options = app::parseOptions(argc, argv);
    if (options.help) {
        std::fputs(app::kUsage, stdout);
        return 0;
    }
    try {
        return run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Kestomar: %s\n", e.what());
        return 1;
    }
}
