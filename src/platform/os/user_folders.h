// Where a Linux desktop keeps a user's files: the home folder, the per-user data and settings
// folders ($XDG_DATA_HOME, $XDG_CONFIG_HOME), the documents folder (the XDG user-dirs
// convention) and the system-wide data folder. Each reads the environment (and the desktop's
// record of the user's folders) on every call and keeps no state.
#pragma once

#include <filesystem>

namespace platform {

// Overrides the system data folder (default /usr/share), so tests can stand in a library.
inline constexpr const char* kSystemDataEnv = "KM_SYSTEM_DATA_DIR";

// $HOME, else the password database's entry; empty when neither gives one.
std::filesystem::path userHomeFolder();
// $XDG_DATA_HOME when it is an absolute path, else home/.local/share.
std::filesystem::path userDataFolder();
// $XDG_CONFIG_HOME when it is an absolute path, else home/.config.
std::filesystem::path userConfigFolder();
// $XDG_DOCUMENTS_DIR when it is an absolute path, else the XDG_DOCUMENTS_DIR line of
// user-dirs.dirs in the settings folder (a localized folder the desktop made), else
// home/Documents.
std::filesystem::path userDocumentsFolder();
// The folder one line `NAME="..."` of a user-dirs.dirs text names: "$HOME/..." under `home`, or
// an absolute path; a backslash quotes the next character. The last such line counts; empty
// when no line names an absolute folder.
std::filesystem::path userDirFromRecord(const std::string& text, const std::string& name,
                                        const std::filesystem::path& home);
// $KM_SYSTEM_DATA_DIR when set and not empty, else /usr/share.
std::filesystem::path systemDataFolder();

}  // namespace platform
