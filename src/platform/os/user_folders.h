// Where a Linux desktop keeps a user's files: the home folder, the per-user data folder
// ($XDG_DATA_HOME), the documents folder ($XDG_DOCUMENTS_DIR) and the system-wide data folder.
// Each reads the environment on every call and keeps no state.
#pragma once

#include <filesystem>

namespace platform {

// Overrides the system data folder (default /usr/share), so tests can stand in a library.
inline constexpr const char* kSystemDataEnv = "KM_SYSTEM_DATA_DIR";

// $HOME, else the password database's entry; empty when neither gives one.
std::filesystem::path userHomeFolder();
// $XDG_DATA_HOME when it is an absolute path, else home/.local/share.
std::filesystem::path userDataFolder();
// $XDG_DOCUMENTS_DIR when it is an absolute path, else home/Documents.
std::filesystem::path userDocumentsFolder();
// $KM_SYSTEM_DATA_DIR when set and not empty, else /usr/share.
std::filesystem::path systemDataFolder();

}  // namespace platform
