// The root's mouse input on probe regions of a test's own, pushed over the frame: which region a
// press hits, when clicks run, what a drag commits on release (one undo step), the wheel, hover.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "library/loop_kit_job.h"
#include "support/probe_root.h"
#include "support/temp_dir.h"

namespace {

using kmtest::ControlHarness;
using kmtest::EditorHarness;
using kmtest::ProbeRoot;
using platform::Rect;

// An editor whose frame ends with probe regions, on an instrument without a library (quick to
// make).
class RootInput : public ::testing::Test {
protected:
    // ProbeRoot::options works on the probe member, and the tests read the root through that
    // pointer once the editor is built.
    RootInput() : editor(ProbeRoot::options(probe, EditorHarness::noLibrary())) {}

    Kestomar& plugin() { return editor.plugin(); }
    ControlHarness& ui() { return editor.ui(); }
    // Sets the regions every frame pushes from now on, and draws a frame with them.
    void probes(std::function<void(ProbeRoot&)> push) {
        // Stored, not run once: later frames call it again, so whatever it captures by reference
        // must still be alive when they draw.
        probe->probes = std::move(push);
        ui().frame();
    }

    // Declared before the editor because members are initialised in this order. The other way
    // round, this null would overwrite the pointer that building the editor filled in.
    ProbeRoot* probe = nullptr;
    EditorHarness editor;
};

// Commits need a loop: the suite shares one instrument with its first loop.
class RootCommits : public kmtest::LoopEditorTest {
protected:
    ControlHarness& ui() { return harness().ui(); }
    void probes(std::function<void(ProbeRoot&)> push) {
        // Replaces the regions of the test before, as the suite shares one root.
        probe().probes = std::move(push);
        ui().frame();
    }
};

// The point (200, 175) lies in both rectangles and (120, 120) in the first alone, so the pair
// shows that the later region wins where they overlap and that the earlier one still works
// elsewhere.
TEST_F(RootInput, TheLaterOfTwoOverlappingRegionsGetsClickHoverAndDoubleClick) {
    std::vector<std::string> ran;
    probes([&ran](ProbeRoot& r) {
        r.regions.push_back({Rect(100, 100, 300, 200), [&ran] { ran.push_back("under"); }, {}, "under",
                             [&ran] { ran.push_back("under twice"); }});
        r.regions.push_back({Rect(150, 150, 250, 250), [&ran] { ran.push_back("over"); }, {}, "over",
                             [&ran] { ran.push_back("over twice"); }});
    });
    ui().click(200, 175);
    ui().click(120, 120);
    EXPECT_EQ(ran, (std::vector<std::string>{"over", "under"}));
    ran.clear();
    // Sent straight to the control, without the click that the harness's doubleClick makes first;
    // that click would add an "over" to the list.
    ui().control().onMouseDoubleClick(200, 175, ControlHarness::kLeft);
    EXPECT_EQ(ran, (std::vector<std::string>{"over twice"}));
    ui().hover(200, 175);
    EXPECT_EQ(probe->regions[std::size_t(probe->hoverIndex)].tooltip, "over");
    // Edges: left and top inside, right and bottom outside.
    const auto tipAt = [this](float x, float y) {
        const int hit = probe->hitTest(x, y);
        return hit < 0 ? std::string("none") : probe->regions[std::size_t(hit)].tooltip;
    };
    // The top left corner of the later region, which is also well inside the earlier one.
    EXPECT_EQ(tipAt(150, 150), "over");
    // x 250 is the right edge of "over", and y 240 is below the bottom of "under" at 200, so
    // neither region has the point.
    EXPECT_EQ(tipAt(250, 240), "none");
    EXPECT_EQ(tipAt(299.9f, 199.9f), "under");
}

TEST_F(RootInput, AnAllZeroRegionIsNeverHit) {
    int clicks = 0;
    // Left and top count as inside but right and bottom do not, so a rectangle from 0 to 0 holds
    // no point, not even its own corner.
    probes([&clicks](ProbeRoot& r) { r.regions.push_back({Rect(), [&clicks] { ++clicks; }, {}, "zero", {}}); });
    ui().click(0, 0);
    EXPECT_EQ(probe->hitTest(0, 0), -1);
    EXPECT_EQ(clicks, 0);
}

TEST_F(RootInput, ADoubleClickOnARegionWithoutOneIsAPress) {
    int clicks = 0;
    // The last, empty member is the double-click action. With none to run, the second press falls
    // back to the click action, which makes two clicks.
    probes([&clicks](ProbeRoot& r) { r.regions.push_back({Rect(10, 10, 60, 60), [&clicks] { ++clicks; }, {}, "", {}}); });
    ui().doubleClick(30, 30);  // a click, then the second press as a double-click
    EXPECT_EQ(clicks, 2);
}

// An ENERGY-like slider: the drag records a pending value, the release commits it.
void pushEnergySlider(ProbeRoot& r, int& clicks) {
    // The callbacks keep references to the root and to the caller's counter, so both must outlive
    // the frames that use this region.
    r.regions.push_back({Rect(400, 556, 600, 586), [&clicks] { ++clicks; },
                         [&r](float dy) {
                             // The first move of a drag starts from the project's energy; later
                             // moves build on the pending value, since the project itself does not
                             // change until the release.
                             if (r.pendingSlider != 1) {
                                 r.pendingSlider = 1;
                                 r.pendingSliderValue = float(r.plugin->project.energy);
                             }
                             // Upward moves have a negative dy, so subtracting raises the value.
                             // From 50, four moves of -5 give 55, 60, 65 and 70.
                             r.pendingSliderValue = std::clamp(r.pendingSliderValue - dy, 0.0f, 100.0f);
                         },
                         "Energy", {}});
}

TEST_F(RootInput, ASliderPressedAndReleasedRunsItsClickAndCommitsNothing) {
    int clicks = 0;
    probes([&clicks](ProbeRoot& r) { pushEnergySlider(r, clicks); });
    const std::size_t undo = plugin().undoStack.size();
    const int energy = plugin().project.energy;
    // Pressed and released at one point, so no move reaches the drag callback and no pending value
    // exists for the release to commit.
    ui().press(500, 570);
    EXPECT_EQ(clicks, 0);  // a slider's click waits for the release
    ui().release(500, 570);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(plugin().undoStack.size(), undo);
    EXPECT_EQ(plugin().project.energy, energy);
}

TEST_F(RootCommits, ADragCommitsOneUndoStepAndShiftIsTenTimesFiner) {
    int clicks = 0;
    probes([&clicks](ProbeRoot& r) { pushEnergySlider(r, clicks); });
    Kestomar& k = plugin();
    // A known start, since the shared instrument may hold another test's value. It is set before
    // the undo stack is measured, so it does not count as a step of the drag.
    k.SetEnergy(50, true);
    ui().frame();  // the header's undo button takes its place before the slider
    const std::size_t undo = k.undoStack.size();

    ui().drag(500, 570, 0, -20, 4);  // 20 px up
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(k.project.energy, 70);
    EXPECT_EQ(k.undoStack.size(), undo + 1);
    k.Undo();
    EXPECT_EQ(k.project.energy, 50);
    ui().frame();

    // Each of the four moves is -20 / 4 * 0.1 = -0.5, so the energy goes from 50 to 52. The 30 px
    // sideways do not matter to this slider.
    ui().drag(500, 570, 30, -20, 4, ControlHarness::kShiftLeft);  // 2 finer
    EXPECT_EQ(k.project.energy, 52);
    // Holds the last move alone, not the sum of the drag: 30 / 4 * 0.1 = 0.75.
    EXPECT_FLOAT_EQ(probe().dragDX, 30.0f / 4.0f * 0.1f);
    EXPECT_EQ(probe().pendingSlider, 0);  // the release clears it
}

TEST_F(RootInput, AClickOnADragOutHandleSaysWhereToDragIt) {
    probes([](ProbeRoot& r) {
        // The size before the push is the index this region is about to get. It is taken anew in
        // each frame, as it depends on what the frame pushed before it.
        const int index = int(r.regions.size());
        r.regions.push_back({Rect(900, 700, 960, 740), [&r, index] { r.dragOutRegion = index; },
                             [&r](float) { r.dragOutStarted = true; }, "Drag the loop into your DAW", {}});
    });
    // A click makes no move, so the drag callback never sets dragOutStarted. After the idle step
    // the root shows the hint and has put dragOutRegion back to -1.
    editor.clickTooltip("Drag the loop into your DAW");
    editor.idle();
    EXPECT_EQ(probe->statusToast, "Drag it onto a track in your DAW");
    EXPECT_EQ(probe->dragOutRegion, -1);
}

TEST_F(RootCommits, TheOrloAmountDraggedFrom30To60LeavesOneUndoEntryThatRestores30) {
    Kestomar& k = plugin();
    k.SetOrloAmount(30.0f, true);
    probes([](ProbeRoot& r) {
        r.regions.push_back({Rect(1000, 300, 1200, 330), {},
                             [&r](float dy) {
                                 // Live, as the master panel's amount: applied while dragging.
                                 Kestomar& k = *r.plugin;
                                 // Reads the project at the first move only; from then on the
                                 // pending value carries the sum, clamped to 0 to 100.
                                 if (r.pendingSlider != 8) {
                                     r.pendingSlider = 8;
                                     r.pendingSliderValue = float(k.project.orlo_amount);
                                 }
                                 r.pendingSliderValue = std::clamp(r.pendingSliderValue - dy, 0.0f, 100.0f);
                                 // Six moves of -5 take the amount from 30 to 60 and change the
                                 // project each time, yet the stack may grow by one only. The undo
                                 // has to bring back 30, not the 55 that stood before the last
                                 // move.
                                 k.SetOrloAmount(r.pendingSliderValue, false);
                             },
                             "ORLO", {}});
    });
    const std::size_t undo = k.undoStack.size();
    harness().dragTooltip("ORLO", 0, -30, 6);
    EXPECT_EQ(k.project.orlo_amount, 60);
    EXPECT_EQ(k.undoStack.size(), undo + 1);
    k.Undo();
    EXPECT_EQ(k.project.orlo_amount, 30);
}

TEST_F(RootCommits, UndoAfterALiveLevelOrPanDragRestoresTheValueBeforeIt) {
    Kestomar& k = plugin();
    const std::string id = k.project.tracks.front().id;
    k.SetPartLevel(id, 80.0f, true);
    // A copy, not a reference: the drags below change the track itself, and the undo checks need
    // its old pan and mark.
    const km::Track before = *km::findTrack(k.project, id);
    probes([id](ProbeRoot& r) {
        r.regions.push_back({Rect(100, 300, 140, 500), {},
                             [&r, id](float dy) {
                                 Kestomar& k = *r.plugin;
                                 r.pendingLevelPart = id;
                                 // The level is read back from the track, where the move before
                                 // has already put it, so the moves add up: 80, 85, 90, 95, 100.
                                 // The track is looked up by id each time, so no pointer is kept
                                 // across edits.
                                 r.pendingLevel = km::findTrack(k.project, id)->gain_pct - dy;
                                 k.SetPartLevel(id, r.pendingLevel, false);
                             },
                             "Level", {}});
        r.regions.push_back({Rect(100, 520, 140, 540), {},
                             [&r, id](float) {
                                 Kestomar& k = *r.plugin;
                                 r.pendingPanPart = id;
                                 // Adds 0.1 per move whatever the distance, so the three moves of
                                 // the drag below make 0.3.
                                 r.pendingPan = km::findTrack(k.project, id)->pan + 0.1f;
                                 k.SetPartPan(id, r.pendingPan, false);
                             },
                             "Pan", {}});
    });
    const std::size_t undo = k.undoStack.size();
    harness().dragTooltip("Level", 0, -20, 4);
    EXPECT_FLOAT_EQ(km::findTrack(k.project, id)->gain_pct, 100.0f);
    harness().dragTooltip("Pan", 10, 0, 3);
    EXPECT_NEAR(km::findTrack(k.project, id)->pan, before.pan + 0.3f, 1e-5f);
    EXPECT_EQ(k.undoStack.size(), undo + 2);

    // The last drag is undone first: the pan goes back here, the level with the second undo.
    k.Undo();
    EXPECT_NEAR(km::findTrack(k.project, id)->pan, before.pan, 1e-6f);
    EXPECT_EQ(km::findTrack(k.project, id)->pan_user, before.pan_user);  // the user-set mark too
    k.Undo();
    EXPECT_FLOAT_EQ(km::findTrack(k.project, id)->gain_pct, 80.0f);
}

TEST_F(RootInput, APressWhoseRegionMovedOrVanishedRunsNoOtherControl) {
    enum class Layout { first, moved, gone };
    Layout layout = Layout::first;
    int firstRan = 0, otherRan = 0;
    probes([&](ProbeRoot& r) {
        if (layout == Layout::gone) return;
        // The moved rectangle starts at y 140, below both the press at 115 and the release at 125.
        // It keeps the same tooltip, so the name alone cannot show that the control is another
        // one.
        const Rect where = layout == Layout::first ? Rect(100, 100, 200, 130) : Rect(100, 140, 200, 170);
        int& counter = layout == Layout::first ? firstRan : otherRan;
        r.regions.push_back({where, [&counter] { ++counter; }, [&counter](float) { ++counter; }, "slider", {}});
    });
    for (const Layout after : {Layout::moved, Layout::gone}) {
        // Each round starts from the first layout again, so that the press finds its slider. The
        // counters are not reset: they must stay 0 through both rounds.
        layout = Layout::first;
        ui().frame();
        ui().press(150, 115);
        layout = after;  // an overlay or a new row rebuilt the regions meanwhile
        ui().frame();
        ui().dragBy(150, 115, 0, 10);
        ui().release(150, 125);
        EXPECT_EQ(firstRan, 0);
        EXPECT_EQ(otherRan, 0);
        EXPECT_FALSE(probe->dragged);
    }
}

TEST_F(RootInput, TheWheelScrollsTheRowsAndStopsAtBothEnds) {
    probes([](ProbeRoot& r) {
        r.rowsRect = Rect(24, 176, 966, 552);
        // The rows' window is 552 - 176 = 376 high, so 100 more of content allows a scroll of 100
        // at most.
        r.rowsContentHeight = 376.0f + 100.0f;
    });
    const int frames = editor.framesDrawn();
    ui().wheel(1000, 300, -3.0f);  // outside the rows: nothing, not even a frame
    EXPECT_FLOAT_EQ(probe->rowsScroll, 0.0f);
    EXPECT_EQ(editor.framesDrawn(), frames);
    // Straight to the handler: the next frame clamps the scroll to the loop view's own rows again.
    const auto wheel = [this](float notches) { probe->OnWheelAt(500, 300, {}, notches); };
    wheel(1.0f);  // towards the top: already there
    EXPECT_FLOAT_EQ(probe->rowsScroll, 0.0f);
    wheel(-2.0f);
    EXPECT_FLOAT_EQ(probe->rowsScroll, 60.0f);
    // Two notches made 60, so ten more ask for far more than the 40 that are left, and the scroll
    // stops at the end.
    wheel(-10.0f);
    EXPECT_FLOAT_EQ(probe->rowsScroll, 100.0f);  // the end of the content
    wheel(10.0f);
    EXPECT_FLOAT_EQ(probe->rowsScroll, 0.0f);
}

TEST_F(RootInput, TheWheelScrollsAShownLoopKitOrImportListAnywhere) {
    Kestomar& k = plugin();
    k.loopKitState = km::LoopKitReady;
    k.loopKitResult.sounds.resize(30);  // the panel keeps the offset within its list
    probe->kitScroll = 50.0f;
    // One notch moves the list by 34: 50 goes to 16, the next would go below 0 and stops there,
    // and two the other way give 68. The point (5, 5) is outside the rows, which does not matter
    // while the panel shows.
    ui().wheel(5, 5, 1.0f);
    EXPECT_FLOAT_EQ(probe->kitScroll, 16.0f);
    ui().wheel(5, 5, 1.0f);
    EXPECT_FLOAT_EQ(probe->kitScroll, 0.0f);
    ui().wheel(5, 5, -2.0f);
    EXPECT_FLOAT_EQ(probe->kitScroll, 68.0f);
    k.loopKitState = km::LoopKitIdle;
    k.loopKitResult.sounds.clear();
}

TEST_F(RootInput, HoverRedrawsOnlyWhenTheRegionUnderTheMouseChanges) {
    probes([](ProbeRoot& r) { r.regions.push_back({Rect(10, 10, 110, 60), [] {}, {}, "tip", {}}); });
    ui().hover(20, 20);
    // Counted after the mouse has entered the region, so the frame for entering it is not part of
    // the comparison.
    const int frames = editor.framesDrawn();
    ui().hover(30, 30);
    ui().hover(40, 50);
    EXPECT_EQ(editor.framesDrawn(), frames);
    ui().hover(500, 500);
    EXPECT_EQ(editor.framesDrawn(), frames + 1);
    EXPECT_EQ(probe->hoverIndex, -1);
    // Back onto the region first, so that leaving the editor has a hover to clear.
    ui().hover(20, 20);
    ui().leave();
    EXPECT_EQ(probe->hoverIndex, -1);
    // The frame after a hover draws the control in its hover look.
    ui().hover(20, 20);
    EXPECT_TRUE(probe->isHovered(Rect(10, 10, 110, 60)));
}

TEST_F(RootInput, APendingScreenshotIsTakenByTheNextFrameAndWritesNothingYet) {
    kmtest::TempDir folder("km_snapshot");
    const std::string path = (folder / "01-main.png").string();
    probe->snapshotPath = path;
    const int counted = probe->frameCounter;
    // This frame goes to a recording, not to pixels. The path is cleared all the same, so the
    // request does not stay pending for later frames.
    platform::RecordingGraphics& drawn = ui().frame();
    EXPECT_FALSE(drawn.calls().empty());  // the frame draws as always
    EXPECT_EQ(probe->frameCounter, counted + 1);
    EXPECT_TRUE(probe->snapshotPath.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
