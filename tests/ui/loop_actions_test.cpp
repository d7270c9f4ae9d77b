// What the loop view's buttons open: the add-part, use-a-loop and sounds menus, and Export
// through the folder chooser.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "library/library_index.h"
#include "platform/os/standard_folders.h"
#include "support/files.h"
#include "support/probe_root.h"
#include "support/temp_dir.h"

namespace {

using platform::Rect;

// The openers are called directly, so nothing is clicked at this rectangle; it is handed to them
// as the anchor and read back through menuAnchor().
const Rect kButton(206, 84, 326, 118);

class LoopActions : public kmtest::FirstLoopEditorTest {};

TEST_F(LoopActions, AddPartListsThirteenRolesHoweverOftenItOpens) {
    const std::vector<std::string> roles = {"Clap",  "Snare",     "Rim",      "Snap",      "Closed Hat", "Open Hat", "Shaker",
                                            "Ride",  "Crash",     "Perc Low", "Perc Mid",  "Perc High",  "Tom"};
    // Opened twice because the probe keeps its role list between openings: a list added to instead
    // of rebuilt would hold 26 roles the second time.
    for (int opening = 0; opening < 2; ++opening) {
        probe().openAddPartMenu(kButton);
        ASSERT_TRUE(harness().ui().menuOpen());
        EXPECT_EQ(harness().ui().menuAnchor(), kButton);
        EXPECT_EQ(harness().menuTexts(), roles);
        EXPECT_EQ(probe().addPartRoles.size(), 13u);
        harness().ui().dismissMenu();
    }
    // The loop above dismissed its menus, so a fresh one is needed before a role can be chosen.
    // The new part goes to the end of the tracks, hence back() below.
    Kestomar& k = plugin();
    const std::size_t parts = k.project.tracks.size();
    probe().openAddPartMenu(kButton);
    ASSERT_TRUE(harness().choose("Perc Mid"));
    ASSERT_EQ(k.project.tracks.size(), parts + 1);
    EXPECT_EQ(k.project.tracks.back().role, km::RolePercMid);
}

TEST_F(LoopActions, UseALoopListsTheSame24IndexedLoopsInBothSubmenus) {
    // The index is a file at a fixed path, outside the test's temporary folder. It is removed
    // first so that the menu starts without indexed loops, and again at the end so that later
    // tests don't find these entries.
    const std::filesystem::path index = km::libraryIndexPath();
    std::filesystem::remove(index);
    probe().openUseLoopMenu(kButton);
    EXPECT_EQ(harness().menuTexts(), (std::vector<std::string>{"Match a loop...", "Loop to kit..."}));
    EXPECT_EQ(probe().matchLoopsMenu, nullptr);
    EXPECT_EQ(probe().kitLoopsMenu, nullptr);
    harness().ui().dismissMenu();

    // Thirty loops of the sound search, at tempos around the loop's.
    const kmtest::TempDir dir("km-use-loop");
    std::vector<km::IndexEntry> entries;
    // Six more than the 24 a submenu lists, with even tempos from 100 to 158.
    for (int i = 0; i < 30; ++i) {
        km::IndexEntry entry;
        entry.path = (dir.path() / ("loop" + std::to_string(i) + ".wav")).string();
        // The file exists but holds no audio, so the listing has to work from the index entry
        // without decoding the sound.
        kmtest::writeFile(entry.path, "loop");
        entry.loop = true;
        entry.bpm = float(100 + 2 * i);
        entries.push_back(entry);
    }
    ASSERT_TRUE(km::writeLibraryIndex(index, entries));
    probe().openUseLoopMenu(kButton);
    EXPECT_EQ(harness().menuTexts(), (std::vector<std::string>{"Match a loop...", "Loop to kit...", "-",
                                                               "Match one of your loops", "Loop to kit from your loops"}));
    const platform::PopupMenu* match = probe().matchLoopsMenu;
    const platform::PopupMenu* kit = probe().kitLoopsMenu;
    ASSERT_NE(match, nullptr);
    ASSERT_NE(kit, nullptr);
    // The separator takes row 2, so the submenus hang on rows 3 and 4.
    EXPECT_EQ(match, probe().useLoopMenu.item(3).submenu.get());
    EXPECT_EQ(kit, probe().useLoopMenu.item(4).submenu.get());
    ASSERT_EQ(match->size(), 24);
    ASSERT_EQ(kit->size(), 24);
    ASSERT_EQ(probe().loopChoices.size(), 24u);
    for (int i = 0; i < 24; ++i) {
        // Both submenus share one list of choices: row i means loopChoices[i] in either.
        EXPECT_EQ(match->item(i).text, probe().loopChoices[std::size_t(i)].label);
        EXPECT_EQ(kit->item(i).text, probe().loopChoices[std::size_t(i)].label);
    }
    // The nearest tempo first.
    const int tempo = int(std::lround(plugin().project.bpm));
    // The entries have even tempos, so an odd one expects the even number below it: 125 looks for
    // "(124 BPM)", and 124 for itself. This works for loop tempos from 100 to 159, the range the
    // entries cover.
    EXPECT_NE(match->item(0).text.find("(" + std::to_string(tempo - tempo % 2) + " BPM)"), std::string::npos)
        << match->item(0).text;
    harness().ui().dismissMenu();
    std::filesystem::remove(index);
}

TEST_F(LoopActions, TheSoundsMenuOffersItsThreeChoices) {
    probe().openSoundsMenu(Rect(634, 84, 864, 118));
    EXPECT_EQ(harness().menuTexts(), (std::vector<std::string>{"Add your sounds...", "Choose library folder...",
                                                               "Use my sound libraries..."}));
    ASSERT_TRUE(harness().choose("Use my sound libraries..."));
    EXPECT_TRUE(probe().librariesOpen);
}

TEST_F(LoopActions, ExportTakesTheChosenFolderAndACancelDoesNothing) {
    probe().exportLoop();
    const platform::Dialogs::Request* request = harness().ui().chooser().open();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->kind, platform::Dialogs::Kind::Folder);
    // An empty path is the chooser's answer for a cancel. The status must still be empty here, or
    // the check after the second export could not tell whose message it reads.
    ASSERT_TRUE(harness().answerChooser(""));
    EXPECT_TRUE(plugin().statusText.empty());

    const kmtest::TempDir dir("km-export");
    probe().exportLoop();
    ASSERT_TRUE(harness().answerChooser(dir.path().string()));
    // rfind from position 0 is a prefix test, as the rest of the message may vary.
    EXPECT_EQ(plugin().statusText.rfind("Exported to ", 0), 0u) << plugin().statusText;
}

}  // namespace
