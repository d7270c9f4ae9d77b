// The real editor window on X11 (Xlib with cairo-xlib), top-level in the standalone program or a
// child of a host's window in the LV2 editor; one implementation for both. It shows the frames of
// a CairoGraphics, scales the editor uniformly into whatever size it has within the limits
// (centred on the background colour, nothing cut; a larger window, which any client can make,
// shows it at its largest, centred), keeps its size within the limits with a corner resizer that
// keeps the editor's shape, translates the X server's mouse, wheel and keys (to Windows
// virtual-key codes) into the window core's input, receives files through XDND and drags one out
// through XDND, pastes from the clipboard, offers message boxes (centred on it with a window
// manager's frames counted) and keeps its file choosers above it. Inside a host's window it takes
// the sizes the X server gives the host's window and lays the editor out only in what that window
// shows; it tells of a size only when it asks for one itself, and its corner sizes the host's
// top-level window as that window's edge would, never past the work area of its monitor, for as
// long as its button is held, with the editor's own background beside the frame whatever the
// host's windows show meanwhile (they are left as found). A size the host gives its top-level
// window (its own edge) is followed the same way. Where the work area of the monitor, less the
// host's frame, is smaller than the least size, the least size drops (no further than
// kLeastFitScale) and a window too large for the work area is shrunk into it, the editor scaled
// down to fit. A click or a move is read against the frame on the screen. It runs on the thread
// that opened it, with a display connection of its own; inside a host's window a frame keeper
// (x11_frame_keeper.h), a thread with a connection of its own, shows the last frame whole at the
// sizes the host gives its windows before it calls the editor again. An X error
// from a peer whose window has gone (a drag's, a clipboard's, the host's) ends only that
// exchange, never the process.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/gfx/cairo_graphics.h"
#include "platform/gfx/message_box.h"
#include "platform/gfx/window_core.h"

// Xlib's event types, without its macros here.
union _XEvent;

namespace platform {

struct FrameLimits;

struct WindowSpec {
    std::string title = "KESTO MAR";
    std::string className = "Kestomar";
    float baseWidth = 1280.0f;  // the editor's own space
    float baseHeight = 760.0f;
    // Pixel size limits (0: the base size) and the size it opens at (0: the base size).
    int minWidth = 1180, minHeight = 760, maxWidth = 2360, maxHeight = 1520;
    int width = 0, height = 0;
    unsigned long parent = 0;  // a host's X window; 0: a top-level window
    Color background = Color::rgb(0x0b0b0d);
    bool resizer = true;       // the corner resizer
    bool centred = false;      // a top-level window placed in the middle of the screen
    unsigned long over = 0;    // a top-level window this one is centred on, frame on frame, and kept above (0: none)
};

class X11Window : public WindowCore {
public:
    static constexpr int kIdleMs = 20;
    static constexpr float kResizerSize = 14.0f;
    // The least scale the editor takes to fit a small screen: its smallest text stays readable.
    static constexpr float kLeastFitScale = 0.75f;

    // Opens and shows the window; null, with a message, when there is no display.
    static std::unique_ptr<X11Window> open(const WindowSpec& spec, std::string& error);
    ~X11Window() override;

    // The window's X id (for tests and hosts).
    unsigned long windowId() const;
    // The top-level window it belongs to: itself, or inside a host's window the host's top-level
    // window (what its file choosers are kept above); 0 when that has gone.
    unsigned long topLevelWindow() const;
    // Brings the top-level window `windowId` (of any process) to the front through the window
    // manager (_NET_ACTIVE_WINDOW) and the X server. False without a display or such a window.
    static bool raise(unsigned long windowId);
    // Handles every pending X event (a drag out advances with them, so the caller's loop runs while
    // it is held), runs the window's idle when 20 ms have passed and paints when anything changed.
    // False once the window was closed.
    bool processEvents();
    // Runs until the window is closed, calling `idle` every 20 ms on this thread.
    void run(const std::function<void()>& idle);
    bool closed() const { return closed_; }
    // Asks the window to close (run() returns).
    void close() { closed_ = true; }

    // The size of the editor's surface (the window's pixel size within the limits), and the scale
    // and offset of the editor in it.
    int pixelWidth() const { return graphics_.pixelWidth(); }
    int pixelHeight() const { return graphics_.pixelHeight(); }
    float scale() const { return graphics_.scale(); }
    // Takes the size its host gives it (`width` x `height` pixels), kept within the limits and,
    // inside a host's window, no larger than that window as the X server has it. The size
    // listener hears nothing of it.
    void resize(int width, int height);
    // Called with the pixel size the window asks for itself, with its corner resizer (the LV2
    // host's ui:resize); never in answer to a size it was given.
    void setSizeListener(std::function<void(int, int)> listener) { sizeListener_ = std::move(listener); }

    // The window's pixels as the X server holds them (BGRA, opaque); false when unavailable.
    bool capture(std::vector<std::uint8_t>& bgra, int& width, int& height);
    // A PNG of what the window shows.
    bool saveScreenshot(const std::filesystem::path& path, std::string& error);

    // Shows a modal message box titled `title` in a window of its own (centred on the window
    // `over` and kept above it, when given) and waits for the answer, running `meanwhile` every
    // 20 ms. Without a display it answers OK or No at once.
    static MessageBoxView::Answer messageBox(const std::string& title, const std::string& text,
                                             MessageBoxView::Buttons buttons, unsigned long over = 0,
                                             const std::function<void()>& meanwhile = {});
    // Runs `dialog`, which shows a window of its own kept above this one (WindowSpec::over is
    // windowId()) and returns once it is done. Meanwhile this window plainly waits: the keys,
    // clicks and moves a person makes in it are dropped, not kept for later (the release of a
    // button pressed before still arrives), and nothing in it is under the pointer. The dialog's
    // loop may call processEvents() so that this window goes on drawing.
    void waitOn(const std::function<void()>& dialog);
    // A message box of this window, centred on it and kept above it, waited on as above;
    // `meanwhile` runs every 20 ms on this thread (it calls processEvents() and whatever else
    // keeps the program going).
    MessageBoxView::Answer messageBoxOver(const std::string& title, const std::string& text,
                                          MessageBoxView::Buttons buttons, const std::function<void()>& meanwhile);

protected:
    void requestPaste() override;
    bool startFileDrag(std::shared_ptr<const FileInMaking> file, const Rect& from) override;

private:
    struct Impl;
    X11Window(std::unique_ptr<Impl> impl, const WindowSpec& spec);

    void handle(_XEvent& event);
    void onConfigure(_XEvent& event);
    void onClientMessage(_XEvent& event);
    void onDropMessage(const _XEvent& event);
    void onSelectionNotify(_XEvent& event);
    // The clipboard's answer to requestPaste(), whole or the first of its steps, and its steps.
    void onPasteReply(const _XEvent& event);
    void onPasteStep(const _XEvent& event);
    void pasteArrived(bool text, const std::string& bytes);
    // An event a person made in this window (a key, a press, a move) that waits while a box of
    // this window is open.
    bool heldBack(const _XEvent& event) const;
    void onButtonPress(_XEvent& event);
    void onButtonRelease(_XEvent& event);
    void onMotion(_XEvent& event);
    void onKey(_XEvent& event);
    // Keeps the open chooser's windows above the window's top-level window, looking every
    // quarter of a second while it is open.
    void keepChooserAbove(double seconds);
    // One step of the drag out; false when the event is not the drag's.
    bool onDragOutEvent(_XEvent& event);
    // The drag out's steps that come with time: its file done, a deadline passed.
    void advanceDragOut();
    // The editor's point of a window pixel.
    float editorX(int px) const;
    float editorY(int py) const;
    MouseMod modifiers(unsigned state) const;
    bool inResizer(float editorX, float editorY) const;
    // Draws a frame and shows it.
    void paint();
    // Shows the frame drawn last; `again` when it was shown before (the window lost its pixels).
    void show(bool again = false);
    // The frame drawn last as the window takes it (copied there unless `again`).
    cairo_surface_t* staged(bool again);
    // Uploads the frame drawn last beside the one shown, kept by the server with a pixel of the
    // background around it; returns its pixmap.
    unsigned long readyFrame();
    // A frame the frame keeper drew, met among the events.
    void onFrameKept();
    // Lays the editor out in a window of `width` x `height` pixels, and again only when that size
    // or the part of the window that shows changed.
    void layout(int width, int height);
    void layoutAgain(int width, int height);
    // Sets the window's size, kept within the limits; false when it already had it.
    bool setSize(int width, int height);
    // The corner resizer pressed at the screen point (rootX, rootY), a size it asks for, and its
    // release.
    void holdCorner(int rootX, int rootY);
    // What a size the editor asks starts from: the host's top-level window and its sizes, the
    // cover over what the host's windows show beside the frame, how far the editor may grow.
    void beginSizing();
    void askForSize(int width, int height);
    void letGoOfCorner();
    // The largest scale the corner may ask with its window inside top-level window `top`: the
    // editor's bottom-right corner stays within the work area of the monitor that holds `top`.
    float cornerReach(unsigned long top) const;
    // The pointer's grab ended, or the corner's button is found up: the held corner is let go.
    void pointerGrabEnded();
    void lookAtTheCornersButton();
    // Takes the size of the host's window that holds the editor.
    void takeHostSize(int width, int height);
    // The editor chooses a size of its own (to fit the screen): asked of the host as the corner
    // would ask it, at once let go.
    void chooseSize(int width, int height);
    // Looks where the window stands: the least size that fits its monitor's work area, the host's
    // top-level window followed, and a window too large for the work area shrunk into it.
    void fitTheScreen();
    // The host's top-level window took a size of its own (its edge): the editor follows as it
    // does after its corner, its frame kept whole until the host's window that holds it has it.
    void followHostTop(int width, int height);
    // The least scale of the editor: its shape's, or less where the screen is smaller.
    float leastScale() const;
    void setSizeHints();
    // After the corner was let go: the host's windows have reached the size asked, or will not.
    void settleCorner();
    // Tells the core where the pointer is after the editor moved under it.
    void findPointer();
    int minWidth() const;
    int minHeight() const;
    FrameLimits frameLimits() const;
    int maxWidth() const;
    int maxHeight() const;
    double now() const;

    std::unique_ptr<Impl> impl_;
    WindowSpec spec_;
    CairoGraphics graphics_;
    std::function<void(int, int)> sizeListener_;
    int windowWidth_ = 0, windowHeight_ = 0;  // as the X server has it
    int originX_ = 0, originY_ = 0;           // the surface's place in the window
    // Where the frame on the screen lies in the window and at what scale: the pointer is read
    // against it, not against a layout not yet shown.
    struct Shown {
        float left = 0.0f, top = 0.0f, scale = 1.0f;
        bool operator==(const Shown&) const = default;
    } onScreen_;
    bool drawnOnce_ = false;
    bool closed_ = false;
    bool exposed_ = true;   // a new frame is to be drawn
    bool reshow_ = false;   // the last one is to be shown again
    bool shown_ = false;  // the server has sent its first Expose
    bool waiting_ = false;  // a box of this window is open
    double lastIdle_ = 0.0;
    double nextChooserLook_ = 0.0;
};

}  // namespace platform
