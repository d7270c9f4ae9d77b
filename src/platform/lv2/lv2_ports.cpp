/*
 * Hands out port indices from one running counter, then gives each parameter a symbol for its
 * input and another for its output. A name is first reduced to a valid identifier, then made
 * unique against the symbols already taken.
 */
#include "platform/lv2/lv2_ports.h"

#include <algorithm>

namespace platform {

std::string lv2Symbol(const std::string& name)
{
    std::string symbol;
    for (char c : name) {
        // "Cutoff (Hz)" becomes "cutoff_hz": a run of other characters, non-ASCII bytes included,
        // leaves one "_", and none at the start.
        if (c >= 'A' && c <= 'Z')
            symbol += char(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            symbol += c;
        else if (!symbol.empty() && symbol.back() != '_')
            symbol += '_';
    }
    while (!symbol.empty() && symbol.back() == '_')
        symbol.pop_back();
    if (symbol.empty())
        return "param";
    // An identifier may not start with a digit: "2nd" becomes "p2nd".
    if (symbol[0] >= '0' && symbol[0] <= '9')
        symbol.insert(0, "p");
    return symbol;
}

Lv2PortLayout lv2PortLayout(const PluginConfig& config)
{
    Lv2PortLayout layout;
    int next = 0;
    layout.audioOutputs = config.outputChannels();
    layout.firstAudioOutput = next;
    next += layout.audioOutputs;
    layout.control = next++;
    // Without MIDI out no index is used up, so the ports after it move down by one.
    if (config.midiOut)
        layout.midiOutput = next++;
    layout.firstParam = next;
    layout.params = int(config.params.size());
    next += layout.params;
    layout.enabled = next++;
    layout.freeWheeling = next++;
    layout.ready = next++;
    layout.firstParamOutput = next;
    next += layout.params;
    layout.count = next;

    // The fixed ports' symbols are taken; a parameter named like one of them gets a number.
    std::vector<std::string> taken = {"control", "midi_out", "enabled", "freewheel", kLv2ReadySymbol};
    for (int c = 0; c < layout.audioOutputs; ++c)
        taken.push_back("out_" + std::to_string(c + 1));
    const auto unique = [&taken](const std::string& base) {
        std::string symbol = base;
        // A second "gain" becomes "gain_2", a third "gain_3".
        for (int n = 2; std::find(taken.begin(), taken.end(), symbol) != taken.end(); ++n)
            symbol = base + "_" + std::to_string(n);
        taken.push_back(symbol);
        return symbol;
    };
    for (const ParamSpec& spec : config.params)
        layout.paramSymbols.push_back(unique(lv2Symbol(spec.name)));
    // Runs after all inputs are named: beside a parameter "Gain Now", the output of "Gain" becomes
    // "gain_now_2".
    for (const std::string& symbol : std::vector<std::string>(layout.paramSymbols))
        layout.paramOutputSymbols.push_back(unique(symbol + "_now"));
    return layout;
}

}  // namespace platform
