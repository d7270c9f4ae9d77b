// The import overlay from its draw list and through the harness: the count lines and buttons, the
// LEFT OUT section and how adding a file anyway keeps or moves it, the row menus of type and
// genres, the left-out texts, clicks that arrive after the list changed, a list of 1,000 files;
// and a real import of a dropped folder into My Sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "analysis/genre_suggestions.h"
#include "library/import_writer.h"
#include "platform/os/standard_folders.h"
#include "rules/rulebook.h"
#include "support/draw_list.h"
#include "support/files.h"
#include "support/import_fixtures.h"
#include "support/overlay_frames.h"
#include "support/probe_root.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using km::SoundClassification;
using platform::DrawCall;
using platform::Rect;

// The first group of a category in the inventory of `rules`.
std::string firstGroupOf(const km::Rules& rules, const std::string& category) {
    // The category must be in the inventory, as at() throws for an unknown one, and must hold at
    // least one group, because begin() is dereferenced unchecked.
    return rules.inventory.at(category).begin()->first;
}

// Builds a list row by hand; the path names no file on disk. It sets ok and chosen together, so
// the row counts as usable and is ticked from the start. genres is not filled here, and foundBy
// stays "name" until a type chosen in the menu turns it into "you".
SoundClassification usableFile(const std::string& name, const std::string& category, const std::string& group) {
    SoundClassification f;
    f.path = "/sounds/" + name;
    f.fileName = name;
    f.ok = f.chosen = true;
    f.category = category;
    f.group = group;
    f.confidence = 80;
    f.foundBy = "name";
    f.lengthMs = 240.0;
    return f;
}

// The counterpart for a refused file: ok and chosen are not set, and problem repeats the reason
// unless a test overwrites it. canAddAnyway decides whether the row offers "Add as...".
SoundClassification leftOutFile(const std::string& name, const std::string& leftOut, bool canAddAnyway) {
    SoundClassification f;
    f.path = "/sounds/" + name;
    f.fileName = name;
    f.leftOut = leftOut;
    f.problem = leftOut;
    f.canAddAnyway = canAddAnyway;
    return f;
}

// Tests here put the import job into its listShown state, swap in their own rows, and then click
// at fixed positions in the panel. The expected texts, colours and regions are read from the last
// recorded frame, so each change to the rows needs a new frame before it can be checked.
class ImportPanel : public kmtest::LoopEditorTest {
protected:
    // The panel is 1120 x 620 in the middle of the editor; its list starts at T + 154, rows of 34.
    static constexpr float L = 80.0f, T = 70.0f, R = 1200.0f, B = 690.0f;
    // Slots count drawn lines, not files: the LEFT OUT heading takes a slot of its own. With two
    // usable files the heading is in slot 2, at 70 + 154 + 68 = 292, and files()[2] is in slot 3.
    // Valid only while the list is not scrolled.
    static float slotTop(int slot) { return T + 154.0f + 34.0f * float(slot); }

    // The base set-up must come first, since harness() is used right after it. A tourStep of -1
    // means the tour is already decided, so the idle steps in these tests do not open it.
    void SetUp() override {
        kmtest::LoopEditorTest::SetUp();
        harness().root().tourStep = -1;
    }
    // Runs before the fixture's members are destroyed, so an import is cancelled while the folder
    // behind empty_ still exists.
    void TearDown() override { plugin().CancelImport(); }

    bool idleUntil(const std::function<bool()>& done) { return harness().idleUntil(done); }
    // The list panel with `files`: an import of an empty folder, whose list they then are.
    const platform::RecordingGraphics& showList(std::vector<SoundClassification> files) {
        Kestomar& k = plugin();
        // A test may call this several times: only the first call goes through an import, and
        // later ones just replace the rows. The check inside is an EXPECT because gtest's ASSERT
        // macros cannot be used in a function that returns a value.
        if (k.importJob.state() != km::ImportState::listShown) {
            k.StartImport({empty_.path().string()});
            EXPECT_TRUE(idleUntil([&] { return k.importJob.state() == km::ImportState::listShown; }));
        }
        // Assigning the list invalidates references that a test took from files(). The frame drawn
        // next renews both the texts and the click regions for the new rows.
        k.importJob.list() = std::move(files);
        return harness().frame();
    }
    // This is the job's own list, not a copy, so a test can change rows behind the panel's back.
    std::vector<SoundClassification>& files() { return plugin().importJob.list(); }
    // The text drawn in a row's left-out cell, or in its file cell.
    std::string leftOutCell(int slot) { return textAt(Rect(L + 340, slotTop(slot), R - 28, slotTop(slot) + 34)); }
    // When several texts fall in the rectangle, the one drawn last counts. A cell without text
    // gives an empty string, which the tests use to show that a button is absent.
    std::string textAt(const Rect& r) {
        const auto calls = kmtest::callsAt(harness().last(), DrawCall::Kind::Text, r);
        return calls.empty() ? std::string() : calls.back()->text;
    }
    // Looks at the last recorded frame only; after a direct edit of files(), call
    // harness().frame() first.
    bool drawn(const std::string& text) { return harness().last().findText(text) != nullptr; }

    kmtest::TempDir empty_{"km-import-empty"};
};

TEST_F(ImportPanel, AnEmptyFolderLeavesOnlyCancel) {
    kmtest::EditorHarness& editor = harness();
    showList({});
    EXPECT_TRUE(drawn("No WAV or AIFF files in that folder."));
    EXPECT_EQ(kmtest::textColour(editor.last(), "Add 0 sounds"), kmui::colTextFaint);
    EXPECT_EQ(kmtest::textColour(editor.last(), "Tick all"), kmui::colTextFaint);
    EXPECT_EQ(kmtest::textColour(editor.last(), "Untick all"), kmui::colTextFaint);
    // The faint buttons are drawn but register no region, so Cancel's rectangle, 888 to 982 across
    // and 634 to 670 down, is the only place that takes a click.
    ASSERT_EQ(editor.root().regions.size(), 1u);
    EXPECT_EQ(editor.root().regions[0].rect, Rect(R - 312, B - 56, R - 218, B - 20));
    editor.clickText("Cancel");
    EXPECT_EQ(plugin().importJob.state(), km::ImportState::none);
}

TEST_F(ImportPanel, TheCountLineAndTheButtonsFollowTheTicks) {
    kmtest::EditorHarness& editor = harness();
    const km::Rules& rules = plugin().CurrentRules();
    const std::string kick = firstGroupOf(rules, "KICK");
    showList({usableFile("a.wav", "KICK", kick), usableFile("b.wav", "KICK", kick), leftOutFile("c.wav", "Silence", false)});
    EXPECT_TRUE(drawn("3 files, 2 usable as single hits, 1 left out. Click a type or the genres to change them."));
    EXPECT_TRUE(drawn("Add 2 sounds"));
    // Half a row height, 17, is added to hit the middle of the row: x = 80 + 38 = 118, y = 224 +
    // 34 + 17 = 275.
    editor.ui().click(L + 38, slotTop(1) + 17);  // the second row's tick box
    EXPECT_FALSE(files()[1].chosen);
    EXPECT_TRUE(drawn("Add 1 sound"));
    editor.clickText("Untick all");
    EXPECT_EQ(kmtest::textColour(editor.last(), "Add 0 sounds"), kmui::colTextFaint);
    editor.clickText("Tick all");
    EXPECT_TRUE(drawn("Add 2 sounds"));
    EXPECT_FALSE(files()[2].chosen) << "a left-out file is not ticked";

    // With the only left-out file gone, the count line loses its "left out" part and the heading
    // disappears. The list is edited directly, so the new frame is needed before looking.
    files().pop_back();
    editor.frame();
    EXPECT_TRUE(drawn("2 files, 2 usable as single hits. Click a type or the genres to change them."));
    EXPECT_FALSE(drawn("LEFT OUT (1)"));
}

TEST_F(ImportPanel, AFileAddedAnywayKeepsItsPlaceUnderLeftOutUnlessItWasTheFirst) {
    kmtest::EditorHarness& editor = harness();
    const km::Rules& rules = plugin().CurrentRules();
    const std::string kick = firstGroupOf(rules, "KICK");
    const std::string snare = firstGroupOf(rules, "SNARE");
    // The slots are a.wav 0, b.wav 1, the heading 2, then c.wav, d.wav and e.wav in 3, 4 and 5.
    showList({usableFile("a.wav", "KICK", kick), usableFile("b.wav", "KICK", kick), leftOutFile("c.wav", "Too long", true),
              leftOutFile("d.wav", "Too long", true), leftOutFile("e.wav", "Silence", false)});
    EXPECT_TRUE(drawn("LEFT OUT (3)"));
    EXPECT_EQ(editor.rectOfText("LEFT OUT (3)"), Rect(L + 30, slotTop(2) + 8, L + 330, slotTop(2) + 34));
    EXPECT_EQ(leftOutCell(4), "Too long") << "d.wav sits in slot 4, under the heading";

    // d.wav, not the first under the heading, added as a snare: it stays, ticked, usable.
    editor.ui().click(L + 1000, slotTop(4) + 17);
    ASSERT_TRUE(editor.ui().menuOpen());
    ASSERT_TRUE(editor.choose({km::roleDisplayName("SNARE"), kmui::shortSoundName(snare)}));
    // The row is still at index 3, because choosing a type does not reorder the list. The
    // reference holds until showList assigns a new one.
    const SoundClassification& d = files()[3];
    EXPECT_TRUE(d.ok && d.chosen);
    EXPECT_EQ(d.group, snare);
    EXPECT_EQ(d.foundBy, "you");
    EXPECT_TRUE(drawn("LEFT OUT (3)")) << "the heading still counts every row after it";
    // The two counts differ on purpose: the heading counts the rows below it, c.wav, d.wav and
    // e.wav, while this line goes by usability, with a.wav, b.wav and d.wav usable and two left
    // out.
    EXPECT_TRUE(drawn("5 files, 3 usable as single hits, 2 left out. Click a type or the genres to change them."));
    EXPECT_EQ(textAt(Rect(L + 944, slotTop(4), R - 28, slotTop(4) + 34)), "your choice");
    EXPECT_TRUE(drawn("Add 3 sounds"));

    // c.wav, the first under the heading: the heading moves past it.
    editor.ui().click(L + 1000, slotTop(3) + 17);
    ASSERT_TRUE(editor.choose({km::roleDisplayName("SNARE"), kmui::shortSoundName(snare)}));
    EXPECT_TRUE(drawn("LEFT OUT (1)"));
    // Rows a.wav to d.wav now fill slots 0 to 3, so the heading lands in slot 4 with only e.wav
    // below it.
    EXPECT_EQ(editor.rectOfText("LEFT OUT (1)").top, slotTop(4) + 8);

    // A usable file after a left-out one that the user did not type: one list, no heading.
    showList({usableFile("a.wav", "KICK", kick), leftOutFile("b.wav", "Silence", false), usableFile("c.wav", "KICK", kick)});
    for (const DrawCall* call : editor.last().callsOf(DrawCall::Kind::Text))
        EXPECT_FALSE(call->text.starts_with("LEFT OUT")) << call->text;
    // Without a heading, slot and file index are the same again, so the second file is in slot 1.
    EXPECT_EQ(leftOutCell(1), "Silence");
}

TEST_F(ImportPanel, TheTypeMenuListsTheInventorysCategoriesAndTheGenreMenuTheFamilies) {
    kmtest::EditorHarness& editor = harness();
    const km::Rules& rules = plugin().CurrentRules();
    const std::string hat = firstGroupOf(rules, "CLOSED_HAT");
    SoundClassification file = usableFile("hat.wav", "CLOSED_HAT", hat);
    // Two genres of the first family, and one genre of no style at all.
    const km::Style* first = rules.findStyle(rules.styleOrder.front());
    std::vector<std::string> family;
    for (const std::string& id : rules.styleOrder)
        if (rules.findStyle(id)->group == first->group) family.push_back(id);
    // Two genres of one family are needed so that unchecking one below still leaves the other,
    // taking the family's count from 2 to 1.
    ASSERT_GE(family.size(), 2u);
    file.genres = {family[0], family[1], "no_such_genre"};
    showList({file, usableFile("other.wav", "KICK", firstGroupOf(rules, "KICK"))});
    // The button names the first genre and counts the other two, the unknown id included.
    // family[0] is the front of styleOrder, because the loop above keeps that order.
    EXPECT_TRUE(drawn(first->name + "  +2"));

    editor.ui().click(L + 443, slotTop(0) + 17);  // the type button
    ASSERT_TRUE(editor.ui().menuOpen());
    std::vector<std::string> categories;
    for (const char* c : {"KICK", "CLAP", "SNARE", "SNAP", "CLOSED_HAT", "OPEN_HAT", "SHAKER", "RIDE", "CRASH", "PERC", "TOM"})
        if (rules.inventory.count(c) != 0) categories.push_back(km::roleDisplayName(c));
    // The loop skips categories missing from the inventory, so the comparison with the menu could
    // pass with a shorter list on both sides. The fixed count rules that out.
    EXPECT_EQ(categories.size(), 11u);
    EXPECT_EQ(editor.menuTexts(), categories);
    // Item 0 is KICK, the first of the categories above, and its submenu has one entry for each
    // group of that category.
    const platform::PopupMenu* kicks = editor.ui().openMenu()->item(0).submenu.get();
    ASSERT_NE(kicks, nullptr);
    EXPECT_EQ(kicks->size(), int(rules.inventory.at("KICK").size()));
    editor.ui().dismissMenu();

    editor.ui().click(L + 700, slotTop(0) + 17);  // the genres button
    ASSERT_TRUE(editor.ui().menuOpen());
    const std::vector<std::string> items = editor.menuTexts();
    // The number in the menu text is computed with the same rulebook and limit, so this test does
    // not depend on how many genres the rules suggest.
    const std::size_t suggested = km::suggestGenresForSound(rules, "CLOSED_HAT", hat, km::kGenreSuggestionLimit).size();
    ASSERT_GE(items.size(), 6u);
    EXPECT_EQ(items[0], "Suggested for " + kmui::shortSoundName(hat) + " (" + std::to_string(suggested) + ")");
    EXPECT_EQ(items[1], "Same genres for every " + kmui::shortSoundName(hat) + " sound here");
    EXPECT_EQ(items[2], "Same genres for every closed hat here");
    EXPECT_EQ(items[3], "All genres");
    EXPECT_EQ(items[4], "-");
    // The family's name is followed by two spaces and its number of checked genres. The unknown id
    // belongs to no family and is not counted.
    EXPECT_EQ(items[5], first->group + "  (2)");
    // Unchecking one genre of the family; its count drops the next time the menu opens.
    ASSERT_TRUE(editor.choose({first->group + "  (2)", rules.findStyle(family[1])->name}));
    // Only the unchecked id is removed; an id the rules do not know survives the edit.
    EXPECT_EQ(files()[0].genres, (std::vector<std::string>{family[0], "no_such_genre"}));
    EXPECT_TRUE(files()[0].genresByUser);
    // The filter below tests colour and x = 80 + 570 = 650 but not the row, so a dot in the same
    // column for other.wav, whose genres nobody set, would make the count 2.
    const auto dots = editor.last().callsOf(DrawCall::Kind::FillCircle);
    ASSERT_EQ(std::count_if(dots.begin(), dots.end(),
                            [](const DrawCall* c) { return c->color == kmui::colAccent && c->x[0] == L + 570.0f; }),
              1)
        << "the red dot of genres the user set";
    editor.ui().click(L + 700, slotTop(0) + 17);
    EXPECT_EQ(editor.menuTexts()[5], first->group + "  (1)");
    ASSERT_TRUE(editor.choose("All genres"));
    // Choosing all genres replaces the list instead of adding to it, which is why the unknown id
    // is gone now.
    EXPECT_EQ(files()[0].genres, rules.styleOrder);

    // A sound with no genre plays nowhere, in amber.
    files()[1].genres.clear();
    editor.frame();
    EXPECT_EQ(kmtest::textColour(editor.last(), "No genre - won't play"), kmui::colAmber);
}

// "Same genres for every ..." copies the row's genres to the usable files of its sound, or of its
// type, and leaves every other row as it was: left-out files, other sounds, other types.
TEST_F(ImportPanel, SameGenresForEveryReachesOnlyTheUsableFilesItNames) {
    kmtest::EditorHarness& editor = harness();
    const km::Rules& rules = plugin().CurrentRules();
    const auto& hats = rules.inventory.at("CLOSED_HAT");
    ASSERT_GE(hats.size(), 2u);
    const std::string hat = hats.begin()->first;
    const std::string otherHat = std::next(hats.begin())->first;
    ASSERT_GE(rules.styleOrder.size(), 3u);
    // The two sets share no genre: the source has the first and third, the other rows the second.
    // A merge would therefore differ from both a copy and an untouched row.
    const std::vector<std::string> chosen = {rules.styleOrder[0], rules.styleOrder[2]};
    const std::vector<std::string> own = {rules.styleOrder[1]};
    const auto file = [&](SoundClassification f) {
        f.genres = own;
        return f;
    };
    SoundClassification source = usableFile("source.wav", "CLOSED_HAT", hat);
    source.genres = chosen;
    source.genresByUser = true;
    // Same category and group as the source, so being left out is the only thing that keeps this
    // row from receiving the genres under either menu item.
    SoundClassification leftOut = leftOutFile("left out.wav", "Silence", true);
    leftOut.category = "CLOSED_HAT";
    leftOut.group = hat;
    leftOut.genres = own;
    struct Case {
        const char* item;
        std::vector<bool> copied;  // per row after the first
    };
    // The flags stand for the same sound, another closed hat, a kick and the left-out hat, in the
    // order of the list built below.
    const Case cases[] = {
        {"Same genres for every closed hat here", {true, true, false, false}},
        {nullptr, {true, false, false, false}},  // every sound of its group, named below
    };
    for (const Case& c : cases) {
        const std::string item = c.item ? c.item : "Same genres for every " + kmui::shortSoundName(hat) + " sound here";
        SCOPED_TRACE(item);
        // The list is built anew for each case, so the genres copied in the first pass do not
        // carry over to the second.
        showList({source, file(usableFile("same sound.wav", "CLOSED_HAT", hat)),
                  file(usableFile("other sound.wav", "CLOSED_HAT", otherHat)),
                  file(usableFile("kick.wav", "KICK", firstGroupOf(rules, "KICK"))), leftOut});
        editor.ui().click(L + 700, slotTop(0) + 17);  // the first row's genres button
        ASSERT_TRUE(editor.ui().menuOpen());
        ASSERT_TRUE(editor.choose(item));
        ASSERT_EQ(files().size(), 5u);
        EXPECT_EQ(files()[0].genres, chosen);
        for (std::size_t row = 1; row < files().size(); ++row) {
            // The table has no entry for the source row, hence row - 1. genresByUser must travel
            // with the genres and stay unset on the rows not reached.
            const bool copied = c.copied[row - 1];
            EXPECT_EQ(files()[row].genres, copied ? chosen : own) << files()[row].fileName;
            EXPECT_EQ(files()[row].genresByUser, copied) << files()[row].fileName;
        }
    }
}

TEST_F(ImportPanel, LeftOutRowsSayWhyAndOfferWhatCanBeDone) {
    kmtest::EditorHarness& editor = harness();
    SoundClassification corrupt = leftOutFile("broken.wav", "Corrupt", false);
    corrupt.problem = "cannot read";
    SoundClassification loop = leftOutFile("groove.wav", "Loop", false);
    loop.loop = true;
    // The copies keep the loop flag, and that flag brings the "Loop to kit" button even though
    // canAddAnyway is false. The 124.4 BPM set next is shown as 124.
    SoundClassification timedLoop = loop;
    timedLoop.bpm = 124.4f;
    // For a loop that is also a duplicate, the duplicate text replaces the loop advice while the
    // button stays.
    SoundClassification twice = loop;
    twice.duplicateOf = "kick 1.wav";
    const struct {
        SoundClassification file;
        const char* text;
        const char* button;
    } cases[] = {
        {corrupt, "cannot read", nullptr},
        {leftOutFile("quiet.wav", "Silence", false), "Silence", nullptr},
        {leftOutFile("long.wav", "Too long", true), "Too long", "Add as..."},
        {loop, "Loop - cut it into a kit with Loop to kit", "Loop to kit"},
        {timedLoop, "Loop (124 BPM) - cut it into a kit with Loop to kit", "Loop to kit"},
        {twice, "Already there: kick 1.wav", "Loop to kit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        showList({c.file});
        // The single file is left out, so the heading is in slot 0 and the row in slot 1.
        EXPECT_EQ(leftOutCell(1), c.text);
        const Rect button(L + 936, slotTop(1) + 5, R - 30, slotTop(1) + 29);
        EXPECT_EQ(textAt(button), c.button ? c.button : "");
        // A negative hitTest result means no region there: a row without a button must not react
        // to a click in that place.
        EXPECT_EQ(editor.root().hitTest(button.midX(), button.midY()) >= 0, c.button != nullptr);
        const bool addAs = c.button != nullptr && std::string(c.button) == "Add as...";
        EXPECT_EQ(editor.findTooltip("Add it anyway: choose what it is") != nullptr, addAs);
    }
}

TEST_F(ImportPanel, AClickOnARowThatHasGoneDoesNothing) {
    kmtest::EditorHarness& editor = harness();
    Kestomar& k = plugin();
    const std::string kick = firstGroupOf(k.CurrentRules(), "KICK");
    SoundClassification loop = leftOutFile("groove.wav", "Loop", false);
    loop.loop = true;
    showList({usableFile("a.wav", "KICK", kick), usableFile("b.wav", "KICK", kick), loop});
    kmui::Root& root = editor.root();
    // A copy, so the loop below does not depend on what a click does to root.regions.
    const std::vector<kmui::Root::HitRegion> regions = root.regions;  // the frame's regions
    // No frame is drawn after the shrink, so the copied regions still refer to rows 1 and 2. These
    // were in slots 1 and 3 with the heading between them, which is why the loop below reaches
    // down to slotTop(4).
    files().resize(1);
    // The tick box, the genres button and "Loop to kit" of rows 1 and 2 (the type button would
    // open its menu: it opens regardless, and its choice is checked below).
    for (const kmui::Root::HitRegion& region : regions)
        if (region.rect.top >= slotTop(1) && region.rect.bottom <= slotTop(4) &&
            (region.rect.left == L + 20 || region.rect.left == L + 560 || region.rect.left == L + 936))
            region.click();
    EXPECT_EQ(files().size(), 1u);
    EXPECT_EQ(k.loopKitState, km::LoopKitIdle) << "the gone loop row starts nothing";
    EXPECT_EQ(k.importJob.state(), km::ImportState::listShown);

    root.openImportGenreMenu(1, Rect(0, 0, 10, 10));
    EXPECT_FALSE(editor.ui().menuOpen());
    root.openImportTypeMenu(3, Rect(0, 0, 10, 10));  // opens regardless; its choice is ignored
    ASSERT_TRUE(editor.ui().menuOpen());
    // Kept by value, since a reference would compare the row with itself after the choice.
    const SoundClassification before = files()[0];
    ASSERT_TRUE(editor.choose({km::roleDisplayName("SNARE"), kmui::shortSoundName(firstGroupOf(k.CurrentRules(), "SNARE"))}));
    EXPECT_EQ(files()[0].group, before.group);
}

TEST_F(ImportPanel, OfAThousandFilesOnlyTheRowsInViewAreDrawn) {
    kmtest::EditorHarness& editor = harness();
    const std::string kick = firstGroupOf(plugin().CurrentRules(), "KICK");
    std::vector<SoundClassification> many;
    // Adding 1000 gives every name four digits, from "sound 1000.wav" to "sound 1999.wav".
    for (int i = 0; i < 1000; ++i) many.push_back(usableFile("sound " + std::to_string(1000 + i) + ".wav", "KICK", kick));
    const auto namesDrawn = [&] {
        std::vector<std::string> names;
        for (const DrawCall* call : editor.last().callsOf(DrawCall::Kind::Text))
            if (call->text.starts_with("sound ")) names.push_back(call->text);
        return names;
    };
    showList(std::move(many));
    std::vector<std::string> names = namesDrawn();
    // 394 / 34 is about 11.6, so eleven full rows and part of a twelfth are in view.
    ASSERT_EQ(names.size(), 12u) << "394 px of 34 px rows";
    EXPECT_EQ(names.front(), "sound 1000.wav");
    editor.ui().wheel(640, 400, -2000.0f);  // far past the end: clamped to the last row
    // The furthest scroll is the height of all rows less the visible height: 34000 - 394 = 33606.
    EXPECT_FLOAT_EQ(editor.root().importScroll, 1000 * 34 - 394);
    names = namesDrawn();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "sound 1999.wav");
    // A scrolled view can cut a row at both ends and so touch 13. Each usable row has a tick box,
    // a type button and a genres button, and the panel has its four buttons: at most 43 regions.
    EXPECT_LE(editor.root().regions.size(), 13u * 3 + 4) << "regions only for the rows in view";
}

TEST_F(ImportPanel, ADroppedFolderIsListedAndTwoTickedSoundsAreCopiedBesideWhatIsThere) {
    kmtest::EditorHarness& editor = harness();
    Kestomar& k = plugin();
    kmtest::TempDir dir("km-import-drop");
    const fs::path drop = dir / "drop";
    fs::create_directories(drop);
    for (int i = 1; i <= 3; ++i) kmtest::writeFile(drop / ("kick " + std::to_string(i) + ".wav"), kmtest::importWavBytes(i));
    kmtest::writeFile(drop / "groove.wav", kmtest::importLoopWavBytes());
    // 13230 zero samples at 44100 Hz make 0.3 seconds of silence.
    kmtest::writeFile(drop / "quiet.wav", kmtest::monoWavBytes(std::vector<float>(13230, 0.0f), 44100));
    kmtest::writeFile(drop / "broken.wav", "RIFF junk");

    editor.drop({drop.string()});
    EXPECT_TRUE(drawn("LISTENING TO YOUR SOUNDS"));
    ASSERT_TRUE(idleUntil([&] { return k.importJob.state() == km::ImportState::listShown; }));
    EXPECT_TRUE(drawn("6 files, 3 usable as single hits, 3 left out. Click a type or the genres to change them."));
    EXPECT_TRUE(drawn("LEFT OUT (3)"));
    EXPECT_TRUE(drawn("Loop to kit"));
    for (const SoundClassification& f : files())
        if (f.leftOut == "Corrupt") {
            EXPECT_TRUE(drawn(f.problem)) << "a corrupt file shows its problem";
        }

    // What My Sounds already holds under the name the first copy would take.
    const SoundClassification& first = files()[0];
    // Builds the path that the first copy would get: the My Sounds folder, the category's display
    // name, then the group with the first import number.
    const fs::path taken = fs::path(km::mySoundsFolder()) / km::roleDisplayName(first.category) /
                           (first.group + "_" + std::to_string(km::kFirstImportNumber) + ".wav");
    fs::create_directories(taken.parent_path());
    kmtest::writeFile(taken, "mine");
    // The error code keeps a missing folder from throwing when the iterator is created; the count
    // is then 0.
    const auto wavs = [] {
        int count = 0;
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(km::mySoundsFolder(), ec))
            count += entry.path().extension() == ".wav" ? 1 : 0;
        return count;
    };
    // Taken after the "mine" file was written, so that file is part of the count. Overwriting it
    // would add only one file instead of two.
    const int before = wavs();

    editor.ui().click(L + 38, slotTop(2) + 17);  // untick the third kick
    editor.clickText("Add 2 sounds");
    EXPECT_TRUE(drawn("ADDING YOUR SOUNDS"));
    ASSERT_TRUE(idleUntil([&] { return k.importJob.state() == km::ImportState::none; }));
    EXPECT_EQ(wavs(), before + 2);
    EXPECT_EQ(kmtest::readFile(taken), "mine") << "nothing is replaced (decision D5)";
    EXPECT_EQ(editor.root().statusToast, "2 sounds added. They are in Documents / KESTO MAR / My Sounds.");
    // The library may still be loading after the import has ended, so the test waits before its
    // folders and the plugin go away.
    ASSERT_TRUE(idleUntil([&] { return !k.LibraryLoading(); }));
}

}  // namespace
