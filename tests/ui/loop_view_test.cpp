// The loop view of both kinds from the draw list and through the harness: the control row with
// the play mode of the plug-in, the status line and its bottom notice, the views without a loop,
// the mixer, the rows' scrolling, the song display and the bar numbers.
#include <gtest/gtest.h>

#include <thread>

#include "support/draw_list.h"
#include "support/held_library_load.h"
#include "support/shared_loop_editor.h"
#include "support/temp_dir.h"
#include "ui/palette.h"

namespace {

using kmtest::callAt;
using kmtest::textsIn;
using platform::Color;
using platform::DrawCall;
using platform::Rect;
using Kind = platform::DrawCall::Kind;

// The tooltips serve as keys for finding the buttons' regions, so they must match the view's texts
// letter for letter.
constexpr const char* kUseLoopTip =
    "Match a loop: take its tempo, swing and groove. Loop to kit: its rhythm and sounds";
constexpr const char* kTapTip = "Tap to build: tap a rhythm, KESTO MAR builds a loop of your genre around it";
constexpr const char* kLibraryTip = "Add your own sounds, or pick another library folder";
// The area is 942 wide and 374 high. The scroll limits, the notice's place and the clipping
// checked below all follow from these edges.
constexpr Rect kRowsArea(24, 174, 966, 548);

using LoopView = kmtest::SharedLoopEditorTest<platform::ApiKind::Lv2>;
using StandaloneLoopView = kmtest::SharedLoopEditorTest<platform::ApiKind::Standalone>;

// Makes an editor of its own instead of using the fixtures above, because it has to start without
// a library. The test framework creates a fixture object for each test, so a load started in one
// does not reach another.
class LoopViewWithoutLibrary : public ::testing::Test {
protected:
    kmtest::EditorHarness editor{kmtest::EditorHarness::noLibrary()};
};

// Measures with the same font and size that the status text is drawn with; another font would give
// the wrong box and the wrong limit for a short status.
float textWidth(platform::RecordingGraphics& g, const std::string& text) {
    return g.measureText(platform::Text("km-500", 12, kmui::colText), text);
}

TEST_F(StandaloneLoopView, UseALoopAndTapFollowAddPartAndAShortStatusShowsInline) {
    platform::RecordingGraphics& g = editor.frame();
    // Without the play-mode button the row goes on at 336 with Use a loop. Tap ends at 528 and the
    // library button begins at 634, which leaves the slot from 542 to 624 for a short status.
    EXPECT_EQ(editor.rectOfTooltip(kUseLoopTip), Rect(336, 84, 454, 118));
    EXPECT_EQ(editor.rectOfTooltip(kTapTip), Rect(464, 84, 528, 118));
    EXPECT_EQ(editor.rectOfTooltip(kLibraryTip), Rect(634, 84, 864, 118));
    EXPECT_EQ(g.findText("Plays with DAW"), nullptr);   // no play-mode button
    int rowDots = 0;  // in the control row only the library's dot
    // Counts circles whose centre lies inside the control row, whatever their colour, so dots
    // elsewhere in the view do not matter.
    for (const DrawCall* dot : g.callsOf(Kind::FillCircle)) rowDots += dot->y[0] > 84 && dot->y[0] < 118;
    EXPECT_EQ(rowDots, 1);

    struct Case {
        const char* toast;
        const char* warning;
        Color color;
    };
    // A toast alone, a warning alone, then both at once: the toast wins, in its own colour, and
    // the slot holds a single text.
    for (const Case& c : {Case{"Saved.", "", kmui::colTextSecondary}, Case{"", "Old kit.", kmui::colAmber},
                          Case{"Saved.", "Old kit.", kmui::colTextSecondary}}) {
        root().statusToast = c.toast;
        // The list has one entry in each case; in the first it is an empty text, which must not
        // count as a warning.
        plugin().project.warnings = {c.warning};
        const auto texts = kmtest::callsAt(editor.frame(), Kind::Text, Rect(542, 84, 624, 118));
        ASSERT_EQ(texts.size(), 1u) << c.toast << c.warning;
        EXPECT_EQ(texts[0]->text, *c.toast ? c.toast : c.warning);
        EXPECT_EQ(texts[0]->color, c.color);
        EXPECT_EQ(texts[0]->style.fontKey, "km-500");
    }
    // Too long for the 82 px slot: a toast goes to the bottom notice, a warning is not shown.
    const std::string longText = "Exported the loop into a folder of its own.";
    // Guards the test itself: if the font made this text fit the 82 pixels, the checks below would
    // prove nothing.
    ASSERT_GT(textWidth(editor.last(), longText), 82.0f);
    root().statusToast = longText;
    // The short warning of the last case is still set and would fit, so this also shows that it
    // does not take the slot while a toast is up.
    EXPECT_EQ(textsIn(editor.frame(), Rect(542, 84, 624, 118)).size(), 0u);
    EXPECT_NE(editor.last().findText(longText), nullptr);
    // With the toast gone the warning is the one candidate left, and its text must appear neither
    // in the slot nor in the bottom notice.
    root().statusToast.clear();
    plugin().project.warnings = {longText};
    EXPECT_EQ(editor.frame().findText(longText), nullptr);
}

TEST_F(LoopView, ThePlugInsPlayModeButtonNamesTheModeAndTheLibraryButtonClearsTap) {
    Kestomar& k = plugin();
    struct Case {
        std::int32_t mode;
        bool outputOff, bypass, older, recording;
        const char* label;
        const char* tooltip;
        bool lit;
    };
    // The table also fixes which state wins. Output off beats the bypass when both are set, and
    // the bypass beats the play mode. An older project in gate mode is labelled as playing with
    // the DAW, and recording changes the tooltip but neither the label nor the outline.
    const Case cases[] = {
        {Kestomar::kPlayLoop, false, false, false, false, "Plays with DAW",
         "The loop plays with the DAW and its notes go out as MIDI. Click to change", true},
        {Kestomar::kPlayNotes, false, false, false, false, "Plays DAW notes",
         "Your DAW's notes play the parts: Kick C5, then up. Click to change", true},
        {Kestomar::kPlayGate, false, false, false, false, "Gated by notes",
         "The loop plays only while your DAW holds a note on this channel. Click to change", true},
        {Kestomar::kPlayOff, false, false, false, false, "DAW play off",
         "Only KESTO MAR's play button starts the loop. Click to change", false},
        {Kestomar::kPlayOff, true, true, false, false, "Output off",
         "KESTO MAR's output is off (you can automate it). Click to change", true},
        {Kestomar::kPlayOff, false, true, false, false, "Bypassed",
         "Your DAW bypasses KESTO MAR. Click for the play modes", true},
        {Kestomar::kPlayGate, false, false, true, false, "Plays with DAW",
         "Older project: the loop plays with the DAW; a DAW note gates it, as before 0.9.8. Click to change", true},
        {Kestomar::kPlayOff, false, false, false, true, "DAW play off",
         "Recording host events for support (red dot). Right-click to save or stop", false},
    };
    for (const Case& c : cases) {
        // All five settings are written for every case, so nothing is left over from the row
        // before.
        k.playMode = c.mode;
        k.param(Kestomar::kParamOutput)->set(c.outputOff ? 0.0 : 1.0);
        k.hostBypass = c.bypass;
        k.legacyGate = c.older;
        k.hostDiagnostics = c.recording;
        platform::RecordingGraphics& g = editor.frame();
        EXPECT_EQ(textsIn(g, Rect(336, 84, 468, 118)), std::vector<std::string>{c.label}) << c.label;
        EXPECT_EQ(editor.rectOfTooltip(c.tooltip), Rect(336, 84, 468, 118)) << c.label;
        // The outline is one half pixel inside the button's rect of 336 to 468 by 84 to 118.
        const DrawCall* outline = callAt(g, Kind::StrokeRoundRect, Rect(336.5f, 84.5f, 467.5f, 117.5f));
        ASSERT_NE(outline, nullptr);
        // Lit means both the accent colour and the thicker line; one without the other counts as
        // not lit.
        EXPECT_EQ(outline->color == kmui::colAccent && outline->thickness == 1.5f, c.lit) << c.label;
    }
    // Decision D49: the library button starts 10 px after Tap and leaves it whole.
    EXPECT_EQ(editor.rectOfTooltip(kUseLoopTip), Rect(478, 84, 596, 118));
    // Use a loop and Tap keep the widths of 118 and 64 they have in the standalone and move right
    // by 142. The library button gives up the room: it still ends at 864 but is 184 wide instead
    // of 230.
    EXPECT_EQ(editor.rectOfTooltip(kTapTip), Rect(606, 84, 670, 118));
    EXPECT_EQ(editor.rectOfTooltip(kLibraryTip), Rect(680, 84, 864, 118));
    // x 668 is two pixels inside Tap's right edge, where an overlapping library button would take
    // the click.
    EXPECT_EQ(root().regions[std::size_t(root().hitTest(668, 100))].tooltip, kTapTip);
}

TEST_F(LoopView, TheGreenDotFlashesForADawNoteOrFollowsAHeldOneAndTheRedDotRecords) {
    Kestomar& k = plugin();
    // Draws a new frame at every call, so a field changed just before is seen. The radius keeps
    // out other circles of the same colour.
    const auto dots = [this](Color c) {
        std::vector<std::pair<float, float>> at;
        for (const DrawCall* call : kmtest::callsIn(editor.frame(), Kind::FillCircle, c))
            if (call->radius == 2.5f) at.emplace_back(call->x[0], call->y[0]);
        return at;
    };
    using Dots = std::vector<std::pair<float, float>>;
    EXPECT_EQ(dots(kmui::colGreen), Dots{});
    root().noteFlashOn = true;
    // The flash is timed from this moment on the plug-in's own clock, so the flag alone would not
    // be enough to place it.
    root().noteFlashTime = k.steadyNow();
    // The dot is 9 pixels in from the button's right edge and from its top: 468 - 9 and 84 + 9.
    EXPECT_EQ(dots(kmui::colGreen), (Dots{{459, 93}}));
    // The flag stays on, so it is the time passed that ends the flash.
    editor.advance(0.31);
    EXPECT_EQ(dots(kmui::colGreen), Dots{});
    // Switched off so that a green dot from here on can come from the held note alone.
    root().noteFlashOn = false;

    k.playMode = Kestomar::kPlayGate;
    k.hostNoteHeld = true;
    EXPECT_EQ(dots(kmui::colGreen), (Dots{{459, 93}}));
    k.legacyGate = true;  // an older project before its first note: only the flash
    EXPECT_EQ(dots(kmui::colGreen), Dots{});

    k.hostDiagnostics = true;
    // The red dot mirrors the green one, 9 pixels in from the left edge at 336, so both can show
    // together.
    EXPECT_EQ(dots(kmui::colAccent), (Dots{{345, 93}}));
}

TEST_F(LoopView, AToastInThePlugInIsTheBottomNoticeCentredOverTheRows) {
    const std::string toast = "Saved the kit.";
    root().statusToast = toast;
    platform::RecordingGraphics& g = editor.frame();
    // The text gets 16 pixels on either side. The box is centred on 495, the middle of the rows
    // area, and ends 4 above its bottom.
    const float w = textWidth(g, toast) + 32;
    const Rect box(495 - w / 2, 512, 495 + w / 2, 544);
    const DrawCall* fill = callAt(g, Kind::FillRoundRect, box);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->color, Color::rgb(0x2e2e36));
    EXPECT_EQ(kmtest::colorOf(callAt(g, Kind::StrokeRoundRect, box.inset(0.5f))), Color::rgb(0x44444e));
    EXPECT_EQ(textsIn(g, box), std::vector<std::string>{toast});

    // At most 918 wide, the text cut to fit 894.
    const std::string longToast(400, 'x');
    root().statusToast = longToast;
    platform::RecordingGraphics& wide = editor.frame();
    // The widest box keeps 12 pixels from both sides of the rows area: 24 + 12 and 966 - 12. The
    // text is then held to 894, again 12 in from each side of the box.
    const Rect widest(36, 512, 954, 544);
    ASSERT_NE(callAt(wide, Kind::FillRoundRect, widest), nullptr);
    EXPECT_EQ(textsIn(wide, widest), std::vector<std::string>{root().fitText(wide, "km-500", 12, longToast, 894)});

    // The cut notice reads whole under the pointer, but a press on it reaches the row beneath, as
    // it does where the notice is not cut: the producer goes on editing the bottom rows.
    km::Loop& loop = plugin().project;
    // Fourteen parts fill the rows area down to the bottom, so there is a row under the notice.
    // The current count is added to each copied id to keep the ids apart.
    while (loop.tracks.size() < 14) {
        km::Track copy = loop.tracks.front();
        copy.id += "_" + std::to_string(loop.tracks.size());
        loop.tracks.push_back(copy);
    }
    // The toast has to be gone while the step is looked for, or the hit test would find the notice
    // instead of the row.
    root().statusToast.clear();
    editor.frame();
    float x = 0.0f;
    // Walks along the notice's middle in steps of 8 and stops at the first step a click would
    // fill. x stays 0 when there is none.
    for (float at = widest.left + 2; at < widest.right && x == 0.0f; at += 8) {
        const int i = root().hitTest(at, widest.midY());
        if (i >= 0 && root().regions[std::size_t(i)].tooltip == "Click to add a hit") x = at;
    }
    ASSERT_GT(x, 0.0f) << "no empty step under the notice";
    root().statusToast = longToast;
    editor.frame();
    // The topmost region is now the notice with the whole text, although the click below goes
    // through it.
    EXPECT_EQ(root().regions[std::size_t(root().hitTest(x, widest.midY()))].tooltip, longToast);
    // Sums over all parts, because the test does not know which row lies under the point it found.
    const auto hits = [&] {
        std::size_t n = 0;
        for (const km::Track& part : loop.tracks) n += part.notes.size();
        return n;
    };
    const std::size_t before = hits();
    ui().click(x, widest.midY());
    EXPECT_EQ(hits(), before + 1) << "the cut notice took the press";
}

TEST_F(LoopView, WithoutALoopTheLoopButtonsAreInertAndTheRowsSayPressBuild) {
    Kestomar& k = plugin();
    // Both the loop and its flag are cleared, so the view has neither a part to draw nor a sign
    // that a loop exists.
    k.project = km::Loop{};
    k.hasLoop = false;
    platform::RecordingGraphics& g = editor.frame();
    for (const char* label : {"+ Add part", "Use a loop", "Export"}) {
        const DrawCall* text = g.findText(label);
        ASSERT_NE(text, nullptr) << label;
        EXPECT_EQ(text->color, kmui::colTextFaint) << label;
        // Greyed text alone would not do: the button must have no region either, so that a click
        // there reaches nothing.
        EXPECT_EQ(root().hitTest(text->rect.midX(), text->rect.midY()), -1) << label;
    }
    EXPECT_EQ(editor.findTooltip(kUseLoopTip), nullptr);
    EXPECT_NE(editor.findTooltip(kTapTip), nullptr);  // a catalog is loaded
    const DrawCall* message = g.findText("Press BUILD.");
    ASSERT_NE(message, nullptr);
    // The message is laid out over the whole rows area and so takes the place of the rows.
    EXPECT_EQ(message->rect, kRowsArea);
    EXPECT_EQ(message->color, Color::rgb(0x8e8e98));
    EXPECT_FLOAT_EQ(message->drawnSize, 17.1f);
}

TEST_F(LoopViewWithoutLibrary, TheRowsAskForTheSoundsFolderAndSayWhileTheyLoad) {
    Kestomar& k = editor.plugin();
    platform::RecordingGraphics& g = editor.frame();
    EXPECT_NE(g.findText("Choose your KESTO MAR sounds folder (Sounds, above) to start."), nullptr);
    EXPECT_EQ(kmtest::callsIn(g, Kind::FillCircle, kmui::colAccent).size(), 1u);  // the library's red dot

    kmtest::TempDir folder("km_loading_library");
    // Holds the load open, so the loading text and the amber dot can be checked without a race.
    // The folder is declared first and therefore outlives the load.
    kmtest::HeldLibraryLoad load(k, folder.path().string());
    ASSERT_TRUE(k.LibraryLoading());
    platform::RecordingGraphics& loading = editor.frame();
    EXPECT_NE(loading.findText("Loading the sounds..."), nullptr);
    EXPECT_EQ(kmtest::callsIn(loading, Kind::FillCircle, kmui::colAmber).size(), 1u);
    load.release();
    // Waits for the worker with a limit of 5000 sleeps of at least a millisecond, so a load that
    // never ends cannot hang the test run here.
    for (int i = 0; i < 5000 && k.LibraryLoading(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    k.Tick();
}

TEST_F(LoopView, TheMixerTakesTheRowsAreaWithNothingToScroll) {
    // A leftover scroll, so that the 0 below shows a reset by the switch and not just a value that
    // was never changed.
    root().rowsScroll = 5.0f;
    editor.clickText("Mixer");
    EXPECT_TRUE(root().mixerShown);
    // The mixer starts higher and ends lower than the rows, at 128 and 620 instead of 174 and 548,
    // since the tool row and the bar numbers are gone.
    EXPECT_EQ(root().rowsRect, Rect(24, 128, 966, 620));
    EXPECT_EQ(root().rowsContentHeight, 0.0f);
    EXPECT_EQ(root().rowsScroll, 0.0f);
    platform::RecordingGraphics& g = editor.last();
    // The lit half of the switch is filled in the text colour.
    EXPECT_EQ(kmtest::colorOf(callAt(g, Kind::FillRoundRect, Rect(111, 87, 193, 115))), kmui::colText);
    EXPECT_EQ(g.findText("STEP"), nullptr);  // no tool row
    EXPECT_EQ(g.findText("BAR 1"), nullptr);
    // The scroll bar's strip beside the rows must stay empty.
    EXPECT_TRUE(kmtest::callsAt(g, Kind::FillRoundRect, Rect(970, 174, 973, 548)).empty());
    editor.clickText("Steps");
    EXPECT_FALSE(root().mixerShown);
    EXPECT_EQ(root().rowsRect, kRowsArea);
    EXPECT_EQ(root().rowsScroll, 0.0f);
}

TEST_F(LoopView, TenPartsScrollBySixPixelsWithAScrollBar) {
    ASSERT_FALSE(root().visibleParts().empty()) << "the first loop shows no parts";
    Kestomar& k = plugin();
    // Parts are added to the first loop, or taken away, until ten show. A change that passes ten
    // (a hat pair comes and goes together) is undone and another part tried.
    for (int role = km::RoleClap; root().visibleParts().size() < 10 && role <= km::RoleTom; ++role)
        if (k.AddPart(km::Role(role)) && root().visibleParts().size() > 10) k.Undo();
    // Handles a first loop that already shows more than ten. The part to remove moves up by one
    // row with every try: if the last of eleven takes a partner along and leaves nine, that is
    // undone and the one above it is tried next. The limit of 32 ends the loop if no removal fits.
    for (std::size_t tries = 0; tries < 32 && root().visibleParts().size() > 10; ++tries) {
        const std::vector<std::size_t> shown = root().visibleParts();
        k.RemovePart(root().shownLoop().tracks[shown[shown.size() - 1 - tries % shown.size()]].id);
        if (root().visibleParts().size() < 10) k.Undo();
    }
    ASSERT_EQ(root().visibleParts().size(), 10u);
    editor.frame();
    // Ten rows of 38 are 380 high in an area of 374, so six pixels are left to scroll.
    EXPECT_EQ(root().rowsContentHeight, 380.0f);
    // Five notches ask for far more than six pixels and must stop at the end.
    ui().wheel(500, 300, -5.0f);
    EXPECT_EQ(root().rowsScroll, 6.0f);
    // The thumb is to the area as the area is to the content: 374 * 374 / 380, about 368.1.
    // Scrolled to the end, it touches the bottom at 548 and begins near 179.9.
    const float thumb = 374.0f * 374.0f / 380.0f;
    const DrawCall* bar = callAt(editor.last(), Kind::FillRoundRect, Rect(970, 174 + 374 - thumb, 973, 548));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->color, kmui::colTextFaint);
    EXPECT_FLOAT_EQ(bar->radius, 1.5f);
}

// A row scrolled partly above the rows area takes clicks only where it shows: the band above
// (the overview's) is not its mute bar.
TEST_F(LoopView, ARowScrolledPartlyOutTakesClicksOnlyWhereItShows) {
    Kestomar& k = plugin();
    // Twelve rows of 38 make 456, which leaves 82 to scroll, so the offset of 30 set below is
    // within range.
    for (int role = km::RoleClap; root().visibleParts().size() < 12 && role <= km::RoleTom; ++role) k.AddPart(km::Role(role));
    ASSERT_GE(root().visibleParts().size(), 12u);
    editor.frame();
    root().rowsScroll = 30.0f;  // the first row's top at 144, 30 above the area
    editor.frame();
    // Makes sure that drawing did not pull the offset back; the clicks below depend on it.
    ASSERT_EQ(root().rowsScroll, 30.0f);
    const std::string first = root().shownLoop().tracks[root().visibleParts().front()].id;
    // Looks the part up by its id at each call, so the answer comes from the project as it is
    // after the click.
    const auto muted = [&] { return km::findTrack(k.project, first)->mute; };
    const bool before = muted();
    // y 164 is inside the row's full height of 144 to 182 but above the area's top at 174. The
    // second click at 176 is in the part that shows.
    ui().click(37, kRowsArea.top - 10);  // on the first row's mute bar, above the area
    editor.frame();
    EXPECT_EQ(muted(), before) << "a click above the rows reached a row";
    ui().click(37, kRowsArea.top + 2);  // the part of it that shows
    editor.frame();
    EXPECT_NE(muted(), before);
    // Checks the regions themselves: a mute region must not reach across the area's top edge, so
    // it has to be cut there when it is made.
    for (const kmui::Root::HitRegion& region : root().regions)
        EXPECT_FALSE(region.rect.top < kRowsArea.top && region.rect.bottom > kRowsArea.top && region.rect.left < 46 &&
                     region.rect.right > 28 && region.tooltip.find("mute") != std::string::npos);
}

TEST_F(LoopView, ThePlayheadMarksItsStepDownToTheLastRow) {
    ASSERT_FALSE(root().visibleParts().empty()) << "the first loop shows no parts";
    // The position is in beats: 1.1 beats at four steps each are 4.4 steps, which falls in step 4
    // counted from 0.
    plugin().playPosition = 1.1;  // step 4
    platform::RecordingGraphics& g = editor.frame();
    const km::GridLayout grid = root().loopGrid(0);
    const float x = grid.cellX(4) + grid.cellWidth() / 2;
    // The mark ends with the last row when the rows are short, and at the area's bottom when they
    // run past it.
    const float bottom = std::min(174 + root().rowsContentHeight, 548.0f);
    const DrawCall* glow = callAt(g, Kind::FillRect, Rect(x - 3, 174, x + 3, bottom));
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->color, Color::rgb(0xe10600, 60));
    // The clip keeps the glow inside the rows area, whatever its own rect is.
    EXPECT_EQ(glow->clip, kRowsArea);
    EXPECT_EQ(kmtest::colorOf(callAt(g, Kind::FillRect, Rect(x - 1, 174, x + 1, bottom))), kmui::colAccent);
}

TEST_F(LoopView, SongModeShowsTheSectionsAndTheSongsLengthOrBar) {
    Kestomar& k = plugin();
    k.ToggleSongMode();
    platform::RecordingGraphics& g = editor.frame();
    EXPECT_EQ(textsIn(g, Rect(24, 153, 366, 171)), std::vector<std::string>{"SONG  52 BARS"});
    EXPECT_EQ(g.findText("BAR 1"), nullptr);  // the song display replaces the bar numbers
    // Four gaps of 4 pixels between sections are taken off the 520 first. The remaining 504 for 52
    // bars give about 9.69 a bar, so the intro's 8 bars are about 77.5 wide.
    const float perBar = (520.0f - 16.0f) / 52.0f;
    const Rect intro(376, 153, 376 + 8 * perBar, 171);
    EXPECT_EQ(kmtest::colorOf(callAt(g, Kind::FillRoundRect, intro)), kmui::colControl);  // stopped: none current
    EXPECT_EQ(textsIn(g, Rect(382, 153, intro.right - 2, 171)).size(), 1u);

    // Bar 11 of the song plays: the Groove (bars 9-24) is lit and darkened where it has yet to play.
    k.playPosition = 10.5 * k.playingLoop.steps_per_bar / 4.0;  // beats
    platform::RecordingGraphics& playing = editor.frame();
    EXPECT_EQ(textsIn(playing, Rect(24, 153, 366, 171)), std::vector<std::string>{"SONG  BAR 11 / 52"});
    const float grooveLeft = intro.right + 4;
    const float grooveWidth = 16 * perBar;
    const Rect groove(grooveLeft, 153, grooveLeft + grooveWidth, 171);
    EXPECT_EQ(kmtest::colorOf(callAt(playing, Kind::FillRoundRect, groove)), kmui::colText);
    const DrawCall* rest = nullptr;
    // The shade is found by its colour, since its left edge is what the test is about to check.
    for (const DrawCall* call : playing.callsOf(Kind::FillRect))
        if (call->color == Color::rgb(0x000000, 70)) rest = call;
    ASSERT_NE(rest, nullptr);
    // The Groove starts after 8 bars, so 10.5 - 8 = 2.5 of its 16 bars have played and the shade
    // covers the rest up to its right edge.
    EXPECT_FLOAT_EQ(rest->rect.left, grooveLeft + grooveWidth * 2.5f / 16.0f);
    EXPECT_FLOAT_EQ(rest->rect.right, grooveLeft + grooveWidth);
}

TEST_F(LoopView, BarNumbersMarkBarsAndBeatsOfTheShownPage) {
    const km::Loop& shown = root().shownLoop();
    // The cells below are chosen for this bar and beat length: cell 4 is beat 2, cell 12 is beat 4
    // and cell 16 opens bar 2. Another first loop should fail here and not in the texts.
    ASSERT_EQ(shown.steps_per_bar, 16);
    ASSERT_EQ(shown.beat_steps, 4);
    const km::GridLayout grid = root().loopGrid(0);
    platform::RecordingGraphics& g = editor.frame();
    struct Case {
        int cell;
        const char* text;
        Color color;
    };
    for (const Case& c : {Case{0, "BAR 1", kmui::colText}, Case{4, "2", kmui::colTextDim},
                          Case{12, "4", kmui::colTextDim}, Case{16, "BAR 2", kmui::colText}}) {
        const float x = grid.cellX(c.cell);
        // Each number starts at the left edge of its cell and has a box 60 wide, so it is found by
        // its place before its text is compared.
        const auto texts = kmtest::callsAt(g, Kind::Text, Rect(x, 154, x + 60, 170));
        ASSERT_EQ(texts.size(), 1u) << c.text;
        EXPECT_EQ(texts[0]->text, c.text);
        EXPECT_EQ(texts[0]->color, c.color);
    }
}

}  // namespace
