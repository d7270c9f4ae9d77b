/*
 * Makes a signed release that an update client can fetch from a local HTTPS test server. A test
 * key signs the manifest text, the signature is packed as an SSHSIG blob and armoured, and both
 * texts go into the server's downloads folder, followed by the installer whose size and hash the
 * manifest states. Empty marker files beside the installer ask the server for slow or held
 * delivery.
 */
#include "support/update_fixtures.h"

#include <sodium.h>

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "model/sha.h"
#include "support/files.h"
#include "update/update_settings.h"

namespace kmtest {

namespace {

km::Bytes asBytes(std::string_view text) { return km::Bytes(text.begin(), text.end()); }

// Most significant byte first, so 7 becomes 0, 0, 0, 7.
void putU32(km::Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

// The key pair is new at each construction. The public half goes through km::parsePublicKeyBlob,
// so `publicKey_` holds its fields as the update code reads them; only a security key's blob
// carries the application.
TestSigningKey::TestSigningKey(bool securityKey, std::string_view application) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium does not start");
    std::uint8_t pk[32];
    crypto_sign_ed25519_keypair(pk, secret_);
    km::Bytes blob;
    km::putSshString(blob, securityKey ? km::kSkSshEd25519 : km::kSshEd25519);
    km::putSshString(blob, pk, 32);
    if (securityKey) km::putSshString(blob, application);
    if (!km::parsePublicKeyBlob(blob, publicKey_)) throw std::runtime_error("test key blob does not parse");
}

std::string TestSigningKey::publicKeyLine() const {
    return publicKey_.type + " " + base64Encode(publicKey_.blob) + " test@kestomar";
}

// Two layers are built: `signedData` holds the digest and is what gets signed, while the returned
// blob holds the public key and the signature but not the digest, which a verifier must work out
// from the message again.
km::Bytes TestSigningKey::signatureBlob(std::string_view message, std::string_view ns,
                                        const SignatureParts& parts) const {
    km::Bytes digest;
    // A name other than sha256 is hashed with SHA-512, yet is still written into both layers as
    // given.
    if (parts.hashName == "sha256") {
        digest = asBytes(std::string(32, '\0'));
        km::Sha256 s;
        km::sha256Init(s);
        km::sha256Update(s, message.data(), message.size());
        km::sha256Final(s, digest.data());
    } else {
        digest = asBytes(std::string(64, '\0'));
        km::Sha512 s;
        km::sha512Init(s);
        km::sha512Update(s, message.data(), message.size());
        km::sha512Final(s, digest.data());
    }
    km::Bytes signedData = asBytes("SSHSIG");
    km::putSshString(signedData, ns);
    km::putSshString(signedData, "");
    km::putSshString(signedData, parts.hashName);
    km::putSshString(signedData, digest.data(), digest.size());

    km::Bytes sigString;
    km::putSshString(sigString, publicKey_.type);
    std::uint8_t sig[64];
    if (publicKey_.type == km::kSkSshEd25519) {
        // A security key signs 69 bytes: 32 of the application's SHA-256, 1 of flags, 4 of counter
        // and 32 of the hash of `signedData`, which therefore starts at offset 37.
        km::Bytes signedByKey(32);
        km::Sha256 s;
        km::sha256Init(s);
        km::sha256Update(s, publicKey_.application.data(), publicKey_.application.size());
        km::sha256Final(s, signedByKey.data());
        signedByKey.push_back(parts.flags);
        putU32(signedByKey, parts.counter);
        signedByKey.resize(signedByKey.size() + 32);
        km::sha256Init(s);
        km::sha256Update(s, signedData.data(), signedData.size());
        km::sha256Final(s, signedByKey.data() + 37);
        crypto_sign_ed25519_detached(sig, nullptr, signedByKey.data(), signedByKey.size(), secret_);
        km::putSshString(sigString, sig, 64);
        // Flags and counter follow the length-prefixed signature and must equal the signed ones,
        // since a verifier rebuilds the 69 bytes from them.
        sigString.push_back(parts.flags);
        putU32(sigString, parts.counter);
    } else {
        crypto_sign_ed25519_detached(sig, nullptr, signedData.data(), signedData.size(), secret_);
        km::putSshString(sigString, sig, 64);
    }

    km::Bytes blob = asBytes("SSHSIG");
    putU32(blob, 1);
    km::putSshString(blob, publicKey_.blob.data(), publicKey_.blob.size());
    km::putSshString(blob, ns);
    km::putSshString(blob, "");
    km::putSshString(blob, parts.hashName);
    km::putSshString(blob, sigString.data(), sigString.size());
    return blob;
}

std::string TestSigningKey::sign(std::string_view message, std::string_view ns, const SignatureParts& parts) const {
    return armourSignature(signatureBlob(message, ns, parts));
}

km::UpdateServer localUpdateServer(const HttpsTestServer& server) {
    km::UpdateServer s;
    s.host = "127.0.0.1";
    s.baseUrl = server.baseUrl();
    s.caFile = server.caFile().string();
    s.textTimeoutMs = 1000;
    s.downloadTimeoutMs = 1000;
    return s;
}

std::string linuxManifest(const std::string& version, const std::string& sha256, std::uint64_t bytes,
                          const std::string& notes) {
    const nlohmann::json doc = {
        {"product", "kestomar"},
        {"version", version},
        {"notes", notes},
        {"linux", {{"file", "Kestomar-" + version + "-linux-x86_64.deb"}, {"sha256", sha256}, {"bytes", bytes}}},
    };
    return doc.dump(2);
}

void publishManifest(const HttpsTestServer& server, const TestSigningKey& signer, const std::string& manifest) {
    const std::filesystem::path downloads = server.root() / "downloads";
    std::filesystem::create_directories(downloads);
    writeFile(downloads / "kestomar.json", manifest);
    // Signs the same string that was written above, because the signature covers the manifest's
    // exact bytes, spacing included.
    writeFile(downloads / "kestomar.json.sig", signer.sign(manifest, km::kUpdateNamespace));
}

PublishedRelease publishRelease(const HttpsTestServer& server, const TestSigningKey& signer, const std::string& version,
                                std::size_t size, bool slow) {
    PublishedRelease release;
    release.content.resize(size);
    // Repeatable content from the position and the version's length: for "1.2.0" it starts 5, 136,
    // 11, the last being 267 cut to a byte.
    for (std::size_t i = 0; i < size; ++i) release.content[i] = static_cast<char>((i * 131 + version.size()) & 0xff);
    publishManifest(server, signer,
                    linuxManifest(version, km::sha256Hex(release.content.data(), release.content.size()), size));
    // Must match the file name that linuxManifest puts in the manifest.
    release.installer = server.root() / "downloads" / ("Kestomar-" + version + "-linux-x86_64.deb");
    writeFile(release.installer, release.content);
    if (slow) writeFile(release.installer.string() + ".slow", "");
    return release;
}

HeldLastPiece::HeldLastPiece(const PublishedRelease& release) : hold_(release.installer.string() + ".hold") {
    writeFile(hold_, "");
}

// Removing a missing file is no error here, so the destructor can call this again after a test
// already has.
void HeldLastPiece::letGo() {
    std::error_code ignored;
    std::filesystem::remove(hold_, ignored);
}

std::string base64Encode(const km::Bytes& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
}

std::string armourSignature(const km::Bytes& blob) {
    const std::string text = base64Encode(blob);
    std::string out = "-----BEGIN SSH SIGNATURE-----\n";
    // The last line may be shorter: 150 characters give lines of 70, 70 and 10.
    for (std::size_t i = 0; i < text.size(); i += 70) out += text.substr(i, 70) + "\n";
    return out + "-----END SSH SIGNATURE-----\n";
}

}  // namespace kmtest
