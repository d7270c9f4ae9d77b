/*
 * Turns float samples into a WAV header and interleaved 24-bit frames and sends them through an
 * AtomicFile that is committed last. writeWav24 does this in one call, while Wav24Stream spreads
 * it over open, write and finish, in that order. The header states the data size before any frame
 * is written, so the stream compares the frames it gets with the number announced. Both ways share
 * header() and writeFrames().
 */
#include "catalog/wav_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/os/file_io.h"

namespace km {

namespace {

// 12 bytes of RIFF header, 24 of fmt chunk and 8 of data header.
constexpr std::size_t kWavHeaderBytes = 44;
constexpr std::uint32_t kBytesPerFrame = 6;  // two sides of three bytes
constexpr double kFullScale = 8388607.0;     // symmetric: -1.0 gives -8388607, never -8388608
constexpr std::uint64_t kLargestRiffSize = 0xFFFFFFFFull;
constexpr std::uint64_t kRiffSizeAboveData = 36;  // "WAVE", the fmt chunk and the data header

// Low byte first, as RIFF requires; `p` moves past what was written, so successive calls fill the
// header in order.
void put16(std::uint8_t*& p, std::uint16_t v) {
    *p++ = static_cast<std::uint8_t>(v);
    *p++ = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t*& p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) *p++ = static_cast<std::uint8_t>(v >> (8 * i));
}

void putId(std::uint8_t*& p, const char (&id)[5]) {
    std::memcpy(p, id, 4);
    p += 4;
}

constexpr std::size_t kFramesPerBlock = 16384;  // written in blocks: a long render needs no second copy

// Stores -1.0 as -8388607, the bytes 01 00 80. Infinities are clamped like other values beyond the
// range, but NaN passes both comparisons and is stored as 0, since converting it to an integer is
// undefined.
void put24(std::uint8_t*& p, float x, WavRounding rounding) {
    if (x > 1.0f) x = 1.0f;
    if (x < -1.0f) x = -1.0f;
    const double scaled = static_cast<double>(x) * kFullScale;
    const auto bits = static_cast<std::uint32_t>(std::isnan(scaled) ? 0 : roundScaledSample(scaled, rounding));
    *p++ = static_cast<std::uint8_t>(bits);
    *p++ = static_cast<std::uint8_t>(bits >> 8);
    *p++ = static_cast<std::uint8_t>(bits >> 16);
}

std::vector<std::uint8_t> header(std::uint32_t rate, std::uint32_t dataBytes) {
    std::vector<std::uint8_t> bytes(kWavHeaderBytes);
    std::uint8_t* p = bytes.data();
    putId(p, "RIFF");
    // Cannot wrap, because `dataBytes` comes from wav24DataBytes, which leaves room for these 36
    // bytes.
    put32(p, dataBytes + static_cast<std::uint32_t>(kRiffSizeAboveData));
    putId(p, "WAVE");
    putId(p, "fmt ");
    // The length of the six fmt fields that follow.
    put32(p, 16);
    put16(p, 1);  // PCM
    put16(p, 2);  // channels
    put32(p, rate);
    put32(p, rate * kBytesPerFrame);
    put16(p, kBytesPerFrame);
    put16(p, 24);
    putId(p, "data");
    put32(p, dataBytes);
    return bytes;
}

bool writeFrames(platform::AtomicFile& file, std::span<const float> left, std::span<const float> right,
                 WavRounding rounding, std::vector<std::uint8_t>& block) {
    // The buffer only grows, so a stream reuses it from call to call and a short sound takes no
    // more than it needs. 40000 frames go out as 16384, 16384 and 7232.
    block.resize(std::max(block.size(), std::min(left.size(), kFramesPerBlock) * kBytesPerFrame));
    for (std::size_t first = 0; first < left.size(); first += kFramesPerBlock) {
        const std::size_t frames = std::min(kFramesPerBlock, left.size() - first);
        std::uint8_t* p = block.data();
        for (std::size_t i = first; i < first + frames; ++i) {
            put24(p, left[i], rounding);
            put24(p, right[i], rounding);
        }
        if (!file.write(block.data(), frames * kBytesPerFrame)) return false;
    }
    return true;
}

}  // namespace

// 2.5 gives 3 with halves away from zero and 2 with halves to even. nearbyint follows the thread's
// current rounding mode, so the second result needs the default mode.
std::int32_t roundScaledSample(double scaled, WavRounding rounding) {
    return static_cast<std::int32_t>(rounding == WavRounding::HalvesToEven ? std::nearbyint(scaled) : std::round(scaled));
}

std::optional<std::uint32_t> wav24DataBytes(std::uint64_t frames) {
    // Dividing the limit avoids an overflow in frames * 6; the largest count accepted is
    // 715827876.
    if (frames > (kLargestRiffSize - kRiffSizeAboveData) / kBytesPerFrame) return std::nullopt;
    return static_cast<std::uint32_t>(frames * kBytesPerFrame);
}

bool writeWav24(const platform::FileTarget& path, const Sample& sample, std::string& message) {
    return writeWav24(path, static_cast<std::uint32_t>(sample.sample_rate), sample.left, sample.rightOrLeft(),
                      WavRounding::HalvesAwayFromZero, message);
}

bool writeWav24(const platform::FileTarget& path, std::uint32_t rate, std::span<const float> left,
                std::span<const float> right, WavRounding rounding, std::string& message) {
    const std::optional<std::uint32_t> dataBytes = wav24DataBytes(left.size());
    if (!dataBytes) {
        message = "too long for a WAV file";
        return false;
    }
    // A right side that is too short is replaced by the left as a whole, because writeFrames reads
    // both up to the left's length.
    if (right.size() < left.size()) right = left;
    platform::AtomicFile file(path);
    if (!file.open()) {
        message = "cannot write";
        return false;
    }
    const std::vector<std::uint8_t> head = header(rate, *dataBytes);
    std::vector<std::uint8_t> block;
    if (!file.write(head.data(), head.size()) || !writeFrames(file, left, right, rounding, block) || !file.commit()) {
        message = "write failed";
        return false;
    }
    return true;
}

Wav24Stream::Wav24Stream(std::filesystem::path path, WavRounding rounding)
    : file_(std::move(path)), rounding_(rounding) {}

// Returns false in every case, so that callers can set the message and leave in one statement.
bool Wav24Stream::fail(const std::string& what, std::string& message) const {
    message = file_.target().string() + ": " + what;
    if (const std::error_code error = file_.error()) message += ": " + error.message();
    return false;
}

bool Wav24Stream::open(std::uint32_t rate, std::uint64_t frames, std::string& message) {
    const std::optional<std::uint32_t> dataBytes = wav24DataBytes(frames);
    if (!dataBytes) return fail("too long for a WAV file (over 4 GiB)", message);
    if (!file_.open()) return fail("cannot write", message);
    header_ = header(rate, *dataBytes);
    expected_ = frames;
    written_ = 0;
    // Room for a full block, so the resize in writeFrames does not allocate while the render runs.
    block_.reserve(kFramesPerBlock * kBytesPerFrame);
    return true;
}

bool Wav24Stream::write(const float* left, const float* right, std::size_t frames, std::string& message) {
    // `written_` never passes `expected_`, so the subtraction cannot wrap. Before open() both are
    // 0 and any frame is refused.
    if (frames > expected_ - written_) return fail("more frames than announced", message);
    if (!writeHeader() || !writeFrames(file_, {left, frames}, {right, frames}, rounding_, block_)) {
        return fail("write failed", message);
    }
    // Counted only after success: a failed block leaves the total short for finish().
    written_ += frames;
    return true;
}

bool Wav24Stream::writeHeader() {
    if (header_.empty()) return true;
    if (!file_.write(header_.data(), header_.size())) return false;
    // An empty `header_` marks it as written, so later calls skip it.
    header_.clear();
    return true;
}

bool Wav24Stream::finish(std::string& message) {
    if (written_ != expected_) {
        file_.discard();
        return fail("the render ended early", message);
    }
    // The header is still waiting here when no write() came before, as with a sound of 0 frames.
    if (!writeHeader() || !file_.commit()) return fail("write failed", message);
    return true;
}

}  // namespace km
