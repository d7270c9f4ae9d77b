// Pictures of the program's window, drawn off-screen from the editor's own frame (never read
// back from the X server, so nothing covering the window ends up in them).
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {
class WindowCore;
}

namespace app {

// Draws the window's current frame at the editor's size and writes it as a PNG, whole or not at
// all. False with the reason.
bool writeWindowPng(platform::WindowCore& window, const std::filesystem::path& path, std::string& error);

// "KESTO MAR_screenshot_<YYYYmmdd>_<HHMMSS>.png" for the local time `when`.
std::string screenshotFileName(const std::tm& when);

// Writes a new screenshot into `folder` under the name for `when` (with "_2", "_3", ... when
// that is taken; never over another file). The path, or none with the reason.
std::optional<std::filesystem::path> saveScreenshot(platform::WindowCore& window, const std::filesystem::path& folder,
                                                    const std::tm& when, std::string& error);

}  // namespace app
