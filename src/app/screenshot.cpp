/*
 * Renders a window's content into a PNG, either at a given path or under a timestamped name that
 * is not yet taken in a folder. The picture is drawn anew, not copied from the screen, so windows
 * lying on top do not appear in it. The callers hold the plugin's UI lock around it.
 */
#include "app/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "platform/gfx/cairo_graphics.h"
#include "platform/gfx/png_file.h"
#include "platform/gfx/window_core.h"
#include <cerrno>
#include <chrono>

namespace app {

namespace {

constexpr int kMaxTries = 1000;
const platform::Color kScreenshotBackground = platform::Color::rgb(0x0b0b0d);

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool writeWindowPng(platform::WindowCore& window, const std::filesystem::path& path, std::string& error) {
    platform::CairoGraphics g(window.width(), window.height());
    g.beginFrame(kScreenshotBackground);
    window.drawFrame(g, steadySeconds());
    g.endFrame();
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    if (!g.readPixels(pixels, width, height) || width <= 0 || height <= 0) {
        error = "the window has no pixels to save";
        return false;
    }
    return platform::writePng(path, width, height, pixels.data(), &error);
}

std::string screenshotFileName(const std::tm& when) {
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &when);
    return std::string("KESTO MAR_screenshot_") + stamp + ".png";
}

std::optional<std::filesystem::path> saveScreenshot(platform::WindowCore& window, const std::filesystem::path& folder,
                                                    const std::tm& when, std::string& error) {
    const std::string name = screenshotFileName(when);
    // Drops the four characters of ".png" so that a number can go before the extension.
    const std::string stem = name.substr(0, name.size() - 4);
    // The stamp is only good to the second, so a second picture within it finds the name taken and
    // gets "_2", then "_3". Only a taken name leads to another try; other failures end the search
    // at once.
    for (int n = 1; n <= kMaxTries; ++n) {
        const std::filesystem::path path = folder / (n == 1 ? name : stem + "_" + std::to_string(n) + ".png");
        // The name is claimed exclusively first; the picture then replaces the empty claim whole.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error = "cannot create " + path.string();
            return std::nullopt;
        }
        ::close(fd);
        if (writeWindowPng(window, path, error)) return path;
        // Removes the empty claim, or a failed write would leave a file of no bytes behind.
        // `error` keeps the writer's reason.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return std::nullopt;
    }
    error = "no free screenshot name in " + folder.string();
    return std::nullopt;
}

}  // namespace app
