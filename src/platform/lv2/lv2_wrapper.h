// One generic LV2 wrapper for any platform::Plugin: an LV2 instrument with the ports of
// lv2_ports.h, the host transport from time:Position, MIDI in and out, control ports for the
// parameters, the state as one atom:Chunk, and a user-interface-side thread of its own for
// timers and idle. A plug-in module declares its class with KM_LV2_PLUGIN (lv2_entry.h).
#pragma once

#include <functional>
#include <memory>

#include <lv2/core/lv2.h>

#include "platform/plugin/plugin.h"

namespace platform {

struct Lv2Entry {
    std::function<PluginConfig()> config;
    std::function<std::unique_ptr<Plugin>()> create;
    bool hasEditor = false;  // the module also exports lv2ui_descriptor
};

// The module's one descriptor (index 0; null for any other index).
const LV2_Descriptor* lv2Descriptor(std::uint32_t index, const Lv2Entry& entry);

// The plug-in object behind an instance handle of this wrapper (what the editor reaches
// through instance-access).
Plugin* lv2PluginOf(LV2_Handle handle);

// The link the wrapper gives its plug-in, which takes why it cannot play to the host's log (null
// for a null handle). An editor that puts its own link in place forwards to this one and puts it
// back when it closes.
HostLink* lv2HostLinkOf(LV2_Handle handle);

// The state property's key: the plug-in's URI with "#state".
std::string lv2StateKey(const PluginConfig& config);

// Writes manifest.ttl and "<binary without .so>.ttl" into `bundle`; 0 when done, else 1 with a
// message on stderr. Called by the build through the module's km_lv2_write_turtle.
int lv2WriteBundleTurtle(const Lv2Entry& entry, const char* bundle, const char* binary);

}  // namespace platform
