// The bar overview from the draw list, and what the tool row's controls do: pages, Follow,
// Copy 1-2, the bars 3-4 link with its menu, and the fill menu of a bar.
#include <gtest/gtest.h>

#include <cmath>

#include "arrange/bar_fills.h"
#include "generator/bars34.h"
#include "support/draw_list.h"
#include "support/probe_root.h"
#include "ui/palette.h"

namespace {

using kmtest::callsAt;
using platform::Color;
using platform::DrawCall;
using platform::Rect;

// Left, top, right and bottom: 338 px wide and 20 px high. The expected positions below are worked
// out from these numbers and the box width.
const Rect kOverview(24, 152, 362, 172);
constexpr float kBoxWidth = 81.5f;  // (338 - 3 x 4) / 4

// The box of a bar counted from 0. Boxes repeat every 85.5 px, the width plus a gap of 4, so bar 1
// runs from 109.5 to 191 and bar 3 ends at 362, exactly the right edge.
Rect overviewBox(int bar) {
    const float left = kOverview.left + float(bar) * (kBoxWidth + 4.0f);
    return {left, kOverview.top, left + kBoxWidth, kOverview.bottom};
}

// A grid of 64 steps, four bars of 16, of which page 0 shows bars 1-2 and page 1 bars 3-4.
km::GridLayout fourBarGrid(int page) { return km::GridLayout(64, 4, 16, 4, 376.0f, 896.0f, true, 38.0f, page); }

class BarOverview : public kmtest::FirstLoopEditorTest {
protected:
    // The playhead test moves the play position; putting it back to -1 keeps that position from
    // staying behind in the plugin.
    void TearDown() override { plugin().playPosition = -1.0; }

    // The shown loop: four bars of 16 steps, `parts` parts with a hit on the first step of each
    // bar (velocity 127) and one of velocity 1 on step 4. With `own34` the project is a two-bar
    // pattern whose bars 3-4 have notes of their own.
    void showFourBars(int parts, bool own34) {
        Kestomar& k = plugin();
        km::Loop loop = k.project;
        loop.bars = 4;
        loop.steps_per_bar = 16;
        loop.beat_steps = 4;
        loop.length_bars = 0;
        loop.bars34 = 0;
        // Tracks beyond those already there are copies of the project's first one, so the project
        // must have at least one. The model is taken from k.project and not from the copy being
        // resized, whose elements may move.
        loop.tracks.resize(std::size_t(parts), k.project.tracks.front());
        for (int p = 0; p < parts; ++p) {
            km::Track& part = loop.tracks[std::size_t(p)];
            part.id = "part" + std::to_string(p);
            part.mute = false;
            part.notes = {km::Note(0, 127, false, 0.0f), km::Note(4, 1, false, 0.0f), km::Note(16, 127, false, 0.0f),
                          km::Note(32, 127, false, 0.0f), km::Note(48, 127, false, 0.0f)};
        }
        // The rendered loop and the project get the same content, so the overview finds the same
        // parts in either.
        k.renderedLoop = loop;
        k.project = loop;
        // Only the project turns into a two-bar pattern played over four bars; the rendered loop
        // keeps its four written bars.
        if (own34) {
            k.project.bars = 2;
            k.project.length_bars = 4;
            k.project.bars34 = 1;
            // Makes sure the project really has a separate start for bars 3-4. A fatal failure
            // here leaves only this helper, and the calling test goes on.
            ASSERT_GT(km::bars34Start(k.project), 0);
        }
    }
    // Regions and recorded calls are cleared first, since the tests count calls, and leftovers of
    // an earlier drawing would be counted with them.
    void draw(int page) {
        probe().regions.clear();
        g.clear();
        probe().overview(g, kOverview, fourBarGrid(page));
    }
    // The 2 px margin still takes in the dots of ten parts: the first line's dots begin 2.7 px
    // below the top of the box, and the last line's end 17.3 px below it, inside the limit of 18.
    std::vector<const DrawCall*> dotsIn(const Rect& box) {
        return kmtest::callsInside(g, DrawCall::Kind::FillRect, box.inset(2.0f));
    }

    platform::RecordingGraphics g;
};

TEST_F(BarOverview, BoxesDotsAndThePlayheadOfTenParts) {
    showFourBars(10, false);
    Kestomar& k = plugin();
    // Muted in both loops, and only after showFourBars, which unmutes every part.
    k.project.tracks[3].mute = true;
    k.renderedLoop.tracks[3].mute = true;
    // The position is in beats of four steps: 6.3 x 4 = 25.2, so step 25, and 25 - 16 leaves step
    // 9 of the second bar.
    k.playPosition = 6.3;  // step 25: bar 2
    draw(0);

    for (int bar = 0; bar < 4; ++bar) EXPECT_EQ(callsAt(g, DrawCall::Kind::FillRoundRect, overviewBox(bar)).size(), 1u);
    // Part 0's dots lie 3 + 0.5 x 14 / 10 = 3.7 px below the top; velocity 127 at alpha 255, 1 at 121.
    const Rect box0 = overviewBox(0);
    // A box keeps 3 px free on each side, which leaves 75.5 px for 16 steps, about 4.7 px each. A
    // dot sits in the middle of its step, hence the half step added to each x.
    const float w = kBoxWidth - 6.0f;
    const float x0 = box0.left + 3.0f + 0.5f * w / 16.0f;
    const float y0 = box0.top + 3.7f;
    // A dot is a square of 2 px around its centre. Exactly one must be there, so a dot drawn twice
    // fails too.
    const auto first = callsAt(g, DrawCall::Kind::FillRect, Rect(x0 - 1.0f, y0 - 1.0f, x0 + 1.0f, y0 + 1.0f));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]->color, Color::rgb(0xe5322d));
    // The same line at step 4, where the velocity is 1: the dot fades to alpha 121 but does not
    // vanish.
    const float x4 = box0.left + 3.0f + 4.5f * w / 16.0f;
    const auto soft = callsAt(g, DrawCall::Kind::FillRect, Rect(x4 - 1.0f, y0 - 1.0f, x4 + 1.0f, y0 + 1.0f));
    ASSERT_EQ(soft.size(), 1u);
    EXPECT_EQ(soft[0]->color.a, 121);
    // Nine parts sound: two dots each in bar 1, one in the others; the muted line stays empty.
    EXPECT_EQ(dotsIn(box0).size(), 18u);
    // The line of the muted part with index 3: ten parts share 14 px, 1.4 px each, so its middle
    // is 3 + 3.5 x 1.4 = 7.9 px down. The line keeps its place although it is empty.
    const float y3 = box0.top + 3.0f + 3.5f * 1.4f;
    EXPECT_TRUE(callsAt(g, DrawCall::Kind::FillRect, Rect(x0 - 1.0f, y3 - 1.0f, x0 + 1.0f, y3 + 1.0f)).empty());

    // The playhead: step 25 is step 9 of bar 2.
    const Rect box1 = overviewBox(1);
    const float px = box1.left + 3.0f + 9.5f * w / 16.0f;
    // A bar 1.5 px wide around the middle of the step, 1 px short of the box at top and bottom.
    const auto playhead = callsAt(g, DrawCall::Kind::FillRect, Rect(px - 0.75f, 153.0f, px + 0.75f, 171.0f));
    ASSERT_EQ(playhead.size(), 1u);
    EXPECT_EQ(playhead[0]->color, kmui::colAccent);
}

TEST_F(BarOverview, TheShownPageAndBarsOfTheirOwnAreOutlined) {
    const Color shownFill = Color::rgb(0x24242b);
    const Color idleOutline = Color::rgb(0x2e2e35);
    // Fill and outline tell two different things, one entry per bar. The fill follows the shown
    // page alone. The outline marks the shown page as well, but bars 3-4 with notes of their own
    // are orange on either page.
    struct Case {
        bool own34;
        int page;
        Color fill[4];
        Color outline[4];
    };
    const Color c = kmui::colControl;
    const Color dim = kmui::colTextDim;
    const Color orange = kmui::colOrange;
    const Case cases[] = {
        {false, 0, {shownFill, shownFill, c, c}, {dim, dim, idleOutline, idleOutline}},
        {false, 1, {c, c, shownFill, shownFill}, {idleOutline, idleOutline, dim, dim}},
        {true, 0, {shownFill, shownFill, c, c}, {dim, dim, orange, orange}},
        {true, 1, {c, c, shownFill, shownFill}, {idleOutline, idleOutline, orange, orange}},
    };
    for (const Case& t : cases) {
        // Set up anew for each row: the helper resets the bar count, the length and the bars 3-4
        // state, so a row with bars of their own does not affect the next.
        showFourBars(2, t.own34);
        draw(t.page);
        for (int bar = 0; bar < 4; ++bar) {
            const Rect box = overviewBox(bar);
            // at(0) throws when no such call was recorded, so a missing box fails the test instead
            // of reading past an empty list.
            EXPECT_EQ(callsAt(g, DrawCall::Kind::FillRoundRect, box).at(0)->color, t.fill[bar])
                << "bar " << bar + 1 << " page " << t.page << (t.own34 ? " own 3-4" : "");
            // The outline is looked for half a pixel inside the box.
            EXPECT_EQ(callsAt(g, DrawCall::Kind::StrokeRoundRect, box.inset(0.5f)).at(0)->color, t.outline[bar])
                << "bar " << bar + 1 << " page " << t.page << (t.own34 ? " own 3-4" : "");
        }
    }
}

TEST_F(BarOverview, ABoxClickShowsItsPageAndStopsFollowing) {
    showFourBars(3, false);
    // Draws with the page held at that moment, so each new frame shows the effect of the click
    // before it.
    probe().stage = [](kmtest::ProbeRoot& r, platform::Graphics& g) { r.overview(g, kOverview, fourBarGrid(r.barPage)); };
    // The boxes can be found by tooltip only once a frame has put them up.
    harness().ui().frame();
    EXPECT_EQ(harness().tooltips(), (std::vector<std::string>{"Bar 1: show bars 1-2", "Bar 2: show bars 1-2",
                                                              "Bar 3: show bars 3-4", "Bar 4: show bars 3-4"}));
    // Following has to be on beforehand, or the check after the click would prove nothing.
    ASSERT_TRUE(probe().pageFollow);
    harness().clickTooltip("Bar 3: show bars 3-4");
    EXPECT_EQ(probe().barPage, 1);
    EXPECT_FALSE(probe().pageFollow);
    // A box off the page is lit while hovered.
    harness().hoverTooltip("Bar 1: show bars 1-2");
    // Page 1 is shown at this point, so bar 1 lies off it. The hover colour appears only in a
    // frame drawn after the pointer has moved.
    harness().ui().frame();
    EXPECT_EQ(callsAt(harness().last(), DrawCall::Kind::FillRoundRect, overviewBox(0)).at(0)->color,
              kmui::colControlHover);
    harness().clickTooltip("Bar 1: show bars 1-2");
    EXPECT_EQ(probe().barPage, 0);

    probe().toggleFollowPage();
    EXPECT_TRUE(probe().pageFollow);
    probe().toggleFollowPage();
    EXPECT_FALSE(probe().pageFollow);
}

TEST_F(BarOverview, CopyShowsBarsThreeFourWhateverItsOutcome) {
    Kestomar& k = plugin();
    k.SetLoopLength(4);
    // Page and Follow are set back in each round, so both copies have to change them. The second
    // finds bars 3-4 already equal to bars 1-2 and has nothing left to copy, which the status text
    // says, yet the view still moves.
    for (int round = 0; round < 2; ++round) {
        probe().barPage = 0;
        probe().pageFollow = true;
        probe().copyBarsOntoThreeFour();
        EXPECT_EQ(probe().barPage, 1);
        EXPECT_FALSE(probe().pageFollow);
    }
    EXPECT_EQ(k.statusText, "Bars 3-4 already play bars 1-2.");
}

TEST_F(BarOverview, TheLinkFlipsOnAClickAndARightClickOnlyOpensThePageEditsMenu) {
    Kestomar& k = plugin();
    k.SetLoopLength(4);
    ASSERT_GT(km::bars34Start(k.project), 0);
    const Rect link(392, 127, 414, 145);
    // Stands in for the tool row with the link alone. Whether bars 3-4 follow is read again each
    // time the stage runs; the region's handler runs later, so it keeps its own copies of that
    // answer and of the rectangle.
    probe().stage = [link](kmtest::ProbeRoot& r, platform::Graphics&) {
        const bool following = r.plugin->project.bars34 != 1;
        r.addRegion(link, [&r, link, following] { r.bars34LinkClick(following, link); }, "link");
    };
    harness().ui().frame();
    const int bars34 = k.project.bars34;
    // Tries both settings, so that each menu item is seen checked once. Choosing the first item
    // leaves 0 as it is in the first round and turns 1 into 0 in the second; bars34 stays
    // untouched in both.
    for (const int pageEdits : {0, 1}) {
        k.project.page_edits = pageEdits;
        harness().clickTooltip("link", kmtest::ControlHarness::kRight);
        EXPECT_EQ(k.project.bars34, bars34);
        ASSERT_TRUE(harness().ui().menuOpen());
        EXPECT_EQ(harness().ui().openMenu(), &probe().pageEditsMenu);
        EXPECT_EQ(harness().ui().menuAnchor(), link);
        EXPECT_EQ(harness().menuTexts(), (std::vector<std::string>{"A click changes only its own page",
                                                                   "A click on 1-2 also plays in 3-4 while they "
                                                                   "follow (0.9.3)"}));
        EXPECT_EQ(probe().pageEditsMenu.item(0).checked, pageEdits == 0);
        EXPECT_EQ(probe().pageEditsMenu.item(1).checked, pageEdits == 1);
        ASSERT_TRUE(harness().choose("A click changes only its own page"));
        EXPECT_EQ(k.project.page_edits, 0);
        EXPECT_EQ(k.project.bars34, bars34);
    }
    // The right clicks left the link as it was, so the first plain click still starts from
    // following bars and the second brings them back to it.
    harness().clickTooltip("link");  // bars 3-4 follow: they get notes of their own
    EXPECT_EQ(k.project.bars34, 1);
    harness().clickTooltip("link");
    EXPECT_NE(k.project.bars34, 1);
}

TEST_F(BarOverview, TheFillMenuListsFourteenItemsWithTheKindsThatDoNotFitDisabled) {
    Kestomar& k = plugin();
    const Rect anchor(846, 124, 966, 148);
    // Only the kick sounds: most kinds have no part to play on.
    for (km::Track& part : k.project.tracks) part.mute = part.role != km::RoleKick;
    const int last = k.project.bars - 1;
    // "none" is a choice of its own, meaning no fill in this bar, and differs from the empty text
    // used further down, which leaves the bar to the automatic setting.
    k.SetBarFill(last, "none");
    probe().openFillMenu(last, anchor);
    ASSERT_TRUE(harness().ui().menuOpen());
    EXPECT_EQ(harness().ui().menuAnchor(), anchor);
    // A reference to the menu the probe keeps, so after each reopening it shows the new content.
    const platform::PopupMenu& menu = probe().fillMenu;
    ASSERT_EQ(menu.size(), 14);
    // The order is that of the fill kinds, since the index serves both as menu row and as kind
    // number.
    const char* names[] = {"Snare roll",    "Tom run", "Cymbal swell", "Kick drop", "Half-time bar", "Stutter",
                           "Open-hat lift", "Clap flams", "Clap run",  "Perc run",  "Hat roll"};
    int disabled = 0;
    // A kind that cannot play stays in the list, disabled and with the reason in brackets after
    // its name, so the rows do not shift when parts are missing.
    for (int kind = 0; kind < 11; ++kind) {
        const std::string missing = km::fillMissingText(k.project, kind);
        const std::string expected = missing.empty() ? names[kind] : std::string(names[kind]) + "  (" + missing + ")";
        EXPECT_EQ(menu.item(kind).text, expected);
        EXPECT_EQ(menu.item(kind).enabled, missing.empty()) << names[kind];
        EXPECT_FALSE(menu.item(kind).checked) << names[kind];
        disabled += missing.empty() ? 0 : 1;
    }
    // Without a single disabled kind the loop above would pass without having tested that case.
    EXPECT_GT(disabled, 0) << "the loop has every part: no disabled kind to look at";
    EXPECT_TRUE(menu.item(11).separator);
    EXPECT_EQ(menu.item(12).text, "No fill in this bar");
    EXPECT_TRUE(menu.item(12).checked);
    EXPECT_EQ(menu.item(13).text, "Automatic");
    EXPECT_FALSE(menu.item(13).checked);

    // A kind that fits: checked once chosen; a late answer goes to the bar the menu was opened for.
    int fits = 0;
    while (!km::fillMissingText(k.project, fits).empty()) ++fits;
    ASSERT_TRUE(harness().choose(menu.item(fits).text));
    ASSERT_NE(km::findBarFill(k.project, last), nullptr);
    EXPECT_EQ(km::findBarFill(k.project, last)->type, km::fillKindId(fits));
    // Opened again because the check marks are looked at on a freshly opened menu: the mark has to
    // move from "No fill in this bar" to the chosen kind.
    probe().openFillMenu(last, anchor);
    EXPECT_TRUE(menu.item(fits).checked);
    EXPECT_FALSE(menu.item(12).checked);
    int misfit = 0;
    while (km::fillMissingText(k.project, misfit).empty()) ++misfit;
    EXPECT_FALSE(harness().choose(menu.item(misfit).text));  // disabled: cannot be chosen
    harness().ui().dismissMenu();

    // The empty text takes the bar's own fill away: "Automatic" is checked, and after the menu is
    // dismissed the project still has no entry for the bar.
    k.SetBarFill(last, "");
    probe().openFillMenu(last, anchor);
    EXPECT_TRUE(menu.item(13).checked);
    EXPECT_FALSE(menu.item(12).checked);
    harness().ui().dismissMenu();  // closed without a choice: nothing changes
    EXPECT_EQ(km::findBarFill(k.project, last), nullptr);
}

}  // namespace
