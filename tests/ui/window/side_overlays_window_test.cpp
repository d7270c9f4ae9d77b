// The side overlays (Loop to kit, import, tap, sound map, libraries) in the real window, under an
// Xvfb of the test's own: the tap pads played on the keys Z, X and C through xdotool (a held key
// taps once, Esc closes), and screenshots of every form of each, left in the build folder.
#include <gtest/gtest.h>

#include <functional>

#include "platform/window/x11_window.h"
#include "rules/rulebook.h"
#include "support/build_tree.h"
#include "support/editing_instrument.h"
#include "support/files.h"
#include "support/import_fixtures.h"
#include "support/loop_kit_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/window_pump.h"
#include "support/xvfb_display.h"
#include "ui/kestomar_ui.h"
#include "ui/root.h"

namespace {

using platform::X11Window;

// A found sound, ticked for its groove and, with audio, for copying.
km::LoopKitSound windowFoundSound(const std::string& role, const std::string& group, int hits, int under, bool audio) {
    km::LoopKitSound s = kmtest::foundSound(role, group, hits, under, audio);
    s.apply = true;
    s.add = audio;
    return s;
}

// The tests share one instrument (its demo library is slow to make); each opens its own window.
class SideOverlaysWindow : public ::testing::Test {
protected:
    static void TearDownTestSuite() { instrument_.reset(); }
    void SetUp() override {
        std::string why;
        ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
        if (!instrument_) instrument_ = std::make_unique<kmtest::EditingInstrument>(kmtest::EditingInstrument::seeded());
        Kestomar& k = plugin();
        ASSERT_TRUE(k.hasLoop);
        k.prefs.updatesOn = false;
        platform::WindowSpec spec;
        spec.width = 1280;
        spec.height = 760;
        std::string error;
        window_ = X11Window::open(spec, error);
        ASSERT_NE(window_, nullptr) << error;
        KestomarUI::Build(k, *window_);
        root().tourStep = -1;
    }
    void TearDown() override {
        if (!window_) return;
        window_.reset();
        plugin().DetachEditor();
    }

    Kestomar& plugin() { return instrument_->plugin(); }
    kmui::Root& root() { return *plugin().editorRoot; }

    kmtest::WindowPump host() { return kmtest::WindowPump(plugin(), *window_, true); }
    // Runs the window (and with `ticks` the instrument's timer) for `ms`.
    void pump(int ms, bool ticks = true) { host().pump(ms, ticks); }
    bool pumpUntil(const std::function<bool()>& done, int ms) { return host().pumpUntil(done, ms); }
    // A screenshot after a few frames; `ticks` false keeps a staged state from the timer.
    void shoot(const std::string& name, bool ticks = true, int ms = 60) {
        pump(ms, ticks);
        host().save(name);
    }
    kmtest::ProgramRun xdotool(std::vector<std::string> args) { return kmtest::runProgram("xdotool", std::move(args)); }
    std::string windowId() const { return std::to_string(window_->windowId()); }

    inline static std::unique_ptr<kmtest::EditingInstrument> instrument_;
    std::unique_ptr<X11Window> window_;
};

TEST_F(SideOverlaysWindow, TheTapPadsAnswerTheKeysAndAHeldKeyTapsOnce) {
    Kestomar& k = plugin();
    k.OpenTapMode();
    shoot("tap-open");
    const kmtest::ProgramRun focus = xdotool({"windowfocus", "--sync", windowId()});
    ASSERT_EQ(focus.exit_code, 0) << focus.err;
    pump(50);

    for (const char* key : {"z", "x", "c"}) {
        const kmtest::ProgramRun run = xdotool({"key", key});
        ASSERT_EQ(run.exit_code, 0) << run.err;
    }
    ASSERT_TRUE(pumpUntil([&] { return k.taps.size() == 3; }, 5000)) << k.taps.size();
    for (int pad = 0; pad < 3; ++pad) EXPECT_EQ(k.taps[std::size_t(pad)].pad, pad);

    // Held for half a second: the server's repeats are no new taps.
    ASSERT_EQ(xdotool({"keydown", "z"}).exit_code, 0);
    pump(500);
    ASSERT_EQ(xdotool({"keyup", "z"}).exit_code, 0);
    pump(100);
    EXPECT_EQ(k.taps.size(), 4u);
    shoot("tap-taps");

    ASSERT_EQ(xdotool({"key", "Escape"}).exit_code, 0);
    EXPECT_TRUE(pumpUntil([&] { return !k.tapMode.load(); }, 5000));
}

TEST_F(SideOverlaysWindow, EveryFormOfTheSideOverlaysOnTheScreen) {
    Kestomar& k = plugin();

    // Loop to kit: the two progress cards, then a result with and without the genre section.
    k.loopKitState = km::LoopKitListening;
    shoot("loop-kit-listening", false);
    k.loopKitState = km::LoopKitAdding;
    shoot("loop-kit-adding", false);
    k.loopKitResult = km::LoopKitResult{};
    k.loopKitResult.ok = true;
    k.loopKitResult.message = "124 BPM, 2 bars, swing 54 %";
    k.loopKitFileName = "Break 02.wav";
    const auto groupOf = [](const std::string& category) { return km::rules().inventory.at(category).begin()->first; };
    k.loopKitResult.sounds = {windowFoundSound("KICK", groupOf("KICK"), 8, 0, true),
                              windowFoundSound("SNARE", groupOf("SNARE"), 3, 2, true),
                              windowFoundSound("CLOSED_HAT", groupOf("CLOSED_HAT"), 0, 4, false),
                              windowFoundSound("PERC", groupOf("PERC"), 2, 0, true)};
    k.loopKitResult.sounds[3].duplicateOf = groupOf("PERC") + "_3";
    km::LoopKitSound leftOut = windowFoundSound("CRASH", groupOf("CRASH"), 1, 0, false);
    leftOut.problem = "too quiet";
    k.loopKitResult.sounds.push_back(leftOut);
    k.loopKitState = km::LoopKitReady;
    shoot("loop-kit-result", false);
    k.loopKitGuess.ok = true;
    k.loopKitGuess.confident = true;
    k.loopKitGuess.families = {{"House", 61}, {"Techno", 27}};
    k.loopKitGuess.genres.push_back({k.project.genre, km::rules().findStyle(k.project.genre)->name, 55});
    for (const std::string& id : km::rules().styleOrder)
        if (id != k.project.genre && k.loopKitGuess.genres.size() < 3)
            k.loopKitGuess.genres.push_back({id, km::rules().findStyle(id)->name, 20});
    shoot("loop-kit-result-genres", false);
    k.DiscardLoopKit();

    // Import: the card while the files are judged, then the list with its LEFT OUT section.
    kmtest::TempDir dir("km-window-import");
    for (int i = 1; i <= 3; ++i) kmtest::writeFile(dir / ("kick " + std::to_string(i) + ".wav"), kmtest::importWavBytes(i));
    kmtest::writeFile(dir / "groove.wav", kmtest::importLoopWavBytes());
    kmtest::writeFile(dir / "quiet.wav", kmtest::monoWavBytes(std::vector<float>(13230, 0.0f), 44100));
    kmtest::writeFile(dir / "broken.wav", "RIFF junk");
    k.StartImport({dir.path().string()});
    shoot("import-listening", false);
    ASSERT_TRUE(pumpUntil([&] { return k.importJob.state() == km::ImportState::listShown; }, 20000));
    shoot("import-list");
    k.CancelImport();

    // Sound map, for the main and the second sound of the first part.
    const std::string part = k.project.tracks.front().id;
    root().openSoundMap(part, false);
    shoot("sound-map");
    root().openSoundMap(part, true);
    shoot("sound-map-second");
    root().soundMapOpen = false;

    // Libraries: empty, then full.
    k.prefs.libraryFolders.clear();
    root().offeredFolders.clear();
    root().librariesOpen = true;
    shoot("libraries-empty");
    for (int i = 1; i <= 9; ++i) k.prefs.libraryFolders.push_back("/home/producer/Samples/Pack " + std::to_string(i));
    root().offeredFolders = {"/home/producer/Documents/Ableton/User Library", "/home/producer/Splice/sounds",
                             "/home/producer/Documents/Samples", "/home/producer/Documents/Sample Packs",
                             "/home/producer/Music/Splice", "/home/producer/Documents/Native Instruments"};
    shoot("libraries-full");
    // Indexing the import folder: the walk or the count, whichever the screen catches.
    k.prefs.libraryFolders = {dir.path().string()};
    root().offeredFolders = {"/home/producer/Splice/sounds"};
    k.StartIndexing();
    shoot("libraries-indexing", false, 1);  // at once: a few files are soon indexed
    k.soundSearch.requestStop();
    ASSERT_TRUE(pumpUntil([&] { return !k.soundSearch.busy(); }, 20000));
    shoot("libraries-indexed");
    root().librariesOpen = false;
    k.prefs.libraryFolders.clear();
}

}  // namespace
