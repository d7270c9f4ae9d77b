// The tap-to-build overlay from its draw list and through the harness: the pads, their flash on
// the moved clock, the taps folded under each pad, which commands are offered, and the genre line
// cut by rule.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/draw_list.h"
#include "support/overlay_frames.h"
#include "support/probe_root.h"
#include "ui/palette.h"

namespace {

using platform::DrawCall;
using platform::Rect;

class TapPanel : public kmtest::LoopEditorTest {
protected:
    void SetUp() override {
        kmtest::LoopEditorTest::SetUp();
        harness().root().tourStep = -1;
        plugin().OpenTapMode();
        harness().frame();
    }
    void TearDown() override { plugin().CloseTapMode(); }

    // The panel is 880 x 560 in the middle of the 1280 x 760 editor.
    static constexpr float L = 200.0f, T = 100.0f, R = 1080.0f, B = 660.0f;
    static Rect pad(int k) { return Rect(L + 28 + 280 * k, T + 116, L + 28 + 280 * k + 264, T + 228); }
    // The cells of pad k's strip, in drawing order (a cell and its tap shade share a rectangle); on
    // the panel only, not the step cells of the part rows under its shade.
    static std::vector<const DrawCall*> stripCells(const platform::RecordingGraphics& frame, int k) {
        const Rect p = pad(k);
        return kmtest::callsInside(kmtest::callsOnCard(frame, DrawCall::Kind::FillRoundRect),
                                   Rect(p.left, T + 238, p.right, T + 252));
    }
};

TEST_F(TapPanel, FreshlyOpenedItShowsSixteenEmptyCellsAPadAndOnlyCloseAndThePadsReact) {
    kmtest::EditorHarness& editor = harness();
    const platform::RecordingGraphics& frame = editor.frame();
    for (int k = 0; k < 3; ++k) {
        const auto cells = stripCells(frame, k);
        ASSERT_EQ(cells.size(), 16u) << "pad " << k;
        for (std::size_t i = 0; i < cells.size(); ++i)
            EXPECT_EQ(cells[i]->color, i % 4 == 0 ? kmui::colStepBeat : kmui::colStep) << "pad " << k << " cell " << i;
    }
    EXPECT_NE(frame.findText("Playing (DAW or KESTO MAR): your taps follow its bars. Stopped: your first tap is the one."),
              nullptr);
    const auto& regions = editor.root().regions;
    ASSERT_EQ(regions.size(), 4u);
    EXPECT_EQ(regions[1].tooltip, "Tap: Kick");
    EXPECT_EQ(regions[2].tooltip, "Tap: Clap / snare");
    EXPECT_EQ(regions[3].tooltip, "Tap: Hats");
    for (int k = 0; k < 3; ++k) EXPECT_EQ(regions[std::size_t(k) + 1].rect, pad(k));
    // Nothing behind the panel reacts: the header's undo button is under the shade.
    EXPECT_EQ(editor.root().hitTest(1240, 30), -1);

    editor.clickText("Close");
    EXPECT_FALSE(plugin().tapMode.load());
}

TEST_F(TapPanel, APadFlashesWhenTappedAndIsPlainAgainAfterFifteenHundredthsOfASecond) {
    kmtest::EditorHarness& editor = harness();
    const Rect kick = pad(0);
    const auto flashAlpha = [&] {
        for (const DrawCall* call : kmtest::callsAt(editor.frame(), DrawCall::Kind::FillRoundRect, kick))
            if (call->color.hex() == kmui::roleColor(km::RoleKick).hex()) return int(call->color.a);
        return 0;
    };
    editor.clickTooltip("Tap: Kick");  // taken at the press
    EXPECT_EQ(plugin().taps.size(), 1u);
    EXPECT_EQ(flashAlpha(), 160);
    editor.advance(0.075);
    EXPECT_NEAR(flashAlpha(), 100, 1) << "halfway down to 40";
    editor.advance(0.075);
    EXPECT_EQ(flashAlpha(), 0);
    // The plain pad under the pointer is drawn hovered.
    editor.hoverTooltip("Tap: Kick");
    EXPECT_EQ(kmtest::callsAt(editor.frame(), DrawCall::Kind::FillRoundRect, kick).front()->color,
              kmui::colControlHover);
}

TEST_F(TapPanel, TheStripFollowsTheGridsStepsAndShadesAStepByTheShareOfBarsItWasTappedIn) {
    kmtest::EditorHarness& editor = harness();
    Kestomar& k = plugin();
    const struct {
        int stepsPerBar;
        std::size_t cells;
        float width;
    } cases[] = {{3, 3, (264.0f - 4.0f) / 3.0f}, {2, 2, 131.0f}, {0, 2, 131.0f}, {12, 12, (264.0f - 22.0f) / 12.0f},
                 {32, 32, (264.0f - 62.0f) / 32.0f}};
    for (const auto& c : cases) {
        k.tapGrid = km::TapGrid{};
        k.tapGrid.stepsPerBar = c.stepsPerBar;
        const auto cells = stripCells(editor.frame(), 1);
        ASSERT_EQ(cells.size(), c.cells) << c.stepsPerBar;
        EXPECT_NEAR(cells[0]->rect.width(), c.width, 1e-3f) << c.stepsPerBar;
        EXPECT_NEAR(cells[1]->rect.left - cells[0]->rect.right, 2.0f, 1e-3f);
        EXPECT_NEAR(cells.back()->rect.right, pad(1).right, 1e-3f) << c.stepsPerBar;
    }

    // A step tapped in one bar of two, and one in every bar, on the hats' pad only.
    k.tapGrid = km::TapGrid{};
    k.tapGrid.hasTaps[2] = true;
    k.tapGrid.weight[2][5] = 0.5f;
    k.tapGrid.weight[2][8] = 1.0f;
    k.tapGrid.weight[0][5] = 1.0f;  // a pad without taps shows none, whatever its weights
    const platform::RecordingGraphics& frame = editor.frame();
    const auto hats = stripCells(frame, 2);
    ASSERT_EQ(hats.size(), 18u);
    const platform::Color hatColour = kmui::roleColor(km::RoleClosedHat);
    EXPECT_EQ(hats[6]->color, hatColour.withAlpha(172)) << "trunc(90 + 165 x 0.5)";
    EXPECT_EQ(hats[6]->rect, hats[5]->rect);
    EXPECT_EQ(hats[10]->color, hatColour) << "a step of every bar is opaque";
    EXPECT_EQ(stripCells(frame, 0).size(), 16u);
}

TEST_F(TapPanel, BuildNeedsTapsOnTheGridAndPutAlsoNeedsALoopWithParts) {
    kmtest::EditorHarness& editor = harness();
    Kestomar& k = plugin();
    const std::string build = "A " + k.CurrentGenreTitle() + " loop around your taps. Undo takes it back";
    const std::string put =
        "Only your rhythm onto the loop's kick, clap or snare and hats, locked; the other parts stay. Undo takes it back";
    editor.frame();
    EXPECT_EQ(editor.findTooltip(build), nullptr);
    EXPECT_EQ(editor.findTooltip(put), nullptr);
    EXPECT_EQ(kmtest::textColour(editor.last(), "Clear"), kmui::colTextFaint);

    k.taps.push_back(km::Tap{0, 0.0, 1.0});
    k.tapGrid.tapCount = 1;
    k.tapsFollowPlayback = true;
    editor.frame();
    EXPECT_EQ(editor.rectOfTooltip(build), Rect(R - 258, T + 384, R - 28, T + 424));
    EXPECT_EQ(editor.rectOfTooltip(put), Rect(R - 258, B - 56, R - 28, B - 20));
    EXPECT_NE(editor.last().findText("Your taps follow the bars of what is playing."), nullptr);

    // Taps but no parts: a loop can be built around them, but they cannot be put on it.
    std::vector<km::Track> parts;
    parts.swap(k.project.tracks);
    k.tapsFollowPlayback = false;
    editor.frame();
    k.project.tracks.swap(parts);
    EXPECT_NE(editor.findTooltip(build), nullptr);
    EXPECT_EQ(editor.findTooltip(put), nullptr);
    EXPECT_NE(editor.last().findText("Nothing was playing: your first tap counts as the one."), nullptr);

    editor.clickText("Clear");
    EXPECT_TRUE(k.taps.empty());
    EXPECT_TRUE(k.tapMode.load()) << "the panel stays open";
}

TEST_F(TapPanel, TheGenreLineAndTheStatusAreCutByWholeCharactersToTheirWidths) {
    kmtest::EditorHarness& editor = harness();
    // Wide letters: every title is too long for the line.
    editor.last().setMeasurer(platform::RecordingGraphics::fixedAdvance(3.0f));
    editor.root().statusToast = "Tap each hit in at least half of the bars.";
    const platform::RecordingGraphics& frame = editor.frame();
    const auto cutTo = [&](const platform::Rect& r, float width, float nominal) {
        const DrawCall* cut = nullptr;
        for (const DrawCall* call : frame.callsOf(DrawCall::Kind::Text))
            if (call->rect == r) cut = call;
        ASSERT_NE(cut, nullptr);
        ASSERT_TRUE(cut->text.ends_with("...")) << cut->text;
        EXPECT_EQ(cut->drawnSize, nominal * platform::kTextScale);
        const float advance = 3.0f * cut->drawnSize;
        const std::size_t kept = cut->text.size() - 3;
        EXPECT_LE(float(kept + 3) * advance, width) << cut->text;
        EXPECT_GT(float(kept + 4) * advance, width) << "one more character would have fitted";
    };
    cutTo(Rect(L + 28, T + 384, R - 278, T + 420), 564.0f, 13.0f);
    cutTo(Rect(L + 144, B - 56, R - 272, B - 20), 464.0f, 12.0f);
}

}  // namespace
