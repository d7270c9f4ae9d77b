/*
 * Finds a user's folders by trying sources in order: an environment variable first, then a
 * recorded or conventional place. The data, settings and documents folders fall back on the home
 * folder, which itself falls back on the password database. The documents folder also consults the
 * user-dirs.dirs text, read from the settings folder and parsed by userDirFromRecord.
 */
#include "platform/os/user_folders.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "platform/os/file_io.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// An absolute folder from the environment, as the XDG rules want it; empty otherwise.
fs::path absoluteFromEnvironment(const char* name) {
    const fs::path folder = environment(name);
    // An unset variable gives an empty path, which is not absolute, so unset, empty and relative
    // values all end the same way.
    return folder.is_absolute() ? folder : fs::path();
}

// The desktop's record of the user's folders is a few lines; anything far larger is not it.
constexpr std::uint64_t kUserDirsMaxBytes = 64 * 1024;

std::string homeFromPasswordDatabase() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit; 16384 bytes then serve.
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr ||
        result->pw_dir == nullptr)
        return {};
    // pw_dir points into the local buffer, so the text is copied into the returned string before
    // the buffer goes.
    return result->pw_dir;
}

}  // namespace

fs::path userHomeFolder() {
    const std::string home = environment("HOME");
    return home.empty() ? fs::path(homeFromPasswordDatabase()) : fs::path(home);
}

fs::path userDataFolder() {
    const fs::path data = absoluteFromEnvironment("XDG_DATA_HOME");
    return data.empty() ? userHomeFolder() / ".local" / "share" : data;
}

fs::path userConfigFolder() {
    const fs::path config = absoluteFromEnvironment("XDG_CONFIG_HOME");
    return config.empty() ? userHomeFolder() / ".config" : config;
}

fs::path userDirFromRecord(const std::string& text, const std::string& name, const fs::path& home) {
    std::istringstream lines(text);
    std::string line;
    fs::path found;
    while (std::getline(lines, line)) {
        std::size_t p = line.find_first_not_of(" \t");
        // This matches only a prefix; the '=' required next, after optional blanks, rejects a
        // longer name such as XDG_DOCUMENTS_DIR2. Comment lines fail here too, as they start with
        // '#'.
        if (p == std::string::npos || line.compare(p, name.size(), name) != 0) continue;
        p = line.find_first_not_of(" \t", p + name.size());
        if (p == std::string::npos || line[p] != '=') continue;
        p = line.find_first_not_of(" \t", p + 1);
        if (p == std::string::npos || line[p] != '"') continue;
        // A double-quoted shell word: a backslash takes the next character as it is.
        std::string value;
        bool closed = false;
        for (++p; p < line.size(); ++p) {
            if (line[p] == '"') {
                closed = true;
                break;
            }
            if (line[p] == '\\' && p + 1 < line.size()) ++p;
            value += line[p];
        }
        // A line whose quote never closes is skipped whole, leaving any earlier find in place.
        if (!closed) continue;
        constexpr std::string_view kHome = "$HOME";
        // $HOME must be a whole component: "$HOME/Texts" with home /home/a gives /home/a/Texts,
        // while "$HOMES/Texts" matches neither branch and is skipped.
        if (value.compare(0, kHome.size(), kHome) == 0 &&
            (value.size() == kHome.size() || value[kHome.size()] == '/')) {
            const std::string rest = value.substr(kHome.size());
            // A rest that is empty or only slashes means the home folder itself. Otherwise the
            // leading slash is cut, since appending an absolute path would replace home instead of
            // extending it.
            found = rest.find_first_not_of('/') == std::string::npos ? home : home / rest.substr(1);
        } else if (!value.empty() && value[0] == '/') {
            found = value;
        }
        // Anything else (a relative path) is not a folder of the record; a later line may be.
    }
    return found;
}

fs::path userDocumentsFolder() {
    const fs::path documents = absoluteFromEnvironment("XDG_DOCUMENTS_DIR");
    if (!documents.empty()) return documents;
    const fs::path home = userHomeFolder();
    std::string record;
    // An unreadable record, or one that names no usable folder, falls through to the default.
    if (readFileLimited(userConfigFolder() / "user-dirs.dirs", record, kUserDirsMaxBytes)) {
        const fs::path recorded = userDirFromRecord(record, "XDG_DOCUMENTS_DIR", home);
        if (!recorded.empty()) return recorded;
    }
    return home / "Documents";
}

fs::path systemDataFolder() {
    const std::string data = environment(kSystemDataEnv);
    return data.empty() ? fs::path("/usr/share") : fs::path(data);
}

}  // namespace platform
