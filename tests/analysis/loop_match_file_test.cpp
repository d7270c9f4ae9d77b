/*
 * Checks that a loop file on disk is read and analysed, or refused with a text that says why. The
 * disk tests each make a temporary folder, write generated audio or junk bytes into it and pass
 * the path to the matcher with a lowest and a highest tempo. Good files must yield the tempo they
 * were rendered at; bad ones must come back not ok, with zero tempo and no groove. The last test
 * only splits path strings.
 */
#include "analysis/loop_match_file.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "catalog/wav_writer.h"
#include "support/audio_fixtures.h"
#include "support/drum_loop_audio.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

// An 8-bit mono WAV of `seconds` at `rate` with a click every quarter second.
std::string clickWavBytes(double seconds, std::uint32_t rate) {
    std::vector<std::int32_t> values(static_cast<std::size_t>(seconds * rate), 0);
    // The step is rate / 4, so a rate below 4 would never advance. Two seconds at 8000 Hz give
    // 16000 samples with eight clicks, at 0, 2000, 4000 and so on.
    for (std::size_t i = 0; i < values.size(); i += rate / 4) values[i] = 100;
    return kmtest::wavPcm(1, 1, rate, 8, kmtest::wavIntegers(values, 1));
}

TEST(LoopMatchFile, ReadsAndAnalysesWavAndAiff) {
    const kmtest::TempDir dir;
    const km::Sample loop = kmtest::renderDrumLoop(kmtest::houseLoop(124.0, 2, 0.58));
    std::string message;
    const std::filesystem::path wav = dir / "Groove 124 BPM.WAV";
    ASSERT_TRUE(km::writeWav24(wav, loop, message)) << message;
    // The range holds 124 but neither its half, 62, nor its double, 248.
    km::LoopAnalysis r = km::matchLoopFile(wav.string(), 110.0f, 135.0f);
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.bpm, 124.0f);
    EXPECT_EQ(r.bars, 2);
    EXPECT_NEAR(r.swing, 0.58f, 0.011f);
    EXPECT_EQ(r.grooveMs.size(), 16u);

    std::vector<float> interleaved;
    for (std::size_t i = 0; i < loop.left.size(); ++i) {
        interleaved.push_back(loop.left[i]);
        interleaved.push_back(loop.right[i]);
    }
    const std::filesystem::path aiff = dir / "groove.aif";
    kmtest::writeFile(aiff, kmtest::writeAiff(interleaved, 2, 44100.0, 16, "NONE"));
    const km::LoopAnalysis a = km::matchLoopFile(aiff.string(), 110.0f, 135.0f);
    ASSERT_TRUE(a.ok) << a.text;
    EXPECT_EQ(a.bpm, 124.0f);
}

TEST(LoopMatchFile, RefusalsSayWhy) {
    const kmtest::TempDir dir;
    // Returns the path, so the table below can create each file in the same expression that names
    // it.
    const auto write = [&](const std::string& name, const std::string& bytes) {
        kmtest::writeFile(dir / name, bytes);
        return (dir / name).string();
    };
    // Over 200 MiB: refused from its size alone (a sparse file costs no disk).
    const std::string huge = write("huge.wav", clickWavBytes(2.0, 8000));
    std::filesystem::resize_file(huge, km::kMatchLoopMaxBytes + 1);
    const std::string missing = (dir / "gone.wav").string();

    struct Case {
        std::string path;
        std::string text;
    };
    // Each file is meant to fail for one reason. The long one uses 1000 Hz, the lowest rate
    // accepted, so 121 seconds take only 121000 samples; the silent one is 32000 bytes of 16-bit
    // mono at 8000 Hz, 2 seconds, so it is not too short.
    const Case cases[] = {
        {huge, "That file is too large to read as a loop."},
        {missing, "Could not read that file: the file does not exist"},
        {write("notes.txt", "hello"), "Could not read that file: not a WAV or AIFF file"},
        {write("broken.wav", "RIFX0000WAVEjunk"), "Could not read that file: not a WAV or AIFF file"},
        {write("cut.wav", "RIFF0000WAVEjunk"), "Could not read that file: no fmt chunk"},
        {write("short.wav", clickWavBytes(0.5, 8000)), "Too short for a loop (under a second)"},
        {write("long.wav", clickWavBytes(121.0, 1000)), "Too long: drop a loop of up to two minutes"},
        {write("slow.wav", clickWavBytes(2.0, 500)),
         "Could not read that file: sample rate 500 Hz is outside 1000..768000 Hz"},
        {write("silent.wav", kmtest::wavPcm(1, 1, 8000, 16, std::string(32000, '\0'))),
         "No clear hits found in this file"},
        {dir.path().string(), "Could not read that file: not a file"},
    };
    for (const Case& c : cases) {
        const km::LoopAnalysis r = km::matchLoopFile(c.path, 60.0f, 200.0f);
        EXPECT_FALSE(r.ok) << c.path;
        EXPECT_EQ(r.text, c.text) << c.path;
        EXPECT_EQ(r.bpm, 0.0f) << c.path;
        EXPECT_TRUE(r.grooveMs.empty()) << c.path;
    }
    // Exactly the largest size is read (and here found not to be audio).
    const std::string edge = write("edge.wav", "");
    std::filesystem::resize_file(edge, km::kMatchLoopMaxBytes);
    EXPECT_NE(km::matchLoopFile(edge, 60.0f, 200.0f).text, "That file is too large to read as a loop.");
}

TEST(LoopMatchFile, FileNameIsTheLastComponent) {
    // Both slash kinds separate on every platform, and the last of either counts. A path ending in
    // a slash gives an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Loops\\Funk 96bpm.wav", "Funk 96bpm.wav"}, {"/home/u/a/b.aif", "b.aif"},
        {"plain.wav", "plain.wav"}, {"mixed/dir\\x.wav", "x.wav"}, {"folder/", ""}, {"", ""},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(km::loopFileName(path), name) << path;
}

}  // namespace
