/*
 * Turns INI-style text into a Settings value and back, and edits an existing file so that lines it
 * need not change survive. One table, kKeys, drives parsing, formatting and merging, so a row
 * added there takes part in all three. Reading goes through linesOf, lineOf and entries to
 * parseSettings, which falls back key by key. Writing either formats a whole new file or merges
 * into the text just read. What counts as a change is a different parsed value, not different
 * text, so writeSettings and mergeSettings both lean on parseSettings.
 */
#include "app/settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <optional>
#include <vector>

#include "platform/os/file_io.h"
#include "platform/os/file_system.h"
#include "platform/os/user_folders.h"

namespace app {

namespace {

// Both reading and writing pass this limit to readFileLimited; unreadable() quotes it as 65536 /
// 1024 = 64 KB.
constexpr std::uint64_t kMaxFileBytes = 1 << 16;

// A key's place in the file, what a missing key reads as, and where its value lives.
struct TextKey {
    const char* section;
    const char* key;
    const char* missing;
    // A pointer to member lets one loop reach a different field for each row, as in
    // s.*(k.text->field).
    std::string Settings::*field;
};
struct NumberKey {
    const char* section;
    const char* key;
    // Also what a number outside min..max, or one that does not parse, reads as.
    int missing;
    int min, max;
    int Settings::*field;
};

// One row per key; the file is written in this order (texts and numbers interleave as below).
struct Key {
    // Exactly one of the two pointers is set in a row: the loops test text and otherwise
    // dereference number unchecked.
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

// Rows of one section must stay together: formatSettings opens a header whenever the section
// changes and would write a split section's header twice.
const Key kKeys[] = {{nullptr, &kDriver}, {&kInDev, nullptr},   {&kOutDev, nullptr}, {nullptr, &kIn1},
                     {nullptr, &kIn2},    {nullptr, &kOut1},    {nullptr, &kOut2},   {nullptr, &kBuffer},
                     {nullptr, &kRate},   {&kMidiIn, nullptr},  {&kMidiOut, nullptr}, {nullptr, &kInChan},
                     {nullptr, &kOutChan}};

std::string trimmed(const std::string& s) {
    // '\r' counts as blank, so a line from a CR LF file parses like one from an LF file.
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// The file's lines without their '\n' (a last line without one included).
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        // For a last line without '\n' this moves past the size and ends the loop; "a\nb" and
        // "a\nb\n" both give two lines.
        start = end + 1;
    }
    return lines;
}

// One line as the reader sees it: a section header, a key=value pair, or neither (blank,
// comment, anything else).
struct Line {
    bool header = false;
    bool pair = false;
    std::string name;  // the section's or the key's
    std::string value;
};

Line lineOf(const std::string& raw) {
    Line l;
    const std::string line = trimmed(raw);
    // Only a mark at the start makes a comment: in "in1=1 ;x" the value is "1 ;x", which numberOr
    // refuses.
    if (line.empty() || line[0] == ';' || line[0] == '#') return l;
    if (line.front() == '[') {
        l.header = true;
        // A header without its closing bracket still ends the section before it, under an empty
        // name that matches no row of kKeys. "[audio] ;x" is such a line, so the keys below it are
        // not read as audio keys.
        l.name = line.back() == ']' ? trimmed(line.substr(1, line.size() - 2)) : std::string();
        return l;
    }
    // Splitting at the first '=' keeps later ones in the value: "outdev=a=b" gives "a=b".
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) return l;
    l.pair = true;
    l.name = trimmed(line.substr(0, eq));
    l.value = trimmed(line.substr(eq + 1));
    return l;
}

// "section/key" -> value, for the lines that are whole and short enough (the first such wins).
std::map<std::string, std::string> entries(const std::string& text) {
    std::map<std::string, std::string> found;
    std::string section;
    for (const std::string& raw : linesOf(text)) {
        Line l = lineOf(raw);
        // A section that appears twice is one section here, since only its name goes into the map
        // key. emplace keeps the earlier value, and an over-long line does not block a later good
        // one.
        if (l.header) section = l.name;
        else if (l.pair && l.value.size() <= Settings::kMaxText) found.emplace(section + "/" + l.name, std::move(l.value));
    }
    return found;
}

// Sets `key` of `section` to `value` in `lines`: its first line is rewritten, else a line is
// added after the section's last line, else the section is added at the end. New lines end as
// the file's do (CR LF or LF).
void setLine(std::vector<std::string>& lines, const std::string& section, const std::string& key,
             const std::string& value) {
    // One CR LF line is enough to give added lines that ending; a rewritten line keeps its own.
    const bool crlf = std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.ends_with('\r'); });
    const std::string end = crlf ? "\r" : "";
    std::string at;
    std::ptrdiff_t lastInSection = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line l = lineOf(lines[i]);
        if (l.header) at = l.name;
        if (at != section || (!l.header && !l.pair)) continue;
        // Headers and pairs count, blanks and comments do not, so a new key lands before the blank
        // line between two sections. In "[audio]", "in1=1", "", "[midi]" this stays 1 and in2 goes
        // in at index 2.
        lastInSection = std::ptrdiff_t(i);
        if (l.pair && l.name == key) {
            // The first match is rewritten, even one that entries() skipped as too long, because
            // the reader takes the first usable line. Spaces around '=' are not kept.
            lines[i] = key + "=" + value + (lines[i].ends_with('\r') ? "\r" : "");
            return;
        }
    }
    if (lastInSection >= 0) {
        lines.insert(lines.begin() + lastInSection + 1, key + "=" + value + end);
        return;
    }
    // The new section gets a blank line before it only when the text does not already end in one;
    // empty text gets none.
    if (!lines.empty() && !trimmed(lines.back()).empty()) lines.push_back(end);
    lines.push_back("[" + section + "]" + end);
    lines.push_back(key + "=" + value + end);
}

// The whole value must be a number in range, and one outside is not clamped: buffer=10000 reads as
// 512, not 8192. "512x", "+5" and an empty value fail too. Parsing into long long lets the range
// test see numbers too big for int; still larger ones come back as an error.
int numberOr(const std::string& value, const NumberKey& key) {
    long long n = 0;
    const char* end = value.data() + value.size();
    const auto [ptr, error] = std::from_chars(value.data(), end, n);
    if (error != std::errc() || ptr != end || n < key.min || n > key.max) return key.missing;
    return int(n);
}

}  // namespace

std::filesystem::path settingsPath() { return platform::userConfigFolder() / "Kestomar" / "settings.ini"; }

// Each field has its row in kKeys, so the values `s` starts with are all replaced, by the file's
// or by the row's `missing`.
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
    // With this, mergeSettings leaves a driver=1 line in the file alone when it is asked for 0.
    s.driver = 0;
    return s;
}

std::string formatSettings(const Settings& settings) {
    std::string out;
    std::string section;
    for (const Key& k : kKeys) {
        const char* keySection = k.text != nullptr ? k.text->section : k.number->section;
        if (section != keySection) {
            // `section` is empty only before the first header, so the text does not begin with a
            // blank line.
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
    // These are the member defaults, not the ones in kKeys: without a file inputDevice is "Default
    // Device", while a file that lacks the key gives "Built-in Input".
    if (!platform::readFileLimited(path, text, kMaxFileBytes)) return Settings();
    return parseSettings(text);
}

// A bad line that already reads as the wanted value stays: buffer=9 reads as 512 and is kept when
// 512 is wanted, but becomes buffer=256 when 256 is.
std::string mergeSettings(const std::string& text, const Settings& settings) {
    const Settings held = parseSettings(text);
    std::vector<std::string> lines = linesOf(text);
    for (const Key& k : kKeys) {
        if (k.text != nullptr) {
            const std::string& value = settings.*(k.text->field);
            if (value != held.*(k.text->field)) setLine(lines, k.text->section, k.text->key, value);
        } else {
            const int value = settings.*(k.number->field);
            if (value != held.*(k.number->field))
                setLine(lines, k.number->section, k.number->key, std::to_string(value));
        }
    }
    std::string out;
    // linesOf took off '\n' but left '\r', so this restores either ending; a last line that had
    // none gains one.
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

namespace {

// "<path> is a FIFO", "<path>: Permission denied".
std::string reasonAt(const std::filesystem::path& path, const std::error_code& error) {
    const bool notAFile = error.category() == platform::make_error_code(platform::NotAFile::Other).category();
    return path.string() + (notAFile ? " " : ": ") + error.message();
}

// Why the file at `path` did not read whole.
std::string unreadable(const std::filesystem::path& path) {
    struct stat entry {};
    // stat needs no read permission on the file itself, so a small regular file that denies
    // reading passes all three checks and gets the general reason at the end.
    if (::stat(path.c_str(), &entry) != 0) return reasonAt(path, std::error_code(errno, std::generic_category()));
    if (const std::error_code kind = platform::notAFile(entry.st_mode)) return reasonAt(path, kind);
    if (std::uint64_t(entry.st_size) > kMaxFileBytes)
        return path.string() + " is larger than a settings file (" + std::to_string(kMaxFileBytes / 1024) + " KB)";
    return path.string() + " cannot be read";
}

}  // namespace

bool writeSettings(const std::filesystem::path& path, const Settings& settings, std::string* why) {
    const auto fail = [why](std::string reason) {
        if (why != nullptr) *why = std::move(reason);
        return false;
    };
    Settings wanted = settings;
    // parseSettings yields driver 0, so with another value here the comparison below could never
    // find the file up to date.
    wanted.driver = 0;
    // A settings file kept as a link (dotfiles) stays one: its target is what gets replaced.
    const std::optional<std::filesystem::path> target = platform::followLinks(path);
    if (!target) return fail(reasonAt(path, std::make_error_code(std::errc::too_many_symbolic_link_levels)));
    std::error_code error;
    std::string text;
    // Only a target known to be missing is made new. When the status itself cannot be had, the
    // type is none, and the read branch is taken instead of a fresh file replacing what may be
    // there.
    if (std::filesystem::symlink_status(*target, error).type() == std::filesystem::file_type::not_found) {
        std::filesystem::create_directories(target->parent_path(), error);
        text = formatSettings(wanted);
    } else {
        // What cannot be read whole cannot be kept: the file is left as it is.
        if (!platform::readFileLimited(*target, text, kMaxFileBytes)) return fail(unreadable(*target));
        if (parseSettings(text) == wanted) return true;
        text = mergeSettings(text, wanted);
    }
    if (!platform::writeFileAtomically(*target, text, &error)) return fail(reasonAt(*target, error));
    return true;
}

}  // namespace app
