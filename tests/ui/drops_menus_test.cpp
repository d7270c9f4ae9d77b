// Input that arrives after the frame that asked for it: dropped files, menu choices dispatched by
// the menu's identity, typed values and the answers of the choosers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "analysis/genre_suggestions.h"
#include "arrange/bar_fills.h"
#include "library/loop_kit_job.h"
#include "platform/os/user_folders.h"
#include "rules/rulebook.h"
#include "support/editor_harness.h"
#include "support/probe_root.h"
#include "support/temp_dir.h"

namespace {

using kmtest::EditorHarness;
using platform::Rect;

// The tests that need a loop share one instrument.
class OnALoop : public kmtest::LoopEditorTest {};

const Rect kAnchor(100, 84, 200, 118);

// ---- Drops -------------------------------------------------------------------------------------

TEST(EditorDrops, WhatNamesAMidiFile) {
    struct Case {
        const char* path;
        bool midi;
    };
    const Case cases[] = {{"Beat.MIDI", true},      {"/a/b/groove.mid", true}, {"x.Mid", true}, {"a.midi", true},
                          {".mid", false},          {".midi", false},          {"x.midi", true}, {"song.mid.wav", false},
                          {"mid", false},           {"", false}};
    for (const Case& c : cases) EXPECT_EQ(kmui::isMidiPath(c.path), c.midi) << c.path;
}

TEST_F(OnALoop, AMidiFileIsImportedAloneAndTheOwnDragIsRecognisedFor120Seconds) {
    EditorHarness& editor = harness();
    Kestomar& k = plugin();
    kmtest::TempDir folder("km_drops");
    const auto midi = k.PrepareLoopDragFile(true);  // written at once
    ASSERT_TRUE(midi);
    const std::string dragged = midi->path();
    const std::string beat = (folder / "Beat.MIDI").string();
    std::filesystem::copy_file(dragged, beat);

    // The file just dragged out, dropped back: nothing is imported.
    std::size_t undo = k.undoStack.size();
    editor.drop({dragged});
    editor.idle();
    EXPECT_EQ(editor.root().statusToast, "That is KESTO MAR's own drag: drop it on a track of your DAW.");
    EXPECT_EQ(k.undoStack.size(), undo);

    // A MIDI file first with WAV files: only the MIDI file, as one undo step.
    editor.drop({beat, (folder / "kick.wav").string(), (folder / "snare.wav").string()});
    editor.idle();
    EXPECT_EQ(k.undoStack.size(), undo + 1);
    EXPECT_EQ(k.importJob.state(), km::ImportState::none);
    EXPECT_FALSE(editor.root().statusToast.empty());

    // 120 s later the dragged file is just a MIDI file.
    editor.advance(119.0);
    undo = k.undoStack.size();
    editor.drop({dragged});
    EXPECT_EQ(k.statusText, "That is KESTO MAR's own drag: drop it on a track of your DAW.");
    editor.advance(2.0);
    editor.drop({dragged});
    EXPECT_EQ(k.undoStack.size(), undo + 1);
}

TEST(EditorDrops, SoundsStartAnImportAndDropsWaitWhileAJobRuns) {
    EditorHarness editor(EditorHarness::noLibrary());
    Kestomar& k = editor.plugin();
    kmtest::TempDir folder("km_drops");

    // Neither a path that is empty nor a null one does anything.
    editor.root().OnPathDropped(nullptr);
    editor.drop({"", ""});
    EXPECT_EQ(k.importJob.state(), km::ImportState::none);

    // While Loop to kit shows its panel a drop is ignored without a word.
    k.loopKitState = km::LoopKitReady;
    editor.drop({(folder / "kick.wav").string()});
    EXPECT_EQ(k.importJob.state(), km::ImportState::none);
    EXPECT_TRUE(k.statusText.empty());
    k.loopKitState = km::LoopKitIdle;

    // A name that only contains ".mid", and a bare ".mid", are sounds.
    for (const std::string& name : {(folder / "song.mid.wav").string(), std::string(".mid")}) {
        editor.root().importScroll = 80.0f;
        editor.drop({name});
        EXPECT_NE(k.importJob.state(), km::ImportState::none) << name;
        EXPECT_FLOAT_EQ(editor.root().importScroll, 0.0f);
        // The import runs (or shows its list): a MIDI drop meanwhile imports nothing.
        editor.drop({(folder / "Beat.mid").string()});
        EXPECT_TRUE(k.statusText.empty()) << name;
        for (int i = 0; i < 5000 && k.importJob.state() != km::ImportState::none; ++i) {
            k.CancelImport();
            editor.idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(k.importJob.state(), km::ImportState::none);
    }
}

// ---- Menus -------------------------------------------------------------------------------------

TEST_F(OnALoop, IndexMenusActOnTheItemChosenAfterTheirFrame) {
    EditorHarness& editor = harness();
    Kestomar& k = plugin();
    kmui::Root& root = editor.root();

    // Root note: "Off" is -1 and "C" 0.
    const char* notes[] = {"Off", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const auto openKeys = [&] {
        root.keyMenu.clear();
        for (const char* note : notes) root.keyMenu.addItem(note);
        root.openMenu(root.keyMenu, kAnchor);
    };
    for (const auto& [item, key] : {std::pair{"C", 0}, std::pair{"Off", -1}, std::pair{"B", 11}}) {
        openKeys();
        editor.idleFor(0.1);  // frames go on while the menu is open
        ASSERT_TRUE(editor.choose(item));
        EXPECT_EQ(k.project.key_root, key) << item;
    }

    // Fills: kinds 0..10, a separator, "No fill in this bar" (12) and "Automatic" (13).
    const auto openFills = [&](int bar) {
        root.fillMenu.clear();
        for (int kind = 0; kind < 11; ++kind) root.fillMenu.addItem(km::fillKindName(kind));
        root.fillMenu.addSeparator();
        root.fillMenu.addItem("No fill in this bar");
        root.fillMenu.addItem("Automatic");
        root.fillMenuBar = bar;
        root.openMenu(root.fillMenu, kAnchor);
    };
    openFills(0);
    ASSERT_TRUE(editor.choose("No fill in this bar"));
    ASSERT_NE(km::findBarFill(k.project, 0), nullptr);
    EXPECT_EQ(km::findBarFill(k.project, 0)->type, "none");
    openFills(0);
    ASSERT_TRUE(editor.choose("Automatic"));
    EXPECT_EQ(km::findBarFill(k.project, 0), nullptr);
    openFills(0);
    editor.ui().chooseIndex(11);  // the separator
    EXPECT_EQ(km::findBarFill(k.project, 0), nullptr);

    // A genre of a family submenu.
    const std::string genre = km::rules().styleOrder.at(3);
    root.genreMenu.clear();
    root.genreSubmenuIds.clear();
    platform::PopupMenu& family = root.genreMenu.addSubmenu("Family");
    family.addItem("First");
    family.addItem("Chosen");
    root.genreSubmenuIds[&family] = {km::rules().styleOrder.at(2), genre};
    root.openMenu(root.genreMenu, kAnchor);
    ASSERT_TRUE(editor.choose({"Family", "Chosen"}));
    EXPECT_EQ(k.project.genre, genre);

    // A part of the chosen role; page edits by index.
    root.addPartMenu.clear();
    root.addPartMenu.addItem("Tom");
    root.addPartRoles = {km::RoleTom};
    const std::size_t parts = k.project.tracks.size();
    root.openMenu(root.addPartMenu, kAnchor);
    ASSERT_TRUE(editor.choose("Tom"));
    ASSERT_EQ(k.project.tracks.size(), parts + 1);
    EXPECT_EQ(k.project.tracks.back().role, km::RoleTom);
    root.pageEditsMenu.clear();
    root.pageEditsMenu.addItem("A click changes only its own page");
    root.pageEditsMenu.addItem("A click on 1-2 also plays in 3-4 while they follow (0.9.3)");
    root.openMenu(root.pageEditsMenu, kAnchor);
    ASSERT_TRUE(editor.choose("A click on 1-2 also plays in 3-4 while they follow (0.9.3)"));
    EXPECT_EQ(k.project.page_edits, 1);

    // A null menu does nothing at all.
    const int frames = editor.framesDrawn();
    root.OnPopupMenuSelection(nullptr, 0);
    editor.ui().settle();
    EXPECT_EQ(editor.framesDrawn(), frames);
}

TEST(EditorMenus, ActionMenusRunTheActionOfTheirItem) {
    EditorHarness editor(EditorHarness::noLibrary());
    kmui::Root& root = editor.root();
    std::vector<std::string> ran;
    const auto build = [&](platform::PopupMenu& menu, kmui::Root::MenuActions& actions) {
        menu.clear();
        actions.clear();
        root.addMenuItem(menu, actions, "One", [&ran] { ran.push_back("one"); }, true, true);
        root.addMenuSeparator(menu, actions);
        root.addMenuItem(menu, actions, "Off", [&ran] { ran.push_back("disabled"); }, false, false);
        root.addMenuItem(menu, actions, "Two", [&ran] { ran.push_back("two"); }, false, true);
        root.openMenu(menu, kAnchor);
    };
    for (auto [menu, actions] : {std::pair{&root.dawMenu, &root.dawMenuActions},
                                 std::pair{&root.diagMenu, &root.diagMenuActions},
                                 std::pair{&root.pumpMenu, &root.pumpMenuActions}}) {
        ran.clear();
        build(*menu, *actions);
        ASSERT_EQ(actions->size(), 4u);
        EXPECT_TRUE(menu->item(0).checked);
        EXPECT_FALSE(menu->item(2).enabled);
        ASSERT_TRUE(editor.choose("Two"));
        build(*menu, *actions);
        editor.ui().chooseIndex(2);  // disabled: its action is empty
        build(*menu, *actions);
        editor.ui().chooseIndex(1);  // the separator
        build(*menu, *actions);
        editor.ui().chooseIndex(7);  // past the list
        build(*menu, *actions);
        ASSERT_TRUE(editor.choose("One"));
        EXPECT_EQ(ran, (std::vector<std::string>{"two", "one"}));
    }
}

TEST(EditorMenus, ImportGenreAndTypeChoicesOfARow) {
    EditorHarness editor(EditorHarness::noLibrary());
    Kestomar& k = editor.plugin();
    kmui::Root& root = editor.root();
    const km::Rules& rules = k.CurrentRules();
    // Two groups of one category, and one of another.
    const auto& [category, groups] = *rules.inventory.begin();
    ASSERT_GE(groups.size(), 2u);
    const std::string groupA = groups.begin()->first;
    const std::string groupB = std::next(groups.begin())->first;
    const auto& [otherCategory, otherGroups] = *std::next(rules.inventory.begin());
    auto row = [](std::string c, std::string g, bool ok) {
        km::SoundClassification r;
        r.ok = ok;
        r.category = std::move(c);
        r.group = std::move(g);
        r.fileName = r.group + ".wav";
        return r;
    };
    std::vector<km::SoundClassification>& rows = k.importJob.list();
    rows = {row(category, groupA, true), row(category, groupA, true), row(category, groupB, true),
            row(otherCategory, otherGroups.begin()->first, true), row(category, groupA, false)};
    rows[4].canAddAnyway = true;
    const std::vector<std::string> suggested = km::suggestGenresForSound(rules, category, groupA, 200);

    const std::string genre = rules.styleOrder.front();
    const auto openGenres = [&](int r) {
        root.importGenreMenu.clear();
        root.importGenreIds.clear();
        root.importGenreRow = r;
        for (const char* item : {"Suggested", "Same group", "Same category", "All genres"})
            root.importGenreMenu.addItem(item);
        platform::PopupMenu& family = root.importGenreMenu.addSubmenu("Family");
        family.addItem("The genre");
        root.importGenreIds[&family] = {genre};
        root.openMenu(root.importGenreMenu, kAnchor);
    };
    const auto openTypes = [&](int r, const std::string& group) {
        root.importTypeMenu.clear();
        root.importTypeGroups.clear();
        root.importTypeRow = r;
        platform::PopupMenu& role = root.importTypeMenu.addSubmenu("Role");
        role.addItem("The group");
        root.importTypeGroups[&role] = {group};
        root.openMenu(root.importTypeMenu, kAnchor);
    };

    // A genre chosen twice in a family is added, then removed; the user chose the list.
    rows[0].genres.clear();
    openGenres(0);
    ASSERT_TRUE(editor.choose({"Family", "The genre"}));
    EXPECT_EQ(rows[0].genres, std::vector<std::string>{genre});
    openGenres(0);
    ASSERT_TRUE(editor.choose({"Family", "The genre"}));
    EXPECT_TRUE(rows[0].genres.empty());
    EXPECT_TRUE(rows[0].genresByUser);
    // So a type choice keeps the list ...
    openTypes(0, groupB);
    ASSERT_TRUE(editor.choose({"Role", "The group"}));
    EXPECT_TRUE(rows[0].genres.empty());
    EXPECT_EQ(rows[0].group, groupB);
    EXPECT_EQ(rows[0].category, rules.categoryOfGroup(groupB));
    EXPECT_EQ(rows[0].foundBy, "you");
    EXPECT_EQ(rows[0].confidence, 100);
    EXPECT_TRUE(rows[0].chosen);
    // ... until the suggested genres are chosen again.
    openGenres(0);
    ASSERT_TRUE(editor.choose("Suggested"));
    EXPECT_FALSE(rows[0].genresByUser);
    openTypes(0, groupA);
    ASSERT_TRUE(editor.choose({"Role", "The group"}));
    EXPECT_EQ(rows[0].genres, suggested);

    // Copies to the usable rows of the same group, then of the same category.
    openGenres(1);
    ASSERT_TRUE(editor.choose("All genres"));
    EXPECT_EQ(rows[1].genres, rules.styleOrder);
    EXPECT_TRUE(rows[1].genresByUser);
    openGenres(1);
    ASSERT_TRUE(editor.choose("Same group"));
    EXPECT_EQ(rows[0].genres, rules.styleOrder);
    EXPECT_NE(rows[2].genres, rules.styleOrder);  // another group
    EXPECT_TRUE(rows[4].genres.empty());          // not usable
    openGenres(1);
    ASSERT_TRUE(editor.choose("Same category"));
    EXPECT_EQ(rows[2].genres, rules.styleOrder);
    EXPECT_TRUE(rows[3].genres.empty());  // another category

    // A left-out row that may be added anyway becomes usable by its type choice.
    openTypes(4, groupA);
    ASSERT_TRUE(editor.choose({"Role", "The group"}));
    EXPECT_TRUE(rows[4].ok);
    EXPECT_TRUE(rows[4].chosen);

    // No row, or a row past the list: nothing happens.
    EXPECT_FALSE(root.applyImportChoice(&root.importGenreMenu, -1));
    root.importGenreRow = 9;
    EXPECT_FALSE(root.applyImportChoice(&root.importGenreMenu, 3));
    root.importGenreRow = -1;
    EXPECT_FALSE(root.applyImportChoice(&root.importGenreMenu, 3));
    rows.clear();
}

// ---- Choosers ----------------------------------------------------------------------------------

TEST(EditorChoosers, TheSoundsMenuChoosesAFolderAndACancelDoesNothing) {
    EditorHarness editor(EditorHarness::noLibrary());
    Kestomar& k = editor.plugin();
    kmui::Root& root = editor.root();
    kmtest::TempDir folder("km_sounds");
    const auto openSounds = [&] {
        root.soundsMenu.clear();
        for (const char* item : {"Add your sounds...", "Choose library folder...", "Use my sound libraries..."})
            root.soundsMenu.addItem(item);
        root.openMenu(root.soundsMenu, kAnchor);
    };

    openSounds();
    ASSERT_TRUE(editor.choose("Add your sounds..."));
    ASSERT_NE(editor.ui().chooser().open(), nullptr);
    EXPECT_EQ(editor.ui().chooser().open()->kind, platform::Dialogs::Kind::Folder);
    ASSERT_TRUE(editor.ui().chooser().cancel());
    editor.ui().pump();
    EXPECT_EQ(k.importJob.state(), km::ImportState::none);

    // A chooser that reports only a name: the name is the folder.
    openSounds();
    ASSERT_TRUE(editor.choose("Add your sounds..."));
    ASSERT_TRUE(editor.ui().chooser().answerWith(platform::FileChoice{folder.path().string(), ""}));
    editor.ui().pump();
    EXPECT_NE(k.importJob.state(), km::ImportState::none);
    k.CancelImport();

    openSounds();
    ASSERT_TRUE(editor.choose("Choose library folder..."));
    ASSERT_NE(editor.ui().chooser().open(), nullptr);
    ASSERT_TRUE(editor.answerChooser(""));
    EXPECT_NE(k.libraryFolder, folder.path().string());
    openSounds();
    ASSERT_TRUE(editor.choose("Choose library folder..."));
    ASSERT_TRUE(editor.answerChooser(folder.path().string()));
    EXPECT_EQ(k.libraryFolder, folder.path().string());

    openSounds();
    ASSERT_TRUE(editor.choose("Use my sound libraries..."));
    EXPECT_TRUE(root.librariesOpen);
    root.librariesOpen = false;
}

// Every chooser says what to pick and opens where the user last chose one of its kind this
// session (while that folder is there), else in a folder that suits it: the library folder for
// the library, else the Documents folder. A chosen file's folder is what is kept.
TEST(EditorChoosers, EachSaysWhatToPickAndOpensWhereTheUserLastChoseOneOfItsKind) {
    EditorHarness editor(EditorHarness::noLibrary());
    Kestomar& k = editor.plugin();
    kmui::Root& root = editor.root();
    const std::string documents = platform::userDocumentsFolder().string();
    std::filesystem::create_directories(documents);
    kmtest::TempDir library("km_chooser_library");
    k.libraryFolder = library.path().string();
    const auto fromSoundsMenu = [&](const char* item) {
        return [&root, &editor, item] {
            root.soundsMenu.clear();
            for (const char* text : {"Add your sounds...", "Choose library folder...", "Use my sound libraries..."})
                root.soundsMenu.addItem(text);
            root.openMenu(root.soundsMenu, kAnchor);
            editor.choose(item);
        };
    };
    const struct Chooser {
        const char* what;
        std::function<void()> open;
        const char* title;
    } choosers[] = {
        {"Export", [&] { root.exportLoop(); }, "Choose the folder to export the loop into"},
        {"Add your sounds", fromSoundsMenu("Add your sounds..."), "Choose a folder of sounds to add to My Sounds"},
        {"Choose library folder", fromSoundsMenu("Choose library folder..."), "Choose the KESTO MAR library folder"},
        {"Match a loop", [&] { root.pickLoopFile(false); }, "Choose a drum loop to match"},
        {"Loop to kit", [&] { root.pickLoopFile(true); }, "Choose a drum loop to make a kit from"},
        {"Import MIDI", [&] { root.pickMidiFile(); }, "Choose a MIDI file to import"},
    };
    // Opens a chooser and gives back its request, cancelled.
    auto& chooser = editor.ui().chooser();
    const auto opened = [&](const Chooser& c) {
        c.open();
        platform::Dialogs::Request request;
        EXPECT_NE(chooser.open(), nullptr) << c.what;
        if (chooser.open() != nullptr) request = *chooser.open();
        chooser.cancel();
        editor.ui().pump();
        return request;
    };
    for (const Chooser& c : choosers) {
        SCOPED_TRACE(c.what);
        const platform::Dialogs::Request request = opened(c);
        EXPECT_EQ(request.title, c.title);
        EXPECT_EQ(request.startFolder, std::string(c.what) == "Choose library folder" ? k.libraryFolder : documents);
    }
    const Chooser& exportChooser = choosers[0];
    const Chooser& match = choosers[3];
    const Chooser& toKit = choosers[4];
    const Chooser& midi = choosers[5];

    // A MIDI file chosen: the MIDI chooser opens in its folder, the others where they did.
    kmtest::TempDir midiFolder("km_chooser_midi");
    midi.open();
    ASSERT_TRUE(editor.answerChooser((midiFolder / "groove.mid").string()));
    EXPECT_EQ(opened(midi).startFolder, midiFolder.path().string());
    EXPECT_EQ(opened(match).startFolder, documents);
    EXPECT_EQ(opened(exportChooser).startFolder, documents);

    // An export folder chosen is where the next export starts; a chosen drum loop's folder is
    // where both drum-loop choosers start.
    kmtest::TempDir exportFolder("km_chooser_export");
    exportChooser.open();
    ASSERT_TRUE(editor.answerChooser(exportFolder.path().string()));
    EXPECT_EQ(opened(exportChooser).startFolder, exportFolder.path().string());
    kmtest::TempDir loops("km_chooser_loops");
    match.open();
    ASSERT_TRUE(editor.answerChooser((loops / "break.wav").string()));
    editor.idleUntil([&] { return !k.matchBusy.load(); });
    EXPECT_EQ(opened(toKit).startFolder, loops.path().string());
    EXPECT_EQ(opened(match).startFolder, loops.path().string());

    // A folder that has gone since: the chooser starts where it would have at first.
    std::filesystem::remove_all(midiFolder.path());
    EXPECT_EQ(opened(midi).startFolder, documents);
}

// A window has one chooser at a time. A chooser asked for while one is open says so on the status
// line and leaves the open one as it is (it is kept above the window it serves already); one that
// cannot open at all says that.
TEST(EditorChoosers, AChooserAskedForWhileOneIsOpenSaysSo) {
    EditorHarness editor(EditorHarness::noLibrary());
    Kestomar& k = editor.plugin();
    kmui::Root& root = editor.root();
    auto& chooser = editor.ui().chooser();
    const auto fromMenu = [&](platform::PopupMenu& menu, std::vector<const char*> items, const char* item) {
        return [&, items, item] {
            menu.clear();
            for (const char* text : items) menu.addItem(text);
            root.openMenu(menu, kAnchor);
            EXPECT_TRUE(editor.choose(item));
        };
    };
    const std::vector<const char*> sounds = {"Add your sounds...", "Choose library folder...", "Use my sound libraries..."};
    const struct {
        const char* what;
        std::function<void()> open;
    } choosers[] = {
        {"Use a loop > Match a loop...", fromMenu(root.useLoopMenu, {"Match a loop...", "Loop to kit..."}, "Match a loop...")},
        {"Use a loop > Loop to kit...", fromMenu(root.useLoopMenu, {"Match a loop...", "Loop to kit..."}, "Loop to kit...")},
        {"Add your sounds", fromMenu(root.soundsMenu, sounds, "Add your sounds...")},
        {"Choose library folder", fromMenu(root.soundsMenu, sounds, "Choose library folder...")},
        {"Import MIDI", [&] { root.pickMidiFile(); }},
        {"Export", [&] { root.exportLoop(); }},
    };
    constexpr const char* kStillOpen = "A file chooser is still open: choose or cancel there first.";
    root.exportLoop();
    ASSERT_NE(chooser.open(), nullptr);
    const std::string exportTitle = chooser.open()->title;
    for (const auto& c : choosers) {
        SCOPED_TRACE(c.what);
        k.statusText.clear();
        root.statusToast.clear();
        const std::size_t requests = chooser.requests.size();
        c.open();
        EXPECT_EQ(k.statusText, kStillOpen);
        editor.idle();
        EXPECT_EQ(root.statusToast, kStillOpen);
        ASSERT_NE(chooser.open(), nullptr);
        EXPECT_EQ(chooser.open()->title, exportTitle) << "the open chooser stays as it is";
        EXPECT_EQ(chooser.requests.size(), requests);
    }
    // Once it is answered, the next opens.
    ASSERT_TRUE(editor.answerChooser(""));
    k.statusText.clear();
    choosers[0].open();
    ASSERT_NE(chooser.open(), nullptr);
    EXPECT_EQ(chooser.open()->title, "Choose a drum loop to match");
    EXPECT_EQ(k.statusText, "");
    ASSERT_TRUE(editor.answerChooser(""));

    chooser.failsToOpen = true;
    choosers[4].open();
    EXPECT_EQ(chooser.open(), nullptr);
    EXPECT_EQ(k.statusText, "Couldn't open a file chooser.");
    chooser.failsToOpen = false;
}

// The use-a-loop menu with one indexed loop in both submenus.
void openUseLoopMenu(kmui::Root& root) {
    root.useLoopMenu.clear();
    root.useLoopMenu.addItem("Match a loop...");
    root.useLoopMenu.addItem("Loop to kit...");
    root.useLoopMenu.addSeparator();
    root.matchLoopsMenu = &root.useLoopMenu.addSubmenu("Match one of your loops");
    root.kitLoopsMenu = &root.useLoopMenu.addSubmenu("Loop to kit from your loops");
    root.loopChoices = {{"Loop A", "/nowhere/a.wav"}};
    root.matchLoopsMenu->addItem("Loop A");
    root.kitLoopsMenu->addItem("Loop A");
    root.openMenu(root.useLoopMenu, kAnchor);
}

TEST_F(OnALoop, MatchALoopPicksAWaveOrAiffFile) {
    EditorHarness& editor = harness();
    Kestomar& k = plugin();
    kmui::Root& root = editor.root();
    openUseLoopMenu(root);
    ASSERT_TRUE(editor.choose("Match a loop..."));
    const platform::Dialogs::Request* request = editor.ui().chooser().open();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->kind, platform::Dialogs::Kind::OpenFile);
    EXPECT_EQ(request->extensions, "wav aif aiff");
    // The match of a file that is not there ends with its reason on the status line.
    const auto matchEnds = [&] {
        EXPECT_TRUE(k.matchBusy.load() || !k.statusText.empty());
        for (int i = 0; i < 5000 && (k.matchBusy.load() || root.statusToast.empty()); ++i) {
            editor.idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(root.statusToast.empty());
        root.statusToast.clear();
    };
    ASSERT_TRUE(editor.answerChooser("/nowhere/b.wav"));
    matchEnds();
    openUseLoopMenu(root);
    ASSERT_TRUE(editor.choose({"Match one of your loops", "Loop A"}));
    matchEnds();
}

TEST(EditorChoosers, LoopToKitStartsWithItsListAtTheTop) {
    EditorHarness editor(EditorHarness::noLibrary());
    kmui::Root& root = editor.root();
    root.kitScroll = 120.0f;
    openUseLoopMenu(root);
    ASSERT_TRUE(editor.choose("Loop to kit..."));
    ASSERT_NE(editor.ui().chooser().open(), nullptr);
    EXPECT_EQ(editor.ui().chooser().open()->extensions, "wav aif aiff");
    ASSERT_TRUE(editor.answerChooser(""));  // cancelled: nothing
    EXPECT_FLOAT_EQ(root.kitScroll, 120.0f);
    openUseLoopMenu(root);
    ASSERT_TRUE(editor.choose("Loop to kit..."));
    ASSERT_TRUE(editor.answerChooser("/nowhere/b.wav"));
    EXPECT_FLOAT_EQ(root.kitScroll, 0.0f);
    root.kitScroll = 120.0f;
    openUseLoopMenu(root);
    ASSERT_TRUE(editor.choose({"Loop to kit from your loops", "Loop A"}));
    EXPECT_FLOAT_EQ(root.kitScroll, 0.0f);
}

// ---- Text entry --------------------------------------------------------------------------------

TEST_F(OnALoop, ANumberAtTheStartSetsTheTargetAndAnythingElseNothing) {
    EditorHarness& editor = harness();
    Kestomar& k = plugin();
    kmui::Root& root = editor.root();
    const auto typeInto = [&](int target, const std::string& text) {
        root.openTextEntry(target, Rect(630, 16, 674, 56), platform::Text("km-num", 20.0f, platform::Color()), "");
        ASSERT_TRUE(editor.ui().entryOpen());
        ASSERT_TRUE(editor.type(text));
    };
    typeInto(0, "128 bpm");
    EXPECT_FLOAT_EQ(k.project.bpm, 128.0f);
    for (const char* text : {"bpm", "nan", "inf", "-inf", "1e39", "", "   "}) {
        typeInto(0, text);
        EXPECT_FLOAT_EQ(k.project.bpm, 128.0f) << text;
    }
    typeInto(0, "  +140.0");
    EXPECT_FLOAT_EQ(k.project.bpm, 140.0f);

    std::size_t undo = k.undoStack.size();
    typeInto(1, "40 %");
    EXPECT_FLOAT_EQ(k.project.swing_ratio, 0.6f);
    EXPECT_EQ(k.undoStack.size(), undo + 1);
    undo = k.undoStack.size();
    typeInto(2, "45");
    EXPECT_EQ(k.project.orlo_amount, 45);
    EXPECT_EQ(k.undoStack.size(), undo + 1);
    typeInto(2, "nan");
    EXPECT_EQ(k.project.orlo_amount, 45);
}

}  // namespace
