/*
 * Builds WAV and AIFF files as byte strings from the inside out: numbers become payloads, payloads
 * become chunks, and chunks are joined in a container. Both families share one chunk builder and
 * one container builder, which differ only in byte order. A chunk may declare a size that its
 * payload does not have, while the container's size field follows the bytes really present. The
 * synthesized sounds are plain float vectors, which writeAiff can take as its samples.
 */
#include "support/audio_fixtures.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "model/det_math.h"
#include "model/rng.h"

namespace kmtest {

// The casts to unsigned char matter where char is signed: a byte of 0xFF would otherwise extend to
// -1 and overwrite the high byte. `at + 1` must lie inside `bytes`.
std::uint16_t le16At(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint32_t le32At(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(le16At(bytes, at)) | static_cast<std::uint32_t>(le16At(bytes, at + 2)) << 16;
}

void appendLe16(Bytes& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void appendLe32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void appendBe16(Bytes& out, std::uint16_t v) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xFF);
}

void appendBe32(Bytes& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// frexp gives a fraction from 0.5 up to 1, so scaling by 2^64 sets the mantissa's top bit, which
// this format stores explicitly. The format counts from 1.x instead, hence the exponent less 1,
// plus the bias. 44100 is 0.6729 x 2^16: exponent field 16398 (0x400E), mantissa 0xAC44 followed
// by zeros.
Bytes extended80(double value) {
    Bytes out;
    // Zero has no leading one bit to normalize, and the bias would give it a nonzero exponent
    // field, so it is written as ten zero bytes.
    if (value == 0.0) return Bytes(10, '\0');
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent);  // value = fraction x 2^exponent
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    appendBe16(out, static_cast<std::uint16_t>(exponent - 1 + 16383));
    appendBe32(out, static_cast<std::uint32_t>(mantissa >> 32));
    appendBe32(out, static_cast<std::uint32_t>(mantissa));
    return out;
}

namespace {

Bytes chunk(std::string_view id, const Bytes& payload, std::int64_t declaredSize, bool bigEndian) {
    Bytes out(id);
    const auto size = static_cast<std::uint32_t>(declaredSize < 0 ? static_cast<std::int64_t>(payload.size()) : declaredSize);
    bigEndian ? appendBe32(out, size) : appendLe32(out, size);
    out += payload;
    // The pad byte depends on the real payload, not on the declared size, and is not counted in
    // the size field: 3 bytes of payload are stored as size 3 and 4 bytes.
    if (payload.size() % 2 == 1) out += '\0';
    return out;
}

// The size counts the form and the chunks but not the 8 bytes ahead of them: a 16-byte "fmt " and
// 4 bytes of "data" give 4 + 24 + 12 = 40 in a file of 48 bytes.
Bytes container(std::string_view magic, std::string_view form, const std::vector<Bytes>& chunks, bool bigEndian) {
    Bytes body(form);
    for (const Bytes& c : chunks) body += c;
    Bytes out(magic);
    bigEndian ? appendBe32(out, static_cast<std::uint32_t>(body.size())) : appendLe32(out, static_cast<std::uint32_t>(body.size()));
    return out + body;
}

}  // namespace

Bytes riffChunk(std::string_view id, const Bytes& payload, std::int64_t declaredSize) {
    return chunk(id, payload, declaredSize, false);
}

Bytes iffChunk(std::string_view id, const Bytes& payload, std::int64_t declaredSize) {
    return chunk(id, payload, declaredSize, true);
}

Bytes wavFormat(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    Bytes out;
    // Bits are rounded up to whole bytes: 20-bit stereo takes 2 x 3 = 6 bytes a frame, or 288000
    // bytes a second at 48000 Hz.
    const std::uint16_t blockAlign = static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
    appendLe16(out, tag);
    appendLe16(out, channels);
    appendLe32(out, rate);
    appendLe32(out, rate * blockAlign);
    appendLe16(out, blockAlign);
    appendLe16(out, bits);
    return out;
}

Bytes wavExtensibleFormat(std::uint16_t subTag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    Bytes out = wavFormat(0xFFFE, channels, rate, bits);
    appendLe16(out, 22);    // extension size
    appendLe16(out, bits);  // valid bits
    appendLe32(out, channels == 1 ? 0x4 : 0x3);
    // The tag forms the first two bytes of the 16-byte GUID and the tail the other 14, which
    // brings the payload to 16 + 2 + 22 = 40 bytes.
    appendLe16(out, subTag);
    // The rest of the KSDATAFORMAT GUID.
    const unsigned char guidTail[] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    out.append(reinterpret_cast<const char*>(guidTail), sizeof guidTail);
    return out;
}

Bytes wavFile(const std::vector<Bytes>& chunks) { return container("RIFF", "WAVE", chunks, false); }

Bytes wavPcm(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, const Bytes& data) {
    return wavFile({riffChunk("fmt ", wavFormat(tag, channels, rate, bits)), riffChunk("data", data)});
}

Bytes aiffCommon(std::int16_t channels, std::uint32_t frames, std::int16_t sampleSize, double rate) {
    Bytes out;
    appendBe16(out, static_cast<std::uint16_t>(channels));
    appendBe32(out, frames);
    appendBe16(out, static_cast<std::uint16_t>(sampleSize));
    return out + extended80(rate);
}

Bytes aifcCommon(std::int16_t channels, std::uint32_t frames, std::int16_t sampleSize, double rate,
                 std::string_view compression) {
    Bytes out = aiffCommon(channels, frames, sampleSize, rate);
    // Goes in unchecked; it must be four characters, or the fields after it shift.
    out += compression;
    out += '\0';  // empty compression name (a Pascal string) ...
    out += '\0';  // ... padded to an even length
    return out;
}

Bytes aiffSound(const Bytes& data, std::uint32_t offset) {
    Bytes out;
    appendBe32(out, offset);
    appendBe32(out, 0);
    // The filler is not zero, so a reader that ignores the offset would take it for sound.
    out += Bytes(offset, '\x55');
    return out + data;
}

Bytes aiffFile(bool aifc, const std::vector<Bytes>& chunks) {
    return container("FORM", aifc ? "AIFC" : "AIFF", chunks, true);
}

// Integer samples are big-endian except for "sowt". The float types ignore `bits` and store 4 or 8
// bytes a sample.
Bytes writeAiff(const std::vector<float>& interleaved, int channels, double rate, int bits,
                std::string_view compression) {
    const bool float32 = compression == "fl32" || compression == "FL32";
    const bool float64 = compression == "fl64" || compression == "FL64";
    const bool isFloat = float32 || float64;
    const bool little = compression == "sowt";
    const int bytes = float32 ? 4 : float64 ? 8 : (bits + 7) / 8;
    Bytes data;
    for (float x : interleaved) {
        if (float32) {
            const auto v = std::bit_cast<std::uint32_t>(x);
            appendBe32(data, v);
        } else if (float64) {
            const auto v = std::bit_cast<std::uint64_t>(static_cast<double>(x));
            appendBe32(data, static_cast<std::uint32_t>(v >> 32));
            appendBe32(data, static_cast<std::uint32_t>(v));
        } else {
            const double top = std::ldexp(1.0, bits - 1);
            // Full scale is not symmetric: at 16 bits, 1.0 becomes 32768 and is clamped to 32767,
            // while -1.0 stays at -32768.
            const auto v = static_cast<std::int64_t>(std::clamp(std::round(x * top), -top, top - 1));
            // Left-justified in its container, as AIFF stores sample points.
            const auto stored = static_cast<std::uint32_t>(v) << (8 * bytes - bits);
            for (int i = 0; i < bytes; ++i) {
                const int shift = little ? 8 * i : 8 * (bytes - 1 - i);
                data += static_cast<char>((stored >> shift) & 0xFF);
            }
        }
    }
    // `interleaved` must hold whole frames: the division drops a remainder that `data` would still
    // contain.
    const auto frames = static_cast<std::uint32_t>(interleaved.size() / static_cast<std::size_t>(channels));
    const auto sampleSize = static_cast<std::int16_t>(isFloat ? 8 * bytes : bits);
    // Plain AIFF has no field for a compression type, so only this case uses the shorter "COMM"
    // and needs no "FVER".
    if (compression == "NONE") {
        return aiffFile(false, {iffChunk("COMM", aiffCommon(static_cast<std::int16_t>(channels), frames, sampleSize, rate)),
                                iffChunk("SSND", aiffSound(data))});
    }
    Bytes version;
    appendBe32(version, 0xA2805140);  // the AIFC version 1 timestamp
    return aiffFile(true, {iffChunk("FVER", version),
                           iffChunk("COMM", aifcCommon(static_cast<std::int16_t>(channels), frames, sampleSize, rate,
                                                       compression)),
                           iffChunk("SSND", aiffSound(data))});
}

Bytes wavIntegers(const std::vector<std::int32_t>& values, int bytesPerSample) {
    Bytes out;
    for (std::int32_t v : values) {
        // 8-bit samples are shifted to unsigned: -128, 0 and 127 become 0, 128 and 255. Wider ones
        // keep their two's complement, cut to the low bytes: -1 in 3 bytes is FF FF FF.
        const auto stored = static_cast<std::uint32_t>(bytesPerSample == 1 ? v + 128 : v);
        for (int i = 0; i < bytesPerSample; ++i) out += static_cast<char>((stored >> (8 * i)) & 0xFF);
    }
    return out;
}

Bytes wavPaddedPcm(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint16_t blockAlign,
                   const std::vector<std::int32_t>& interleaved) {
    const int bytes = (bits + 7) / 8;
    // `blockAlign` must be at least the samples' own size, as a negative difference would turn
    // into a huge count. 24-bit stereo in 8 bytes leaves 2 bytes of padding.
    const auto padding = static_cast<std::size_t>(blockAlign - channels * bytes);
    Bytes data;
    // Samples that do not fill a last frame are left out.
    for (std::size_t at = 0; at + channels <= interleaved.size(); at += channels) {
        data += wavIntegers({interleaved.begin() + static_cast<std::ptrdiff_t>(at),
                             interleaved.begin() + static_cast<std::ptrdiff_t>(at + channels)},
                            bytes);
        data += Bytes(padding, '\x5a');
    }
    Bytes fmt = wavFormat(1, channels, rate, bits);
    Bytes bytesPerSecondAndAlign;  // after the tag, the channels and the rate
    appendLe32(bytesPerSecondAndAlign, rate * blockAlign);
    appendLe16(bytesPerSecondAndAlign, blockAlign);
    // wavFormat derived these two fields from the bits alone, so the 6 bytes at offset 8 are
    // replaced: for 24-bit stereo in 8-byte frames at 48000 Hz, 288000 and 6 become 384000 and 8.
    // The bit depth after them stays.
    fmt.replace(8, 6, bytesPerSecondAndAlign);
    return wavFile({riffChunk("fmt ", fmt), riffChunk("data", data)});
}

std::vector<float> sine(double hz, double seconds, int rate, float amplitude) {
    const auto n = static_cast<std::size_t>(seconds * rate);
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The phase comes from the index rather than a running sum, so rounding errors do not
        // build up along the sound.
        out[i] = amplitude * static_cast<float>(km::detSin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    }
    return out;
}

// Time runs from the end of the lead. The tone falls to 1/e in 40 ms and the noise in about 8 ms,
// so the noise marks only the onset. Noise is drawn once per sounding sample, so the length of the
// lead does not change the burst.
std::vector<float> drumHit(int rate, double leadSeconds, double seconds, double hz, std::uint64_t seed) {
    const auto lead = static_cast<std::size_t>(leadSeconds * rate);
    const auto body = static_cast<std::size_t>(seconds * rate);
    std::vector<float> out(lead + body, 0.0f);
    km::Rng noise(seed);
    for (std::size_t i = 0; i < body; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double tone = km::detSin(2.0 * std::numbers::pi * hz * t) * km::detExp(-t * 25.0);
        const double click = (noise.uniform() * 2.0 - 1.0) * km::detExp(-t * 120.0);
        out[lead + i] = static_cast<float>(0.7 * tone + 0.25 * click);
    }
    return out;
}

}  // namespace kmtest
