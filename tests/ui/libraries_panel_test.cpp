// The sound libraries overlay from its draw list and through the harness: its height from the
// folder rows, the overlap of a full panel, the folder list's limits, "Add folder..." saved to the
// preferences file, the usual folders looked for once an opening, and a real indexing with its
// progress and its stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/os/standard_folders.h"
#include "support/draw_list.h"
#include "support/files.h"
#include "support/import_fixtures.h"
#include "support/overlay_frames.h"
#include "support/probe_root.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::Rect;

class LibrariesPanel : public kmtest::LoopEditorTest {
protected:
    // The panel is 820 wide in the middle of the 1280 x 760 editor.
    static constexpr float L = 230.0f, R = 1050.0f;

    void SetUp() override {
        kmtest::LoopEditorTest::SetUp();
        harness().root().tourStep = -1;
        plugin().prefs.libraryFolders.clear();
    }
    void TearDown() override {
        Kestomar& k = plugin();
        k.soundSearch.requestStop();
        for (int i = 0; i < 10000 && k.soundSearch.busy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        k.Tick();
        harness().root().librariesOpen = false;
        harness().root().offeredFolders.clear();
        harness().last().setMeasurer(platform::RecordingGraphics::fixedAdvance());
        k.prefs.libraryFolders.clear();
    }
    const platform::RecordingGraphics& open() {
        harness().root().librariesOpen = true;
        return harness().frame();
    }
    // The region under the middle of the text drawn as `text`, or -1.
    int regionUnder(const std::string& text) {
        const Rect r = harness().rectOfText(text);
        return harness().root().hitTest(r.midX(), r.midY());
    }

    kmtest::TempDir home_{"km_libraries_home"};
    kmtest::ScopedEnv homeEnv_{"HOME", home_.path().string()};
};

TEST_F(LibrariesPanel, WithNothingChosenOrFoundItIsAtItsLowestAndLooksForUsualFoldersOnceAnOpening) {
    const platform::RecordingGraphics& frame = open();
    EXPECT_EQ(kmtest::overlayCardOf(frame), Rect(L, 380 - 170, R, 380 + 170));
    EXPECT_NE(frame.findText("None yet. Add one of the folders found on this computer, or any folder."), nullptr);
    EXPECT_NE(frame.findText("No usual sample folders here (FL Studio Packs, Splice, Ableton). Add any folder."), nullptr);
    EXPECT_EQ(regionUnder("Index now"), -1) << "nothing to index";

    // A usual folder that appears while the panel is open waits for the next opening.
    fs::create_directories(home_.path() / "Documents" / "Samples");
    EXPECT_NE(harness().frame().findText("No usual sample folders here (FL Studio Packs, Splice, Ableton). Add any folder."),
              nullptr);
    harness().clickText("Close");
    harness().frame();
    // Measured narrow, so that the row shows the whole folder however deep the temporary folders lie.
    harness().last().setMeasurer(platform::RecordingGraphics::fixedAdvance(0.1f));
    EXPECT_NE(open().findText((home_.path() / "Documents" / "Samples").string()), nullptr);
}

TEST_F(LibrariesPanel, AFullPanelStopsAtItsHighestAndTheBottomButtonsTakeTheClicksWhereRowsReachThem) {
    std::vector<std::string>& chosen = plugin().prefs.libraryFolders;
    for (int i = 0; i < 10; ++i) chosen.push_back("/chosen/" + std::to_string(i));
    harness().root().offeredFolders = {"/chosen/1", "/offered/1", "/chosen/3", "/offered/2", "/offered/3",
                                       "/offered/4", "/offered/5", "/offered/6"};
    const platform::RecordingGraphics& frame = open();
    const float T = 80.0f, B = 680.0f;
    EXPECT_EQ(kmtest::overlayCardOf(frame), Rect(L, T, R, B));
    for (int i = 0; i < 8; ++i) EXPECT_NE(frame.findText("/chosen/" + std::to_string(i)), nullptr) << i;
    EXPECT_EQ(frame.findText("/chosen/8"), nullptr) << "only the first 8 are listed";
    for (int i = 1; i <= 5; ++i) EXPECT_NE(frame.findText("/offered/" + std::to_string(i)), nullptr) << i;
    EXPECT_EQ(frame.findText("/offered/6"), nullptr);
    // The fourth offered row lies at T+538..T+568, over the bottom row (B-64 = T+536): its "Add"
    // sits under "Index now", which was pushed later and takes the click.
    const int hit = harness().root().hitTest(R - 60, T + 552);
    ASSERT_GE(hit, 0);
    EXPECT_EQ(harness().root().regions[std::size_t(hit)].rect, Rect(R - 160, B - 64, R - 28, B - 30));

    // A 33rd folder and one already chosen change nothing.
    for (int i = 10; i < 32; ++i) chosen.push_back("/chosen/" + std::to_string(i));
    harness().frame();
    harness().clickText("Add");
    harness().root().addLibraryFolder("/offered/1");
    harness().root().addLibraryFolder("/chosen/2");
    EXPECT_EQ(chosen.size(), 32u);
    EXPECT_EQ(std::count(chosen.begin(), chosen.end(), "/chosen/2"), 1);
}

TEST_F(LibrariesPanel, AddFolderAndRemoveSaveThePreferencesAtOnce) {
    open();
    harness().clickText("Add folder...");
    ASSERT_NE(harness().ui().chooser().open(), nullptr);
    EXPECT_EQ(harness().ui().chooser().open()->title, "Choose a sample folder to add to your libraries");
    ASSERT_TRUE(harness().answerChooser("/samples/Drums"));
    EXPECT_EQ(plugin().prefs.libraryFolders, std::vector<std::string>{"/samples/Drums"});
    EXPECT_NE(kmtest::readFile(km::prefsPath()).find("/samples/Drums"), std::string::npos);
    EXPECT_NE(harness().frame().findText("/samples/Drums"), nullptr);
    harness().clickText("Remove");
    EXPECT_TRUE(plugin().prefs.libraryFolders.empty());
    EXPECT_EQ(kmtest::readFile(km::prefsPath()).find("/samples/Drums"), std::string::npos);
}

TEST_F(LibrariesPanel, IndexingShowsItsProgressAndStopEndsIt) {
    Kestomar& k = plugin();
    kmtest::TempDir folder("km_libraries_sounds");
    for (int i = 0; i < 24; ++i)
        kmtest::writeFile(folder.path() / ("hit " + std::to_string(i) + ".wav"), kmtest::importWavBytes(std::uint64_t(i)));
    k.prefs.libraryFolders = {folder.path().string()};
    open();
    harness().clickText("Index now");
    ASSERT_TRUE(k.soundSearch.busy());
    // While it runs: no list editing, and either the walk or the count with its track.
    bool counted = false;
    for (int i = 0; i < 2000 && k.soundSearch.busy() && !counted; ++i) {
        const platform::RecordingGraphics& frame = harness().frame();
        if (!k.soundSearch.busy()) break;
        EXPECT_EQ(frame.findText("Add folder..."), nullptr);
        EXPECT_EQ(frame.findText("Remove"), nullptr);
        for (const platform::DrawCall* call : frame.callsOf(platform::DrawCall::Kind::Text)) {
            if (call->text.find(" files") == std::string::npos || call->text.find(" of ") == std::string::npos) continue;
            counted = true;
            EXPECT_EQ(call->rect, Rect(L + 360, 550 - 70, R - 140, 550 - 54)) << call->text;
            // The track, and its fill as far as the count has come.
            EXPECT_EQ(kmtest::callsAt(frame, platform::DrawCall::Kind::FillRoundRect, Rect(L + 360, 550 - 51, R - 140, 550 - 43))
                          .size(),
                      1u);
        }
        if (!counted) {
            EXPECT_NE(frame.findText("Looking for files ..."), nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_TRUE(counted || !k.soundSearch.busy());
    if (k.soundSearch.busy()) harness().clickText("Stop");
    for (int i = 0; i < 10000 && k.soundSearch.busy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    k.Tick();
    const platform::RecordingGraphics& done = harness().frame();
    EXPECT_NE(done.findText("Index now"), nullptr);
    EXPECT_NE(done.findText("Add folder..."), nullptr);
    EXPECT_NE(k.statusText.find("Your sound libraries: "), std::string::npos);
}

TEST_F(LibrariesPanel, TheSwitchFollowsTheSettingAndReloadsWhenNoLoadRuns) {
    Kestomar& k = plugin();
    // No load runs (an earlier test's indexing may have started one): only the switch starts one.
    for (int i = 0; i < 6000 && k.libraryLoader.busy(); ++i) {
        k.Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(k.libraryLoader.busy());
    const bool used = k.useLibraries;
    open();
    harness().clickText(used ? "Used in loops" : "Not used");
    EXPECT_EQ(k.useLibraries, !used);
    EXPECT_TRUE(k.libraryLoader.busy()) << "the switch reloads the library";
    EXPECT_NE(harness().frame().findText(used ? "Not used" : "Used in loops"), nullptr);
    EXPECT_EQ(harness().rectOfTooltip(
                  used ? "Off: the folders stay indexed but are not used"
                       : "On: sure hits from these folders can be picked. Click to stop using them"),
              Rect(L + 178, 380 + 170 - 64, L + 340, 380 + 170 - 30));
    harness().clickText(used ? "Not used" : "Used in loops");  // while the load runs: saved, not reloaded
    EXPECT_EQ(k.useLibraries, used);
    for (int i = 0; i < 6000 && k.libraryLoader.busy(); ++i) {
        k.Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    k.Tick();
}

}  // namespace
