/*
 * Turns WAV or AIFF data into left and right float samples. A reader settles the container from
 * the extension, the caller's choice or the leading bytes, wraps the file or memory block in a
 * byte source, and runs two stages: readLayout parses the headers into an AudioLayout, then decode
 * converts the sound data block by block. SoundFile splits these stages, so its open must succeed
 * before read can decode. Samples are collected in local buffers and moved into the caller's
 * Sample at the very end, which is why a failure leaves that record untouched.
 */
#include "catalog/audio_file_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "catalog/byte_source.h"
#include "model/ascii.h"
#include "platform/os/file_io.h"
#include "platform/os/job_stop.h"

namespace km {

namespace {

// No length compares greater than infinity, so the length test in readSource cannot refuse a sound
// for the readers that take no limit.
constexpr double kUnbounded = std::numeric_limits<double>::infinity();
constexpr std::size_t kDecodeBlockBytes = 64 * 1024;  // small enough to stay in cache

enum class Container { wav, aiff, unknown };

const char* const kNotAudio = "not a WAV or AIFF file";

// ---- sample conversion -----------------------------------------------------------------------

// An integer whose sign sits in bit 31, scaled to -1..1. The float conversion is the only rounding.
float topAlignedToFloat(std::uint32_t bits) { return static_cast<float>(static_cast<std::int32_t>(bits)) * 0x1p-31f; }

// Takes 1 to 4 bytes, last one first, so the highest byte is shifted furthest: the bytes 00 40
// give 0x40 and then 0x4000.
std::uint32_t littleEndianInt(const std::uint8_t* p, unsigned bytes) {
    std::uint32_t v = 0;
    for (unsigned i = bytes; i-- > 0;) v = v << 8 | p[i];
    return v;
}

std::uint32_t bigEndianInt(const std::uint8_t* p, unsigned bytes) {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

std::uint64_t littleEndian64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 8; i-- > 0;) v = v << 8 | p[i];
    return v;
}

std::uint64_t bigEndian64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
    return v;
}

// Round to float as IEEE does, overflow to infinity included, without the undefined conversion.
float doubleToFloat(double d) {
    constexpr double kOverflow = 0x1.ffffffp+127;  // halfway above the largest float: rounds up
    // NaN fails both range comparisons and so reaches its own test; at the final cast the value is
    // known to fit a float.
    if (d >= kOverflow) return std::numeric_limits<float>::infinity();
    if (d <= -kOverflow) return -std::numeric_limits<float>::infinity();
    if (std::isnan(d)) return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(d);
}

template <SampleEncoding E>
float convert(const std::uint8_t* p, unsigned bytes) {
    if constexpr (E == SampleEncoding::unsigned8) {
        // Unsigned samples have their zero at 128, and 0.0078125 is 1/128: byte 64 becomes -64 /
        // 128 = -0.5 and byte 255 becomes 127 / 128.
        return static_cast<float>(static_cast<int>(p[0]) - 128) * 0.0078125f;
    } else if constexpr (E == SampleEncoding::intLittle) {
        // The shift puts the sample's own sign bit into bit 31, so one scale serves all widths
        // from 1 to 4 bytes: the 24-bit value 0x400000 shifts by 8 to 0x40000000, which is 0.5. A
        // width of 0 or above 4 would make the shift count invalid, so callers must rule it out.
        return topAlignedToFloat(littleEndianInt(p, bytes) << (32 - 8 * bytes));
    } else if constexpr (E == SampleEncoding::intBig) {
        return topAlignedToFloat(bigEndianInt(p, bytes) << (32 - 8 * bytes));
    } else if constexpr (E == SampleEncoding::floatLittle) {
        // Building the integer from bytes first makes the bit pattern independent of the machine's
        // own byte order. Any width other than 4 is read as 8 bytes.
        return bytes == 4 ? std::bit_cast<float>(littleEndianInt(p, 4))
                          : doubleToFloat(std::bit_cast<double>(littleEndian64(p)));
    } else {
        return bytes == 4 ? std::bit_cast<float>(bigEndianInt(p, 4))
                          : doubleToFloat(std::bit_cast<double>(bigEndian64(p)));
    }
}

// A sample that is not finite is stored as 0; `nonFinite` tells the caller it was there.
float finiteOrZero(float v, bool& nonFinite) {
    if (std::isfinite(v)) return v;
    // Raised but not cleared here, so one flag gathers both channels of a whole block. It also
    // reports a finite 64-bit value too large for a float, since doubleToFloat has turned that
    // into infinity.
    nonFinite = true;
    return 0.0f;
}

// Channel 0 to the left, channel 1 (or channel 0 again for mono) to the right. True when a
// sample was not finite.
template <SampleEncoding E>
bool convertFrames(const std::uint8_t* p, std::size_t frames, const AudioLayout& layout, float* left, float* right) {
    const unsigned bytes = layout.bytes_per_sample;
    const bool mono = layout.info.channels == 1;
    bool nonFinite = false;
    // The pointer moves by the stored frame size, not by the samples used, which steps over
    // padding and over channels after the second.
    for (std::size_t i = 0; i < frames; ++i, p += layout.frame_bytes) {
        left[i] = finiteOrZero(convert<E>(p, bytes), nonFinite);
        right[i] = mono ? left[i] : finiteOrZero(convert<E>(p + bytes, bytes), nonFinite);
    }
    return nonFinite;
}

bool convertBlock(const std::uint8_t* p, std::size_t frames, const AudioLayout& layout, float* left, float* right) {
    // The encoding is chosen once per block, so the loop over the frames runs in a version
    // compiled for that encoding and does not branch on it per sample.
    switch (layout.encoding) {
        case SampleEncoding::unsigned8: return convertFrames<SampleEncoding::unsigned8>(p, frames, layout, left, right);
        case SampleEncoding::intLittle: return convertFrames<SampleEncoding::intLittle>(p, frames, layout, left, right);
        case SampleEncoding::intBig: return convertFrames<SampleEncoding::intBig>(p, frames, layout, left, right);
        case SampleEncoding::floatLittle:
            return convertFrames<SampleEncoding::floatLittle>(p, frames, layout, left, right);
        case SampleEncoding::floatBig: return convertFrames<SampleEncoding::floatBig>(p, frames, layout, left, right);
    }
    // Reached only by a value that matches none of the cases; the block then keeps the zeros that
    // resize gave it.
    return false;
}

// ---- reading -----------------------------------------------------------------------------------

// The sound data, a block of whole frames at a time, so a file on disk is never held whole.
bool decode(ByteSource& source, const AudioLayout& layout, std::vector<float>& left, std::vector<float>& right,
            bool& nonFinite) {
    const std::uint64_t frames = layout.info.frames;
    // Grown a block at a time, so that a long sound is never filled twice and a stop between
    // two blocks comes soon.
    left.reserve(frames);
    right.reserve(frames);
    const std::size_t frameSize = layout.frame_bytes;
    // A frame wider than the block would divide to 0 and the loop in decode would never advance,
    // hence the minimum of one frame. With 6-byte frames a block holds 65536 / 6 = 10922 of them.
    const std::size_t framesPerBlock = std::max<std::size_t>(1, kDecodeBlockBytes / frameSize);
    for (std::uint64_t start = 0; start < frames;) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(framesPerBlock, frames - start));
        // This may throw. The vectors filled so far are locals of readSource, so the caller's
        // Sample is not left half written.
        platform::throwIfJobStopped();
        const std::uint8_t* p = source.bytes(layout.data_offset + start * frameSize, count * frameSize);
        if (!p) return false;
        left.resize(start + count);
        right.resize(start + count);
        // The flag is only ever raised, so a later block of finite samples cannot hide an earlier
        // one that had others.
        if (convertBlock(p, count, layout, left.data() + start, right.data() + start)) nonFinite = true;
        start += count;
    }
    return true;
}

// An unknown container is refused here, so the functions that parse bytes in memory can pass on
// the result of containerOfMagic without testing it.
bool readLayout(ByteSource& source, Container container, AudioLayout& layout, std::string& message) {
    if (container == Container::wav) return readWavLayout(source, layout, message);
    if (container == Container::aiff) return readAiffLayout(source, layout, message);
    message = kNotAudio;
    return false;
}

AudioReadResult readSource(ByteSource& source, const AudioLayout& layout, double maxLengthMs, Sample& sample,
                           std::string& message) {
    // Tested before the buffers are allocated, so a refused sound costs no sample memory. A length
    // equal to the limit still passes.
    if (layout.info.length_ms > maxLengthMs) {
        message = "too long";
        return AudioReadResult::too_long;
    }
    std::vector<float> left;
    std::vector<float> right;
    bool nonFinite = false;
    if (!decode(source, layout, left, right, nonFinite)) {
        message = "cannot read";
        return AudioReadResult::failed;
    }
    // Nothing after this point can fail, so the record changes completely or not at all. The
    // buffers are moved, which avoids a second copy of a long sound.
    sample.sample_rate = layout.info.sample_rate;
    sample.channels = layout.info.channels;
    sample.bits = layout.info.bits;
    sample.is_float = layout.info.is_float;
    sample.length_ms = layout.info.length_ms;
    sample.left = std::move(left);
    sample.right = std::move(right);
    sample.has_non_finite = nonFinite;
    return AudioReadResult::ok;
}

// Parses the headers and then decodes in one go. SoundFile::read calls the other overload directly
// because its layout was already parsed at open.
AudioReadResult readSource(ByteSource& source, Container container, double maxLengthMs, Sample& sample,
                           std::string& message) {
    AudioLayout layout;
    if (!readLayout(source, container, layout, message)) return AudioReadResult::failed;
    return readSource(source, layout, maxLengthMs, sample, message);
}

Container containerOfExtension(const std::filesystem::path& path) {
    const std::string ext = lowerExtension(path);
    if (ext == ".wav" || ext == ".wave") return Container::wav;
    if (ext == ".aif" || ext == ".aiff" || ext == ".aifc") return Container::aiff;
    return Container::unknown;
}

Container containerOfMagic(const void* bytes, std::size_t size) {
    // Both formats have 12 bytes ahead of their first chunk, so anything shorter is refused before
    // the compare. Only the outer tag is looked at: a RIFF file of another kind passes here and is
    // turned down by readWavLayout, which also wants WAVE at byte 8.
    if (!bytes || size <= 11) return Container::unknown;
    if (std::memcmp(bytes, "RIFF", 4) == 0) return Container::wav;
    if (std::memcmp(bytes, "FORM", 4) == 0) return Container::aiff;
    return Container::unknown;
}

// What the first bytes of an open file say it is.
Container containerOfFile(const platform::ReadOnlyFile& file) {
    std::uint8_t head[12] = {};
    if (file.size() < sizeof head || !file.readAt(0, head, sizeof head)) return Container::unknown;
    return containerOfMagic(head, sizeof head);
}

// The file opened for reading, or none with the reader's message.
std::optional<platform::ReadOnlyFile> openAudioFile(const std::filesystem::path& path, Container container,
                                                    std::string& message) {
    // Checked before opening, so a path with some other extension fails without touching the file.
    if (container == Container::unknown) {
        message = kNotAudio;
        return std::nullopt;
    }
    platform::ReadOnlyFile file;
    if (!file.open(path)) {
        message = "cannot open";
        return std::nullopt;
    }
    return file;
}

AudioReadResult readFile(const std::filesystem::path& path, Container container, double maxLengthMs,
                         Sample& sample, std::string& message) {
    // Declared ahead of the source built on it, so the file is destroyed after that source.
    const std::optional<platform::ReadOnlyFile> file = openAudioFile(path, container, message);
    if (!file) return AudioReadResult::failed;
    FileByteSource source(*file);
    return readSource(source, container, maxLengthMs, sample, message);
}

AudioReadResult parseBytes(const void* bytes, std::size_t size, Container container, double maxLengthMs,
                           Sample& sample, std::string& message) {
    MemoryByteSource source(bytes, size);
    return readSource(source, container, maxLengthMs, sample, message);
}

bool probeFile(const std::filesystem::path& path, Container container, AudioFileInfo& info, std::string& message) {
    const std::optional<platform::ReadOnlyFile> file = openAudioFile(path, container, message);
    if (!file) return false;
    FileByteSource source(*file);
    AudioLayout layout;
    if (!readLayout(source, container, layout, message)) return false;
    // Assigned only once the headers have been accepted, so a failed probe leaves the caller's
    // info as it was.
    info = layout.info;
    return true;
}

// Folds too_long into false. Its callers pass kUnbounded, so for them false means a failed read.
bool succeeded(AudioReadResult result) { return result == AudioReadResult::ok; }

}  // namespace

SoundFile::Opened SoundFile::open(const std::filesystem::path& path, AudioFileKind kind, std::string& message) {
    // The source was built on file_, so it is dropped before the file is closed. Clearing it first
    // also means that after a failed open, read refuses instead of decoding the previous file.
    source_.reset();
    file_.close();
    // For byContent the extension's answer is provisional: it cannot reject the file below and is
    // replaced by what the first bytes say once the file is open.
    Container container = kind == AudioFileKind::wav ? Container::wav : containerOfExtension(path);
    if (kind != AudioFileKind::byContent && container == Container::unknown) {
        message = kNotAudio;
        return Opened::notAudio;
    }
    if (!file_.open(path)) {
        message = "cannot open";
        return Opened::cannotOpen;
    }
    if (kind == AudioFileKind::byContent) container = containerOfFile(file_);
    if (container == Container::unknown) {
        file_.close();
        message = kNotAudio;
        return Opened::notAudio;
    }
    source_ = std::make_unique<FileByteSource>(file_);
    // Starts from an empty layout, so no value of a previously opened file carries over into this
    // one.
    layout_ = AudioLayout{};
    if (!readLayout(*source_, container, layout_, message)) {
        source_.reset();
        file_.close();
        return Opened::badHeader;
    }
    return Opened::ok;
}

AudioReadResult SoundFile::read(double maxLengthMs, Sample& sample, std::string& message) {
    // source_ doubles as the sign that open succeeded. A read leaves it and the layout in place,
    // so a caller told too_long can call again with a higher limit.
    if (!source_) {
        message = "cannot open";
        return AudioReadResult::failed;
    }
    return readSource(*source_, layout_, maxLengthMs, sample, message);
}

bool readAudioFile(const std::filesystem::path& path, Sample& sample, std::string& message) {
    return succeeded(readFile(path, containerOfExtension(path), kUnbounded, sample, message));
}

bool readWavFile(const std::filesystem::path& path, Sample& sample, std::string& message) {
    return succeeded(readFile(path, Container::wav, kUnbounded, sample, message));
}

bool readAiffFile(const std::filesystem::path& path, Sample& sample, std::string& message) {
    return succeeded(readFile(path, Container::aiff, kUnbounded, sample, message));
}

bool parseAudioBytes(const void* bytes, std::size_t size, Sample& sample, std::string& message) {
    // The leading bytes pick the parser; a null pointer or fewer than 12 bytes count as unknown
    // and give the message for files that are not audio.
    return succeeded(parseBytes(bytes, size, containerOfMagic(bytes, size), kUnbounded, sample, message));
}

bool parseWav(const void* bytes, std::size_t size, Sample& sample, std::string& message) {
    return succeeded(parseBytes(bytes, size, Container::wav, kUnbounded, sample, message));
}

bool parseAiff(const void* bytes, std::size_t size, Sample& sample, std::string& message) {
    return succeeded(parseBytes(bytes, size, Container::aiff, kUnbounded, sample, message));
}

AudioReadResult readAudioFileWithin(const std::filesystem::path& path, double maxLengthMs, Sample& sample,
                                    std::string& message) {
    return readFile(path, containerOfExtension(path), maxLengthMs, sample, message);
}

AudioReadResult parseAudioBytesWithin(const void* bytes, std::size_t size, double maxLengthMs, Sample& sample,
                                      std::string& message) {
    return parseBytes(bytes, size, containerOfMagic(bytes, size), maxLengthMs, sample, message);
}

bool probeAudioFile(const std::filesystem::path& path, AudioFileInfo& info, std::string& message) {
    return probeFile(path, containerOfExtension(path), info, message);
}

bool probeWavFile(const std::filesystem::path& path, AudioFileInfo& info, std::string& message) {
    return probeFile(path, Container::wav, info, message);
}

AudioReadResult readWavFileWithin(const std::filesystem::path& path, double maxLengthMs, Sample& sample,
                                  std::string& message) {
    return readFile(path, Container::wav, maxLengthMs, sample, message);
}

bool probeAudioBytes(const void* bytes, std::size_t size, AudioFileInfo& info, std::string& message) {
    MemoryByteSource source(bytes, size);
    AudioLayout layout;
    if (!readLayout(source, containerOfMagic(bytes, size), layout, message)) return false;
    info = layout.info;
    return true;
}

float pcmToFloat(bool isFloat, int bytesPerSample, const std::uint8_t* sample) {
    // A negative size turns into a huge unsigned one here and fails the size tests below, so it
    // gives 0 as other unsupported sizes do.
    const auto bytes = static_cast<unsigned>(bytesPerSample);
    if (isFloat) {
        if (bytes != 4 && bytes != 8) return 0.0f;
        return convert<SampleEncoding::floatLittle>(sample, bytes);
    }
    if (bytes == 1) return convert<SampleEncoding::unsigned8>(sample, bytes);
    // convert relies on its width being valid, so the range is checked first. One byte was handled
    // above because WAV stores it unsigned.
    if (bytes >= 2 && bytes <= 4) return convert<SampleEncoding::intLittle>(sample, bytes);
    return 0.0f;
}

std::string lowerExtension(const std::filesystem::path& path) { return lowerAscii(path.filename().extension().native()); }

}  // namespace km
