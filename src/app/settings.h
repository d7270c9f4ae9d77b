// The standalone program's device choices, kept in "settings.ini" in the user's settings folder
// ($XDG_CONFIG_HOME/Kestomar): sections in brackets, key=value lines, written whole or not at
// all. A value that is missing, too long or out of its range reads as the key's default.
#pragma once

#include <filesystem>
#include <string>

namespace app {

struct Settings {
    static constexpr std::size_t kMaxText = 1023;  // bytes of one value; a longer line is ignored

    // [audio]
    int driver = 0;  // the audio system: always 0, the libraries' own choice
    std::string inputDevice = "Default Device";
    std::string outputDevice = "Default Device";
    int in1 = 1, in2 = 2, out1 = 1, out2 = 2;
    int buffer = 512;
    int sampleRate = 44100;
    // [midi]
    std::string midiInput = "off";
    std::string midiOutput = "off";
    int midiInChannel = 0;  // 0: any
    int midiOutChannel = 0;

    bool operator==(const Settings&) const = default;
};

// $XDG_CONFIG_HOME/Kestomar/settings.ini (home/.config when the variable is unset).
std::filesystem::path settingsPath();

// The settings in `text`; keys the text lacks take the defaults a missing key has.
Settings parseSettings(const std::string& text);
std::string formatSettings(const Settings& settings);

// Reads the file at `path` when there is one (else the first-start values), with the driver
// forced to 0. Never fails.
Settings readSettings(const std::filesystem::path& path);
// Writes the file whole (the folder is made when missing); false when it could not be written.
bool writeSettings(const std::filesystem::path& path, const Settings& settings);

}  // namespace app
