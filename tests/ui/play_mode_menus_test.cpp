// The play-mode button's menus of the plug-in: the items per state, what a play mode, the Output
// switch and the note-map items do, the diagnostics menu with its save chooser, and MIDI import.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/editor_harness.h"
#include "support/probe_root.h"
#include "support/temp_dir.h"

namespace {

using kmtest::EditorHarness;
using platform::Rect;

// Only the anchor handed to the menus; the tests open them directly and do not click the button.
const Rect kPlayModeButton(560, 84, 680, 118);

constexpr const char* kLoopItem = "Play the loop with the DAW";
constexpr const char* kGateItem = "Gate the loop by DAW notes";
constexpr const char* kNotesItem = "Play the DAW's notes (Kick = C5)";
constexpr const char* kOffItem = "Stay quiet when the DAW plays";
constexpr const char* kFixedItem = "Fixed notes: one per kind (Kick C5, Clap C#5 ...)";
constexpr const char* kCompactItem = "Compact notes: the parts from C5 up";
constexpr const char* kRenumberItem = "Number the parts again from C5";
constexpr const char* kImportItem = "Import MIDI file...";
constexpr const char* kHelpItem = "Help: DAW, MIDI and mute";

// The index of the item with this text in the open menu; -1 when none.
int itemIndex(const platform::PopupMenu& menu, const std::string& text) {
    // Positions count separators and info lines too: in the menu without parts "Output on" is 5,
    // because a separator sits at 4. The first match wins.
    for (int i = 0; i < menu.size(); ++i)
        if (menu.item(i).text == text) return i;
    return -1;
}

// Each test starts from the same state: loop mode, no older gate, fixed notes and an empty status
// line. The items, their check marks and the expected messages depend on it.
class PlayModeMenus : public kmtest::LoopEditorTest {
protected:
    void SetUp() override {
        kmtest::LoopEditorTest::SetUp();
        plugin().playMode = Kestomar::kPlayLoop;
        plugin().legacyGate = false;
        plugin().SetNoteMapMode(0);
        // Cleared last, since note-map commands write a status message of their own.
        plugin().statusText.clear();
    }
    platform::PopupMenu& openDaw() {
        // Each call rebuilds the same menu object, so a reference kept from an earlier call shows
        // the newly opened items.
        probe().openDawMenu(kPlayModeButton);
        return probe().dawMenu;
    }
};

TEST(PlayModeMenusWithoutParts, NoteItemsAndImportWaitForParts) {
    EditorHarness editor(EditorHarness::noLibrary());
    kmui::Root& root = editor.root();
    Kestomar& k = editor.plugin();
    ASSERT_TRUE(k.project.tracks.empty());
    root.openDawMenu(kPlayModeButton);
    EXPECT_EQ(editor.ui().menuAnchor(), kPlayModeButton);
    // The whole list is compared in order, separators included, because the checks below address
    // items by position: 5 is the output, 7 and 8 the note maps, 10 the import and 11 the help.
    EXPECT_EQ(editor.menuTexts(),
              (std::vector<std::string>{kLoopItem, kGateItem, kNotesItem, kOffItem, "-", "Output on", "-", kFixedItem,
                                        kCompactItem, "-", kImportItem, kHelpItem}));
    const platform::PopupMenu& menu = root.dawMenu;
    // Actions are found by item index, so separators need an entry as well; one missing entry
    // would shift every later item onto the wrong action.
    EXPECT_EQ(root.dawMenuActions.size(), std::size_t(menu.size()));
    EXPECT_TRUE(menu.item(0).checked);
    EXPECT_TRUE(menu.item(5).checked);  // Output on
    // Enabled and checked are separate: without parts the fixed map cannot be chosen, yet item 7
    // still carries the check mark of the current setting.
    EXPECT_FALSE(menu.item(7).enabled);
    EXPECT_FALSE(menu.item(8).enabled);
    EXPECT_TRUE(menu.item(7).checked);  // fixed
    EXPECT_FALSE(menu.item(10).enabled);
    EXPECT_TRUE(menu.item(11).enabled);

    // Compact: the renumber item shows, still no note lines.
    k.project.note_map_compact = 1;
    // The setting was written directly because its item is disabled without parts. The menu has to
    // be opened again, as its items are built on opening.
    root.openDawMenu(kPlayModeButton);
    EXPECT_EQ(itemIndex(menu, kRenumberItem), 9);
    EXPECT_EQ(itemIndex(menu, "Notes now (Compact):"), -1);
    k.project.note_map_compact = 0;

    // Help opens the DAW help overlay.
    root.openDawMenu(kPlayModeButton);
    ASSERT_TRUE(editor.choose(kHelpItem));
    EXPECT_TRUE(root.dawHelpOpen);
}

TEST_F(PlayModeMenus, TheNoteLinesListWhatPlaysOnEachNote) {
    platform::PopupMenu& menu = openDaw();
    const int header = itemIndex(menu, "Notes now (Fixed):");
    ASSERT_GE(header, 0);
    EXPECT_FALSE(menu.item(header).enabled);
    // C5 is MIDI note 60 in the naming used here. The note lines follow their header directly, and
    // they are disabled because they only inform.
    EXPECT_EQ(menu.item(header + 1).text, "    C5 (60)   Kick");
    EXPECT_FALSE(menu.item(header + 1).enabled);
    EXPECT_TRUE(menu.item(itemIndex(menu, kImportItem)).enabled);
    EXPECT_TRUE(menu.item(itemIndex(menu, kFixedItem)).enabled);

    // A note-map choice goes to its command; compact then offers the renumbering.
    ASSERT_TRUE(harness().choose(kCompactItem));
    EXPECT_EQ(plugin().statusText, "Compact notes: the parts from C5 up in their order. Each keeps its note.");
    // The return value can be dropped: menu already refers to the object that is being rebuilt.
    openDaw();
    EXPECT_TRUE(menu.item(itemIndex(menu, kCompactItem)).checked);
    EXPECT_GE(itemIndex(menu, "Notes now (Compact):"), 0);
    ASSERT_TRUE(harness().choose(kRenumberItem));
    EXPECT_EQ(plugin().statusText, "Notes numbered again from C5 in the order of the parts.");
}

TEST_F(PlayModeMenus, APlayModeEndsTheOlderGateAndTakesNoUndoStep) {
    Kestomar& k = plugin();
    k.playMode = Kestomar::kPlayGate;
    k.legacyGate = true;
    k.firstNoteSeen = false;
    platform::PopupMenu& menu = openDaw();
    // The info line is inserted after the gate item, so the notes item moves from index 2 to 3
    // while the older gate is on. Its wording depends on firstNoteSeen.
    EXPECT_EQ(menu.item(2).text, "    Older project: plays until the first DAW note");
    EXPECT_FALSE(menu.item(2).enabled);
    EXPECT_TRUE(menu.item(1).checked);
    k.firstNoteSeen = true;
    openDaw();
    EXPECT_EQ(menu.item(2).text, "    Older project: gated since the first DAW note");

    // The info line does nothing; item indexes count it.
    harness().ui().chooseIndex(2);
    EXPECT_TRUE(k.statusText.empty());
    EXPECT_TRUE(k.legacyGate.load());

    // Taken before the four choices and compared after them: a play mode is not an edit of the
    // loop, so the history must not grow.
    const std::size_t undo = k.undoStack.size();
    struct Case {
        const char* item;
        std::int32_t mode;
        const char* message;
    };
    // The first case picks the gate mode that is already set, so there the visible change is
    // legacyGate going off. The loop comes last, which leaves the plug-in in its starting mode.
    const Case cases[] = {
        {kGateItem, Kestomar::kPlayGate,
         "The loop plays only while your DAW holds a note on this channel. FL Studio: one long note across the "
         "pattern, "
         "then the Channel Rack switch mutes it."},
        {kNotesItem, Kestomar::kPlayNotes,
         "Your DAW's notes play the parts (Kick C5, then up). Muting the channel silences it."},
        {kOffItem, Kestomar::kPlayOff, "KESTO MAR stays quiet when your DAW plays. Use its own play button."},
        {kLoopItem, Kestomar::kPlayLoop, "KESTO MAR plays its loop with your DAW and sends the notes out as MIDI."},
    };
    for (const Case& c : cases) {
        openDaw();
        ASSERT_TRUE(harness().choose(c.item)) << c.item;
        EXPECT_EQ(k.playMode.load(), c.mode) << c.item;
        EXPECT_EQ(k.statusText, c.message);
        EXPECT_FALSE(k.legacyGate.load());
    }
    EXPECT_EQ(k.undoStack.size(), undo);
    // Gate mode without the older gate: index 2 is the notes item again, so the info line depends
    // on legacyGate and not on the mode.
    k.playMode = Kestomar::kPlayGate;
    openDaw();
    EXPECT_EQ(menu.item(2).text, kNotesItem);  // no older-project line any more
}

TEST_F(PlayModeMenus, OutputSwitchesTheParameterBothWays) {
    Kestomar& k = plugin();
    openDaw();
    ASSERT_TRUE(harness().choose("Output on"));
    // The switch is a parameter value split at 0.5: below is off, from 0.5 up is on. The checks
    // test the side and not an exact number.
    EXPECT_LT(k.param(Kestomar::kParamOutput)->value(), 0.5);
    EXPECT_EQ(k.statusText, "KESTO MAR's output is off. Your DAW can automate this switch (Output).");
    platform::PopupMenu& menu = openDaw();
    // The item keeps the text "Output on" in both states and only its check mark changes, so the
    // same text is chosen to switch back.
    EXPECT_FALSE(menu.item(itemIndex(menu, "Output on")).checked);
    ASSERT_TRUE(harness().choose("Output on"));
    EXPECT_GE(k.param(Kestomar::kParamOutput)->value(), 0.5);
    EXPECT_EQ(k.statusText, "KESTO MAR's output is on.");
}

TEST_F(PlayModeMenus, MidiFilesComeThroughTheChooser) {
    Kestomar& k = plugin();
    kmtest::TempDir folder("km_midi_menu");
    auto& chooser = harness().ui().chooser();
    openDaw();
    ASSERT_TRUE(harness().choose(kImportItem));
    ASSERT_NE(chooser.open(), nullptr);
    EXPECT_EQ(chooser.open()->kind, platform::Dialogs::Kind::OpenFile);
    EXPECT_EQ(chooser.open()->extensions, "mid midi");
    EXPECT_TRUE(chooser.open()->startName.empty());
    ASSERT_TRUE(harness().answerChooser(""));  // cancelled: nothing
    EXPECT_TRUE(k.statusText.empty());

    const std::filesystem::path big = folder / "big.mid";
    // 5 MiB of the letter M is no MIDI file either, so the message about the size shows that size
    // is judged before content. The temporary stream closes at the end of this statement, so the
    // file is complete before the import.
    std::ofstream(big, std::ios::binary) << std::string(5 * 1024 * 1024, 'M');
    // A full copy, so that the comparison below would notice any change a refused import made to
    // the loop.
    const km::Loop before = k.project;
    const std::size_t undo = k.undoStack.size();
    openDaw();
    ASSERT_TRUE(harness().choose(kImportItem));
    ASSERT_TRUE(harness().answerChooser(big.string()));
    EXPECT_EQ(k.statusText, "The MIDI file is too big.");
    EXPECT_EQ(k.project, before);
    EXPECT_EQ(k.undoStack.size(), undo);

    // A file that came out of the editor goes back in as one undo step.
    const auto midi = k.PrepareLoopDragFile(true);  // written at once
    ASSERT_TRUE(midi);
    const std::string dragged = midi->path();
    openDaw();
    ASSERT_TRUE(harness().choose(kImportItem));
    ASSERT_TRUE(harness().answerChooser(dragged));
    // Exactly one more than before: neither the cancelled chooser nor the refused file added a
    // step.
    EXPECT_EQ(k.undoStack.size(), undo + 1);
}

TEST(DiagnosticsMenu, RecordingMarksAndSavingFollowTheLog) {
    EditorHarness editor(EditorHarness::noLibrary());
    kmui::Root& root = editor.root();
    Kestomar& k = editor.plugin();
    kmtest::TempDir folder("km_diag_menu");
    ASSERT_FALSE(k.hostDiagnostics.load());
    // The log starts empty, so the first menu must show 0 lines and offer nothing to save.
    k.diagLog.clear();

    root.openDiagMenu(kPlayModeButton);
    EXPECT_EQ(editor.menuTexts(), (std::vector<std::string>{"Record host events (for support)", "Add a mark to the log",
                                                            "Save diagnostics...", "0 lines recorded"}));
    const platform::PopupMenu& menu = root.diagMenu;
    EXPECT_FALSE(menu.item(0).checked);
    // The mark needs a running recording, and saving needs lines in the log. The line count is
    // information and stays disabled.
    EXPECT_FALSE(menu.item(1).enabled);
    EXPECT_FALSE(menu.item(2).enabled);
    EXPECT_FALSE(menu.item(3).enabled);
    editor.ui().chooseIndex(2);  // disabled: nothing opens
    EXPECT_EQ(editor.ui().chooser().open(), nullptr);

    root.openDiagMenu(kPlayModeButton);
    ASSERT_TRUE(editor.choose("Record host events (for support)"));
    EXPECT_TRUE(k.hostDiagnostics.load());
    EXPECT_EQ(k.statusText, "Recording what the host sends. Do the test, then right-click here and Save diagnostics.");
    root.openDiagMenu(kPlayModeButton);
    EXPECT_TRUE(menu.item(0).checked);
    ASSERT_TRUE(editor.choose("Add a mark to the log"));
    EXPECT_EQ(k.statusText, "Mark 1 in the log.");
    // Recorded events reach diagLog through this drain, so it has to run before the log's size is
    // checked.
    k.DrainDiagnostics();
    ASSERT_GT(k.diagLog.size(), 0u);

    root.openDiagMenu(kPlayModeButton);
    // The same item stops the recording. The lines stay in the log, which is why saving is still
    // possible afterwards.
    ASSERT_TRUE(editor.choose("Record host events (for support)"));
    EXPECT_EQ(k.statusText, "Host events are no longer recorded.");
    root.openDiagMenu(kPlayModeButton);
    // The number of recorded events is not fixed, so the expected text is built from the log's
    // current size.
    EXPECT_EQ(menu.item(3).text, std::to_string(k.diagLog.size()) + " lines recorded");
    ASSERT_TRUE(editor.choose("Save diagnostics..."));  // enabled while the log has lines
    auto& chooser = editor.ui().chooser();
    ASSERT_NE(chooser.open(), nullptr);
    EXPECT_EQ(chooser.open()->kind, platform::Dialogs::Kind::SaveFile);
    EXPECT_EQ(chooser.open()->title, "Save the diagnostics as");
    EXPECT_EQ(chooser.open()->startName, "KESTO MAR diagnostics.txt");
    EXPECT_EQ(chooser.open()->extensions, "txt");
    // The parent folder does not exist, so the file cannot be opened. The check below makes sure
    // that saving does not create the folder.
    const std::filesystem::path unwritable = folder / "no such folder" / "KESTO MAR diagnostics.txt";
    ASSERT_TRUE(editor.answerChooser(unwritable.string()));
    EXPECT_EQ(k.statusText, "Couldn't write the diagnostics file.");
    EXPECT_FALSE(std::filesystem::exists(unwritable.parent_path()));

    // The failed save left the log's lines in place, so the item is enabled again and the second
    // attempt can succeed.
    root.openDiagMenu(kPlayModeButton);
    ASSERT_TRUE(editor.choose("Save diagnostics..."));
    const std::filesystem::path saved = folder / "KESTO MAR diagnostics.txt";
    ASSERT_TRUE(editor.answerChooser(saved.string()));
    EXPECT_EQ(k.statusText, "Diagnostics saved (" + std::to_string(k.diagLog.size()) + " lines).");
    EXPECT_TRUE(std::filesystem::is_regular_file(saved));
}

}  // namespace
