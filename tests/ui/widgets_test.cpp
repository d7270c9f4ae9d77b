// The shared widgets from the draw list: tooltip placement, texts cut to a width, buttons,
// header boxes, the loop-history arrows, the undo and redo buttons, icon buttons, display names.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "model/utf8_text.h"
#include "support/editor_harness.h"
#include "ui/palette.h"

namespace {

using platform::Color;
using platform::DrawCall;
using platform::Rect;

// One editor without a library for the whole suite; each test starts from a clean region list.
class Widgets : public ::testing::Test {
protected:
    // The harness is built once and shared through a static pointer, so whatever a test changes in
    // the editor or the plug-in is still there for the next one unless SetUp() puts it back.
    static void SetUpTestSuite() {
        editor_ = new kmtest::EditorHarness(kmtest::EditorHarness::noLibrary());
    }
    static void TearDownTestSuite() {
        delete editor_;
        editor_ = nullptr;
    }
    // Resets the pointer state and the plug-in's history, undo stacks and tracks. gtest runs it
    // before every test, and several tests call it again between the rows of a table. It leaves
    // `g` alone, so those loops also call g.clear(). Other fields of the root, such as
    // selectedPart and soundMapOpen, are not reset here either: a test that sets them has to
    // restore them itself.
    void SetUp() override {
        kmui::Root& r = root();
        r.regions.clear();
        r.hoverIndex = -1;
        r.pointerInside = false;
        r.pressedIndex = -1;
        r.hoverRectValid = false;
        Kestomar& k = editor_->plugin();
        k.history.clear();
        k.historyPos = -1;
        k.undoStack.clear();
        k.redoStack.clear();
        k.project.tracks.clear();
    }

    static kmui::Root& root() { return editor_->root(); }
    static Kestomar& plugin() { return editor_->plugin(); }
    // Sets the hover rectangle directly, without moving a pointer. A widget then drawn at the same
    // rectangle takes its hovered look. It has to come after SetUp(), which makes the rectangle
    // invalid again.
    void hover(const Rect& r) {
        root().hoverRectValid = true;
        root().hoverRect = r;
    }
    std::vector<const DrawCall*> calls(DrawCall::Kind kind) const { return g.callsOf(kind); }

    platform::RecordingGraphics g;
    static kmtest::EditorHarness* editor_;
};

// The static member is only declared in the class, so it needs this one definition to link.
kmtest::EditorHarness* Widgets::editor_ = nullptr;

// ---- Tooltip -----------------------------------------------------------------------------------

TEST_F(Widgets, TooltipStaysInsideTheWindowAndAvoidsThePointer) {
    // 18 characters of 10 px: a box of 200 x 26.
    g.setMeasurer([](const platform::Text&, std::string_view text) { return 10.0f * float(text.size()); });
    const std::string tip = "eighteen character";
    struct Case {
        float mx, my;
        Rect box;
    };
    // The box normally starts 12 right of and 18 below the pointer, and keeps 8 clear of the
    // window's edges. At x 1270 it would end at 1482, so it is pushed back to end at 1272. At y
    // 708 it ends at 726 + 26 = 752, exactly 8 above the bottom edge of 760. At y 709 it would end
    // at 753, so it flips and ends 10 above the pointer, at 699.
    const Case cases[] = {
        {1270.0f, 100.0f, {1072.0f, 118.0f, 1272.0f, 144.0f}},  // near the right edge
        {0.0f, 100.0f, {12.0f, 118.0f, 212.0f, 144.0f}},        // at the left edge
        {400.0f, 708.0f, {412.0f, 726.0f, 612.0f, 752.0f}},      // just fits below
        {400.0f, 709.0f, {412.0f, 673.0f, 612.0f, 699.0f}},      // above the pointer
        {400.0f, 750.0f, {412.0f, 714.0f, 612.0f, 740.0f}},
    };
    for (const Case& c : cases) {
        SetUp();
        g.clear();
        // The region covers the whole window, so the pointer is over a tip in every row and only
        // the placement varies.
        root().regions.push_back({Rect(0, 0, 1280, 760), {}, {}, tip, {}});
        root().pointerAt(c.mx, c.my);
        root().drawTooltip(g);
        const auto fills = calls(DrawCall::Kind::FillRoundRect);
        ASSERT_EQ(fills.size(), 1u) << c.mx << ", " << c.my;
        EXPECT_EQ(fills[0]->rect, c.box) << c.mx << ", " << c.my;
        EXPECT_EQ(fills[0]->color, Color::rgb(0x2e2e36));
        EXPECT_FLOAT_EQ(fills[0]->radius, 5.0f);
        const auto outline = calls(DrawCall::Kind::StrokeRoundRect);
        ASSERT_EQ(outline.size(), 1u);
        EXPECT_EQ(outline[0]->color, Color::rgb(0x44444e));
        const DrawCall* text = g.findText(tip);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->rect, c.box);
        EXPECT_EQ(text->style.fontKey, "km-500");
        // Font sizes are drawn scaled: 12 x 1.14 = 13.68 for this face.
        EXPECT_FLOAT_EQ(text->drawnSize, 13.68f);
        EXPECT_EQ(text->style.align, platform::Align::Center);
        EXPECT_EQ(text->color, kmui::colText);
    }
}

TEST_F(Widgets, NoTooltipWhilePressedOrWithoutAHoveredTip) {
    struct Case {
        const char* what;
        float x;
        bool inside;
        int pressed;
        const char* tip;
    };
    // Each row breaks one condition for showing a tip and keeps the others: a pressed region, a
    // pointer at x 60 when the region ends at 50, a pointer outside the window, or no tip text.
    const Case cases[] = {{"pressed", 20, true, 0, "tip"},
                          {"beside the region", 60, true, -1, "tip"},
                          {"the pointer left the window", 20, false, -1, "tip"},
                          {"empty tip", 20, true, -1, ""}};
    for (const Case& c : cases) {
        SetUp();
        g.clear();
        root().regions.push_back({Rect(10, 10, 50, 50), [] {}, {}, c.tip, {}});
        root().pointerAt(c.x, 20);
        // These fields are set after pointerAt(), so that the values of the row are the ones
        // drawTooltip() meets.
        root().pointerInside = c.inside;
        root().hoverIndex = 0;  // a stale index is not what the tooltip goes by
        root().pressedIndex = c.pressed;
        root().drawTooltip(g);
        EXPECT_TRUE(g.calls().empty()) << c.what;
    }
}

// ---- Fitting a text ----------------------------------------------------------------------------

// The rule of decision D47: the result plus "..." fits, one more character would not.
void expectFitsByRule(platform::Graphics& g, kmui::Root& root, const char* key, float size, const std::string& text,
                      float width) {
    const std::string fitted = root.fitText(g, key, size, text, width);
    // fitText() gets the key as it is, null included, while the style used for measuring takes an
    // empty key instead. The null row therefore passes only if both are measured alike.
    const platform::Text style(key != nullptr ? key : "", size, kmui::colText);
    // A text exactly as wide as the space counts as fitting and must come back without dots.
    if (g.measureText(style, text) <= width) {
        EXPECT_EQ(fitted, text);
        return;
    }
    // Without this check the subtraction below would wrap around for a shorter result and substr()
    // would throw. A failed ASSERT leaves only this helper; the calling test goes on with its next
    // row.
    ASSERT_GE(fitted.size(), 3u);
    ASSERT_EQ(fitted.substr(fitted.size() - 3), "...");
    const std::string kept = fitted.substr(0, fitted.size() - 3);
    EXPECT_TRUE(km::isValidUtf8(kept)) << "cut inside a character: " << kept;
    ASSERT_EQ(text.compare(0, kept.size(), kept), 0) << "not a start of the text";
    std::uint32_t cp = 0;
    // One character left comes back with "..." whether it fits or not.
    if (km::decodeUtf8At(kept, 0, cp) == kept.size() && kept.size() == text.size()) return;
    // Something must have been cut off, otherwise there is no next character to decode at this
    // offset.
    ASSERT_LT(kept.size(), text.size());
    // decodeUtf8At() returns the length in bytes of the character at the offset, so the step
    // covers a whole character. With "Ä" kept from "Ääkkösiä", `next` is 2 and the longer
    // candidate is "Ää...".
    const std::size_t next = km::decodeUtf8At(text, kept.size(), cp);
    const std::string oneMore = text.substr(0, kept.size() + next) + "...";
    // A single kept character is the shortest result there is and may be wider than the space, so
    // the upper limit is checked only from two characters on.
    if (km::decodeUtf8At(kept, 0, cp) != kept.size()) {
        EXPECT_LE(g.measureText(style, fitted), width) << text;
    }
    // The cut must be the longest possible. Without this, a fitText() that always kept one
    // character would pass.
    EXPECT_GT(g.measureText(style, oneMore), width) << text;
}

TEST_F(Widgets, FitTextCutsWholeCharactersByRule) {
    struct Case {
        const char* key;
        float size;
        const char* text;
        float width;
    };
    // With the fixed advance, a character at size 12 is 12 x 1.14 x 0.5 = 6.84 wide. A width of
    // 100 holds 14 of them, 11 letters and the three dots, so the second row gives "Deep House
    // ..." with its blank kept: 95.76 fits, 102.6 would not.
    const Case cases[] = {
        {"km-500", 12.0f, "Deep House Kick Layer 04", 1000.0f},  // fits unchanged
        {"km-500", 12.0f, "Deep House Kick Layer 04", 100.0f},
        {"km-600", 13.0f, "Tech House", 40.0f},
        {"km-display", 17.0f, "SYNTHWAVE", 60.0f},
        {nullptr, 12.0f, "Roboto by default", 50.0f},
        {"km-500", 12.0f, "Ääkkösiä ja öitä", 60.0f},  // two-byte letters
        {"km-500", 12.0f, "鼓のループ素材", 40.0f},      // three-byte characters
        {"km-500", 12.0f, "W", 2.0f},                  // one character that does not fit
    };
    for (const Case& c : cases) expectFitsByRule(g, root(), c.key, c.size, c.text, c.width);

    // expectFitsByRule() returns early for a single character, so the exact result is pinned here:
    // the letter stays and the dots are added, although they do not fit.
    EXPECT_EQ(root().fitText(g, "km-500", 12.0f, "W", 2.0f), "W...");
    EXPECT_EQ(root().fitText(g, "km-500", 12.0f, "", -5.0f), "");
    // The display face is measured 1.197 times its size, the others 1.14 (fixed advance 0.5).
    EXPECT_EQ(root().fitText(g, "km-display", 10.0f, "ABCDEFGHIJ", 60.0f), "ABCDEFGHIJ");  // 59.85 wide
    EXPECT_EQ(root().fitText(g, "km-500", 10.0f, "ABCDEFGHIJ", 57.5f), "ABCDEFGHIJ");      // 57 wide
    // Same text, size and width as the line above; only the face differs. At 59.85 the display
    // face is wider than 57.5, so the text must be cut.
    EXPECT_NE(root().fitText(g, "km-display", 10.0f, "ABCDEFGHIJ", 57.5f), "ABCDEFGHIJ");
}

// ---- Buttons and boxes -------------------------------------------------------------------------

TEST_F(Widgets, ButtonStylesFromTheDrawList) {
    const Rect r(100, 84, 200, 118);
    struct Case {
        const char* what;
        int style;
        bool selected, enabled, hovered;
        std::uint32_t fill;
        std::uint32_t outline;  // 0: none
        float thickness;
        std::uint32_t label;
        bool region;
    };
    // Being disabled wins over the hovered and the primary look: a disabled primary button is
    // drawn like a disabled normal one. A selected button keeps its red outline when disabled, and
    // only its label turns grey.
    const Case cases[] = {
        {"normal", 0, false, true, false, 0x1a1a1f, 0x26262c, 1.0f, 0xededef, true},
        {"normal hovered", 0, false, true, true, 0x222228, 0x26262c, 1.0f, 0xededef, true},
        {"normal disabled under the mouse", 0, false, false, true, 0x1a1a1f, 0x26262c, 1.0f, 0x55555e, false},
        {"primary", 1, false, true, false, 0xe10600, 0, 0.0f, 0xededef, true},
        {"primary hovered", 1, false, true, true, 0xff2414, 0, 0.0f, 0xededef, true},
        {"primary disabled", 1, false, false, false, 0x1a1a1f, 0x26262c, 1.0f, 0x55555e, false},
        {"selected", 2, true, true, false, 0x1a1a1f, 0xe10600, 1.5f, 0xff4a3d, true},
        {"selected disabled", 2, true, false, false, 0x1a1a1f, 0xe10600, 1.5f, 0x55555e, false},
        {"selectable, not selected", 2, false, true, false, 0x1a1a1f, 0x26262c, 1.0f, 0xededef, true},
    };
    for (const Case& c : cases) {
        SetUp();
        g.clear();
        if (c.hovered) hover(r);
        root().button(g, r, "Label", [] {}, c.style, c.selected, c.enabled, "Tip");
        const auto fills = calls(DrawCall::Kind::FillRoundRect);
        // Exactly one fill: hovering and the primary style change the colour of the box and do not
        // paint a second one over it.
        ASSERT_EQ(fills.size(), 1u) << c.what;
        EXPECT_EQ(fills[0]->color, Color::rgb(c.fill)) << c.what;
        EXPECT_EQ(fills[0]->rect, r);
        EXPECT_FLOAT_EQ(fills[0]->radius, 6.0f);
        const auto outlines = calls(DrawCall::Kind::StrokeRoundRect);
        if (c.outline == 0) {
            EXPECT_TRUE(outlines.empty()) << c.what;
        } else {
            ASSERT_EQ(outlines.size(), 1u) << c.what;
            EXPECT_EQ(outlines[0]->color, Color::rgb(c.outline)) << c.what;
            EXPECT_FLOAT_EQ(outlines[0]->thickness, c.thickness) << c.what;
            // The fill covers the full rectangle, the outline runs half a pixel inside it: (100.5,
            // 84.5) to (199.5, 117.5).
            EXPECT_EQ(outlines[0]->rect, r.inset(0.5f));
        }
        const DrawCall* label = g.findText("Label");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->color, Color::rgb(c.label)) << c.what;
        EXPECT_EQ(label->style.fontKey, "km-600");
        EXPECT_FLOAT_EQ(label->drawnSize, 14.82f);
        // A disabled button adds no region, so it can neither be clicked nor show its tip. The
        // ASSERT also guards the access to regions[0] below.
        ASSERT_EQ(root().regions.size(), c.region ? 1u : 0u) << c.what;
        if (c.region) {
            EXPECT_EQ(root().regions[0].tooltip, "Tip");
        }
    }
}

TEST_F(Widgets, HeaderBoxHoversOnlyWhenAllowed) {
    for (const bool hoverable : {false, true}) {
        SetUp();
        g.clear();
        // The box is hovered in both rounds, so the colour can differ only through `hoverable`.
        hover(Rect(550, 16, 730, 56));
        const Rect box = root().headerBox(g, 550.0f, 180.0f, "TEMPO", hoverable);
        EXPECT_EQ(box, Rect(550, 16, 730, 56));
        const auto fills = calls(DrawCall::Kind::FillRoundRect);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0]->color, Color::rgb(hoverable ? 0x222228 : 0x1a1a1f));
        EXPECT_EQ(calls(DrawCall::Kind::StrokeRoundRect)[0]->color, Color::rgb(0x2e2e35));
        const DrawCall* label = g.findText("TEMPO");
        ASSERT_NE(label, nullptr);
        // The label starts 14 inside the box's left edge, 550 + 14, and its space ends 100 before
        // the right edge, 730 - 100.
        EXPECT_EQ(label->rect, Rect(564, 16, 630, 56));
        EXPECT_EQ(label->color, Color::rgb(0xa8a8b0));
        EXPECT_EQ(label->style.align, platform::Align::Near);
        // headerBox() only draws and returns its rectangle; it registers nothing to press.
        EXPECT_TRUE(root().regions.empty());
    }
    g.clear();
    root().headerBox(g, 10.0f, 50.0f, "", false);
    EXPECT_TRUE(calls(DrawCall::Kind::Text).empty());
}

// ---- Loop history and undo ---------------------------------------------------------------------

TEST_F(Widgets, HistoryArrowsNameTheLoopTheyGoTo) {
    Kestomar& k = plugin();
    k.history.assign(3, km::Loop());
    const Rect previous(400, 16, 430, 56);
    const Rect next(432, 16, 462, 56);
    struct Case {
        int index;
        bool hasParts;
        const char* previousTip;  // empty: disabled
        const char* nextTip;
    };
    // historyPos counts from 0, the tips from 1. At index 1 of three loops, the previous arrow
    // leads to index 0, shown as "1 of 3", and the next one to index 2, shown as "3 of 3". At
    // either end the arrow that would leave the history is disabled.
    const Case cases[] = {
        {0, true, "", "Next loop (2 of 3)"},
        {1, true, "Previous loop (1 of 3). Nothing new is generated", "Next loop (3 of 3)"},
        {2, true, "Previous loop (2 of 3). Nothing new is generated", ""},
        {1, false, "", ""},   // no parts: both disabled
        {-1, true, "", ""},   // no history position
    };
    for (const Case& c : cases) {
        // SetUp() must not be called here: it would empty the history that these rows walk
        // through. Only the drawing and the regions are cleared.
        g.clear();
        root().regions.clear();
        k.historyPos = c.index;
        root().historyArrow(g, previous, -1, c.hasParts);
        root().historyArrow(g, next, +1, c.hasParts);
        std::vector<std::string> tips;
        for (const auto& region : root().regions) tips.push_back(region.tooltip);
        std::vector<std::string> expected;
        // An empty tip in the row means that the arrow must not add a region at all, rather than
        // one with an empty tooltip.
        if (*c.previousTip) expected.push_back(c.previousTip);
        if (*c.nextTip) expected.push_back(c.nextTip);
        EXPECT_EQ(tips, expected) << "index " << c.index;
        // Two chevron lines each, grey when disabled.
        const auto lines = calls(DrawCall::Kind::Line);
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0]->color, *c.previousTip ? kmui::colText : kmui::colTextFaint);
        EXPECT_EQ(lines[2]->color, *c.nextTip ? kmui::colText : kmui::colTextFaint);
    }
    // The next arrow's chevron: base 5.6 left of the centre, tip 4 right of it, 6 above and below.
    const auto lines = calls(DrawCall::Kind::Line);
    // `lines` still holds the last row, where both arrows are disabled; the shape does not depend
    // on that. Around the centre (447, 36), the chevron runs from (441.4, 30) to its tip at (451,
    // 36) and back to y 42.
    const float cx = next.midX(), cy = next.midY();
    EXPECT_FLOAT_EQ(lines[2]->x[0], cx - 5.6f);
    EXPECT_FLOAT_EQ(lines[2]->y[0], cy - 6.0f);
    EXPECT_FLOAT_EQ(lines[2]->x[1], cx + 4.0f);
    EXPECT_FLOAT_EQ(lines[2]->y[1], cy);
    EXPECT_FLOAT_EQ(lines[3]->y[1], cy + 6.0f);
    EXPECT_FLOAT_EQ(lines[2]->thickness, 2.0f);
}

TEST_F(Widgets, UndoAndRedoButtonsAreArrowsPlacedRightToLeft) {
    Kestomar& k = plugin();
    float x = 1000.0f;
    // Empty stacks: grey, no region; the edge still moves.
    EXPECT_FLOAT_EQ(root().undoRedoButton(g, true, x), 952.0f);
    // The button moves `x` itself to the value it returns: 1000 to 952, and from there to 904.
    // Each step is the button's 40 and a gap of 8.
    EXPECT_FLOAT_EQ(root().undoRedoButton(g, false, x), 904.0f);
    EXPECT_TRUE(root().regions.empty());
    for (const DrawCall* line : calls(DrawCall::Kind::Line)) EXPECT_EQ(line->color, kmui::colTextFaint);

    k.undoStack.push_back(km::Loop());
    k.redoStack.push_back(km::Loop());
    // Both stacks stay filled, so SetUp() is not called in this loop either. `x` starts at 1000
    // again each time, which puts both buttons in the same place and lets one set of numbers check
    // them.
    for (const bool redo : {true, false}) {
        g.clear();
        root().regions.clear();
        x = 1000.0f;
        root().undoRedoButton(g, redo, x);
        ASSERT_EQ(root().regions.size(), 1u);
        EXPECT_EQ(root().regions[0].tooltip, redo ? "Redo" : "Undo");
        EXPECT_EQ(root().regions[0].rect, Rect(960, 16, 1000, 56));

        // Fourteen lines 1.8 thick through the arc's points, from the left end over the top to 30
        // degrees on the right (mirrored for undo), joined end to start.
        const float cx = 980.0f;
        // Undo is the mirror image of redo about the button's vertical centre line: x offsets
        // change sign, y offsets stay.
        const float side = redo ? 1.0f : -1.0f;
        const auto lines = calls(DrawCall::Kind::Line);
        ASSERT_EQ(lines.size(), 14u);
        for (int k14 = 0; k14 < 14; ++k14) {
            const DrawCall& line = *lines[std::size_t(k14)];
            EXPECT_FLOAT_EQ(line.thickness, 1.8f);
            EXPECT_EQ(line.color, kmui::colText);
            // The angle falls from 180 to 30 degrees in 14 equal steps. For redo the first line
            // starts at (972.5, 38.5), the left end of an arc of radius 7.5. The sine is
            // subtracted because y grows downwards on the screen.
            const double t = std::numbers::pi - double(k14) * (5.0 * std::numbers::pi / 6.0) / 14.0;
            EXPECT_NEAR(line.x[0], cx + side * 7.5 * std::cos(t), 1e-4);
            EXPECT_NEAR(line.y[0], 38.5 - 7.5 * std::sin(t), 1e-4);
            if (k14 > 0) {
                EXPECT_FLOAT_EQ(line.x[0], lines[std::size_t(k14 - 1)]->x[1]);
                EXPECT_FLOAT_EQ(line.y[0], lines[std::size_t(k14 - 1)]->y[1]);
            }
        }
        // The arc's end at 30 degrees, about (986.495, 34.75) for redo; 0.5 is the sine of 30
        // degrees.
        const float ex = cx + side * 7.5f * std::cos(float(std::numbers::pi) / 6.0f);
        const float ey = 38.5f - 7.5f * 0.5f;
        EXPECT_NEAR(lines[13]->x[1], ex, 1e-4);
        EXPECT_NEAR(lines[13]->y[1], ey, 1e-4);
        const auto heads = calls(DrawCall::Kind::FillTriangle);
        ASSERT_EQ(heads.size(), 1u);
        const float s3 = std::sqrt(3.0f);
        // The arrowhead follows the arc's direction at its end, which for redo is (0.5, sqrt(3) /
        // 2), down and to the right. The tip lies 4.2 ahead of the end point, giving offsets of
        // 2.1 and 2.1 x sqrt(3). The base lies 1.2 behind it, giving -0.6 and -0.6 x sqrt(3), and
        // its corners are 3.4 to either side, giving 1.7 x sqrt(3) across and 1.7 down or up.
        EXPECT_NEAR(heads[0]->x[0], ex + side * 2.1f, 1e-4);
        EXPECT_NEAR(heads[0]->y[0], ey + 2.1f * s3, 1e-4);
        EXPECT_NEAR(heads[0]->x[1], ex + side * (-0.6f - 1.7f * s3), 1e-4);
        EXPECT_NEAR(heads[0]->y[1], ey + 1.7f - 0.6f * s3, 1e-4);
        EXPECT_NEAR(heads[0]->x[2], ex + side * (-0.6f + 1.7f * s3), 1e-4);
        EXPECT_NEAR(heads[0]->y[2], ey - 1.7f - 0.6f * s3, 1e-4);
    }
}

// ---- Shared widgets ----------------------------------------------------------------------------

TEST_F(Widgets, IconButtonLooksAndPushesItsClick) {
    const Rect r(28, 200, 54, 226);
    int clicks = 0;
    hover(r);
    root().iconButton(g, r, kmui::Root::IconKind::Play, false, [&clicks] { ++clicks; }, "Hear this sound");
    EXPECT_EQ(calls(DrawCall::Kind::FillRoundRect)[0]->color, kmui::colControlHover);
    EXPECT_TRUE(calls(DrawCall::Kind::StrokeRoundRect).empty());
    const auto play = calls(DrawCall::Kind::FillTriangle);
    ASSERT_EQ(play.size(), 1u);
    EXPECT_EQ(play[0]->color, kmui::colText);
    // The button's centre is (41, 213). The triangle begins 4 left of it and 6 above, and its tip
    // lies 6 to the right at the same height.
    EXPECT_FLOAT_EQ(play[0]->x[0], 37.0f);
    EXPECT_FLOAT_EQ(play[0]->y[0], 207.0f);
    EXPECT_FLOAT_EQ(play[0]->x[2], 47.0f);
    EXPECT_FLOAT_EQ(play[0]->y[2], 213.0f);
    ASSERT_EQ(root().regions.size(), 1u);
    EXPECT_EQ(root().regions[0].tooltip, "Hear this sound");
    EXPECT_FALSE(root().regions[0].drag);  // runs on the press
    // The region's callback is called directly, without a pointer press, which shows that the
    // function given to iconButton() is the one stored.
    root().regions[0].click();
    EXPECT_EQ(clicks, 1);

    // Drops the hover and the first button's region, so the active look is tested on its own.
    SetUp();
    g.clear();
    root().iconButton(g, r, kmui::Root::IconKind::Dice, true, [] {}, "");
    const auto outline = calls(DrawCall::Kind::StrokeRoundRect);
    ASSERT_EQ(outline.size(), 2u);  // the active outline, then the dice
    EXPECT_EQ(outline[0]->color, kmui::colAccent);
    EXPECT_FLOAT_EQ(outline[0]->thickness, 1.5f);
    EXPECT_EQ(outline[1]->color, kmui::colAccentText);
    EXPECT_EQ(calls(DrawCall::Kind::FillCircle).size(), 3u);
}

TEST_F(Widgets, PartLabelsNumberTheSecondPartOfARole) {
    // Builds a new track with only an id and a role. The parts given to partLabel() below are
    // therefore not the objects in the project, so they cannot be found by their address.
    auto part = [](const char* id, km::Role role) {
        km::Track t;
        t.id = id;
        t.role = role;
        return t;
    };
    // The first part of a role carries no number and later ones count from 2. The snare between
    // the kicks does not take part in their count.
    plugin().project.tracks = {part("kick", km::RoleKick), part("snare", km::RoleSnare), part("kick_2", km::RoleKick),
                               part("kick_3", km::RoleKick)};
    EXPECT_EQ(root().partLabel(part("kick", km::RoleKick)), "Kick");
    EXPECT_EQ(root().partLabel(part("kick_2", km::RoleKick)), "Kick 2");
    EXPECT_EQ(root().partLabel(part("kick_3", km::RoleKick)), "Kick 3");
    EXPECT_EQ(root().partLabel(part("snare", km::RoleSnare)), "Snare");
    EXPECT_EQ(root().partLabel(part("elsewhere", km::RoleKick)), "Kick");  // not in the project
}

TEST(DisplaySoundName, ReadsAReferenceAsAName) {
    struct Case {
        const char* ref;
        const char* shown;
    };
    // The part up to the colon goes, underscores become blanks, a plus between names becomes ", "
    // and the first letter is raised. One plus at the very end is dropped, so "a++" loses its last
    // one and the other still turns into ", ". A file extension stays, and a first letter outside
    // ASCII is left as it is.
    const Case cases[] = {
        {"lib3:deep_kick+sub_layer", "Deep kick, sub layer"},
        {"clap+", "Clap"},
        {"lib2:hat_open+", "Hat open"},
        {"a++", "A, "},
        {"", ""},
        {"Kick_01.wav", "Kick 01.wav"},
        {"ébauche", "ébauche"},
    };
    for (const Case& c : cases) EXPECT_EQ(kmui::displaySoundName(c.ref), c.shown) << c.ref;
}

TEST(RoleColor, EachRoleHasItsFamilysColour) {
    EXPECT_EQ(kmui::roleColor(km::RoleKick), Color::rgb(0xe5322d));
    EXPECT_EQ(kmui::roleColor(km::RoleReverseClap), Color::rgb(0xf0a24a));
    EXPECT_EQ(kmui::roleColor(km::RoleReverseHat), Color::rgb(0x5fb8e8));
    EXPECT_EQ(kmui::roleColor(km::RoleTambOverlay), Color::rgb(0x8fd9a8));
    EXPECT_EQ(kmui::roleColor(km::RoleCrash), Color::rgb(0xe8e8ec));
    EXPECT_EQ(kmui::roleColor(km::RoleTom), Color::rgb(0xa594f5));
    // The argument does not have to be a named role: this plain number gets the same colour as the
    // tom.
    EXPECT_EQ(kmui::roleColor(42), Color::rgb(0xa594f5));
}

TEST_F(Widgets, OpeningTheSoundMapPicksThePartAndItsSound) {
    // An old key is planted so that the check below can tell that opening the map clears it.
    root().soundMapCacheKey = "old";
    root().openSoundMap("snare", true);
    EXPECT_EQ(root().selectedPart, "snare");
    EXPECT_TRUE(root().soundMapSecond);
    EXPECT_TRUE(root().soundMapOpen);
    EXPECT_TRUE(root().soundMapCacheKey.empty());
    // The root is shared by the suite and SetUp() does not touch these two fields, so the map is
    // closed and another part selected by hand.
    root().soundMapOpen = false;
    root().selectedPart = "kick";
}

}  // namespace
