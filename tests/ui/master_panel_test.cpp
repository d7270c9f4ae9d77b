// The master panel: ORLO's switch and amount from the draw list, the live drag that is one undo
// step, the right-click, and the typed amount.
#include <gtest/gtest.h>

#include "support/draw_list.h"
#include "support/editor_harness.h"
#include "support/probe_root.h"
#include "ui/palette.h"

namespace {

using kmtest::ControlHarness;
using platform::DrawCall;
using platform::Rect;

// Puts the ORLO controls into known states through the project, the plugin's setters or simulated
// mouse and keyboard input, then checks the stored amount, the undo stack and the draw calls
// recorded for the latest frame. The fixture switches the probe root to the master panel and draws
// once, so a test starts with regions it can click. Regions are found by their full tooltip and
// texts by their place, so the strings and rectangles here must match the panel exactly. A value
// written straight into the project shows up in the draw list only after another frame.
constexpr const char* kOrloAmountTip =
    "ORLO Amount: punch, warmth and glue on the whole loop (new loops start at 25%). Drag sideways, double-click to "
    "type, right-click: 25%";
const Rect kOrloAmountRegion(1076, 246, 1156, 276);
const Rect kOrloValueRect(1156, 246, 1248, 276);
// The groove runs from x 1082 to 1152 inside a region that starts 6 px further left, so 70 px
// stand for 100 units and 7 px for 10.
constexpr float kOrloTrackWidth = 1152.0f - 1082.0f;

class MasterPanel : public kmtest::LoopEditorTest {
protected:
    static constexpr float kColumnLeft = 980.0f;  // the part view's column, left of it the other panels
    void SetUp() override {
        kmtest::LoopEditorTest::SetUp();
        probe().tourStep = -1;
        probe().masterMode = true;
        probe().shownPart = probe().selectedPart;
        harness().ui().frame();
    }
    Kestomar& k() { return plugin(); }
    kmtest::EditorHarness& editor() { return harness(); }
    // Finds the amount's text by its rectangle, not its wording, so the same lookup serves "40%",
    // "Off" and "0% (dry)". It returns null when the last frame drew no text there.
    const DrawCall* value() {
        for (const DrawCall* c : editor().last().callsOf(DrawCall::Kind::Text))
            if (c->rect == kOrloValueRect) return c;
        return nullptr;
    }
    // The groove's fill, null when it has none.
    const DrawCall* fill() {
        // The groove and its fill start at the same corner, so position alone can't tell them
        // apart; the call in the well colour is the groove and is skipped.
        for (const DrawCall* c : editor().last().callsOf(DrawCall::Kind::FillRoundRect))
            if (c->rect.top == 258.0f && c->rect.left == 1082.0f && c->color != kmui::colWell) return c;
        return nullptr;
    }
    // The switch's text: the panel's column, not the kit bar's KEY "Off".
    const DrawCall* switchText(const char* text) {
        for (const DrawCall* c : editor().last().textCalls(text))
            if (c->rect.left >= kColumnLeft) return c;
        return nullptr;
    }
};

TEST_F(MasterPanel, TheAmountReadsAsTheEffectPlays) {
    ASSERT_NE(editor().last().findText("Master"), nullptr);
    EXPECT_EQ(kmtest::rectOf(editor().last().findText("MASTER PROCESSING")), Rect(1000, 160, 1260, 178));
    struct Case {
        bool on;
        int amount;
        const char* text;
        kmui::Color textColour;
        kmui::Color fillColour;
    };
    // Off wins over the amount: with 40 stored the text is "Off", yet the fill keeps its 40 %
    // length and only turns faint. Zero while on is also dim, but the switch still reads "On".
    const Case cases[] = {
        {true, 0, "0% (dry)", kmui::colTextDim, kmui::colTextFaint},
        {false, 40, "Off", kmui::colTextDim, kmui::colTextFaint},
        {true, 40, "40%", kmui::colText, kmui::colAccent},
    };
    for (const Case& c : cases) {
        k().project.orlo_on = c.on;
        k().project.orlo_amount = c.amount;
        editor().ui().frame();
        ASSERT_NE(value(), nullptr);
        EXPECT_EQ(value()->text, c.text);
        EXPECT_EQ(value()->color, c.textColour) << c.text;
        if (c.amount > 0) {
            ASSERT_NE(fill(), nullptr);
            // Both cases with a fill use 40, so the factor is fixed: 0.4 of 70 px is 28, which
            // puts the right edge at x 1110. A case with another amount needs its own factor.
            EXPECT_NEAR(fill()->rect.right, 1082.0f + kOrloTrackWidth * 0.4f, 1e-3);
            EXPECT_EQ(fill()->color, c.fillColour) << c.text;
        }
        ASSERT_NE(switchText(c.on ? "On" : "Off"), nullptr) << c.text;
        EXPECT_EQ(switchText(c.on ? "On" : "Off")->rect, Rect(1158, 202, 1248, 230));
    }
    EXPECT_EQ(editor().rectOfTooltip(kOrloAmountTip), kOrloAmountRegion);

    // The explanation is drawn whole inside the card, at one size, smaller where the faces are too
    // wide for it.
    platform::RecordingGraphics& g = editor().last();
    for (const char* line : {"Punch, warmth and glue on the whole loop.", "Off and 0% are the dry mix. Stems stay dry,",
                             "MIDI does not change."}) {
        const DrawCall* drawn = g.findText(line);
        ASSERT_NE(drawn, nullptr) << line;
        EXPECT_EQ(drawn->rect.left, 1012.0f);
        EXPECT_EQ(drawn->rect.right, 1248.0f);
        // The width is measured in the style the line was really drawn with, so a line that was
        // shrunk to fit the 236 px still passes, down to the size limit of 9 below.
        EXPECT_LE(g.measureText(drawn->style, line), drawn->rect.width()) << line;
        EXPECT_GE(drawn->style.size, 9.0f) << line;
    }
}

TEST_F(MasterPanel, ADragIsLiveAndOneUndoStepAndARightClickGives25) {
    k().SetOrloOn(true);
    k().SetOrloAmount(30.0f, true);
    editor().ui().frame();
    // Counted after the two setters, so whatever they put on the stack doesn't mix with the drag's
    // own step.
    std::size_t undo = k().undoStack.size();
    ControlHarness& ui = editor().ui();
    // 40 units are 28 px of the 70 px track.
    ui.press(kOrloAmountRegion.midX(), 261);
    // Each call gets the pointer's position before the move and then the 7 px step. The drag
    // counts from the old amount, not from where the pointer is: 30 + 28 / 70 * 100 = 70, while
    // the end point x 1144 would itself read about 89.
    for (int i = 0; i < 4; ++i) ui.dragBy(kOrloAmountRegion.midX() + 7.0f * float(i), 261, 7.0f, 0.0f);
    EXPECT_EQ(k().project.orlo_amount, 70);  // live
    EXPECT_EQ(value()->text, "70%");
    // Nothing goes on the stack while the button is down; the release adds the single step, and
    // Undo then returns to 30 and not to an amount passed on the way.
    EXPECT_EQ(k().undoStack.size(), undo);
    ui.release(kOrloAmountRegion.midX() + 28.0f, 261);
    EXPECT_EQ(k().project.orlo_amount, 70);
    EXPECT_EQ(k().undoStack.size(), undo + 1);
    k().Undo();
    EXPECT_EQ(k().project.orlo_amount, 30);
    EXPECT_NEAR(k().param(Kestomar::kParamOrlo)->value(), 30.0, 1e-9);
    // The window draws the undone loop (the header now offers Redo) before the next press.
    editor().ui().frame();

    editor().dragTooltip(kOrloAmountTip, 28.0f, 0.0f, 4, ControlHarness::kShiftLeft);
    // Shift makes the drag a tenth as fast: 28 px are 4 units instead of 40, so 30 becomes 34.
    EXPECT_EQ(k().project.orlo_amount, 34);
    editor().dragTooltip(kOrloAmountTip, 500.0f, 0.0f);
    // 500 px would be more than 700 units; the amount stops at 100.
    EXPECT_EQ(k().project.orlo_amount, 100);

    undo = k().undoStack.size();
    editor().clickTooltip(kOrloAmountTip);  // left: nothing
    EXPECT_EQ(k().undoStack.size(), undo);
    editor().clickTooltip(kOrloAmountTip, ControlHarness::kRight);
    EXPECT_EQ(k().project.orlo_amount, 25);
    EXPECT_EQ(k().undoStack.size(), undo + 1);
}

TEST_F(MasterPanel, TheTypedAmountIsClampedRoundedOrIgnored) {
    k().SetOrloAmount(40.0f, true);
    editor().ui().frame();
    editor().doubleClickTooltip(kOrloAmountTip);
    ControlHarness& ui = editor().ui();
    ASSERT_TRUE(ui.entryOpen());
    EXPECT_EQ(ui.entryRect(), Rect(1076, 246, 1156, 276));
    // The entry opens with the bare number, without the percent sign that the panel draws.
    EXPECT_EQ(ui.entryInitial(), "40");
    EXPECT_EQ(ui.entryStyle().fontKey, "km-500");
    EXPECT_NEAR(platform::drawnTextSize(ui.entryStyle().fontKey, ui.entryStyle().size), 17.1f, 1e-4);
    EXPECT_EQ(ui.entryStyle().entryBackground, kmui::Color::rgb(0x222228));
    EXPECT_EQ(ui.entryStyle().entryText, kmui::colText);
    struct Case {
        const char* typed;
        int amount;
    };
    // The order matters, since each entry starts from the amount the one before left. "33.5"
    // rounds up to 34, and the two rejected texts must keep that 34. "nan" is tried besides "abc"
    // because common number parsers accept it as a number.
    const Case cases[] = {{"150", 100}, {"33.5", 34}, {"abc", 34}, {"nan", 34}, {"-5", 0}};
    for (const Case& c : cases) {
        editor().doubleClickTooltip(kOrloAmountTip);
        ASSERT_TRUE(editor().type(c.typed));
        EXPECT_EQ(k().project.orlo_amount, c.amount) << c.typed;
    }
}

TEST(MasterPanelWithoutParts, NothingReactsAndTheValueIsADash) {
    kmtest::EditorHarness editor(kmtest::EditorHarness::noLibrary());
    editor.root().masterMode = true;
    editor.root().shownPart = editor.root().selectedPart;
    editor.ui().frame();
    // -1 means that no region carries the tooltip, so the panel is drawn but has nothing there to
    // click or drag.
    EXPECT_EQ(editor.regionWithTooltip(kOrloAmountTip), -1);
    EXPECT_EQ(editor.regionWithTooltip("Off: the mix is dry. Click: on"), -1);
    ASSERT_NE(editor.last().findText("-"), nullptr);
    for (const DrawCall* c : editor.last().callsOf(DrawCall::Kind::FillCircle)) {
        // 261 is the middle of the amount region's height (246 to 276), which picks out circles on
        // the slider's line from others in the frame.
        if (c->y[0] == 261.0f) {
            EXPECT_EQ(c->color, kmui::colTextFaint);
        }
    }
}

}  // namespace
