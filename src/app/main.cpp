// The standalone program: one instance per user, the instrument on the computer's audio and MIDI
// devices (or none), in a window of its own.
#include <cstdio>
#include <exception>
#include <system_error>

#include "app/app_host.h"
#include "app/main_window.h"
#include "app/options.h"
#include "app/single_instance.h"
#include "platform/os/file_io.h"
#include "platform/plugin/ui_thread.h"
#include "platform/window/x11_window.h"

namespace {

// A screenshot run says in one line why it wrote no picture (the PNG writer leaves no part of one).
int failScreenshot(const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "Kestomar: no screenshot written to %s: %s\n", path.c_str(), reason.c_str());
    return 1;
}

// "first_frame S" and "first_loop S" lines, seconds from the program's start (-1: never).
void writeStartupTimes(const std::string& path, double started, const app::MainWindow& window) {
    const auto since = [started](double at) { return at > 0.0 ? at - started : -1.0; };
    char text[96];
    std::snprintf(text, sizeof text, "first_frame %.4f\nfirst_loop %.4f\n", since(window.firstFrameAt()),
                  since(window.firstLoopAt()));
    std::error_code error;
    if (!platform::writeFileAtomically(path, text, &error))
        std::fprintf(stderr, "Kestomar: cannot write %s: %s\n", path.c_str(), error.message().c_str());
}

int run(const app::Options& options, double started) {
    app::SingleInstance instance;
    if (!instance.error().empty()) {
        if (!options.screenshot.empty()) return failScreenshot(options.screenshot, instance.error());
        std::fprintf(stderr, "Kestomar: %s\n", instance.error().c_str());
        return 1;
    }
    if (!instance.warning().empty()) std::fprintf(stderr, "Kestomar: %s\n", instance.warning().c_str());
    if (!instance.first()) {
        if (!options.screenshot.empty()) return failScreenshot(options.screenshot, "KESTO MAR is already running");
        platform::X11Window::raise(instance.otherWindow());
        return 0;
    }
    app::AppHost host(options, app::settingsPath());
    const bool devicesFine = host.startAudio();
    app::MainWindow window(host);
    if (!devicesFine) window.tellNoAudioDevice();
    std::string error;
    // A screenshot pictures the loop: the first-run tips would cover it.
    if (!window.open(error, options.screenshot.empty())) {
        if (!options.screenshot.empty()) return failScreenshot(options.screenshot, error);
        std::fprintf(stderr, "Kestomar: %s\n", error.c_str());
        return 1;
    }
    instance.publishWindow(window.windowId());
    const bool done = window.run(options.screenshot, error);
    if (!options.startupTimes.empty()) writeStartupTimes(options.startupTimes, started, window);
    window.close();
    host.stopAudio();
    if (!done) return failScreenshot(options.screenshot, error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const double started = platform::UiThread::now();
    const app::Options options = app::parseOptions(argc, argv);
    if (options.help) {
        std::fputs(app::kUsage, stdout);
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "Kestomar: %s\n%s", options.error.c_str(), app::kUsage);
        return 2;
    }
    try {
        return run(options, started);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Kestomar: %s\n", e.what());
        return 1;
    }
}
