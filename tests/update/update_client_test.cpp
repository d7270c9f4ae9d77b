// The update client's network and disk steps against the local HTTPS test server.
#include "update/update_client.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "model/sha.h"
#include "support/files.h"
#include "support/https_server.h"
#include "support/temp_dir.h"
#include "support/update_fixtures.h"

namespace {

// Returns the shared server, or null after recording a failure. ADD_FAILURE does not leave the
// calling test, so each caller has to return by itself when it gets null.
kmtest::HttpsTestServer* clientTestServer() {
    std::string why;
    kmtest::HttpsTestServer* server = kmtest::HttpsTestServer::shared(&why);
    if (!server) ADD_FAILURE() << "no local HTTPS server: " << why;
    return server;
}

// httpGet gives back a whole body of at most the cap, or false and an empty text. The cap itself
// is allowed: with 65536, a body of 65536 bytes passes and one of 65537 is refused rather than
// shortened.
TEST(UpdateClient, TextsUpToTheirCapOnlyWhole) {
    kmtest::HttpsTestServer* server = clientTestServer();
    if (!server) return;
    const km::UpdateServer us = kmtest::localUpdateServer(*server);
    const struct {
        const char* path;
        bool ok;
    } cases[] = {
        {"/bytes?n=65536", true},
        {"/bytes?n=65537", false},
        {"/status?n=404", false},
        {"/redirect", false},
        {"/cut?n=2000", false},  // a shortened manifest is no manifest
    };
    for (const auto& c : cases) {
        // Starts non-empty so that a failed get which leaves the text alone is caught: "stale" has
        // size 5, and the check below wants 0.
        std::string text = "stale";
        EXPECT_EQ(km::httpGet(us, c.path, text, 65536), c.ok) << c.path;
        EXPECT_EQ(text.size(), c.ok ? 65536u : 0u) << c.path;
    }
    // fetchManifest takes no path, so the file has to lie at downloads/kestomar.json under the
    // server's root. The server is shared, and create_directories accepts a folder that another
    // test already made.
    std::filesystem::create_directories(server->root() / "downloads");
    kmtest::writeFile(server->root() / "downloads" / "kestomar.json", "{\"product\": \"kestomar\"}");
    std::string manifest;
    EXPECT_TRUE(km::fetchManifest(us, manifest));
    EXPECT_EQ(manifest, "{\"product\": \"kestomar\"}");
}

// Every failure, whether refused at the start or broken off part-way, has to end with its own
// reason and with nothing at the target path.
TEST(UpdateClient, DownloadsLeaveACompleteFileOrNone) {
    kmtest::HttpsTestServer* server = clientTestServer();
    if (!server) return;
    const km::UpdateServer us = kmtest::localUpdateServer(*server);
    kmtest::TempDir dir;
    const auto file = dir / "setup.part";
    const struct {
        const char* what;
        const char* path;
        std::uint64_t maximum;
        const char* reason;  // empty: success
    } cases[] = {
        {"whole file", "/bytes?n=3000", 3000, ""},
        {"shorter than the maximum", "/bytes?n=10", 3000, ""},
        {"one byte over the signed size", "/bytes?n=3001", 3000, "the file is larger than the signed size"},
        {"missing", "/status?n=404", 3000, "the server did not send the file"},
        {"redirected", "/redirect", 3000, "the server did not send the file"},
        {"cut part-way", "/cut?n=1000", 3000, "the download was cut"},
        {"stalled", "/stall?n=100", 3000, "the download was cut"},
    };
    for (const auto& c : cases) {
        // The old file makes both outcomes meaningful: a success has to replace it, not append to
        // it, and a failure has to leave the path empty, not the old bytes.
        kmtest::writeFile(file, "an older file of the same name");
        // Starts at 99 to show that httpDownload sets the count itself. Adding to it would give
        // 3099 for the 3000-byte file, and the content comparison below would fail.
        std::atomic<std::uint64_t> progress{99};
        std::atomic<bool> cancel{false};
        std::string reason;
        const bool ok = km::httpDownload(us, c.path, file, c.maximum, progress, cancel, reason);
        EXPECT_EQ(ok, std::string(c.reason).empty()) << c.what << ": " << reason;
        if (ok) {
            EXPECT_EQ(kmtest::readFile(file), std::string(progress.load(), 'x')) << c.what;
        } else {
            EXPECT_EQ(reason, c.reason) << c.what;
            EXPECT_FALSE(std::filesystem::exists(file)) << c.what;
        }
    }
}

// httpDownload blocks its caller, so the cancel has to come from a second thread, which shares
// just the two atomics with the download.
TEST(UpdateClient, CancelStopsADownloadAndLeavesNoFile) {
    kmtest::HttpsTestServer* server = clientTestServer();
    if (!server) return;
    const km::UpdateServer us = kmtest::localUpdateServer(*server);
    kmtest::TempDir dir;
    const auto file = dir / "setup.part";
    // 4 MiB is 64 times the 65536 bytes the canceller waits for, which leaves plenty of the slow
    // transfer to be interrupted.
    constexpr std::uint64_t kSize = 4 << 20;
    std::atomic<std::uint64_t> progress{0};
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
        while (progress.load() < 65536) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        cancel.store(true);
    });
    std::string reason;
    EXPECT_FALSE(km::httpDownload(us, "/slow?n=" + std::to_string(kSize), file, kSize, progress, cancel, reason));
    // Joined before the checks: the thread uses locals of this test by reference, and destroying a
    // std::thread that is still joinable ends the process.
    canceller.join();
    EXPECT_EQ(reason, "cancelled");
    // Shows that the transfer really stopped early, not that a finished file was thrown away
    // afterwards.
    EXPECT_LT(progress.load(), kSize);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(UpdateClient, VerifyDownloadChecksSizeAndChecksum) {
    kmtest::TempDir dir;
    const std::string content(70000, 'q');  // more than one read block
    km::UpdateManifest m;
    m.bytes = content.size();
    m.sha256 = km::sha256Hex(content.data(), content.size());
    kmtest::writeFile(dir / "good", content);
    kmtest::writeFile(dir / "short", content.substr(1));
    std::string other = content;
    // Changes the last byte, index 69999 of 70000. The size still matches, so only a checksum over
    // the whole file, not just its first block, notices it.
    other[69999] = 'r';
    kmtest::writeFile(dir / "other", other);
    // The link leads to the good file, so its content would pass. It is refused for being a link,
    // with the same reason as a folder or an absent file.
    std::filesystem::create_symlink(dir / "good", dir / "link");
    std::filesystem::create_directory(dir / "folder");
    const struct {
        const char* name;
        const char* reason;  // empty: passes
    } cases[] = {
        {"good", ""},
        {"short", "download has the wrong size"},
        {"other", "download checksum does not match the signed one"},
        {"link", "download missing"},
        {"folder", "download missing"},
        {"absent", "download missing"},
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_EQ(km::verifyDownload(dir / c.name, m, reason), std::string(c.reason).empty()) << c.name;
        if (c.reason[0] != '\0') {
            EXPECT_EQ(reason, c.reason) << c.name;
        }
    }
}

// Puts a folder of stand-in programs first on PATH for one test.
class PathPrefix {
public:
    // The old PATH stays behind the folder, so other programs are still found. The fallback avoids
    // a trailing colon, which would mean the current folder.
    explicit PathPrefix(const std::filesystem::path& folder) {
        const char* old = std::getenv("PATH");
        if (old) saved_ = old;
        setenv("PATH", (folder.string() + ":" + (old ? old : "/usr/bin:/bin")).c_str(), 1);
    }
    // The optional keeps an unset PATH apart from an empty one, so each is restored as it was.
    ~PathPrefix() {
        if (saved_) setenv("PATH", saved_->c_str(), 1);
        else unsetenv("PATH");
    }

private:
    std::optional<std::string> saved_;
};

// The file name holds spaces, a semicolon and $HOME. A command line put together for a shell would
// split or expand it.
TEST(UpdateClient, TheInstallerIsHandedToXdgOpenAsOneArgument) {
    kmtest::TempDir dir;
    const auto bin = dir / "bin";
    std::filesystem::create_directory(bin);
    const auto opener = bin / "xdg-open";
    const auto log = dir / "opened";
    const auto installer = dir / "Kestomar 0.9.11; rm -rf $HOME.deb";
    kmtest::writeFile(installer, "x");
    std::string reason;
    {
        // The script writes its argument count and first argument, so a path passed on intact
        // gives "1|" and then the full path.
        kmtest::writeFile(opener, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + log.string() + "'\n");
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        PathPrefix path(bin);
        EXPECT_TRUE(km::startInstaller(installer, reason)) << reason;
    }
    EXPECT_EQ(kmtest::readFile(log), "1|" + installer.string());
    {
        // An opener that runs but exits with 4 counts as a failure, so startInstaller has to wait
        // for its exit status and not just start it. That wait is also why the log could be read
        // right after the call above.
        kmtest::writeFile(opener, "#!/bin/sh\nexit 4\n");
        PathPrefix path(bin);
        EXPECT_FALSE(km::startInstaller(installer, reason));
        EXPECT_EQ(reason, "could not start the installer");
    }
}

}  // namespace
