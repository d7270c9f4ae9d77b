// Catches the X errors of the requests made while it lives on one connection: requests that name
// another client's window (a drag's peer, a clipboard owner, a host's window, or the editor's own
// window that a host destroyed) fail when that window has gone, and Xlib's own handler would end
// the whole process (a DAW with it). The handler is process-wide: it is set only while a trap
// lives and the one before is put back after the last; errors on other connections go on to that
// one. Errors of requests made before the trap are logged, never fatal. Defined in the window's
// file; the window's files that include Xlib use it.
#pragma once

// Xlib's connection, without its headers (and their macros) here.
struct _XDisplay;

namespace platform {

class XErrorTrap {
public:
    explicit XErrorTrap(_XDisplay* display);
    // Waits for the server's answers to every request made under the trap.
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Whether a request made under the trap failed, once the server has answered them all.
    bool failed();

private:
    friend class XErrorTraps;

    _XDisplay* display_;
    unsigned long first_;  // the serial of the first request under the trap
    XErrorTrap* outer_;
    bool failed_ = false;
};

}  // namespace platform
