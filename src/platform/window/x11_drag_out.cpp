#include "platform/window/x11_drag_out.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>

#include "platform/gfx/uri_list.h"
#include "platform/window/x_error_trap.h"

namespace platform {

namespace {

// The longest a drag out is held, how long a release waits for the target's answer to the last
// position, and how long the target has to take the file after the drop.
constexpr double kDragHoldSeconds = 60.0;
constexpr double kStatusWaitSeconds = 1.0;
constexpr double kDropFinishSeconds = 5.0;

}  // namespace

bool X11DragOut::start(const std::string& path, unsigned button, double now) {
    if (active()) return false;
    // Inside a host's window ours may have gone with the host's.
    XErrorTrap trap(x_.display);
    if (XGrabPointer(x_.display, x_.window, False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync,
                     None, None, CurrentTime) != GrabSuccess)
        return false;
    // Without the keyboard (another client holds it) Escape reaches the drag only while the
    // window has the focus.
    XGrabKeyboard(x_.display, x_.window, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    offered_ = path;
    XSetSelectionOwner(x_.display, x_.atom.xdndSelection, x_.window, CurrentTime);
    if (trap.failed()) {
        end();
        return false;
    }
    drag_.phase = Phase::Held;
    drag_.button = button;
    drag_.deadline = now + kDragHoldSeconds;
    return true;
}

bool X11DragOut::handle(XEvent& e, double now, std::optional<DragEnd>& ended) {
    if (e.type == SelectionRequest) {
        answerSelectionRequest(e.xselectionrequest);
        return true;
    }
    const bool held = drag_.phase == Phase::Held;
    const bool input = held && (e.type == MotionNotify || e.type == ButtonPress || e.type == ButtonRelease ||
                                e.type == KeyPress || e.type == KeyRelease);
    const bool answer = active() && e.type == ClientMessage &&
                        (e.xclient.message_type == x_.atom.xdndStatus || e.xclient.message_type == x_.atom.xdndFinished);
    if (!input && !answer) return false;
    // The target is another client's window: when it goes away mid-drag the drag fails, nothing more.
    XErrorTrap trap(x_.display);
    switch (e.type) {
    case MotionNotify:
        motion(e.xmotion.x_root, e.xmotion.y_root, e.xmotion.time);
        break;
    case ButtonRelease:
        if (e.xbutton.button == drag_.button) ended = release(e.xbutton.time, now);
        break;
    case KeyPress:
        if (XLookupKeysym(&e.xkey, 0) == XK_Escape) ended = cancel();
        break;
    case ClientMessage:
        ended = e.xclient.message_type == x_.atom.xdndStatus ? status(e.xclient, now) : finished(e.xclient);
        break;
    default:
        break;  // another button or key while the drag is held: nobody's
    }
    if (trap.failed() && ended != DragEnd::Cancelled) ended = DragEnd::NotTaken;
    if (ended) end();
    return true;
}

std::optional<DragEnd> X11DragOut::checkDeadline(double now) {
    if (!active() || now < drag_.deadline) return std::nullopt;
    XErrorTrap trap(x_.display);
    giveUp();
    return DragEnd::NotTaken;
}

void X11DragOut::abandon() {
    if (!active()) return;
    XErrorTrap trap(x_.display);
    giveUp();
}

void X11DragOut::answerSelectionRequest(const XSelectionRequestEvent& request) const {
    XErrorTrap trap(x_.display);
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = x_.display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    const Atom property = request.property == None ? request.target : request.property;
    if (request.selection == x_.atom.xdndSelection && !offered_.empty()) {
        if (request.target == x_.atom.uriList || request.target == XA_STRING || request.target == x_.atom.utf8String) {
            const std::string list = fileUri(offered_) + "\r\n";
            XChangeProperty(x_.display, request.requestor, property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
            reply.xselection.property = property;
        } else if (request.target == x_.atom.targets) {
            const Atom targets[] = {x_.atom.targets, x_.atom.uriList};
            XChangeProperty(x_.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(targets), 2);
            reply.xselection.property = property;
        }
    }
    XSendEvent(x_.display, request.requestor, False, NoEventMask, &reply);
    XFlush(x_.display);
}

long X11DragOut::xdndVersionOf(Window w) const {
    Atom type = None;
    int format = 0;
    std::string bytes;
    if (!x_.readProperty(w, x_.atom.xdndAware, type, format, bytes, false) || format != 32 || bytes.size() < sizeof(long))
        return 0;
    long version = 0;
    std::memcpy(&version, bytes.data(), sizeof version);
    return version;
}

Window X11DragOut::dropTargetAt(int rootX, int rootY) const {
    XErrorTrap trap(x_.display);
    Window current = x_.root, child = 0, found = 0;
    for (int depth = 0; depth < 32; ++depth) {
        int cx = 0, cy = 0;
        if (!XTranslateCoordinates(x_.display, x_.root, current, rootX, rootY, &cx, &cy, &child)) break;
        if (current != x_.root && xdndVersionOf(current) > 0) found = current;
        if (child == None) break;
        current = child;
    }
    return trap.failed() ? 0 : found;
}

void X11DragOut::leaveTarget() {
    if (drag_.target) x_.sendClient(drag_.target, x_.atom.xdndLeave, long(x_.window), 0, 0, 0, 0);
    drag_.target = 0;
    drag_.accepted = false;
    drag_.positionPending = false;
}

void X11DragOut::motion(int rootX, int rootY, Time time) {
    Window under = dropTargetAt(rootX, rootY);
    if (under == x_.window) under = 0;  // never onto itself
    if (under != drag_.target) {
        leaveTarget();
        drag_.target = under;
        if (drag_.target) {
            drag_.version = std::min(kXdndVersion, xdndVersionOf(drag_.target));
            x_.sendClient(drag_.target, x_.atom.xdndEnter, long(x_.window), drag_.version << 24, long(x_.atom.uriList),
                          0, 0);
        }
    }
    if (drag_.target) {
        x_.sendClient(drag_.target, x_.atom.xdndPosition, long(x_.window), 0, (long(rootX) << 16) | (rootY & 0xFFFF),
                      long(time), long(x_.atom.xdndActionCopy));
        drag_.positionPending = true;
    }
    XFlush(x_.display);
}

std::optional<DragEnd> X11DragOut::dropOrLeave(double now) {
    if (drag_.target && drag_.accepted) {
        x_.sendClient(drag_.target, x_.atom.xdndDrop, long(x_.window), 0, long(drag_.releaseTime), 0, 0);
        XFlush(x_.display);
        drag_.phase = Phase::Dropped;
        drag_.deadline = now + kDropFinishSeconds;
        return std::nullopt;
    }
    leaveTarget();
    return DragEnd::NotTaken;
}

std::optional<DragEnd> X11DragOut::release(Time time, double now) {
    letGo();
    drag_.releaseTime = time;
    if (drag_.target && drag_.positionPending) {
        drag_.phase = Phase::Releasing;
        drag_.deadline = now + kStatusWaitSeconds;
        return std::nullopt;
    }
    return dropOrLeave(now);
}

DragEnd X11DragOut::cancel() {
    leaveTarget();
    offered_.clear();
    XSetSelectionOwner(x_.display, x_.atom.xdndSelection, None, CurrentTime);
    return DragEnd::Cancelled;
}

std::optional<DragEnd> X11DragOut::status(const XClientMessageEvent& m, double now) {
    if (drag_.target == 0 || Window(m.data.l[0]) != drag_.target) return std::nullopt;
    drag_.accepted = m.data.l[1] & 1;
    drag_.positionPending = false;
    return drag_.phase == Phase::Releasing ? dropOrLeave(now) : std::nullopt;
}

std::optional<DragEnd> X11DragOut::finished(const XClientMessageEvent& m) const {
    // Only the drop's target ends the wait: any client can send an XdndFinished.
    if (drag_.phase != Phase::Dropped || Window(m.data.l[0]) != drag_.target) return std::nullopt;
    return drag_.version < 5 || (m.data.l[1] & 1) ? DragEnd::Taken : DragEnd::NotTaken;
}

void X11DragOut::giveUp() {
    if (drag_.phase != Phase::Dropped) leaveTarget();
    end();
}

void X11DragOut::letGo() {
    XUngrabPointer(x_.display, CurrentTime);
    XUngrabKeyboard(x_.display, CurrentTime);
    XFlush(x_.display);
}

void X11DragOut::end() {
    letGo();
    drag_ = Drag{};
}

}  // namespace platform
