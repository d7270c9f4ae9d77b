// The part rows: hits, marks and toggles from the draw list, and what a click, a drag or a
// double-click on a row does to the loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "generator/bars34.h"
#include "support/draw_list.h"
#include "support/probe_root.h"
#include "ui/palette.h"

namespace {

using kmtest::callsAt;
using platform::Color;
using platform::DrawCall;
using platform::Rect;

// Draws part rows in two ways and checks what they show and what they do. Drawing tests pass a
// handmade track to the row method with their own recorder, which gives exact cells and marks
// without the rest of the editor. Input tests stage the rows, or the whole editor, in the harness
// frame, click or drag at computed places and then read the project, the undo stack and the new
// regions. Both ways share the probe root's region list, whose order within a row is fixed: mute
// bar, name, sound, five buttons, the step cells, the level box.
constexpr float kRowsTop = 174.0f;
constexpr float kRowHeight = 38.0f;

// The loop view's rows, one under the other from the top of the rows area.
void stageRows(kmtest::ProbeRoot& r, platform::Graphics& g) {
    const km::Loop& shown = r.shownLoop();
    // The step count is held at 1 or more, so a loop without bars still gives a grid with a step
    // in it. The flag after the two edges turns paging on, which song mode does without: there the
    // whole loop shares the width.
    const km::GridLayout grid(std::max(shown.bars * shown.steps_per_bar, 1), shown.bars, shown.steps_per_bar,
                              shown.beat_steps, 376.0f, 896.0f, !r.plugin->project.song_mode, kRowHeight, r.barPage);
    float y = kRowsTop;
    // Only visible parts take up height, so a hidden part leaves no gap and the rows below it move
    // up by 38 px.
    for (std::size_t index : r.visibleParts()) {
        r.row(g, shown.tracks[index], y, -1, grid);
        y += kRowHeight;
    }
}

// One bar of 16 steps in beats of 4, spread over the 520 px between 376 and 896. Steps 0, 4, 8 and
// 12 begin a beat.
km::GridLayout oneBarGrid() { return km::GridLayout(16, 1, 16, 4, 376.0f, 896.0f, true, kRowHeight, 0); }

// The drawn cell is 26 px high, with 6 px free above and below it in the 38 px row. The tests look
// calls up by this rectangle, so it has to follow the row's own layout.
Rect cellRect(const km::GridLayout& grid, int step, float top) {
    const float left = grid.cellX(step);
    return {left, top + 6.0f, left + grid.cellWidth(), top + 32.0f};
}

// The defaults describe a plain hit: chance 100 draws no notch and a ratchet of 1 is a single hit
// without ticks.
km::Note hit(int step, int vel, int prob = 100, int ratchet = 1) {
    km::Note note(step, vel, false, 0.0f);
    note.prob = prob;
    note.ratchet = ratchet;
    return note;
}

class PartRows : public kmtest::FirstLoopEditorTest {
protected:
    void SetUp() override {
        FirstLoopEditorTest::SetUp();
        // Tool 0 is plain adding and removing; with another tool chosen, the step tooltips and
        // clicks mean something else.
        probe().stepTool = 0;
        probe().selectedPart = "kick";
    }
    // Draws one row straight into `g`, away from the editor's frame.
    void drawRow(const km::Track& part, float top, int playhead, const km::GridLayout& grid) {
        // A row adds to the regions and the draw list. Without clearing both, the fixed region
        // indices and the counts of calls at a place would include the row drawn before.
        probe().regions.clear();
        g.clear();
        probe().row(g, part, top, playhead, grid);
    }
    // Makes the rows the content of the editor's frame, so the frames drawn after later clicks and
    // drags show them again at the same places.
    void stage() {
        probe().stage = stageRows;
        harness().ui().frame();
    }
    // The row of the project's part `index` in the staged rows (every part visible).
    static float rowTop(std::size_t index) { return kRowsTop + kRowHeight * float(index); }
    // The part of the project with hits in bar 1 and an empty step there, neither touched by a fill.
    std::size_t editablePart(int& empty, int& filled) {
        const Kestomar& k = plugin();
        const int perBar = k.project.steps_per_bar;
        for (std::size_t i = 0; i < k.project.tracks.size(); ++i) {
            const km::Track& part = k.project.tracks[i];
            if (part.role == km::RoleKick || part.notes.empty()) continue;
            // Starting over for each part keeps an empty step of one part from being paired with a
            // hit of another.
            empty = filled = -1;
            for (int step = 0; step < perBar; ++step) {
                // On a step with a fill hit a click acts on the fill instead of the part's own
                // note, so such steps are of no use here.
                if (km::findFillHit(k.fillHits, part.id, step) != nullptr) continue;
                const bool has = km::noteAtStep(k.project, part.id, step) != nullptr;
                if (has && filled < 0) filled = step;
                if (!has && empty < 0) empty = step;
            }
            if (empty >= 0 && filled >= 0) return i;
        }
        ADD_FAILURE() << "no part to edit";
        return 0;
    }

    // A recorder of the fixture's own: rows drawn here leave the harness's last frame as it was.
    platform::RecordingGraphics g;
};

TEST_F(PartRows, HitsShowTheirVelocityAndAMutedPartIsGrey) {
    const km::GridLayout grid = oneBarGrid();
    km::Track kick;
    kick.id = "probe_kick";  // not in the project: no chance or roll marks
    kick.role = km::RoleKick;
    kick.notes = {hit(0, 1), hit(1, 99), hit(2, 100), hit(3, 127)};
    struct Step {
        int step, alpha;
        bool strip;
    };
    // The four velocities are the two ends and both sides of the accent limit: the light strip
    // begins at 100, not at 99. The alphas agree with 105 + 150 * velocity / 127 cut to a whole
    // number; for 99 that is 221.9, so 221.
    const Step steps[] = {{0, 106, false}, {1, 221, false}, {2, 223, true}, {3, 255, true}};
    const float T = 200.0f;
    for (const bool muted : {false, true}) {
        kick.mute = muted;
        // The playhead stands on step 3, which has a hit, so the same cell also shows the outline
        // and its absence when muted.
        drawRow(kick, T, 3, grid);
        const Color hits = muted ? Color::rgb(0x6e6e78) : Color::rgb(0xe5322d);
        for (const Step& s : steps) {
            const Rect cell = cellRect(grid, s.step, T);
            // Two fills in the same rectangle, and their order counts: the opaque background goes
            // first, so the translucent hit blends with it and a soft hit looks darker.
            const auto fills = callsAt(g, DrawCall::Kind::FillRoundRect, cell);
            ASSERT_EQ(fills.size(), 2u) << "step " << s.step;
            EXPECT_EQ(fills[0]->color, kmui::colBackground);
            EXPECT_EQ(fills[1]->color, hits.withAlpha(s.alpha)) << "step " << s.step << (muted ? " muted" : "");
            EXPECT_FLOAT_EQ(fills[1]->radius, 3.0f);
            const auto strip = callsAt(g, DrawCall::Kind::FillRect,
                                       Rect(cell.left + 2.0f, cell.top + 2.0f, cell.right - 2.0f, cell.top + 4.0f));
            // Muting takes the strip away even from loud hits, while the alpha by velocity stays
            // and only the base colour turns grey.
            ASSERT_EQ(strip.size(), s.strip && !muted ? 1u : 0u) << "step " << s.step;
            if (!strip.empty()) {
                EXPECT_EQ(strip[0]->color, Color::rgb(0xffffff, 110));
            }
        }
        // The playhead's outline on step 3, only while the part sounds.
        const Rect cell = cellRect(grid, 3, T);
        const auto outline = callsAt(g, DrawCall::Kind::StrokeRoundRect,
                                     Rect(cell.left - 1.0f, cell.top - 1.0f, cell.right + 1.0f, cell.bottom + 1.0f));
        ASSERT_EQ(outline.size(), muted ? 0u : 1u);
        if (!muted) {
            EXPECT_EQ(outline[0]->color, kmui::colText);
            EXPECT_FLOAT_EQ(outline[0]->thickness, 1.5f);
            EXPECT_FLOAT_EQ(outline[0]->radius, 3.5f);
        }
        // Empty steps: a beat's first step is lighter.
        EXPECT_EQ(callsAt(g, DrawCall::Kind::FillRoundRect, cellRect(grid, 4, T)).at(0)->color, kmui::colStepBeat);
        EXPECT_EQ(callsAt(g, DrawCall::Kind::FillRoundRect, cellRect(grid, 5, T)).at(0)->color, kmui::colStep);

        // The bar at the row's left edge takes the role's colour, or dark grey when muted. If
        // nothing is drawn there, at(0) throws and the test fails instead of reading past the end.
        EXPECT_EQ(callsAt(g, DrawCall::Kind::FillRoundRect, Rect(35, T + 8, 40, T + 30)).at(0)->color,
                  muted ? Color::rgb(0x3a3a42) : Color::rgb(0xe5322d));
        const DrawCall* name = g.findText("Kick");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->color, muted ? kmui::colTextDim : kmui::colText);
        EXPECT_EQ(name->rect, Rect(52, T, 214, T + 19));
        EXPECT_FLOAT_EQ(name->drawnSize, 14.0f * 1.14f);
        // The M toggle: amber with a dark letter when lit, outlined when not.
        const Rect m(308, T + 6, 334, T + 32);
        EXPECT_EQ(callsAt(g, DrawCall::Kind::FillRoundRect, m).at(0)->color, muted ? kmui::colAmber : kmui::colControl);
        EXPECT_EQ(callsAt(g, DrawCall::Kind::StrokeRoundRect, m.inset(0.5f)).size(), muted ? 0u : 1u);
        EXPECT_EQ(kmtest::colorOf(g.findText("M")), muted ? kmui::colBackground : kmui::colTextSecondary);
        // The level box is the last region a row adds. The step tooltip test leaves out the last
        // region for this reason.
        EXPECT_EQ(probe().regions.back().tooltip,
                  "Level in dB: drag up louder, down quieter (Shift: fine), double-click: back to the generated level");
    }
}

TEST_F(PartRows, ChanceNotchesRollTicksAndFillMarks) {
    Kestomar& k = plugin();
    const km::GridLayout grid = oneBarGrid();
    km::Track hat;
    hat.id = "probe_hat";
    hat.role = km::RoleClosedHat;
    hat.notes = {hit(0, 100, 50), hit(1, 100), hit(2, 90, 100, 3), hit(4, 100), hit(5, 80, 50), hit(8, 70, 50)};
    // Chance and roll marks are looked up in the project by the part's id, so the track has to be
    // added there although it is also handed straight to the row.
    k.project.tracks.push_back(hat);
    // The first flag says that the fill plays a hit on the step, the second that it took the place
    // of something there. Step 9, with only the second, is a step the fill emptied.
    k.fillHits = {{"probe_hat", 4, true, false}, {"probe_hat", 5, true, false}, {"probe_hat", 8, true, true},
                  {"probe_hat", 9, false, true}};
    km::FillEdit roll;
    roll.track = "probe_hat";
    roll.step = 4;
    roll.ratchet = 3;
    km::FillEdit off;
    off.track = "probe_hat";
    off.step = 8;
    off.off = true;
    k.project.fill_edits = {roll, off};
    const float T = 250.0f;
    drawRow(hat, T, -1, grid);

    const float w = grid.cellWidth();
    // The marks grow with the cell but stop at a width of 26: from there on the notch is 13 px and
    // the fill triangle 8.32 px.
    const float d = std::min(w, 26.0f);
    const float m = 0.32f * d;
    // Collects the triangles whose first two corners lie in the step's cell, with a little room
    // for rounding. Notch and fill triangle both land here, so a count of 1 also shows that the
    // other one is missing.
    const auto triangles = [&](int step) {
        const Rect cell = cellRect(grid, step, T);
        std::vector<const DrawCall*> found;
        for (const DrawCall* call : g.callsOf(DrawCall::Kind::FillTriangle))
            if (call->x[0] >= cell.left - 1e-3f && call->x[1] <= cell.right + 1e-3f && call->y[0] >= cell.top - 1e-3f &&
                call->y[1] <= cell.bottom + 1e-3f)
                found.push_back(call);
        return found;
    };
    const auto ticks = [&](int step, float lift) {
        const Rect cell = cellRect(grid, step, T);
        int count = 0;
        for (int j = 0; j < 3; ++j) {
            // The cell without its 2 px margins is split into three parts with a tick in the
            // middle of each. In a cell 28 px wide they would stand 6, 14 and 22 px from its left
            // edge.
            const float x = cell.left + 2.0f + (float(j) + 0.5f) * (w - 4.0f) / 3.0f;
            count += int(callsAt(g, DrawCall::Kind::FillRect,
                                 Rect(x - 0.5f, cell.bottom - 5.0f - lift, x + 0.5f, cell.bottom - 2.0f - lift))
                             .size());
        }
        return count;
    };

    // Chance 50: a top-right notch of half the cell (at most 26 wide); chance 100: none.
    const Rect c0 = cellRect(grid, 0, T);
    auto notch = triangles(0);
    // Exactly one triangle, since step 0 has no fill hit; its colour is the background's, which
    // makes the corner look cut off.
    ASSERT_EQ(notch.size(), 1u);
    EXPECT_EQ(notch[0]->color, kmui::colBackground);
    EXPECT_NEAR(notch[0]->x[0], c0.right - 0.5f * d, 1e-4f);
    EXPECT_NEAR(notch[0]->y[2], c0.top + 0.5f * d, 1e-4f);
    EXPECT_TRUE(triangles(1).empty());
    // A roll of 3: three ticks on the bottom.
    EXPECT_EQ(ticks(2, 0.0f), 3);
    // A fill hit whose edit rolls it: the white fill triangle, the ticks lifted above it.
    const auto fill = triangles(4);
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_EQ(fill[0]->color, Color::rgb(0xffffff, 200));
    EXPECT_NEAR(fill[0]->x[2] - fill[0]->x[0], m, 1e-4f);
    // The ticks move up by the triangle's size plus 1 px. On the bottom edge they would run into
    // it.
    EXPECT_EQ(ticks(4, m + 1.0f), 3);
    // A fill hit without an edit shows no chance of the part's own note there.
    ASSERT_EQ(triangles(5).size(), 1u);
    EXPECT_EQ(triangles(5)[0]->color, Color::rgb(0xffffff, 200));
    // A fill hit switched off: the dim outline, no triangle, and the part's own chance again.
    const Rect c8 = cellRect(grid, 8, T);
    // The outline is looked up 1 px inside the cell, unlike the playhead's, which lies 1 px
    // outside.
    ASSERT_EQ(callsAt(g, DrawCall::Kind::StrokeRoundRect, c8.inset(1.0f)).size(), 1u);
    EXPECT_EQ(callsAt(g, DrawCall::Kind::StrokeRoundRect, c8.inset(1.0f))[0]->color, kmui::colTextDim);
    ASSERT_EQ(triangles(8).size(), 1u);
    EXPECT_EQ(triangles(8)[0]->color, kmui::colBackground);
    // A fill that left the step empty: the dim triangle.
    ASSERT_EQ(triangles(9).size(), 1u);
    EXPECT_EQ(triangles(9)[0]->color, kmui::colTextDim);
}

TEST_F(PartRows, EachStepSaysWhatAClickDoes) {
    Kestomar& k = plugin();
    km::Track hat;
    hat.id = "probe_hat";
    hat.role = km::RoleClosedHat;
    hat.notes = {hit(1, 100), hit(2, 100), hit(3, 100), hit(6, 100)};
    k.project.tracks.push_back(hat);
    // Steps 0 to 3 and 5 cover the flag pairs with and without an edit. Step 2 has a note of the
    // part as well, but its second flag is false, so the tooltip speaks of a plain fill hit: the
    // flag decides, not the note.
    k.fillHits = {{"probe_hat", 0, false, true}, {"probe_hat", 1, true, true}, {"probe_hat", 2, true, false},
                  {"probe_hat", 3, true, true},  {"probe_hat", 5, true, false}};
    km::FillEdit off;
    off.track = "probe_hat";
    off.off = true;
    off.step = 3;
    k.project.fill_edits = {off};
    // The list already holds a copy of the first edit, so the same object can be changed to step 5
    // and added again.
    off.step = 5;
    k.project.fill_edits.push_back(off);
    // Indexed by step. Steps 4, 6 and 7 have no fill hit and show the ordinary texts for an empty
    // step and for a hit.
    const char* tips[] = {
        "The fill left this step out. Click to put back what was here",
        "Fill hit over your hit. Click: the fill hit goes, yours stays",
        "Fill hit. Click: remove only this hit. Alt-click: chance. Right-click: roll",
        "Your hit (the fill hit here is off). Click: remove your hit",
        "Click to add a hit",
        "Fill hit off. Click to bring it back",
        "Click: remove. Alt-click: chance. Right-click: roll",
        "Click to add a hit",
    };
    const auto stepTips = [&] {
        drawRow(hat, 300.0f, -1, oneBarGrid());
        // Mute bar, name, sound and five buttons come first, the level box last.
        std::vector<std::string> found;
        // Skips the 8 regions before the cells and the level box after them. Adding 1 to the
        // index, instead of taking 1 from the size, keeps the unsigned comparison right when the
        // list is empty.
        for (std::size_t i = 8; i + 1 < probe().regions.size(); ++i) found.push_back(probe().regions[i].tooltip);
        return found;
    };
    std::vector<std::string> found = stepTips();
    // Must hold before the indexing below, which would otherwise read past the end if a row had
    // fewer cells.
    ASSERT_EQ(found.size(), 16u);
    for (int step = 0; step < 8; ++step) EXPECT_EQ(found[std::size_t(step)], tips[step]) << "step " << step;
    // A chosen step tool says what it does everywhere, fill hits included.
    const char* tools[] = {"Click: 2 hits inside this step", "Click: 3 hits inside this step",
                           "Click: 4 hits inside this step", "Click: a chance for this hit"};
    // Tools 1 to 3 put 2 to 4 hits in a step and tool 4 sets a chance. Tool 0 has no fixed text,
    // hence the index tool - 1.
    for (int tool = 1; tool <= 4; ++tool) {
        probe().stepTool = tool;
        found = stepTips();
        EXPECT_TRUE(std::all_of(found.begin(), found.end(), [&](const std::string& t) { return t == tools[tool - 1]; }))
            << "tool " << tool;
    }
}

TEST_F(PartRows, AStepClickSendsTheToolAndARightOrAltClickARollOrAChance) {
    Kestomar& k = plugin();
    int empty = -1;
    int filled = -1;
    const std::size_t index = editablePart(empty, filled);
    const std::string id = k.project.tracks[index].id;
    stage();
    // Built from the rendered loop with the first page, as the staged rows are, so the clicks land
    // on the cells drawn. The steps picked lie in bar 1, which that page shows.
    const km::GridLayout grid(k.renderedLoop.bars * k.renderedLoop.steps_per_bar, k.renderedLoop.bars,
                              k.renderedLoop.steps_per_bar, k.renderedLoop.beat_steps, 376.0f, 896.0f, true, kRowHeight, 0);
    const auto clickStep = [&](int step, platform::MouseMod mod) {
        const Rect cell = cellRect(grid, step, rowTop(index));
        harness().ui().click(cell.midX(), cell.midY(), mod);
    };
    // Looks the note up afresh on each call, since a click may add or remove notes and leave an
    // older pointer invalid.
    const auto noteAt = [&](int step) { return km::noteAtStep(k.project, id, step); };

    probe().stepTool = 2;
    ASSERT_TRUE(probe().pageFollow);
    clickStep(empty, kmtest::ControlHarness::kLeft);
    ASSERT_NE(noteAt(empty), nullptr);
    // One click with tool 2 both adds the hit and makes it a roll of 3; it doesn't take a first
    // click to add and a second to roll.
    EXPECT_EQ(noteAt(empty)->ratchet, 3);
    EXPECT_FALSE(probe().pageFollow);  // the page stays where the user edits

    const int ratchet = noteAt(filled)->ratchet;
    clickStep(filled, kmtest::ControlHarness::kRight);  // a roll, whatever the tool
    EXPECT_NE(noteAt(filled)->ratchet, ratchet);
    const int prob = noteAt(filled)->prob;
    const platform::MouseMod altLeft{true, false, false, false, true};
    clickStep(filled, altLeft);  // a chance
    EXPECT_NE(noteAt(filled)->prob, prob);
    // Three clicks, three steps: adding the hit with its roll counts once, not twice.
    EXPECT_EQ(k.undoStack.size(), 3u);

    probe().stepTool = 0;
    // The step named empty has held a hit since the first click, so the plain tool now removes it.
    clickStep(empty, kmtest::ControlHarness::kLeft);  // remove
    EXPECT_EQ(noteAt(empty), nullptr);
}

TEST_F(PartRows, TheLevelBoxDragsInDecibelsAsOneUndoStep) {
    Kestomar& k = plugin();
    const std::string id = k.project.tracks.front().id;
    k.SetPartLevel(id, 100.0f, false);
    k.PublishRenderState();
    // Setting the level may have left entries; with an empty stack the count below is just the
    // number of drags.
    k.undoStack.clear();
    stage();
    const Rect box(906, rowTop(0) + 7, 962, rowTop(0) + 31);
    // Makes sure the box is where the drags will press, and that the level starts at 0 dB.
    ASSERT_EQ(kmtest::rectOf(harness().last().findText("0.0")), box);

    // 60 px up from 0 dB: +6 dB and no more, as one undo step that Undo reverses (decision D46).
    harness().ui().drag(box.midX(), box.midY(), 0.0f, -60.0f, 6);
    // The box moves 0.1 dB a pixel, so 60 px reach the limit of +6 dB exactly: 100 * 10^(6 / 20) =
    // 199.526 %. The next 30 px can't raise it further.
    EXPECT_NEAR(km::findTrack(k.project, id)->gain_pct, 199.526f, 1e-3f);
    harness().ui().drag(box.midX(), box.midY(), 0.0f, -30.0f, 3);
    EXPECT_NEAR(km::findTrack(k.project, id)->gain_pct, 199.526f, 1e-3f);
    EXPECT_NE(harness().last().findText("6.0"), nullptr);
    // The second drag counts as a step of its own although the level ended where it began, so it
    // takes two Undos to get back to 100 %.
    EXPECT_EQ(k.undoStack.size(), 2u);
    k.Undo();
    k.Undo();
    EXPECT_FLOAT_EQ(km::findTrack(k.project, id)->gain_pct, 100.0f);

    // With Shift a tenth as far: 60 px give +0.6 dB.
    harness().ui().drag(box.midX(), box.midY(), 0.0f, -60.0f, 6, kmtest::ControlHarness::kShiftLeft);
    // 100 % is 0 dB, so the level is turned back into decibels before comparing; +0.6 dB is about
    // 107.2 %.
    EXPECT_NEAR(20.0f * std::log10(km::findTrack(k.project, id)->gain_pct / 100.0f), 0.6f, 1e-4f);
    EXPECT_NE(harness().last().findText("0.6"), nullptr);

    // A press without moving selects the part; a double-click goes back to the generated level.
    probe().selectedPart.clear();
    harness().ui().click(box.midX(), box.midY());
    EXPECT_EQ(probe().selectedPart, id);
    const std::size_t undo = k.undoStack.size();
    harness().ui().doubleClick(box.midX(), box.midY());
    EXPECT_EQ(k.undoStack.size(), undo + 1);

    // Almost silent reads "-inf".
    k.SetPartLevel(id, 0.04f, false);
    // 0.04 % is about -68 dB, not zero, yet it reads as silence. The level was set without the
    // mouse, so a frame has to be drawn before the text can change.
    harness().ui().frame();
    EXPECT_NE(harness().last().findText("-inf"), nullptr);
}

TEST_F(PartRows, ANameClickAuditionsOnlyWhileNothingPlaysAndAMissingSoundIsAmber) {
    Kestomar& k = plugin();
    // A reference into the project's track list, read again further down; adding or removing a
    // part in between could leave it dangling. The id is copied.
    const km::Track& first = k.project.tracks.front();
    const std::string id = first.id;
    stage();
    const Rect name(48, rowTop(0), 214, rowTop(0) + 20);
    // Region 0 is the mute bar, 1 the name and 2 the sound of the first row.
    ASSERT_EQ(probe().regions[1].tooltip, "Click to listen to this part's sound");
    probe().selectedPart.clear();
    const int previews = k.previewCounter.load();
    harness().ui().click(name.midX(), name.midY());
    EXPECT_EQ(probe().selectedPart, id);
    EXPECT_EQ(k.previewCounter.load(), previews + 1);

    // The plugin's own playback and a playing host are tried one at a time, each flag being
    // lowered again, so either alone must stop the audition.
    for (const bool host : {false, true}) {
        (host ? k.followingHost : k.ownPlay) = true;
        harness().ui().frame();
        EXPECT_EQ(probe().regions[1].tooltip, "Select this part");
        EXPECT_EQ(probe().regions[2].tooltip, "Select this part");
        probe().selectedPart.clear();
        harness().ui().click(name.midX(), name.midY());
        EXPECT_EQ(probe().selectedPart, id);
        // The count stays at the one preview from before, while the check above shows that the
        // click still selects the part.
        EXPECT_EQ(k.previewCounter.load(), previews + 1) << (host ? "host plays" : "plays");
        (host ? k.followingHost : k.ownPlay) = false;
    }

    // A sound the library lacks: amber, with its own tooltip.
    const std::string sample = first.sample;
    ASSERT_EQ(kmtest::colorOf(harness().last().findText(kmui::displaySoundName(sample))), kmui::colTextSecondary);
    k.project.tracks.front().sample = "lib3:not_in_any_library";
    // The rows may be drawn from the rendered copy or from the project, so both get the unknown
    // sound.
    k.renderedLoop.tracks.front().sample = "lib3:not_in_any_library";
    harness().ui().frame();
    // The name shown is made from the id: the part before the colon goes, underscores become
    // spaces and the first letter a capital.
    EXPECT_EQ(kmtest::colorOf(harness().last().findText("Not in any library")), kmui::colAmber);
    EXPECT_EQ(probe().regions[2].tooltip, "Not in this library: choose its library folder or pick another sound");
}

TEST_F(PartRows, ThePageOfAFourBarLoopAndSongModeDrawTheirCells) {
    km::Track part;
    part.id = "probe";
    // A hit on every fourth step up to 128 covers both grids; the loop of 64 steps uses only the
    // first half of them.
    for (int step = 0; step < 128; step += 4) part.notes.push_back(hit(step, 100));
    struct Case {
        const char* what;
        km::GridLayout grid;
        int first, count;
    };
    // With paging, two bars are shown at a time, so page 1 of four bars of 16 begins at step 32
    // and has 32 cells. Song mode puts all 128 in the same 520 px, about 4 px a step.
    const Case cases[] = {
        {"bars 3-4 of four bars of 16", km::GridLayout(64, 4, 16, 4, 376.0f, 896.0f, true, kRowHeight, 1), 32, 32},
        {"song mode, four bars of 32", km::GridLayout(128, 4, 32, 4, 376.0f, 896.0f, false, kRowHeight, 0), 0, 128},
    };
    for (const Case& c : cases) {
        drawRow(part, kRowsTop, -1, c.grid);
        // Mute bar, name, sound, five buttons, the cells, the level box.
        ASSERT_EQ(probe().regions.size(), std::size_t(8 + c.count + 1)) << c.what;
        EXPECT_FLOAT_EQ(probe().regions[8].rect.left, 376.0f) << c.what;
        EXPECT_NEAR(probe().regions[std::size_t(8 + c.count - 1)].rect.right, 896.0f, 1e-3f) << c.what;
        // Two fills mean background and hit, so the page's first cell shows its own note and not
        // just an empty step.
        EXPECT_EQ(callsAt(g, DrawCall::Kind::FillRoundRect, cellRect(c.grid, c.first, kRowsTop)).size(), 2u) << c.what;
    }
}

TEST_F(PartRows, TwoPartsOfOneRoleAreNumberedAlsoInTheRenderedLoop) {
    Kestomar& k = plugin();
    ASSERT_TRUE(k.AddPart(km::RoleSnare));
    ASSERT_TRUE(k.AddPart(km::RoleSnare));
    // The staged rows use one index for both loops, so the rendered copy must have gained the new
    // parts too.
    ASSERT_EQ(k.renderedLoop.tracks.size(), k.project.tracks.size());
    stage();
    EXPECT_NE(harness().last().findText("Snare"), nullptr);
    EXPECT_NE(harness().last().findText("Snare 2"), nullptr);
    // The locks and the dice of a part whose sound is locked.
    const std::string id = k.project.tracks.front().id;
    k.ToggleSoundLock(id);
    harness().ui().frame();
    // The lock is found through two tooltips: one on the control that would change the sound, one
    // on the lock button itself.
    EXPECT_GE(harness().regionWithTooltip("Sound locked: unlock it to change the sound"), 0);
    EXPECT_GE(harness().regionWithTooltip("Sound locked: kept when you make a new variation"), 0);
    const std::string sample = km::findTrack(k.project, id)->sample;
    // Clicking the locked control must leave the sample as it was read just before.
    harness().clickTooltip("Sound locked: unlock it to change the sound");
    EXPECT_EQ(km::findTrack(k.project, id)->sample, sample);
}

// The row's buttons in the whole editor's frame: each click flips its own field of its own part
// and nothing else, the button's tooltip follows, and a second click flips it back.
TEST_F(PartRows, EachRowButtonTogglesItsOwnFieldOfItsOwnPart) {
    Kestomar& k = plugin();
    // The defaulted comparison covers all four fields, so a click that also changes a second flag
    // is noticed.
    struct Flags {
        bool mute, solo, lockMidi, lockSample;
        bool operator==(const Flags&) const = default;
    };
    // Takes the flags of every part, not only the clicked one, so a click that reaches the wrong
    // row shows up as a difference.
    const auto flags = [&] {
        std::vector<Flags> all;
        for (const km::Track& part : k.project.tracks) all.push_back({part.mute, part.solo, part.lock_midi, part.lock_sample});
        return all;
    };
    struct Case {
        const char* what;
        const char* offTip;
        const char* onTip;
        bool Flags::*field;
    };
    // The mute bar and M change the same field, but their tooltips differ in both states, which
    // keeps the two buttons apart in the search.
    const Case cases[] = {
        {"mute bar", "Click to mute this part", "Muted: click to hear this part", &Flags::mute},
        {"M", "Mute this part", "Muted: click to hear it again", &Flags::mute},
        {"S", "Solo: hear only this part", "Solo on: click to hear all parts", &Flags::solo},
        {"rhythm lock", "Lock the rhythm (MIDI)", "Rhythm locked: kept when you make a new variation", &Flags::lockMidi},
        {"sound lock", "Lock the sound (sample)", "Sound locked: kept when you make a new variation", &Flags::lockSample},
    };
    harness().frame();
    const std::vector<std::size_t> rows = probe().visibleParts();
    ASSERT_GE(rows.size(), 2u);
    const std::size_t index = rows[1];  // the second row: a fault that takes another row shows
    const std::string id = k.project.tracks[index].id;
    // The button of the second row: the second region with either of its tooltips.
    const auto button = [&](const Case& c) -> std::optional<Rect> {
        // The counter goes up only for regions that match, because && stops early; the second
        // match is the second row. Accepting either tooltip keeps the count right whatever state
        // the first row is in.
        int seen = 0;
        for (const kmui::Root::HitRegion& region : probe().regions)
            if ((region.tooltip == c.offTip || region.tooltip == c.onTip) && seen++ == 1) return region.rect;
        return std::nullopt;
    };
    // Goes through the hit test instead of the region's own entry, so it tells what the pointer
    // would really meet there; a miss gives an empty text.
    const auto tooltipAt = [&](const Rect& r) {
        const int hit = probe().hitTest(r.midX(), r.midY());
        return hit < 0 ? std::string() : probe().regions[std::size_t(hit)].tooltip;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Flags> before = flags();
        for (const bool on : {true, false}) {
            // Looked up again before each click, since the frame drawn after the click before has
            // built new regions.
            const std::optional<Rect> r = button(c);
            ASSERT_TRUE(r.has_value());
            harness().ui().click(r->midX(), r->midY());
            std::vector<Flags> expected = before;
            // Flips the value found at the start instead of assuming it was off, so a part that
            // begins muted or locked works too. The second click expects the start state
            // unchanged.
            if (on) expected[index].*c.field = !(before[index].*c.field);
            EXPECT_TRUE(flags() == expected) << (on ? "first click" : "second click");
            EXPECT_EQ(tooltipAt(*r), (expected[index].*c.field) ? c.onTip : c.offTip);
        }
        ASSERT_NE(km::findTrack(k.project, id), nullptr);
    }
}

}  // namespace
