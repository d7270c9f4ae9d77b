// The mixer: strips from the draw list, level and pan drags as one undo step each, the meters'
// fall-off on the injected clock, and which parts get a strip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/draw_list.h"
#include "support/probe_root.h"
#include "ui/palette.h"

namespace {

using kmtest::callsAt;
using platform::Color;
using platform::DrawCall;
using platform::Rect;

const Rect kMixerArea(24, 128, 966, 620);
// Inside a strip: y0 132, y1 616; the fader from 184 down to 524.
constexpr float kFaderTop = 184.0f;
constexpr float kFaderBottom = 524.0f;
constexpr float kFaderHeight = kFaderBottom - kFaderTop;
constexpr float kZeroDbPosition = 0.8108418f;
constexpr const char* kLevelTip =
    "Level: drag up louder, down quieter (Shift: fine), double-click: back to the generated level";
constexpr const char* kPanTip = "Drag to pan, double-click: back to the generated position";

class Mixer : public kmtest::FirstLoopEditorTest {
protected:
    void SetUp() override {
        FirstLoopEditorTest::SetUp();
        probe().stage = [](kmtest::ProbeRoot& r, platform::Graphics& g) { r.mixerView(g, kMixerArea); };
        takeMeters();
    }
    // Keeps the first `count` parts (copies of the first when the loop has fewer), in the project
    // and its rendered copy.
    void keepParts(std::size_t count) {
        Kestomar& k = plugin();
        std::vector<km::Track> parts;
        for (std::size_t i = 0; i < count; ++i) {
            km::Track part = k.project.tracks[std::min(i, k.project.tracks.size() - 1)];
            if (i >= k.project.tracks.size()) part.id = "copy" + std::to_string(i);
            parts.push_back(part);
        }
        k.project.tracks = parts;
        k.renderedLoop.tracks = parts;
    }
    // Empties every meter the audio side raised.
    void takeMeters() {
        for (int lane = 0; lane < 32; ++lane) plugin().mixBus.takeLaneMeter(lane);
        plugin().mixBus.takeOutputMeter();
    }
    platform::RecordingGraphics& frame() { return harness().ui().frame(); }
    const km::Track& part(std::size_t index) { return plugin().project.tracks[index]; }
};

TEST_F(Mixer, StripsShareTheAreaAndAreAtMost96Wide) {
    struct Case {
        std::size_t parts;
        float width;
    };
    for (const Case c : {Case{1, 96.0f}, Case{8, 96.0f}, Case{10, 84.6f}, Case{32, (942.0f - 24.0f - 248.0f) / 32.0f}}) {
        keepParts(c.parts);
        frame();
        const auto mutes = harness().tooltips();
        ASSERT_EQ(std::count(mutes.begin(), mutes.end(), "Mute"), std::ptrdiff_t(c.parts));
        const float x0 = kMixerArea.left + 12.0f;
        const Rect first(x0, 132, x0 + c.width, 616);
        ASSERT_EQ(callsAt(harness().last(), DrawCall::Kind::FillRoundRect, first).size(), 1u) << c.parts << " parts";
        const float lastLeft = x0 + float(c.parts - 1) * (c.width + 8.0f);
        EXPECT_EQ(callsAt(harness().last(), DrawCall::Kind::FillRoundRect, Rect(lastLeft, 132, lastLeft + c.width, 616))
                      .size(),
                  1u)
            << c.parts << " parts";
        if (c.width < 96.0f) {
            EXPECT_NEAR(lastLeft + c.width, kMixerArea.right - 12.0f, 1e-3f);
        }
    }
    keepParts(0);
    frame();
    EXPECT_TRUE(probe().regions.empty());
    EXPECT_TRUE(harness().last().calls().empty());
}

TEST_F(Mixer, TheFaderAndPanReadAsTheyAreSet) {
    keepParts(1);
    Kestomar& k = plugin();
    const float cx = kMixerArea.left + 12.0f + 48.0f;
    const float zeroY = kFaderBottom - kZeroDbPosition * kFaderHeight;
    struct Case {
        float level;
        const char* text;
        float handleY;
    };
    const Case cases[] = {{100.0f, "+0.0", zeroY}, {0.0f, "-inf", kFaderBottom}, {199.526f, "+6.0", kFaderTop}};
    for (const Case& c : cases) {
        k.project.tracks[0].gain_pct = c.level;
        frame();
        const DrawCall* readout = harness().last().findText(c.text);
        ASSERT_NE(readout, nullptr) << c.text;
        EXPECT_EQ(readout->rect, Rect(36, kFaderBottom + 8, 132, kFaderBottom + 24));
        EXPECT_EQ(readout->style.fontKey, "km-num");
        const auto handle =
            callsAt(harness().last(), DrawCall::Kind::FillRoundRect, Rect(cx - 13, c.handleY - 6, cx + 13, c.handleY + 6));
        ASSERT_EQ(handle.size(), 1u) << c.text;
        EXPECT_EQ(handle[0]->color, kmui::colText);
    }
    const auto mark = harness().last().callsOf(DrawCall::Kind::Line);
    ASSERT_FALSE(mark.empty());
    EXPECT_NEAR(mark[0]->y[0], zeroY, 1e-3f);  // the 0 dB mark
    EXPECT_EQ(mark[0]->color, kmui::colTextFaint);

    struct PanCase {
        float pan;
        const char* text;
    };
    for (const PanCase c : {PanCase{-0.35f, "L35"}, PanCase{0.35f, "R35"}, PanCase{0.004f, "C"}, PanCase{-0.005f, "L1"},
                            PanCase{1.0f, "R100"}}) {
        k.project.tracks[0].pan = c.pan;
        frame();
        EXPECT_NE(harness().last().findText(c.text), nullptr) << c.pan;
    }
}

TEST_F(Mixer, LevelAndPanDragsAreLiveAndOneUndoStepEach) {
    keepParts(2);
    Kestomar& k = plugin();
    const std::string id = part(0).id;
    k.project.tracks[0].gain_pct = 100.0f;
    k.project.tracks[0].pan = 0.0f;
    k.PublishRenderState();
    frame();
    ASSERT_GE(harness().regionWithTooltip(kLevelTip), 0);
    ASSERT_GE(harness().regionWithTooltip(kPanTip), 0);
    // The first strip's level and pan regions, by place (every strip has the same tooltips).
    const float y = 400.0f;
    const float panY = kFaderBottom + 34.0f;

    // All the way down is level 0, not a small level; all the way up 199.526 %.
    harness().ui().drag(36 + 48, y, 0, 1000, 5);
    EXPECT_EQ(part(0).gain_pct, 0.0f);
    harness().ui().drag(36 + 48, y, 0, -1000, 5);
    EXPECT_NEAR(part(0).gain_pct, 199.526f, 1e-3f);
    ASSERT_EQ(k.undoStack.size(), 2u);
    k.Undo();
    EXPECT_EQ(part(0).gain_pct, 0.0f);
    k.Undo();
    EXPECT_EQ(part(0).gain_pct, 100.0f);

    // 0.15 dB a pixel, a tenth with Shift; while the drag runs the part already has the level.
    harness().ui().press(36 + 48, y);
    harness().ui().dragBy(36 + 48, y, 0, -20);
    EXPECT_NEAR(20.0f * std::log10(part(0).gain_pct / 100.0f), 3.0f, 1e-4f);
    harness().ui().release(36 + 48, y - 20);
    k.Undo();
    harness().ui().drag(36 + 48, y, 0, -20, 4, kmtest::ControlHarness::kShiftLeft);
    EXPECT_NEAR(20.0f * std::log10(part(0).gain_pct / 100.0f), 0.3f, 1e-4f);
    k.Undo();

    // Pan: 0.012 a pixel across, 0.006 a pixel up; a tenth with Shift.
    harness().ui().drag(36 + 48, panY, 25, 0, 5);
    EXPECT_NEAR(part(0).pan, 0.3f, 1e-4f);
    EXPECT_TRUE(part(0).pan_user);
    harness().ui().drag(36 + 48, panY, 0, -50, 5);
    EXPECT_NEAR(part(0).pan, 0.6f, 1e-4f);
    harness().ui().drag(36 + 48, panY, -50, 0, 5, kmtest::ControlHarness::kShiftLeft);
    EXPECT_NEAR(part(0).pan, 0.54f, 1e-4f);
    harness().ui().drag(36 + 48, panY, -1000, 0, 5);
    EXPECT_EQ(part(0).pan, -1.0f);
    k.Undo();
    k.Undo();
    k.Undo();
    k.Undo();
    EXPECT_EQ(part(0).pan, 0.0f);

    // A press without moving only selects; double-clicks go back to the generated values.
    probe().selectedPart.clear();
    const std::size_t undo = k.undoStack.size();
    harness().ui().click(36 + 48, y);
    EXPECT_EQ(probe().selectedPart, id);
    EXPECT_EQ(part(0).gain_pct, 100.0f);
    EXPECT_EQ(k.undoStack.size(), undo);
    harness().ui().drag(36 + 48, y, 0, -40, 4);
    harness().ui().doubleClick(36 + 48, y);
    EXPECT_EQ(k.undoStack.size(), undo + 2);
}

TEST_F(Mixer, MuteSoloAndTheSelectedStrip) {
    keepParts(2);
    probe().selectedPart = part(1).id;
    frame();
    const float w = 96.0f;
    const Rect second(36 + w + 8, 132, 36 + 2 * w + 8, 616);
    EXPECT_EQ(callsAt(harness().last(), DrawCall::Kind::FillRoundRect, second).at(0)->color, kmui::colControlHover);
    EXPECT_EQ(callsAt(harness().last(), DrawCall::Kind::FillRoundRect, Rect(36, 132, 36 + w, 616)).at(0)->color,
              Color::rgb(0x141418));
    // The header selects; Mute and Solo toggle the part.
    harness().ui().click(40, 140);
    EXPECT_EQ(probe().selectedPart, part(0).id);
    const bool muted = part(0).mute;
    const float bw = (w - 18.0f) / 2.0f;
    const Rect mute(42, 586, 42 + bw, 608);
    harness().ui().click(mute.midX(), mute.midY());
    EXPECT_NE(part(0).mute, muted);
    const Rect solo(36 + w - 6 - bw, 586, 36 + w - 6, 608);
    harness().ui().click(solo.midX(), solo.midY());
    EXPECT_TRUE(part(0).solo);
    frame();
    EXPECT_EQ(callsAt(harness().last(), DrawCall::Kind::FillRoundRect, solo).at(0)->color, kmui::colGreen);
}

TEST_F(Mixer, MetersFallOnTheClockRestartWhenUnreadAndSkipPartsFrom32) {
    kmui::Root& root = probe();
    kmtest::EditorHarness& editor = harness();
    // Full scale, then steady reading 60 times a second with no new peak.
    root.meterLevel(0);
    root.meterHold[0] = 1.0f;
    double below60 = -1.0;
    double still = -1.0;
    for (int tick = 1; tick <= 180; ++tick) {
        editor.advance(1.0 / 60.0);
        const float db = root.meterLevel(0);
        if (below60 < 0.0 && db < -60.0f) below60 = tick / 60.0;
        if (still < 0.0 && !root.metersMoving()) still = tick / 60.0;
    }
    // 0.82 a thirtieth of a second: 1e-3 after 1.160 s, 1e-5 after 1.934 s (to the next reading).
    EXPECT_NEAR(below60, 1.160 + 0.5 / 60.0, 0.5 / 60.0);
    EXPECT_NEAR(still, 1.934 + 0.5 / 60.0, 0.5 / 60.0);
    EXPECT_EQ(root.meterHold[0], 0.0f);

    // Unread for more than 0.25 s (the mixer was hidden): it starts empty.
    root.meterHold[0] = 1.0f;
    editor.advance(0.3);
    EXPECT_EQ(root.meterLevel(0), -90.0f);
    EXPECT_EQ(root.meterHold[0], 0.0f);

    // A part at index 32 or more has no slot: an empty meter, and no slot is read (decision D48).
    const auto times = root.meterReadTime;
    EXPECT_EQ(root.meterLevel(32), -90.0f);
    EXPECT_EQ(root.meterLevel(40), -90.0f);
    EXPECT_EQ(root.meterReadTime, times);
    root.meterLevel(-1);  // the master's slot
    EXPECT_EQ(root.meterReadTime[kmui::Root::kMasterMeterSlot], editor.now());
}

TEST_F(Mixer, AMeterShowsWhatTheLoopPlays) {
    keepParts(1);
    Kestomar& k = plugin();
    k.PublishRenderState();
    probe().meterLevel(0);
    probe().meterLevel(-1);
    harness().advance(0.02);
    k.ownPlay = true;
    harness().instrument().driver->process(4096);
    const float part0 = probe().meterLevel(0);
    EXPECT_GT(part0, -40.0f);
    EXPECT_GT(probe().meterLevel(-1), -40.0f);
    EXPECT_TRUE(probe().metersMoving());

    // Segments every 4 px from the bottom up to the reading, coloured by the height they stand at.
    probe().meterHold[0] = 1.0f;  // 0 dB
    probe().meterReadTime[0] = harness().now();
    k.ownPlay = false;
    takeMeters();
    frame();
    const float mx = std::min(36.0f + 48.0f + 20.0f, 36.0f + 96.0f - 10.0f);
    const auto segments = kmtest::callsInside(harness().last(), DrawCall::Kind::FillRect,
                                              Rect(mx + 1, kFaderTop, mx + 7, kFaderBottom));
    const int expected = int((kZeroDbPosition * kFaderHeight - 3.0f) / 4.0f) + 1;
    ASSERT_NEAR(double(segments.size()), double(expected), 1.0);
    EXPECT_EQ(segments.front()->rect, Rect(mx + 1, kFaderBottom - 5, mx + 7, kFaderBottom - 3));
    EXPECT_EQ(segments.front()->color, kmui::colGreen);
    EXPECT_EQ(segments.back()->color, kmui::colAccent);  // above -3 dB
}

TEST_F(Mixer, TheEmptySnareRollPartGetsAStripOnlyOnceItHasHits) {
    keepParts(2);
    Kestomar& k = plugin();
    k.project.rules_version = 8;
    km::Track roll = part(1);
    roll.id = "snare_roll";
    roll.role = km::RoleSnareFill;
    roll.notes.clear();
    k.project.tracks.push_back(roll);
    k.renderedLoop = k.project;
    EXPECT_EQ(probe().visibleParts(), (std::vector<std::size_t>{0, 1}));
    frame();
    auto tips = harness().tooltips();
    EXPECT_EQ(std::count(tips.begin(), tips.end(), "Solo"), 2);

    k.project.tracks[2].notes.push_back(km::Note(12, 90, false, 0.0f));
    EXPECT_EQ(probe().visibleParts(), (std::vector<std::size_t>{0, 1, 2}));
    frame();
    tips = harness().tooltips();
    EXPECT_EQ(std::count(tips.begin(), tips.end(), "Solo"), 3);

    // The rows and strips follow the project while the rendered copy has other parts.
    k.renderedLoop.tracks.pop_back();
    EXPECT_EQ(&probe().shownLoop(), &k.project);
}

}  // namespace
