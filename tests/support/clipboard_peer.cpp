/*
 * Claims CLIPBOARD on an X connection of its own and answers requests for it whenever serve() is
 * called. A whole answer is done within one request; a stepped one only announces itself there,
 * stores the requestor and property, and moves on through writeNextPart() as each deletion notice
 * arrives. sent_, parts_ and finished_ carry the progress between serve() calls.
 */
#include "support/clipboard_peer.h"

// Xlib's headers come last: they define KeyPress and None as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "support/x_selection_reply.h"

namespace kmtest {

struct ClipboardOwner::X {
    Display* display = XOpenDisplay(nullptr);
    Window window = 0;
    Atom clipboard = 0, targets = 0, utf8String = 0, incr = 0, png = 0;
    // The request being answered in steps.
    Window requestor = 0;
    Atom property = 0;
};

ClipboardOwner::ClipboardOwner(std::string text, Answer answer, std::size_t step)
    : text_(std::move(text)), answer_(answer), step_(step), x_(std::make_unique<X>()) {
    Display* d = x_->display;
    x_->window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    x_->clipboard = XInternAtom(d, "CLIPBOARD", False);
    x_->targets = XInternAtom(d, "TARGETS", False);
    x_->utf8String = XInternAtom(d, "UTF8_STRING", False);
    x_->incr = XInternAtom(d, "INCR", False);
    x_->png = XInternAtom(d, "image/png", False);
    XSetSelectionOwner(d, x_->clipboard, x_->window, CurrentTime);
    // Waits until the server has handled the claim, so a client that asks after the constructor
    // returns finds this owner.
    XSync(d, False);
}

ClipboardOwner::~ClipboardOwner() {
    XDestroyWindow(x_->display, x_->window);
    XCloseDisplay(x_->display);
}

void ClipboardOwner::writeNextPart() {
    // At the end of the text substr gives an empty part, which closes the transfer. 100,000 bytes
    // with a step of 65,536 go out as 65,536, 34,464 and 0 bytes, so parts_ ends at 3.
    const std::string part = text_.substr(sent_, step_);
    XChangeProperty(x_->display, x_->requestor, x_->property, x_->utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(part.data()), int(part.size()));
    XFlush(x_->display);
    sent_ += part.size();
    ++parts_;
    finished_ = part.empty();
}

void ClipboardOwner::serve() {
    Display* d = x_->display;
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        // Writing a part raises a PropertyNotify too, with state PropertyNewValue, so only
        // deletions count. finished_ keeps the deletion of the empty part from starting another.
        if (e.type == PropertyNotify && e.xproperty.window == x_->requestor && e.xproperty.atom == x_->property &&
            e.xproperty.state == PropertyDelete && !finished_) {
            writeNextPart();
            continue;
        }
        if (e.type != SelectionRequest) continue;
        const XSelectionRequestEvent& r = e.xselectionrequest;
        if (r.target == x_->targets) {
            // Xlib takes format 32 data as an array of long-sized items, which Atom is.
            const Atom offered[] = {x_->targets, x_->utf8String};
            XChangeProperty(d, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 2);
        } else if (answer_ == Answer::InSteps) {
            // The requestor's deletions are what ask for the parts.
            x_->requestor = r.requestor;
            x_->property = r.property;
            // Must be selected before the reply goes out, or the requestor's first deletion could
            // pass unnoticed and the transfer would stall.
            XSelectInput(d, r.requestor, PropertyChangeMask);
            const long size = long(text_.size());
            XChangeProperty(d, r.requestor, r.property, x_->incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
        } else {
            const Atom type = answer_ == Answer::NotText ? x_->png : x_->utf8String;
            XChangeProperty(d, r.requestor, r.property, type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text_.data()), int(text_.size()));
            finished_ = true;
            parts_ = 1;
        }
        sendSelectionReply(d, r, r.property);
        XFlush(d);
    }
}

}  // namespace kmtest
