// The arrange bar and the kit bar under the part rows: where their pieces sit, what their sliders
// show and commit (one undo step at release, none for a still press), their double-clicks, the
// PUMP menu, the root-note menu and the kit files through the chooser.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/draw_list.h"
#include "support/editor_harness.h"
#include "support/probe_root.h"
#include "support/temp_dir.h"
#include "ui/palette.h"

namespace {

using kmtest::ControlHarness;
using kmtest::EditorHarness;
using platform::Rect;

// Both areas are 942 wide and 30 high, with 6 between them. The positions expected in the layout
// test are worked out from these edges, so moving an area means redoing those numbers.
const Rect kArrangeArea(24, 556, 966, 586);
const Rect kKitArea(24, 592, 966, 622);

// The tests find a slider's region by its whole tooltip, so these texts must match the ones the
// bars set, character for character.
constexpr const char* kEnergyTip = "Energy: drag left for fewer hits, right for more (double-click: back to 50)";
constexpr const char* kFeelTip = "Human feel: drag right for looser timing and velocity (double-click: tight)";
// One slider, two tooltips: the pump mode decides which of these two it carries, so a test has to
// know the mode before it looks the slider up.
constexpr const char* kPumpPerPartTip =
    "Processing per part: scales every part's sidechain Amount (100 = as set; double-click: 100). Right-click: global "
    "PUMP";
constexpr const char* kPumpGlobalTip =
    "Global PUMP: the other parts dip on every kick (double-click: off). Right-click: Processing per part";
constexpr const char* kRoomTip = "Reverb room size for the parts you send to reverb (double-click: back to 35)";
constexpr const char* kMixTip =
    "Mix libraries: how often a part takes one of your own or library-folder sounds (double-click: as built)";
constexpr const char* kMutateTip = "Song mode: the tops change a little more every 8 bars (double-click: none)";
constexpr const char* kKeyTip = "Tune the kick, toms and percussion to a root note (off: as recorded)";
constexpr const char* kSaveTip = "Save the sounds and their shaping as a kit";
constexpr const char* kLoadTip = "Load a saved kit onto the parts of this loop";

// The two bars drawn into a recording of their own: their draw calls and the regions they add.
struct BarsDrawn {
    platform::RecordingGraphics g;
    std::vector<kmui::Root::HitRegion> regions;
};
BarsDrawn drawBars(kmui::Root& root, bool enabled) {
    BarsDrawn drawn;
    // Drawing appends to the root's regions, so whatever an earlier frame left there has to go
    // first or it would be counted as the bars' own.
    root.regions.clear();
    root.arrangeBar(drawn.g, kArrangeArea, enabled);
    root.kitBar(drawn.g, kKitArea, enabled);
    drawn.regions = std::move(root.regions);
    // A moved-from vector is valid but its contents are unspecified, so it is cleared to leave the
    // root with no regions for certain.
    root.regions.clear();
    return drawn;
}

// The tests on a loop share one instrument; a frame draws the two bars alone.
class LoopBars : public kmtest::LoopEditorTest {
protected:
    void SetUp() override {
        kmtest::LoopEditorTest::SetUp();
        // The stage reads the tracks at each frame, so the bars turn grey or live with the loop's
        // present state and not with its state at set-up.
        probe().stage = [](kmtest::ProbeRoot& r, platform::Graphics& g) {
            const bool parts = !r.plugin->project.tracks.empty();
            r.arrangeBar(g, kArrangeArea, parts);
            r.kitBar(g, kKitArea, parts);
        };
        // Tooltips are looked up among the regions of the last frame, so one has to be drawn with
        // the new stage before a test begins.
        harness().ui().frame();
    }
    EditorHarness& editor() { return harness(); }
    Kestomar& k() { return plugin(); }
    // The value drawn right of a slider whose label starts at `labelLeft`: a knob's radius clear
    // of the knob at the track's right end.
    std::string valueRightOf(float labelLeft, float labelWidth, float knobRadius) {
        // For ENERGY, 228 + 56 + 10 puts the track at 294, and with a radius of 7 the value is
        // expected at 294 + 62 + 14 = 370. For MIX, with a radius of 6, it is 172 + 62 + 12 = 246.
        // The comparison is exact, which works because these are whole numbers.
        const float track = labelLeft + labelWidth + 10.0f;
        for (const platform::DrawCall& c : editor().last().calls())
            if (c.kind == platform::DrawCall::Kind::Text && c.rect.left == track + 62.0f + 2.0f * knobRadius &&
                c.rect.top >= 556.0f)
                return c.text;
        // A text no slider shows, so that a value drawn elsewhere fails as a readable mismatch.
        return "(none)";
    }
};

// This editor has no parts, so the bars are drawn as enabled by passing true by hand; the
// positions don't need a loop.
TEST(LoopBarsLayout, PiecesSitWhereTheBarsPutThem) {
    EditorHarness editor(EditorHarness::noLibrary());
    kmui::Root& root = editor.root();
    const BarsDrawn drawn = drawBars(root, true);
    struct Case {
        const char* text;
        float left, right;
    };
    // The title ends a space before the first button; the buttons' labels keep 3 from their edges;
    // a slider's label keeps a knob's radius (7 and 6) clear of its knob at the track's left end.
    const float space = platform::RecordingGraphics().measureText(platform::Text("km-600", 12.0f, kmui::colTextDim), " ");
    // With the 3 kept at each side, "2 bars" at 79 to 113 is a button from 76 to 116, and "4 bars"
    // one from 120 to 160, 4 further on. ENERGY's track starts at 294, so its label ends at 294 -
    // 2 * 7 = 280; MIX's starts at 172 and its label ends at 172 - 2 * 6 = 160.
    const Case cases[] = {
        {"LENGTH", 24, 76 - space},  {"2 bars", 79, 113},
        {"4 bars", 123, 157},        {"Song", 167, 207},
        {"ENERGY", 228, 280},        {"FEEL", 396, 430},
        {"PUMP", 546, 584},          {"ROOM", 700, 740},
        {"Last-bar fill", 856, 966}, {"KEY", 24, 56},
        {"MIX", 128, 160},           {"DETAIL", 286, 334},
        {"MUTATE", 460, 516},        {"Save kit", 752.667f, 855.333f},
        {"Load kit", 863.333f, 966},
    };
    for (const Case& c : cases) {
        const platform::DrawCall* text = drawn.g.findText(c.text);
        ASSERT_NE(text, nullptr) << c.text;
        EXPECT_NEAR(text->rect.left, c.left, 0.01) << c.text;
        EXPECT_NEAR(text->rect.right, c.right, 0.01) << c.text;
    }
    // The tooltip of this button depends on whether the sounds are locked, so either opening is
    // accepted.
    const kmui::Root::HitRegion* lock = nullptr;
    for (const auto& region : drawn.regions)
        if (region.tooltip.rfind("Lock every part's sound", 0) == 0 ||
            region.tooltip.rfind("Every sound is locked", 0) == 0)
            lock = &region;
    ASSERT_NE(lock, nullptr);
    // The lock button and the two kit buttons divide 642 to 966 into thirds with gaps of 8: (324 -
    // 16) / 3 = 102.667. The lock ends at 744.667, "Save kit" starts at 752.667 and "Load kit" at
    // 863.333, which is why the checks allow 0.01.
    EXPECT_NEAR(lock->rect.left, 642.0f, 0.01);
    EXPECT_NEAR(lock->rect.right, 744.667f, 0.01);
    // The root-note button and the PUMP slider's region.
    EXPECT_EQ(kmtest::rectOf(drawn.g.findText("Off")), Rect(56, 594, 114, 620));
    for (const auto& region : drawn.regions) {
        if (region.tooltip == kPumpPerPartTip || region.tooltip == kPumpGlobalTip) {
            // The region is as high as the bar and reaches 8 past both ends of the 62 wide track,
            // which runs from 598 to 660, so the knob can still be grabbed at either end.
            EXPECT_EQ(region.rect, Rect(590, 556, 668, 586));
        }
    }
}

TEST(LoopBarsLayout, WithoutPartsTheBarsAreGreyAndAddNoRegion) {
    EditorHarness editor(EditorHarness::noLibrary());
    kmui::Root& root = editor.root();
    ASSERT_TRUE(root.plugin->project.tracks.empty());
    const BarsDrawn drawn = drawBars(root, false);
    EXPECT_TRUE(drawn.regions.empty());
    // Without parts the sliders still show their values, in the faint colour instead of being left
    // out.
    for (const char* value : {"50", "0", "35", "Auto"}) {
        const platform::DrawCall* text = drawn.g.findText(value);
        ASSERT_NE(text, nullptr) << value;
        EXPECT_EQ(text->color, kmui::colTextFaint) << value;
    }
    EXPECT_EQ(kmtest::colorOf(drawn.g.findText("4 bars")), kmui::colTextFaint);
}

TEST_F(LoopBars, AFourBarPatternOffersNoTwoBarsAndSongLeavesWithOneClick) {
    km::Loop& loop = k().project;
    const int bars = loop.bars;
    // Written straight into the loop, past the instrument's setters, so it has to be put back by
    // hand before the shared loop is used further.
    loop.bars = 4;
    editor().ui().frame();
    EXPECT_EQ(editor().regionWithTooltip("Back to two bars"), -1);
    EXPECT_EQ(kmtest::colorOf(editor().last().findText("2 bars")), kmui::colTextFaint);
    EXPECT_EQ(kmtest::colorOf(editor().last().findText("4 bars")), kmui::colBackground);  // selected
    loop.bars = bars;

    // A length of 4 is set first so that "4 bars" would be lit if song mode didn't take the
    // selection away from it.
    k().SetLoopLength(4);
    editor().clickTooltip("A whole track: intro, groove, break, build and drop from this loop");
    ASSERT_TRUE(loop.song_mode);
    // Not selected in song mode.
    EXPECT_EQ(kmtest::colorOf(editor().last().findText("4 bars")), kmui::colTextSecondary);
    editor().clickTooltip("Back to two bars");
    EXPECT_FALSE(loop.song_mode);
    // One click undoes both settings: song mode is off, and the 4 chosen above is gone too. The
    // length kept for two bars is 0, not 2.
    EXPECT_EQ(loop.length_bars, 0);
}

TEST_F(LoopBars, ASliderDragShowsItsValueAndCommitsOnceAtRelease) {
    // At 50 the knob stands in the middle of its track, which is also the middle of the region
    // pressed below.
    k().SetEnergy(50, true);
    // Read after SetEnergy, so that a step added by that call isn't counted.
    const std::size_t undo = k().undoStack.size();
    const Rect r = editor().rectOfTooltip(kEnergyTip);
    ControlHarness& ui = editor().ui();

    ui.press(r.midX(), r.midY());
    ui.release(r.midX(), r.midY());  // a still press commits nothing
    EXPECT_EQ(k().undoStack.size(), undo);

    ui.press(r.midX(), r.midY());
    // Four moves of 7.75 make 31, half of the 62 wide track, and so 50 of the 100 steps: the
    // energy goes from 50 to exactly 100.
    for (int i = 0; i < 4; ++i) ui.dragBy(r.midX() + 7.75f * float(i), r.midY(), 7.75f, 0.0f);
    EXPECT_EQ(valueRightOf(228, 56, 7), "100");
    EXPECT_EQ(k().project.energy, 50);  // the loop waits for the release
    EXPECT_EQ(k().undoStack.size(), undo);
    ui.release(r.midX() + 31.0f, r.midY());
    EXPECT_EQ(k().project.energy, 100);
    EXPECT_EQ(k().undoStack.size(), undo + 1);
    k().Undo();
    EXPECT_EQ(k().project.energy, 50);

    // With Shift the same 31 counts for a tenth, 5 instead of 50. It starts from the 50 that Undo
    // has just brought back.
    editor().dragTooltip(kEnergyTip, 31.0f, 0.0f, 4, ControlHarness::kShiftLeft);
    EXPECT_EQ(k().project.energy, 55);
}

TEST_F(LoopBars, DoubleClicksGiveEachSliderItsDefault) {
    // Each slider starts away from its default; otherwise a double-click that did nothing would
    // pass.
    k().SetRoom(80, true);
    k().SetFeel(40, true);
    k().SetOwnShare(30, true);
    // The mode comes before the amount, and the frame after both: the mode decides what the slider
    // sets and which tooltip it carries, and the lookup sees only what was last drawn.
    k().SetPumpMode(1);
    k().SetPumpAmount(60, true);
    editor().ui().frame();
    editor().doubleClickTooltip(kRoomTip);
    editor().doubleClickTooltip(kFeelTip);
    editor().doubleClickTooltip(kPumpPerPartTip);
    editor().doubleClickTooltip(kMixTip);
    EXPECT_EQ(k().project.room, 35);
    EXPECT_EQ(k().project.feel, 0);
    EXPECT_EQ(k().project.processing_scale, 100);
    // -1 stands for the share "as built", which the slider writes as "Auto" instead of a number.
    EXPECT_EQ(k().project.own_share, -1);
    EXPECT_EQ(valueRightOf(128, 34, 6), "Auto");

    // The same slider has another default in this mode: 0 for the global pump, against 100 for the
    // per-part scale.
    k().SetPumpMode(0);
    k().SetPumpAmount(60, true);
    editor().ui().frame();
    editor().doubleClickTooltip(kPumpGlobalTip);
    EXPECT_EQ(k().project.sidechain, 0);
}

TEST_F(LoopBars, ARightClickOnPumpOpensItsMenuAndARightDragOnlyMovesIt) {
    k().SetPumpMode(0);
    // Starting at 20 leaves room for the drag of 50 below, so that the result isn't cut off at
    // 100.
    k().SetPumpAmount(20, true);
    editor().ui().frame();
    ControlHarness& ui = editor().ui();

    editor().clickTooltip(kPumpGlobalTip);  // left
    EXPECT_FALSE(ui.menuOpen());
    // Moving with the right button held changes the value as a left drag would, and the release
    // must then not open the menu: 31 of 62 is 50, so 20 becomes 70.
    editor().dragTooltip(kPumpGlobalTip, 31.0f, 0.0f, 4, ControlHarness::kRight);
    EXPECT_FALSE(ui.menuOpen());
    EXPECT_EQ(k().project.sidechain, 70);

    editor().clickTooltip(kPumpGlobalTip, ControlHarness::kRight);
    ASSERT_TRUE(ui.menuOpen());
    ASSERT_EQ(ui.openMenu(), &probe().pumpMenu);
    EXPECT_EQ(ui.menuAnchor(), editor().rectOfTooltip(kPumpGlobalTip));
    // The rows run against the mode numbers: row 0 is per part, mode 1, and row 1 is global, mode
    // 0.
    EXPECT_FALSE(probe().pumpMenu.item(0).checked);
    EXPECT_TRUE(probe().pumpMenu.item(1).checked);
    // The checked mode again changes nothing.
    const std::size_t undo = k().undoStack.size();
    ASSERT_TRUE(editor().choose("Global PUMP (the kick ducks every other part, as before 0.9.8)"));
    EXPECT_EQ(k().undoStack.size(), undo);
    // The choice closed the menu, so it has to be opened again. The mode is still global, and so
    // is the tooltip to click.
    editor().clickTooltip(kPumpGlobalTip, ControlHarness::kRight);
    ASSERT_TRUE(editor().choose("Processing per part (each part its own sidechain)"));
    EXPECT_EQ(k().project.per_part_processing, 1);
    // Per part: a red mark sits at the slider's region.
    const Rect pump = editor().rectOfTooltip(kPumpPerPartTip);
    // The slider is looked up again under its per-part tooltip, since the old one is gone. The
    // mark's centre is 2 in from the region's right edge and 6 below its top.
    bool marked = false;
    for (const platform::DrawCall* c : editor().last().callsOf(platform::DrawCall::Kind::FillCircle))
        marked |= c->color == kmui::colAccent && c->x[0] == pump.right - 2.0f && c->y[0] == pump.top + 6.0f;
    EXPECT_TRUE(marked);
}

TEST_F(LoopBars, MutateReactsOnlyInSongModeAndTheKeyMenuSetsTheRoot) {
    // ToggleSongMode flips whatever it finds, and the loop is shared with other tests, so the
    // state is checked before it is relied on.
    if (k().project.song_mode) k().ToggleSongMode();
    editor().ui().frame();
    // Outside song mode the slider is not just grey: it adds no region at all, so it can't be
    // dragged.
    EXPECT_EQ(editor().regionWithTooltip(kMutateTip), -1);
    EXPECT_EQ(kmtest::colorOf(editor().last().findText("MUTATE")), kmui::colTextFaint);
    k().ToggleSongMode();
    editor().ui().frame();
    EXPECT_GE(editor().regionWithTooltip(kMutateTip), 0);
    // Switched back so that the next test on the shared loop doesn't start in song mode.
    k().ToggleSongMode();

    k().SetKeyRoot(-1);
    editor().ui().frame();
    editor().clickTooltip(kKeyTip);
    ASSERT_EQ(editor().ui().openMenu(), &probe().keyMenu);
    EXPECT_EQ(editor().menuTexts(),
              (std::vector<std::string>{"Off", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"}));
    ASSERT_TRUE(editor().choose("D#"));
    // Roots count semitones from C, and "Off" takes the first row as -1, so a root is its row less
    // one: "D#" is row 4 and gives 3.
    EXPECT_EQ(k().project.key_root, 3);
    ASSERT_NE(editor().last().findText("D#"), nullptr);
    EXPECT_EQ(kmtest::colorOf(editor().last().findText("D#")), kmui::colAccentText);  // lit
}

TEST_F(LoopBars, KitsAreSavedAndLoadedThroughTheChooser) {
    kmtest::TempDir folder("km_kit_bar");
    auto& chooser = editor().ui().chooser();

    editor().clickTooltip(kSaveTip);
    ASSERT_NE(chooser.open(), nullptr);
    EXPECT_EQ(chooser.open()->kind, platform::Dialogs::Kind::SaveFile);
    EXPECT_EQ(chooser.open()->title, "Save the kit as");
    EXPECT_EQ(chooser.open()->startName, "KESTO MAR kit.json");
    EXPECT_EQ(chooser.open()->extensions, "json");
    ASSERT_TRUE(chooser.cancel());  // nothing happens
    // cancel() is called on the chooser itself, so the harness is pumped before the status is
    // read, to let a message that comes with the answer show up.
    editor().ui().pump();
    EXPECT_TRUE(k().statusText.empty());

    const std::string kit = (folder / "KESTO MAR kit.json").string();
    editor().clickTooltip(kSaveTip);
    ASSERT_TRUE(editor().answerChooser(kit));
    EXPECT_EQ(k().statusText, "Kit saved.");
    EXPECT_TRUE(std::filesystem::is_regular_file(kit));

    // Counted again after the save, so that the check below measures the load alone: a whole kit
    // is taken back with one undo step.
    std::size_t undo = k().undoStack.size();
    editor().clickTooltip(kLoadTip);
    ASSERT_NE(chooser.open(), nullptr);
    EXPECT_EQ(chooser.open()->kind, platform::Dialogs::Kind::OpenFile);
    EXPECT_EQ(chooser.open()->title, "Choose a kit to load");
    EXPECT_EQ(chooser.open()->startFolder, folder.path().string()) << "where the kit was saved";
    EXPECT_EQ(chooser.open()->extensions, "json");
    ASSERT_TRUE(editor().answerChooser(kit));
    EXPECT_EQ(k().statusText.rfind("Kit loaded: ", 0), 0u) << k().statusText;
    EXPECT_EQ(k().undoStack.size(), undo + 1);

    const std::string other = (folder / "notes.json").string();
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // chooser answers. It is valid JSON on purpose: the refusal has to come from what the file
    // holds, not from a failed parse.
    std::ofstream(other) << "{\"what\": \"not a kit\"}";
    // A copy of the whole loop, so that the comparison also notices a kit applied in part before
    // it was refused.
    const km::Loop before = k().project;
    undo = k().undoStack.size();
    editor().clickTooltip(kLoadTip);
    ASSERT_TRUE(editor().answerChooser(other));
    EXPECT_EQ(k().statusText, "That is not a KESTO MAR kit.");
    EXPECT_EQ(k().project, before);
    EXPECT_EQ(k().undoStack.size(), undo);
}

}  // namespace
