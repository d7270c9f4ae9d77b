// A window that shows one editor: the real X11 window, top-level or inside a host's window, or a
// test's stand-in. An editor builder (called once per opened window, on the user-interface thread)
// makes its control and hands it over; the window draws it, sends it input and deletes it when
// the window closes.
#pragma once

#include <memory>

#include "platform/gfx/control.h"

namespace platform {

class EditorWindow : public ControlHost {
public:
    // Takes the control over and shows it, sized to the editor's base size.
    virtual void attach(std::unique_ptr<Control> control) = 0;
    // The attached control; null before attach and after the window closed.
    virtual Control* control() const = 0;
};

}  // namespace platform
