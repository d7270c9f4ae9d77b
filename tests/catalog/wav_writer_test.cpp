/*
 * Checks the stereo 24-bit WAV writer byte by byte, then by reading its files back, and last by
 * how it behaves when writing fails. Most tests build a sound with stereo() and either inspect the
 * bytes that written() returns or call writeWav24 directly in a temporary folder. The offsets used
 * throughout follow from a 44-byte header and 6 bytes per frame, left value before right. A failed
 * write must return false with a message and leave the folder as it was.
 */
#include "catalog/wav_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "catalog/audio_file_reader.h"
#include "support/audio_fixtures.h"
#include "support/outside_tools.h"
#include "support/temp_dir.h"

namespace km {
namespace {

using kmtest::le16At;
using kmtest::le32At;

// Joins three little-endian bytes and extends the sign. Moving the value up 8 bits puts its top
// bit in the sign position, and the shift back down copies it: bytes 01 00 80 give 0x800001, then
// 0x80000100, then -8388607. The unsigned char casts matter, because a negative char would spill
// ones into the higher bytes.
std::int32_t int24At(const std::string& b, std::size_t at) {
    const std::uint32_t u = static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
                            static_cast<unsigned char>(b[at + 2]) << 16;
    return static_cast<std::int32_t>(u << 8) >> 8;
}

Sample stereo(std::vector<float> left, std::vector<float> right, int rate = 44100) {
    Sample s;
    s.sample_rate = rate;
    s.left = std::move(left);
    s.right = std::move(right);
    return s;
}

// Writes the sound and returns the file's bytes. The preset message shows that a successful write
// leaves it alone. The checks are EXPECT because GoogleTest's ASSERT macros need a function
// returning void.
std::string written(const Sample& s) {
    kmtest::TempDir dir;
    std::string message = "untouched";
    EXPECT_TRUE(writeWav24(dir / "out.wav", s, message)) << message;
    EXPECT_EQ(message, "untouched");
    return kmtest::readFile(dir / "out.wav");
}

TEST(WavWriter, HeaderOfAnEmptySound) {
    const std::string b = written(stereo({}, {}));
    // Fatal on purpose, since the checks below index into these 44 bytes.
    ASSERT_EQ(b.size(), 44u);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own field and the four bytes before it: 44 - 8 = 36.
    EXPECT_EQ(le32At(b, 4), 36u);
    EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32At(b, 16), 16u);
    EXPECT_EQ(le16At(b, 20), 1u);
    EXPECT_EQ(le16At(b, 22), 2u);
    EXPECT_EQ(le32At(b, 24), 44100u);
    EXPECT_EQ(le32At(b, 28), 44100u * 6);
    EXPECT_EQ(le16At(b, 32), 6u);
    EXPECT_EQ(le16At(b, 34), 24u);
    EXPECT_EQ(b.substr(36, 4), "data");
    EXPECT_EQ(le32At(b, 40), 0u);
}

TEST(WavWriter, RateAndSizesFollowTheSound) {
    Sample s = stereo(std::vector<float>(100, 0.0f), std::vector<float>(100, 0.0f), 48000);
    s.channels = 1;  // the file is stereo 24-bit whatever the record says
    s.bits = 8;
    s.is_float = true;
    const std::string b = written(s);
    // 100 frames of 6 bytes make 600 data bytes, hence 636 for the RIFF size and 48000 * 6 =
    // 288000 bytes per second.
    ASSERT_EQ(b.size(), 44u + 600);
    EXPECT_EQ(le32At(b, 4), 636u);
    EXPECT_EQ(le32At(b, 24), 48000u);
    EXPECT_EQ(le32At(b, 28), 288000u);
    EXPECT_EQ(le16At(b, 22), 2u);
    EXPECT_EQ(le16At(b, 34), 24u);
    EXPECT_EQ(le32At(b, 40), 600u);
}

TEST(WavWriter, SampleValuesToIntegers) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Values are scaled by 8388607, rounded with halves going away from zero, and clamped, with
    // NaN written as 0. So 0.5 gives 4194303.5 and becomes 4194304, while 0x1p-24 gives just under
    // 0.5 and becomes 0.
    const std::pair<float, std::int32_t> cases[] = {
        {0.0f, 0},        {0.5f, 4194304},    {-0.5f, -4194304},   {1.0f, 8388607},   {-1.0f, -8388607},
        {1.5f, 8388607},  {-7.0f, -8388607},  {nan, 0},            {inf, 8388607},    {-inf, -8388607},
        {0x1p-24f, 0},    {0x1p-23f, 1},      {-0x1p-23f, -1},     {0.25f, 2097152},
    };
    std::vector<float> left, right;
    for (const auto& c : cases) {
        left.push_back(c.first);
        // The right channel holds the negated value, so each frame also checks that rounding and
        // clamping are symmetric around zero.
        right.push_back(-c.first);
    }
    const std::string b = written(stereo(left, right));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(int24At(b, 44 + 6 * i), cases[i].second) << cases[i].first;
        const std::int32_t mirrored = std::isnan(cases[i].first) ? 0 : -cases[i].second;
        EXPECT_EQ(int24At(b, 44 + 6 * i + 3), mirrored) << -cases[i].first;
    }
    // -1.0 is -8388607: bytes 01 00 80, never -8388608.
    EXPECT_EQ(b.substr(44 + 6 * 4, 3), std::string("\x01\x00\x80", 3));
}

TEST(WavWriter, MonoSoundsHoldTheSameValueTwice) {
    const std::vector<float> audio = {0.25f, -0.125f};
    const std::string b = written(stereo(audio, audio));
    EXPECT_EQ(b.substr(44, 3), b.substr(47, 3));
    EXPECT_EQ(b.substr(50, 3), b.substr(53, 3));
}

// What is written reads back as exactly the integers written, over the whole 24-bit range.
TEST(WavWriter, ReadsBackBitExactly) {
    std::vector<float> left = kmtest::drumHit(44100, 0.005, 0.2, 90, 3);
    std::vector<float> right = kmtest::sine(3000, 0.205, 44100, 0.999f);
    // The loop below indexes both channels by the left one's length, so they must be equally long.
    right.resize(left.size());
    // Two frames are set to full scale so that both ends of the integer range are covered.
    left[10] = 1.0f;
    left[11] = -1.0f;
    const Sample source = stereo(left, right);

    kmtest::TempDir dir;
    std::string message;
    ASSERT_TRUE(writeWav24(dir / "hit.wav", source, message));
    Sample back;
    ASSERT_TRUE(readAudioFile(dir / "hit.wav", back, message)) << message;
    EXPECT_EQ(back.sample_rate, 44100);
    EXPECT_EQ(back.channels, 2);
    EXPECT_EQ(back.bits, 24);
    EXPECT_FALSE(back.is_float);
    ASSERT_EQ(back.left.size(), left.size());
    for (std::size_t i = 0; i < left.size(); ++i) {
        // The writer scales by 8388607 but the reader divides by 8388608, so 1.0 comes back as
        // 8388607 / 8388608. Integers of this size fit a float exactly, which is why plain
        // equality works.
        ASSERT_EQ(back.left[i], static_cast<float>(std::round(left[i] * 8388607.0)) * 0x1p-23f) << i;
        ASSERT_EQ(back.right[i], static_cast<float>(std::round(right[i] * 8388607.0)) * 0x1p-23f) << i;
    }
    // Writing what was read gives the same bytes for values below half scale, where the
    // 8388607 / 8388608 scales round back to the same integer.
    Sample quiet = stereo(std::vector<float>(left.size()), std::vector<float>(left.size()));
    // Rewriting an integer n shifts it by n / 8388608 before rounding. Up to half scale that stays
    // below 0.5 and n survives; at 8388607 it is almost 1 and n would drop by one.
    for (std::size_t i = 0; i < left.size(); ++i) quiet.left[i] = quiet.right[i] = back.left[i] * 0.5f;
    ASSERT_TRUE(writeWav24(dir / "quiet.wav", quiet, message));
    Sample quietBack;
    ASSERT_TRUE(readAudioFile(dir / "quiet.wav", quietBack, message));
    ASSERT_TRUE(writeWav24(dir / "again.wav", quietBack, message));
    EXPECT_EQ(kmtest::readFile(dir / "again.wav"), kmtest::readFile(dir / "quiet.wav"));
}

TEST(WavWriter, SoxAcceptsTheFile) {
    kmtest::TempDir dir;
    std::string message;
    ASSERT_TRUE(writeWav24(dir / "sine.wav", stereo(kmtest::sine(440, 0.5, 48000), kmtest::sine(660, 0.5, 48000), 48000),
                           message));
    // A missing sox fails the test instead of skipping it, so this check cannot go unnoticed. The
    // 24000 below is 0.5 seconds at 48000.
    ASSERT_TRUE(kmtest::soxInstalled()) << "sox is not installed (scripts/deps --tests installs it)";
    EXPECT_TRUE(kmtest::soxSeesStereo24(dir / "sine.wav", 48000, 24000));
}

TEST(WavWriter, OverwritesAnExistingFile) {
    kmtest::TempDir dir;
    kmtest::writeFile(dir / "a.wav", std::string(5000, 'x'));
    std::string message;
    ASSERT_TRUE(writeWav24(dir / "a.wav", stereo({0.5f}, {0.5f}), message));
    // One frame makes 44 + 6 = 50 bytes, so nothing of the longer old file remains.
    EXPECT_EQ(std::filesystem::file_size(dir / "a.wav"), 50u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temporary left
}

// The writer does not create missing parent folders, and its message differs from the one for a
// write that fails midway.
TEST(WavWriter, MissingFolderCannotBeWritten) {
    kmtest::TempDir dir;
    std::string message;
    EXPECT_FALSE(writeWav24(dir / "no" / "such" / "x.wav", stereo({0.0f}, {0.0f}), message));
    EXPECT_EQ(message, "cannot write");
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

// A full disk, simulated by a file-size limit: the failure is reported, no partial file is left
// and an older file of that name keeps its content.
TEST(WavWriter, FullDiskLeavesNoPartialFile) {
    kmtest::TempDir dir;
    kmtest::writeFile(dir / "old.wav", "old content");
    const std::vector<float> audio(100000, 0.25f);  // 600 kB of data

    std::string newMessage, oldMessage;
    // Both flags start as true, so the false expected below can only come from the calls
    // themselves.
    bool newOk = true, oldOk = true;
    // 600000 bytes of data against a limit of 65536 makes each write fail partway, after the file
    // could be opened.
    ASSERT_TRUE(kmtest::withFileSizeLimit(64 * 1024, [&] {
        newOk = writeWav24(dir / "new.wav", stereo(audio, audio), newMessage);
        oldOk = writeWav24(dir / "old.wav", stereo(audio, audio), oldMessage);
    }));

    EXPECT_FALSE(newOk);
    EXPECT_EQ(newMessage, "write failed");
    EXPECT_FALSE(oldOk);
    EXPECT_EQ(oldMessage, "write failed");
    EXPECT_FALSE(std::filesystem::exists(dir / "new.wav"));
    EXPECT_EQ(kmtest::readFile(dir / "old.wav"), "old content");
    // The one entry left is old.wav, so no temporary file stays behind either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(WavWriter, SoundsTooLongForTheSizeFieldsAreRefused) {
    // (2^32 - 1 - 36) / 6 frames is the last length whose RIFF size, data + 36, fits in 32 bits.
    const std::uint64_t longest = 715827876;
    ASSERT_TRUE(wav24DataBytes(longest));
    EXPECT_EQ(*wav24DataBytes(longest) + 36ull, 0xFFFFFFFFull - 3);
    EXPECT_FALSE(wav24DataBytes(longest + 1));
    // This count becomes 0 if cut to 32 bits, so it catches a length check done in too narrow a
    // type.
    EXPECT_FALSE(wav24DataBytes(1ull << 40));
    // Zero frames is a valid length with a size of 0, not a refusal.
    EXPECT_EQ(*wav24DataBytes(0), 0u);
}

}  // namespace
}  // namespace km
