// Makes a shared object an LV2 module of one plug-in class with its editor: the plug-in as
// KM_LV2_PLUGIN makes it, and an X11 editor built by `build` (a function
// `void build(platform::Plugin&, platform::EditorWindow&)`). Used once per module, by the entry
// file that km_add_lv2_bundle generates when it is given an editor.
#pragma once

#include "platform/lv2/lv2_entry.h"
#include "platform/lv2ui/lv2_editor.h"

#define KM_LV2_PLUGIN_WITH_EDITOR(PluginClass, build)                                         \
    KM_LV2_DEFINE_ENTRY(PluginClass, true)                                                    \
    extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)     \
    {                                                                                         \
        return platform::lv2EditorDescriptor(index, kmLv2Entry(), build);                     \
    }
