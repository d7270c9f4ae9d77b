#include "app/settings.h"

#include <charconv>
#include <map>

#include "platform/os/file_io.h"
#include "platform/os/user_folders.h"

namespace app {

namespace {

constexpr std::uint64_t kMaxFileBytes = 1 << 16;

// A key's place in the file, what a missing key reads as, and where its value lives.
struct TextKey {
    const char* section;
    const char* key;
    const char* missing;
    std::string Settings::*field;
};
struct NumberKey {
    const char* section;
    const char* key;
    int missing;
    int min, max;
    int Settings::*field;
};

// One row per key; the file is written in this order (texts and numbers interleave as below).
struct Key {
    const TextKey* text;
    const NumberKey* number;
};

constexpr NumberKey kDriver{"audio", "driver", 0, 0, 1, &Settings::driver};
const TextKey kInDev{"audio", "indev", "Built-in Input", &Settings::inputDevice};
const TextKey kOutDev{"audio", "outdev", "Built-in Output", &Settings::outputDevice};
constexpr NumberKey kIn1{"audio", "in1", 1, 1, 1024, &Settings::in1};
constexpr NumberKey kIn2{"audio", "in2", 2, 1, 1024, &Settings::in2};
constexpr NumberKey kOut1{"audio", "out1", 1, 1, 1024, &Settings::out1};
constexpr NumberKey kOut2{"audio", "out2", 2, 1, 1024, &Settings::out2};
constexpr NumberKey kBuffer{"audio", "buffer", 512, 16, 8192, &Settings::buffer};
constexpr NumberKey kRate{"audio", "sr", 44100, 8000, 768000, &Settings::sampleRate};
const TextKey kMidiIn{"midi", "indev", "no input", &Settings::midiInput};
const TextKey kMidiOut{"midi", "outdev", "no output", &Settings::midiOutput};
constexpr NumberKey kInChan{"midi", "inchan", 0, 0, 16, &Settings::midiInChannel};
constexpr NumberKey kOutChan{"midi", "outchan", 0, 0, 16, &Settings::midiOutChannel};

const Key kKeys[] = {{nullptr, &kDriver}, {&kInDev, nullptr},   {&kOutDev, nullptr}, {nullptr, &kIn1},
                     {nullptr, &kIn2},    {nullptr, &kOut1},    {nullptr, &kOut2},   {nullptr, &kBuffer},
                     {nullptr, &kRate},   {&kMidiIn, nullptr},  {&kMidiOut, nullptr}, {nullptr, &kInChan},
                     {nullptr, &kOutChan}};

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// "section/key" -> value, for the lines that are whole and short enough.
std::map<std::string, std::string> entries(const std::string& text) {
    std::map<std::string, std::string> found;
    std::string section;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[') {
            section = line.back() == ']' ? trimmed(line.substr(1, line.size() - 2)) : std::string();
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string value = trimmed(line.substr(eq + 1));
        if (value.size() > Settings::kMaxText) continue;
        found.emplace(section + "/" + trimmed(line.substr(0, eq)), std::move(value));
    }
    return found;
}

int numberOr(const std::string& value, const NumberKey& key) {
    long long n = 0;
    const char* end = value.data() + value.size();
    const auto [ptr, error] = std::from_chars(value.data(), end, n);
    if (error != std::errc() || ptr != end || n < key.min || n > key.max) return key.missing;
    return int(n);
}

}  // namespace

std::filesystem::path settingsPath() { return platform::userConfigFolder() / "Kestomar" / "settings.ini"; }

Settings parseSettings(const std::string& text) {
    const std::map<std::string, std::string> found = entries(text);
    Settings s;
    for (const Key& k : kKeys) {
        if (k.text != nullptr) {
            const auto it = found.find(std::string(k.text->section) + "/" + k.text->key);
            s.*(k.text->field) = it != found.end() ? it->second : k.text->missing;
        } else {
            const auto it = found.find(std::string(k.number->section) + "/" + k.number->key);
            s.*(k.number->field) = it != found.end() ? numberOr(it->second, *k.number) : k.number->missing;
        }
    }
    s.driver = 0;
    return s;
}

std::string formatSettings(const Settings& settings) {
    std::string out;
    std::string section;
    for (const Key& k : kKeys) {
        const char* keySection = k.text != nullptr ? k.text->section : k.number->section;
        if (section != keySection) {
            if (!section.empty()) out += "\n";
            section = keySection;
            out += "[" + section + "]\n";
        }
        if (k.text != nullptr) {
            out += std::string(k.text->key) + "=" + settings.*(k.text->field) + "\n";
        } else {
            out += std::string(k.number->key) + "=" + std::to_string(settings.*(k.number->field)) + "\n";
        }
    }
    return out;
}

Settings readSettings(const std::filesystem::path& path) {
    std::string text;
    std::error_code error;
    if (!std::filesystem::exists(path, error) || !platform::readFileLimited(path, text, kMaxFileBytes)) {
        Settings first;
        return first;
    }
    return parseSettings(text);
}

bool writeSettings(const std::filesystem::path& path, const Settings& settings) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    Settings written = settings;
    written.driver = 0;
    return platform::writeFileAtomically(path, formatSettings(written), &error);
}

}  // namespace app
