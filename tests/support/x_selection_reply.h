// The answer a selection's owner sends its requestor once the property holds what was asked for
// (or None when nothing can be given): the same for the drag peers and the clipboard peer.
// Include it after Xlib's headers.
#pragma once

namespace kmtest {

inline void sendSelectionReply(Display* d, const XSelectionRequestEvent& r, Atom property) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.property = property;
    reply.xselection.time = r.time;
    XSendEvent(d, r.requestor, False, NoEventMask, &reply);
}

}  // namespace kmtest
