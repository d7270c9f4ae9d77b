// The update check and download jobs, driven as the plug-in's tick drives them, against the local
// HTTPS test server with a signing key made here.
#include "update/update_jobs.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/https_server.h"
#include "support/temp_dir.h"
#include "support/update_fixtures.h"

namespace {

namespace fs = std::filesystem;

// The time handed to startCheck and finishCheck, in seconds. Being fixed, it keeps the "is a check
// due" cases independent of the real clock.
constexpr double kJobsNow = 1.8e9;

// One published release on the test server and a job object pointed at it.
class UpdateJobsTest : public ::testing::Test {
protected:
    // The server outlives each test, so releases left by an earlier one are removed here. A fatal
    // failure in SetUp makes GoogleTest skip the test body, so the tests use server_ without
    // checking it.
    void SetUp() override {
        std::string why;
        server_ = kmtest::HttpsTestServer::shared(&why);
        ASSERT_NE(server_, nullptr) << "no local HTTPS server: " << why;
        downloads_ = server_->root() / "downloads";
        fs::remove_all(downloads_);
        fs::create_directories(downloads_);
    }

    // The opener callback captures the fixture, so a job object made from these settings must not
    // outlive the test. Here the jobs are locals of the test bodies.
    km::UpdateJobSettings settings() {
        km::UpdateJobSettings s;
        s.server = kmtest::localUpdateServer(*server_);
        s.trustedKey = key_.publicKey();
        s.downloadFolder = dir_ / "update";
        // Stands in for the desktop. It reads the file at the moment of opening, so a test can
        // compare what the installer would have run with what was published.
        s.openInstaller = [this](const fs::path& path, std::string& reason) {
            opened_.push_back(path);
            openedContent_ = kmtest::readFile(path);
            reason = "no desktop here";
            return openerWorks_;
        };
        return s;
    }

    // Publishes `version` with an installer of `size` bytes; `served` replaces the bytes the server
    // sends. Returns the installer's content.
    std::string publish(const std::string& version, std::size_t size, bool slow = false,
                        const std::optional<std::string>& served = std::nullopt,
                        const kmtest::TestSigningKey* signer = nullptr) {
        // Without a signer the release is signed with key_, the key that settings() trusts.
        // Passing another key gives a well-formed release that has to be refused.
        const kmtest::PublishedRelease release =
            kmtest::publishRelease(*server_, signer ? *signer : key_, version, size, slow);
        // Replaced after publishing, so the signed manifest still states the size and checksum of
        // the original content and the served bytes disagree with it.
        if (served) kmtest::writeFile(release.installer, *served);
        return release.content;
    }

    // Steps the tick until the download ends; the states it went through.
    std::set<int> runDownload(km::UpdateJobs& jobs, km::Preferences& prefs, bool& saveAsked) {
        std::set<int> states;
        // Cleared here because callers use the same variable for several runs.
        saveAsked = false;
        jobs.startDownload(prefs);
        // A job that hangs ends the loop after 20 seconds, and the caller's check of the state
        // then fails instead of the test never returning.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // The poll stands first on purpose. With saveAsked first, the short circuit would skip
            // pollDownload from then on, and the job would stop advancing.
            saveAsked = jobs.pollDownload(prefs) || saveAsked;
            // States are sampled about every 5 ms, so a short one can be missed. Tests that expect
            // to see a running state publish with slow set.
            states.insert(jobs.state());
            // Relies on the order of the state values: the finished ones start at
            // kUpdateInstallerOpen and the running ones lie below it.
            if (jobs.state() >= km::kUpdateInstallerOpen) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return states;
    }

    std::vector<fs::path> filesLeft() const {
        std::vector<fs::path> files;
        std::error_code ec;
        // With the error code, a folder that was never created gives an empty list instead of an
        // exception.
        for (const auto& e : fs::directory_iterator(dir_ / "update", ec)) files.push_back(e.path());
        return files;
    }

    kmtest::HttpsTestServer* server_ = nullptr;
    fs::path downloads_;
    kmtest::TempDir dir_;
    kmtest::TestSigningKey key_{true};
    std::vector<fs::path> opened_;
    std::string openedContent_;
    bool openerWorks_ = true;
};

// The full path of a good release, then a second run with the same job and preferences, which
// shows that a finished job can start again and that the remembered version matters.
TEST_F(UpdateJobsTest, ASignedReleaseIsDownloadedCheckedAndOpened) {
    const std::string content = publish("0.9.11", 200000, /*slow=*/true);
    km::UpdateJobs jobs(settings());
    km::Preferences prefs;
    bool save = false;
    const std::set<int> states = runDownload(jobs, prefs, save);
    EXPECT_TRUE(states.count(km::kUpdateChecking));
    EXPECT_TRUE(states.count(km::kUpdateDownloading)) << "the size became known while it ran";
    ASSERT_EQ(jobs.state(), km::kUpdateInstallerOpen) << jobs.message();
    EXPECT_EQ(jobs.message(), "The installer is open. Close your DAW, finish the installer, then open the DAW again.");
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], dir_ / "update" / "Kestomar-0.9.11-linux-x86_64.deb");
    EXPECT_EQ(openedContent_, content);
    EXPECT_EQ(jobs.downloadedBytes(), content.size());
    EXPECT_EQ(jobs.totalBytes(), content.size());
    EXPECT_EQ(filesLeft(), std::vector<fs::path>{opened_[0]}) << "no part file is left";
    EXPECT_TRUE(save);
    EXPECT_EQ(prefs.highestSigned, "0.9.11");

    // Later, a signed manifest older than the installed one is refused.
    publish("0.9.10.1", 1000);
    runDownload(jobs, prefs, save);
    EXPECT_EQ(jobs.state(), km::kUpdateFailed);
    EXPECT_EQ(jobs.message(),
              "This update can't be installed automatically (older than a version already offered). Get it from the page.");
    EXPECT_FALSE(save);
    EXPECT_EQ(opened_.size(), 1u);
}

// Each row breaks one step, from the version and signature through the manifest entry to the
// downloaded bytes, and expects the message for that step. The lambdas publish only when the loop
// calls them.
TEST_F(UpdateJobsTest, RefusalsEndInTheFailedStateWithNothingOpened) {
    const kmtest::TestSigningKey stranger(true);
    const struct {
        const char* what;
        std::function<void()> publishRelease;
        std::string message;
    } cases[] = {
        {"the running version", [&] { publish("0.9.10", 1000); }, "You already have the newest KESTO MAR."},
        {"another key", [&] { publish("0.9.11", 1000, false, std::nullopt, &stranger); },
         "This update can't be installed automatically (manifest signature: signed by another key). Get it from the page."},
        {"no signature on the server",
         [&] {
             publish("0.9.11", 1000);
             // With the manifest there but its signature gone, the job reports a failed fetch and
             // not a bad signature.
             fs::remove(downloads_ / "kestomar.json.sig");
         },
         "Could not reach 127.0.0.1. Check the connection, or get the update from the page."},
        {"no installer for this system",
         [&] {
             // Signed with the trusted key, so the refusal can come only from the absent Linux
             // entry.
             kmtest::publishManifest(*server_, key_, R"({"product": "kestomar", "version": "0.9.11", "win": {}})");
         },
         "This update can't be installed automatically (no installer for this system). Get it from the page."},
        {"right size, other content", [&] { publish("0.9.11", 1000, false, std::string(1000, 'E')); },
         "The downloaded file did not match the signed release (download checksum does not match the signed one). "
         "Nothing was opened."},
        {"one byte more than signed", [&] { publish("0.9.11", 1000, false, std::string(1001, 'E')); },
         "The download failed: the file is larger than the signed size."},
        {"installer missing",
         [&] {
             publish("0.9.11", 10);
             fs::remove(downloads_ / "Kestomar-0.9.11-linux-x86_64.deb");
         },
         "The download failed: the server did not send the file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Files of the row before would otherwise stay on the server, such as a signature that a
        // later row wants to be absent.
        fs::remove_all(downloads_);
        fs::create_directories(downloads_);
        c.publishRelease();
        km::UpdateJobs jobs(settings());
        km::Preferences prefs;
        bool save = true;
        runDownload(jobs, prefs, save);
        EXPECT_EQ(jobs.state(), km::kUpdateFailed);
        EXPECT_EQ(jobs.message(), c.message);
        EXPECT_FALSE(save);
        // Holds even for the rows whose manifest is rightly signed: the version is remembered only
        // once the file has passed too, so a broken download does not raise the mark.
        EXPECT_EQ(prefs.highestSigned, "");
        // opened_ belongs to the fixture and is not cleared between rows, so one wrong opening
        // also fails the rows after it.
        EXPECT_TRUE(opened_.empty());
        EXPECT_TRUE(filesLeft().empty());
    }
}

// The cancel goes through the job's own tick thread here, unlike the client test, and has to end
// in the failed state with its own message.
TEST_F(UpdateJobsTest, CancelEndsTheDownloadAndLeavesNoFile) {
    publish("0.9.11", 4 << 20, /*slow=*/true);
    km::UpdateJobs jobs(settings());
    km::Preferences prefs;
    jobs.startDownload(prefs);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && jobs.state() < km::kUpdateInstallerOpen) {
        jobs.pollDownload(prefs);
        // This can run on several passes before the worker stops, so cancelDownload has to accept
        // repeated calls.
        if (jobs.downloadedBytes() > 65536) jobs.cancelDownload();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(jobs.state(), km::kUpdateFailed);
    EXPECT_EQ(jobs.message(), "Update cancelled.");
    EXPECT_TRUE(filesLeft().empty());
    EXPECT_TRUE(opened_.empty());
}

// The worker checks the file, but pollDownload opens it later. The test puts a change into that
// gap to show that the file is checked again just before opening.
TEST_F(UpdateJobsTest, AFileChangedAfterItsCheckIsNeverOpened) {
    publish("0.9.11", 5000);
    km::UpdateJobs jobs(settings());
    km::Preferences prefs;
    jobs.startDownload(prefs);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits without polling, because a poll after the worker's end would already open the
    // installer and close the gap.
    while (jobs.downloadBusy() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Between the job's own checks and the tick that opens it, the file is swapped.
    const fs::path installer = dir_ / "update" / "Kestomar-0.9.11-linux-x86_64.deb";
    ASSERT_TRUE(fs::exists(installer));
    // The same 5000 bytes in length, so comparing sizes would not notice the swap.
    kmtest::writeFile(installer, std::string(5000, 'E'));
    EXPECT_FALSE(jobs.pollDownload(prefs));
    EXPECT_EQ(jobs.state(), km::kUpdateFailed);
    EXPECT_EQ(jobs.message(), "The downloaded file changed on disk. Nothing was opened.");
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(prefs.highestSigned, "");
    // The swapped file is removed as well, so nobody can start it by hand from the folder.
    EXPECT_FALSE(fs::exists(installer));
}

// With no folder set, the job picks one below TMPDIR in a folder named after the effective user
// id, closed to other users.
TEST_F(UpdateJobsTest, TheDownloadLivesInThePrivateTemporaryFolder) {
    publish("0.9.11", 1000);
    kmtest::TempDir tmp;
    const char* oldTmp = std::getenv("TMPDIR");
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::optional<std::string> saved = oldTmp ? std::optional<std::string>(oldTmp) : std::nullopt;
    setenv("TMPDIR", tmp.path().c_str(), 1);
    km::UpdateJobSettings s = settings();
    s.downloadFolder.clear();
    {
        km::UpdateJobs jobs(s);
        km::Preferences prefs;
        bool save = false;
        runDownload(jobs, prefs, save);
        // An EXPECT and not an ASSERT: a fatal failure would return here and leave TMPDIR changed
        // for the tests that follow.
        EXPECT_EQ(jobs.state(), km::kUpdateInstallerOpen) << jobs.message();
    }
    if (saved) setenv("TMPDIR", saved->c_str(), 1);
    else unsetenv("TMPDIR");
    ASSERT_EQ(opened_.size(), 1u);
    const fs::path privateFolder = tmp.path() / ("kestomar-" + std::to_string(geteuid()));
    EXPECT_EQ(opened_[0], privateFolder / "KESTO MAR update" / "Kestomar-0.9.11-linux-x86_64.deb");
    // Masking with perms::all leaves the read, write and execute bits plus the special bits. The
    // folder has to be exactly 0700 and the installer below exactly 0600.
    EXPECT_EQ(fs::status(privateFolder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(opened_[0]).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(UpdateJobsTest, AnInstallerThatDoesNotOpenIsReported) {
    publish("0.9.11", 1000);
    openerWorks_ = false;
    km::UpdateJobs jobs(settings());
    km::Preferences prefs;
    bool save = false;
    runDownload(jobs, prefs, save);
    EXPECT_EQ(jobs.state(), km::kUpdateFailed);
    EXPECT_EQ(jobs.message(), "The update is downloaded and checked, but the installer did not open: no desktop here.");
    EXPECT_TRUE(save) << "the checked download still counts as the highest signed version";
    EXPECT_EQ(prefs.highestSigned, "0.9.11");
    // A failed job keeps its state and message until clearFinished puts it back to idle.
    jobs.clearFinished();
    EXPECT_EQ(jobs.state(), km::kUpdateIdle);
}

// Waits for the check to end, then takes it over as the tick does; true when prefs must be saved.
bool finishCheckWithin(km::UpdateJobs& jobs, km::Preferences& prefs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (jobs.checkBusy() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return jobs.finishCheck(prefs, kJobsNow);
}

// A check is due when none was made, when the last is 12 hours old, with exactly 43200 seconds
// already enough, or when it lies in the future, as after the clock was set back.
TEST_F(UpdateJobsTest, TheCheckRunsWhenAllowedAndDue) {
    const struct {
        const char* what;
        bool updatesOn;
        double lastCheck;
        bool starts;
    } cases[] = {
        {"never checked", true, 0, true},
        {"updates off", false, 0, false},
        {"an hour ago", true, kJobsNow - 3600, false},
        {"12 hours ago", true, kJobsNow - 43200, true},
        {"an hour in the future", true, kJobsNow + 3600, true},
    };
    for (const auto& c : cases) {
        // A new object for each row, since an instance that has started one check refuses the next
        // whatever the times say.
        km::UpdateJobs jobs(settings());
        km::Preferences prefs;
        prefs.updatesOn = c.updatesOn;
        prefs.lastCheck = c.lastCheck;
        EXPECT_EQ(jobs.startCheck(prefs, kJobsNow), c.starts) << c.what;
    }
}

TEST_F(UpdateJobsTest, OneCheckPerInstanceRemembersTheNewerVersion) {
    // No signature is published: the check only learns a version and notes to show, while the
    // download job asks for the signature.
    kmtest::writeFile(downloads_ / "kestomar.json",
                      R"({"product": "kestomar", "version": "0.9.11", "notes": "Fills\twith\rroom."})");
    km::UpdateJobs jobs(settings());
    km::Preferences prefs;
    ASSERT_TRUE(jobs.startCheck(prefs, kJobsNow));
    EXPECT_FALSE(jobs.startCheck(prefs, kJobsNow)) << "one runs already";
    EXPECT_TRUE(finishCheckWithin(jobs, prefs));
    EXPECT_EQ(prefs.lastCheck, kJobsNow);
    EXPECT_EQ(prefs.latestVersion, "0.9.11");
    // The JSON escapes become a real tab and carriage return. The tab turns into a space and the
    // carriage return is dropped, which joins "with" and "room".
    EXPECT_EQ(prefs.latestNotes, "Fills withroom.");
    // A last check of 0 would be due again, so this refusal comes from the instance's own memory
    // and not from the preferences.
    prefs.lastCheck = 0;
    EXPECT_FALSE(jobs.startCheck(prefs, kJobsNow)) << "the editor opened again in the same instance";
}

// lastCheck stays 0, so a new instance may try again at once, and the version learned earlier is
// kept. checkDone is true after a failure too.
TEST_F(UpdateJobsTest, AFailedCheckChangesNothing) {
    km::UpdateJobs jobs(settings());  // no manifest published
    km::Preferences prefs;
    prefs.latestVersion = "0.9.11";
    ASSERT_TRUE(jobs.startCheck(prefs, kJobsNow));
    EXPECT_FALSE(finishCheckWithin(jobs, prefs));
    EXPECT_TRUE(jobs.checkDone());
    EXPECT_EQ(prefs.lastCheck, 0);
    EXPECT_EQ(prefs.latestVersion, "0.9.11");
    EXPECT_FALSE(jobs.startCheck(prefs, kJobsNow)) << "not retried in this instance";
}

}  // namespace
