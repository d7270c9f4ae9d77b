/*
 * Redirects the folder variables of the whole process into a temporary folder, and restores them
 * on destruction. saved_ runs parallel to kIsolatedNames, so a new variable needs an entry there
 * as well as its own setenv.
 */
#include "support/isolated_folders.h"

#include <cstdlib>
#include <iterator>

#include "support/files.h"

namespace kmtest {

namespace {
constexpr const char* kIsolatedNames[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "KM_SYSTEM_DATA_DIR"};
}  // namespace

IsolatedFolders::IsolatedFolders() {
    for (const char* name : kIsolatedNames) {
        const char* old = std::getenv(name);
        // Copied before any setenv, which may invalidate getenv's pointer. An unset variable is
        // kept apart from an empty one.
        saved_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
    }
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (dir_ / "docs").c_str(), 1);
    setenv("KM_SYSTEM_DATA_DIR", (dir_ / "system").c_str(), 1);
}

IsolatedFolders::~IsolatedFolders() {
    for (std::size_t i = 0; i < std::size(kIsolatedNames); ++i) {
        if (saved_[i])
            setenv(kIsolatedNames[i], saved_[i]->c_str(), 1);
        else
            unsetenv(kIsolatedNames[i]);
    }
}

void IsolatedFolders::writePrefs(const std::string& json) const {
    // The constructor only sets paths, so the folder may not exist yet.
    std::filesystem::create_directories(prefsFile().parent_path());
    writeFile(prefsFile(), json);
}

}  // namespace kmtest
