// The drag of a file out of the window through XDND (decision D31): a state machine that the
// window's event processing advances one event at a time, never a loop inside one call, so the
// host's own loop runs while the button is held and the host's window can take the drop. While the
// button that began it is down the drag holds the pointer and the keyboard (inside a host's window
// keys would not reach it otherwise): every other button and key is the drag's and goes nowhere,
// and Escape cancels it. It tells the window under the pointer that takes drops (never the
// editor's own) where the pointer is, drops at that button's release once the window has said it
// takes the file, and ends when the target says it is done (that target alone, taken or refused),
// or when time runs out. The file goes
// out as text/uri-list through the XdndSelection, kept for a target that reads it late (a
// cancelled drag offers it no more). A peer's window that goes away mid-drag fails the drag,
// nothing more. Private to src/platform/window.
#pragma once

#include <optional>
#include <string>

#include "platform/gfx/control.h"
#include "platform/window/x11_connection.h"

namespace platform {

class X11DragOut {
public:
    // The window's connection, whose fields are read as the drag runs.
    explicit X11DragOut(const X11Connection& x) : x_(x) {}

    bool active() const { return drag_.phase != Phase::Off; }
    // Starts the drag of the file at `path` with `button` (X's number) held; false when the
    // pointer or the selection cannot be had.
    bool start(const std::string& path, unsigned button, double now);
    // One event of the window; false when it is not the drag's. Once the drag is over `ended` holds
    // how it ended.
    bool handle(XEvent& e, double now, std::optional<DragEnd>& ended);
    // Out of time: the drag given up, and its outcome.
    std::optional<DragEnd> checkDeadline(double now);
    // The window closes mid-drag: the target hears the drag leave and the pointer is let go.
    void abandon();

private:
    enum class Phase {
        Off,
        Held,       // the button is down; the pointer is grabbed
        Releasing,  // released while the target had not answered the last position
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

    // The requestor is another client's window, which may be gone: then nothing is answered.
    void answerSelectionRequest(const XSelectionRequestEvent& request) const;
    // The XDND version a window speaks, 0 when it takes no drops.
    long xdndVersionOf(Window w) const;
    // The deepest window under the pointer that takes drops (0 when none, or when a window on the
    // way closed while it was asked).
    Window dropTargetAt(int rootX, int rootY) const;

    // ---- The steps, each under the caller's trap: an outcome once the drag is over ----------
    void leaveTarget();
    void motion(int rootX, int rootY, Time time);
    // The button is up and the target's last answer known: the drop, or the end.
    std::optional<DragEnd> dropOrLeave(double now);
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
    std::string offered_;  // kept for a target that reads it late
    Drag drag_;
};

}  // namespace platform
