// Makes a shared object an LV2 module of one plug-in class. The class has a default
// constructor and `static platform::PluginConfig makeConfig()`. Used once per module, by the
// entry file the km_add_lv2_bundle CMake function generates.
#pragma once

#include "platform/lv2/lv2_wrapper.h"

#define KM_LV2_PLUGIN(PluginClass) KM_LV2_DEFINE_ENTRY(PluginClass, false)

// The module's entry record and exports; `withEditor` tells the Turtle writer that the module
// exports an editor too (lv2ui/lv2ui_entry.h).
#define KM_LV2_DEFINE_ENTRY(PluginClass, withEditor)                                          \
    namespace {                                                                               \
    const platform::Lv2Entry& kmLv2Entry()                                                    \
    {                                                                                         \
        static const platform::Lv2Entry entry{                                                \
            [] { return PluginClass::makeConfig(); },                                          \
            []() -> std::unique_ptr<platform::Plugin> { return std::make_unique<PluginClass>(); }, \
            withEditor};                                                                      \
        return entry;                                                                         \
    }                                                                                         \
    }                                                                                         \
    extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)         \
    {                                                                                         \
        return platform::lv2Descriptor(index, kmLv2Entry());                                  \
    }                                                                                         \
    extern "C" LV2_SYMBOL_EXPORT int km_lv2_write_turtle(const char* bundle, const char* binary) \
    {                                                                                         \
        return platform::lv2WriteBundleTurtle(kmLv2Entry(), bundle, binary);                  \
    }
