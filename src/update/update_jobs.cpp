/*
 * Runs the version check and the installer download on a thread each and hands their results to
 * the user-interface thread. A worker fills plain members and changes its atomic flags last;
 * finishCheck and pollDownload look at those flags and join the thread before they read the
 * members, so no lock is needed. A download passes from startDownload through downloadThread and
 * downloadSteps to pollDownload, which checks the file again and opens it. Preferences are changed
 * only in the two tick steps, never by a worker.
 */
#include "update/update_jobs.h"

#include <exception>
#include <system_error>

#include "platform/os/temp_dir.h"
#include "platform/os/worker_thread.h"
#include "update/update_settings.h"
#include "update/versions.h"

namespace km {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDownloadFolderName = "KESTO MAR update";
constexpr const char* kChangedOnDisk = "The downloaded file changed on disk. Nothing was opened.";

// Errors are dropped because the callers are already reporting a failure of their own.
void removeQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

}  // namespace

// runningVersion_ reads settings_, not the moved-from parameter; this needs settings_ to stay
// declared before it in the class.
UpdateJobs::UpdateJobs(UpdateJobSettings settings)
    : settings_(std::move(settings)),
      runningVersion_(settings_.runningVersion.empty() ? std::string(kRunningVersion) : settings_.runningVersion) {}

// Both threads use this object, and destroying a std::thread that is still joinable ends the
// program.
UpdateJobs::~UpdateJobs() {
    cancelAndJoinDownload();
    joinCheck();
}

// A check has no cancel flag, so this waits until its request ends. A later finishCheck then finds
// no thread to join and records nothing.
void UpdateJobs::joinCheck() {
    if (checkThread_.joinable()) checkThread_.join();
}

void UpdateJobs::cancelAndJoinDownload() {
    // The flag stays set until the next startDownload clears it.
    cancelDownload_.store(true);
    if (downloadThread_.joinable()) downloadThread_.join();
}

// --- background check ---------------------------------------------------------------------------

bool UpdateJobs::startCheck(const Preferences& prefs, double now) {
    if (!prefs.updatesOn || checkBusy_.load() || checkDone_.load()) return false;
    // A time in the future (a clock set back) does not hold the check off.
    if (prefs.lastCheck > 0 && prefs.lastCheck <= now && now - prefs.lastCheck < kUpdateCheckIntervalSeconds) {
        // With lastCheck at 100000, a call at 140000 is 40000 seconds later and stops here; from
        // 143200 on the check may start. A lastCheck of 0 never holds it off.
        return false;
    }
    if (checkThread_.joinable()) checkThread_.join();
    // Set before the thread exists, because the thread clears it; setting it afterwards could
    // overwrite that and leave the check busy for good.
    checkBusy_.store(true);
    try {
        checkThread_ = std::thread(&UpdateJobs::checkThread, this);
    } catch (const std::exception&) {
        // checkDone_ is still false, so a later call can try again.
        checkBusy_.store(false);
        return false;
    }
    return true;
}

void UpdateJobs::checkThread() {
    bool ok = false;
    std::string version;
    std::string notes;
    platform::runJob(
        [&] {
            std::string manifest;
            ok = fetchManifest(settings_.server, manifest) && parseManifestVersion(manifest, version, notes);
        },
        [&](std::string_view) { ok = false; });
    if (!ok) {
        version.clear();
        notes.clear();
    }
    checkOk_ = ok;
    foundVersion_ = std::move(version);
    foundNotes_ = std::move(notes);
    // Done is set before busy is cleared. In the other order startCheck could find both false for
    // a moment and start a second check.
    checkDone_.store(true);
    checkBusy_.store(false);
}

bool UpdateJobs::finishCheck(Preferences& prefs, double now) {
    // checkDone_ stays true, so it is the join below that makes each later call return here.
    if (!checkDone_.load() || !checkThread_.joinable()) return false;
    checkThread_.join();
    // A failed check leaves lastCheck alone, so it does not start a new waiting interval.
    if (!checkOk_) return false;
    prefs.lastCheck = now;
    setLatestVersion(prefs, foundVersion_, foundNotes_);
    return true;
}

// --- download -----------------------------------------------------------------------------------

void UpdateJobs::startDownload(const Preferences& prefs) {
    if (downloadBusy_.load()) return;
    // A finished download that pollDownload has not taken yet is dropped here; the new thread
    // resets its results.
    if (downloadThread_.joinable()) downloadThread_.join();
    cancelDownload_.store(false);
    downloadedBytes_.store(0);
    // Zero tells pollDownload that the signed size is not known yet.
    totalBytes_.store(0);
    state_ = kUpdateChecking;
    message_ = "Checking the update ...";
    downloadBusy_.store(true);
    try {
        // std::thread copies the version text, so the worker does not touch the preferences.
        downloadThread_ = std::thread(&UpdateJobs::downloadThread, this, prefs.highestSigned);
    } catch (const std::exception&) {
        downloadBusy_.store(false);
        state_ = kUpdateFailed;
        message_ = "Could not start the update download.";
    }
}

void UpdateJobs::downloadThread(std::string highestSigned) {
    downloadReady_ = false;
    downloadError_.clear();
    downloadedInstaller_.clear();
    verified_ = UpdateManifest{};
    platform::runJob([&] { downloadReady_ = downloadSteps(highestSigned); },
                     [&](std::string_view reason) {
                         downloadReady_ = false;
                         downloadError_ = "The update failed: " + std::string(reason) + ".";
                     });
    downloadBusy_.store(false);
}

// Runs on the download thread: manifest and signature, then the version rules, then the file. The
// cancel flag goes only to the installer transfer, so a cancel during the two small requests takes
// effect once that transfer starts.
bool UpdateJobs::downloadSteps(const std::string& highestSigned) {
    const auto failWith = [&](std::string message) {
        downloadError_ = std::move(message);
        return false;
    };
    std::string manifestText;
    std::string signature;
    if (!httpGet(settings_.server, kManifestUrlPath, manifestText, kMaxManifestBytes) ||
        !httpGet(settings_.server, kSignatureUrlPath, signature, kMaxSignatureBytes)) {
        return failWith("Could not reach " + settings_.server.host +
                        ". Check the connection, or get the update from the page.");
    }
    UpdateManifest manifest;
    std::string reason;
    const SshPublicKey* key = settings_.trustedKey ? &*settings_.trustedKey : nullptr;
    if (!checkForUpdate(manifestText, signature, settings_.system, runningVersion_, highestSigned, manifest, reason,
                        key)) {
        // The text must match the reason set by checkForUpdate; it is the one refusal that means
        // nothing is wrong.
        if (reason == "no newer version") return failWith("You already have the newest KESTO MAR.");
        return failWith("This update can't be installed automatically (" + reason + "). Get it from the page.");
    }
    // Kept for pollDownload, which checks the file against this same manifest after the join.
    verified_ = manifest;
    totalBytes_.store(manifest.bytes);

    const std::optional<fs::path> folder = prepareDownloadFolder();
    if (!folder) return failWith("Could not prepare a folder for the download.");
    const fs::path installer = *folder / manifest.file;
    fs::path part = installer;
    // Appends to the file name without a separator, so the final name appears only after the
    // content has passed its check.
    part += ".part";

    if (!httpDownload(settings_.server, installerUrlPath(manifest), part, manifest.bytes, downloadedBytes_,
                      cancelDownload_, reason)) {
        if (reason == "cancelled") return failWith("Update cancelled.");
        return failWith("The download failed: " + reason + ".");
    }
    if (!verifyDownload(part, manifest, reason)) {
        removeQuietly(part);
        return failWith("The downloaded file did not match the signed release (" + reason + "). Nothing was opened.");
    }
    std::error_code ec;
    fs::rename(part, installer, ec);
    if (ec) {
        removeQuietly(part);
        return failWith(kChangedOnDisk);
    }
    // The check is repeated under the final name, since the file could have changed between the
    // first check and the rename.
    if (!verifyDownload(installer, manifest, reason)) {
        removeQuietly(installer);
        return failWith(kChangedOnDisk);
    }
    downloadedInstaller_ = installer;
    return true;
}

std::optional<fs::path> UpdateJobs::prepareDownloadFolder() const {
    fs::path folder = settings_.downloadFolder;
    if (folder.empty()) {
        const std::optional<fs::path> privateFolder = platform::privateTempFolder();
        if (!privateFolder) return std::nullopt;
        folder = *privateFolder / kDownloadFolderName;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    // symlink_status looks at the folder entry itself, while is_directory follows links; without
    // the first test a link to a directory would pass.
    if (ec || fs::is_symlink(fs::symlink_status(folder, ec)) || !fs::is_directory(folder, ec)) return std::nullopt;
    return folder;
}

bool UpdateJobs::pollDownload(Preferences& prefs) {
    if (downloadBusy_.load()) {
        // A parsed manifest has a size of at least 1, so a non-zero total means the signature and
        // version checks are over.
        if (state_ == kUpdateChecking && totalBytes_.load() != 0) {
            state_ = kUpdateDownloading;
            message_ = "Downloading ...";
        }
        return false;
    }
    if (!downloadThread_.joinable()) return false;
    downloadThread_.join();
    if (!downloadReady_) {
        state_ = kUpdateFailed;
        message_ = downloadError_;
        return false;
    }
    // Once more right before anything opens it: the file sat on disk since the thread checked it.
    std::string reason;
    if (!verifyDownload(downloadedInstaller_, verified_, reason)) {
        removeQuietly(downloadedInstaller_);
        state_ = kUpdateFailed;
        message_ = kChangedOnDisk;
        return false;
    }
    bool prefsChanged = false;
    // The stored version is only ever raised, and this happens before the opening, so it is kept
    // and saved even when the installer does not open.
    if (compareVersions(verified_.version, prefs.highestSigned) == 1) {
        prefs.highestSigned = verified_.version;
        prefsChanged = true;
    }
    const bool opened = settings_.openInstaller ? settings_.openInstaller(downloadedInstaller_, reason)
                                                : startInstaller(downloadedInstaller_, reason);
    if (opened) {
        state_ = kUpdateInstallerOpen;
        message_ = "The installer is open. Close your DAW, finish the installer, then open the DAW again.";
        openedInstaller_ = downloadedInstaller_;
    } else {
        state_ = kUpdateFailed;
        message_ = "The update is downloaded and checked, but the installer did not open: " + reason + ".";
    }
    return prefsChanged;
}

void UpdateJobs::clearFinished() {
    // The states of a running download are left as they are.
    if (state_ == kUpdateInstallerOpen || state_ == kUpdateFailed) state_ = kUpdateIdle;
}

}  // namespace km
