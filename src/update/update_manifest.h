// The update manifest "/downloads/kestomar.json": newest version, release notes and, per system,
// the installer's file name, size and SHA-256. A light reader for the background check, and the
// full one that is trusted only after the manifest's signature passed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "update/ssh_signature.h"

namespace km {

inline constexpr std::size_t kMaxManifestBytes = 65536;
inline constexpr std::uint64_t kMaxInstallerBytes = 419430400;  // 400 MiB
inline constexpr const char* kProductId = "kestomar";

// Whose installer entry a build reads: "linux" here, "win" and "mac" on the other systems.
enum class UpdateSystem { Linux, Windows, MacOs };

struct UpdateManifest {
    std::string version;
    std::string notes;
    std::string file;
    std::string sha256;  // lower-case hex
    std::uint64_t bytes = 0;
};

// The announced version and its notes, trusting nothing else; false when there is no version.
bool parseManifestVersion(std::string_view text, std::string& version, std::string& notes);

bool parseUpdateManifest(std::string_view text, UpdateSystem system, UpdateManifest& manifest, std::string& reason);

bool isSha256Hex(std::string_view text);

// "/downloads/" + the installer's file name.
std::string installerUrlPath(const UpdateManifest& manifest);

// Signature first, then the manifest, then the version rules: a newer version than the running
// one, and none older than the highest version already signed and installed. `trusted` is the key
// to check against; without one, the build's update key.
bool checkForUpdate(std::string_view manifestText, std::string_view signatureText, UpdateSystem system,
                    std::string_view runningVersion, std::string_view highestSigned, UpdateManifest& manifest,
                    std::string& reason, const SshPublicKey* trusted = nullptr);

}  // namespace km
