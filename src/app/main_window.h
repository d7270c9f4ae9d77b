// The program's main window: a top-level X11 window titled "KESTO MAR", centred, holding the
// editor at its own size. F10 opens the program menu (File: Preferences..., Quit; Help: About,
// Read Manual); Ctrl+, opens Preferences, Ctrl+Shift+S saves a screenshot, Ctrl+Q quits.
#pragma once

#include <memory>
#include <string>

#include "platform/gfx/popup_menu.h"
#include "platform/window/x11_window.h"

namespace app {

class AppHost;
class SingleInstance;

class MainWindow {
public:
    explicit MainWindow(AppHost& host);
    ~MainWindow();

    // Opens the window and builds the editor in it; false with the reason (no display). Without
    // `tour` the first-run tips stay closed for this window (their "seen" mark is left as it is).
    bool open(std::string& error, bool tour = true);
    unsigned long windowId() const { return window_ ? window_->windowId() : 0; }
    // Runs until the window closes. In a screenshot run (`screenshot` not empty) the picture is
    // taken once the first loop is drawn (at least 500 ms after opening, at most 20 s), then
    // the window closes; false then when the picture could not be written (`error` says why).
    bool run(const std::string& screenshot, std::string& error);
    // Deletes the editor and closes the window (before the host goes).
    void close();
    // "Please check the audio settings", shown over the window once its first frame is drawn.
    void tellNoAudioDevice() { noAudioDevice_ = true; }

    // The program's commands.
    void openProgramMenu();
    void preferences();
    void saveScreenshot();
    void about();
    void readManual();
    void quit() { quit_ = true; }

    platform::X11Window* window() { return window_.get(); }

    // Seconds on the steady clock (UiThread::now) when the first frame was drawn and when the
    // first loop was; 0 until then. The timed start-up benchmark reads them.
    double firstFrameAt() const { return firstFrameAt_; }
    double firstLoopAt() const { return firstLoopAt_; }

private:
    // One round of the window and the host: the window's events and frame, the host's idle and
    // the MIDI out. False once the window was closed.
    bool round();
    // A message box over the window, which goes on drawing (and the host on playing) meanwhile.
    platform::MessageBoxView::Answer tell(const std::string& title, const std::string& text,
                                          platform::MessageBoxView::Buttons buttons);
    bool accelerator(const platform::KeyPress& key, bool keyUp);
    bool loopShown();
    bool screenshotDue(double openedAt, double now);

    // A command asked for by a key or the menu, run after the event that asked for it.
    enum Pending { kPendingNone, kPendingPreferences, kPendingScreenshot, kPendingAbout, kPendingManual, kPendingQuit };

    AppHost& host_;
    std::unique_ptr<platform::X11Window> window_;
    platform::PopupMenu menu_;
    Pending pending_ = kPendingNone;
    bool quit_ = false;
    bool noAudioDevice_ = false;
    double firstFrameAt_ = 0.0;
    double firstLoopAt_ = 0.0;
    double loopSeenAt_ = 0.0;
};

}  // namespace app
