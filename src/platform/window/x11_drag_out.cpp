/*
 * Runs a file drag as an XDND source, driven from outside: start() takes the grabs and the
 * selection, then handle() gets the window's events and advance() is called each round with the
 * same clock. Moves send enter, position and leave messages to the window under the pointer, and
 * the target's answers come back through handle() as client messages. The release leads to a drop
 * at once, after a late status, or after the file is whole. An outcome from handle() or advance()
 * means drag_ has been reset. offered_ and the queued selection requests live apart from drag_, so
 * they can outlast it.
 */
#include "platform/window/x11_drag_out.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/gfx/uri_list.h"
#include "platform/window/x_error_trap.h"

namespace platform {

namespace {

// The longest a drag out is held, how long a release waits for the target's answer to the last
// position, and how long the target has to take the file after the drop. A drop that waits for
// its file waits as long as the worker takes: it always ends, whole or failed.
constexpr double kDragHoldSeconds = 60.0;
constexpr double kStatusWaitSeconds = 1.0;
constexpr double kDropFinishSeconds = 5.0;

}  // namespace

using Progress = FileInMaking::Progress;

// `file` must not be null, as its progress is read at once. A refusal before the grab leaves an
// earlier offer untouched.
bool X11DragOut::start(std::shared_ptr<const FileInMaking> file, unsigned button, double now) {
    if (active() || file->progress() == Progress::Failed) return false;
    // Inside a host's window ours may have gone with the host's.
    XErrorTrap trap(x_.display);
    if (XGrabPointer(x_.display, x_.window, False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync,
                     None, None, CurrentTime) != GrabSuccess)
        return false;
    // Without the keyboard (another client holds it) Escape reaches the drag only while the
    // window has the focus.
    XGrabKeyboard(x_.display, x_.window, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    offered_ = std::move(file);
    XSetSelectionOwner(x_.display, x_.atom.xdndSelection, x_.window, CurrentTime);
    // The phase is still Off here, so end() serves to release the grabs just taken.
    if (trap.failed()) {
        end();
        return false;
    }
    drag_.phase = Phase::Held;
    drag_.button = button;
    // One field serves each timed phase: a start at 100.0 gives 160.0 here, and release() or
    // drop() later overwrites it with its own shorter wait.
    drag_.deadline = now + kDragHoldSeconds;
    return true;
}

bool X11DragOut::handle(XEvent& e, double now, std::optional<DragEnd>& ended) {
    if (e.type == SelectionRequest) {
        const XSelectionRequestEvent& request = e.xselectionrequest;
        // The list of targets is known before the file is whole, so that question is answered at
        // once. Other requests for the drag's selection are copied into the queue until advance()
        // finds the file no longer in the making.
        if (making() && request.selection == x_.atom.xdndSelection && request.target != x_.atom.targets)
            waitingRequests_.push_back(request);
        else
            answerSelectionRequest(request);
        return true;
    }
    // A key's release is the editor's still: one held before the drag (a tap pad) is let go there.
    const bool held = drag_.phase == Phase::Held;
    const bool input =
        held && (e.type == MotionNotify || e.type == ButtonPress || e.type == ButtonRelease || e.type == KeyPress);
    // Answers count in every active phase, not just while the button is held: a status may settle
    // a release, and the finish comes after the drop.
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
        // Index 0 looks up the key without its modifiers, so Shift+Escape cancels too.
        if (XLookupKeysym(&e.xkey, 0) == XK_Escape) ended = cancel();
        break;
    case ClientMessage:
        ended = e.xclient.message_type == x_.atom.xdndStatus ? status(e.xclient, now) : finished(e.xclient);
        break;
    default:
        break;  // another button, or a key pressed while the drag is held: nobody's
    }
    // An X error overrides whatever the step returned, even no outcome at all, since an empty
    // optional differs from Cancelled. A cancel stands, because the user's choice holds whether or
    // not the target is still there.
    if (trap.failed() && ended != DragEnd::Cancelled) ended = DragEnd::NotTaken;
    if (ended) end();
    return true;
}

std::optional<DragEnd> X11DragOut::advance(double now) {
    // Comes before the test for an active drag, so that requests queued during a drag are answered
    // even after it has ended. If the file failed they are refused.
    if (!making()) answerWaitingRequests();
    if (!active()) return std::nullopt;
    const Progress progress = offered_->progress();
    // Preparing has no time limit: the deadline still stored there belongs to an earlier phase and
    // must not be read.
    const bool late = drag_.phase != Phase::Preparing && now >= drag_.deadline;
    if (progress == Progress::Failed || late) {
        XErrorTrap trap(x_.display);
        giveUp();
        return DragEnd::NotTaken;
    }
    if (drag_.phase != Phase::Preparing || progress != Progress::Whole) return std::nullopt;
    XErrorTrap trap(x_.display);
    drop(now);
    if (!trap.failed()) return std::nullopt;
    end();
    return DragEnd::NotTaken;
}

void X11DragOut::abandon() {
    XErrorTrap trap(x_.display);
    if (active()) giveUp();
    // Nobody makes the file for them any more.
    offered_.reset();
    // Must follow the reset: with nothing offered, each queued request gets a refusal instead of
    // being left without a reply.
    answerWaitingRequests();
}

bool X11DragOut::making() const { return offered_ && offered_->progress() == Progress::Making; }

void X11DragOut::answerSelectionRequest(const XSelectionRequestEvent& request) const {
    XErrorTrap trap(x_.display);
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = x_.display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // None tells the requestor it was refused. It is replaced below only once data has been
    // written to its window.
    reply.xselection.property = None;
    // Older clients may name no property; by convention the target atom then serves as the
    // property's name.
    const Atom property = request.property == None ? request.target : request.property;
    if (request.selection == x_.atom.xdndSelection && offered_) {
        const bool whole = offered_->progress() == Progress::Whole;
        const bool asksForTheFile =
            request.target == x_.atom.uriList || request.target == XA_STRING || request.target == x_.atom.utf8String;
        if (asksForTheFile && whole) {
            const std::string list = fileUri(offered_->path()) + "\r\n";
            XChangeProperty(x_.display, request.requestor, property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
            reply.xselection.property = property;
        } else if (request.target == x_.atom.targets) {
            // Xlib takes 32-bit items as longs, which Atom matches, and the count passed is of
            // items, not bytes.
            const Atom targets[] = {x_.atom.targets, x_.atom.uriList};
            XChangeProperty(x_.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(targets), 2);
            reply.xselection.property = property;
        }
    }
    XSendEvent(x_.display, request.requestor, False, NoEventMask, &reply);
    XFlush(x_.display);
}

void X11DragOut::answerWaitingRequests() {
    // The queue is emptied before the first reply, so no request is answered twice.
    for (const XSelectionRequestEvent& request : std::exchange(waitingRequests_, {})) answerSelectionRequest(request);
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

// Walks down from the root, asking at each level which child holds the point. A deeper window that
// speaks XDND replaces one found higher up; one that does not leaves it standing. With root,
// frame, aware client and plain child, the client is returned. The depth limit bounds the round
// trips to the server.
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
    // Cleared with the target, so one window's acceptance can't let a drop go to the next.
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
            // Both sides speak the lower version: a target at 3 gets 3. The version goes in the
            // top byte of the enter message, 5 becoming 0x05000000; the clear lowest bit says the
            // types are listed in the message itself.
            drag_.version = std::min(kXdndVersion, xdndVersionOf(drag_.target));
            x_.sendClient(drag_.target, x_.atom.xdndEnter, long(x_.window), drag_.version << 24, long(x_.atom.uriList),
                          0, 0);
        }
    }
    if (drag_.target) {
        // The root position is packed in one long, x above y: 300, 200 becomes 0x012C00C8. The
        // mask keeps a negative y from spilling into x.
        x_.sendClient(drag_.target, x_.atom.xdndPosition, long(x_.window), 0, (long(rootX) << 16) | (rootY & 0xFFFF),
                      long(time), long(x_.atom.xdndActionCopy));
        drag_.positionPending = true;
    }
    XFlush(x_.display);
}

// No outcome means that the drag goes on, either waiting for the file in Preparing or for the
// target in Dropped.
std::optional<DragEnd> X11DragOut::dropOrLeave(double now) {
    if (drag_.target && drag_.accepted) {
        if (making()) drag_.phase = Phase::Preparing;
        else drop(now);
        return std::nullopt;
    }
    leaveTarget();
    return DragEnd::NotTaken;
}

void X11DragOut::drop(double now) {
    // The release's own time goes along, for the target to use when it asks for the selection.
    x_.sendClient(drag_.target, x_.atom.xdndDrop, long(x_.window), 0, long(drag_.releaseTime), 0, 0);
    XFlush(x_.display);
    drag_.phase = Phase::Dropped;
    drag_.deadline = now + kDropFinishSeconds;
}

std::optional<DragEnd> X11DragOut::release(Time time, double now) {
    // The grabs go first, so the user has the pointer and keyboard back while the drag still waits
    // for the target or the file.
    letGo();
    drag_.releaseTime = time;
    if (drag_.target && drag_.positionPending) {
        drag_.phase = Phase::Releasing;
        // A release at 12.0 with a position unanswered waits until 13.0; then advance() gives up
        // and the target hears a leave.
        drag_.deadline = now + kStatusWaitSeconds;
        return std::nullopt;
    }
    return dropOrLeave(now);
}

DragEnd X11DragOut::cancel() {
    leaveTarget();
    // Dropped before the queue is answered, so that the waiting requests are refused.
    offered_.reset();
    answerWaitingRequests();
    XSetSelectionOwner(x_.display, x_.atom.xdndSelection, None, CurrentTime);
    return DragEnd::Cancelled;
}

std::optional<DragEnd> X11DragOut::status(const XClientMessageEvent& m, double now) {
    // A status from a window the pointer has since left must not decide for the present target.
    if (drag_.target == 0 || Window(m.data.l[0]) != drag_.target) return std::nullopt;
    drag_.accepted = m.data.l[1] & 1;
    drag_.positionPending = false;
    return drag_.phase == Phase::Releasing ? dropOrLeave(now) : std::nullopt;
}

std::optional<DragEnd> X11DragOut::finished(const XClientMessageEvent& m) const {
    // Only the drop's target ends the wait: any client can send an XdndFinished.
    if (drag_.phase != Phase::Dropped || Window(m.data.l[0]) != drag_.target) return std::nullopt;
    // From version 5 the lowest bit says whether the drop was accepted. Earlier versions carry no
    // such answer, so their finish counts as taken.
    if (drag_.version >= 5 && !(m.data.l[1] & 1)) return DragEnd::NotTaken;
    // The source's own window names its program's class; the target's, if it is an editor too.
    Atom type = None;
    int format = 0;
    std::string ours, theirs;
    // Both windows must carry the mark with equal bytes; if either lacks it, the result is a plain
    // Taken.
    const bool editor = x_.readProperty(x_.window, x_.atom.editorOf, type, format, ours, false) &&
                        x_.readProperty(drag_.target, x_.atom.editorOf, type, format, theirs, false) && ours == theirs;
    return editor ? DragEnd::TakenByEditor : DragEnd::Taken;
}

void X11DragOut::giveUp() {
    if (drag_.phase != Phase::Dropped) leaveTarget();
    end();
}

// Runs twice in a drag that ends after its release, which does no harm: ungrabbing what this
// client does not hold has no effect.
void X11DragOut::letGo() {
    XUngrabPointer(x_.display, CurrentTime);
    XUngrabKeyboard(x_.display, CurrentTime);
    XFlush(x_.display);
}

void X11DragOut::end() {
    letGo();
    // Forgets the target, the phase and the deadline, but leaves offered_ and the selection's
    // ownership, so a target can still read the file after the outcome is reported.
    drag_ = Drag{};
}

}  // namespace platform
