/*
 * Drives the standalone program's window from one loop. Each round handles window events and the
 * frame under the plugin's UI lock, then lets the host do its idle work and MIDI with that lock
 * released. Keys and menu picks that lead to a dialog only leave a value in pending_, which run()
 * takes up between rounds. The dialogs call round() themselves, so editor and host go on
 * meanwhile. open() has to succeed before run(), and close() must come while the host still
 * exists.
 */
#include "app/main_window.h"

#include <chrono>
#include <ctime>
#include <thread>
#include <utility>

#include "app/app_host.h"
#include "app/preferences.h"
#include "app/screenshot.h"
#include "platform/os/process.h"
#include "platform/os/temp_dir.h"
#include "platform/plugin/ui_thread.h"
#include "plugin/kestomar.h"
#include "ui/kestomar_ui.h"
#include "ui/root.h"

namespace app {

namespace {

constexpr const char* kTitle = "KESTO MAR";
constexpr double kScreenshotEarliest = 0.5;  // seconds after the window opened
constexpr double kScreenshotLatest = 20.0;
constexpr int kLoopSleepMs = 5;

using Answer = platform::MessageBoxView::Answer;
using Buttons = platform::MessageBoxView::Buttons;

}  // namespace

MainWindow::MainWindow(AppHost& host) : host_(host) {}

MainWindow::~MainWindow() { close(); }

bool MainWindow::open(std::string& error, bool tour) {
    const platform::PluginConfig& config = host_.plugin().config();
    platform::WindowSpec spec;
    spec.title = kTitle;
    spec.className = "Kestomar";
    spec.baseWidth = float(config.editorWidth);
    spec.baseHeight = float(config.editorHeight);
    spec.minWidth = config.minEditorWidth, spec.minHeight = config.minEditorHeight;
    spec.maxWidth = config.maxEditorWidth, spec.maxHeight = config.maxEditorHeight;
    spec.centred = true;
    window_ = platform::X11Window::open(spec, error);
    if (!window_) return false;
    auto lock = host_.plugin().lockUi();
    KestomarUI::Build(host_.plugin(), *window_);
    if (!tour && host_.plugin().editorRoot != nullptr) host_.plugin().editorRoot->tourStep = -1;
    window_->setAccelerators([this](const platform::KeyPress& key, bool keyUp) { return accelerator(key, keyUp); });
    return true;
}

// A second call, such as the destructor's, finds window_ null and returns. The lock spans both the
// reset and DetachEditor, so no other holder of it meets a plugin with half its editor gone.
void MainWindow::close() {
    if (!window_) return;
    auto lock = host_.plugin().lockUi();
    window_.reset();  // deletes the editor's root
    host_.plugin().DetachEditor();
}

// Answers true for the program's own keys on press and release alike, but acts on the press only.
// Ctrl+S without Shift is not one of them, nor is a Ctrl chord with Alt held.
bool MainWindow::accelerator(const platform::KeyPress& key, bool keyUp) {
    namespace vk = platform::vk;
    const bool program = (key.vk == vk::kF10 && !key.ctrl && !key.alt) ||
                         (key.ctrl && !key.alt && (key.vk == vk::kComma || key.vk == vk::kQ ||
                                                   (key.vk == vk::kS && key.shift)));
    if (!program) return false;
    if (keyUp) return true;
    // The command runs after the key's event: a modal window must not open inside it.
    if (key.vk == vk::kF10) openProgramMenu();
    else if (key.vk == vk::kComma) pending_ = kPendingPreferences;
    else if (key.vk == vk::kQ) quit();
    else pending_ = kPendingScreenshot;
    return true;
}

void MainWindow::openProgramMenu() {
    // Without this a second F10 would append another File and Help.
    menu_.clear();
    platform::PopupMenu& file = menu_.addSubmenu("File");
    file.addItem("Preferences...\tCtrl+,");
    file.addItem("Quit\tCtrl+Q");
    platform::PopupMenu& help = menu_.addSubmenu("Help");
    help.addItem("About");
    help.addItem("Read Manual");
    // The callback tells the submenus apart by address, so item(0), item(1) and the indices must
    // follow the order of the entries above: About is index 0 of the second submenu.
    window_->openWindowMenu(menu_, platform::Rect(0, 0, 0, 0), [this](platform::PopupMenu* menu, int index) {
        if (menu == nullptr || index < 0) return;
        if (menu == menu_.item(0).submenu.get()) pending_ = index == 0 ? kPendingPreferences : kPendingQuit;
        else if (menu == menu_.item(1).submenu.get()) pending_ = index == 0 ? kPendingAbout : kPendingManual;
    });
}

void MainWindow::preferences() {
    // The dialog works on a copy, so Cancel leaves the host's settings as they were.
    Settings edited = host_.settings();
    bool chosen = false;
    window_->waitOn([&] { chosen = runPreferences(host_, edited, window_->windowId(), [this] { round(); }); });
    if (!chosen) return;
    // The choice stands for this session even when the file cannot take it.
    std::string error;
    if (!host_.applySettings(edited, &error)) tell("Settings Not Saved", "Could not save the settings: " + error, Buttons::Ok);
}

void MainWindow::saveScreenshot() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string error;
    const std::optional<std::filesystem::path> folder = platform::privateTempFolder();
    std::optional<std::filesystem::path> saved;
    if (folder) {
        // Drawing the editor needs the UI lock; this block gives it up before tell(), whose rounds
        // take it again.
        auto lock = host_.plugin().lockUi();
        saved = app::saveScreenshot(*window_, *folder, local, error);
    }
    if (!saved) {
        tell("Error", "Failed to save screenshot", Buttons::Ok);
        return;
    }
    const std::string text = "Screenshot saved to:\n" + saved->string() + "\n\nOpen it?";
    if (tell("Screenshot Saved", text, Buttons::YesNo) == Answer::Yes) {
        platform::ProgramRun run;
        platform::runProgram({"xdg-open", saved->string()}, 0, run, error);
    }
}

void MainWindow::about() {
    // Three numbers packed in one: 0x010203 reads "1.2.3".
    const std::uint32_t v = host_.plugin().config().version;
    const std::string version =
        std::to_string(v >> 16) + "." + std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF);
    const std::string text = "KESTO MAR " + version +
                             "\nDrum-loop generator, standalone program.\nAudio: " + host_.audioApi() + " (" +
                             host_.audioOutput() + ")";
    tell(kTitle, text, Buttons::Ok);
}

void MainWindow::readManual() { tell(kTitle, "See the manual", Buttons::Ok); }

// Takes the lock itself, so run() calls it without holding one. Having a loop is not enough: the
// library must have finished loading and the plugin must report Ready.
bool MainWindow::loopShown() {
    Kestomar& k = host_.plugin();
    auto lock = k.lockUi();
    return !k.LibraryLoading() && k.hasLoop && k.readiness() == platform::Readiness::Ready;
}

// With the window opened at 10.0 s, the answer is no until 10.5 even if the loop is drawn, then
// yes once firstLoopAt_ is set, and yes from 30.0 on regardless. A plugin reporting Unable spares
// the run the rest of that wait.
bool MainWindow::screenshotDue(double openedAt, double now) {
    if (now - openedAt < kScreenshotEarliest) return false;
    if (now - openedAt >= kScreenshotLatest) return true;
    return firstLoopAt_ > 0.0 || host_.plugin().readiness() == platform::Readiness::Unable;
}

platform::MessageBoxView::Answer MainWindow::tell(const std::string& title, const std::string& text,
                                                  Buttons buttons) {
    return window_->messageBoxOver(title, text, buttons, [this] { round(); });
}

bool MainWindow::round() {
    {
        auto lock = host_.plugin().lockUi();
        // A frame is drawn by this call once the server has shown the window.
        const bool painting = window_->control() != nullptr && window_->needsFrame();
        if (!window_->processEvents()) return false;
        const double now = platform::UiThread::now();
        // A frame counts as drawn when needsFrame() falls from true to false across
        // processEvents(). Zero means not yet, so the time is set just once.
        if (firstFrameAt_ == 0.0 && painting && !window_->needsFrame()) firstFrameAt_ = now;
    }
    host_.driver().runUi(platform::UiThread::now());
    host_.pumpMidi();
    return true;
}

bool MainWindow::run(const std::string& screenshot, std::string& error) {
    const double openedAt = platform::UiThread::now();
    while (!quit_) {
        if (!round()) break;
        // Over the window once it shows, so that the message is seen with what it is about.
        if (noAudioDevice_ && firstFrameAt_ > 0.0) {
            noAudioDevice_ = false;
            tell("Error", "Please check the audio settings", Buttons::Ok);
        }
        // The loop's frame: the first drawn after the instrument had its loop.
        if (firstLoopAt_ == 0.0 && firstFrameAt_ > 0.0 && loopShown()) {
            // Takes two passes at least: the first notes that the loop is there, a later one,
            // after another round has had its chance to draw, records the time once no frame is
            // outstanding.
            if (loopSeenAt_ == 0.0) loopSeenAt_ = platform::UiThread::now();
            else if (!window_->needsFrame()) firstLoopAt_ = platform::UiThread::now();
        }
        // Emptied before the command runs, so that a request made during its dialog is kept for
        // the next pass.
        switch (std::exchange(pending_, kPendingNone)) {
            case kPendingPreferences: preferences(); break;
            case kPendingScreenshot: saveScreenshot(); break;
            case kPendingAbout: about(); break;
            case kPendingManual: readManual(); break;
            case kPendingQuit: quit(); break;
            case kPendingNone: break;
        }
        if (!screenshot.empty() && screenshotDue(openedAt, platform::UiThread::now())) {
            auto lock = host_.plugin().lockUi();
            return writeWindowPng(*window_, screenshot, error);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kLoopSleepMs));
    }
    return true;
}

}  // namespace app
