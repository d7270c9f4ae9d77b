// Match a loop on a no-window instrument: a dropped loop file is analysed
// on the worker and taken over by the tick as one undo step; every refusal says why on the status
// line and leaves the loop, the undo stack and the render state as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "analysis/loop_analysis.h"
#include "catalog/wav_writer.h"
#include "platform/host/host_driver.h"
#include "plugin/kestomar.h"
#include "project/project_json_writer.h"
#include "support/audio_fixtures.h"
#include "support/demo_library_fixture.h"
#include "support/editing_instrument.h"
#include "support/drum_loop_audio.h"
#include "support/files.h"
#include "support/isolated_folders.h"
#include "support/temp_dir.h"

namespace {

// An instrument with its own folders behind a fake host; with the demo library it has made its
// first loop.
class MatchInstrument : public kmtest::EditingInstrument {
public:
    explicit MatchInstrument(bool withLibrary = true) : EditingInstrument(Options{.withLibrary = withLibrary}) {}
    // A loop without parts or sounds, for what needs a loop but no library.
    void giveBareLoop() {
        // The tick installs whatever the loader found first, so that later ticks change nothing.
        for (int i = 0; i < 6000 && plugin().LibraryLoading(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        plugin().Tick();
        plugin().project = km::Loop{};
        plugin().project.genre = "tech_house";
        plugin().hasLoop = true;
    }
    // Waits for the worker, then lets the tick take its result over.
    void finishMatch() {
        for (int i = 0; i < 6000 && plugin().matchBusy.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        plugin().Tick();
    }
};

std::string writeMatchLoopWav(const kmtest::TempDir& dir, const std::string& name, double bpm, int bars, double swing) {
    std::string message;
    const std::filesystem::path path = dir / name;
    EXPECT_TRUE(km::writeWav24(path, kmtest::renderDrumLoop(kmtest::houseLoop(bpm, bars, swing)), message)) << message;
    return path.string();
}

TEST(MatchLoopCommand, TheTickTakesTheLoopsTempoSwingAndGrooveOverInOneUndoStep) {
    const kmtest::TempDir dir;
    const std::string wav = writeMatchLoopWav(dir, "groove.wav", 124.0, 2, 0.58);
    MatchInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    k.hostTempo.store(126.0);
    k.SetHostSync(true);
    ASSERT_TRUE(k.project.bpm_host);
    const std::string before = instrument.text();
    const std::size_t undoDepth = k.undoStack.size();
    const km::RenderState* published = k.renderHandover.current();

    k.StartLoopMatch(wav);
    EXPECT_EQ(k.statusText, "Listening to the loop ...");
    EXPECT_EQ(instrument.text(), before) << "nothing changes before the tick applies the result";
    instrument.finishMatch();

    EXPECT_FALSE(k.matchThread.joinable());
    EXPECT_EQ(k.statusText.rfind("Matched to your loop: ", 0), 0u) << k.statusText;
    EXPECT_EQ(k.project.bpm, 124.0f);
    EXPECT_NEAR(k.project.swing_ratio, 0.58f, 0.011f);
    EXPECT_EQ(k.project.groove_ms.size(), 16u);
    EXPECT_FALSE(k.project.bpm_host);
    EXPECT_FALSE(k.project.bpm_auto);
    for (const km::Track& part : k.project.tracks)
        for (const km::Note& note : part.notes)
            EXPECT_EQ(note.swing, part.role != km::RoleKick && note.step % 2 != 0) << part.id << " step " << note.step;
    EXPECT_EQ(k.undoStack.size(), undoDepth + 1);
    ASSERT_NE(k.renderHandover.current(), published);
    EXPECT_EQ(k.renderHandover.current()->bpm, 124.0f);

    // Host Sync is off: the host's tempo no longer pulls the loop back.
    k.Tick();
    EXPECT_EQ(k.project.bpm, 124.0f);
    // A second tick finds nothing to apply.
    k.statusText.clear();
    k.Tick();
    EXPECT_TRUE(k.statusText.empty());

    k.Undo();
    EXPECT_EQ(instrument.text(), before);
}

TEST(MatchLoopCommand, RefusalsShowTheirTextAndChangeNothing) {
    const kmtest::TempDir dir;
    const auto write = [&](const std::string& name, const std::string& bytes) {
        kmtest::writeFile(dir / name, bytes);
        return (dir / name).string();
    };
    const std::string huge = write("huge.wav", "");
    std::filesystem::resize_file(huge, 209715201);  // sparse: refused before anything is read
    // Two minutes and a second of 8-bit audio at 1 kHz: refused from the header before decoding.
    const std::string tooLong = write("long.wav", kmtest::wavPcm(1, 1, 1000, 8, std::string(121000, '\x80')));
    struct Case {
        std::string path;
        std::string text;
    };
    const Case cases[] = {
        {huge, "That file is too large to read as a loop."},
        {(dir / "gone.wav").string(), "Could not read that file: the file does not exist"},
        {tooLong, "Too long: drop a loop of up to two minutes"},
        {write("short.wav", kmtest::wavPcm(1, 1, 8000, 16, std::string(8000, '\0'))),
         "Too short for a loop (under a second)"},
        {write("notes.txt", "hello"), "Could not read that file: not a WAV or AIFF file"},
        {write("broken.wav", "RIFF0000WAVEfmt junk"), "Could not read that file: "},
        {write("silent.wav", kmtest::wavPcm(1, 1, 8000, 16, std::string(32000, '\0'))),
         "No clear hits found in this file"},
    };
    MatchInstrument instrument(false);
    instrument.giveBareLoop();
    Kestomar& k = instrument.plugin();
    k.PublishRenderState();
    const std::string before = instrument.text();
    const std::size_t undoDepth = k.undoStack.size();
    const km::RenderState* published = k.renderHandover.current();
    for (const Case& c : cases) {
        k.StartLoopMatch(c.path);
        instrument.finishMatch();
        EXPECT_EQ(k.statusText.substr(0, c.text.size()), c.text) << c.path << ": " << k.statusText;
        EXPECT_EQ(instrument.text(), before) << c.path;
        EXPECT_EQ(k.undoStack.size(), undoDepth) << c.path;
        EXPECT_EQ(k.renderHandover.current(), published) << c.path;
    }
}

TEST(MatchLoopCommand, StartsOnlyWithALoopAndWhileNoMatchRuns) {
    const kmtest::TempDir dir;
    const std::string wav = writeMatchLoopWav(dir, "groove.wav", 124.0, 1, 0.5);
    {
        MatchInstrument empty(false);
        Kestomar& k = empty.plugin();
        ASSERT_FALSE(k.hasLoop);
        k.StartLoopMatch(wav);
        EXPECT_FALSE(k.matchThread.joinable());
        EXPECT_FALSE(k.matchBusy.load());
        EXPECT_TRUE(k.statusText.empty());
    }
    MatchInstrument instrument(false);
    instrument.giveBareLoop();
    Kestomar& k = instrument.plugin();
    // A second drop while a match runs does nothing, not even a status text.
    k.matchBusy.store(true);
    k.statusText = "earlier";
    k.StartLoopMatch(wav);
    EXPECT_FALSE(k.matchThread.joinable());
    EXPECT_EQ(k.statusText, "earlier");
    k.Tick();
    EXPECT_EQ(k.statusText, "earlier") << "a busy match is left to run";
    k.matchBusy.store(false);

    // A finished worker that the tick has not joined yet is joined by the next start.
    k.StartLoopMatch(wav);
    for (int i = 0; i < 6000 && k.matchBusy.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    k.StartLoopMatch(wav);
    EXPECT_TRUE(k.matchBusy.load() || k.matchThread.joinable());
    instrument.finishMatch();
    EXPECT_EQ(k.statusText.rfind("Matched to your loop: ", 0), 0u) << k.statusText;
}

TEST(MatchLoopCommand, AnInstrumentClosedDuringAMatchWaitsForItsWorker) {
    const kmtest::TempDir dir;
    const std::string wav = writeMatchLoopWav(dir, "long groove.wav", 96.0, 4, 0.6);
    MatchInstrument instrument(false);
    instrument.giveBareLoop();
    instrument.plugin().StartLoopMatch(wav);
    ASSERT_TRUE(instrument.plugin().matchThread.joinable());
    instrument.driver.reset();  // the worker still writes its result into the instrument
}

// The instrument closes: the match worker stops at its next check instead of analysing on, and
// nothing of the loop changes.
TEST(MatchLoopCommand, AClosingInstrumentStopsItsMatchWorker) {
    const kmtest::TempDir dir;
    const std::string wav = writeMatchLoopWav(dir, "groove.wav", 120.0, 2, 0.5);
    MatchInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    const km::Loop before = k.project;
    k.closing.store(true);
    k.StartLoopMatch(wav);
    instrument.finishMatch();
    EXPECT_NE(k.statusText.find("stopped"), std::string::npos) << k.statusText;
    EXPECT_EQ(k.project.bpm, before.bpm);
    EXPECT_TRUE(k.undoStack.empty());
}

}  // namespace
