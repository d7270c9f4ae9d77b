// The tool row and the library button: step tools, bar pages with the bars 3-4 link, Follow and
// Copy 1-2 for each loop length, the fill of each bar with its menu, and the library's dot.
#include <gtest/gtest.h>

#include "arrange/bar_fills.h"
#include "support/draw_list.h"
#include "support/shared_loop_editor.h"
#include "ui/palette.h"

namespace {

using kmtest::callAt;
using kmtest::textsIn;
using platform::Color;
using platform::DrawCall;
using platform::Rect;
using Kind = platform::DrawCall::Kind;

// rectOfTooltip and clickTooltip look a control up by its whole text, so using one of these two
// also states which way Follow is set.
constexpr const char* kFollowOnTip = "Follow on: the page turns with the loop. Click to keep this page";
constexpr const char* kFollowOffTip = "Follow off: click to let the page turn with the loop";
constexpr const char* kCopyTip = "Copy bars 1-2 onto bars 3-4 exactly and show them, then edit 3-4 on their own";

// The rectangles below are window coordinates written out as numbers, so moving a control in the
// tool row means changing them here as well.
class ToolRow : public kmtest::SharedLoopEditorTest<platform::ApiKind::Lv2> {
protected:
    // The project as a loop of `bars` bars played over `lengthBars` (0: its own length).
    void loopOf(int bars, int lengthBars) {
        Kestomar& k = plugin();
        k.project.bars = bars;
        k.project.length_bars = lengthBars;
        // Both fields are set before the publish and the frame is drawn after it, so the rendered
        // copy and the drawn row have the same bar count.
        k.PublishRenderState();
        editor.frame();
        // The shown loop takes the longer of the two: loopOf(2, 4) shows 4 bars, loopOf(4, 0)
        // shows 4 and loopOf(1, 0) shows 1.
        ASSERT_EQ(root().shownLoop().bars, std::max(bars, lengthBars));
    }
};

TEST_F(ToolRow, AFreshEditorHitsWithOnePageAndTheLastBarsFill) {
    platform::RecordingGraphics& g = editor.frame();
    // The chosen tool is drawn inverted: its box takes the text colour and its label the
    // background colour, while the other tools keep the secondary text colour.
    EXPECT_EQ(kmtest::colorOf(callAt(g, Kind::FillRoundRect, Rect(67, 127, 113, 145))), kmui::colText);
    EXPECT_EQ(textsIn(g, Rect(67, 127, 113, 145)), std::vector<std::string>{"Hit"});
    EXPECT_EQ(kmtest::colorOf(g.findText("Hit")), kmui::colBackground);
    EXPECT_EQ(kmtest::colorOf(g.findText("x2")), kmui::colTextSecondary);
    // barPage counts from 0: page 0 is bars 1-2 and page 1 is bars 3-4.
    EXPECT_EQ(root().barPage, 0);
    EXPECT_TRUE(root().pageFollow);
    // Two bars: fx = 706, the buttons end at 832 and bar 2 is the chosen one.
    EXPECT_EQ(textsIn(g, Rect(706, 124, 772, 148)), std::vector<std::string>{"FILL BAR"});
    // The bar buttons are 26 wide with a gap of 4, so bar 1 is at 776 to 802 and bar 2 at 806 to
    // 832. The chosen bar is filled like the chosen tool.
    EXPECT_EQ(kmtest::colorOf(callAt(g, Kind::FillRoundRect, Rect(806, 124, 832, 148))), kmui::colText);
    EXPECT_EQ(editor.rectOfTooltip("A fill for bar 2 (undo takes it out)"), Rect(846, 124, 966, 148));
    EXPECT_EQ(textsIn(g, Rect(846, 124, 966, 148)), std::vector<std::string>{"Add fill"});

    struct Case {
        const char* tooltip;
        Rect rect;
        const char* hint;
    };
    // The hit tool is chosen at the start, so it comes last: each click then changes the tool, and
    // the row ends as it began.
    const Case tools[] = {
        {"Click a step: 2 hits inside it (click it again: one hit)",
         {113, 127, 149, 145},
         "Click steps for 2 hits inside."},
        {"Click a step: it plays 75 % of the time, click again for 50, 25 or always",
         {221, 127, 285, 145},
         "Click hits for a chance."},
        {"Click a step to add or remove a hit", {67, 127, 113, 145}, "Alt-click a hit: chance. Right-click: roll."},
    };
    for (const Case& c : tools) {
        EXPECT_EQ(editor.rectOfTooltip(c.tooltip), c.rect);
        editor.clickTooltip(c.tooltip);
        // The hint's area ends at 692, which is 14 left of "FILL BAR" at 706. Comparing the whole
        // list also catches the previous tool's hint if it were still drawn.
        EXPECT_EQ(textsIn(editor.last(), Rect(302, 124, 692, 148)), std::vector<std::string>{c.hint});
    }
}

TEST_F(ToolRow, AOneBarLoopHasOneBarButtonAndTheHintBesideTheTools) {
    loopOf(1, 0);
    platform::RecordingGraphics& g = editor.last();
    // The bar buttons keep their right end at 832 and grow to the left by 30 a bar, so "FILL BAR"
    // starts at 736 for one bar and at 706 for two.
    EXPECT_EQ(textsIn(g, Rect(736, 124, 802, 148)), std::vector<std::string>{"FILL BAR"});
    EXPECT_EQ(textsIn(g, Rect(806, 124, 832, 148)), std::vector<std::string>{"1"});
    // With "FILL BAR" at 736 the hint's area reaches 722, again 14 short of it.
    EXPECT_EQ(textsIn(g, Rect(302, 124, 722, 148)),
              std::vector<std::string>{"Alt-click a hit: chance. Right-click: roll."});
    // "VIEW" comes with the page buttons, and a single page has none.
    EXPECT_EQ(g.findText("VIEW"), nullptr);
}

TEST_F(ToolRow, FourBarsShowTheirPagesWithTheLinkOnlyOverAShorterPattern) {
    struct Case {
        int bars, lengthBars;
        bool link;
        Rect pageBox, second, follow;
    };
    // The link is 22 wide and sits between the two page buttons. With it the box ends at 462
    // instead of 440, and the second page and Follow move right by the same 22. Four bars of their
    // own have nothing to follow, so the first case has no link.
    const Case cases[] = {
        {4, 0, false, {344, 124, 440, 148}, {392, 127, 437, 145}, {448, 124, 524, 148}},
        {2, 4, true, {344, 124, 462, 148}, {414, 127, 459, 145}, {470, 124, 546, 148}},
    };
    for (const Case& c : cases) {
        loopOf(c.bars, c.lengthBars);
        platform::RecordingGraphics& g = editor.last();
        EXPECT_NE(callAt(g, Kind::FillRoundRect, c.pageBox), nullptr) << c.bars;
        // The first page's button lies left of the link, so its place is the same in both cases.
        EXPECT_EQ(editor.rectOfTooltip("Show bars 1-2 (Follow turns off)"), Rect(347, 127, 392, 145));
        EXPECT_EQ(editor.rectOfTooltip("Show bars 3-4 (Follow turns off)"), c.second);
        EXPECT_EQ(editor.rectOfTooltip(kFollowOnTip), c.follow);
        const DrawCall* follow = callAt(g, Kind::FillRoundRect, c.follow);
        ASSERT_NE(follow, nullptr);
        EXPECT_EQ(follow->color, Color::rgb(0x1f3a2a));
        // The outline is drawn half a pixel inside the box, hence the inset; the same holds for
        // the other outlines checked here.
        EXPECT_EQ(kmtest::colorOf(callAt(g, Kind::StrokeRoundRect, c.follow.inset(0.5f))), kmui::colGreen);
        EXPECT_EQ(editor.findTooltip(kCopyTip) != nullptr, c.link) << c.bars;
        if (c.link) {
            // Copy starts 8 right of Follow, which ends at 546 when the link is there.
            EXPECT_EQ(editor.rectOfTooltip(kCopyTip), Rect(554, 124, 636, 148));
            // The link at (392, 127, 414, 145): overlapping links in green while 3-4 follow.
            const auto links = kmtest::callsIn(g, Kind::StrokeRoundRect, kmui::colGreen);
            std::vector<Rect> rects;
            // Follow's outline is green too, so the radius of 3 picks out the link's rings.
            for (const DrawCall* call : links)
                if (call->radius == 3.0f) rects.push_back(call->rect);
            // The rings are 9 wide and share the 2 from 402 to 404. Together they run from 395 to
            // 411, centred on 403, the middle of the link.
            EXPECT_EQ(rects, (std::vector<Rect>{{395, 132.5f, 404, 139.5f}, {402, 132.5f, 411, 139.5f}}));
        }
    }
}

TEST_F(ToolRow, TheLinkGivesBarsThreeAndFourTheirOwnNotesAndItsRightClickOnlyAsks) {
    loopOf(2, 4);
    Kestomar& k = plugin();
    // The link's tooltip spells out both settings, bars34 and page_edits, so finding this text
    // proves that the bars follow and that clicks stay on their own page.
    const std::string followingTip =
        "3-4 follow 1-2. A click changes only its own page. Click: own notes for 3-4. Right-click: clicks on 1-2 reach "
        "3-4 (0.9.3)";
    ASSERT_EQ(editor.rectOfTooltip(followingTip), Rect(392, 127, 414, 145));
    editor.clickTooltip(followingTip, kmtest::ControlHarness::kRight);
    ASSERT_TRUE(ui().menuOpen());
    EXPECT_EQ(ui().menuAnchor(), Rect(392, 127, 414, 145));
    EXPECT_EQ(editor.menuTexts(),
              (std::vector<std::string>{"A click changes only its own page",
                                        "A click on 1-2 also plays in 3-4 while they follow (0.9.3)"}));
    // The check mark shows the way in force before anything is chosen.
    EXPECT_TRUE(ui().openMenu()->item(0).checked);
    EXPECT_FALSE(ui().openMenu()->item(1).checked);
    EXPECT_EQ(k.project.bars34, 0);  // a right-click never changes the link
    ASSERT_TRUE(editor.choose("A click on 1-2 also plays in 3-4 while they follow (0.9.3)"));
    // The menu sets page_edits, and the link's left click sets bars34. The two are independent, so
    // each step below checks the one it changes.
    EXPECT_EQ(k.project.page_edits, 1);
    const DrawCall* dot = nullptr;  // the link's dot; the variations strip's dice draw dots of this size too
    const Rect link(392, 127, 414, 145);
    // The radius alone is not enough to tell this dot apart, so its centre must also lie within
    // the link.
    for (const DrawCall* call : editor.last().callsOf(Kind::FillCircle))
        if (call->radius == 1.6f && link.contains(call->x[0], call->y[0])) dot = call;
    ASSERT_NE(dot, nullptr);
    // 403 is the middle of the link from 392 to 414, and 142.5 lies below the rings, which end at
    // 139.5.
    EXPECT_EQ(dot->x[0], 403.0f);
    EXPECT_EQ(dot->y[0], 142.5f);

    // The tooltip has changed with page_edits, so the old text would no longer find the link. This
    // left click gives bars 3-4 their own notes.
    editor.clickTooltip(
        "3-4 follow 1-2, and clicks on 1-2 reach 3-4 (0.9.3, dot). Click: own notes for 3-4. Right-click: a click "
        "changes only its page");
    EXPECT_EQ(k.project.bars34, 1);
    std::vector<const DrawCall*> apart;  // the link's orange rings
    for (const DrawCall* ring : kmtest::callsInside(editor.last(), Kind::StrokeRoundRect, Rect(392, 127, 414, 145)))
        if (ring->color == kmui::colOrange) apart.push_back(ring);
    ASSERT_EQ(apart.size(), 2u);
    // Apart, the rings are 7 wide with a gap of 4 between 401 and 405, still centred on 403.
    EXPECT_EQ(apart[0]->rect, Rect(394, 132.5f, 401, 139.5f));
    EXPECT_EQ(apart[1]->rect, Rect(405, 132.5f, 412, 139.5f));
    EXPECT_NE(
        editor.findTooltip("Bars 3-4 have their own notes. Click: they follow 1-2 again (Undo brings yours back). "
                           "Right-click: how clicks on 1-2 work"),
        nullptr);
}

TEST_F(ToolRow, AChosenPageStopsFollowingAndFollowTurnsToThePlayingPageAtOnce) {
    loopOf(4, 0);
    Kestomar& k = plugin();
    // The position lies on page 0 while page 1 is chosen below, so a page that still followed
    // would turn back at the next frame.
    k.playPosition = 2.0;  // bar 1 plays
    editor.clickTooltip("Show bars 3-4 (Follow turns off)");
    EXPECT_EQ(root().barPage, 1);
    EXPECT_FALSE(root().pageFollow);
    editor.frame();
    EXPECT_EQ(root().barPage, 1);  // the page stays while Follow is off
    // The button now carries the "off" text. Its click must turn the page by itself: the position
    // has not moved and the test draws no frame before checking.
    editor.clickTooltip(kFollowOffTip);
    EXPECT_TRUE(root().pageFollow);
    EXPECT_EQ(root().barPage, 0);
    // Bar 3 is on page 1, so with Follow on again the next frame has to turn the page.
    k.playPosition = 9.0;  // bar 3
    editor.frame();
    EXPECT_EQ(root().barPage, 1);
    ASSERT_NE(editor.last().findText("BAR 3"), nullptr);
    EXPECT_EQ(editor.last().findText("BAR 3")->rect.left, 376.0f);
}

TEST_F(ToolRow, CopyShowsTheCopiedBarsWithFollowOff) {
    loopOf(2, 4);
    editor.clickTooltip(kCopyTip);
    // The copy ends the following: 1 means that bars 3-4 have their own notes.
    EXPECT_EQ(plugin().project.bars34, 1);
    EXPECT_EQ(root().barPage, 1);
    // With Follow left on, a later frame could turn to the playing page and hide the bars just
    // copied.
    EXPECT_FALSE(root().pageFollow);
}

TEST_F(ToolRow, SongModeHasOnePageAndTheHint) {
    loopOf(4, 0);
    // The second page is set by hand so that the reset to page 0 can be seen; four bars would
    // otherwise keep it.
    root().barPage = 1;
    plugin().ToggleSongMode();
    platform::RecordingGraphics& g = editor.frame();
    EXPECT_EQ(root().barPage, 0);
    EXPECT_EQ(g.findText("VIEW"), nullptr);
    // Four bars put the start of the fill buttons at 646, so the hint's area ends at 632.
    EXPECT_EQ(textsIn(g, Rect(302, 124, 632, 148)),
              std::vector<std::string>{"Alt-click a hit: chance. Right-click: roll."});
}

TEST_F(ToolRow, WithoutPartsEverythingIsGreyAndInert) {
    // No publish is needed: once the part count differs from the rendered copy's, the shown loop
    // is the project itself.
    plugin().project.tracks.clear();
    platform::RecordingGraphics& g = editor.frame();
    // The chosen tool and the chosen bar stay filled, but in the faint colour, so the choice can
    // still be read.
    EXPECT_EQ(kmtest::colorOf(callAt(g, Kind::FillRoundRect, Rect(67, 127, 113, 145))), kmui::colTextFaint);
    EXPECT_EQ(kmtest::colorOf(g.findText("x2")), kmui::colTextFaint);
    EXPECT_EQ(kmtest::colorOf(callAt(g, Kind::FillRoundRect, Rect(806, 124, 832, 148))), kmui::colTextFaint);
    EXPECT_EQ(textsIn(g, Rect(776, 124, 802, 148)), std::vector<std::string>{"1"});
    EXPECT_EQ(kmtest::colorOf(g.findText("1")), kmui::colTextFaint);
    EXPECT_EQ(textsIn(g, Rect(846, 124, 966, 148)), std::vector<std::string>{"Add fill"});
    // One point in each control, at the middle of the row: Hit, x2, bar 1, bar 2 and the fill
    // button. -1 means that no region takes the click.
    for (float x : {90.0f, 130.0f, 790.0f, 820.0f, 900.0f}) EXPECT_EQ(root().hitTest(x, 136), -1) << x;
}

TEST_F(ToolRow, EachBarShowsItsFillAndTheMenuOffersWhatTheLoopCanPlay) {
    Kestomar& k = plugin();
    // Bars count from 0 here and from 1 in the texts. A bar has three states: a fill's id, "none"
    // for a chosen silence, and no entry at all, which is automatic.
    k.SetBarFill(0, km::fillKindId(km::FillHatRoll));
    k.SetBarFill(1, "none");
    platform::RecordingGraphics& g = editor.frame();
    const auto dots = kmtest::callsIn(g, Kind::FillEllipse, kmui::colOrange);
    ASSERT_EQ(dots.size(), 1u);
    // The dot is 4 wide and sits 3 from the top and right edges of bar 1's button. "none" puts no
    // dot on bar 2.
    EXPECT_EQ(dots[0]->rect, Rect(795, 127, 799, 131));
    const std::string hatRoll = km::fillKindName(km::FillHatRoll);
    EXPECT_EQ(editor.rectOfTooltip("Bar 1: " + hatRoll), Rect(776, 124, 802, 148));
    EXPECT_EQ(editor.rectOfTooltip("Put a fill into bar 2"), Rect(806, 124, 832, 148));
    // "No fill" is the label for the entry "none"; a bar without an entry reads "Add fill".
    EXPECT_EQ(textsIn(g, Rect(846, 124, 966, 148)), std::vector<std::string>{"No fill"});

    editor.clickTooltip("A fill for bar 2 (undo takes it out)");
    ASSERT_TRUE(ui().menuOpen());
    const platform::PopupMenu& menu = *ui().openMenu();
    // The kinds come first, each at the index of its own number, followed by the separator at 11,
    // "No fill in this bar" at 12 and "Automatic" at 13.
    ASSERT_EQ(menu.size(), 14);
    for (int kind = 0; kind < km::kFillKindCount; ++kind) {
        const std::string missing = km::fillMissingText(k.project, kind);
        const std::string name = km::fillKindName(kind);
        // A kind that lacks something keeps its place in the menu, with the reason in brackets
        // after two blanks, so index and kind still match.
        EXPECT_EQ(menu.item(kind).text, missing.empty() ? name : name + "  (" + missing + ")");
        EXPECT_EQ(menu.item(kind).enabled, missing.empty()) << name;
        EXPECT_FALSE(menu.item(kind).checked) << name;
    }
    EXPECT_TRUE(menu.item(11).separator);
    EXPECT_EQ(menu.item(12).text, "No fill in this bar");
    EXPECT_TRUE(menu.item(12).checked);
    EXPECT_EQ(menu.item(13).text, "Automatic");
    EXPECT_FALSE(menu.item(13).checked);
    ASSERT_TRUE(editor.choose("Automatic"));
    // "Automatic" removes the bar's entry instead of storing a value for it.
    EXPECT_EQ(km::findBarFill(k.project, 1), nullptr);

    // Bar 1 with its hat roll: the button is lit and names it, the menu checks it.
    editor.clickTooltip("Bar 1: " + hatRoll);
    // Clicking a bar's button chooses the bar that the fill button and its menu work on; fillBar
    // counts from 0.
    EXPECT_EQ(root().fillBar, 0);
    const std::string change = "Change the fill of bar 1: pick a type (the same one again: another take)";
    EXPECT_EQ(editor.rectOfTooltip(change), Rect(846, 124, 966, 148));
    EXPECT_EQ(textsIn(editor.last(), Rect(846, 124, 966, 148)), std::vector<std::string>{hatRoll});
    EXPECT_EQ(kmtest::colorOf(callAt(editor.last(), Kind::StrokeRoundRect, Rect(846.5f, 124.5f, 965.5f, 147.5f))),
              kmui::colAccent);
    editor.clickTooltip(change);
    EXPECT_TRUE(ui().openMenu()->item(km::FillHatRoll).checked);
    EXPECT_FALSE(ui().openMenu()->item(13).checked);
}

TEST_F(ToolRow, AKindTheLoopCannotPlayIsDisabledWithItsReason) {
    Kestomar& k = plugin();
    // No toms and no low or middle percussion: no tom run.
    std::erase_if(k.project.tracks, [](const km::Track& part) {
        // The tom run counts as possible with a part in one of these roles, so the parts of all
        // three have to go.
        return part.role == km::RoleTom || part.role == km::RolePercLow || part.role == km::RolePercMid;
    });
    k.PublishRenderState();
    editor.frame();
    const std::string missing = km::fillMissingText(k.project, km::FillTomRun);
    // With an empty reason the text expected below would end in empty brackets, so the test stops
    // here instead.
    ASSERT_FALSE(missing.empty());
    editor.clickTooltip("A fill for bar 2 (undo takes it out)");
    const platform::PopupMenu::Item& tomRun = ui().openMenu()->item(km::FillTomRun);
    EXPECT_EQ(tomRun.text, std::string(km::fillKindName(km::FillTomRun)) + "  (" + missing + ")");
    EXPECT_FALSE(tomRun.enabled);
    EXPECT_TRUE(ui().openMenu()->item(13).checked);  // no entry: automatic
}

TEST_F(ToolRow, TheLibraryButtonShowsTheStatusWithAGreenOrRedDot) {
    Kestomar& k = plugin();
    const Rect button(680, 84, 864, 118);
    struct Case {
        std::shared_ptr<const km::Catalog> catalog;
        Color dot;
    };
    // The list is built before the loop changes k.catalog, so the first case still holds the
    // editor's own catalog. An empty catalog and none at all both give the red dot.
    for (const Case& c : {Case{k.catalog, kmui::colGreen}, Case{std::make_shared<const km::Catalog>(), kmui::colAccent},
                          Case{nullptr, kmui::colAccent}}) {
        k.catalog = c.catalog;
        platform::RecordingGraphics& g = editor.frame();
        const DrawCall* dot = nullptr;
        // The dot is found by its centre, 14 from the button's left edge and halfway down, because
        // its colour is what the test checks.
        for (const DrawCall* call : g.callsOf(Kind::FillCircle))
            if (call->x[0] == 694.0f && call->y[0] == 101.0f) dot = call;
        ASSERT_NE(dot, nullptr);
        EXPECT_EQ(dot->color, c.dot);
        EXPECT_EQ(dot->radius, 3.5f);
        // The expected text is cut with the same font, size and width as the button's: 150 is the
        // room from 706 to 856.
        const std::string status = root().fitText(g, "km-600", 12, k.LibraryStatusText(), 150);
        EXPECT_EQ(textsIn(g, Rect(706, 84, 856, 118)), std::vector<std::string>{status});
        // A cut status is read whole in the tooltip.
        EXPECT_EQ(editor.rectOfTooltip(kmui::Root::wholeTextTip(
                      status, k.LibraryStatusText(), "Add your own sounds, or pick another library folder")),
                  button);
        EXPECT_EQ(kmtest::colorOf(callAt(g, Kind::StrokeRoundRect, button.inset(0.5f))), kmui::colBorder);
    }
}

}  // namespace
