// The drag of a file out of the window through XDND (decision D31): a state machine that the
// window's event processing advances one event at a time, never a loop inside one call, so the
// host's own loop runs while the button is held and the host's window can take the drop. While the
// button that began it is down the drag holds the pointer and the keyboard (inside a host's window
// keys would not reach it otherwise): every other button and every key pressed is the drag's and
// goes nowhere (a key's release still reaches the editor), and Escape cancels it. It tells the
// window under the pointer that takes drops (never the editor's own) where the pointer is, drops
// at that button's release once the window has said it takes the file, and ends when the target
// says it is done (that target alone, taken or refused), or when time runs out. The file goes out
// as text/uri-list through the XdndSelection, kept for a target that reads it late (a cancelled
// drag offers it no more). A file a worker still makes goes out only once it is whole: the drop
// waits for it, so do the target's requests for it, and a file that fails ends the drag not
// taken. A peer's window that goes away mid-drag fails the drag, nothing more. Private to
// src/platform/window.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/gfx/control.h"
#include "platform/window/x11_connection.h"

namespace platform {

class X11DragOut {
public:
    // The window's connection, whose fields are read as the drag runs.
    explicit X11DragOut(const X11Connection& x) : x_(x) {}

    bool active() const { return drag_.phase != Phase::Off; }
    // Starts the drag of `file` with `button` (X's number) held; false when the file has failed or
    // the pointer or the selection cannot be had.
    bool start(std::shared_ptr<const FileInMaking> file, unsigned button, double now);
    // One event of the window; false when it is not the drag's. Once the drag is over `ended` holds
    // how it ended.
    bool handle(XEvent& e, double now, std::optional<DragEnd>& ended);
    // Every round of the window's events: the steps that come with time (the file done, a deadline
    // passed), and the drag's outcome once it is over.
    std::optional<DragEnd> advance(double now);
    // The window closes mid-drag: the target hears the drag leave and the pointer is let go.
    void abandon();

private:
    enum class Phase {
        Off,
        Held,       // the button is down; the pointer is grabbed
        Releasing,  // released while the target had not answered the last position
        Preparing,  // released onto a target that takes it: the drop waits for the file
        Dropped,    // waiting for the target to take the file
    };
    struct Drag {
        Phase phase = Phase::Off;
        Window target = 0;  // the window under the pointer that takes drops
        long version = 0;
        unsigned button = 0;  // the button that began the drag
        bool accepted = false;
        bool positionPending = false;  // an XdndPosition the target has not answered yet
        Time releaseTime = 0;
        double deadline = 0.0;
    };

    // Whether the file is still in the making.
    bool making() const;
    // The requestor is another client's window, which may be gone: then nothing is answered. The
    // file's name goes out only once it is whole.
    void answerSelectionRequest(const XSelectionRequestEvent& request) const;
    // Answers the requests for the file that waited for it.
    void answerWaitingRequests();
    // The XDND version a window speaks, 0 when it takes no drops.
    long xdndVersionOf(Window w) const;
    // The deepest window under the pointer that takes drops (0 when none, or when a window on the
    // way closed while it was asked).
    Window dropTargetAt(int rootX, int rootY) const;

    // ---- The steps, each under the caller's trap: an outcome once the drag is over ----------
    void leaveTarget();
    void motion(int rootX, int rootY, Time time);
    // The button is up and the target's last answer known: the drop (once the file is whole), or
    // the end.
    std::optional<DragEnd> dropOrLeave(double now);
    void drop(double now);
    std::optional<DragEnd> release(Time time, double now);
    // Escape: the target hears the drag leave, and the file is offered no more.
    DragEnd cancel();
    std::optional<DragEnd> status(const XClientMessageEvent& m, double now);
    std::optional<DragEnd> finished(const XClientMessageEvent& m) const;
    // Out of time, or the window closes: the target hears of it unless it has the drop already.
    void giveUp();
    // Lets go of the pointer and the keyboard.
    void letGo();
    void end();

    const X11Connection& x_;
    std::shared_ptr<const FileInMaking> offered_;  // kept for a target that reads it late
    std::vector<XSelectionRequestEvent> waitingRequests_;  // for the file while it is made
    Drag drag_;
};

}  // namespace platform
