/*
 * Feeds WAV and AIFF files, built in memory or written to a temporary folder, to the audio reader
 * and checks the samples, the header fields and the exact error messages. Byte-level tests go
 * through parsed() or failure(), which both call parseExact(), so reads past the end can be
 * caught. The tables cover sample formats, chunk order and broken headers; truncation and random
 * damage then look for what tables miss. The last tests work on real paths: choice by extension,
 * things that are not regular files, and the length limit that is checked before decoding.
 */
#include "catalog/audio_file_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "model/rng.h"
#include "support/audio_fixtures.h"
#include "support/temp_dir.h"

namespace km {
namespace {

using kmtest::Bytes;
using kmtest::aifcCommon;
using kmtest::aiffCommon;
using kmtest::aiffFile;
using kmtest::aiffSound;
using kmtest::iffChunk;
using kmtest::riffChunk;
using kmtest::wavExtensibleFormat;
using kmtest::wavFile;
using kmtest::wavFormat;
using kmtest::wavIntegers;
using kmtest::wavPcm;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
// Shared by the table of broken files and by the list of messages that damaged files may give.
constexpr const char* kBlockAlign = "bad format: the block align cannot hold the samples";
constexpr float kInf = std::numeric_limits<float>::infinity();

// Copies the bit patterns unchanged, so NaN and infinity reach the file exactly as given.
Bytes floats32(const std::vector<float>& values) {
    Bytes out;
    for (float v : values) kmtest::appendLe32(out, std::bit_cast<std::uint32_t>(v));
    return out;
}

Bytes floats64(const std::vector<double>& values) {
    Bytes out;
    for (double v : values) {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        // The low half goes first, then the high half; with each half written little-endian, the
        // eight bytes form one little-endian 64-bit value.
        kmtest::appendLe32(out, static_cast<std::uint32_t>(bits));
        kmtest::appendLe32(out, static_cast<std::uint32_t>(bits >> 32));
    }
    return out;
}

// Parses from a heap copy of exactly the file's size, so that AddressSanitizer sees any read
// past the end.
bool parseExact(const Bytes& file, Sample& sample, std::string& message) {
    // An empty file still gets a one-byte buffer, but the parser is told size 0 and must not touch
    // that byte.
    auto copy = std::make_unique<std::uint8_t[]>(file.size() + (file.empty() ? 1 : 0));
    std::memcpy(copy.get(), file.data(), file.size());
    return parseAudioBytes(copy.get(), file.size(), sample, message);
}

Sample parsed(const Bytes& file) {
    Sample sample;
    // A marker rather than an empty string, so that a success which writes or clears the message
    // is noticed.
    std::string message = "untouched";
    EXPECT_TRUE(parseExact(file, sample, message)) << message;
    EXPECT_EQ(message, "untouched");
    return sample;
}

// Expects the parse to fail and returns the message, leaving the comparison to the caller so that
// the caller's trace names the case.
std::string failure(const Bytes& file) {
    Sample sample;
    std::string message;
    EXPECT_FALSE(parseExact(file, sample, message));
    return message;
}

// ---- formats read into their values -------------------------------------------------------

struct FormatCase {
    const char* name;
    Bytes file;
    int rate;
    // The channel count of the file, which can exceed the two that are kept: the six-channel case
    // expects 6 here but has only left and right samples.
    int channels;
    // The significant bits, not the container size: 12-bit samples stored in two bytes expect 12.
    // The AIFC float cases expect 32 or 64 although they are written with a bit count of 0.
    int bits;
    bool isFloat;
    // One value a frame. For a mono file the right side repeats the left.
    std::vector<float> left;
    std::vector<float> right;
};

std::vector<FormatCase> formatCases() {
    // One step of a two-byte and of a three-byte sample. Scaling follows the container, not the
    // bit count: a 12-bit sample sits in the high bits of its two bytes, so 0x7FF0 is expected as
    // 0x7FF0 / 32768, about 0.9995.
    const float q15 = 0x1p-15f;
    const float q23 = 0x1p-23f;
    // WAV bytes of 8-bit audio are offset by 128, so silence is 128 and the top value is 127 / 128
    // = 0.9921875, while AIFF bytes are signed. Non-finite floats are expected as 0, including a
    // double such as 1e300 that becomes infinite only when narrowed. Finite floats beyond 1 are
    // kept, as -1.5 and -2.0 show.
    return {
        {"wav 8-bit mono: offset binary", wavPcm(1, 1, 22050, 8, wavIntegers({0, -128, 127}, 1)), 22050, 1, 8, false,
         {0.0f, -1.0f, 0.9921875f}, {0.0f, -1.0f, 0.9921875f}},
        {"wav 16-bit stereo", wavPcm(1, 2, 44100, 16, wavIntegers({0, 16384, -32768, 32767}, 2)), 44100, 2, 16, false,
         {0.0f, -1.0f}, {0.5f, 32767 * q15}},
        {"wav 24-bit stereo", wavPcm(1, 2, 48000, 24, wavIntegers({0x7FFFFF, -0x800000, 4194304, -1}, 3)), 48000, 2, 24,
         false, {8388607 * q23, 0.5f}, {-1.0f, -q23}},
        {"wav 32-bit stereo",
         wavPcm(1, 2, 96000, 32, wavIntegers({std::numeric_limits<std::int32_t>::min(), 0x7FFFFFFF, 1 << 30, 1}, 4)),
         96000, 2, 32, false, {-1.0f, 0.5f}, {1.0f, 0x1p-31f}},
        {"wav 12-bit in two bytes", wavPcm(1, 1, 44100, 12, wavIntegers({0x7FF0, -0x8000}, 2)), 44100, 1, 12, false,
         {0x7FF0 * q15, -1.0f}, {0x7FF0 * q15, -1.0f}},
        {"wav 20-bit in three bytes", wavPcm(1, 1, 44100, 20, wavIntegers({0x7FFFF0, -0x800000}, 3)), 44100, 1, 20,
         false, {0x7FFFF0 * q23, -1.0f}, {0x7FFFF0 * q23, -1.0f}},
        {"wav float 32: non-finite values become 0", wavPcm(3, 2, 44100, 32, floats32({0.25f, -1.5f, kNan, kInf})),
         44100, 2, 32, true, {0.25f, 0.0f}, {-1.5f, 0.0f}},
        {"wav float 64: overflow to infinity becomes 0", wavPcm(3, 2, 44100, 64, floats64({1e300, 0.1, -0.75, -1e-300})),
         44100, 2, 64, true, {0.0f, -0.75f}, {0.1f, -0.0f}},
        {"wav extensible 24-bit",
         wavFile({riffChunk("fmt ", wavExtensibleFormat(1, 2, 48000, 24)),
                  riffChunk("data", wavIntegers({4194304, -4194304}, 3))}),
         48000, 2, 24, false, {0.5f}, {-0.5f}},
        {"wav extensible 20 valid bits in 24-bit containers",
         wavFile({riffChunk("fmt ", wavExtensibleFormat(1, 2, 48000, 24).replace(18, 2, Bytes("\x14\0", 2))),
                  riffChunk("data", wavIntegers({0x7FFFF0, -0x800000}, 3))}),
         48000, 2, 24, false, {0x7FFFF0 * q23}, {-1.0f}},
        {"wav extensible float",
         wavFile({riffChunk("fmt ", wavExtensibleFormat(3, 1, 44100, 32)), riffChunk("data", floats32({0.125f, -0.5f}))}),
         44100, 1, 32, true, {0.125f, -0.5f}, {0.125f, -0.5f}},
        {"wav 6 channels: the first two are left and right",
         wavPcm(1, 6, 44100, 16, wavIntegers({8192, -8192, 100, 200, 300, 400}, 2)), 44100, 6, 16, false, {0.25f},
         {-0.25f}},
        // Padded frames (a block align larger than the samples need): each frame's samples from
        // its start, the padding (0x5A bytes) skipped.
        {"wav 16-bit stereo in 8-byte blocks", kmtest::wavPaddedPcm(2, 8000, 16, 8, {16384, -16384, 1, -32768, 32767, 0}),
         8000, 2, 16, false, {0.5f, q15, 32767 * q15}, {-0.5f, -1.0f, 0.0f}},
        {"wav 24-bit mono in 4-byte blocks", kmtest::wavPaddedPcm(1, 8000, 24, 4, {4194304, -1, -0x800000}), 8000, 1,
         24, false, {0.5f, -q23, -1.0f}, {0.5f, -q23, -1.0f}},
        {"wav 24-bit stereo in 8-byte blocks", kmtest::wavPaddedPcm(2, 8000, 24, 8, {-4194304, 0x7FFFFF, 1, 0}), 8000,
         2, 24, false, {-0.5f, q23}, {0x7FFFFF * q23, 0.0f}},
        {"wav 8-bit mono in 2-byte blocks", kmtest::wavPaddedPcm(1, 8000, 8, 2, {-128, 64, 127}), 8000, 1, 8, false,
         {-1.0f, 0.5f, 0.9921875f}, {-1.0f, 0.5f, 0.9921875f}},
        {"aiff 16-bit stereo", kmtest::writeAiff({0.5f, -0.25f, -1.0f, 32767 * q15}, 2, 44100, 16, "NONE"), 44100, 2, 16,
         false, {0.5f, -1.0f}, {-0.25f, 32767 * q15}},
        {"aiff 8-bit is signed", kmtest::writeAiff({-1.0f, 0.5f}, 1, 8000, 8, "NONE"), 8000, 1, 8, false, {-1.0f, 0.5f},
         {-1.0f, 0.5f}},
        {"aiff 24-bit", kmtest::writeAiff({0.5f, -q23}, 1, 96000, 24, "NONE"), 96000, 1, 24, false, {0.5f, -q23},
         {0.5f, -q23}},
        {"aiff 32-bit", kmtest::writeAiff({-1.0f, 0.75f}, 1, 44100, 32, "NONE"), 44100, 1, 32, false, {-1.0f, 0.75f},
         {-1.0f, 0.75f}},
        {"aiff 12-bit left-justified", kmtest::writeAiff({0.5f, -1.0f}, 1, 44100, 12, "NONE"), 44100, 1, 12, false,
         {0.5f, -1.0f}, {0.5f, -1.0f}},
        {"aifc sowt 16-bit", kmtest::writeAiff({0.5f, -0.25f}, 2, 44100, 16, "sowt"), 44100, 2, 16, false, {0.5f},
         {-0.25f}},
        {"aifc sowt 24-bit", kmtest::writeAiff({-q23, 0.5f}, 1, 48000, 24, "sowt"), 48000, 1, 24, false, {-q23, 0.5f},
         {-q23, 0.5f}},
        {"aifc fl32", kmtest::writeAiff({0.3f, -2.0f}, 2, 44100, 0, "fl32"), 44100, 2, 32, true, {0.3f}, {-2.0f}},
        {"aifc FL32", kmtest::writeAiff({0.3f, kNan}, 2, 44100, 0, "FL32"), 44100, 2, 32, true, {0.3f}, {0.0f}},
        {"aifc fl64", kmtest::writeAiff({0.1f, -kInf}, 1, 44100, 0, "fl64"), 44100, 1, 64, true, {0.1f, 0.0f},
         {0.1f, 0.0f}},
        {"aifc FL64", kmtest::writeAiff({0.5f}, 1, 44100, 0, "FL64"), 44100, 1, 64, true, {0.5f}, {0.5f}},
        {"aifc NONE", aiffFile(true, {iffChunk("COMM", aifcCommon(1, 2, 16, 44100, "NONE")),
                                      iffChunk("SSND", aiffSound(Bytes("\x40\x00\xC0\x00", 4)))}),
         44100, 1, 16, false, {0.5f, -0.5f}, {0.5f, -0.5f}},
    };
}

TEST(AudioFileReader, ReadsEveryFormatIntoItsValues) {
    for (const FormatCase& c : formatCases()) {
        SCOPED_TRACE(c.name);
        const Sample s = parsed(c.file);
        EXPECT_EQ(s.sample_rate, c.rate);
        EXPECT_EQ(s.channels, c.channels);
        EXPECT_EQ(s.bits, c.bits);
        EXPECT_EQ(s.is_float, c.isFloat);
        // Sizes are asserted, not just expected, because the loop below indexes both sides by the
        // expected left count.
        ASSERT_EQ(s.left.size(), c.left.size());
        ASSERT_EQ(s.right.size(), c.right.size());
        for (std::size_t i = 0; i < c.left.size(); ++i) {
            // Exact comparison is intended: the integer scales are powers of two and lose nothing
            // here. A zero of either sign matches, which the tiny negative double narrowed to -0
            // relies on.
            EXPECT_EQ(s.left[i], c.left[i]) << "left " << i;
            EXPECT_EQ(s.right[i], c.right[i]) << "right " << i;
        }
        // Frames x 1000 / rate, so three frames at 22050 Hz last about 0.136 ms.
        EXPECT_DOUBLE_EQ(s.length_ms, static_cast<double>(c.left.size()) * 1000.0 / c.rate);
    }
}

// Frames padded past their samples, from a file over many blocks of decoding: 16-bit stereo in
// 8-byte blocks is four seconds long, every frame where it belongs (the padding bytes, 0x5A, would
// show in the values if they were read as samples).
TEST(AudioFileReader, PaddedFramesFromAFileAreReadAtTheBlockAlignsStride) {
    const float q15 = 0x1p-15f;
    constexpr std::uint32_t kRate = 8000;
    // 32000 frames, fewer than 32768, so the modulo below never wraps and each frame holds its own
    // value. A frame read from the wrong place therefore cannot match by chance.
    constexpr std::size_t kFrames = 4 * kRate;
    std::vector<std::int32_t> interleaved;
    for (std::size_t i = 0; i < kFrames; ++i) {
        interleaved.push_back(static_cast<std::int32_t>(i % 32768));
        interleaved.push_back(-static_cast<std::int32_t>(i % 32768));
    }
    kmtest::TempDir dir;
    const std::filesystem::path file = dir / "padded.wav";
    // Each frame has 4 bytes of samples in an 8-byte block, so the audio takes 256000 bytes. A
    // reader that stepped by sample size would find twice the frames.
    kmtest::writeFile(file, kmtest::wavPaddedPcm(2, kRate, 16, 8, interleaved));
    AudioFileInfo info;
    std::string message;
    ASSERT_TRUE(probeAudioFile(file, info, message)) << message;
    // Probing must count frames by the block align as well, or its length would disagree with the
    // decoded one.
    EXPECT_EQ(info.frames, kFrames);
    EXPECT_DOUBLE_EQ(info.length_ms, 4000.0);
    Sample s;
    ASSERT_TRUE(readWavFile(file, s, message)) << message;
    ASSERT_EQ(s.left.size(), kFrames);
    // Counts wrong frames and reports once, instead of printing up to 32000 failures.
    std::size_t misplaced = 0;
    for (std::size_t i = 0; i < kFrames; ++i) {
        const float value = static_cast<float>(i % 32768) * q15;
        if (s.left[i] != value || s.right[i] != -value) ++misplaced;
    }
    EXPECT_EQ(misplaced, 0u);
}

TEST(AudioFileReader, PcmToFloatTable) {
    // One-byte samples are unsigned: (0 - 128) / 128 = -1 and (255 - 128) / 128 = 0.9921875.
    const std::uint8_t b128[] = {128}, b0[] = {0}, b255[] = {255};
    EXPECT_EQ(pcmToFloat(false, 1, b128), 0.0f);
    EXPECT_EQ(pcmToFloat(false, 1, b0), -1.0f);
    EXPECT_EQ(pcmToFloat(false, 1, b255), 0.9921875f);
    // Least significant byte first, so these bytes are the lowest 24-bit value. It must be
    // sign-extended to give -1.
    const std::uint8_t min24[] = {0x00, 0x00, 0x80};
    EXPECT_EQ(pcmToFloat(false, 3, min24), -1.0f);
    const std::uint8_t half16[] = {0x00, 0x40};
    EXPECT_EQ(pcmToFloat(false, 2, half16), 0.5f);
    const Bytes big = floats64({1e300});
    // The conversion itself lets infinity through. A parsed file gives 0 for the same value, so
    // callers that use this function directly have to deal with non-finite results themselves.
    EXPECT_TRUE(std::isinf(pcmToFloat(true, 8, reinterpret_cast<const std::uint8_t*>(big.data()))));
    EXPECT_EQ(pcmToFloat(true, 2, half16), 0.0f);  // no 16-bit floats
}

TEST(AudioFileReader, AiffRateFromTheExtendedField) {
    // The 80-bit extended format has an exponent bias of 16383 and an explicit leading mantissa
    // bit. 44100 lies between 2^15 and 2^16, so the exponent is 16383 + 15 = 0x400E and the
    // mantissa starts with 44100 itself, 0xAC44.
    EXPECT_EQ(kmtest::extended80(44100), Bytes("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10));
    const Sample cd = parsed(kmtest::writeAiff({0.0f, 0.0f}, 1, 44100, 16, "NONE"));
    EXPECT_EQ(cd.sample_rate, 44100);
    EXPECT_DOUBLE_EQ(cd.length_ms, 2000.0 / 44100.0);

    // A fractional rate rounds half away from zero; the length keeps the exact rate.
    const Sample odd = parsed(kmtest::writeAiff({0.0f, 0.0f, 0.0f}, 1, 22050.5, 16, "NONE"));
    EXPECT_EQ(odd.sample_rate, 22051);
    // Dividing by the rounded 22051 would give a slightly shorter length.
    EXPECT_DOUBLE_EQ(odd.length_ms, 3000.0 / 22050.5);

    // Both limits of the accepted AIFF rate are inclusive; 999 Hz and 768000.5 Hz are refused in
    // the table of broken files.
    EXPECT_EQ(parsed(kmtest::writeAiff({0.0f}, 1, 1000, 16, "NONE")).sample_rate, 1000);
    EXPECT_EQ(parsed(kmtest::writeAiff({0.0f}, 1, 768000, 16, "NONE")).sample_rate, 768000);
}

TEST(AudioFileReader, SowtReadsLikeTheSameAudioInBigEndian) {
    // Ten milliseconds of a sine give 441 varied samples, whose two bytes usually differ, so a
    // wrong byte order would show.
    const std::vector<float> audio = kmtest::sine(440, 0.01, 44100);
    const Sample big = parsed(kmtest::writeAiff(audio, 1, 44100, 16, "NONE"));
    const Sample little = parsed(kmtest::writeAiff(audio, 1, 44100, 16, "sowt"));
    EXPECT_EQ(big.left, little.left);
    EXPECT_EQ(big.right, little.right);
}

// ---- chunk walking ----------------------------------------------------------------------------

// A mono file at 44100 Hz and the audio it holds.
struct LayoutCase {
    const char* name;
    Bytes file;
    // The expected mono samples, compared with both sides. An empty list still means a successful
    // parse, just one without frames.
    std::vector<float> audio;
};

void expectLayouts(const std::vector<LayoutCase>& cases) {
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Sample s = parsed(c.file);
        EXPECT_EQ(s.left, c.audio);
        EXPECT_EQ(s.right, c.audio);
        // The rate is fixed here, so a case added to these tables must use 44100 Hz.
        EXPECT_DOUBLE_EQ(s.length_ms, static_cast<double>(c.audio.size()) * 1000.0 / 44100.0);
    }
}

TEST(AudioFileReader, WavChunkLayouts) {
    const Bytes fmt = riffChunk("fmt ", wavFormat(1, 1, 44100, 16));
    const Bytes two = wavIntegers({16384, -16384}, 2);
    // The rules shown: chunks may come in either order, the last data chunk wins, unknown chunks
    // are skipped with their pad byte, and a fmt chunk that is too short is ignored. Data is
    // limited to the whole frames present, so one stray byte gives no frame and no error. The
    // optional third argument of riffChunk sets the declared size apart from the real one.
    expectLayouts({
        {"data before fmt", wavFile({riffChunk("data", two), fmt}), {0.5f, -0.5f}},
        {"a second data chunk replaces the first",
         wavFile({fmt, riffChunk("data", two), riffChunk("data", wavIntegers({8192}, 2))}), {0.25f}},
        {"odd-sized unknown chunk, then its pad byte", wavFile({riffChunk("junk", "abc"), fmt, riffChunk("data", two)}),
         {0.5f, -0.5f}},
        {"unknown chunks everywhere",
         wavFile({riffChunk("LIST", Bytes(30, 'x')), fmt, riffChunk("bext", Bytes(7, 'y')), riffChunk("data", two),
                  riffChunk("id3 ", Bytes(5, 'z'))}),
         {0.5f, -0.5f}},
        {"a short fmt chunk does not replace a usable one",
         wavFile({fmt, riffChunk("fmt ", Bytes(14, '\0')), riffChunk("data", two)}), {0.5f, -0.5f}},
        // The pad byte after the odd payload is the last byte of the file, so it is read as data.
        {"data declared past the end: the frames present",
         wavFile({fmt, riffChunk("data", two + "\x01", 1000000)}), {0.5f, -0.5f, 0x1p-15f}},
        {"data shorter than one frame", wavFile({fmt, riffChunk("data", "\x01")}), {}},
        {"empty data", wavFile({fmt, riffChunk("data", "")}), {}},
        {"fmt larger than 16 bytes", wavFile({riffChunk("fmt ", wavFormat(1, 1, 44100, 16) + Bytes(2, '\0')),
                                              riffChunk("data", two)}),
         {0.5f, -0.5f}},
    });
}

TEST(AudioFileReader, AiffChunkLayouts) {
    // Claims 100 frames while the sound data holds two, so the cases that use it also show that
    // the data present limits the count.
    const Bytes comm = iffChunk("COMM", aiffCommon(1, 100, 16, 44100));
    const Bytes two("\x40\x00\xC0\x00", 4);
    // COMM is placed last so that shortening the file cuts into its compression type. A complete
    // ima4 type would be refused as compressed; the cut one is read as plain big-endian samples.
    Bytes typeCut = aiffFile(true, {iffChunk("SSND", aiffSound(two)), iffChunk("COMM", aifcCommon(1, 2, 16, 44100, "ima4"))});
    typeCut.resize(typeCut.size() - 5);
    // The smaller of the COMM frame count and the data present decides the length. The offset at
    // the start of SSND is counted from behind its two header fields, and one that points beyond
    // the chunk makes that chunk count as absent, so an earlier usable one stays in force.
    expectLayouts({
        {"AIFC compression type cut by the end of the file: uncompressed", typeCut, {0.5f, -0.5f}},
        {"COMM frame count below the data limits the frames",
         aiffFile(false, {iffChunk("COMM", aiffCommon(1, 1, 16, 44100)), iffChunk("SSND", aiffSound(two))}), {0.5f}},
        {"SSND offset skips bytes", aiffFile(false, {comm, iffChunk("SSND", aiffSound(two, 6))}), {0.5f, -0.5f}},
        {"SSND before COMM", aiffFile(false, {iffChunk("SSND", aiffSound(two)), comm}), {0.5f, -0.5f}},
        {"odd chunk with its pad byte",
         aiffFile(false, {iffChunk("NAME", "odd"), comm, iffChunk("ANNO", "x"), iffChunk("SSND", aiffSound(two))}),
         {0.5f, -0.5f}},
        {"SSND offset at the chunk end: no frames", aiffFile(false, {comm, iffChunk("SSND", aiffSound("", 0))}), {}},
        {"SSND declared past the end of the file",
         aiffFile(false, {comm, iffChunk("SSND", aiffSound(two), 5000)}), {0.5f, -0.5f}},
        {"plain AIFF ignores compression bytes after COMM",
         aiffFile(false, {iffChunk("COMM", aiffCommon(1, 100, 16, 44100) + "ima4"), iffChunk("SSND", aiffSound(two))}),
         {0.5f, -0.5f}},
        {"AIFC with a short COMM is uncompressed",
         aiffFile(true, {iffChunk("COMM", aiffCommon(1, 100, 16, 44100)), iffChunk("SSND", aiffSound(two))}),
         {0.5f, -0.5f}},
        {"a bad SSND offset keeps an earlier good SSND",
         aiffFile(false, {comm, iffChunk("SSND", aiffSound(two)), iffChunk("SSND", aiffSound("").replace(0, 4, "\0\0\1\0", 4))}),
         {0.5f, -0.5f}},
    });
}

// ---- broken files -----------------------------------------------------------------------------

Bytes withTag(std::uint16_t tag) { return wavPcm(tag, 1, 44100, 16, Bytes(4, '\0')); }

// Integer samples whose header claims `blockAlign` bytes a frame, whatever they need.
Bytes withBlockAlign(std::uint16_t channels, std::uint16_t bits, std::uint16_t blockAlign) {
    Bytes fmt = wavFormat(1, channels, 44100, bits);
    // The block align is the little-endian 16-bit field at offset 12 of the fmt payload, behind
    // the tag, channels, rate and byte rate.
    fmt[12] = static_cast<char>(blockAlign & 0xFF);
    fmt[13] = static_cast<char>(blockAlign >> 8);
    return wavFile({riffChunk("fmt ", fmt), riffChunk("data", Bytes(48, '\x5a'))});
}

TEST(AudioFileReader, EveryErrorMessageFromABrokenFile) {
    // Four valid pieces. Each broken case leaves one out or replaces it, so that a single fault
    // leads to the message.
    const Bytes fmt = riffChunk("fmt ", wavFormat(1, 1, 44100, 16));
    const Bytes data = riffChunk("data", Bytes(4, '\0'));
    const Bytes comm = iffChunk("COMM", aiffCommon(1, 2, 16, 44100));
    const Bytes ssnd = iffChunk("SSND", aiffSound(Bytes(4, '\0')));
    // The extensible payload is 40 bytes with its sub-format tag at offsets 24 and 25. Removing 15
    // bytes leaves 25, so the first tag byte is there and the second is not. The data chunk comes
    // first so that the cut does not reach it.
    Bytes extensibleCut = wavFile({data, riffChunk("fmt ", wavExtensibleFormat(1, 1, 44100, 16))});
    extensibleCut.resize(extensibleCut.size() - 15);  // the sub-format tag's second byte is missing

    struct Case {
        const char* name;
        Bytes file;
        std::string message;
    };
    // A complete extensible header is reported by its sub-format, hence 2 for ADPCM, while an
    // incomplete one is reported by its own tag, 65534. The block align must hold a frame in whole
    // bytes: 24-bit stereo needs 6, so 4 is refused, and 7 bits still need 1. Unprintable bytes in
    // an AIFF compression type appear as question marks, and the type is compared with its case.
    const Case cases[] = {
        {"nothing", "", "not a WAV or AIFF file"},
        {"eleven bytes of RIFF", Bytes("RIFF\0\0\0\0WAV", 11), "not a WAV or AIFF file"},
        {"other magic", Bytes("OggS") + Bytes(40, '\0'), "not a WAV or AIFF file"},
        {"RIFF without WAVE", Bytes("RIFF\0\0\0\0AVI ", 12) + fmt + data, "not a RIFF/WAVE file"},
        {"header only", Bytes("RIFF\0\0\0\0WAVE", 12), "no fmt chunk"},
        {"under 20 bytes", Bytes("RIFF\0\0\0\0WAVEfmt \x10", 17), "no fmt chunk"},
        {"no fmt", wavFile({data}), "no fmt chunk"},
        {"fmt declared under 16 bytes", wavFile({riffChunk("fmt ", wavFormat(1, 1, 44100, 16), 14), data}),
         "no fmt chunk"},
        {"fmt cut by the end of the file", wavFile({riffChunk("fmt ", Bytes(10, '\1'), 16)}), "no fmt chunk"},
        {"no data", wavFile({fmt}), "no data chunk"},
        {"Ogg Vorbis 0x674F", withTag(0x674F), "compressed Ogg Vorbis data inside .wav - re-save as PCM WAV"},
        {"Ogg Vorbis 0x6750", withTag(0x6750), "compressed Ogg Vorbis data inside .wav - re-save as PCM WAV"},
        {"Ogg Vorbis 0x6751", withTag(0x6751), "compressed Ogg Vorbis data inside .wav - re-save as PCM WAV"},
        {"Ogg Vorbis 0x676F", withTag(0x676F), "compressed Ogg Vorbis data inside .wav - re-save as PCM WAV"},
        {"Ogg Vorbis 0x6770", withTag(0x6770), "compressed Ogg Vorbis data inside .wav - re-save as PCM WAV"},
        {"Ogg Vorbis 0x6771", withTag(0x6771), "compressed Ogg Vorbis data inside .wav - re-save as PCM WAV"},
        {"MP3", withTag(0x55), "MP3 data inside .wav - re-save as PCM WAV"},
        {"ADPCM", withTag(2), "unsupported WAV format 2 - re-save as PCM WAV"},
        {"tag 0", withTag(0), "unsupported WAV format 0 - re-save as PCM WAV"},
        {"extensible header under 40 bytes",
         wavFile({riffChunk("fmt ", wavExtensibleFormat(1, 1, 44100, 16).substr(0, 24)), data}),
         "unsupported WAV format 65534 - re-save as PCM WAV"},
        {"extensible sub-format cut by the end of the file", extensibleCut,
         "unsupported WAV format 65534 - re-save as PCM WAV"},
        {"extensible ADPCM", wavFile({riffChunk("fmt ", wavExtensibleFormat(2, 1, 44100, 16)), data}),
         "unsupported WAV format 2 - re-save as PCM WAV"},
        {"zero channels", wavPcm(1, 0, 44100, 16, Bytes(4, '\0')), "bad format"},
        {"zero rate", wavPcm(1, 1, 0, 16, Bytes(4, '\0')), "bad format"},
        {"rate beyond a signed 32-bit value", wavPcm(1, 1, 0x80000000u, 16, Bytes(4, '\0')), "bad format"},
        {"16-bit float", wavPcm(3, 1, 44100, 16, Bytes(4, '\0')), "unsupported sample size"},
        {"24-bit float", wavPcm(3, 1, 44100, 24, Bytes(6, '\0')), "unsupported sample size"},
        {"0-bit integers", wavPcm(1, 1, 44100, 0, Bytes(4, '\0')), "unsupported sample size"},
        {"33-bit integers", wavPcm(1, 1, 44100, 33, Bytes(10, '\0')), "unsupported sample size"},
        {"7 bits with a block align of 0", withBlockAlign(1, 7, 0), kBlockAlign},
        {"16-bit stereo with a block align of 0", withBlockAlign(2, 16, 0), kBlockAlign},
        {"24 bits with a block align of 2 a channel", withBlockAlign(2, 24, 4), kBlockAlign},
        {"16-bit stereo with the block align of one channel", withBlockAlign(2, 16, 2), kBlockAlign},
        {"extensible 24-bit with a block align of 0",
         wavFile({riffChunk("fmt ", wavExtensibleFormat(1, 1, 44100, 24).replace(12, 2, Bytes(2, '\0'))), data}),
         kBlockAlign},

        {"FORM without AIFF", Bytes("FORM\0\0\0\0WAVE", 12) + comm + ssnd, "not an AIFF file"},
        {"AIFF header only", Bytes("FORM\0\0\0\0AIFF", 12), "bad AIFF format"},
        {"no COMM", aiffFile(false, {ssnd}), "bad AIFF format"},
        {"COMM declared under 18 bytes", aiffFile(false, {iffChunk("COMM", aiffCommon(1, 2, 16, 44100), 16), ssnd}),
         "bad AIFF format"},
        {"zero channels", aiffFile(false, {iffChunk("COMM", aiffCommon(0, 2, 16, 44100)), ssnd}), "bad AIFF format"},
        {"negative channels", aiffFile(false, {iffChunk("COMM", aiffCommon(-1, 2, 16, 44100)), ssnd}),
         "bad AIFF format"},
        {"999 Hz", aiffFile(false, {iffChunk("COMM", aiffCommon(1, 2, 16, 999)), ssnd}), "bad AIFF format"},
        {"just above 768000 Hz", aiffFile(false, {iffChunk("COMM", aiffCommon(1, 2, 16, 768000.5)), ssnd}),
         "bad AIFF format"},
        {"rate 0", aiffFile(false, {iffChunk("COMM", aiffCommon(1, 2, 16, 0)), ssnd}), "bad AIFF format"},
        {"no SSND", aiffFile(false, {comm}), "no sound data"},
        {"SSND declared under 8 bytes", aiffFile(false, {comm, iffChunk("SSND", Bytes(8, '\0'), 6)}), "no sound data"},
        {"SSND offset past the chunk end", aiffFile(false, {comm, iffChunk("SSND", aiffSound("").replace(0, 4, "\0\0\0\1", 4))}),
         "no sound data"},
        {"IMA ADPCM", aiffFile(true, {iffChunk("COMM", aifcCommon(1, 2, 16, 44100, "ima4")), ssnd}),
         "compressed AIFF (ima4) - re-save as PCM"},
        {"lower-case type is case-sensitive", aiffFile(true, {iffChunk("COMM", aifcCommon(1, 2, 16, 44100, "none")), ssnd}),
         "compressed AIFF (none) - re-save as PCM"},
        {"control bytes in the type", aiffFile(true, {iffChunk("COMM", aifcCommon(1, 2, 16, 44100, Bytes("\0\x1b\xff" "a", 4))), ssnd}),
         "compressed AIFF (???a) - re-save as PCM"},
        {"0-bit integers", aiffFile(false, {iffChunk("COMM", aiffCommon(1, 2, 0, 44100)), ssnd}),
         "unsupported sample size"},
        {"33-bit integers", aiffFile(false, {iffChunk("COMM", aiffCommon(1, 2, 33, 44100)), ssnd}),
         "unsupported sample size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure(c.file), c.message);
    }
}

TEST(AudioFileReader, FailureLeavesTheRecordAndSuccessLeavesTheMessage) {
    Sample sample;
    // Recognizable values that no parse of these files would produce, so a failure that clears or
    // partly fills the record is visible.
    sample.sample_rate = 12345;
    sample.left = {0.1f};
    sample.right = {0.2f};
    sample.length_ms = 7.0;
    std::string message = "before";
    const Bytes adpcm = withTag(2);
    // This tag is refused only after the header has been read, so the check covers a parse that
    // was already under way.
    EXPECT_FALSE(parseWav(adpcm.data(), adpcm.size(), sample, message));
    EXPECT_EQ(message, "unsupported WAV format 2 - re-save as PCM WAV");
    EXPECT_EQ(sample.sample_rate, 12345);
    EXPECT_EQ(sample.left, std::vector<float>{0.1f});
    EXPECT_EQ(sample.length_ms, 7.0);

    // The parser fills in the audio but must not reset fields it does not derive from the file,
    // such as the id and the peak.
    sample.id = "keep";
    sample.peak = 0.9f;
    message = "before";
    const Bytes ok = wavPcm(1, 1, 8000, 16, wavIntegers({16384}, 2));
    EXPECT_TRUE(parseWav(ok.data(), ok.size(), sample, message));
    EXPECT_EQ(message, "before");
    EXPECT_EQ(sample.id, "keep");
    EXPECT_EQ(sample.peak, 0.9f);
    EXPECT_EQ(sample.left, std::vector<float>{0.5f});

    // A null pointer is refused even with a size that is not zero, and the message is that of a
    // wrong header.
    EXPECT_FALSE(parseWav(nullptr, 100, sample, message));
    EXPECT_EQ(message, "not a RIFF/WAVE file");
}

TEST(AudioFileReader, ParsersDoNotSniffTheOtherFormat) {
    const Bytes aiff = kmtest::writeAiff({0.5f}, 1, 44100, 16, "NONE");
    const Bytes wav = wavPcm(1, 1, 44100, 16, wavIntegers({1}, 2));
    Sample s;
    std::string message;
    // Each parser takes its own container only. Choosing between them by the first bytes is left
    // to parseAudioBytes.
    EXPECT_FALSE(parseWav(aiff.data(), aiff.size(), s, message));
    EXPECT_EQ(message, "not a RIFF/WAVE file");
    EXPECT_FALSE(parseAiff(wav.data(), wav.size(), s, message));
    EXPECT_EQ(message, "not an AIFF file");
}

// Every prefix of a valid file is a truncated file: each gives the message of the first piece it
// lacks, or the frames it still holds, and nothing is read past its end.
TEST(AudioFileReader, WavTruncatedAtEveryOffset) {
    const Bytes fmt = riffChunk("fmt ", wavFormat(1, 2, 44100, 16));
    const Bytes junk = riffChunk("LIST", Bytes(5, 'j'));  // odd: a pad byte follows
    const Bytes data = riffChunk("data", wavIntegers({100, -100, 200, -200, 300, -300}, 2));
    const Bytes file = wavFile({junk, fmt, data});
    // The LIST chunk takes 8 + 5 + 1 = 14 bytes, so the fmt payload starts at 12 + 14 + 8 = 34.
    const std::size_t fmtData = 12 + junk.size() + 8;
    // 12 + 14 + 24 + 8 = 58, and the whole file has 70 bytes. Lengths up to 49 lack a complete fmt
    // chunk, and 50 to 57 lack a complete data header.
    const std::size_t dataStart = 12 + junk.size() + fmt.size() + 8;
    // Runs up to and including the full size, so the undamaged file is checked as well.
    for (std::size_t n = 0; n <= file.size(); ++n) {
        SCOPED_TRACE(n);
        const Bytes cut = file.substr(0, n);
        Sample s;
        std::string message;
        const bool ok = parseWav(cut.data(), n, s, message);
        if (n < 12) {
            EXPECT_EQ(message, "not a RIFF/WAVE file");
        } else if (n < fmtData + 16) {
            EXPECT_EQ(message, "no fmt chunk");
        } else if (n < dataStart) {
            EXPECT_EQ(message, "no data chunk");
        } else {
            ASSERT_TRUE(ok) << message;
            // Partial frames are dropped: at 65 bytes there are 7 bytes of audio, which is one
            // 4-byte frame.
            EXPECT_EQ(s.left.size(), (n - dataStart) / 4);
        }
        // Success begins as soon as the data header is complete, even with no audio behind it.
        EXPECT_EQ(ok, n >= dataStart);
        // The same bytes from a buffer of exactly their size.
        Sample exact;
        std::string again;
        // Below 12 bytes parseAudioBytes cannot recognize a container and gives a different
        // message from parseWav, so the two are compared only from there on.
        if (n >= 12) {
            EXPECT_EQ(parseExact(cut, exact, again), ok);
            EXPECT_EQ(again, message);
        }
    }
}

TEST(AudioFileReader, AiffTruncatedAtEveryOffset) {
    const Bytes file = kmtest::writeAiff({0.5f, -0.5f, 0.25f, -0.25f, 0.125f, -0.125f}, 2, 44100, 16, "sowt");
    // FVER (12 bytes), then COMM, then SSND.
    const std::size_t commData = 12 + 12 + 8;
    // The 18 fixed bytes of COMM are followed by the compression type and its name, 24 in all.
    const std::size_t commEnd = commData + 24;
    const std::size_t ssndData = commEnd + 8;
    // Starts at 12 because a shorter piece is not recognized as an AIFF file and gives another
    // message.
    for (std::size_t n = 12; n <= file.size(); ++n) {
        SCOPED_TRACE(n);
        Sample s;
        std::string message;
        const bool ok = parseExact(file.substr(0, n), s, message);
        // The fixed fields are enough for COMM to count. A cut inside the type that follows leads
        // to the missing sound data instead.
        if (n < commData + 18) {
            EXPECT_EQ(message, "bad AIFF format");
        } else if (n < ssndData + 8) {
            // SSND needs its 8 bytes of offset and block size before the audio, which therefore
            // starts at 56 + 8 + 8 = 72.
            EXPECT_EQ(message, "no sound data");
        } else {
            ASSERT_TRUE(ok) << message;
            EXPECT_EQ(s.left.size(), (n - ssndData - 8) / 4);
            if (!s.left.empty()) {
                // 0.5 is stored as the bytes 00 40. Read in big-endian order they would be 64 /
                // 32768, about 0.002.
                EXPECT_EQ(s.left[0], 0.5f);  // still little-endian: the type was read
            }
        }
    }
}

// Random damage to valid files: any outcome but a crash, an over-read or an unknown message.
TEST(AudioFileReader, DamagedFilesFailWithAKnownMessage) {
    // Integer and float samples in both containers, so the damage can reach the different header
    // and decoding paths.
    const Bytes seeds[] = {
        wavFile({riffChunk("fmt ", wavExtensibleFormat(1, 2, 44100, 24)), riffChunk("data", Bytes(60, '\x11'))}),
        wavPcm(3, 1, 48000, 64, floats64({0.5, 1e300, -0.25})),
        kmtest::writeAiff(kmtest::sine(100, 0.001, 44100), 1, 44100, 24, "sowt"),
        kmtest::writeAiff(kmtest::sine(100, 0.001, 44100), 2, 44100, 0, "fl64"),
    };
    // Messages with fixed text. The two that carry a format number or a compression type are
    // matched by their beginning further down.
    const std::vector<std::string> known = {"not a WAV or AIFF file", "not a RIFF/WAVE file", "no fmt chunk",
                                            "no data chunk", "compressed Ogg Vorbis data inside .wav - re-save as PCM WAV",
                                            "MP3 data inside .wav - re-save as PCM WAV", "bad format",
                                            "unsupported sample size", "not an AIFF file", "bad AIFF format",
                                            "no sound data", kBlockAlign};
    // A fixed seed makes the damage repeatable, so a failing round can be run again.
    Rng rng(20240611);
    for (const Bytes& seed : seeds) {
        for (int round = 0; round < 1500; ++round) {
            Bytes file = seed;
            // One to four bytes are overwritten. A position may come up twice, and a byte may get
            // the value it already had.
            const int changes = 1 + static_cast<int>(rng.index(4));
            for (int c = 0; c < changes; ++c) {
                file[rng.index(file.size())] = static_cast<char>(rng.index(256));
            }
            // Some files are also cut, anywhere from nothing left to full length, which combines
            // wrong header values with missing data.
            if (rng.chance(30)) file.resize(rng.index(file.size() + 1));
            Sample s;
            std::string message;
            if (parseExact(file, s, message)) {
                // Damage may still leave a readable file. What must then hold is that both sides
                // have the same length, the samples are finite and the rate is positive.
                EXPECT_EQ(s.left.size(), s.right.size());
                for (float v : s.left) ASSERT_TRUE(std::isfinite(v));
                for (float v : s.right) ASSERT_TRUE(std::isfinite(v));
                EXPECT_GT(s.sample_rate, 0);
            } else {
                const bool listed = std::find(known.begin(), known.end(), message) != known.end() ||
                                    message.starts_with("unsupported WAV format ") ||
                                    message.starts_with("compressed AIFF (");
                EXPECT_TRUE(listed) << message;
            }
        }
    }
}

// ---- files ------------------------------------------------------------------------------------

TEST(AudioFileReader, LowerExtension) {
    // Only ASCII letters are lowered, so the Ä stays as it is. A leading dot is part of the name
    // and not an extension, a dot in a folder name does not count, and a trailing dot gives just
    // the dot.
    const std::pair<const char*, const char*> cases[] = {
        {"a/b/Kick_1.WAV", ".wav"}, {"x.Wave", ".wave"}, {"x.AIFC", ".aifc"}, {"x.tar.AIF", ".aif"},
        {".wav", ""},               {"noext", ""},      {".", ""},            {"..", ""},
        {"dir.wav/name", ""},       {"x.", "."},        {"Ä.WÄV", ".wÄv"},
    };
    for (const auto& [path, ext] : cases) EXPECT_EQ(lowerExtension(path), ext) << path;
}

TEST(AudioFileReader, ReadsFilesByTheirExtension) {
    kmtest::TempDir dir;
    // Opposite signs in the two files show which content was read.
    const Bytes wav = wavPcm(1, 1, 44100, 16, wavIntegers({16384}, 2));
    const Bytes aiff = kmtest::writeAiff({-0.5f}, 1, 44100, 16, "NONE");
    kmtest::writeFile(dir / "Kick_1.WAV", wav);
    kmtest::writeFile(dir / "a.wave", wav);
    kmtest::writeFile(dir / "b.aif", aiff);
    kmtest::writeFile(dir / "c.AIFF", aiff);
    kmtest::writeFile(dir / "d.aifc", aiff);
    kmtest::writeFile(dir / "aiff-inside.wav", aiff);
    kmtest::writeFile(dir / "e.flac", wav);

    for (const char* name : {"Kick_1.WAV", "a.wave"}) {
        Sample s;
        std::string message;
        EXPECT_TRUE(readAudioFile(dir / name, s, message)) << name << ": " << message;
        EXPECT_EQ(s.left, std::vector<float>{0.5f});
    }
    for (const char* name : {"b.aif", "c.AIFF", "d.aifc"}) {
        Sample s;
        std::string message;
        EXPECT_TRUE(readAudioFile(dir / name, s, message)) << name << ": " << message;
        EXPECT_EQ(s.left, std::vector<float>{-0.5f});
    }
    // The extension decides and there is no second try: AIFF content in a .wav file is refused.
    // Under an unknown extension even valid WAV content is refused.
    const std::pair<const char*, const char*> failures[] = {
        {"aiff-inside.wav", "not a RIFF/WAVE file"},
        {"e.flac", "not a WAV or AIFF file"},
        {"missing.wav", "cannot open"},
    };
    for (const auto& [name, expected] : failures) {
        Sample s;
        std::string message;
        EXPECT_FALSE(readAudioFile(dir / name, s, message)) << name;
        EXPECT_EQ(message, expected) << name;
    }
    Sample s;
    std::string message;
    // The readers for one format ignore the extension and look at the content, so the same .flac
    // file fails as AIFF and succeeds as WAV.
    EXPECT_TRUE(readAiffFile(dir / "e.flac", s, message) == false && message == "not an AIFF file");
    EXPECT_TRUE(readWavFile(dir / "e.flac", s, message)) << message;
}

TEST(AudioFileReader, FoldersAndFifosAreNotOpened) {
    kmtest::TempDir dir;
    std::filesystem::create_directory(dir / "folder.wav");
    // Opening a FIFO for reading normally waits for a writer. There is none here, so a reader that
    // opened it that way would hang the test.
    ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
    for (const char* name : {"folder.wav", "pipe.wav"}) {
        Sample s;
        std::string message;
        EXPECT_FALSE(readAudioFile(dir / name, s, message));  // a FIFO must not block
        EXPECT_EQ(message, "cannot open") << name;
    }
}

// The length comes from the header, so a huge file is refused without reading its audio.
TEST(AudioFileReader, LengthIsKnownBeforeDecoding) {
    kmtest::TempDir dir;
    const std::filesystem::path huge = dir / "huge.wav";
    // Only the fmt chunk goes through the helper. The data header is added by hand so that its
    // size can be far larger than the file.
    Bytes header = wavFile({riffChunk("fmt ", wavFormat(1, 2, 44100, 16))});
    header += "data";
    kmtest::appendLe32(header, 0xFFFFFFF0u);
    kmtest::writeFile(huge, header);
    // 2^30 bytes at 4 bytes a frame are 268,435,456 frames, about 101 minutes at 44100 Hz. The
    // header claims almost 4 GiB, so the expected count follows the bytes present and not the
    // claim.
    const std::uint64_t dataBytes = 1ull << 30;
    std::filesystem::resize_file(huge, header.size() + dataBytes);  // sparse

    AudioFileInfo info;
    std::string message;
    ASSERT_TRUE(probeAudioFile(huge, info, message)) << message;
    EXPECT_EQ(info.frames, dataBytes / 4);
    EXPECT_EQ(info.sample_rate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_DOUBLE_EQ(info.length_ms, static_cast<double>(dataBytes / 4) * 1000.0 / 44100.0);

    Sample s;
    s.id = "untouched";
    // Over the limit the header fields are filled in but the samples stay empty, so a caller can
    // still tell the format of the refused file.
    EXPECT_EQ(readAudioFileWithin(huge, 60000.0, s, message), AudioReadResult::too_long);
    EXPECT_EQ(message, "too long");
    EXPECT_TRUE(s.left.empty());
    EXPECT_EQ(s.sample_rate, 44100);

    // Exactly at the bound is read.
    const Bytes second = wavPcm(1, 1, 1000, 8, Bytes(1000, '\x80'));
    // 1000 frames at 1000 Hz last exactly 1000 ms. The limit is inclusive, and 999.9 ms is already
    // too little.
    EXPECT_EQ(parseAudioBytesWithin(second.data(), second.size(), 1000.0, s, message), AudioReadResult::ok);
    EXPECT_EQ(s.left.size(), 1000u);
    EXPECT_EQ(parseAudioBytesWithin(second.data(), second.size(), 999.9, s, message), AudioReadResult::too_long);
    // Unreadable content is reported as failed, not as too long, so callers can tell the two
    // apart.
    EXPECT_EQ(parseAudioBytesWithin("junk", 4, 999.9, s, message), AudioReadResult::failed);
    EXPECT_EQ(message, "not a WAV or AIFF file");

    // Probing bytes in memory gives the same frame count as decoding them.
    ASSERT_TRUE(probeAudioBytes(second.data(), second.size(), info, message));
    EXPECT_EQ(info.frames, 1000u);
    EXPECT_EQ(info.bits, 8);
}

}  // namespace
}  // namespace km
