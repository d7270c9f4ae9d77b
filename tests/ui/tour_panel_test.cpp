// The onboarding tour from its draw list and through the harness: the fifteen spotlights in the
// plug-in and the standalone program, where the bubble goes, the counter and the last tip's
// "Done", texts within five lines, that only Skip and Next react, and what reaches "prefs.json"
// (in the test's own folders) when the tour ends, and when it does not.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <string>

#include "library/library_loader.h"
#include "platform/gfx/fonts.h"
#include "platform/os/standard_folders.h"
#include "support/editor_harness.h"
#include "ui/palette.h"

namespace {

using platform::DrawCall;
using platform::Rect;

// "tips_seen" as "prefs.json" holds it; nothing when the file or the key is missing.
std::optional<bool> savedTipsSeen() {
    std::ifstream in(km::prefsPath());
    if (!in) return std::nullopt;
    const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (!doc.is_object() || !doc.contains("tips_seen")) return std::nullopt;
    return doc["tips_seen"].get<bool>();
}

// The tour's parts in the last frame: the spotlight's outline, the bubble and its texts.
struct TourFrame {
    Rect spotlight;
    Rect bubble;
    std::string title;
    std::string counter;
    std::vector<std::string> lines;
};

TourFrame readTour(const platform::RecordingGraphics& g) {
    TourFrame tour;
    for (const DrawCall* call : g.callsOf(DrawCall::Kind::StrokeRoundRect))
        if (call->color == kmui::colText && call->radius == 7.0f && call->thickness == 2.0f) tour.spotlight = call->rect;
    for (const DrawCall* call : g.callsOf(DrawCall::Kind::FillRoundRect))
        if (call->color == kmui::colPanel && call->radius == 9.0f) tour.bubble = call->rect;
    for (const DrawCall* call : g.callsOf(DrawCall::Kind::Text)) {
        if (call->style.fontKey == "km-600" && call->style.size == 15.0f) tour.title = call->text;
        if (call->style.fontKey == "km-500" && call->color == kmui::colTextDim) tour.counter = call->text;
        if (call->style.fontKey == "km-400" && call->color == kmui::colTextSecondary) tour.lines.push_back(call->text);
    }
    return tour;
}

// An editor without a library per kind, shared by the suite.
class Tour : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plugIn_ = new kmtest::EditorHarness(kmtest::EditorHarness::noLibrary());
        standalone_ = new kmtest::EditorHarness(kmtest::EditorHarness::noLibrary(platform::ApiKind::Standalone));
    }
    static void TearDownTestSuite() {
        delete plugIn_;
        delete standalone_;
        plugIn_ = standalone_ = nullptr;
    }
    void SetUp() override {
        for (kmtest::EditorHarness* editor : {plugIn_, standalone_}) {
            editor->root().tourStep = -1;
            editor->root().setBounds(Rect(0, 0, 1280, 760));
            editor->plugin().prefs.tipsSeen = false;
            editor->last().setMeasurer(platform::fontMeasurer());
        }
    }

    // The frame of step `step` (0-based).
    static TourFrame stepFrame(kmtest::EditorHarness& editor, int step) {
        editor.root().tourStep = step;
        return readTour(editor.frame());
    }

    inline static kmtest::EditorHarness* plugIn_ = nullptr;
    inline static kmtest::EditorHarness* standalone_ = nullptr;
};

TEST_F(Tour, TheFifteenSpotlightsInBothKinds) {
    struct Step {
        const char* title;
        Rect plugIn;
        Rect standalone;
    };
    // W = 1280; the shown loop has two bars. The spotlight keeps clear of the text around it: a
    // part row's line runs 2 above the row and on its bottom edge, "Energy and feel" ends between
    // FEEL's value and PUMP, and "Sounds" is the library button where the loop view puts it.
    const Rect same[] = {{350, 16, 542, 56}, {550, 16, 730, 56},   {738, 16, 862, 56},    {1026, 12, 1256, 60},
                         {968, 12, 1016, 60}, {24, 124, 288, 148}, {706, 124, 966, 148},  {24, 176, 966, 208},
                         {1000, 148, 1260, 178}, {24, 556, 214, 586}, {214, 556, 540, 586}, {730, 664, 966, 724}};
    const char* titles[] = {"Genre",  "Tempo", "Swing", "New variation",   "Play",            "Step tools",
                            "Fills",  "A part", "Sound", "Length and song", "Energy and feel", "Drag to your DAW",
                            "Use a loop", "Sounds", "Tap to build"};
    std::vector<Step> steps;
    for (int i = 0; i < 12; ++i) steps.push_back({titles[i], same[i], same[i]});
    steps.push_back({titles[12], {478, 84, 596, 118}, {336, 84, 454, 118}});
    steps.push_back({titles[13], {680, 84, 864, 118}, {634, 84, 864, 118}});
    steps.push_back({titles[14], {606, 84, 670, 118}, {464, 84, 528, 118}});

    ASSERT_EQ(plugIn_->root().tourSteps().size(), 15u);
    for (int i = 0; i < 15; ++i) {
        const Step& step = steps[std::size_t(i)];
        const TourFrame plugIn = stepFrame(*plugIn_, i);
        EXPECT_EQ(plugIn.title, step.title);
        EXPECT_EQ(plugIn.spotlight, step.plugIn.inset(-4.0f)) << step.title;
        EXPECT_EQ(plugIn.counter, std::to_string(i + 1) + " / 15");
        const TourFrame standalone = stepFrame(*standalone_, i);
        EXPECT_EQ(standalone.spotlight, step.standalone.inset(-4.0f)) << step.title << " (standalone)";
    }
}

TEST_F(Tour, TheRightEdgeTargetsFollowTheWindowAndFillsTheBars) {
    kmui::Root& root = plugIn_->root();
    root.setBounds(Rect(0, 0, 1400, 760));
    const std::vector<kmui::Root::TourStep> wide = root.tourSteps();
    EXPECT_EQ(wide[3].target, Rect(1146, 12, 1376, 60));
    EXPECT_EQ(wide[4].target, Rect(1088, 12, 1136, 60));
    EXPECT_EQ(wide[8].target, Rect(1000, 148, 1380, 178));
    root.setBounds(Rect(0, 0, 1280, 760));

    // The shown loop: the rendered copy while it has the project's parts, else the project.
    Kestomar& k = plugIn_->plugin();
    const km::Loop project = k.project;
    const km::Loop rendered = k.renderedLoop;
    const struct {
        int renderedBars, projectBars;
        bool samePartCount;
        float left;
    } cases[] = {{4, 2, true, 646}, {4, 2, false, 706}, {0, 0, true, 736}, {3, 1, false, 736}, {1, 3, true, 736}};
    for (const auto& c : cases) {
        k.renderedLoop = rendered;
        k.project = project;
        k.renderedLoop.bars = c.renderedBars;
        k.project.bars = c.projectBars;
        if (!c.samePartCount) k.project.tracks.emplace_back();
        EXPECT_EQ(root.tourSteps()[6].target, Rect(c.left, 124, 966, 148)) << c.renderedBars << " " << c.projectBars;
    }
    k.project = project;
    k.renderedLoop = rendered;
}

TEST_F(Tour, TheBubbleStaysInsideTheWindowAndGoesAboveWhenBelowHasNoRoom) {
    const struct {
        int step;
        float x;
        bool above;
    } cases[] = {
        {0, 246, false},        // centred under "Genre"
        {3, 1280 - 416, false},  // "New variation" reaches the right edge
        {4, 1280 - 488, false},  // "Play": centred
        {8, 1280 - 416, false},  // "Sound"
        {5, 16, false},         // "Step tools": not left of 16
        {11, 648, true},        // "Drag to your DAW" in a window 760 high
    };
    for (const auto& c : cases) {
        const TourFrame tour = stepFrame(*plugIn_, c.step);
        const Rect s = tour.spotlight;
        EXPECT_EQ(tour.bubble.left, c.x) << c.step + 1;
        EXPECT_EQ(tour.bubble.width(), 400.0f);
        EXPECT_EQ(tour.bubble.height(), 96.0f + 20.0f * float(tour.lines.size()));
        EXPECT_EQ(tour.bubble.top, c.above ? s.top - 12 - tour.bubble.height() : s.bottom + 12) << c.step + 1;
    }
}

TEST_F(Tour, EveryTextFitsFiveLinesAndTheLastTipSaysDone) {
    for (kmtest::EditorHarness* editor : {plugIn_, standalone_}) {
        for (int i = 0; i < 15; ++i) {
            const TourFrame tour = stepFrame(*editor, i);
            EXPECT_GE(tour.lines.size(), 1u);
            EXPECT_LE(tour.lines.size(), 5u) << tour.title;
            for (std::size_t line = 0; line < tour.lines.size(); ++line) {
                const DrawCall* call = editor->last().findText(tour.lines[line]);
                const float top = tour.bubble.top + 40 + 20 * float(line);
                EXPECT_EQ(call->rect, Rect(tour.bubble.left + 18, top, tour.bubble.right - 18, top + 20));
                EXPECT_EQ(call->drawnSize, 13.0f * 1.14f);
            }
            const bool last = i == 14;
            EXPECT_EQ(editor->last().findText("Next") != nullptr, !last);
            EXPECT_EQ(editor->last().findText("Done") != nullptr, last);
        }
    }
    // A text of more than five lines at 364 loses its end.
    plugIn_->last().setMeasurer([](const platform::Text&, std::string_view text) { return 50.0f * float(text.size()); });
    const TourFrame narrow = stepFrame(*plugIn_, 0);
    EXPECT_EQ(narrow.lines, (std::vector<std::string>{"Pick a", "style.", "101", "genres", "in 13"}));
}

TEST_F(Tour, OnlySkipAndNextReactAndNextGoesOn) {
    kmtest::EditorHarness& editor = *plugIn_;
    const TourFrame tour = stepFrame(editor, 0);
    const Rect b = tour.bubble;
    const std::vector<kmui::Root::HitRegion>& regions = editor.root().regions;
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].rect, Rect(b.left + 18, b.bottom - 44, b.left + 108, b.bottom - 14));
    EXPECT_EQ(regions[1].rect, Rect(b.right - 118, b.bottom - 44, b.right - 18, b.bottom - 14));
    EXPECT_EQ(editor.rectOfText("Skip"), regions[0].rect);

    editor.ui().click(tour.spotlight.midX(), tour.spotlight.midY());
    editor.ui().click(b.midX(), b.top + 20);
    EXPECT_EQ(editor.root().tourStep, 0) << "the spotlight and the bubble do not react";
    editor.clickText("Next");
    EXPECT_EQ(editor.root().tourStep, 1);
    EXPECT_EQ(readTour(editor.last()).title, "Tempo");
    EXPECT_FALSE(editor.plugin().prefs.tipsSeen);
}

TEST_F(Tour, SkipAndDoneSaveThatTheTipsWereSeenAndAStepPastTheLastDoesNot) {
    for (const char* button : {"Skip", "Done"}) {
        kmtest::EditorHarness& editor = *plugIn_;
        std::filesystem::remove(km::prefsPath());
        stepFrame(editor, button == std::string("Skip") ? 6 : 14);
        editor.clickText(button);
        EXPECT_EQ(editor.root().tourStep, -1) << button;
        EXPECT_TRUE(editor.plugin().prefs.tipsSeen);
        EXPECT_EQ(savedTipsSeen(), true) << button;
        EXPECT_EQ(editor.last().findText("1 / 15"), nullptr);
        editor.plugin().prefs.tipsSeen = false;
    }

    std::filesystem::remove(km::prefsPath());
    for (int past : {15, 99}) {
        plugIn_->root().tourStep = past;
        plugIn_->frame();
        EXPECT_EQ(plugIn_->root().tourStep, -1) << past;
        EXPECT_TRUE(plugIn_->root().isDirty()) << "the next frame shows what is under it";
    }
    EXPECT_FALSE(plugIn_->plugin().prefs.tipsSeen);
    EXPECT_EQ(savedTipsSeen(), std::nullopt);
}

TEST_F(Tour, ItStartsByItselfOnlyWithACatalogAndUnseenTips) {
    kmtest::EditorHarness& editor = *plugIn_;
    Kestomar& k = editor.plugin();
    const std::shared_ptr<const km::Catalog> catalog = k.catalog;
    const struct {
        bool catalog, seen;
        int step;
    } cases[] = {{false, false, -2}, {false, true, -1}, {true, true, -1}, {true, false, 0}};
    for (const auto& c : cases) {
        k.catalog = c.catalog ? km::makeEmptyCatalog() : nullptr;
        k.prefs.tipsSeen = c.seen;
        editor.root().tourStep = -2;
        editor.idle();
        EXPECT_EQ(editor.root().tourStep, c.step) << c.catalog << c.seen;
    }
    k.catalog = catalog;
}

// The tour starts once a catalog is there; an editor closed in the middle of it saves nothing, so
// the next editor starts it again.
TEST_F(Tour, AnEditorClosedMidTourSavesNothingAndTheNextStartsItAgain) {
    kmtest::EditorHarness& editor = *plugIn_;
    Kestomar& k = editor.plugin();
    const std::shared_ptr<const km::Catalog> catalog = k.catalog;
    k.catalog = km::makeEmptyCatalog();
    std::filesystem::remove(km::prefsPath());
    editor.reopen();
    editor.idle();
    ASSERT_EQ(editor.root().tourStep, 0);
    editor.clickText("Next");
    editor.clickText("Next");
    EXPECT_EQ(editor.root().tourStep, 2);
    editor.reopen();
    EXPECT_EQ(editor.root().tourStep, -2);
    editor.idle();
    EXPECT_EQ(editor.root().tourStep, 0);
    EXPECT_FALSE(k.prefs.tipsSeen);
    EXPECT_EQ(savedTipsSeen(), std::nullopt);

    editor.clickText("Skip");
    editor.reopen();
    editor.idleFor(1.0);
    EXPECT_EQ(editor.root().tourStep, -1) << "never again by itself";
    EXPECT_EQ(savedTipsSeen(), true);
    k.catalog = catalog;
}

}  // namespace
