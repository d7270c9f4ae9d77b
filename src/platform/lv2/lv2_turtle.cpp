/*
 * Builds the Turtle text that describes an LV2 plug-in to hosts and writes it into a bundle
 * directory as two files. The short manifest names the plug-in, its binary and the second file;
 * the second file carries the metadata, the ports and, when there is an editor, the UI. Port
 * numbers and parameter symbols come from lv2PortLayout, so the text follows that layout instead
 * of counting ports itself. Text from the configuration goes through turtleString or iri before it
 * is joined in, and writeLv2Turtle ties both builders to the disk.
 */
#include "platform/lv2/lv2_turtle.h"

#include <cstdio>

#include "platform/lv2/lv2_ports.h"
#include "platform/os/file_io.h"

namespace platform {

namespace {

// The plug-in description uses these short names, so a new vocabulary term there needs its prefix
// declared here first. The manifest does not use this block and declares its own two prefixes.
constexpr const char* kPrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

// A double as a Turtle decimal: always with a point, never in exponent form.
std::string decimal(double value)
{
    char text[64];
    // Six decimals are kept and the rest is rounded: 0.1234567 becomes 0.123457, and 1 becomes
    // 1.000000.
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

std::string iri(const std::string& text)
{
    // Characters that Turtle forbids between angle brackets are dropped, not percent-encoded, so
    // "a b.so" gives <ab.so>. A file name must contain none of them for the reference to match the
    // file on disk. The unsigned cast keeps UTF-8 bytes, which would compare as negative where
    // char is signed.
    std::string out = "<";
    for (char c : text)
        if (c != '<' && c != '>' && c != '"' && c != ' ' && c != '\\' && c != '{' && c != '}' &&
            c != '|' && c != '^' && c != '`' && std::uint8_t(c) > 0x20)
            out += c;
    return out + ">";
}

// units: vocabulary for the labels it knows.
std::string unitOf(const std::string& label)
{
    if (label == "dB")
        return "units:db";
    if (label == "%")
        return "units:pc";
    if (label == "Hz")
        return "units:hz";
    if (label == "ms")
        return "units:ms";
    if (label == "s")
        return "units:s";
    // An empty result means no known unit, and addParam then writes no units:unit line. The
    // comparison is exact, so "db" is not matched.
    return "";
}

// Appends one control input limited to 0 and 1. The caller writes the separating comma first, and
// the block ends without one. The designation is a prefixed name and goes in unquoted, unlike
// symbol and name.
void addToggle(std::string& out, int index, const std::string& symbol, const std::string& name,
               const char* designation, bool defaultOn)
{
    out += "    [\n        a lv2:InputPort , lv2:ControlPort ;\n";
    out += "        lv2:index " + std::to_string(index) + " ;\n";
    out += "        lv2:symbol " + turtleString(symbol) + " ;\n";
    out += "        lv2:name " + turtleString(name) + " ;\n";
    out += std::string("        lv2:designation ") + designation + " ;\n";
    out += std::string("        lv2:default ") + (defaultOn ? "1" : "0") + " ;\n";
    out += "        lv2:minimum 0 ;\n        lv2:maximum 1 ;\n";
    out += "        lv2:portProperty lv2:toggled , pprops:notOnGUI\n    ]";
}

}  // namespace

// The editor's identifier is derived here alone, because the manifest and the plug-in description
// must use the same subject for a host to join their statements.
std::string lv2UiUri(const PluginConfig& config) { return config.lv2Uri + "#ui"; }

// Returns the text with its surrounding quotes, so callers add none. Quotes, backslashes and
// control characters are escaped, since a raw line break would end a short Turtle string
// illegally.
std::string turtleString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (std::uint8_t(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", unsigned(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string lv2ManifestTurtle(const PluginConfig& config, const Lv2BundleFiles& files)
{
    std::string out =
        "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n";
    out += iri(config.lv2Uri) + "\n    a lv2:Plugin ;\n";
    out += "    lv2:binary " + iri(files.binary) + " ;\n";
    out += "    rdfs:seeAlso " + iri(files.pluginTtl) + " .\n";
    if (files.editor) {
        // The UI class is spelled out in full because this text declares no ui prefix.
        out += "\n" + iri(lv2UiUri(config)) + "\n    a <http://lv2plug.in/ns/extensions/ui#X11UI> ;\n";
        out += "    lv2:binary " + iri(files.binary) + " ;\n";
        out += "    rdfs:seeAlso " + iri(files.pluginTtl) + " .\n";
    }
    return out;
}

std::string lv2PluginTurtle(const PluginConfig& config, bool withEditor)
{
    const Lv2PortLayout layout = lv2PortLayout(config);
    // The version is packed by bytes, with micro lowest and minor above it: 0x010203 gives minor 2
    // and micro 3. Higher bits are not written.
    const int minor = int((config.version >> 8) & 0xFF);
    const int micro = int(config.version & 0xFF);

    std::string out = kPrefixes;
    out += iri(config.lv2Uri) + "\n";
    out += std::string("    a ") + (config.instrument ? "lv2:InstrumentPlugin" : "lv2:Plugin") + " , doap:Project ;\n";
    out += "    doap:name " + turtleString(config.pluginName) + " ;\n";
    out += "    doap:maintainer [ foaf:name " + turtleString(config.makerName) + " ] ;\n";
    out += "    lv2:minorVersion " + std::to_string(minor) + " ;\n";
    out += "    lv2:microVersion " + std::to_string(micro) + " ;\n";
    out += "    lv2:requiredFeature urid:map ;\n";
    out += "    lv2:optionalFeature lv2:hardRTCapable , log:log , opts:options ;\n";
    out += "    opts:supportedOption bufsz:maxBlockLength ;\n";
    out += "    lv2:extensionData opts:interface ;\n";
    // The state interface is announced only when the configuration has state chunks.
    if (config.stateChunks)
        out += "    lv2:extensionData state:interface ;\n";
    if (withEditor)
        out += "    ui:ui " + iri(lv2UiUri(config)) + " ;\n";
    // This opens the port list, which is built separately and closed with the full stop further
    // down. The control port is always present, so the list is never empty.
    out += "    lv2:port\n";

    std::string ports;
    // Called before each port block. It adds a comma only once something has been written, so
    // optional ports can be absent without leaving a stray separator.
    auto next = [&ports] {
        if (!ports.empty())
            ports += " ,\n";
    };
    for (int c = 0; c < layout.audioOutputs; ++c) {
        next();
        // Two outputs are named Left and Right; any other count gives Out 1, Out 2 and so on.
        // Symbols stay out_1, out_2 in both cases.
        const std::string name = layout.audioOutputs == 2 ? (c == 0 ? "Left" : "Right")
                                                           : "Out " + std::to_string(c + 1);
        ports += "    [\n        a lv2:OutputPort , lv2:AudioPort ;\n";
        ports += "        lv2:index " + std::to_string(layout.firstAudioOutput + c) + " ;\n";
        ports += "        lv2:symbol " + turtleString("out_" + std::to_string(c + 1)) + " ;\n";
        ports += "        lv2:name " + turtleString(name) + "\n    ]";
    }
    next();
    ports += "    [\n        a lv2:InputPort , atom:AtomPort ;\n";
    ports += "        atom:bufferType atom:Sequence ;\n";
    // Transport position is accepted by every plug-in, MIDI only when the configuration asks for
    // it.
    ports += std::string("        atom:supports ") + (config.midiIn ? "midi:MidiEvent , " : "") + "time:Position ;\n";
    ports += "        lv2:designation lv2:control ;\n";
    ports += "        lv2:index " + std::to_string(layout.control) + " ;\n";
    ports += "        lv2:symbol \"control\" ;\n        lv2:name \"Control\" ;\n";
    ports += "        rsz:minimumSize " + std::to_string(kLv2AtomBufferBytes) + "\n    ]";
    // A negative index in the layout means the plug-in has no MIDI output.
    if (layout.midiOutput >= 0) {
        next();
        ports += "    [\n        a lv2:OutputPort , atom:AtomPort ;\n";
        ports += "        atom:bufferType atom:Sequence ;\n";
        ports += "        atom:supports midi:MidiEvent ;\n";
        ports += "        lv2:index " + std::to_string(layout.midiOutput) + " ;\n";
        ports += "        lv2:symbol \"midi_out\" ;\n        lv2:name \"MIDI Out\" ;\n";
        ports += "        rsz:minimumSize " + std::to_string(kLv2AtomBufferBytes) + "\n    ]";
    }
    // A parameter's input, or its output with the value the plug-in plays.
    const auto addParam = [&](int i, bool output) {
        // One index i selects the specification, the symbol and the port number, so the three
        // lists must run in the same order. With firstParam 4, parameter 2 is input port 6.
        const ParamSpec& spec = config.params[std::size_t(i)];
        next();
        ports += std::string("    [\n        a ") + (output ? "lv2:OutputPort" : "lv2:InputPort") + " , lv2:ControlPort ;\n";
        ports += "        lv2:index " + std::to_string((output ? layout.firstParamOutput : layout.firstParam) + i) + " ;\n";
        ports += "        lv2:symbol " +
                 turtleString((output ? layout.paramOutputSymbols : layout.paramSymbols)[std::size_t(i)]) + " ;\n";
        ports += "        lv2:name " + turtleString(output ? spec.name + " (playing)" : spec.name) + " ;\n";
        ports += "        lv2:default " + decimal(spec.defaultValue) + " ;\n";
        ports += "        lv2:minimum " + decimal(spec.min) + " ;\n";
        // The line ends without a semicolon because the optional properties below bring their own
        // leading one.
        ports += "        lv2:maximum " + decimal(spec.max);
        if (spec.kind == ParamSpec::Kind::Bool) {
            ports += " ;\n        lv2:portProperty lv2:toggled ;\n";
            // A switch names both of its positions with the parameter's own texts; its unit label
            // is not consulted.
            ports += "        lv2:scalePoint [ rdfs:label " + turtleString(spec.offText) + " ; rdf:value 0.0 ] ,\n";
            ports += "            [ rdfs:label " + turtleString(spec.onText) + " ; rdf:value 1.0 ]";
        } else if (const std::string unit = unitOf(spec.label); !unit.empty()) {
            ports += " ;\n        units:unit " + unit;
        }
        ports += "\n    ]";
    };
    // Hosts identify a port by its lv2:index, not by its place in the text, so parameter inputs
    // and outputs can be written in separate passes.
    for (int i = 0; i < layout.params; ++i)
        addParam(i, false);
    next();
    addToggle(ports, layout.enabled, "enabled", "Enabled", "lv2:enabled", true);
    next();
    addToggle(ports, layout.freeWheeling, "freewheel", "Free-wheeling", "lv2:freeWheeling", false);
    next();
    ports += "    [\n        a lv2:OutputPort , lv2:ControlPort ;\n";
    ports += "        lv2:index " + std::to_string(layout.ready) + " ;\n";
    ports += "        lv2:symbol " + turtleString(kLv2ReadySymbol) + " ;\n";
    ports += "        lv2:name \"Ready to play\" ;\n";
    // The limits, default and scale points come from the same constants, so the three states a
    // host can show stay in step with the declared range.
    ports += "        lv2:default " + decimal(kLv2Ready) + " ;\n";
    ports += "        lv2:minimum " + decimal(kLv2Unable) + " ;\n";
    ports += "        lv2:maximum " + decimal(kLv2Ready) + " ;\n";
    ports += "        lv2:portProperty lv2:integer , lv2:enumeration , pprops:notOnGUI ;\n";
    ports += "        lv2:scalePoint [ rdfs:label \"cannot play\" ; rdf:value " + decimal(kLv2Unable) + " ] ,\n";
    ports += "            [ rdfs:label \"preparing\" ; rdf:value " + decimal(kLv2Preparing) + " ] ,\n";
    ports += "            [ rdfs:label \"ready\" ; rdf:value " + decimal(kLv2Ready) + " ]\n    ]";
    for (int i = 0; i < layout.params; ++i)
        addParam(i, true);
    out += ports + " .\n";
    if (withEditor) {
        // The editor runs inside the host's window and reads the plug-in object directly.
        out += "\n" + iri(lv2UiUri(config)) + "\n    a ui:X11UI ;\n";
        // Instance access hands the editor a pointer to the plug-in, so a host must run both in
        // one process to load it.
        out += "    lv2:requiredFeature ui:idleInterface , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n";
        out += "    lv2:optionalFeature ui:resize , ui:touch , log:log , urid:map ;\n";
        out += "    lv2:extensionData ui:idleInterface , ui:resize .\n";
    }
    return out;
}

bool writeLv2Turtle(const PluginConfig& config, const Lv2BundleFiles& files,
                    const std::filesystem::path& bundle, std::string& message)
{
    // Both files are built from the same files record, so the manifest's reference matches the
    // name written below and both agree on the editor. The first failure stops the work and fills
    // message, which is untouched on success. If the second write fails, the new manifest stays in
    // place.
    const std::filesystem::path manifest = bundle / "manifest.ttl";
    if (!writeFileAtomically(manifest, lv2ManifestTurtle(config, files))) {
        message = "cannot write " + manifest.string();
        return false;
    }
    const std::filesystem::path plugin = bundle / files.pluginTtl;
    if (!writeFileAtomically(plugin, lv2PluginTurtle(config, files.editor))) {
        message = "cannot write " + plugin.string();
        return false;
    }
    return true;
}

}  // namespace platform
