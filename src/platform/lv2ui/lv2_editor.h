// The LV2 editor of a plug-in made by the generic wrapper: an X11 window inside the host's window
// (ui:parent) that reads the plug-in object itself (instance-access) and is driven by the host's
// idle calls (ui:idleInterface). A parameter the editor changes is written to its control port
// through the host's write function, so the host knows the value. The host hears of a size through
// ui:resize only when the editor asks for one itself (its opening size, its corner resizer), never
// in answer to a size the host gave it: hosts take the size asked for as their window's least
// size, which could then never shrink again. The host's user-interface thread holds
// Plugin::lockUi() around everything the editor does, as the wrapper's own user-interface thread
// does around timers and idle.
#pragma once

#include <lv2/ui/ui.h>

#include "platform/gfx/editor_window.h"
#include "platform/lv2/lv2_wrapper.h"

namespace platform {

// Builds the editor's control and attaches it to the window (once per opened window).
using EditorBuilder = void (*)(Plugin& plugin, EditorWindow& window);

// The module's one editor descriptor (index 0; null for any other index).
const LV2UI_Descriptor* lv2EditorDescriptor(std::uint32_t index, const Lv2Entry& entry, EditorBuilder build);

}  // namespace platform
