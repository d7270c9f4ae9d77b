// Points every per-user and system folder of the instrument into a temporary folder for one
// test, and puts the environment back afterwards.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kmtest {

class IsolatedFolders {
public:
    IsolatedFolders();
    ~IsolatedFolders();
    IsolatedFolders(const IsolatedFolders&) = delete;
    IsolatedFolders& operator=(const IsolatedFolders&) = delete;

    std::filesystem::path prefsFile() const { return dir_ / "data" / "Kestomar" / "prefs.json"; }
    std::filesystem::path userLibrary() const { return dir_ / "docs" / "KESTO MAR" / "Library"; }
    std::filesystem::path systemLibrary() const { return dir_ / "system" / "Orvalis" / "KESTO MAR" / "Library"; }
    const std::filesystem::path& root() const { return dir_.path(); }

    void writePrefs(const std::string& json) const;

private:
    TempDir dir_{"km_plugin"};
    std::vector<std::optional<std::string>> saved_;
};

}  // namespace kmtest
