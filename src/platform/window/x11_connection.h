// What the window's files share of its X connection: the display, the window and the screen's
// root, the atoms they speak, and the two requests every exchange with another client's window
// makes (a client message, a property read). Private to src/platform/window: it includes Xlib,
// whose KeyPress and None macros must come after the headers that use those names.
#pragma once

#include <X11/Xlib.h>

#include <cstring>
#include <string>

#include "platform/window/x_error_trap.h"

namespace platform {

// The XDND version the window speaks, as a drop target and as a drag source.
constexpr long kXdndVersion = 5;

struct X11Atoms {
    Atom wmProtocols, wmDelete, netWmName, utf8String, clipboard, paste, targets, incr;
    Atom xdndAware, xdndEnter, xdndPosition, xdndStatus, xdndLeave, xdndDrop, xdndFinished, xdndSelection,
        xdndTypeList, xdndActionCopy, uriList;
    Atom editorOf;  // marks an editor's window with the name of its program's class
    Atom frameKept;  // a frame the frame keeper drew, in the order of the window's events
};

struct X11Connection {
    Display* display = nullptr;
    Window window = 0;
    Window root = 0;
    X11Atoms atom{};

    Atom intern(const char* name) const { return XInternAtom(display, name, False); }

    void sendClient(Window to, Atom type, long l0, long l1, long l2, long l3, long l4) const {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.display = display;
        e.xclient.window = to;
        e.xclient.message_type = type;
        e.xclient.format = 32;
        e.xclient.data.l[0] = l0;
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(display, to, False, NoEventMask, &e);
    }

    // A window property as bytes (8-bit or 32-bit items as longs); empty when absent.
    bool readProperty(Window w, Atom property, Atom& type, int& format, std::string& bytes, bool remove) const {
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, w, property, 0, 1 << 24, remove ? True : False, AnyPropertyType, &type,
                               &format, &items, &after, &data) != Success)
            return false;
        const std::size_t itemBytes = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
        bytes.assign(reinterpret_cast<const char*>(data), data ? items * itemBytes : 0);
        if (data) XFree(data);
        return type != None;
    }

    // Whether a window manager runs: the window that _NET_SUPPORTING_WM_CHECK names is there (a
    // manager that has quit leaves its properties behind).
    bool managerRuns() const {
        XErrorTrap trap(display);
        Atom type = None;
        int format = 0;
        std::string bytes;
        Window check = 0;
        if (!readProperty(root, intern("_NET_SUPPORTING_WM_CHECK"), type, format, bytes, false) || format != 32 ||
            bytes.size() < sizeof(long))
            return false;
        std::memcpy(&check, bytes.data(), sizeof check);
        XWindowAttributes attributes{};
        return check != 0 && XGetWindowAttributes(display, check, &attributes) != 0 && !trap.failed();
    }
};

}  // namespace platform
