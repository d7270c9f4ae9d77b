// The LV2 ports of a plug-in, in index order, as the wrapper connects them and the bundle's
// Turtle describes them: audio outputs, the atom input (MIDI and transport), the atom output
// (MIDI the plug-in sends, when it sends any), one control input per parameter, the host's
// enabled and free-wheeling switches, the plug-in's readiness as a control output, then one
// control output per parameter with the value the plug-in plays (a control input holds what the
// host set last, which the editor's and a state's changes do not move).
#pragma once

#include <string>
#include <vector>

#include "platform/plugin/plugin_config.h"

namespace platform {

struct Lv2PortLayout {
    int audioOutputs = 0;
    int firstAudioOutput = 0;
    int control = -1;     // atom input
    int midiOutput = -1;  // atom output; -1 when the plug-in sends no MIDI
    int firstParam = -1;
    int params = 0;
    int enabled = -1;
    int freeWheeling = -1;
    int ready = -1;  // output: kLv2Preparing, kLv2Ready or kLv2Unable
    int firstParamOutput = -1;
    int count = 0;
    std::vector<std::string> paramSymbols;        // unique C identifiers, in parameter order
    std::vector<std::string> paramOutputSymbols;  // "<symbol>_now", unique too
};

Lv2PortLayout lv2PortLayout(const PluginConfig& config);

// A port symbol from a parameter's name: lower case letters, digits and "_", not starting
// with a digit; "param" when nothing is left.
std::string lv2Symbol(const std::string& name);

// Bytes each atom port asks the host for.
constexpr int kLv2AtomBufferBytes = 16384;

// The readiness port's symbol and values (platform::Readiness): a host that renders ahead of
// time starts its transport at kLv2Ready and gives up at kLv2Unable.
inline constexpr const char* kLv2ReadySymbol = "ready";
constexpr float kLv2Unable = -1.0f;
constexpr float kLv2Preparing = 0.0f;
constexpr float kLv2Ready = 1.0f;

}  // namespace platform
