// The test instrument's editor: a title, the Level parameter as a bar that a click sets (so the
// host hears of the change through its control port), and the Output switch as text. Built into
// the click synth's LV2 bundle through the generic editor entry.
#pragma once

#include "platform/gfx/editor_window.h"
#include "platform/plugin/plugin.h"

namespace kmtest {

void buildClickEditor(platform::Plugin& plugin, platform::EditorWindow& window);

}  // namespace kmtest
