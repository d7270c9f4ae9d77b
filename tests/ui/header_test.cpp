// The header bar: its rectangles and marks from the draw list, the version or update button,
// the genre box and its menu of families, BUILD and NEW VARIATION, and the play button.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

#include "platform/gfx/fonts.h"
#include "rules/rulebook.h"
#include "support/draw_list.h"
#include "support/shared_loop_editor.h"
#include "ui/palette.h"
#include "update/update_jobs.h"

namespace {

using kmtest::callAt;
using platform::Color;
using platform::DrawCall;
using platform::Rect;
using Kind = platform::DrawCall::Kind;

using HeaderBar = kmtest::SharedLoopEditorTest<platform::ApiKind::Lv2>;

// An editor without a library: quick to make, no loop.
class HeaderWithoutLibrary : public ::testing::Test {
protected:
    // A member, so each test gets a new editor and nothing carries over from the test before.
    kmtest::EditorHarness editor{kmtest::EditorHarness::noLibrary()};
};

// Measures with the frame's own draw list, so expected positions follow whichever measurer the
// test has set.
float measured(platform::RecordingGraphics& g, const char* key, float size, const std::string& text) {
    return g.measureText(platform::Text(key, size, kmui::colText), text);
}

TEST_F(HeaderBar, RectanglesOfTheBarAtTheBaseWidth) {
    platform::RecordingGraphics& g = editor.frame();
    struct Case {
        const char* what;
        Kind kind;
        Rect rect;
        Color color;
    };
    // The colours are written as numbers and not taken from the palette, so a changed palette
    // entry fails here. The boxes are 40 high (16 to 56) and the larger buttons 48 (12 to 60),
    // both centred on y 36.
    const Case cases[] = {
        {"background", Kind::FillRect, {0, 0, 1280, 72}, Color::rgb(0x121215)},
        {"bottom line", Kind::FillRect, {0, 71, 1280, 72}, Color::rgb(0x26262c)},
        {"red mark", Kind::FillRect, {24, 20, 29, 52}, Color::rgb(0xe10600)},
        {"genre box", Kind::FillRoundRect, {350, 16, 542, 56}, Color::rgb(0x1a1a1f)},
        {"tempo box", Kind::FillRoundRect, {550, 16, 730, 56}, Color::rgb(0x1a1a1f)},
        {"swing box", Kind::FillRoundRect, {738, 16, 862, 56}, Color::rgb(0x1a1a1f)},
        {"next", Kind::FillRoundRect, {1224, 12, 1256, 60}, Color::rgb(0x1a1a1f)},
        {"NEW VARIATION", Kind::FillRoundRect, {1066, 12, 1216, 60}, Color::rgb(0xe10600)},
        {"previous", Kind::FillRoundRect, {1026, 12, 1058, 60}, Color::rgb(0x1a1a1f)},
        {"play", Kind::FillEllipse, {968, 12, 1016, 60}, Color::rgb(0xdadadf)},
        {"redo", Kind::FillRoundRect, {918, 16, 958, 56}, Color::rgb(0x1a1a1f)},
        {"undo", Kind::FillRoundRect, {870, 16, 910, 56}, Color::rgb(0x1a1a1f)},
    };
    for (const Case& c : cases) {
        const DrawCall* call = callAt(g, c.kind, c.rect);
        ASSERT_NE(call, nullptr) << c.what;
        EXPECT_EQ(call->color, c.color) << c.what;
    }
    const DrawCall* name = g.findText("KESTO MAR");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->rect, Rect(38, 14, 284, 58));
    EXPECT_EQ(name->style.fontKey, "km-display");
    // The drawn size is not the layout size: the name is measured at 34 in the next test and drawn
    // at 34 * 1.197 = 40.698. The 12 px texts there have another factor, 12 * 1.14 = 13.68.
    EXPECT_FLOAT_EQ(name->drawnSize, 40.698f);
    const DrawCall* label = g.findText("NEW VARIATION");
    ASSERT_NE(label, nullptr);
    EXPECT_FLOAT_EQ(label->drawnSize, 25.137f);
    EXPECT_EQ(label->rect, Rect(1066, 12, 1216, 60));
}

TEST_F(HeaderBar, TheMakersMarkAndTheVersionFollowTheMeasuredName) {
    // With the built-in faces as the window draws them, and with a fixed advance.
    for (const bool realFaces : {true, false}) {
        // Must be set before the frame is drawn, as both the bar's layout and the expected
        // positions below depend on it.
        ui().last().setMeasurer(realFaces ? platform::fontMeasurer() : platform::RecordingGraphics::fixedAdvance());
        platform::RecordingGraphics& g = editor.frame();
        // Each text starts where the measured one before it ends, plus a gap: 12 after the name, 5
        // after "by", 10 before the version. The initial and the rest are one word drawn in two
        // colours, so no gap lies between them. The name's own box starts at 38.
        const float by = 38 + measured(g, "km-display", 34, "KESTO MAR") + 12;
        const float initial = by + measured(g, "km-500", 12, "by") + 5;
        const float rest = initial + measured(g, "km-display", 17, "O");
        const float version = rest + measured(g, "km-display", 17, "RVALIS") + 10;
        struct Case {
            const char* text;
            Rect rect;
            Color color;
            float drawn;
        };
        const Case cases[] = {
            {"by", {by, 20, by + 20, 52}, Color::rgb(0xa8a8b0), 13.68f},
            {"O", {initial, 18, initial + 20, 54}, Color::rgb(0xe10600), 20.349f},
            {"RVALIS", {rest, 18, rest + 80, 54}, Color::rgb(0xededef), 20.349f},
            {"v0.9.10", {version, 20, version + 80, 52}, Color::rgb(0x8e8e98), 13.68f},
        };
        for (const Case& c : cases) {
            const DrawCall* call = g.findText(c.text);
            ASSERT_NE(call, nullptr) << c.text;
            EXPECT_EQ(call->rect, c.rect) << c.text << (realFaces ? " (faces)" : "");
            EXPECT_EQ(call->color, c.color) << c.text;
            EXPECT_FLOAT_EQ(call->drawnSize, c.drawn) << c.text;
        }
    }
    EXPECT_EQ(editor.findTooltip("Install the new version"), nullptr);  // the label is no button
}

// First checks the button's place, label and tooltip, then puts the update job into its failed
// state and expects one click to clear both the failure and the dismissal.
TEST_F(HeaderBar, AClosedUpdateNoticeLeavesAnUpdateButtonThatBringsItBack) {
    Kestomar& k = plugin();
    k.prefs.latestVersion = "1.2.0";
    k.prefs.updateDismissed = true;
    platform::RecordingGraphics& g = editor.frame();
    EXPECT_EQ(g.findText("v0.9.10"), nullptr);
    const DrawCall* version = nullptr;
    for (const DrawCall* call : g.callsOf(Kind::Text))
        if (call->text == "RVALIS") version = call;
    ASSERT_NE(version, nullptr);
    // The place where the version label would start: the button replaces that label and begins 4
    // to the left of it.
    const float left = version->rect.left + measured(g, "km-display", 17, "RVALIS") + 10;
    // "Update", the version in the tooltip; 8 before the genre box at most.
    const float right = std::min(left - 4 + measured(g, "km-600", 12, "Update") + 26, 342.0f);
    const Rect button(left - 4, 25, right, 47);
    // The outline is drawn half a pixel inside the button, so its top is at 25.5 for a button from
    // 25; the click region checked below keeps the full rectangle.
    const DrawCall* outline = callAt(g, Kind::StrokeRoundRect, button.inset(0.5f));
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->color, kmui::colAccent);
    EXPECT_FLOAT_EQ(outline->thickness, 1.2f);
    // The label starts 17 inside the button and ends 4 before its right edge. Uncapped, the button
    // is the text's width plus 26, which leaves the label 26 - 17 - 4 = 5 to spare. Capped at 342,
    // the label may be too narrow for the text and is cut.
    const Rect label(button.left + 17, 25, button.right - 4, 47);
    const std::vector<const DrawCall*> texts = kmtest::callsAt(g, Kind::Text, label);
    ASSERT_EQ(texts.size(), 1u);
    // The size comes from the drawn text itself, so this checks how the label is cut, not which
    // size it has.
    EXPECT_EQ(texts[0]->text, root().fitText(g, "km-600", texts[0]->style.size, "Update", label.width()));
    // A cut label is read whole in the tooltip, before the version.
    const std::string tip = kmui::Root::wholeTextTip(texts[0]->text, "Update", "Install the new version, 1.2.0");
    EXPECT_EQ(editor.rectOfTooltip(tip), button);

    // A failed update job (state 4) goes back to the offer with the notice.
    km::UpdateJobSettings unreachable;
    // Port 1 on the local machine normally has no listener, so the download fails without any
    // outside network.
    unreachable.server.baseUrl = "https://127.0.0.1:1";
    unreachable.server.textTimeoutMs = 2000;
    k.updates = std::make_unique<km::UpdateJobs>(unreachable);
    k.updates->startDownload(k.prefs);
    // Each turn sleeps at least 1 ms, so the wait lasts 4 seconds or more before it gives up, well
    // past the 2000 ms timeout set above. It ends as soon as the failure shows.
    for (int i = 0; i < 4000 && k.updates->state() != km::kUpdateFailed; ++i) {
        k.updates->pollDownload(k.prefs);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(k.updates->state(), km::kUpdateFailed);
    // Its left end: a long version runs under the genre box, which is pushed later.
    ui().click(button.left + 4, button.midY());
    // One click does both: the notice may show again, and the failed job returns to idle so that
    // the update can be offered anew.
    EXPECT_FALSE(k.prefs.updateDismissed);
    EXPECT_EQ(k.updates->state(), km::kUpdateIdle);
}

TEST_F(HeaderBar, TheGenreNameIsCutToTheBoxByWholeCharacters) {
    // The longest display name of the rulebook is too long for 102 px at any face we draw with.
    const km::Rules& rules = km::rules();
    std::string longest;
    std::string longestId;
    // Longest by bytes in the string, not by drawn width; on a tie the first in the rulebook's
    // order stays.
    for (const std::string& id : rules.styleOrder)
        if (rules.findStyle(id)->name.size() > longest.size()) {
            longest = rules.findStyle(id)->name;
            longestId = id;
        }
    plugin().project.genre = longestId;
    platform::RecordingGraphics& g = editor.frame();
    // Up to 4 before the arrow, at three quarters of its size before it is cut.
    const std::vector<const DrawCall*> texts = kmtest::callsAt(g, Kind::Text, Rect(416, 16, 518, 56));
    ASSERT_EQ(texts.size(), 1u);
    const std::string& shown = texts.front()->text;
    // 10.5 is three quarters of 14: the name is made smaller first and cut only when it is still
    // too wide.
    EXPECT_FLOAT_EQ(texts.front()->style.size, 10.5f);
    // Keeps the subtraction of 3 below from wrapping around on a shorter text.
    ASSERT_GE(shown.size(), 3u);
    ASSERT_EQ(shown.substr(shown.size() - 3), "...");
    const std::string kept = shown.substr(0, shown.size() - 3);
    EXPECT_EQ(longest.compare(0, kept.size(), kept), 0);
    // These two checks together show that no more is cut than needed: the shown text fits in 518 -
    // 416 = 102, and with one more character before the dots it would not. The extra character is
    // one byte, which holds while the name is ASCII at that point.
    EXPECT_LE(measured(g, "km-600", 10.5f, shown), 102.0f);
    EXPECT_GT(measured(g, "km-600", 10.5f, longest.substr(0, kept.size() + 1) + "..."), 102.0f);

    // If no triangle starts at x 522, the first one stays and the comparison of its points fails.
    const DrawCall* arrow = g.callsOf(Kind::FillTriangle).front();
    for (const DrawCall* call : g.callsOf(Kind::FillTriangle))
        if (call->x[0] == 522.0f) arrow = call;
    EXPECT_EQ(std::vector<float>(arrow->x, arrow->x + 3), (std::vector<float>{522, 531, 526.5f}));
    EXPECT_EQ(std::vector<float>(arrow->y, arrow->y + 3), (std::vector<float>{34, 34, 39}));

    // A genre id that the rulebook does not know is shown like no genre at all.
    plugin().project.genre = "no_such_genre";
    EXPECT_EQ(kmtest::textsIn(editor.frame(), Rect(416, 16, 518, 56)), std::vector<std::string>{"Choose a genre"});
}

TEST_F(HeaderWithoutLibrary, WithoutALoopTheGenreBoxAsksForAGenreAndBuildIsGrey) {
    platform::RecordingGraphics& g = editor.frame();
    EXPECT_EQ(kmtest::textsIn(g, Rect(416, 16, 518, 56)), std::vector<std::string>{"Choose a genre"});
    const DrawCall* build = g.findText("BUILD");
    ASSERT_NE(build, nullptr);
    EXPECT_EQ(build->color, kmui::colTextFaint);
    EXPECT_EQ(kmtest::colorOf(callAt(g, Kind::FillRoundRect, Rect(1066, 12, 1216, 60))), kmui::colControl);
    // The point lies inside the grey button, whose rectangle is still drawn; only its click region
    // is absent.
    EXPECT_EQ(editor.root().hitTest(1100, 30), -1);  // no region: no tooltip, no click
    EXPECT_EQ(editor.findTooltip("Play the loop"), nullptr);
}

TEST_F(HeaderBar, TheGenreMenuListsTheThirteenFamiliesAndAGenreUnderEachOfItsFamilies) {
    editor.clickText("GENRE");
    ASSERT_TRUE(ui().menuOpen());
    EXPECT_EQ(ui().menuAnchor(), Rect(350, 16, 542, 56));
    EXPECT_EQ(editor.menuTexts(),
              (std::vector<std::string>{"House", "Techno", "Trance", "Hard Dance", "Breaks & Bass", "Hip-hop & Trap",
                                        "Latin & Caribbean", "Africa", "Arabic & Turkish", "South Asia", "Disco & Funk",
                                        "Pop & Rock", "Downtempo & Jazz"}));
    const platform::PopupMenu& menu = *ui().openMenu();
    // Every family must have a submenu, as the loop follows the pointer for each item. None of the
    // genres in them is ticked.
    for (int i = 0; i < menu.size(); ++i)
        for (int j = 0; j < menu.item(i).submenu->size(); ++j) EXPECT_FALSE(menu.item(i).submenu->item(j).checked);

    // A genre with a further family is an item of both submenus, and either item chooses it.
    const km::Rules& rules = km::rules();
    const km::Style* shared = nullptr;
    std::string sharedId;
    // Takes the first genre whose further family differs from its main one; otherwise both rounds
    // below would open the same submenu.
    for (const std::string& id : rules.styleOrder)
        if (!rules.findStyle(id)->alsoGroups.empty() &&
            rules.findStyle(id)->alsoGroups[0] != rules.findStyle(id)->group) {
            shared = rules.findStyle(id);
            sharedId = id;
            break;
        }
    ASSERT_NE(shared, nullptr);
    for (const std::string& family : {shared->group, shared->alsoGroups[0]}) {
        // Cleared so that the second round cannot pass on the genre chosen in the first.
        plugin().project.genre = "";
        editor.clickText("GENRE");
        ASSERT_TRUE(editor.choose({family, shared->name})) << family;
        EXPECT_EQ(plugin().project.genre, sharedId) << family;
    }
}

TEST_F(HeaderBar, BuildMakesTheFirstTechHouseLoopAndScrollsTheRowsUp) {
    Kestomar& k = plugin();
    // Only the loop is taken away. The sounds stay, so the button is active, unlike in the test
    // without sounds.
    k.project = km::Loop{};
    k.hasLoop = false;
    editor.frame();
    EXPECT_NE(editor.findTooltip("Make the first loop"), nullptr);
    EXPECT_NE(editor.last().findText("BUILD"), nullptr);
    // Any value but 0 would do: it shows that building resets the scroll.
    root().rowsScroll = 40.0f;
    editor.clickTooltip("Make the first loop");
    // The emptied project names no genre here, so this is the one the build falls back to.
    EXPECT_EQ(k.project.genre, "tech_house");
    EXPECT_FALSE(k.project.tracks.empty());
    EXPECT_EQ(root().rowsScroll, 0.0f);
    EXPECT_NE(editor.last().findText("NEW VARIATION"), nullptr);
}

TEST_F(HeaderBar, NewVariationSeedsWithTheClocksNanosecondsSpread) {
    Kestomar& k = plugin();
    std::vector<std::uint64_t> seeds;
    // One nanosecond apart. A double near 1234.5 has steps far finer than that, so the two times
    // round to 1234500000000 and 1234500000001.
    for (const double seconds : {1234.5, 1234.500000001}) {
        editor.instrument().clock = seconds;
        const auto nanoseconds = std::uint64_t(std::llround(seconds * 1e9));
        editor.clickTooltip("A new loop in this genre. Locked parts stay");
        // The product is taken in 64 bits and wraps around. Neighbouring times thus give seeds
        // 0x9E3779B1 apart instead of 1.
        EXPECT_EQ(k.project.seed, nanoseconds * 0x9E3779B1u) << seconds;
        seeds.push_back(k.project.seed);
    }
    EXPECT_NE(seeds[0], seeds[1]);
    // One undo step for each click, counted from the empty stack the test starts with.
    EXPECT_EQ(k.undoStack.size(), 2u);
}

TEST_F(HeaderBar, WithoutSoundsTheButtonIsGreyAndHasNoRegion) {
    for (const bool empty : {false, true}) {
        // A missing catalog and one without sounds must look the same. The loop is still there, so
        // the label stays NEW VARIATION and does not turn to BUILD.
        plugin().catalog = empty ? std::make_shared<const km::Catalog>() : nullptr;
        platform::RecordingGraphics& g = editor.frame();
        EXPECT_EQ(kmtest::colorOf(callAt(g, Kind::FillRoundRect, Rect(1066, 12, 1216, 60))), kmui::colControl) << empty;
        EXPECT_EQ(kmtest::colorOf(g.findText("NEW VARIATION")), kmui::colTextFaint);
        EXPECT_EQ(root().hitTest(1100, 30), -1);
    }
}

TEST_F(HeaderBar, PlayTogglesTheOwnClockAndTheDawRingTakesNoClick) {
    Kestomar& k = plugin();
    editor.clickTooltip("Play the loop");
    EXPECT_TRUE(k.ownPlay.load());
    platform::RecordingGraphics& g = editor.last();
    EXPECT_EQ(kmtest::colorOf(callAt(g, Kind::FillEllipse, Rect(968, 12, 1016, 60))), kmui::colAccent);
    // The stop mark: a 12 px square centred in the play circle, at x 992, y 36.
    EXPECT_EQ(kmtest::colorOf(callAt(g, Kind::FillRect, Rect(986, 30, 998, 42))), kmui::colText);
    editor.clickTooltip("Stop");
    EXPECT_FALSE(k.ownPlay.load());

    // Set after Stop, with the own clock off, so a click that got through to the button would turn
    // it on and fail the check below.
    k.followingHost = true;
    platform::RecordingGraphics& daw = editor.frame();
    const DrawCall* ring = callAt(daw, Kind::StrokeEllipse, Rect(969, 13, 1015, 59));
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->color, kmui::colGreen);
    EXPECT_FLOAT_EQ(ring->thickness, 1.5f);
    EXPECT_EQ(kmtest::textsIn(daw, Rect(968, 12, 1016, 60)), std::vector<std::string>{"DAW"});
    // The middle of the ring, where the play button took clicks before the editor followed the
    // host.
    ui().click(992, 36);
    EXPECT_FALSE(k.ownPlay.load());
    EXPECT_EQ(root().hitTest(992, 36), -1);
}

}  // namespace
