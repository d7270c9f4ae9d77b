// What a plug-in declares about itself before it runs: names, version, ids, I/O, MIDI, editor
// size and its parameters. Hosts and the LV2 bundle's description are made from this record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace platform {

// Where the plug-in runs. Vst3 and Clap are named so that code can ask, but are not built here.
enum class ApiKind { Standalone, Vst3, Clap, Lv2 };

// "APP", "VST3", "CLAP" or "LV2".
const char* apiKindName(ApiKind kind);

// A four-character code such as 'OvKm', as one 32-bit number (first character highest).
constexpr std::uint32_t fourCharCode(const char (&code)[5])
{
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16) |
           (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

// major << 16 | minor << 8 | patch
constexpr std::uint32_t packVersion(int major, int minor, int patch)
{
    return (std::uint32_t(major) << 16) | (std::uint32_t(minor) << 8) | std::uint32_t(patch);
}

struct ParamSpec {
    enum class Kind { Double, Bool };
    Kind kind = Kind::Double;
    std::string name;
    double defaultValue = 0.0;
    double min = 0.0;
    double max = 1.0;
    double step = 0.0;
    bool stepped = false;   // a stepped value is rounded to the step; bools always are
    std::string label;      // unit text of a double, e.g. "dB"
    std::string offText;    // texts of a bool
    std::string onText;

    static ParamSpec makeDouble(std::string name, double defaultValue, double min, double max,
                                double step, std::string label, bool stepped = false);
    static ParamSpec makeBool(std::string name, bool defaultValue, std::string label,
                              std::string offText, std::string onText);
};

struct PluginConfig {
    std::string pluginName;
    std::string productName;
    std::string makerName;
    std::uint32_t version = 0;  // packVersion()
    std::uint32_t uniqueId = 0;
    std::uint32_t makerId = 0;
    std::string channelIo = "0-2";  // inputs "-" outputs
    int latency = 0;
    int presets = 1;
    bool midiIn = true;
    bool midiOut = false;
    bool mpe = false;
    bool stateChunks = true;  // the whole state as one chunk
    // A saved state larger than any the plug-in writes is refused before it is copied.
    std::size_t maxStateBytes = std::size_t(std::numeric_limits<int>::max());
    bool instrument = true;
    bool hasEditor = false;
    int editorWidth = 0;
    int editorHeight = 0;
    int minEditorWidth = 0;
    int maxEditorWidth = 0;
    int minEditorHeight = 0;
    int maxEditorHeight = 0;
    bool hostResize = false;
    std::string bundleId;
    std::string appGroupId;
    // The plug-in's LV2 identity: a URI that stays the same across versions.
    std::string lv2Uri;
    std::vector<ParamSpec> params;  // in index order

    int inputChannels() const;   // from channelIo; 0 when it cannot be read
    int outputChannels() const;
};

}  // namespace platform
