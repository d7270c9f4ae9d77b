/*
 * Moves update data from the HTTPS server into memory or onto the disk, and decides whether a
 * stored installer is the one the manifest describes. httpGet collects a small text, while
 * httpDownload streams a large body block by block into a file. The caller passes that file
 * through verifyDownload before startInstaller gets its path. The functions share no state; they
 * report failure by returning false, with a reason text where they take one.
 */
#include "update/update_client.h"

#include <system_error>
#include <vector>

#include "model/sha.h"
#include "platform/net/https.h"
#include "platform/os/file_io.h"
#include "platform/os/file_system.h"
#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "update/update_settings.h"

namespace km {

namespace fs = std::filesystem;

namespace {

// Size of the buffer verifyDownload hashes through, so its memory use does not grow with the
// installer.
constexpr std::size_t kDownloadBlock = 65536;
// xdg-open hands the file over and ends; a handler that keeps it waiting is left to run.
constexpr int kOpenerWaitMs = 3000;

// One value limits both the connection set-up and a stall; no limit on the total time is set here.
platform::HttpsOptions optionsFor(const UpdateServer& server, int timeoutMs) {
    platform::HttpsOptions options;
    options.caFile = server.caFile;
    options.connectTimeoutMs = timeoutMs;
    options.stallTimeoutMs = timeoutMs;
    return options;
}

}  // namespace

UpdateServer defaultUpdateServer() {
    UpdateServer server;
    server.host = kUpdateHost;
    server.baseUrl = std::string("https://") + kUpdateHost;
    return server;
}

bool httpGet(const UpdateServer& server, const std::string& path, std::string& text, std::size_t cap) {
    platform::HttpsOptions options = optionsFor(server, server.textTimeoutMs);
    options.maxBytes = cap;
    platform::HttpsError error;
    return platform::httpsGetText(server.baseUrl + path, options, text, error);
}

bool fetchManifest(const UpdateServer& server, std::string& text) {
    return httpGet(server, kManifestUrlPath, text, kMaxManifestBytes);
}

bool httpDownload(const UpdateServer& server, const std::string& path, const fs::path& file, std::uint64_t maximum,
                  std::atomic<std::uint64_t>& progress, const std::atomic<bool>& cancel, std::string& reason) {
    progress.store(0);
    std::error_code ec;
    fs::remove(file, ec);
    platform::OutputFile out;
    if (!out.createExclusive(file, 0600)) {
        reason = "could not save the file";
        return false;
    }
    std::uint64_t written = 0;
    platform::HttpsOptions options = optionsFor(server, server.downloadTimeoutMs);
    options.maxBytes = maximum;
    options.cancel = &cancel;
    options.onBody = [&](const char* data, std::size_t size) {
        // The count moves only after a successful write, so progress shows bytes handed to the
        // file, not bytes received.
        if (!out.write(data, size)) return false;
        written += size;
        progress.store(written);
        return true;
    };
    platform::HttpsError error;
    bool ok = platform::httpsGet(server.baseUrl + path, options, error);
    // A write error may show only when the data is flushed or the file closed, so even a complete
    // transfer can fail here; it then gets the same reason as a failed write.
    if (ok && !(out.sync() && out.close())) {
        ok = false;
        error.kind = platform::HttpsFailure::Sink;
    }
    if (ok) return true;
    out.close();
    fs::remove(file, ec);
    // UpdateJobs::downloadSteps compares the reason with "cancelled" to pick its message, so that
    // text must stay the same in both places.
    switch (error.kind) {
    case platform::HttpsFailure::Cancelled: reason = "cancelled"; break;
    case platform::HttpsFailure::Cut:
    case platform::HttpsFailure::Stalled: reason = "the download was cut"; break;
    case platform::HttpsFailure::TooLarge: reason = "the file is larger than the signed size"; break;
    case platform::HttpsFailure::Sink: reason = "could not save the file"; break;
    default: reason = "the server did not send the file"; break;
    }
    return false;
}

bool verifyDownload(const fs::path& path, const UpdateManifest& manifest, std::string& reason) {
    // A link is refused even when it leads to a file that would match.
    if (platform::isSymlink(path) || !platform::isRegularFile(path)) {
        reason = "download missing";
        return false;
    }
    const std::optional<std::uint64_t> size = platform::fileSize(path);
    if (!size || *size != manifest.bytes) {
        reason = "download has the wrong size";
        return false;
    }
    platform::ReadOnlyFile file;
    if (!file.open(path)) {
        reason = "cannot read the download";
        return false;
    }
    Sha256 sha;
    sha256Init(sha);
    std::vector<char> block(kDownloadBlock);
    std::uint64_t count = 0;
    // The size is taken again when the file is open: a file swapped after the first look is caught.
    while (true) {
        const std::uint64_t left = file.size() - count;
        // A file of 150000 bytes is read as 65536, 65536 and 18928 bytes; then nothing is left and
        // the loop ends.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        if (want == 0) break;
        if (!file.readAt(count, block.data(), want)) {
            reason = "cannot read the download";
            return false;
        }
        sha256Update(sha, block.data(), want);
        count += want;
    }
    if (count != manifest.bytes) {
        reason = "download has the wrong size";
        return false;
    }
    std::uint8_t digest[32];
    sha256Final(sha, digest);
    // This compares text, so case matters: isSha256Hex lets only lower-case digits into a parsed
    // manifest.
    if (toHex(digest, sizeof digest) != manifest.sha256) {
        reason = "download checksum does not match the signed one";
        return false;
    }
    return true;
}

bool startInstaller(const fs::path& path, std::string& reason) {
    platform::ProgramRun run;
    std::string error;
    // A handler still running after the wait counts as success; only a failed start or a finished
    // run with a non-zero exit code is an error.
    if (!platform::runProgram({"xdg-open", platform::pathToUtf8(path)}, kOpenerWaitMs, run, error) ||
        (run.finished && run.exitCode != 0)) {
        reason = "could not start the installer";
        return false;
    }
    return true;
}

}  // namespace km
