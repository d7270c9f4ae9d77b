// The part of an editor window that needs no window system: it owns the attached control, turns
// presses, moves and releases into the control's events (drags, double-clicks from two presses,
// hover and leave), draws the control and, over it, the layer's own popup menu, text entry and
// notice, and routes input to those first. While a menu or an entry is open the pointer is theirs:
// the control is told the pointer left, and once they close it is told where the pointer is now
// (as the moves and presses they took saw it), so that a frame never shows the hover or tooltip of
// a control the pointer has left. The X11 window feeds it what the X server reports; tests feed it
// directly. Coordinates are the editor's.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/editor_window.h"
#include "platform/gfx/menu_overlay.h"
#include "platform/gfx/process_dialogs.h"
#include "platform/gfx/text_entry_overlay.h"

namespace platform {

class WindowCore : public EditorWindow {
public:
    // Two presses of one button this close in time and place make a double-click.
    static constexpr double kDoubleClickSeconds = 0.4;
    static constexpr float kDoubleClickDistance = 4.0f;
    static constexpr double kNoticeSeconds = 6.0;

    // A window of `width` x `height` editor units that measures text with `measure`.
    WindowCore(float width, float height, MenuOverlay::Measure measure);
    ~WindowCore() override;

    // ---- EditorWindow -------------------------------------------------------------------------
    void attach(std::unique_ptr<Control> control) override;
    Control* control() const override { return control_.get(); }
    void openPopupMenu(Control& control, PopupMenu& menu, const Rect& anchor) override;
    void openTextEntry(Control& control, const Rect& r, const Text& style, const std::string& initial) override;
    Dialogs& dialogs() override { return *dialogs_; }
    bool openUrl(const std::string& url) override;
    void dragFileOut(Control& control, std::shared_ptr<const FileInMaking> file, const Rect& from,
                     DragDone done) override;
    void setKeyHandler(KeyHandler handler) override { keyHandler_ = std::move(handler); }

    // ---- The program's own keys and menu (the standalone program) ------------------------------
    // Offered every key before the editor's key handler; true takes it.
    void setAccelerators(KeyHandler handler) { accelerators_ = std::move(handler); }
    // A popup menu of the window itself; `chosen` gets the (sub)menu and item picked, or null.
    void openWindowMenu(PopupMenu& menu, const Rect& anchor, MenuOverlay::Chosen chosen);

    // Deletes the control (the window closes); nothing reaches it afterwards.
    void detach();

    // ---- Input, in editor coordinates; `seconds` is a steady clock ---------------------------
    void mouseDown(float x, float y, const MouseMod& mod, double seconds);
    void mouseUp(float x, float y, const MouseMod& mod);
    // A move; a drag while a button is held (mod.left or mod.right).
    void mouseMove(float x, float y, const MouseMod& mod);
    void mouseLeave();
    // The view moved under a still pointer (the window's size or scale changed): where the pointer
    // is now, or `inside` false when it is no longer over the window. No press or drag follows.
    void pointerMovedUnder(bool inside, float x, float y);
    void wheel(float x, float y, const MouseMod& mod, float notches);
    // Overlays first, then the key handler. False when nobody used the key (the window passes it
    // on to its parent).
    bool key(const KeyPress& key, bool keyUp);
    // Files dropped on the window (already decoded paths).
    void drop(const std::vector<std::string>& paths);
    // The clipboard's text after requestPaste(); a paste cut to fit the entry says so.
    void paste(const std::string& text);
    // A line shown at the bottom of the window for a few seconds (a refused drop).
    void showNotice(std::string text, double seconds);
    const std::string& notice() const { return notice_; }

    // ---- Frames and idle ---------------------------------------------------------------------
    // Whether the next paint has anything new to show.
    bool needsFrame() const;
    void drawFrame(Graphics& g, double seconds);
    // Runs due chooser completions; the window's idle calls it every 20 ms.
    void idle(double seconds);

    float width() const { return width_; }
    float height() const { return height_; }
    // A press is in progress (an LV2 host records the changes of a drag as one gesture).
    bool buttonHeld() const { return buttonHeld_; }
    const MenuOverlay& menu() const { return menu_; }
    const TextEntryOverlay& entry() const { return entry_; }

protected:
    // Asks the window system for the clipboard's text; it arrives through paste().
    virtual void requestPaste() {}
    // Starts the drag of a file out of the window; false when none can start (or the window
    // system has none). A drag that started ends with fileDragEnded.
    virtual bool startFileDrag(std::shared_ptr<const FileInMaking> file, const Rect& from) {
        (void)file, (void)from;
        return false;
    }
    // The drag started last is over: its completion runs while its control is still attached.
    void fileDragEnded(DragEnd end);
    // The real choosers, which the window tells what they are kept above.
    ProcessDialogs& choosers() { return *dialogs_; }

private:
    void openFallbackEntry(const Dialogs::Request& request, Dialogs::Done done);
    // The control sees the pointer while it is over the window and no menu or entry has it.
    bool controlSeesPointer() const { return pointerInside_ && !menu_.isOpen() && !entry_.isOpen(); }
    // Tells the control what it has not been told: that the pointer left it, or where it is.
    void followPointer();

    float width_;
    float height_;
    std::unique_ptr<Control> control_;
    MenuOverlay menu_;
    TextEntryOverlay entry_;
    std::unique_ptr<ProcessDialogs> dialogs_;
    KeyHandler keyHandler_;
    KeyHandler accelerators_;
    // The drag out in progress, and its completion (dropped with the control that started it).
    bool dragging_ = false;
    DragDone dragDone_;
    bool overlayChanged_ = true;
    // The press in progress and the one before it (for double-clicks).
    bool buttonHeld_ = false;
    bool pressTaken_ = false;  // the press went to an overlay: its drag and release stay there
    float lastX_ = 0.0f, lastY_ = 0.0f;
    double lastPressSeconds_ = -1.0;
    float lastPressX_ = 0.0f, lastPressY_ = 0.0f;
    bool lastPressRight_ = false;
    bool pointerInside_ = false;  // the pointer is over the window (lastX_, lastY_)
    bool hovering_ = false;       // the control was told the pointer is over it
    bool pointerStale_ = false;   // it moved since, unseen by the control
    std::string notice_;
    double noticeUntil_ = 0.0;
    double now_ = 0.0;
};

}  // namespace platform
