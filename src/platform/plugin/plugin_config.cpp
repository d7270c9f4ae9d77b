/*
 * Builds parameter declarations and reads a configuration's channel counts out of its
 * "inputs-outputs" text, which is parsed again at every call.
 */
#include "platform/plugin/plugin_config.h"

#include <charconv>

namespace platform {

const char* apiKindName(ApiKind kind)
{
    switch (kind) {
    case ApiKind::Standalone: return "APP";
    case ApiKind::Vst3: return "VST3";
    case ApiKind::Clap: return "CLAP";
    case ApiKind::Lv2: return "LV2";
    }
    return "APP";
}

ParamSpec ParamSpec::makeDouble(std::string name, double defaultValue, double min, double max,
                                double step, std::string label, bool stepped)
{
    ParamSpec spec;
    spec.kind = Kind::Double;
    spec.name = std::move(name);
    spec.defaultValue = defaultValue;
    spec.min = min;
    spec.max = max;
    spec.step = step;
    spec.stepped = stepped;
    spec.label = std::move(label);
    return spec;
}

ParamSpec ParamSpec::makeBool(std::string name, bool defaultValue, std::string label,
                              std::string offText, std::string onText)
{
    ParamSpec spec;
    spec.kind = Kind::Bool;
    spec.name = std::move(name);
    // A bool is kept as 0 or 1 with a step of 1, so it shares the numeric path;
    // Parameter::boolValue() splits it at 0.5.
    spec.defaultValue = defaultValue ? 1.0 : 0.0;
    spec.min = 0.0;
    spec.max = 1.0;
    spec.step = 1.0;
    spec.stepped = true;
    spec.label = std::move(label);
    spec.offText = std::move(offText);
    spec.onText = std::move(onText);
    return spec;
}

namespace {

// One side of "in-out"; 0 for anything that is not a small count.
int channelCountOf(const std::string& io, bool outputs)
{
    const auto dash = io.find('-');
    if (dash == std::string::npos)
        return 0;
    // "0-2" has its dash at index 1, so the inputs are read from "0" and the outputs from "2".
    const char* first = io.data() + (outputs ? dash + 1 : 0);
    const char* last = io.data() + (outputs ? io.size() : dash);
    int count = 0;
    const auto [end, error] = std::from_chars(first, last, count);
    // The whole side must be a number: from_chars stops at the first other character, so "2x", or
    // the "2-2" of "0-2-2", leaves end short of last and gives 0. An empty side fails with an
    // error.
    if (error != std::errc() || end != last || count < 0 || count > 64)
        return 0;
    return count;
}

}  // namespace

int PluginConfig::inputChannels() const { return channelCountOf(channelIo, false); }
int PluginConfig::outputChannels() const { return channelCountOf(channelIo, true); }

}  // namespace platform
