// The two background jobs that keep the product up to date, owned by the plug-in and stepped
// from its tick on the user-interface thread:
//  - the check: at most once per instance, when the user allows it and the last successful check
//    is 12 h old or more; reads the manifest without its signature only to learn whether a newer
//    version exists;
//  - the download: on the user's request; fetches the manifest and its signature, checks both,
//    downloads the installer into the private temporary folder, checks its size and SHA-256, and
//    hands it to the tick, which checks it once more right before the desktop opens it.
// Each job has its own thread; the thread writes only its own result members, and the
// user-interface thread reads them after the join.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "update/prefs.h"
#include "update/update_client.h"
#include "update/update_manifest.h"

namespace km {

inline constexpr double kUpdateCheckIntervalSeconds = 43200;  // 12 h

enum UpdateState : int {
    kUpdateIdle = 0,
    kUpdateChecking = 1,
    kUpdateDownloading = 2,
    kUpdateInstallerOpen = 3,
    kUpdateFailed = 4,
};

struct UpdateJobSettings {
    UpdateServer server = defaultUpdateServer();
    UpdateSystem system = UpdateSystem::Linux;
    std::string runningVersion;             // empty: this build's version
    std::optional<SshPublicKey> trustedKey;  // empty: this build's update key
    std::filesystem::path downloadFolder;   // empty: "KESTO MAR update" in the private temporary folder
    // Opens the checked installer; empty: the desktop's handler (startInstaller).
    std::function<bool(const std::filesystem::path& installer, std::string& reason)> openInstaller;
};

class UpdateJobs {
public:
    explicit UpdateJobs(UpdateJobSettings settings = {});
    ~UpdateJobs();  // asks a download to stop, then joins both threads
    UpdateJobs(const UpdateJobs&) = delete;
    UpdateJobs& operator=(const UpdateJobs&) = delete;

    // --- background check -------------------------------------------------------------------
    // Starts the check when the preferences allow it and none ran in this instance; `now` is
    // the system clock in whole seconds since 1970. True when a check thread was started.
    bool startCheck(const Preferences& prefs, double now);
    // Tick step: joins a finished check and, when it succeeded, records the time and the
    // announced version in `prefs`. True when `prefs` changed and must be saved.
    bool finishCheck(Preferences& prefs, double now);
    bool checkBusy() const { return checkBusy_.load(); }
    bool checkDone() const { return checkDone_.load(); }
    // Waits for a running check (the instrument closes).
    void joinCheck();

    // --- download ---------------------------------------------------------------------------
    // Starts the download job unless one runs.
    void startDownload(const Preferences& prefs);
    void cancelDownload() { cancelDownload_.store(true); }
    // Cancels a running download and waits for it (the instrument closes).
    void cancelAndJoinDownload();
    // Tick step: follows a running download and takes a finished one over: raises the highest
    // signed version and opens the installer. True when `prefs` changed and must be saved.
    bool pollDownload(Preferences& prefs);
    // The notice's way back from a finished download (3 or 4) to the offer (0).
    void clearFinished();

    bool downloadBusy() const { return downloadBusy_.load(); }
    std::uint64_t downloadedBytes() const { return downloadedBytes_.load(); }
    std::uint64_t totalBytes() const { return totalBytes_.load(); }
    int state() const { return state_; }
    const std::string& message() const { return message_; }
    const std::filesystem::path& installerPath() const { return openedInstaller_; }

private:
    void checkThread();
    void downloadThread(std::string highestSigned);
    bool downloadSteps(const std::string& highestSigned);
    std::optional<std::filesystem::path> prepareDownloadFolder() const;

    const UpdateJobSettings settings_;
    const std::string runningVersion_;

    std::thread checkThread_;
    std::atomic<bool> checkBusy_{false};
    std::atomic<bool> checkDone_{false};  // never cleared: one check per instance
    bool checkOk_ = false;
    std::string foundVersion_;
    std::string foundNotes_;

    std::thread downloadThread_;
    std::atomic<bool> downloadBusy_{false};
    std::atomic<bool> cancelDownload_{false};
    std::atomic<std::uint64_t> downloadedBytes_{0};
    std::atomic<std::uint64_t> totalBytes_{0};
    // Written by the download thread, read after the join.
    bool downloadReady_ = false;
    std::string downloadError_;
    std::filesystem::path downloadedInstaller_;
    UpdateManifest verified_;

    // User-interface thread only.
    int state_ = kUpdateIdle;
    std::string message_;
    std::filesystem::path openedInstaller_;
};

}  // namespace km
