// A control of the editor window: its bounds, its dirty flag and the input hooks a window (or a
// test harness) calls on the user-interface thread. The host it is attached to offers what a
// control may ask of the window: popup menus, a text entry, choosers, opening a web page and
// dragging a file out.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/dialogs.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/graphics.h"
#include "platform/gfx/popup_menu.h"
#include "platform/gfx/text.h"
#include "platform/os/file_in_making.h"

namespace platform {

class Control;

// A key event for the window's key handler; true when it used the key (else the window, or the
// host's window above it, gets it).
using KeyHandler = std::function<bool(const KeyPress& key, bool keyUp)>;
// How a drag out ended: a target took the file; an editor of this program took it (this window's
// or another's, in any process); it ran and none did (the target refused it, the drop fell on no
// target or on the editor itself, the file failed, time ran out); the user cancelled it (Escape);
// or the system did not start it.
enum class DragEnd { Taken, TakenByEditor, NotTaken, Cancelled, NotStarted };
using DragDone = std::function<void(DragEnd end)>;

class ControlHost {
public:
    virtual ~ControlHost() = default;
    // Shows `menu` at `anchor`; a choice later reaches control.onPopupMenuSelection with the
    // (sub)menu and item index. Dismissing reports nothing. The menu must live until then.
    virtual void openPopupMenu(Control& control, PopupMenu& menu, const Rect& anchor) = 0;
    // A one-line text entry over `r`; Enter reaches control.onTextEntryCompletion.
    virtual void openTextEntry(Control& control, const Rect& r, const Text& style, const std::string& initial) = 0;
    virtual Dialogs& dialogs() = 0;
    // Opens an http or https address in the user's browser; false for any other.
    virtual bool openUrl(const std::string& url) = 0;
    // Drags one file out of the window and returns at once: the window's event processing carries
    // the drag on while the host's loop runs. A file a worker still makes goes out only once it is
    // whole: the drop waits for it, and a file that fails ends the drag not taken. `done` gets the
    // outcome once the drag is over, or NotStarted at once when no drag could start (another one
    // still runs, the pointer cannot be had); it reaches nothing once `control` has left the window.
    virtual void dragFileOut(Control& control, std::shared_ptr<const FileInMaking> file, const Rect& from,
                             DragDone done) = 0;
    virtual void setKeyHandler(KeyHandler handler) = 0;
};

class Control {
public:
    explicit Control(const Rect& bounds) : bounds_(bounds) {}
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const Rect& bounds() const { return bounds_; }
    void setBounds(const Rect& bounds) { bounds_ = bounds; }
    // A redraw of the next frame.
    void setDirty() { dirty_ = true; }
    bool isDirty() const { return dirty_; }
    void clearDirty() { dirty_ = false; }
    ControlHost* host() const { return host_; }
    void setHost(ControlHost* host) { host_ = host; }

    virtual void draw(Graphics& g) = 0;
    virtual void onMouseDown(float x, float y, const MouseMod& mod) { (void)x, (void)y, (void)mod; }
    virtual void onMouseUp(float x, float y, const MouseMod& mod) { (void)x, (void)y, (void)mod; }
    virtual void onMouseDrag(float x, float y, float dx, float dy, const MouseMod& mod) {
        (void)x, (void)y, (void)dx, (void)dy, (void)mod;
    }
    virtual void onMouseDoubleClick(float x, float y, const MouseMod& mod) { (void)x, (void)y, (void)mod; }
    // `d`: wheel notches, positive away from the user.
    virtual void onMouseWheel(float x, float y, const MouseMod& mod, float d) { (void)x, (void)y, (void)mod, (void)d; }
    virtual void onMouseOver(float x, float y, const MouseMod& mod) { (void)x, (void)y, (void)mod; }
    virtual void onMouseOut() {}
    virtual void onDrop(const std::string& path) { (void)path; }
    virtual void onDropMultiple(const std::vector<std::string>& paths) { (void)paths; }
    virtual void onPopupMenuSelection(PopupMenu* menu, int index) { (void)menu, (void)index; }
    virtual void onTextEntryCompletion(const std::string& text) { (void)text; }

private:
    Rect bounds_;
    bool dirty_ = true;
    ControlHost* host_ = nullptr;
};

}  // namespace platform
