/*
 * Plays either end of an XDND drag against a window under test, each peer over an X connection of
 * its own, so that the window deals with a separate client. The target side turns what arrives
 * into flags, counters and the received text: serve() does this in one non-blocking turn, run by
 * the peer's own thread or by the caller. The source sides are plain functions that own the
 * selection, send enter and position, and mostly wait for a status before they drop. The two that
 * wait run the caller's pump between reads, since a target served by the same thread could not
 * answer otherwise.
 */
#include "support/xdnd_peers.h"

#include <chrono>

// Xlib's headers come last: they define KeyPress and None as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "support/x_selection_reply.h"

namespace kmtest {

namespace {

struct XdndAtoms {
    // False in each XInternAtom call creates an atom that is missing, so a drag can start on a
    // fresh server where no client has named these yet.
    Atom aware, enter, position, status, leave, drop, finished, selection, actionCopy, uriList;
    explicit XdndAtoms(Display* d)
        : aware(XInternAtom(d, "XdndAware", False)),
          enter(XInternAtom(d, "XdndEnter", False)),
          position(XInternAtom(d, "XdndPosition", False)),
          status(XInternAtom(d, "XdndStatus", False)),
          leave(XInternAtom(d, "XdndLeave", False)),
          drop(XInternAtom(d, "XdndDrop", False)),
          finished(XInternAtom(d, "XdndFinished", False)),
          selection(XInternAtom(d, "XdndSelection", False)),
          actionCopy(XInternAtom(d, "XdndActionCopy", False)),
          uriList(XInternAtom(d, "text/uri-list", False)) {}
};

// An XDND message into the output buffer; sendXdnd sends it at once.
void postXdnd(Display* d, Window to, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = to;
    e.xclient.message_type = type;
    // Format 32 has the data read as five longs, of which the low 32 bits travel, also where a
    // long has 64.
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0, e.xclient.data.l[1] = l1, e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3, e.xclient.data.l[4] = l4;
    // With an empty event mask the server hands the event to the client that created the window,
    // whatever input that client selected. The peers' windows select none and still get their
    // messages this way.
    XSendEvent(d, to, False, NoEventMask, &e);
}

void sendXdnd(Display* d, Window to, Atom type, long l0, long l1, long l2, long l3, long l4) {
    postXdnd(d, to, type, l0, l1, l2, l3, l4);
    XFlush(d);
}

// Hands `list` to the requestor of the drag's selection.
void answerWith(Display* d, const XSelectionRequestEvent& r, const std::string& list) {
    // The property has to be written before the notify goes out, because the requestor reads it as
    // soon as it is told. Format 8 makes the length a count of bytes.
    XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
    sendSelectionReply(d, r, r.property);
}

}  // namespace

void initXlibThreads() {
    // The static's initializer runs once even when several threads arrive together; later calls do
    // nothing.
    static const bool threads = XInitThreads() != 0;
    (void)threads;
}

// What one target keeps of its connection. `source` is the window named by the last XdndPosition,
// where the answers go. `open` turns false once the target has destroyed its own window, so that
// close() does not destroy it again. The display is closed by close(), not by this struct's
// destruction.
struct XdndDropTarget::Connection {
    Display* display;
    XdndAtoms atom;
    Window window = 0;
    Window source = 0;
    bool open = false;
    explicit Connection(Display* d) : display(d), atom(d) {}
};

XdndDropTarget::XdndDropTarget(int x, int y, bool closesOnEnter, Served served, Finish finish)
    : closesOnEnter_(closesOnEnter), finish_(finish) {
    // No thread is started here, and the destructor tells the two ways of serving apart by just
    // that.
    if (served == Served::ByCaller) {
        open(x, y);
        return;
    }
    // The thread opens, serves and closes the connection itself. The constructor waits for ready_,
    // so windowId() is valid once it returns.
    thread_ = std::thread([this, x, y] {
        open(x, y);
        while (!stop_) {
            serve();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        close();
    });
    while (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

XdndDropTarget::~XdndDropTarget() {
    if (!thread_.joinable()) {
        close();
        return;
    }
    // The join comes before any member is destroyed: the thread still uses them until it has
    // closed the connection.
    stop_ = true;
    thread_.join();
}

std::string XdndDropTarget::received() {
    std::lock_guard lock(mutex_);
    return received_;
}

void XdndDropTarget::open(int x, int y) {
    x_ = std::make_unique<Connection>(XOpenDisplay(nullptr));
    Display* d = x_->display;
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, 300, 300, 0, 0, 0x0000ff);
    const long version = 5;
    // Xlib takes format 32 data as an array of longs, hence the type of `version`; the 1 counts
    // elements, not bytes.
    XChangeProperty(d, w, x_->atom.aware, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&version),
                    1);
    XMapWindow(d, w);
    // Waits until the server has created and mapped the window, so that another client finds it
    // from the moment ready_ is set.
    XSync(d, False);
    x_->window = w;
    x_->open = true;
    // A plain field, written before the atomic ready_: the constructor reads ready_ first and so
    // sees the id.
    window_ = w;
    ready_ = true;
}

void XdndDropTarget::close() {
    if (x_->open) XDestroyWindow(x_->display, x_->window);
    XCloseDisplay(x_->display);
}

void XdndDropTarget::askForTheData() {
    Display* d = x_->display;
    // The answer goes into the same property as after a drop, so serve() reads both alike. No drop
    // has given a time yet, hence CurrentTime.
    XConvertSelection(d, x_->atom.selection, x_->atom.uriList, x_->atom.selection, x_->window, CurrentTime);
    XFlush(d);
}

void XdndDropTarget::serve() {
    Display* d = x_->display;
    const XdndAtoms& a = x_->atom;
    const Window w = x_->window;
    while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == ClientMessage && e.xclient.message_type == a.enter && x_->open) {
            entered_ = true;
            if (closesOnEnter_) {
                XDestroyWindow(d, w);
                // The window is gone from the server before the next event is read, and the
                // cleared flag makes later positions go unanswered.
                XSync(d, False);
                x_->open = false;
            }
        } else if (e.type == ClientMessage && e.xclient.message_type == a.position && x_->open) {
            x_->source = Window(e.xclient.data.l[0]);
            const bool takes = finish_ != Finish::RefusesAtStatus;
            // Bit 0 of the second value accepts the drop. The empty rectangle asks the source to
            // go on reporting every move, and a refusal names no action.
            sendXdnd(d, x_->source, a.status, long(w), takes ? 1 : 0, 0, 0, takes ? long(a.actionCopy) : 0);
        } else if (e.type == ClientMessage && e.xclient.message_type == a.leave) {
            left_ = true;
        } else if (e.type == ClientMessage && e.xclient.message_type == a.drop) {
            ++drops_;
            // This one names the root window and has the accept bit clear, ahead of the real
            // answer. A source has to compare the window with its target to ignore it.
            if (finish_ == Finish::AnotherWindowFirst)
                sendXdnd(d, x_->source, a.finished, long(DefaultRootWindow(d)), 0, 0, 0, 0);
            XConvertSelection(d, a.selection, a.uriList, a.selection, w, Time(e.xclient.data.l[2]));
            XFlush(d);
        } else if (e.type == SelectionNotify) {
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char* data = nullptr;
            // The length counts units of four bytes, so up to 262144 bytes are read. True deletes
            // the property once it was read to its end. After a refusal there is no property: no
            // items come and received_ becomes empty.
            XGetWindowProperty(d, w, a.selection, 0, 65536, True, AnyPropertyType, &type, &format, &items, &after,
                               &data);
            {
                std::lock_guard lock(mutex_);
                received_.assign(reinterpret_cast<char*>(data), items);
            }
            // Counted after the text is stored, so a test that waits for answers() to rise then
            // reads the new text.
            ++answers_;
            if (data) XFree(data);
            const bool takes = finish_ != Finish::Refuses;
            if (dropped())
                sendXdnd(d, x_->source, a.finished, long(w), takes ? 1 : 0, takes ? long(a.actionCopy) : 0, 0, 0);
        }
    }
}

int xdndDropOnto(unsigned long target, const std::string& list, const std::function<void()>& pump) {
    Display* d = XOpenDisplay(nullptr);
    // Never mapped: the window only gives the source an id and owns the selection.
    const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    XdndAtoms a(d);
    // Ownership comes before the enter, since a target may ask for the data as soon as the drag
    // arrives.
    XSetSelectionOwner(d, a.selection, source, CurrentTime);
    const Window to = Window(target);
    // The protocol version sits in the top byte. Bit 0 stays clear, which says that the types are
    // all in this message and no list needs reading.
    sendXdnd(d, to, a.enter, long(source), 5L << 24, long(a.uriList), 0, 0);
    // The point is packed as x in the high 16 bits and y in the low ones, here (100, 100) of the
    // root window.
    sendXdnd(d, to, a.position, long(source), 0, (100L << 16) | 100, CurrentTime, long(a.actionCopy));
    bool dropped = false;
    int finished = -1;
    // At least 1.5 seconds of waiting in all, 300 turns of 5 ms, plus the time pump takes.
    for (int i = 0; i < 300 && finished < 0; ++i) {
        pump();
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == ClientMessage && e.xclient.message_type == a.status && !dropped) {
                sendXdnd(d, to, a.drop, long(source), 0, CurrentTime, 0, 0);
                dropped = true;
            } else if (e.type == SelectionRequest) {
                answerWith(d, e.xselectionrequest, list);
                XFlush(d);
            } else if (e.type == ClientMessage && e.xclient.message_type == a.finished) {
                finished = int(e.xclient.data.l[1] & 1);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    XDestroyWindow(d, source);
    XCloseDisplay(d);
    return finished;
}

bool xdndSourceClosingAfterDrop(unsigned long target, const std::string& list, SourceCloses when,
                                const std::function<void()>& pump) {
    Display* d = XOpenDisplay(nullptr);
    XdndAtoms a(d);
    const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    XSetSelectionOwner(d, a.selection, source, CurrentTime);
    const Window to = Window(target);
    sendXdnd(d, to, a.enter, long(source), 5L << 24, long(a.uriList), 0, 0);
    sendXdnd(d, to, a.position, long(source), 0, (100L << 16) | 100, CurrentTime, long(a.actionCopy));
    bool dropped = false;
    bool closed = false;
    // Each close goes out with what precedes it, so the target meets the window gone.
    const auto closeNow = [&] {
        // Destroying the window also ends its ownership of the selection, so later requests for
        // the data find no owner.
        XDestroyWindow(d, source);
        XSync(d, False);
        closed = true;
    };
    for (int i = 0; i < 300 && !closed; ++i) {
        pump();
        while (!closed && XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == ClientMessage && e.xclient.message_type == a.status && !dropped) {
                if ((e.xclient.data.l[1] & 1) == 0) {
                    closeNow();  // refused
                    break;
                }
                // Left in the output buffer on purpose: with AfterDrop the destruction follows in
                // the same batch. The other cases flush it, or the target would not see the drop
                // yet.
                postXdnd(d, to, a.drop, long(source), 0, CurrentTime, 0, 0);
                dropped = true;
                if (when == SourceCloses::AfterDrop) closeNow();
                else XFlush(d);
            } else if (e.type == SelectionRequest && dropped) {
                // With OnRequest the window goes without an answer; with AfterData the answer is
                // queued first and the destruction right behind it.
                if (when == SourceCloses::AfterData) answerWith(d, e.xselectionrequest, list);
                closeNow();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!closed) XDestroyWindow(d, source);
    XCloseDisplay(d);
    return dropped;
}

void xdndVanishingSourceOnto(unsigned long target) {
    // A target that did not survive is the test's finding, not the end of the test's process.
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Display* d = XOpenDisplay(nullptr);
    XdndAtoms a(d);
    const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    // Four entries, repeats included, because a list is only needed beyond the three types that
    // fit into the enter message.
    const Atom types[] = {a.uriList, XA_STRING, a.uriList, XA_STRING};
    XChangeProperty(d, source, XInternAtom(d, "XdndTypeList", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(types), 4);
    XSetSelectionOwner(d, a.selection, source, CurrentTime);
    const Window to = Window(target);
    // One request batch: the window is gone before the target can answer.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = to;
    e.xclient.format = 32;
    e.xclient.message_type = a.enter;
    e.xclient.data.l[0] = long(source), e.xclient.data.l[1] = (5L << 24) | 1, e.xclient.data.l[2] = long(a.uriList);
    XSendEvent(d, to, False, NoEventMask, &e);
    // The event is reused: the target, the format and the source's id in the first value stay as
    // the enter set them.
    e.xclient.message_type = a.position;
    e.xclient.data.l[1] = 0, e.xclient.data.l[2] = (100L << 16) | 100, e.xclient.data.l[3] = CurrentTime;
    e.xclient.data.l[4] = long(a.actionCopy);
    XSendEvent(d, to, False, NoEventMask, &e);
    XDestroyWindow(d, source);
    XSync(d, False);
    // Gives the target time to look for the source's window and fail before the drop arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sendXdnd(d, to, a.drop, long(source), 0, CurrentTime, 0, 0);
    sendXdnd(d, to, a.leave, long(source), 0, 0, 0, 0);
    // Errors for the requests so far arrive during this call, while the ignoring handler is still
    // in place. The handler is process-wide, so the previous one is put back at the end.
    XSync(d, False);
    XCloseDisplay(d);
    XSetErrorHandler(previous);
}

}  // namespace kmtest
