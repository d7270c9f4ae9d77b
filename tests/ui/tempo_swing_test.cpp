// The tempo and swing boxes of the header: drags that commit once on release, typed values, the
// AUTO/BPM switch, the DAW button of each kind, the swing's size rule, held-swing parts and locks.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/draw_list.h"
#include "support/shared_loop_editor.h"
#include "ui/palette.h"

namespace {

using kmtest::callAt;
using kmtest::textsIn;
using platform::Color;
using platform::DrawCall;
using platform::Rect;
using Kind = platform::DrawCall::Kind;

// The tests find the boxes by these texts, so they must match the editor's tooltips word for word;
// the held-swing test also appends its ending to the swing one.
constexpr const char* kTempoTip = "Drag up or down to change the tempo, double-click to type it";
constexpr const char* kSwingTip = "Swing: drag up or down, double-click to type (0 % = straight)";
// The drags press at (652, 36), the centre of this box: (630 + 674) / 2 and (16 + 56) / 2.
constexpr Rect kBpmRect(630, 16, 674, 56);
constexpr Rect kSwingText(798, 16, 844, 56);  // 46 wide up to the lock while the label leaves room

class TempoBox : public kmtest::SharedLoopEditorTest<platform::ApiKind::Lv2> {
protected:
    // Every test starts at an own tempo of 124 BPM with auto, Host Sync and both locks off. The
    // swing ratio and the DAW's tempo are not set here, so a test that depends on them sets them
    // itself. The closing frame redraws the header, so the first lookup of a text or tooltip sees
    // these values.
    void SetUp() override {
        km::Loop& loop = plugin().project;
        loop.bpm = 124.0f;
        loop.bpm_auto = false;
        loop.bpm_lock = false;
        loop.bpm_host = false;
        loop.swing_lock = false;
        editor.frame();
    }
};

using SwingBox = TempoBox;
using StandaloneTempoBox = kmtest::SharedLoopEditorTest<platform::ApiKind::Standalone>;

TEST_F(TempoBox, ADragUpRaisesTheTempoAndTheReleaseLeavesOneUndoStep) {
    Kestomar& k = plugin();
    const std::size_t undo = k.undoStack.size();
    ui().press(652, 36);
    // Each move starts where the one before ended (36, 26, 16, 6), so the pointer ends at y -4,
    // where the release follows. Four moves of 10 pixels at 0.25 BPM a pixel make 10 BPM: 124
    // becomes 134.
    for (int i = 0; i < 4; ++i) ui().dragBy(652, 36 - 10.0f * float(i), 0, -10);
    EXPECT_TRUE(root().pendingTempo.set);
    EXPECT_FLOAT_EQ(root().pendingTempo.value, 134.0f);
    EXPECT_EQ(textsIn(editor.last(), kBpmRect), (std::vector<std::string>{"124", "134"}));  // the pending one on top
    EXPECT_EQ(k.project.bpm, 124.0f);  // nothing changes before the release
    ui().release(652, -4);
    EXPECT_EQ(k.project.bpm, 134.0f);
    EXPECT_EQ(k.undoStack.size(), undo + 1);
    EXPECT_FALSE(root().pendingTempo.set);

    struct Case {
        float dy;
        float bpm;
    };
    // 3000 pixels are 750 BPM, more than the whole range, so each drag must stop at an end
    // wherever it starts: 134 - 750 gives 20, then 20 + 750 gives 400.
    for (const Case c : {Case{3000, 20}, Case{-3000, 400}}) {
        ui().drag(652, 36, 0, c.dy, 10);
        EXPECT_EQ(k.project.bpm, c.bpm) << c.dy;
    }
}

TEST_F(TempoBox, ShiftMovesTheTempoTenTimesSlower) {
    ui().press(652, 36, kmtest::ControlHarness::kShiftLeft);
    // Without Shift these 40 pixels up are worth 10 BPM; with it they are worth 1, from 124 to
    // 125. The modifier goes with the press, the move and the release alike.
    ui().dragBy(652, 36, 0, -40, kmtest::ControlHarness::kShiftLeft);
    EXPECT_FLOAT_EQ(root().pendingTempo.value, 125.0f);  // 0.025 BPM a pixel
    ui().release(652, -4, kmtest::ControlHarness::kShiftLeft);
    EXPECT_EQ(plugin().project.bpm, 125.0f);
}

TEST_F(TempoBox, ADoubleClickOpensTheEntryAndTheCommandClampsWhatIsTyped) {
    struct Case {
        const char* typed;
        float bpm;
    };
    for (const Case c : {Case{"140", 140}, Case{"500", 400}}) {
        // Read before the double-click, since the entry must open with the text the box was
        // showing: 124 in the first round, 140 in the second. The last text in the box is the one
        // drawn on top.
        const std::string shown = textsIn(editor.last(), kBpmRect).back();
        editor.doubleClickTooltip(kTempoTip);
        ASSERT_TRUE(ui().entryOpen());
        EXPECT_EQ(ui().entryRect(), kBpmRect);
        EXPECT_EQ(ui().entryInitial(), shown);
        EXPECT_EQ(ui().entryStyle().fontKey, "km-500");
        EXPECT_FLOAT_EQ(ui().entryStyle().size, 15.0f);
        EXPECT_EQ(ui().entryStyle().entryBackground, Color::rgb(0x222228));
        // Target 0 stands for the tempo; the swing's entry below expects 1.
        EXPECT_EQ(root().entryTarget, 0);
        editor.type(c.typed);
        EXPECT_EQ(plugin().project.bpm, c.bpm) << c.typed;
    }
    // The box shows the clamped tempo, not the 500 that was typed.
    EXPECT_EQ(textsIn(editor.frame(), kBpmRect), std::vector<std::string>{"400"});
}

TEST_F(TempoBox, MinusAndPlusStepTheTempoByOne) {
    // From 124, one step up gives 125 and two steps down give 123, so both buttons move by exactly
    // 1.
    editor.clickText("+");
    EXPECT_EQ(plugin().project.bpm, 125.0f);
    editor.clickText("-");
    editor.clickText("-");
    EXPECT_EQ(plugin().project.bpm, 123.0f);
    EXPECT_EQ(kmtest::rectOf(editor.last().findText("+")), Rect(674, 24, 694, 48));
}

TEST_F(TempoBox, TheModeSwitchReadsAutoOrBpmAndTurnsAutoOnOrOff) {
    km::Loop& loop = plugin().project;
    loop.bpm_auto = true;
    platform::RecordingGraphics& g = editor.frame();
    const DrawCall* label = g.findText("AUTO");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->rect, Rect(556, 25, 594, 47));
    EXPECT_FLOAT_EQ(label->style.size, 11.0f);
    // The outline is the switch's rectangle drawn in by half a pixel on each side, 556 to 556.5
    // and 594 to 593.5, so the lookup needs the half pixels.
    EXPECT_EQ(kmtest::colorOf(callAt(g, Kind::StrokeRoundRect, Rect(556.5f, 25.5f, 593.5f, 46.5f))),
              Color::rgb(0x8e8e98));
    editor.clickText("AUTO");
    EXPECT_FALSE(loop.bpm_auto);
    EXPECT_EQ(kmtest::colorOf(editor.last().findText("BPM")), kmui::colTextSecondary);
    EXPECT_NE(
        editor.findTooltip("Your tempo, until the next new variation (it then picks one for the genre). Click for "
                           "Auto Tempo now. Lock it to keep it"),
        nullptr);

    // Locking changes the switch's own tooltip as well, so the next click has to look for the
    // wording of a locked tempo.
    editor.clickTooltip("Lock this tempo: new variations and genres keep it");
    EXPECT_TRUE(loop.bpm_lock);
    editor.clickTooltip("The tempo is locked. Click for Auto Tempo (a tempo for the genre on each new variation)");
    EXPECT_TRUE(loop.bpm_auto);
    EXPECT_FALSE(loop.bpm_lock);  // the command clears it
}

TEST_F(TempoBox, ThePluginsDawButtonReadsDawNearTheLoopsTempoElseTheDawsTempo) {
    Kestomar& k = plugin();
    k.hostTempo = 128.2;  // the DAW's transport stopped
    struct Case {
        float loopBpm;
        const char* label;
        float size;
    };
    // The DAW runs at 128.2. A loop at 128 is 0.2 away and the button just reads DAW; a loop at
    // 124 is 4.2 away, so the button gives the DAW's tempo as a whole number, in a size one
    // larger.
    for (const Case c : {Case{128.0f, "DAW", 11}, Case{124.0f, "128", 12}}) {
        k.project.bpm = c.loopBpm;
        platform::RecordingGraphics& g = editor.frame();
        const std::vector<const DrawCall*> texts = kmtest::callsAt(g, Kind::Text, Rect(697, 25, 727, 47));
        ASSERT_EQ(texts.size(), 1u) << c.loopBpm;
        EXPECT_EQ(texts[0]->text, c.label);
        EXPECT_FLOAT_EQ(texts[0]->style.size, c.size);
        EXPECT_EQ(texts[0]->color, kmui::colGreen);
        EXPECT_EQ(editor.rectOfTooltip("Use your DAW's tempo (Host Sync): new variations and exports take it, exactly"),
                  Rect(697, 25, 727, 47));
    }
    // While the DAW drives, the box shows its tempo and cannot be dragged, typed or stepped.
    k.followingHost = true;
    platform::RecordingGraphics& g = editor.frame();
    // The loop itself is still at 124 from the last case, so 128 can only come from the DAW's
    // 128.2.
    EXPECT_EQ(textsIn(g, kBpmRect), std::vector<std::string>{"128"});
    EXPECT_EQ(editor.findTooltip(kTempoTip), nullptr);
    EXPECT_EQ(g.findText("+"), nullptr);
    EXPECT_NE(
        editor.findTooltip("Plays at your DAW's tempo now. Click for Host Sync: new variations and exports take it "
                           "too"),
        nullptr);
}

TEST_F(TempoBox, HostSyncShowsAGreenDawButtonThatGivesTheOwnTempoBack) {
    Kestomar& k = plugin();
    k.hostTempo = 131.0;
    // The DAW's tempo was set after the frame of SetUp, so the header is drawn again before the
    // button is looked up by its tooltip.
    editor.frame();
    editor.clickTooltip("Use your DAW's tempo (Host Sync): new variations and exports take it, exactly");
    ASSERT_TRUE(k.project.bpm_host);
    editor.ui().leave();  // the button's own colour, not its hover look under the pointer that clicked it
    platform::RecordingGraphics& g = editor.last();
    EXPECT_EQ(kmtest::colorOf(callAt(g, Kind::FillRoundRect, Rect(697, 25, 727, 47))), kmui::colGreen);
    EXPECT_EQ(editor.findTooltip(kTempoTip), nullptr);  // synced: no drag
    EXPECT_EQ(g.findText("AUTO"), nullptr);
    const std::string tip =
        "Host Sync: the DAW's tempo, exactly, for new variations and exports. Click for your own tempo again (124 BPM)";
    editor.clickTooltip(tip);
    EXPECT_FALSE(k.project.bpm_host);
    // The tempo that comes back is the 124 from before Host Sync, which the tooltip had announced,
    // not the DAW's 131.
    EXPECT_EQ(k.project.bpm, 124.0f);
}

TEST_F(StandaloneTempoBox, TheDawButtonShowsOnlyWithHostSync) {
    Kestomar& k = plugin();
    // This fixture does not go through TempoBox's SetUp, so the test sets each field it depends
    // on. With no DAW tempo and Host Sync off, nothing may be filled where the button would be.
    k.hostTempo = 0.0;
    k.project.bpm_host = false;
    platform::RecordingGraphics& g = editor.frame();
    EXPECT_EQ(callAt(g, Kind::FillRoundRect, Rect(697, 25, 727, 47)), nullptr);
    k.project.bpm_host = true;
    k.project.bpm_local = 120.0f;
    k.project.bpm_lock = true;
    editor.frame();
    // The 120 and the word "locked" in the tooltip come from bpm_local and bpm_lock, set just
    // above.
    EXPECT_NE(editor.findTooltip("Host Sync: the DAW's tempo, exactly, for new variations and exports. Click for your "
                                 "own tempo again (120 BPM, locked)"),
              nullptr);
}

TEST_F(SwingBox, SwingInPercentOfTheRatioUntilADragBringsItIntoRange) {
    struct Case {
        float ratio;
        const char* shown;
    };
    // The percentage is (ratio - 0.5) x 400: 0.75 reads 100% and 0.8 reads 120%. A stored ratio
    // beyond the range is shown as it is, and the last case leaves 120% in place for the drag
    // below.
    for (const Case c : {Case{0.5f, "0%"}, Case{0.75f, "100%"}, Case{0.8f, "120%"}}) {
        plugin().project.swing_ratio = c.ratio;
        EXPECT_EQ(textsIn(editor.frame(), kSwingText), std::vector<std::string>{c.shown}) << c.ratio;
    }
    // The drag moves half a percent a pixel. Two pixels down take 120 to 119, which is cut to 100.
    // The next ten take 5 off that 100, giving 95; had the drag gone on from the uncut 119, it
    // would still show 100.
    ui().press(800, 36);
    ui().dragBy(800, 36, 0, 2);  // 2 px down: 1 % less, and never above 100
    EXPECT_FLOAT_EQ(root().pendingSwing.value, 100.0f);
    EXPECT_EQ(textsIn(editor.last(), kSwingText), std::vector<std::string>{"100%"});
    ui().dragBy(800, 38, 0, 10);
    EXPECT_FLOAT_EQ(root().pendingSwing.value, 95.0f);
    const std::size_t undo = plugin().undoStack.size();
    ui().release(800, 48);
    EXPECT_NEAR(plugin().project.swing_ratio, 0.5f + 0.95f / 4.0f, 1e-6f);
    EXPECT_EQ(plugin().undoStack.size(), undo + 1);

    editor.doubleClickTooltip(kSwingTip);
    // From 794, or where the value may start, a space after the measured SWING.
    platform::RecordingGraphics& g = editor.last();
    // The label starts at x 752. If SWING and a space measure more than 42 pixels, the entry
    // starts after them instead of at 794, so it never covers the label.
    const float afterLabel = 752 + g.measureText(platform::Text("km-600", 12, kmui::colTextSecondary), "SWING") +
                             g.measureText(platform::Text("km-num", 20, kmui::colText), " ");
    EXPECT_EQ(ui().entryRect(), Rect(std::max(794.0f, afterLabel), 22, 844, 50));
    EXPECT_EQ(ui().entryInitial(), "95");
    EXPECT_EQ(root().entryTarget, 1);
    editor.type("30");
    // 30 % is 0.5 + 0.30 / 4 = 0.575.
    EXPECT_NEAR(plugin().project.swing_ratio, 0.575f, 1e-6f);
}

TEST_F(SwingBox, TheSwingTextTakesTheLargestSizeThatFits46Pixels) {
    struct Case {
        float widthAt20, widthAt18, widthAt16;
        float size;
    };
    // Below 16 the fitting rule takes it on, down to three quarters of 16.
    const Case cases[] = {{46, 41, 37, 20}, {47, 46, 40, 18}, {52, 47, 41, 16}, {60, 54, 48, 12}};
    // The room is 46 pixels and a width of exactly 46 still fits: the first case stays at 20, the
    // second drops to 18 because 47 is too wide, and the third drops to 16.
    for (const Case& c : cases) {
        // Only the swing's own text gets the widths of the case; all else measures 10, so the
        // label leaves the value its full room. Sizes other than 20 and 18 report the width at 16,
        // so in the last case smaller sizes still measure 48 and the text ends at the floor of 12.
        // The case is captured by value because the measurer outlives the loop's turn.
        ui().last().setMeasurer([c](const platform::Text& style, std::string_view text) {
            if (style.fontKey != "km-num" || text != "0%") return 10.0f;
            return style.size == 20.0f ? c.widthAt20 : style.size == 18.0f ? c.widthAt18 : c.widthAt16;
        });
        plugin().project.swing_ratio = 0.5f;
        const std::vector<const DrawCall*> texts = kmtest::callsAt(editor.frame(), Kind::Text, kSwingText);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_FLOAT_EQ(texts[0]->style.size, c.size) << c.widthAt20;
    }
    // Puts the fixed advance back, so nothing drawn later on this recording is measured with the
    // invented widths.
    ui().last().setMeasurer(platform::RecordingGraphics::fixedAdvance());
}

TEST_F(SwingBox, PartsThatKeepTheirOwnSwingAreCountedInTheTooltipAndMarkedAmber) {
    Kestomar& k = plugin();
    k.project.swing_ratio = 0.5f;
    // The second case writes to the second part, so the loop must have at least two.
    ASSERT_GE(k.project.tracks.size(), 2u);
    struct Case {
        int held;
        const char* ending;
    };
    for (const Case c : {Case{1, ". 1 part with Lock rhythm keeps its own swing"},
                         Case{2, ". 2 parts with Lock rhythm keep their own swing"}}) {
        // A held swing of 0.6 differs from the loop's 0.5, so these parts really keep a swing of
        // their own.
        for (int i = 0; i < c.held; ++i) {
            k.project.tracks[std::size_t(i)].lock_midi = true;
            k.project.tracks[std::size_t(i)].swing_held = 0.6f;
        }
        platform::RecordingGraphics& g = editor.frame();
        EXPECT_EQ(editor.rectOfTooltip(std::string(kSwingTip) + c.ending), Rect(738, 16, 844, 56));
        const auto dots = kmtest::callsIn(g, Kind::FillCircle, kmui::colAmber);
        // One dot marks the box however many parts are held; the number is in the tooltip only.
        ASSERT_EQ(dots.size(), 1u);
        EXPECT_EQ(dots[0]->x[0], 857.0f);
        EXPECT_EQ(dots[0]->y[0], 22.0f);
        EXPECT_EQ(dots[0]->radius, 2.0f);
    }
}

TEST_F(SwingBox, LockIconsOpenAndClosed) {
    Kestomar& k = plugin();
    k.project.swing_lock = true;
    platform::RecordingGraphics& g = editor.frame();
    // The tempo lock is open (595..609), the swing lock closed (844..858); both centred at y 36.
    std::vector<const DrawCall*> arcs;  // of the header
    // The filter keeps arcs drawn below the header out of the count.
    for (const DrawCall* arc : g.callsOf(Kind::Arc))
        if (arc->y[0] < 64) arcs.push_back(arc);
    ASSERT_EQ(arcs.size(), 2u);
    // The tempo lock is drawn first. The centres are the middles of the two icons: (595 + 609) / 2
    // = 602 and (844 + 858) / 2 = 851. Both shackles share one shape, so the body and the legs
    // tell open from closed.
    for (const auto& [arc, cx] : {std::pair{arcs[0], 602.0f}, std::pair{arcs[1], 851.0f}}) {
        EXPECT_FLOAT_EQ(arc->x[0], cx);
        EXPECT_FLOAT_EQ(arc->y[0], 32.5f);
        EXPECT_FLOAT_EQ(arc->radius, 2.6f);
        EXPECT_FLOAT_EQ(arc->a1, -90.0f);
        EXPECT_FLOAT_EQ(arc->a2, 90.0f);
        EXPECT_FLOAT_EQ(arc->thickness, 1.3f);
    }
    // An open lock has an outlined body in the faint text colour; a closed one has a filled body
    // in the full text colour.
    const DrawCall* open = callAt(g, Kind::StrokeRoundRect, Rect(602 - 3.6f, 36 - 1.8f, 602 + 3.6f, 36 + 3.3f));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->color, kmui::colTextFaint);
    EXPECT_FLOAT_EQ(open->thickness, 1.1f);
    const DrawCall* closed = callAt(g, Kind::FillRoundRect, Rect(851 - 3.8f, 34, 851 + 3.8f, 39.5f));
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(closed->color, kmui::colText);
    int legs = 0;
    for (const DrawCall* line : g.callsOf(Kind::Line))
        if (line->y[0] == 32.5f && line->y[1] == 34.5f) ++legs;
    EXPECT_EQ(legs, 3);  // the open lock has its left leg only

    // Unlocking swaps the tooltip at once, so the last check finds the icon by its unlocked
    // wording.
    editor.clickTooltip("Swing locked: new variations keep it. Click to unlock");
    EXPECT_FALSE(k.project.swing_lock);
    EXPECT_EQ(editor.rectOfTooltip("Lock this swing: new variations keep it (unlocked, each one picks a swing for the "
                                   "genre)"),
              Rect(844, 25, 858, 47));
}

}  // namespace
