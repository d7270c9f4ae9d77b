// The Turtle description of a plug-in's LV2 bundle, made from its configuration record so
// that the two never drift apart: manifest.ttl and the plug-in's own file.
#pragma once

#include <filesystem>
#include <string>

#include "platform/plugin/plugin_config.h"

namespace platform {

struct Lv2BundleFiles {
    std::string binary;      // the shared object's file name inside the bundle
    std::string pluginTtl;   // the plug-in's description, e.g. "kestomar.ttl"
    bool editor = false;     // the module also holds the plug-in's X11 editor
};

// The URI of a plug-in's editor: the plug-in's URI with "#ui".
std::string lv2UiUri(const PluginConfig& config);

std::string lv2ManifestTurtle(const PluginConfig& config, const Lv2BundleFiles& files);
std::string lv2PluginTurtle(const PluginConfig& config, bool withEditor = false);

// A text as a Turtle string literal, quotes included.
std::string turtleString(const std::string& text);

// Writes both files into `bundle` (each whole or not at all). False with a message naming the
// file that could not be written.
bool writeLv2Turtle(const PluginConfig& config, const Lv2BundleFiles& files,
                    const std::filesystem::path& bundle, std::string& message);

}  // namespace platform
