#include "platform/os/user_folders.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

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
    return folder.is_absolute() ? folder : fs::path();
}

std::string homeFromPasswordDatabase() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr ||
        result->pw_dir == nullptr)
        return {};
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

fs::path userDocumentsFolder() {
    const fs::path documents = absoluteFromEnvironment("XDG_DOCUMENTS_DIR");
    return documents.empty() ? userHomeFolder() / "Documents" : documents;
}

fs::path systemDataFolder() {
    const std::string data = environment(kSystemDataEnv);
    return data.empty() ? fs::path("/usr/share") : fs::path(data);
}

}  // namespace platform
