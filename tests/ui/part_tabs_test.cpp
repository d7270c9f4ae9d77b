// The part view's Sound and Processing tabs and the reverse hat's timing row: their value texts,
// where their rows sit, what a drag shows and commits, their double-clicks, and the gain graph
// against the engine's own duck gain.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "edit/part_edits.h"
#include "model/pump.h"
#include "support/draw_list.h"
#include "support/editor_harness.h"
#include "support/probe_root.h"
#include "ui/palette.h"

namespace {

using kmtest::ControlHarness;
using platform::DrawCall;
using platform::Rect;

constexpr const char* kOwnLengthTip =
    "Repeat only the first steps of this part, e.g. 3 against 16 (double-click: whole loop)";
constexpr const char* kOwnSwingTip = "Swing this part by itself (double-click: follow the loop)";
constexpr const char* kPitchTip = "Tune the sound up or down in semitones (double-click: back to 0)";
constexpr const char* kVariationTip =
    "Song mode: how far this part drifts from its pattern with Mutate. 0 keeps it fixed (double-click: 50)";
constexpr const char* kGraphTip =
    "One beat of the part's gain (the line the audio follows). Drag sideways: phase (double-click: 0)";
constexpr const char* kTimingTip =
    "Timing of the reverse hat in the 8th: Straight (on the 16th) to Reference (late). Not the sidechain length "
    "(double-click: Straight)";
constexpr const char* kSidechainAmountTip =
    "How deep the part dips: 50% = -6 dB at the bottom, 100% = silence (double-click: 0)";

TEST(PartTabTexts, ShapeValues) {
    struct Case {
        int kind;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0, 0.0f, "0 st"},     {0, 0.04f, "0 st"}, {0, 0.5f, "+0.5 st"},   {0, -12.0f, "-12.0 st"},
        {1, 99.5f, "Full"},    {1, 40.0f, "40%"},  {2, 19900.0f, "Off"},   {2, 4500.0f, "4.5 kHz"},
        {2, 800.0f, "800 Hz"}, {3, 21.0f, "Off"},  {3, 22.0f, "22 Hz"},    {3, 1000.0f, "1.0 kHz"},
        {4, 33.3f, "33"},      {5, 10.0f, "10"},   {6, 100.0f, "+0.0 dB"}, {6, 200.0f, "+6.0 dB"},
        {6, 0.0f, "-60.0 dB"}, {7, 1.0f, "Loop"},  {7, 3.0f, "3 steps"},   {8, 49.0f, "Loop"},
        {8, 62.0f, "62%"},     {9, 0.0f, "Fixed"}, {9, 50.0f, "50"},
    };
    for (const Case& c : cases) EXPECT_EQ(kmui::shapeValueText(c.kind, c.value), c.text) << c.kind << " " << c.value;
}

TEST(PartTabTexts, ProcessingValues) {
    struct Case {
        int kind;
        float value;
        float bpm;
        const char* text;
    };
    const Case cases[] = {
        {2, 54.4f, 120.0f, "54%"},
        {4, 0.0f, 120.0f, "0 beat"},
        {4, 0.0004f, 120.0f, "0 beat"},
        {4, 0.125f, 120.0f, "+0.125 beat"},
        {4, -0.25f, 120.0f, "-0.250 beat"},
        {5, 0.45f, 120.0f, "0.45 beat  225 ms"},
        {5, 0.5f, 10.0f, "0.50 beat  1500 ms"},  // the tempo counts as at least 20
        {6, 1.0f, 120.0f, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(kmui::procValueText(c.kind, c.value, c.bpm), c.text) << c.kind;
}

class PartTabs : public kmtest::FirstLoopEditorTest {
protected:
    static constexpr float kColumnLeft = 980.0f;  // the part view's column, left of it the other panels
    Kestomar& k() { return plugin(); }
    kmtest::EditorHarness& editor() { return harness(); }
    // The loop's second part as `role`, shown on `tab`.
    km::Track& showAs(km::Role role, int tab) {
        km::Track& part = k().project.tracks.at(1);
        part.role = role;
        probe().selectedPart = part.id;
        probe().partTab = tab;
        editor().ui().frame();
        return part;
    }
    km::Track& part() { return *km::findTrack(k().project, probe().selectedPart); }
    // The first text drawn in the part view's column (the other panels have labels of their own).
    const DrawCall* text(std::string_view t) {
        for (const DrawCall* c : editor().last().textCalls(t))
            if (c->rect.left >= kColumnLeft) return c;
        return nullptr;
    }
    // The live dot on the gain graph, null when there is none.
    const DrawCall* dot() {
        for (const DrawCall* c : editor().last().callsOf(DrawCall::Kind::FillCircle))
            if (c->radius == 4.0f && c->x[0] >= kColumnLeft) return c;
        return nullptr;
    }
    // The value text drawn in the row whose top is y.
    std::string rowValue(float y) {
        for (const DrawCall* c : editor().last().callsOf(DrawCall::Kind::Text))
            if (c->rect.top == y && c->style.align == platform::Align::Far && c->rect.left >= 1160.0f) return c->text;
        return "(none)";
    }
    // A closed hat of a loop processed per part, ducking by `amount`, on the Processing tab.
    km::Track& duckedHat(float amount) {
        k().project.per_part_processing = 1;
        km::Track& hat = showAs(km::RoleClosedHat, 2);
        hat.pump = km::PumpSettings{};
        hat.pump.on = true;
        hat.pump.amount = amount;
        editor().ui().frame();
        return hat;
    }
};

TEST_F(PartTabs, TheSoundTabsRowsMoveForAHatAndASecondSound) {
    showAs(km::RoleClap, 1);
    const float tops[] = {192, 230, 268, 306, 344, 382, 420, 458, 496};
    const char* labels[] = {"PITCH",  "LENGTH",     "LOW CUT",   "HIGH CUT", "DRIVE",
                            "REVERB", "OWN LENGTH", "OWN SWING", "VARIATION"};
    for (int i = 0; i < 9; ++i) {
        ASSERT_NE(text(labels[i]), nullptr) << labels[i];
        // The label keeps a knob's radius (6) clear of the knob at the track's left end (1092).
        EXPECT_EQ(kmtest::rectOf(text(labels[i])), Rect(1000, tops[i], 1080, tops[i] + 30)) << labels[i];
    }
    EXPECT_EQ(editor().rectOfTooltip(kPitchTip), Rect(1086, 192, 1190, 222));
    EXPECT_EQ(text("HAT CHOKE"), nullptr);
    ASSERT_NE(text("LAYER"), nullptr);
    EXPECT_EQ(text("LAYER")->rect.top, 534.0f);
    EXPECT_EQ(kmtest::rectOf(text("Add a second sound")), Rect(1092, 535, 1260, 563));
    EXPECT_EQ(text("LAYER LEVEL"), nullptr);
    EXPECT_EQ(text("x"), nullptr);
    EXPECT_EQ(kmtest::rectOf(text("Sound map")), Rect(1000, 580, 1126, 614));
    EXPECT_EQ(kmtest::colorOf(text("Reset sound")), kmui::colTextFaint);  // nothing to reset

    showAs(km::RoleOpenHat, 1);
    ASSERT_NE(text("HAT CHOKE"), nullptr);
    EXPECT_EQ(text("HAT CHOKE")->rect.top, 534.0f);
    ASSERT_NE(text("LAYER"), nullptr);
    EXPECT_EQ(text("LAYER")->rect.top, 572.0f);

    // A second sound: its name, "x", its level row and the buttons lower.
    km::Track& hat = part();
    hat.layer = "lib3:deep_kick+sub";
    hat.layer_gain = 200.0f;
    editor().ui().frame();
    ASSERT_NE(text("Deep kick, sub"), nullptr);
    EXPECT_EQ(kmtest::rectOf(text("Deep kick, sub")), Rect(1092, 573, 1226, 601));
    EXPECT_EQ(kmtest::rectOf(text("x")), Rect(1230, 573, 1260, 601));
    ASSERT_NE(text("LAYER LEVEL"), nullptr);
    EXPECT_EQ(text("LAYER LEVEL")->rect.top, 610.0f);
    EXPECT_EQ(rowValue(610.0f), "+6.0 dB");
    ASSERT_NE(text("Sound map"), nullptr);
    EXPECT_EQ(text("Sound map")->rect.top, 656.0f);
    editor().clickText("Deep kick, sub");
    EXPECT_TRUE(probe().soundMapOpen);
    EXPECT_TRUE(probe().soundMapSecond);
    probe().soundMapOpen = false;

    // A reverse clap at its defaults can be reset: it is shaped by nature.
    showAs(km::RoleReverseClap, 1);
    EXPECT_EQ(kmtest::colorOf(text("Reset sound")), kmui::colText);
}

// Every slider of the Sound tab against its own field: with each field set apart from the
// others, a row shows its own field's value; a drag starts from that value and changes only that
// field, and a double-click sets only that field to its default.
TEST_F(PartTabs, EachSoundSliderShowsAndSetsItsOwnField) {
    k().project.bars = 2;
    k().project.steps_per_bar = 16;
    km::Track& clap = showAs(km::RoleClap, 1);
    const auto fields = [](const km::Track& t) {
        return std::array<double, 10>{t.pitch,           t.decay_pct,    t.highpass_hz,   t.lowpass_hz,
                                      t.drive,           t.reverb,       double(t.length_steps),
                                      t.swing_pct,       double(t.variation), t.layer_gain};
    };
    struct Row {
        const char* label;
        float top;
        const char* tooltip;
        int kind;
        double set, reset;
        bool logScale;
        double span;  // of the track: the range, or for a log row the ratio of its ends
    };
    // In the order of fields() above; the layer's level row shows with a second sound.
    const Row rows[] = {
        {"PITCH", 192, kPitchTip, km::kShapePitch, 3.0, 0.0, false, 48.0},
        {"LENGTH", 230, "Shorten the sound: it fades out earlier (double-click: full length)", km::kShapeLength, 40.0,
         100.0, false, 95.0},
        {"LOW CUT", 268, "Remove low end below this frequency (double-click: off)", km::kShapeLowCut, 500.0, 20.0, true,
         400.0},
        {"HIGH CUT", 306, "Remove highs above this frequency (double-click: off)", km::kShapeHighCut, 5000.0, 20000.0,
         true, 100.0},
        {"DRIVE", 344, "Saturation: thicker and louder in the body, same peak (double-click: off)", km::kShapeDrive, 33.0,
         0.0, false, 100.0},
        {"REVERB", 382, "Send to the shared reverb; ROOM below the grid sets its size (double-click: dry)",
         km::kShapeReverb, 12.0, 0.0, false, 100.0},
        {"OWN LENGTH", 420, kOwnLengthTip, km::kShapeOwnLength, 6.0, 0.0, false, 30.0},
        {"OWN SWING", 458, kOwnSwingTip, km::kShapeOwnSwing, 60.0, 0.0, false, 26.0},
        {"VARIATION", 496, kVariationTip, km::kShapeVariation, 70.0, 50.0, false, 100.0},
        {"LAYER LEVEL", 572, "Level of the second sound (double-click: back to default)", km::kShapeLayerLevel, 100.0,
         60.0, false, 200.0},
    };
    const auto setAll = [&] {
        km::Track& t = part();
        t.pitch = 3.0f;
        t.decay_pct = 40.0f;
        t.highpass_hz = 500.0f;
        t.lowpass_hz = 5000.0f;
        t.drive = 33.0f;
        t.reverb = 12.0f;
        t.length_steps = 6;
        t.swing_pct = 60.0f;
        t.variation = 70;
        t.layer = "lib3:deep_kick+sub";
        t.layer_gain = 100.0f;
        editor().ui().frame();
    };
    clap.layer = "lib3:deep_kick+sub";
    setAll();
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.label);
        const auto label = text(row.label);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->rect.top, row.top);
        EXPECT_EQ(rowValue(row.top), kmui::shapeValueText(row.kind, float(row.set)));

        // A drag of 4 px to the right: only this field moves, a little, up from its own value.
        const std::array<double, 10> before = fields(part());
        editor().dragTooltip(row.tooltip, 4.0f, 0.0f, 2);
        std::array<double, 10> after = fields(part());
        for (std::size_t j = 0; j < before.size(); ++j)
            EXPECT_TRUE(j == i || after[j] == before[j]) << "field " << rows[j].label << ": " << after[j];
        const double moved =
            row.logScale ? std::log(after[i] / before[i]) / std::log(row.span) : (after[i] - before[i]) / row.span;
        EXPECT_GT(moved, 0.0) << before[i] << " -> " << after[i];
        EXPECT_LT(moved, 0.1) << before[i] << " -> " << after[i];
        EXPECT_EQ(rowValue(row.top), kmui::shapeValueText(row.kind, float(after[i])));

        // A double-click: only this field goes back.
        editor().doubleClickTooltip(row.tooltip);
        after = fields(part());
        for (std::size_t j = 0; j < before.size(); ++j)
            EXPECT_EQ(after[j], j == i ? row.reset : before[j]) << "field " << rows[j].label;
        setAll();
    }
}

TEST_F(PartTabs, OwnLengthSpansTheLoopAndItsLeftEndMeansTheWholeLoop) {
    struct Case {
        int bars, stepsPerBar;
        int most;
    };
    const Case cases[] = {{2, 16, 31}, {1, 4, 3}};
    for (const Case& c : cases) {
        k().project.bars = c.bars;
        k().project.steps_per_bar = c.stepsPerBar;
        km::Track& clap = showAs(km::RoleClap, 1);
        clap.length_steps = 0;
        editor().ui().frame();
        EXPECT_EQ(rowValue(420.0f), "Loop");
        editor().dragTooltip(kOwnLengthTip, 400.0f, 0.0f);
        EXPECT_EQ(part().length_steps, c.most) << c.bars << "x" << c.stepsPerBar;
        EXPECT_EQ(rowValue(420.0f), std::to_string(c.most) + " steps");
        editor().dragTooltip(kOwnLengthTip, -400.0f, 0.0f);
        EXPECT_EQ(part().length_steps, 0);
    }
}

TEST_F(PartTabs, ADragShowsItsValueUntilTheReleaseCommitsIt) {
    k().project.bars = 2;
    k().project.steps_per_bar = 16;
    km::Track& clap = showAs(km::RoleClap, 1);
    clap.swing_pct = 0.0f;
    clap.length_steps = 0;
    editor().ui().frame();
    const float track = 1186.0f - 1092.0f;
    const std::size_t undo = k().undoStack.size();

    // From "Loop" (the left end, 49) to just below 49.5: still the loop's swing.
    editor().dragTooltip(kOwnSwingTip, 0.49f / 26.0f * track, 0.0f, 2);
    EXPECT_EQ(part().swing_pct, 0.0f);
    editor().dragTooltip(kOwnSwingTip, 1.6f / 26.0f * track, 0.0f, 2);
    EXPECT_EQ(part().swing_pct, 51.0f);

    // The first whole step of own length from the left end is 2.
    editor().dragTooltip(kOwnLengthTip, 0.6f / 30.0f * track, 0.0f, 3);
    EXPECT_EQ(part().length_steps, 2);

    // Held: the row shows the pending value; the loop and its undo wait for the release.
    const std::size_t before = k().undoStack.size();
    const float pitch = part().pitch;
    ControlHarness& ui = editor().ui();
    const Rect r = editor().rectOfTooltip(kPitchTip);
    ui.press(r.midX(), r.midY());
    ui.dragBy(r.midX(), r.midY(), 10.0f, 0.0f);
    EXPECT_EQ(part().pitch, pitch);
    EXPECT_EQ(k().undoStack.size(), before);
    EXPECT_EQ(rowValue(192.0f), "+5.0 st");  // 10 of 94 px of 48 semitones, to the half
    ui.release(r.midX() + 10.0f, r.midY());
    EXPECT_FLOAT_EQ(part().pitch, 5.0f);
    EXPECT_EQ(k().undoStack.size(), before + 1);
    EXPECT_GT(k().undoStack.size(), undo);

    // Shift moves ten times finer, and passes whole steps however slowly it goes.
    part().variation = 50;
    editor().ui().frame();
    editor().dragTooltip(kVariationTip, 47.0f, 0.0f, 40, ControlHarness::kShiftLeft);
    EXPECT_EQ(part().variation, 55);

    // Double-clicks: the defaults; own length goes back to the whole loop.
    editor().doubleClickTooltip(kOwnLengthTip);
    editor().doubleClickTooltip(kPitchTip);
    EXPECT_EQ(part().length_steps, 0);
    EXPECT_EQ(part().pitch, 0.0f);
}

TEST_F(PartTabs, TheKickAndTheGlobalPumpHaveNoSidechainSettings) {
    showAs(km::RoleKick, 2);
    ASSERT_NE(text("The kick is the key of the sidechain:"), nullptr);
    ASSERT_NE(text("it is never processed."), nullptr);
    EXPECT_EQ(text("SIDECHAIN"), nullptr);

    k().project.per_part_processing = 0;
    showAs(km::RoleClosedHat, 2);
    ASSERT_NE(text("This loop uses the global PUMP"), nullptr);
    EXPECT_EQ(text("SIDECHAIN"), nullptr);
    editor().clickText("Use Processing per part");
    EXPECT_EQ(k().project.per_part_processing, 1);
}

TEST_F(PartTabs, TheGainGraphIsTheEnginesDuckGainAtEveryColumn) {
    k().project.per_part_processing = 1;
    const double spb = 60.0 / std::max(double(k().renderedLoop.bpm), 20.0);
    struct Case {
        int mode;
        int shape;
        float phase;
        bool on;
    };
    const Case cases[] = {{0, 0, 0.0f, true}, {0, 0, 0.25f, true}, {0, 0, -0.25f, true}, {1, 0, 0.0f, true},
                          {1, 0, 0.1f, true}, {0, 1, 0.0f, true},  {1, 1, 0.0f, true},   {0, 0, 0.0f, false}};
    for (const Case& c : cases) {
        km::Track& hat = showAs(km::RoleClosedHat, 2);
        hat.pump = km::PumpSettings{};
        hat.pump.on = c.on;
        hat.pump.amount = 80.0f;
        hat.pump.mode = c.mode;
        hat.pump.shape = c.shape;
        hat.pump.phase = c.phase;
        hat.pump.release = c.shape == 1 ? 0.4f : 0.45f;
        hat.pump.curve = 1;
        editor().ui().frame();
        std::vector<const DrawCall*> segments;
        for (const DrawCall* l : editor().last().callsOf(DrawCall::Kind::Line))
            if (l->thickness == 2.0f && l->x[0] >= 1008.0f && l->y[0] >= 276.0f && l->y[0] <= 370.0f)
                segments.push_back(l);
        const float w = 1252.0f - 1008.0f;
        const int n = int(w);
        ASSERT_EQ(int(segments.size()), n);
        const float depth = c.on ? km::partDuckDepth(k().project, hat) : 0.0f;
        const float phase = c.shape == 1 ? 0.0f : c.phase;
        const double trigger = c.mode == 1 ? 0.25 + phase : std::fmod(phase + 1.0, 1.0);
        const double window = c.mode == 1 ? 4.0 : 1.0;
        for (int i = 1; i <= n; ++i) {
            const float g =
                km::syncedDuckGain(&trigger, 1, window, double(i) / n, depth, hat.pump.release, 1, spb, c.shape);
            const DrawCall* s = segments[std::size_t(i - 1)];
            EXPECT_FLOAT_EQ(s->x[1], 1008.0f + float(i));
            EXPECT_NEAR(s->y[1], 276.0f + (1.0f - g) * 94.0f, 1e-3) << i;
            EXPECT_EQ(s->color, c.on ? kmui::roleColor(km::RoleClosedHat) : kmui::colTextFaint);
        }
        EXPECT_EQ(text("kick") != nullptr, c.mode == 1);
        EXPECT_EQ(dot(), nullptr);  // stopped
        ASSERT_NE(text("AMOUNT"), nullptr);
        EXPECT_EQ(text("AMOUNT")->rect.top, 424.0f);
        EXPECT_EQ(text("PHASE") != nullptr, c.shape == 0);
        EXPECT_EQ(text("LENGTH") != nullptr, c.shape == 1);
    }
}

TEST_F(PartTabs, TheLiveDotFollowsThePlayPosition) {
    km::Track& hat = duckedHat(80.0f);
    const float w = 1252.0f - 1008.0f;
    k().playPosition = 2.25;
    editor().ui().frame();
    ASSERT_NE(dot(), nullptr);
    EXPECT_NEAR(dot()->x[0], 1008.0f + 0.25f * w, 1e-3);
    EXPECT_NEAR(dot()->y[0], 276.0f + (1.0f - k().PartDuckGain(hat.id)) * 94.0f, 1e-3);

    // Kick mode without a kick that plays: the dot rests at the right edge.
    hat.pump.mode = 1;
    for (km::Track& t : k().renderedLoop.tracks)
        if (t.role == km::RoleKick) t.mute = true;
    editor().ui().frame();
    ASSERT_NE(dot(), nullptr);
    EXPECT_NEAR(dot()->x[0], 1008.0f + w, 1e-3);

    hat.pump.on = false;
    editor().ui().frame();
    EXPECT_EQ(dot(), nullptr);
    k().playPosition = -1.0;
}

TEST_F(PartTabs, SidechainSlidersAndTheGraphCommitAtRelease) {
    duckedHat(40.0f);
    const std::size_t undo = k().undoStack.size();
    // AMOUNT over its track (1070 .. 1164): 47 px is half the range.
    editor().dragTooltip(kSidechainAmountTip, 47.0f, 0.0f);
    EXPECT_EQ(part().pump.amount, 90.0f);
    EXPECT_EQ(k().undoStack.size(), undo + 1);

    // The graph's drag moves the phase by its width per beat, and the graph follows at once.
    const Rect graph = editor().rectOfTooltip(kGraphTip);
    EXPECT_EQ(graph, Rect(1000, 268, 1260, 378));
    ControlHarness& ui = editor().ui();
    ui.press(graph.midX(), graph.midY());
    ui.dragBy(graph.midX(), graph.midY(), 0.1f * 244.0f, 0.0f);
    EXPECT_NEAR(probe().pendingSidechainValue, 0.1f, 1e-5);
    EXPECT_EQ(rowValue(500.0f), "+0.100 beat");
    ui.release(graph.midX(), graph.midY());
    EXPECT_NEAR(part().pump.phase, 0.1f, 1e-6);
    editor().doubleClickTooltip(kGraphTip);
    EXPECT_EQ(part().pump.phase, 0.0f);

    // Buttons act at once.
    editor().clickTooltip("Kick: dips where the kick plays (after timing and fills); no kick, no dip");
    EXPECT_EQ(part().pump.mode, 1);
    editor().clickTooltip("Pump: a long, audible swell");
    EXPECT_EQ(part().pump.curve, 2);
    editor().clickText("Lock processing");
    EXPECT_TRUE(part().pump.lock);
    ASSERT_NE(text("Processing locked"), nullptr);
}

TEST_F(PartTabs, TheReverseHatsTimingRow) {
    k().project.rules_version = 8;
    km::Track& hat = showAs(km::RoleReverseHat, 0);
    hat.pump = km::PumpSettings{};  // a hat pair's own sidechain would bring its own note
    struct Case {
        float phase;
        const char* text;
    };
    const Case cases[] = {{0.0f, "Straight"}, {0.5f, "Straight"}, {0.65f, "65% of 8th"}, {0.8f, "Reference"}};
    for (const Case& c : cases) {
        hat.rev_phase = c.phase;
        editor().ui().frame();
        EXPECT_EQ(rowValue(580.0f), c.text) << c.phase;
    }
    EXPECT_EQ(kmtest::rectOf(text("TIMING")), Rect(1000, 580, 1058, 610));  // a knob's radius clear of the knob
    EXPECT_EQ(text("TAIL"), nullptr);
    EXPECT_EQ(editor().rectOfTooltip(kTimingTip), Rect(1064, 580, 1168, 610));
    editor().doubleClickTooltip(kTimingTip);
    EXPECT_FLOAT_EQ(part().rev_phase, 0.5f);

    // Older rules: no timing row, and the processing note says generation keeps it dry.
    k().project.rules_version = 7;
    editor().ui().frame();
    EXPECT_EQ(text("TIMING"), nullptr);
    k().project.per_part_processing = 1;
    probe().partTab = 2;
    editor().ui().frame();
    EXPECT_NE(text("Generation keeps this part dry."), nullptr);
}

}  // namespace
