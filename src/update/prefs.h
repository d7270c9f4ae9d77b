// The per-user preferences file "prefs.json": read once when the plug-in starts, rewritten whole
// whenever one of its values changes. Every deliverable and instance shares the one file; the last
// writer wins.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace km {

inline constexpr std::size_t kMaxLibraryFolders = 32;
inline constexpr std::size_t kMaxLibraryFolderBytes = 4096;  // an entry this long or longer is dropped
inline constexpr double kMaxHostDiagnosticsSeconds = 172800;  // 48 h

struct Preferences {
    std::string libraryFolder;                 // "library"
    bool updatesOn = true;                     // "updates"
    double lastCheck = 0;                      // "last_check", seconds since 1970
    std::string skipVersion;                   // "skip_version"
    std::vector<std::string> libraryFolders;   // "library_folders"
    bool useLibraries = true;                  // "use_libraries"
    bool tipsSeen = false;                     // "tips_seen"
    bool hostDiagnostics = false;              // "host_diagnostics", saved only while on
    double hostDiagnosticsUntil = 0;           // "host_diagnostics_until", seconds since 1970
    std::string highestSigned;                 // "highest_signed"
    std::string latestVersion;                 // "latest"
    std::string latestNotes;                   // "latest_notes"
    bool updateDismissed = false;              // the update notice was closed; not saved
};

// Takes the values of a preferences text over `prefs`: a missing key, or one whose value has
// another JSON type, leaves its member as it was. `now` is the system clock in whole seconds since
// 1970. False, with nothing changed, when the text is not a JSON object (or nests deeper than
// kMaxJsonDepth, json_depth.h).
bool readPreferences(std::string_view text, double now, Preferences& prefs);

// The file's text: every key in alphabetical order, indented by 2, no line feed at the end.
std::string preferencesText(const Preferences& prefs);

// Reads the file at `path` over `prefs`; a missing or unreadable file changes nothing.
void loadPreferences(const std::filesystem::path& path, double now, Preferences& prefs);

// Writes the file whole through a temporary file renamed over the old one, so a failed or
// interrupted write leaves the old preferences. Creates the folder when it is missing.
bool savePreferences(const std::filesystem::path& path, const Preferences& prefs, std::string& error);

// Keeps a version announced by the update host when it is newer than the running one (and marks
// the notice dismissed when it is the skipped version); otherwise forgets the known version.
// Callers pass a checked version and sanitized notes.
void setLatestVersion(Preferences& prefs, const std::string& version, const std::string& notes);

// The update notice was closed; with `skip` the announced version is remembered as skipped.
// True when the preferences changed and must be saved.
bool dismissUpdate(Preferences& prefs, bool skip);

}  // namespace km
