// The standalone program's device choices, kept in "settings.ini" in the user's settings folder
// ($XDG_CONFIG_HOME/Kestomar): sections in brackets, key=value lines. A value that is missing,
// too long or out of its range reads as the key's default. The file is the user's: it is written
// only when a value changes, and then only the lines of the changed values (comments, unknown
// keys and odd lines stay); a file that cannot be read is never written over.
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
// forced to 0. Never fails: a file that cannot be read reads as the defaults.
Settings readSettings(const std::filesystem::path& path);
// `text` with the values of `settings` where they differ from what `text` holds: each such key's
// line is rewritten in place, or added to its section (the section to the end); every other
// line stays as it was.
std::string mergeSettings(const std::string& text, const Settings& settings);
// Stores `settings` in the file. Nothing is written when the file already holds them; a missing
// file is made whole (its folder too); an existing one is merged (above). A symbolic link is
// written through to its target, atomically there. False, the file untouched, when it exists but
// cannot be read (no permission, over the size kept, not a regular file) or cannot be written;
// then `why` (when given) says so, naming the file.
bool writeSettings(const std::filesystem::path& path, const Settings& settings, std::string* why = nullptr);

}  // namespace app
