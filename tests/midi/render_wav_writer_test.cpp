/*
 * Checks the 24-bit stereo WAV writer by the files it leaves on disk, along with its rounding rule
 * and the render size limit. The header and sample tests share a helper that writes a buffer to a
 * temporary folder and returns the file as a string. They expect a 44-byte header, then 6 bytes a
 * frame, left sample first and low byte first. The other tests cover failing and existing paths,
 * let sox read a result as an independent check, and work out render lengths without writing a
 * file.
 */
#include "midi/render_wav_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/audio_fixtures.h"
#include "support/files.h"
#include "support/outside_tools.h"
#include "support/temp_dir.h"

namespace km {
namespace {

std::string renderWavBytes(const StereoBuffer& audio, int rate) {
    kmtest::TempDir dir;
    // The error text starts with a marker, so a successful write is also shown to leave the
    // caller's string alone.
    std::string error = "untouched";
    EXPECT_TRUE(writeWavFile(dir / "out.wav", rate, audio, &error)) << error;
    EXPECT_EQ(error, "untouched");
    return kmtest::readFile(dir / "out.wav");
}

TEST(RenderWavWriter, HeaderAndSizes) {
    struct Case {
        std::size_t frames;
        int rate;
        std::size_t fileBytes;
    };
    // Sizes are 44 + 6 * frames: 3 frames give 62 bytes, and an empty buffer still gives a
    // complete header.
    for (const Case& c : {Case{0, 48000, 44}, Case{48000, 48000, 288044}, Case{3, 44100, 62}}) {
        StereoBuffer audio{std::vector<float>(c.frames, 0.1f), std::vector<float>(c.frames, -0.1f)};
        const std::string b = renderWavBytes(audio, c.rate);
        ASSERT_EQ(b.size(), c.fileBytes);
        EXPECT_EQ(b.substr(0, 4) + b.substr(8, 8) + b.substr(36, 4), "RIFFWAVEfmt data");
        // The RIFF size leaves out the tag and the size field itself, 8 bytes.
        EXPECT_EQ(kmtest::le32At(b, 4), c.fileBytes - 8);
        EXPECT_EQ(kmtest::le32At(b, 16), 16u);
        // Two 16-bit fields are read as one 32-bit value here and at offset 32, the first in the
        // low half.
        EXPECT_EQ(kmtest::le32At(b, 20), 1u | 2u << 16);     // PCM, two channels
        EXPECT_EQ(kmtest::le32At(b, 24), static_cast<std::uint32_t>(c.rate));
        EXPECT_EQ(kmtest::le32At(b, 28), static_cast<std::uint32_t>(c.rate) * 6);
        EXPECT_EQ(kmtest::le32At(b, 32), 6u | 24u << 16);    // bytes per frame, bits
        EXPECT_EQ(kmtest::le32At(b, 40), c.frames * 6);
    }
}

TEST(RenderWavWriter, SampleEncoding) {
    struct Case {
        float value;
        std::string bytes;
    };
    // Values are clipped to +-1 and scaled by 8388607: -1 becomes 0x800001, stored as 01 00 80,
    // and 0.5 becomes 4194303.5, rounded to 0x400000. Strings with a zero byte need an explicit
    // length, or they would end at it.
    const std::vector<Case> cases = {
        {1.5f, "\xFF\xFF\x7F"}, {-7.0f, std::string("\x01\x00\x80", 3)}, {1.0f, "\xFF\xFF\x7F"},
        {-1.0f, std::string("\x01\x00\x80", 3)}, {0.5f, std::string("\x00\x00\x40", 3)},
        {-0.5f, std::string("\x00\x00\xC0", 3)}, {0.0f, std::string(3, '\0')},
    };
    StereoBuffer audio;
    for (const Case& c : cases) {
        audio.left.push_back(c.value);
        audio.right.push_back(-c.value);
    }
    const std::string b = renderWavBytes(audio, 48000);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(b.substr(44 + 6 * i, 3), cases[i].bytes) << cases[i].value;
    }
    EXPECT_EQ(b.substr(44 + 3, 3), std::string("\x01\x00\x80", 3)) << "the right side is the second sample of a frame";
}

TEST(RenderWavWriter, HalvesRoundToEven) {
    // A float sample scales to a half only at +-0.5 (4194303.5, even either way), so the rule is
    // shown on the scaled values themselves; imported sounds round the same halves away from zero.
    struct Row {
        double scaled;
        std::int32_t render, sound;
    };
    // 3.5 gives 4 under both rules, since 4 is even and also the neighbour farther from zero; only
    // 2.5 and -2.5 tell the rules apart.
    for (const Row row : {Row{2.5, 2, 3}, Row{3.5, 4, 4}, Row{-2.5, -2, -3}, Row{4194303.5, 4194304, 4194304},
                          Row{2.4, 2, 2}, Row{2.6, 3, 3}, Row{-8388607.0, -8388607, -8388607}}) {
        EXPECT_EQ(roundScaledSample(row.scaled, kRenderWavRounding), row.render) << row.scaled;
        EXPECT_EQ(roundScaledSample(row.scaled, WavRounding::HalvesAwayFromZero), row.sound) << row.scaled;
    }
}

TEST(RenderWavWriter, FailuresNameThePathAndLeaveNothing) {
    kmtest::TempDir dir;
    const StereoBuffer audio{{0.25f, 0.5f}, {0.25f, 0.5f}};
    std::string error;
    const std::filesystem::path missing = dir / "no such folder" / "mix.wav";
    EXPECT_FALSE(writeWavFile(missing, 48000, audio, &error));
    EXPECT_EQ(error, "cannot write " + missing.string());
    EXPECT_FALSE(writeWavFile(missing, 48000, audio, nullptr));

    std::filesystem::create_directory(dir / "a folder.wav");
    EXPECT_FALSE(writeWavFile(dir / "a folder.wav", 48000, audio, &error));
    EXPECT_EQ(error.rfind("cannot write " + (dir / "a folder.wav").string(), 0), 0u) << error;
    EXPECT_FALSE(writeWavFile(dir / "rate.wav", 0, audio, &error));
    // The one entry is the folder made above, so the refused rate of 0 left nothing either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no file and no temporary left";

    // The old file is longer than the new one, so leftover bytes would show in the size.
    kmtest::writeFile(dir / "old.wav", std::string(1000, 'x'));
    ASSERT_TRUE(writeWavFile(dir / "old.wav", 48000, audio, &error));
    EXPECT_EQ(std::filesystem::file_size(dir / "old.wav"), 44u + 12u);
}

TEST(RenderWavWriter, SoxReadsTheRateAndLength) {
    kmtest::TempDir dir;
    StereoBuffer audio{std::vector<float>(44100 + 7), std::vector<float>(44100 + 7)};
    for (std::size_t i = 0; i < audio.left.size(); ++i) audio.left[i] = static_cast<float>(i % 100) / 100.0f;
    std::string error;
    ASSERT_TRUE(writeWavFile(dir / "render.wav", 44100, audio, &error)) << error;
    ASSERT_TRUE(kmtest::soxInstalled()) << "sox is not installed (scripts/deps --tests installs it)";
    EXPECT_TRUE(kmtest::soxSeesStereo24(dir / "render.wav", 44100, 44107));
}

TEST(RenderWavWriter, RenderSizesAreCheckedBeforeAnyBufferIsMade) {
    Loop loop;
    loop.bars = 2;
    loop.steps_per_bar = 16;
    loop.bpm = 120.0f;
    EXPECT_EQ(offlineRenderFrames(loop, 48000), 192000u);
    // 32 steps take 8 beats, or 480 / 124 s; times 48000 that is 185806.45, brought to whole
    // frames.
    loop.bpm = 124.0f;
    EXPECT_EQ(offlineRenderFrames(loop, 48000), 185806u);
    std::string message;
    EXPECT_TRUE(checkOfflineRenderSize(loop, 48000, message));

    struct Case {
        float bpm;
        int rate, parts;
        bool fits;
    };
    // At 1 bpm and 192000 Hz the loop has 92160000 frames; that passes with no parts and fails
    // with 12, so the number of tracks counts towards the limit.
    for (const Case& c : {Case{124.0f, 48000, 40, true}, Case{0.01f, 48000, 0, false}, Case{1.0f, 192000, 0, true},
                          Case{1.0f, 192000, 12, false}, Case{0.05f, 192000, 0, false}}) {
        Loop big = loop;
        big.bpm = c.bpm;
        big.tracks.resize(static_cast<std::size_t>(c.parts));
        message.clear();
        EXPECT_EQ(checkOfflineRenderSize(big, c.rate, message), c.fits) << c.bpm << " bpm, " << c.parts << " parts";
        EXPECT_EQ(message.empty(), c.fits) << message;
    }
}

}  // namespace
}  // namespace km
