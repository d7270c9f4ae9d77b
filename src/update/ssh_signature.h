// Checks an OpenSSH detached signature ("ssh-keygen -Y sign", the armoured SSHSIG format) of
// an update manifest against the one trusted Ed25519 key, plain or on a security key (FIDO).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace km {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kMaxSshString = 65536;
inline constexpr std::size_t kMaxSignatureText = 65536;
inline constexpr const char* kSshEd25519 = "ssh-ed25519";
inline constexpr const char* kSkSshEd25519 = "sk-ssh-ed25519@openssh.com";

enum SignatureResult : int {
    kSignatureValid = 0,
    kNotASignature = 1,
    kMalformedSignature = 2,
    kOtherNamespace = 3,
    kUnknownKeyType = 4,
    kOtherKey = 5,
    kKeyNotTouched = 6,
    kSignatureMismatch = 7,
};

// The text a caller shows after "manifest signature: "; "?" for a code outside the table.
const char* signatureResultText(int result);

// Standard base64; blanks, tabs and line ends anywhere are skipped. Fails on any other character,
// on an alphabet character after '=', and on three or more '='.
bool base64Decode(std::string_view text, Bytes& out);

// Reads SSH wire strings (32-bit big-endian length, then the bytes). After the first failed read
// every read yields nothing.
class SshReader {
public:
    SshReader(const std::uint8_t* data, std::size_t size) : data_(data), left_(size) {}
    explicit SshReader(const Bytes& bytes) : SshReader(bytes.data(), bytes.size()) {}

    Bytes readString();
    bool readU32(std::uint32_t& value);
    bool ok() const { return ok_; }
    std::size_t left() const { return left_; }
    const std::uint8_t* position() const { return data_; }

private:
    const std::uint8_t* data_;
    std::size_t left_;
    bool ok_ = true;
};

void putSshString(Bytes& out, const std::uint8_t* data, std::size_t size);
void putSshString(Bytes& out, std::string_view text);

struct SshPublicKey {
    Bytes blob;               // the whole key blob, as signatures carry it
    std::string type;         // "ssh-ed25519" or "sk-ssh-ed25519@openssh.com"
    std::uint8_t key[32] = {};
    Bytes application;        // security keys only
};

bool parsePublicKeyBlob(const Bytes& blob, SshPublicKey& key);
// "type base64 [comment]", as in an OpenSSH ".pub" file.
bool parsePublicKeyLine(std::string_view line, SshPublicKey& key);
// The key of this build (a security-key Ed25519 key); false when the build has none.
bool loadUpdateKey(SshPublicKey& key);

// One of SignatureResult for an armoured signature of `message` made in `ns` by `trusted`.
int verifySshSignature(std::string_view signatureText, std::string_view message, std::string_view ns,
                       const SshPublicKey& trusted);

bool ed25519Verify(const std::uint8_t signature[64], const std::uint8_t publicKey[32], const std::uint8_t* message,
                   std::size_t size);

}  // namespace km
