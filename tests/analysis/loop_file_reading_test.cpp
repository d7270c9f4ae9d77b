#include "analysis/loop_file_reading.h"
#include "analysis/loop_kit_pass.h"
#include "analysis/loop_match_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "catalog/wav_writer.h"
#include "support/audio_fixtures.h"
#include "support/loop_kit_fixtures.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

fs::path writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    return file;
}

km::LoopKitResult readLoop(const fs::path& file, const km::LoopKitOptions& options = {}, km::Sample* audio = nullptr) {
    km::LoopKitResult result;
    result.sounds.resize(1);
    return km::readLoopFile(result, file, kmtest::loopKitReference(), options, audio);
}

TEST(LoopFileReading, RefusalsFromTheFileAlone) {
    kmtest::TempDir dir("km-loop-file");
    const std::string text = "this is a text file, not audio";
    // A file is taken by its content, whatever its name says.
    for (const char* name : {"loop.mp3", "loop", "loop.wav.bak", "loop.WAV", "loop.Wave", "loop.AIFF", "loop.aifc"}) {
        const fs::path file = writeBytes(dir.path() / name, text);
        km::Sample audio;
        audio.sample_rate = 1234;
        const km::LoopKitResult r = readLoop(file, {}, &audio);
        EXPECT_FALSE(r.ok) << name;
        EXPECT_EQ(r.message, "Loop to kit reads WAV and AIFF files") << name;
        EXPECT_TRUE(r.sounds.empty());
        EXPECT_EQ(audio.sample_rate, 1234) << name;  // untouched
    }
    EXPECT_EQ(readLoop(dir.path() / "missing.wav").message, "Could not read that file");
    EXPECT_EQ(readLoop(dir.path()).message, "Could not read that file");  // a folder
    EXPECT_TRUE(readLoop(writeBytes(dir.path() / "broken.wav", "RIFF0000WAVEjunk")).message.starts_with(
        "Could not read that file: "));
}

TEST(LoopFileReading, SizeIsCheckedBeforeOpening) {
    kmtest::TempDir dir("km-loop-size");
    km::LoopKitOptions options;
    options.maxFileBytes = 1000;
    const fs::path exact = writeBytes(dir.path() / "exact.wav", std::string(1000, 'x'));
    const fs::path over = writeBytes(dir.path() / "over.wav", std::string(1001, 'x'));
    EXPECT_EQ(readLoop(exact, options).message, "Loop to kit reads WAV and AIFF files");
    EXPECT_EQ(readLoop(over, options).message, "That file is too large for a loop (over 64 MB)");
}

// The rate comes from the header: a file whose data is cut off after its header is refused for
// its rate, which a decoding reader would have refused as unreadable first.
TEST(LoopFileReading, RateFromTheHeaderBeforeDecoding) {
    kmtest::TempDir dir("km-loop-rate");
    for (const int rate : {768000, 7999}) {
        std::string bytes = kmtest::wavPcm(1, 2, rate, 16, std::string(4000, '\0'));
        bytes.resize(200);
        km::Sample audio;
        const km::LoopKitResult r = readLoop(writeBytes(dir.path() / "rate.wav", bytes), {}, &audio);
        EXPECT_EQ(r.message, "Unsupported sample rate") << rate;
        EXPECT_TRUE(audio.left.empty());
    }
}

TEST(LoopFileReading, TooLongFromTheHeaderBeforeDecoding) {
    kmtest::TempDir dir("km-loop-long");
    // 61 s of 8-bit mono at 8 kHz: a small file whose header says it is too long.
    const std::string data(8000 * 61, static_cast<char>(128));
    const fs::path file = writeBytes(dir.path() / "long.wav", kmtest::wavPcm(1, 1, 8000, 8, data));
    km::Sample audio;
    const km::LoopKitResult r = readLoop(file, {}, &audio);
    EXPECT_EQ(r.message, "Too long: Loop to kit takes loops of up to 60 seconds (8 bars)");
    EXPECT_TRUE(audio.left.empty());
}

// The same loop with a header that cannot describe its samples (7 bits, a block align of 0) is
// refused with the reader's reason, never read as 8-bit noise full of hits.
TEST(LoopFileReading, ReadsAWavLoopAndHandsItsAudioOverOnlyWhenItsHeaderDescribesIt) {
    kmtest::TempDir dir("km-loop-wav");
    const km::Sample loop = kmtest::renderPattern(kmtest::kickSnareHatPattern(2, 120.0));
    const fs::path file = dir.path() / "Drums 120 BPM.wav";
    std::string message;
    ASSERT_TRUE(km::writeWav24(file, loop, message)) << message;
    km::Sample audio;
    km::LoopKitResult r = readLoop(file, {}, &audio);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_NEAR(r.tempoBpm, 120.0f, 0.05f);
    EXPECT_EQ(r.bars, 2);
    EXPECT_EQ(audio.left.size(), loop.left.size());

    std::fstream header(file, std::ios::binary | std::ios::in | std::ios::out);
    header.seekp(32);  // the fmt chunk's block align, then its bits a sample
    header.write("\0\0\7\0", 4);
    header.close();
    audio = km::Sample{};
    r = readLoop(file, {}, &audio);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Could not read that file: bad format: the block align cannot hold the samples");
    EXPECT_TRUE(r.hits.empty());
    EXPECT_TRUE(audio.left.empty());
}

// A loop whose frames are padded past their samples (a block align larger than they need) is
// read at its own length by both jobs: 2 bars at 120 BPM, not twice as long with noise between.
TEST(LoopFileReading, PaddedFramesAreReadAtTheirLengthByBothJobs) {
    kmtest::TempDir dir("km-loop-padded");
    const km::Sample loop = kmtest::renderPattern(kmtest::kickSnareHatPattern(2, 120.0));
    const auto integers = [&](int bits, bool stereo) {
        const double full = std::ldexp(1.0, bits - 1) - 1.0;
        std::vector<std::int32_t> out;
        for (std::size_t i = 0; i < loop.left.size(); ++i) {
            out.push_back(static_cast<std::int32_t>(std::lround(std::clamp(loop.left[i], -1.0f, 1.0f) * full)));
            if (stereo) out.push_back(static_cast<std::int32_t>(std::lround(std::clamp(loop.right[i], -1.0f, 1.0f) * full)));
        }
        return out;
    };
    const auto rate = static_cast<std::uint32_t>(loop.sample_rate);
    const struct {
        const char* name;
        kmtest::Bytes file;
    } cases[] = {
        {"16-bit stereo in 8-byte blocks", kmtest::wavPaddedPcm(2, rate, 16, 8, integers(16, true))},
        {"24-bit mono in 4-byte blocks", kmtest::wavPaddedPcm(1, rate, 24, 4, integers(24, false))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = writeBytes(dir.path() / "Drums.wav", c.file);
        km::Sample audio;
        const km::LoopKitResult kit = readLoop(file, {}, &audio);
        ASSERT_TRUE(kit.ok) << kit.message;
        EXPECT_NEAR(kit.tempoBpm, 120.0f, 0.05f);
        EXPECT_EQ(kit.bars, 2);
        EXPECT_EQ(audio.left.size(), loop.left.size());
        const km::LoopAnalysis match = km::matchLoopFile(file.string(), 100.0f, 140.0f);
        ASSERT_TRUE(match.ok) << match.text;
        EXPECT_EQ(match.bpm, 120.0f);
        EXPECT_EQ(match.bars, 2);
    }
}

// Match a loop and Loop to kit take a file by its content, the same way: a loop under a name of
// another kind is read by both, and text under a loop's name by neither.
TEST(LoopFileReading, MatchALoopAndLoopToKitTakeAFileByItsContent) {
    kmtest::TempDir dir("km-loop-content");
    const km::Sample loop = kmtest::renderPattern(kmtest::kickSnareHatPattern(2, 120.0));
    const fs::path misnamed = dir.path() / "Drums 120 BPM.mp3";
    std::string message;
    ASSERT_TRUE(km::writeWav24(misnamed, loop, message)) << message;
    const fs::path text = writeBytes(dir.path() / "notes.wav", "not a loop at all");

    EXPECT_TRUE(readLoop(misnamed).ok);
    EXPECT_TRUE(km::matchLoopFile(misnamed.string(), 100.0f, 140.0f).ok);
    EXPECT_EQ(readLoop(text).message, "Loop to kit reads WAV and AIFF files");
    EXPECT_EQ(km::matchLoopFile(text.string(), 100.0f, 140.0f).text,
              "Could not read that file: not a WAV or AIFF file");
}

km::LoopKitResult readingWith(float tempo, int bars, const std::vector<std::pair<int, int>>& hits) {
    km::LoopKitResult r;
    r.ok = true;
    r.tempoBpm = tempo;
    r.bars = bars;
    r.sounds.resize(3);
    r.sounds[0].padClass = 0;
    r.sounds[1].padClass = 1;
    r.sounds[2].padClass = 2;
    for (auto [step, sound] : hits) {
        km::LoopKitHit h;
        h.step = step;
        h.sound = sound;
        r.hits.push_back(h);
    }
    return r;
}

TEST(LoopFileReading, DoubleTempoRule) {
    const km::LoopKitOptions options;
    // Kick on every eighth of a two-bar half-speed reading: 16 even steps, none odd.
    std::vector<std::pair<int, int>> eighthKicks;
    for (int s = 0; s < 32; s += 2) eighthKicks.push_back({s, 0});
    EXPECT_TRUE(km::wantsDoubleTempo(readingWith(90.2f, 2, eighthKicks), options));
    EXPECT_FALSE(km::wantsDoubleTempo(readingWith(90.3f, 2, eighthKicks), options));
    // Two odd kicks of 16 even ones still pass (8 x 2 <= 16); three do not.
    auto withOdd = eighthKicks;
    withOdd.push_back({1, 0});
    withOdd.push_back({3, 0});
    EXPECT_TRUE(km::looksHalfTempo(readingWith(80.0f, 2, withOdd)));
    withOdd.push_back({5, 0});
    EXPECT_FALSE(km::looksHalfTempo(readingWith(80.0f, 2, withOdd)));

    // Snares on the eighth off-beats (steps 2, 6, 10, 14) mean double tempo; on the backbeat never.
    EXPECT_TRUE(km::looksHalfTempo(readingWith(80.0f, 1, {{0, 0}, {2, 1}, {6, 1}, {8, 0}, {10, 1}, {14, 1}})));
    EXPECT_FALSE(km::looksHalfTempo(readingWith(80.0f, 1, {{0, 0}, {4, 1}, {8, 0}, {12, 1}})));
    // A snare with a problem counts only when it is layered.
    auto vocal = readingWith(80.0f, 1, {{2, 1}, {6, 1}});
    vocal.sounds[1].problem = "Vocal";
    EXPECT_FALSE(km::looksHalfTempo(vocal));
    for (km::LoopKitHit& hit : vocal.hits) {
        hit.sound = 2;
        hit.layers = {1};
    }
    EXPECT_TRUE(km::looksHalfTempo(vocal));
    // A failed first reading is never read again.
    auto failed = readingWith(80.0f, 2, eighthKicks);
    failed.ok = false;
    EXPECT_FALSE(km::wantsDoubleTempo(failed, options));
}

}  // namespace

namespace {

TEST(LoopFileReading, ALoopHeardAtHalfSpeedIsReadAgainAtDoubleTempo) {
    // At 174 BPM the analysis (70..180 BPM) hears the two bars at their tempo at once.
    const km::Sample loop = kmtest::renderPattern(kmtest::kickSnareHatPattern(2, 174.0));
    const km::LoopKitResult r = km::loopToKit(loop, kmtest::loopKitReference(), "loop.wav", {});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.tempoBpm, 174.0f);
    EXPECT_EQ(r.bars, 2);

    // Laid on a half-speed reading (one bar at 87), the snare sits on the off-beat eighths: the
    // reading looks half-tempo, and the doubled pass restores the two bars at 174.
    km::LoopKitResult half, doubled;
    km::Sample working;
    ASSERT_TRUE(km::prepareLoopForKit(half, loop, kmtest::loopKitReference(), {}, working));
    const km::LoopKitTiming heardAtHalf{1, 87.0f, 0.5f};
    km::kitFromTiming(half, working, heardAtHalf, kmtest::loopKitReference(), {}, km::kLoopKitTempoAsFound);
    ASSERT_TRUE(half.ok) << half.message;
    EXPECT_EQ(half.tempoBpm, 87.0f);
    EXPECT_TRUE(km::wantsDoubleTempo(half, {}));
    km::kitFromTiming(doubled, working, heardAtHalf, kmtest::loopKitReference(), {}, km::kLoopKitTempoDoubled);
    ASSERT_TRUE(doubled.ok) << doubled.message;
    EXPECT_EQ(doubled.tempoBpm, 174.0f);
    EXPECT_EQ(doubled.bars, 2);

    // Straight from the analysis at the true tempo: read once.
    const km::LoopKitResult slow = km::loopToKit(kmtest::renderPattern(kmtest::kickSnareHatPattern(2, 100.0)),
                                                 kmtest::loopKitReference(), "loop.wav", {});
    EXPECT_EQ(slow.tempoBpm, 100.0f);
    EXPECT_EQ(slow.bars, 2);
}

TEST(LoopFileReading, TheAnalysisRefusalIsPassedOn) {
    // A 1.5 s loop with only three faint clicks: the pass ends with the analysis's own text or
    // one of its own refusals, never ok.
    km::Sample quiet;
    quiet.left.assign(66150, 0.0f);
    quiet.left[1000] = 0.001f;
    quiet.right = quiet.left;
    const km::LoopKitResult r = km::loopToKit(quiet, kmtest::loopKitReference(), "quiet.wav", {});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.message.empty());
}

}  // namespace
