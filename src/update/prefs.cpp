/*
 * Converts the user's preferences between a struct and JSON text, moves that text to and from
 * disk, and decides which announced update version is remembered. Loading lays the file's values
 * over what the caller's struct already holds, so defaults must be in place beforehand. A stored
 * update version passes through the same rule as a newly announced one, so it is forgotten once
 * the running version has caught up. Nothing here saves by itself: functions that change the
 * struct leave the write to the caller. All state lives in the struct passed in.
 */
#include "update/prefs.h"

#include <system_error>

#include <nlohmann/json.hpp>

#include "model/json_depth.h"
#include "platform/os/file_io.h"
#include "platform/os/paths.h"
#include "update/update_settings.h"
#include "update/versions.h"

namespace km {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Far above what the keys can hold (32 folders of under 4 KiB each); a larger file is not ours.
constexpr std::uint64_t kMaxPrefsFileBytes = 1u << 20;

// The pointer leads into `doc` and is valid only while that document lives unchanged; null means
// the key is absent.
const Json* member(const Json& doc, const char* key) {
    const auto it = doc.find(key);
    return it == doc.end() ? nullptr : &*it;
}

// Takes a callback rather than a target, because some strings are checked or sanitized before they
// are stored.
template <typename Take>
void takeString(const Json& doc, const char* key, Take take) {
    if (const Json* v = member(doc, key); v && v->is_string()) take(v->get_ref<const std::string&>());
}

void takeBool(const Json& doc, const char* key, bool& out) {
    if (const Json* v = member(doc, key); v && v->is_boolean()) out = v->get<bool>();
}

// Whole numbers are accepted as well as fractions; both become a double.
void takeNumber(const Json& doc, const char* key, double& out) {
    if (const Json* v = member(doc, key); v && v->is_number()) out = v->get<double>();
}

}  // namespace

bool readPreferences(std::string_view text, double now, Preferences& prefs) {
    if (!withinJsonDepth(text)) return false;
    const Json doc = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false,
                                 /*ignore_comments=*/false);
    // With exceptions switched off, a syntax error shows up as a discarded document, so this test
    // covers broken text as well as a top-level array or plain value.
    if (doc.is_discarded() || !doc.is_object()) return false;
    try {
        takeString(doc, "library", [&](const std::string& s) { prefs.libraryFolder = s; });
        takeBool(doc, "updates", prefs.updatesOn);
        takeNumber(doc, "last_check", prefs.lastCheck);
        // Must be read before setLatestVersion runs below, which compares the latest version with
        // the skipped one; otherwise a skipped update would be announced again after a restart.
        takeString(doc, "skip_version", [&](const std::string& s) { prefs.skipVersion = checkedVersion(s); });
        if (const Json* list = member(doc, "library_folders"); list && list->is_array()) {
            // A list in the file replaces the old one, even when it is empty. Entries that are not
            // strings or are too long are passed over without using up a place, so the limit
            // counts accepted folders only.
            prefs.libraryFolders.clear();
            for (const Json& item : *list) {
                if (prefs.libraryFolders.size() >= kMaxLibraryFolders) break;
                if (!item.is_string()) continue;
                const std::string& folder = item.get_ref<const std::string&>();
                if (folder.size() < kMaxLibraryFolderBytes) prefs.libraryFolders.push_back(folder);
            }
        }
        takeBool(doc, "use_libraries", prefs.useLibraries);
        takeBool(doc, "tips_seen", prefs.tipsSeen);
        if (const Json* on = member(doc, "host_diagnostics"); on && on->is_boolean() && on->get<bool>()) {
            takeNumber(doc, "host_diagnostics_until", prefs.hostDiagnosticsUntil);
            // The switch holds only while its deadline is ahead and less than 48 hours away. With
            // `now` at 1000000, a deadline of 1100000 keeps it on, while 1000000 or 1172800 turns
            // it off. A deadline far in the future therefore cannot leave it on for good.
            prefs.hostDiagnostics = prefs.hostDiagnosticsUntil > now &&
                                    prefs.hostDiagnosticsUntil < now + kMaxHostDiagnosticsSeconds;
        }
        takeString(doc, "highest_signed", [&](const std::string& s) { prefs.highestSigned = checkedVersion(s); });
        std::string latest;
        std::string notes;
        takeString(doc, "latest", [&](const std::string& s) { latest = checkedVersion(s); });
        takeString(doc, "latest_notes", [&](const std::string& s) { notes = sanitizeNotes(s); });
        // Called even without a "latest" key: the empty version then clears what was known.
        setLatestVersion(prefs, latest, notes);
    } catch (const std::exception&) {
        // The values taken so far stay.
    }
    return true;
}

std::string preferencesText(const Preferences& prefs) {
    Json doc = Json::object();
    doc["library"] = prefs.libraryFolder;
    doc["updates"] = prefs.updatesOn;
    doc["last_check"] = prefs.lastCheck;
    doc["latest"] = prefs.latestVersion;
    doc["latest_notes"] = prefs.latestNotes;
    doc["skip_version"] = prefs.skipVersion;
    doc["highest_signed"] = prefs.highestSigned;
    doc["library_folders"] = prefs.libraryFolders;
    doc["use_libraries"] = prefs.useLibraries;
    doc["tips_seen"] = prefs.tipsSeen;
    if (prefs.hostDiagnostics) {
        doc["host_diagnostics"] = true;
        doc["host_diagnostics_until"] = prefs.hostDiagnosticsUntil;
    }
    // Invalid UTF-8, possible in a folder name, is written as the replacement character; the
    // default handler would throw instead.
    return doc.dump(2, ' ', false, Json::error_handler_t::replace);
}

void loadPreferences(const fs::path& path, double now, Preferences& prefs) {
    std::string text;
    if (!platform::readFileLimited(path, text, kMaxPrefsFileBytes)) return;
    // The result can be ignored, since text that is no JSON object leaves `prefs` as it was.
    readPreferences(text, now, prefs);
}

bool savePreferences(const fs::path& path, const Preferences& prefs, std::string& error) {
    std::error_code ec;
    // A failure here is not reported on its own; the write that follows decides the result.
    // `error` is set only when that write fails.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    if (!platform::writeFileAtomically(path, preferencesText(prefs), &ec)) {
        error = "Could not save the preferences to " + platform::pathToUtf8(path) + ": " + ec.message();
        return false;
    }
    return true;
}

void setLatestVersion(Preferences& prefs, const std::string& version, const std::string& notes) {
    // Only a result of 1 counts as newer, so an equal or older version takes the clearing branch.
    // Version and notes are set and cleared together, so notes never stay behind without their
    // version.
    if (!version.empty() && compareVersions(version, kRunningVersion) == 1) {
        prefs.latestVersion = version;
        prefs.latestNotes = notes;
        if (!prefs.skipVersion.empty() && compareVersions(version, prefs.skipVersion) == 0) {
            prefs.updateDismissed = true;
        }
    } else {
        prefs.latestVersion.clear();
        prefs.latestNotes.clear();
    }
}

bool dismissUpdate(Preferences& prefs, bool skip) {
    // Set in every case, but it lives in memory only, so closing the notice without `skip` returns
    // false and needs no save. The same holds for `skip` with no known version.
    prefs.updateDismissed = true;
    if (!skip || prefs.latestVersion.empty()) return false;
    prefs.skipVersion = prefs.latestVersion;
    return true;
}

}  // namespace km
