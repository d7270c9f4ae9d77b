// The variations strip: its layout, the preview cards (when they exist, how they are kept and
// rebuilt, how a card draws its loop) and the drag of the whole loop out to the DAW.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "rules/rulebook.h"
#include "support/draw_list.h"
#include "support/editor_harness.h"
#include "support/poll.h"
#include "support/probe_root.h"
#include "ui/palette.h"

namespace {

using kmtest::ControlHarness;
using kmtest::EditorHarness;
using platform::DrawCall;
using platform::Rect;

constexpr const char* kDiceTip = "Six new variations";
constexpr const char* kAudioLoop = "Drag onto an audio track: the loop as WAV";
constexpr const char* kMidiLoop = "Drag onto an instrument track: the loop as MIDI";
constexpr const char* kOffMessage =
    "The loop is on your track, so KESTO MAR no longer plays with the DAW. Turn it back on with Plays with DAW.";

constexpr const char* kRefused = "Your system didn't start the drag. Use Export.";

Rect cardRect(int i) { return Rect(24.0f + 88.0f * float(i), 664, 104.0f + 88.0f * float(i), 724); }

// The cells a card drew: filled rectangles inside its grid area.
std::vector<const DrawCall*> cardCells(const platform::RecordingGraphics& g, int card) {
    const Rect r = cardRect(card);
    std::vector<const DrawCall*> cells;
    for (const DrawCall* c : g.callsOf(DrawCall::Kind::FillRect))
        if (c->rect.left >= r.left + 8.0f && c->rect.left < r.right - 8.0f && c->rect.top >= r.top + 24.0f &&
            c->rect.top < r.top + 54.0f)
            cells.push_back(c);
    return cells;
}

class VariationsStrip : public kmtest::FirstLoopEditorTest {
protected:
    void SetUp() override {
        kmtest::FirstLoopEditorTest::SetUp();
        plugin().playMode = Kestomar::kPlayLoop;
        harness().ui().frame();
    }
    Kestomar& k() { return plugin(); }
    EditorHarness& editor() { return harness(); }
    int cardsDrawn() {
        int cards = 0;
        for (char letter = 'A'; letter <= 'F'; ++letter)
            if (editor().last().findText(std::string(1, letter)) != nullptr) ++cards;
        return cards;
    }
};

TEST_F(VariationsStrip, ItsPiecesSitAlongTheBottomBand) {
    ASSERT_EQ(cardsDrawn(), 6);
    const platform::RecordingGraphics& g = editor().last();
    EXPECT_EQ(kmtest::rectOf(g.findText("VARIATIONS")), Rect(24, 640, 200, 656));
    EXPECT_EQ(kmtest::rectOf(g.findText("Same genre, your locks kept. Click to load.")), Rect(110, 640, 520, 656));
    EXPECT_EQ(kmtest::rectOf(g.findText("DRAG TO YOUR DAW")), Rect(730, 640, 966, 656));
    EXPECT_EQ(kmtest::rectOf(g.findText("C")), Rect(208, 667, 230, 686));
    ASSERT_NE(g.findText("AUDIO"), nullptr);
    EXPECT_NEAR(g.findText("AUDIO")->drawnSize, 17.1f, 1e-4);
    EXPECT_EQ(editor().rectOfTooltip(kDiceTip), Rect(554, 664, 600, 724));
    EXPECT_EQ(editor().rectOfTooltip(kAudioLoop), Rect(730, 664, 844, 724));
    EXPECT_EQ(editor().rectOfTooltip(kMidiLoop), Rect(852, 664, 966, 724));
}

TEST_F(VariationsStrip, CardsWaitForSeedsAndAGenreTheRulesKnow) {
    // A restored project comes without seeds: no cards until the dice.
    k().variationSeeds.clear();
    probe().variationPreviews.clear();
    editor().ui().frame();
    EXPECT_EQ(cardsDrawn(), 0);
    editor().clickTooltip(kDiceTip);
    EXPECT_EQ(k().variationSeeds.size(), 6u);
    EXPECT_EQ(cardsDrawn(), 6);  // the frame after the click
    ASSERT_EQ(probe().variationPreviews.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(probe().variationPreviews[i].seed, k().variationSeeds[i]);
        EXPECT_EQ(probe().variationPreviews[i].loop.genre, k().project.genre);
    }

    // A genre the rules do not know: no cards, and the cache stays as it was.
    const std::string genre = k().project.genre;
    k().project.genre = "no_such_genre";
    editor().ui().frame();
    EXPECT_EQ(cardsDrawn(), 0);
    EXPECT_EQ(probe().variationPreviews.size(), 6u);
    k().project.genre = genre;

    // No catalog: no cards either.
    const std::shared_ptr<const km::Catalog> catalog = k().catalog;
    k().catalog = nullptr;
    editor().ui().frame();
    EXPECT_EQ(cardsDrawn(), 0);
    k().catalog = catalog;
}

TEST_F(VariationsStrip, LoadingACardKeepsTheCardsAndANewGenreRebuildsThem) {
    const std::vector<kmui::Root::VariationPreview> before = probe().variationPreviews;
    ASSERT_EQ(before.size(), 6u);
    const std::size_t undo = k().undoStack.size();
    editor().ui().click(cardRect(2).midX(), cardRect(2).midY());
    EXPECT_EQ(k().undoStack.size(), undo + 1);
    const km::Loop loadedOnce = k().project;
    editor().ui().click(cardRect(2).midX(), cardRect(2).midY());
    EXPECT_EQ(k().undoStack.size(), undo + 2);
    EXPECT_EQ(cardsDrawn(), 6);
    ASSERT_EQ(probe().variationPreviews.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(probe().variationPreviews[i].seed, before[i].seed);
        EXPECT_EQ(probe().variationPreviews[i].loop, before[i].loop);
    }
    EXPECT_EQ(k().project.tracks, loadedOnce.tracks);  // the same loop again

    // Another genre: new seeds, and the cards follow.
    const km::Rules& rules = km::rules();
    const std::string other =
        rules.styleOrder.front() == k().project.genre ? rules.styleOrder.back() : rules.styleOrder.front();
    k().ChooseGenre(other);
    editor().ui().frame();
    ASSERT_EQ(probe().variationPreviews.size(), 6u);
    EXPECT_EQ(probe().variationPreviews.front().loop.genre, other);
    EXPECT_EQ(probe().variationPreviews.front().seed, k().variationSeeds.front());
}

TEST_F(VariationsStrip, ACardDrawsEveryHitOfItsLoopInItsPartsRow) {
    // Previews of our own making, kept because they match the seeds and the genre.
    const auto loopOf = [&](int parts, int bars, int stepsPerBar, int vel) {
        km::Loop loop;
        loop.genre = k().project.genre;
        loop.bars = bars;
        loop.steps_per_bar = stepsPerBar;
        for (int p = 0; p < parts; ++p) {
            km::Track part;
            part.role = p == 0 ? km::RoleKick : km::RoleClosedHat;
            if (p != 1) part.notes = {km::Note(0, vel, false, 0.0f), km::Note(bars * stepsPerBar - 1, 1, false, 0.0f)};
            loop.tracks.push_back(part);
        }
        return loop;
    };
    k().variationSeeds = {11, 12, 13, 14, 15, 16};
    probe().variationPreviews = {{11, loopOf(9, 2, 16, 127)}, {12, loopOf(1, 2, 16, 127)}, {13, loopOf(1, 4, 32, 64)},
                                 {14, loopOf(2, 1, 16, 100)}, {15, loopOf(2, 1, 16, 100)}, {16, loopOf(2, 1, 16, 100)}};
    editor().ui().frame();
    ASSERT_EQ(probe().variationPreviews.front().seed, 11u);

    // Nine parts: rows 30/9 high; the second part has no notes and leaves its row empty.
    const std::vector<const DrawCall*> nine = cardCells(editor().last(), 0);
    ASSERT_EQ(nine.size(), 16u);
    const float h = 30.0f / 9.0f;
    EXPECT_FLOAT_EQ(nine[0]->rect.left, 32.0f);
    EXPECT_FLOAT_EQ(nine[0]->rect.top, 688.0f);
    EXPECT_FLOAT_EQ(nine[0]->rect.bottom, 688.0f + h - 1.0f);
    EXPECT_FLOAT_EQ(nine[2]->rect.top, 688.0f + 2.0f * h);
    EXPECT_EQ(nine[0]->color, kmui::roleColor(km::RoleKick).withAlpha(255));
    EXPECT_EQ(nine[1]->color, kmui::roleColor(km::RoleKick).withAlpha(91));
    EXPECT_FLOAT_EQ(nine[1]->rect.left, 32.0f + 31.0f * 64.0f / 32.0f);
    EXPECT_FLOAT_EQ(nine[0]->rect.width(), 1.5f);

    // One part: a row 4 high; 4 bars of 32 steps: cells 1 wide.
    const std::vector<const DrawCall*> one = cardCells(editor().last(), 1);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_FLOAT_EQ(one[0]->rect.height(), 3.0f);
    const std::vector<const DrawCall*> long4 = cardCells(editor().last(), 2);
    ASSERT_EQ(long4.size(), 2u);
    EXPECT_FLOAT_EQ(long4[0]->rect.width(), 1.0f);
    EXPECT_EQ(long4[0]->color.a, 173);  // velocity 64
    probe().variationPreviews.clear();
}

TEST_F(VariationsStrip, TheLoopsDragWritesOneFileAndLeavesTheDawsPlayInAPlugIn) {
    ControlHarness& ui = editor().ui();
    ui.draggedOut.clear();
    struct Case {
        std::int32_t mode;
        std::int32_t after;
    };
    const Case cases[] = {{Kestomar::kPlayLoop, Kestomar::kPlayOff},
                          {Kestomar::kPlayGate, Kestomar::kPlayOff},
                          {Kestomar::kPlayNotes, Kestomar::kPlayNotes},
                          {Kestomar::kPlayOff, Kestomar::kPlayOff}};
    for (const Case& c : cases) {
        k().playMode = c.mode;
        k().legacyGate = true;
        k().statusText.clear();
        const Rect r = editor().rectOfTooltip(kMidiLoop);
        ui.press(r.midX(), r.midY());
        for (int i = 0; i < 5; ++i) ui.dragBy(r.midX() + float(i) * 3.0f, r.midY(), 3.0f, 1.0f);
        ui.release(r.midX() + 15.0f, r.midY() + 5.0f);
        EXPECT_EQ(k().playMode.load(), c.after) << c.mode;
        if (c.after != c.mode) {
            EXPECT_EQ(k().statusText, kOffMessage);
            EXPECT_FALSE(k().legacyGate.load());
        } else {
            EXPECT_NE(k().statusText, kOffMessage);
            EXPECT_TRUE(k().legacyGate.load());
        }
    }
    ASSERT_EQ(ui.draggedOut.size(), 4u);  // one a press
    const std::string file = ui.draggedOut.back();
    EXPECT_EQ(file.substr(file.size() - 4), ".mid");

    // Dropped back within 120 s: our own.
    editor().drop({file});
    EXPECT_EQ(k().statusText, "That is KESTO MAR's own drag: drop it on a track of your DAW.");

    // A click writes nothing; a refused drag and an unwritten file say so and keep the mode.
    k().playMode = Kestomar::kPlayLoop;
    editor().clickTooltip(kAudioLoop);
    editor().idle();
    EXPECT_EQ(probe().statusToast, "Drag it onto a track in your DAW");
    EXPECT_EQ(ui.draggedOut.size(), 4u);
    ui.dragOutEnd = platform::DragEnd::NotStarted;
    editor().dragTooltip(kMidiLoop, 20.0f, 0.0f);
    ui.dragOutEnd = platform::DragEnd::Taken;
    EXPECT_EQ(k().statusText, kRefused);
    EXPECT_EQ(k().playMode.load(), Kestomar::kPlayLoop);
    const std::shared_ptr<const km::Catalog> catalog = k().catalog;
    k().catalog = nullptr;
    editor().ui().frame();  // without cards
    editor().dragTooltip(kMidiLoop, 20.0f, 0.0f);
    k().catalog = catalog;
    EXPECT_EQ(k().statusText, "Couldn't prepare the file. Try Export.");
    EXPECT_EQ(ui.draggedOut.size(), 5u);
    EXPECT_EQ(k().playMode.load(), Kestomar::kPlayLoop);
}

// The window answers a drag once it is over, from its event processing: the play mode changes
// only when the answer says the target took the loop. A drag that ran and ended where nothing took
// it (no target, a target that refused, the editor itself) says nothing, as one the user cancelled;
// only a drag the system did not start points to Export.
TEST_F(VariationsStrip, TheLoopLeavesTheDawsPlayOnlyOnceATargetTookIt) {
    ControlHarness& ui = editor().ui();
    ui.holdDragOut = true;
    using platform::DragEnd;
    const struct {
        DragEnd end;
        const char* what;
        std::int32_t mode;
        const char* status;  // after the end (null: as the drag's start left it)
    } cases[] = {{DragEnd::NotTaken, "ended on no target", Kestomar::kPlayLoop, nullptr},
                 {DragEnd::NotStarted, "not started", Kestomar::kPlayLoop, kRefused},
                 {DragEnd::Taken, "taken", Kestomar::kPlayOff, kOffMessage},
                 {DragEnd::TakenByEditor, "taken by an editor of the instrument", Kestomar::kPlayLoop, nullptr},
                 {DragEnd::Cancelled, "cancelled", Kestomar::kPlayLoop, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        k().playMode = Kestomar::kPlayLoop;
        k().statusText.clear();
        editor().dragTooltip(kMidiLoop, 20.0f, 0.0f);
        EXPECT_EQ(k().playMode.load(), Kestomar::kPlayLoop) << "while the drag is held";
        EXPECT_NE(k().statusText, kOffMessage);
        EXPECT_NE(k().statusText, kRefused);
        const std::string atStart = k().statusText;
        ASSERT_TRUE(ui.endDragOut(c.end));
        EXPECT_EQ(k().playMode.load(), c.mode);
        EXPECT_EQ(k().statusText, c.status != nullptr ? c.status : atStart);
    }
    ui.holdDragOut = false;
}

TEST_F(VariationsStrip, ANewPressDragsAgainWhenTheWindowsDragTookTheRelease) {
    // The real window's drag ends the press: no release reaches the editor.
    ControlHarness& ui = editor().ui();
    ui.draggedOut.clear();
    const Rect r = editor().rectOfTooltip(kMidiLoop);
    for (int press = 1; press <= 2; ++press) {
        ui.press(r.midX(), r.midY());
        ui.dragBy(r.midX(), r.midY(), 4.0f, 0.0f);
        EXPECT_EQ(ui.draggedOut.size(), std::size_t(press));
    }
    ui.release(r.midX(), r.midY());
}

TEST(VariationsStripStandalone, TheLoopsDragKeepsThePlayMode) {
    EditorHarness editor([] {
        EditorHarness::Options options;
        options.api = platform::ApiKind::Standalone;
        options.ownTempFolder = true;
        return options;
    }());
    Kestomar& k = editor.plugin();
    k.playMode = Kestomar::kPlayLoop;
    editor.ui().frame();
    editor.dragTooltip(kMidiLoop, 20.0f, 0.0f);
    EXPECT_EQ(editor.ui().draggedOut.size(), 1u);
    EXPECT_EQ(k.playMode.load(), Kestomar::kPlayLoop);
}

// The loop's audio is rendered while its drag runs. A render that fails ends the drag with the
// fallback to Export, unless the user cancelled the drag (Escape), which says nothing; a drag that
// ends without the file (cancelled here) gives its render up.
TEST(VariationsStripAudio, AFailedRenderFallsBackToExportAndAnEndedDragGivesItsRenderUp) {
    EditorHarness editor([] {
        EditorHarness::Options options;
        options.ownTempFolder = true;
        return options;
    }());
    Kestomar& k = editor.plugin();
    ControlHarness& ui = editor.ui();
    ui.holdDragOut = true;
    editor.ui().frame();
    // A folder where the WAV goes (the MIDI's name with the WAV's ending): the render cannot write.
    const std::shared_ptr<platform::FileInMaking> midi = k.PrepareLoopDragFile(true);
    ASSERT_TRUE(midi);
    const std::filesystem::path wav = std::filesystem::path(midi->path()).replace_extension(".wav");
    std::filesystem::create_directories(wav);
    std::shared_ptr<const platform::FileInMaking> failing;
    const struct {
        platform::DragEnd end;  // as the window ends it
        const char* status;
    } ends[] = {{platform::DragEnd::NotTaken, "Couldn't prepare the file. Try Export."},
                {platform::DragEnd::Cancelled, ""}};
    for (const auto& c : ends) {
        SCOPED_TRACE(c.status);
        k.statusText.clear();
        editor.dragTooltip(kAudioLoop, 20.0f, 0.0f);
        ASSERT_TRUE(ui.lastDraggedFile);
        failing = ui.lastDraggedFile;
        EXPECT_EQ(failing->path(), wav.string());
        using Progress = platform::FileInMaking::Progress;
        ASSERT_TRUE(kmtest::holdsWithin([&] { return failing->progress() != Progress::Making; }, 120.0));
        EXPECT_EQ(failing->progress(), Progress::Failed);
        EXPECT_EQ(k.statusText, "") << "said before the drag ended";
        ASSERT_TRUE(ui.endDragOut(c.end));
        EXPECT_EQ(k.statusText, c.status);
    }

    std::filesystem::remove(wav);
    editor.dragTooltip(kAudioLoop, 20.0f, 0.0f);
    const std::shared_ptr<const platform::FileInMaking> unneeded = ui.lastDraggedFile;
    ASSERT_NE(unneeded, failing);
    EXPECT_FALSE(unneeded->givenUp().load());
    ASSERT_TRUE(ui.endDragOut(platform::DragEnd::Cancelled));
    EXPECT_TRUE(unneeded->givenUp().load());
    ui.holdDragOut = false;
}

TEST(VariationsStripWithoutLoop, TheStripIsDimAndStill) {
    EditorHarness editor(EditorHarness::noLibrary());
    editor.ui().frame();
    for (const char* tip : {kDiceTip, kAudioLoop, kMidiLoop}) EXPECT_EQ(editor.regionWithTooltip(tip), -1) << tip;
    EXPECT_EQ(kmtest::colorOf(editor.last().findText("AUDIO")), kmui::colTextFaint);
    bool dimDashes = false;
    for (const DrawCall* c : editor.last().callsOf(DrawCall::Kind::FillRect))
        dimDashes |= c->rect == Rect(736, 664, 740, 665) && c->color == kmui::colBorder;
    EXPECT_TRUE(dimDashes);
}

}  // namespace
