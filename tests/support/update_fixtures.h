// Fixtures of the update client: a local update server, signed manifests.
// Signing keys made in the test, and detached signatures in OpenSSH's armoured SSHSIG form,
// built with libsodium: a plain Ed25519 key or a security-key (FIDO) one, whose signatures carry
// a flags byte (bit 0: the user touched the key) and a counter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/https_server.h"
#include "update/ssh_signature.h"
#include "update/update_client.h"

namespace kmtest {

struct SignatureParts {
    std::string hashName = "sha512";
    std::uint8_t flags = 0x01;   // security keys: user present
    std::uint32_t counter = 7;   // security keys
};

class TestSigningKey {
public:
    // A new random key; `securityKey` makes an "sk-ssh-ed25519@openssh.com" one.
    explicit TestSigningKey(bool securityKey = true, std::string_view application = "ssh:kestomar-test");

    const km::SshPublicKey& publicKey() const { return publicKey_; }
    std::string publicKeyLine() const;  // "type base64 comment"

    // The armoured signature of `message` in namespace `ns`.
    std::string sign(std::string_view message, std::string_view ns, const SignatureParts& parts = {}) const;
    // The SSHSIG blob before armouring, for tests that damage it.
    km::Bytes signatureBlob(std::string_view message, std::string_view ns, const SignatureParts& parts = {}) const;

private:
    km::SshPublicKey publicKey_;
    std::uint8_t secret_[64] = {};
};

// The update client pointed at the local test server, with short time-outs.
km::UpdateServer localUpdateServer(const HttpsTestServer& server);

// An update manifest for `version` whose "linux" entry names the installer of that version.
std::string linuxManifest(const std::string& version, const std::string& sha256, std::uint64_t bytes,
                          const std::string& notes = "Tighter fills.");

// Publishes `manifest` on the test server (its "downloads" folder) with `signer`'s signature.
void publishManifest(const HttpsTestServer& server, const TestSigningKey& signer, const std::string& manifest);

// A release of `version` published on the test server: its signed Linux manifest and an installer
// of `size` bytes of its own content, which the server sends in slow pieces with `slow`.
struct PublishedRelease {
    std::string content;
    std::filesystem::path installer;
};
PublishedRelease publishRelease(const HttpsTestServer& server, const TestSigningKey& signer, const std::string& version,
                                std::size_t size, bool slow = false);

// While it is held, the server keeps back the last piece of a slow release's installer: its
// download still runs when the test looks at it or cancels it, however busy the machine.
class HeldLastPiece {
public:
    explicit HeldLastPiece(const PublishedRelease& release);
    ~HeldLastPiece() { letGo(); }
    HeldLastPiece(const HeldLastPiece&) = delete;
    HeldLastPiece& operator=(const HeldLastPiece&) = delete;
    void letGo();

private:
    std::filesystem::path hold_;
};

// "-----BEGIN SSH SIGNATURE-----", the blob in base64 lines of 70, "-----END SSH SIGNATURE-----".
std::string armourSignature(const km::Bytes& blob);
std::string base64Encode(const km::Bytes& bytes);

}  // namespace kmtest
