/*
 * Checks that a message carries an SSH signature made by one given Ed25519 key for one given
 * purpose. The armoured text is decoded from base64, split into length-prefixed fields by a
 * bounds-checked reader, and compared with the expected key and namespace. The bytes that were
 * signed are then rebuilt from those fields and a hash of the message, and libsodium verifies
 * them. Plain keys and security keys share this path up to the last step, where a security key
 * signs a further digest that includes its flags. The functions keep no state between calls.
 */
#include "update/ssh_signature.h"

#include <algorithm>
#include <cstring>

#include <sodium.h>

#include "model/sha.h"
#include "model/sodium_start.h"
#include "update/update_settings.h"

namespace km {

namespace {

constexpr std::string_view kBeginMarker = "-----BEGIN SSH SIGNATURE-----";
constexpr std::string_view kEndMarker = "-----END SSH SIGNATURE-----";
constexpr std::string_view kMagic = "SSHSIG";
constexpr std::uint32_t kSshSigVersion = 1;
constexpr std::uint8_t kUserPresent = 0x01;

// The sizes are compared first because std::equal reads as many characters from `text` as `bytes`
// holds. The cast makes characters above 127 match where char is signed.
bool equals(const Bytes& bytes, std::string_view text) {
    return bytes.size() == text.size() && std::equal(bytes.begin(), bytes.end(), text.begin(),
                                                      [](std::uint8_t b, char c) { return b == static_cast<std::uint8_t>(c); });
}

std::string asText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

const char* signatureResultText(int result) {
    switch (result) {
    case kSignatureValid: return "";
    case kNotASignature: return "not a signature";
    case kMalformedSignature: return "malformed signature";
    case kOtherNamespace: return "signature for another purpose";
    case kUnknownKeyType: return "unknown key type";
    case kOtherKey: return "signed by another key";
    case kKeyNotTouched: return "signed without touching the key";
    case kSignatureMismatch: return "signature does not match";
    default: return "?";
    }
}

// Collects 6 bits per character and emits a byte whenever 8 are waiting. "TWFu" gives 19 and 22,
// together 1238; shifted by 4 that is 77 ('M'), and the remaining 6 joins the next character.
// White space is skipped, so wrapped lines decode. On failure `out` may hold the bytes decoded so
// far.
bool base64Decode(std::string_view text, Bytes& out) {
    out.clear();
    std::uint32_t bits = 0;
    int pending = 0;
    int padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int value = base64Value(c);
        // Once a '=' has been seen, a further data character is an error: padding may stand only
        // at the end.
        if (value < 0 || padding > 0) return false;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            out.push_back(static_cast<std::uint8_t>(bits >> pending));
            // Drops the bits already emitted, so the accumulator never holds more than 12.
            bits &= (1u << pending) - 1;
        }
    }
    return padding < 3;
}

// Reads a 4-byte length and then that many bytes. A failure is remembered and makes later reads
// fail too, so callers can read several fields and test ok() once. That test is needed, because a
// valid empty string also returns an empty result.
Bytes SshReader::readString() {
    std::uint32_t length = 0;
    if (!readU32(length)) return {};
    // Both limits are tested before memory is allocated or the pointer moves, so a false length
    // can neither ask for a huge buffer nor read past the end.
    if (length > kMaxSshString || length > left_) {
        ok_ = false;
        return {};
    }
    Bytes out(data_, data_ + length);
    data_ += length;
    left_ -= length;
    return out;
}

// Big-endian: 00 00 00 0B gives 11. `value` is left alone on failure, and each byte is widened
// before its shift.
bool SshReader::readU32(std::uint32_t& value) {
    if (!ok_ || left_ < 4) {
        ok_ = false;
        return false;
    }
    value = (std::uint32_t{data_[0]} << 24) | (std::uint32_t{data_[1]} << 16) | (std::uint32_t{data_[2]} << 8) |
            std::uint32_t{data_[3]};
    data_ += 4;
    left_ -= 4;
    return true;
}

// The counterpart of readString: "ssh" becomes 00 00 00 03 followed by its three bytes. `size`
// must fit in 32 bits.
void putSshString(Bytes& out, const std::uint8_t* data, std::size_t size) {
    const auto length = static_cast<std::uint32_t>(size);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(length >> shift));
    out.insert(out.end(), data, data + size);
}

void putSshString(Bytes& out, std::string_view text) {
    putSshString(out, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

bool parsePublicKeyBlob(const Bytes& blob, SshPublicKey& key) {
    SshReader reader(blob);
    const Bytes type = reader.readString();
    const Bytes publicKey = reader.readString();
    // The size test also protects the copy of 32 bytes into the key further down.
    if (!reader.ok() || publicKey.size() != 32) return false;
    Bytes application;
    // Only the security-key type carries a third field, the application, which goes into the
    // digest such a key signs.
    if (equals(type, kSkSshEd25519)) {
        application = reader.readString();
        if (!reader.ok()) return false;
    } else if (!equals(type, kSshEd25519)) {
        return false;
    }
    if (reader.left() != 0) return false;
    // `key` is written only after the last check, so a refused blob leaves it as it was. The whole
    // blob is kept because verifySshSignature compares keys byte by byte.
    key.blob = blob;
    key.type = asText(type);
    std::memcpy(key.key, publicKey.data(), 32);
    key.application = std::move(application);
    return true;
}

bool parsePublicKeyLine(std::string_view line, SshPublicKey& key) {
    const std::size_t blank = line.find(' ');
    if (line.empty() || blank == std::string_view::npos || blank + 1 == line.size()) return false;
    const std::string_view type = line.substr(0, blank);
    const std::size_t end = line.find(' ', blank + 1);
    // The field ends at the next blank or at the end of the line, and whatever follows is ignored.
    // In "ssh-ed25519 AAAA me" the blanks are at 11 and 16, so the field has 16 - 11 - 1 = 4
    // characters.
    const std::string_view field = line.substr(blank + 1, end == std::string_view::npos ? end : end - blank - 1);
    Bytes blob;
    SshPublicKey parsed;
    // The type is named twice, in clear and inside the blob, and both must agree.
    if (!base64Decode(field, blob) || !parsePublicKeyBlob(blob, parsed) || parsed.type != type) return false;
    key = std::move(parsed);
    return true;
}

bool loadUpdateKey(SshPublicKey& key) {
    SshPublicKey parsed;
    // A well-formed plain Ed25519 key is refused here as well: updates need a security key.
    if (!parsePublicKeyLine(kUpdateKeyLine, parsed) || parsed.type != kSkSshEd25519) return false;
    key = std::move(parsed);
    return true;
}

// The order of the checks decides which result is reported: a foreign key is named before a wrong
// namespace, and both before any hashing.
int verifySshSignature(std::string_view signatureText, std::string_view message, std::string_view ns,
                       const SshPublicKey& trusted) {
    if (signatureText.size() > kMaxSignatureText) return kNotASignature;
    const std::size_t begin = signatureText.find(kBeginMarker);
    const std::size_t end = signatureText.find(kEndMarker);
    if (begin == std::string_view::npos || end == std::string_view::npos || end < begin) return kNotASignature;
    const std::size_t bodyStart = begin + kBeginMarker.size();
    // The markers can share their dashes, as in "-----BEGIN SSH SIGNATURE-----END SSH
    // SIGNATURE-----", which puts `end` before `bodyStart`. The separate case keeps the
    // subtraction from wrapping; the remaining dashes then fail to decode.
    const std::string_view body =
        end >= bodyStart ? signatureText.substr(bodyStart, end - bodyStart) : signatureText.substr(bodyStart);
    Bytes blob;
    // An empty body holds no signature at all.
    if (!base64Decode(body, blob) || blob.empty()) return kNotASignature;

    if (blob.size() < kMagic.size() + 4 || !std::equal(kMagic.begin(), kMagic.end(), blob.begin())) {
        return kMalformedSignature;
    }
    // The magic has no length prefix, so it is stepped over by hand before the reader takes the
    // version and the five strings.
    SshReader reader(blob.data() + kMagic.size(), blob.size() - kMagic.size());
    std::uint32_t version = 0;
    if (!reader.readU32(version) || version != kSshSigVersion) return kMalformedSignature;
    const Bytes keyBlob = reader.readString();
    const Bytes signedNs = reader.readString();
    const Bytes reserved = reader.readString();
    const Bytes hashName = reader.readString();
    const Bytes signature = reader.readString();
    if (!reader.ok() || reader.left() != 0) return kMalformedSignature;

    SshPublicKey key;
    if (!parsePublicKeyBlob(keyBlob, key)) return kUnknownKeyType;
    // Comparing whole blobs covers type, key bytes and application at once, so from here on `key`
    // and `trusted` are interchangeable.
    if (key.blob != trusted.blob) return kOtherKey;
    if (!equals(signedNs, ns)) return kOtherNamespace;

    Bytes digest;
    if (equals(hashName, "sha512")) {
        Sha512 s;
        sha512Init(s);
        sha512Update(s, message.data(), message.size());
        digest.resize(64);
        sha512Final(s, digest.data());
    } else if (equals(hashName, "sha256")) {
        Sha256 s;
        sha256Init(s);
        sha256Update(s, message.data(), message.size());
        digest.resize(32);
        sha256Final(s, digest.data());
    } else {
        return kMalformedSignature;
    }

    // Field order and length prefixes must match what the signer hashed exactly; only the magic
    // goes in bare. The message itself enters through its digest.
    Bytes signedData(kMagic.begin(), kMagic.end());
    putSshString(signedData, signedNs.data(), signedNs.size());
    putSshString(signedData, reserved.data(), reserved.size());
    putSshString(signedData, hashName.data(), hashName.size());
    putSshString(signedData, digest.data(), digest.size());

    SshReader sigReader(signature);
    const Bytes sigType = sigReader.readString();
    const Bytes sig = sigReader.readString();
    if (!sigReader.ok() || sig.size() != 64 || !equals(sigType, key.type)) return kMalformedSignature;

    if (key.type == kSshEd25519) {
        // A plain key's signature ends after its 64 bytes; anything more is refused.
        if (sigReader.left() != 0) return kMalformedSignature;
        return ed25519Verify(sig.data(), key.key, signedData.data(), signedData.size()) ? kSignatureValid
                                                                                         : kSignatureMismatch;
    }
    // A security key signs a digest of its application, its flags and counter, and the data.
    if (sigReader.left() != 5) return kMalformedSignature;
    const std::uint8_t* tail = sigReader.position();
    const std::uint8_t flags = tail[0];
    // 32 bytes of application hash, 1 of flags, 4 of counter and 32 of data hash make 69. The
    // flags and counter are copied as received, because the key signed those very bytes.
    std::uint8_t signedByKey[69];
    Sha256 s;
    sha256Init(s);
    sha256Update(s, key.application.data(), key.application.size());
    sha256Final(s, signedByKey);
    std::memcpy(signedByKey + 32, tail, 5);
    sha256Init(s);
    sha256Update(s, signedData.data(), signedData.size());
    sha256Final(s, signedByKey + 37);
    // The flags are judged only after the signature holds, since until then nothing proves that
    // the key set them.
    if (!ed25519Verify(sig.data(), key.key, signedByKey, sizeof signedByKey)) return kSignatureMismatch;
    return (flags & kUserPresent) ? kSignatureValid : kKeyNotTouched;
}

bool ed25519Verify(const std::uint8_t signature[64], const std::uint8_t publicKey[32], const std::uint8_t* message,
                   std::size_t size) {
    // libsodium has to be started before use; if that fails, the signature counts as not matching.
    if (!startSodium()) return false;
    return crypto_sign_ed25519_verify_detached(signature, message, size, publicKey) == 0;
}

}  // namespace km
