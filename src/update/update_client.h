// The update client's side of the network and the disk: small texts from the update host, the
// installer downloaded into a new file, the download's check against the signed manifest, and
// the installer handed to the desktop.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "update/update_manifest.h"

namespace km {

inline constexpr const char* kManifestUrlPath = "/downloads/kestomar.json";
inline constexpr const char* kSignatureUrlPath = "/downloads/kestomar.json.sig";
inline constexpr std::size_t kMaxSignatureBytes = 16384;

// Where the update client connects. The program uses the build's host; tests point it at a local
// server with their own certificate authority.
struct UpdateServer {
    std::string host;     // shown in messages
    std::string baseUrl;  // "https://" + host, no trailing separator
    std::string caFile;   // empty: the system's authorities
    int textTimeoutMs = 5000;
    int downloadTimeoutMs = 30000;
};

UpdateServer defaultUpdateServer();

// The whole answer to `path` as a text of at most `cap` bytes; false (and an empty text) for any
// failure, a transfer that broke part-way included.
bool httpGet(const UpdateServer& server, const std::string& path, std::string& text, std::size_t cap);

bool fetchManifest(const UpdateServer& server, std::string& text);

// The answer to `path` written to the new file `file` (an existing one is replaced), at most
// `maximum` bytes. `progress` counts the bytes written; `cancel` stops the transfer. On failure the
// file is removed and `reason` is one of "the server did not send the file", "could not save the
// file", "cancelled", "the download was cut", "the file is larger than the signed size".
bool httpDownload(const UpdateServer& server, const std::string& path, const std::filesystem::path& file,
                  std::uint64_t maximum, std::atomic<std::uint64_t>& progress, const std::atomic<bool>& cancel,
                  std::string& reason);

// The file at `path` (itself a regular file, not a link) has the manifest's size and SHA-256.
bool verifyDownload(const std::filesystem::path& path, const UpdateManifest& manifest, std::string& reason);

// Opens the installer with the desktop's handler for its type (xdg-open).
bool startInstaller(const std::filesystem::path& path, std::string& reason);

}  // namespace km
