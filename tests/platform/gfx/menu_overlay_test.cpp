// The layer's own popup menu: where it opens, how it flips and scrolls, how it draws its items and
// their shortcuts, what a click chooses and that dismissing reports nothing.
#include <gtest/gtest.h>

#include <string>

#include "platform/gfx/menu_overlay.h"
#include "platform/gfx/recording_graphics.h"

namespace {

using platform::MenuOverlay;
using platform::PopupMenu;
using platform::Rect;

// Drives a MenuOverlay directly, without a window, by opening menus at chosen anchors in a fixed
// view and sending mouse, wheel and key events. Text widths come from a fixed-advance measure, so
// the geometry does not depend on fonts. Choices arrive through a callback that recordInto points
// at a Chosen record, and drawing goes to a recording back end whose calls are then searched.
// Tests ask the overlay for its boxes and item rectangles after opening, because those depend on
// anchor, level and scroll position.
constexpr float kViewW = 1280.0f, kViewH = 760.0f;

MenuOverlay::Measure fixedMeasure() { return platform::RecordingGraphics::fixedAdvance(); }

// The count is kept beside the choice so that a test can tell no report, one report and a repeated
// one apart.
struct Chosen {
    PopupMenu* menu = nullptr;
    int index = -1;
    int count = 0;
};

// The callback holds a reference, so the record must stay alive for as long as the overlay may
// report a choice.
MenuOverlay::Chosen recordInto(Chosen& chosen) {
    return [&chosen](PopupMenu* menu, int index) {
        chosen.menu = menu;
        chosen.index = index;
        ++chosen.count;
    };
}

// Names count from 0, so in an empty menu "Item 3" is also index 3.
void fill(PopupMenu& menu, int items) {
    for (int i = 0; i < items; ++i) menu.addItem("Item " + std::to_string(i));
}

// Touching an edge still counts as inside.
bool inside(const Rect& r) { return r.left >= 0 && r.top >= 0 && r.right <= kViewW && r.bottom <= kViewH; }

// Sends the whole sequence a real pointer would: the move highlights the item and the release
// chooses it. The rectangle must be that of an item in view, since one scrolled out has an
// all-zero rectangle.
void clickAt(MenuOverlay& overlay, const Rect& r) {
    overlay.mouseMove(r.midX(), r.midY());
    overlay.mouseDown(r.midX(), r.midY());
    overlay.mouseUp(r.midX(), r.midY());
}

TEST(MenuOverlay, MenusOpenedAtEveryEdgeStayInside) {
    const struct {
        Rect anchor;
        int items;
        const char* where;
    } cases[] = {
        {{10, 10, 90, 30}, 8, "top left"},          {{1200, 10, 1279, 30}, 8, "top right"},
        {{10, 730, 90, 759}, 8, "bottom left: opens above"}, {{1200, 730, 1279, 759}, 8, "bottom right"},
        {{600, 380, 680, 400}, 60, "taller than the view: scrolls"},
    };
    for (const auto& c : cases) {
        PopupMenu menu;
        fill(menu, c.items);
        MenuOverlay overlay(fixedMeasure());
        Chosen chosen;
        overlay.open(menu, c.anchor, kViewW, kViewH, recordInto(chosen));
        EXPECT_TRUE(inside(overlay.box(0))) << c.where;
    }
    PopupMenu menu;
    fill(menu, 5);
    MenuOverlay overlay(fixedMeasure());
    Chosen chosen;
    // The anchor ends one unit above the bottom of the 760-high view, so there is no room below it
    // and the menu has to end at or above the anchor's top, 730.
    overlay.open(menu, {10, 730, 90, 759}, kViewW, kViewH, recordInto(chosen));
    EXPECT_LE(overlay.box(0).bottom, 730.0f) << "above an anchor at the bottom edge";
    // Opening again while a menu is open replaces it; no close is needed in between.
    overlay.open(menu, {10, 100, 90, 120}, kViewW, kViewH, recordInto(chosen));
    EXPECT_EQ(overlay.box(0).top, 120.0f) << "right below the anchor where there is room";
}

TEST(MenuOverlay, ASubmenuFlipsLeftAtTheRightEdge) {
    PopupMenu menu;
    fill(menu, 3);
    PopupMenu& sub = menu.addSubmenu("More");
    fill(sub, 4);
    // The first anchor leaves plenty of room on the right; the second starts 130 units from the
    // right edge, too little for both boxes side by side.
    for (const float anchorLeft : {100.0f, 1150.0f}) {
        MenuOverlay overlay(fixedMeasure());
        Chosen chosen;
        overlay.open(menu, {anchorLeft, 100, anchorLeft + 60, 120}, kViewW, kViewH, recordInto(chosen));
        // The submenu's opener comes after the three plain items, so its index is 3.
        const Rect opener = overlay.itemRect(0, 3);
        // Moving onto the opener is enough to open the second level; no click is sent.
        overlay.mouseMove(opener.midX(), opener.midY());
        ASSERT_EQ(overlay.levels(), 2);
        EXPECT_EQ(overlay.menuAt(1), &sub);
        EXPECT_TRUE(inside(overlay.box(1)));
        if (anchorLeft < 600) EXPECT_GT(overlay.box(1).left, overlay.box(0).left);
        else EXPECT_LT(overlay.box(1).right, overlay.box(0).right) << "flipped to the left";
    }
}

TEST(MenuOverlay, AChoiceArrivesAfterTheClickAndNamesItsSubmenu) {
    PopupMenu menu;
    fill(menu, 2);
    PopupMenu& sub = menu.addSubmenu("Family");
    fill(sub, 5);
    MenuOverlay overlay(fixedMeasure());
    Chosen chosen;
    overlay.open(menu, {100, 100, 160, 120}, kViewW, kViewH, recordInto(chosen));
    // Opens the submenu, and has to come first: level 1 has no item rectangles until then.
    overlay.mouseMove(overlay.itemRect(0, 2).midX(), overlay.itemRect(0, 2).midY());
    const Rect item = overlay.itemRect(1, 3);
    overlay.mouseMove(item.midX(), item.midY());
    overlay.mouseDown(item.midX(), item.midY());
    // The press only arms the item. A control that opens something in its callback can thus rely
    // on the button being up again.
    EXPECT_EQ(chosen.count, 0) << "nothing on the press";
    overlay.mouseUp(item.midX(), item.midY());
    EXPECT_EQ(chosen.count, 1);
    EXPECT_EQ(chosen.menu, &sub);
    // Counts within the submenu, not across both menus.
    EXPECT_EQ(chosen.index, 3);
    EXPECT_FALSE(overlay.isOpen());
}

TEST(MenuOverlay, DismissingReportsNothing) {
    PopupMenu menu;
    fill(menu, 4);
    // Gives the menu one of each kind that cannot be chosen: item 1 disabled, then a separator at
    // index 4 and a title at index 5.
    menu.item(1).enabled = false;
    menu.addSeparator();
    menu.addTitle("Heading");
    MenuOverlay overlay(fixedMeasure());
    Chosen chosen;
    overlay.open(menu, {100, 100, 160, 120}, kViewW, kViewH, recordInto(chosen));
    clickAt(overlay, overlay.itemRect(0, 1));  // disabled
    clickAt(overlay, overlay.itemRect(0, 4));  // separator
    clickAt(overlay, overlay.itemRect(0, 5));  // title
    // A click on a row that cannot be chosen is swallowed and does not dismiss the menu.
    EXPECT_TRUE(overlay.isOpen());
    // The release of the press that opened it, on the anchor, chooses nothing.
    overlay.open(menu, {100, 100, 160, 120}, kViewW, kViewH, recordInto(chosen));
    // (130, 110) is the centre of the anchor. The button that opened the menu is released there
    // with no press seen by the menu, so it must neither choose nor close.
    overlay.mouseUp(130, 110);
    EXPECT_TRUE(overlay.isOpen());
    // Outside the menu the press alone closes it, without waiting for the release.
    overlay.mouseDown(900, 600);
    EXPECT_FALSE(overlay.isOpen());
    overlay.open(menu, {100, 100, 160, 120}, kViewW, kViewH, recordInto(chosen));
    overlay.key(platform::vk::kEscape);
    EXPECT_FALSE(overlay.isOpen());
    // One record serves every open above, so this covers the dead rows, the stray release, the
    // outside press and Escape together.
    EXPECT_EQ(chosen.count, 0);
}

TEST(MenuOverlay, ALongMenuScrollsByWheelAndKeys) {
    PopupMenu menu;
    fill(menu, 80);
    MenuOverlay overlay(fixedMeasure());
    Chosen chosen;
    overlay.open(menu, {600, 380, 680, 400}, kViewW, kViewH, recordInto(chosen));
    // An item scrolled out of view reports an all-zero rectangle, which is how the tests below
    // tell hidden from visible.
    EXPECT_TRUE(overlay.itemRect(0, 79).allZero()) << "the end is out of view";
    const Rect box = overlay.box(0);
    // Negative steps move towards the end. The step is far larger than needed, so the scroll has
    // to stop at the last item and not run past it.
    overlay.wheel(box.midX(), box.midY(), -100.0f);
    EXPECT_FALSE(overlay.itemRect(0, 79).allZero());
    EXPECT_TRUE(overlay.itemRect(0, 0).allZero());
    // The same the other way: the scroll stops with item 0 in view.
    overlay.wheel(box.midX(), box.midY(), 100.0f);
    EXPECT_FALSE(overlay.itemRect(0, 0).allZero());
    overlay.key(platform::vk::kUp);  // wraps to the last item, scrolled into view
    EXPECT_EQ(overlay.hovered(0), 79);
    EXPECT_FALSE(overlay.itemRect(0, 79).allZero());
    // Return chooses the highlighted item with no mouse event, and reports it through the same
    // callback as a click.
    overlay.key(platform::vk::kReturn);
    EXPECT_EQ(chosen.index, 79);
    EXPECT_EQ(chosen.menu, &menu);
}

TEST(MenuOverlay, DrawsItemsInsideItsBoxWithMarks) {
    PopupMenu menu;
    // The first flag marks the item as checked; on the next line the second flag disables it.
    menu.addItem("Checked", true);
    menu.addItem("Off", false, false);
    menu.addSubmenu("Sub").addItem("x");
    MenuOverlay overlay(fixedMeasure());
    Chosen chosen;
    overlay.open(menu, {100, 100, 160, 120}, kViewW, kViewH, recordInto(chosen));
    platform::RecordingGraphics g;
    overlay.draw(g);
    // Each label is looked up by its text and must lie within the box, on the left and at the
    // bottom.
    for (const char* text : {"Checked", "Off", "Sub"}) {
        const platform::DrawCall* call = g.findText(text);
        ASSERT_NE(call, nullptr) << text;
        EXPECT_GE(call->rect.left, overlay.box(0).left);
        EXPECT_LE(call->rect.bottom, overlay.box(0).bottom);
    }
    EXPECT_EQ(g.findText("Off")->color, platform::MenuStyle{}.disabledText);
    // Only one item has a submenu, so exactly one triangle may be drawn.
    EXPECT_EQ(g.callsOf(platform::DrawCall::Kind::FillTriangle).size(), 1u) << "the submenu arrow";
    // One checked item, drawn as two strokes.
    EXPECT_EQ(g.callsOf(platform::DrawCall::Kind::Line).size(), 2u) << "the check mark";
}

// "Quit\tCtrl+Q": the label at the left, the shortcut at the item's right, a gap between them
// however long the label; the choice is the item's as ever.
TEST(MenuOverlay, AShortcutAfterATabStandsAtTheItemsRight) {
    PopupMenu menu;
    menu.addItem("Preferences...\tCtrl+,");
    menu.addItem("Quit\tCtrl+Q");
    menu.addItem("About");
    const auto measure = fixedMeasure();
    MenuOverlay overlay(measure);
    Chosen chosen;
    overlay.open(menu, {0, 0, 0, 0}, kViewW, kViewH, recordInto(chosen));
    platform::RecordingGraphics g;
    // The recorder gets the same measure as the overlay, so widths taken while drawing agree with
    // those used for the layout.
    g.setMeasurer(measure);
    overlay.draw(g);
    const platform::MenuStyle style;
    // The tab only separates the two parts in the item's text; it must be gone from every text
    // call.
    for (const auto& call : g.callsOf(platform::DrawCall::Kind::Text))
        EXPECT_EQ(call->text.find('\t'), std::string::npos) << "a tab is never drawn: " << call->text;
    const struct {
        const char* label;
        const char* shortcut;
        int index;
    } items[] = {{"Preferences...", "Ctrl+,", 0}, {"Quit", "Ctrl+Q", 1}};
    for (const auto& item : items) {
        const platform::DrawCall* label = g.findText(item.label);
        const platform::DrawCall* shortcut = g.findText(item.shortcut);
        ASSERT_NE(label, nullptr) << item.label;
        ASSERT_NE(shortcut, nullptr) << item.shortcut;
        const Rect row = overlay.itemRect(0, item.index);
        // The label is drawn from the left of the row and the shortcut against its right, so
        // shortcuts of different lengths line up at their ends.
        EXPECT_EQ(label->style.align, platform::Align::Near) << item.label;
        EXPECT_EQ(label->rect.left, row.left + style.textLeft) << item.label;
        EXPECT_EQ(shortcut->style.align, platform::Align::Far) << item.shortcut;
        EXPECT_EQ(shortcut->rect.right, row.right - style.textRight) << item.shortcut;
        EXPECT_EQ(shortcut->rect.top, row.top) << item.shortcut;
        // Where each text ends and begins as drawn: apart by the gap at least.
        const float labelEnd = label->rect.left + measure(label->style, item.label);
        const float shortcutStart = shortcut->rect.right - measure(shortcut->style, item.shortcut);
        // The hundredth allows for float rounding. The long "Preferences..." is the harder case,
        // as it leaves the least room before its shortcut.
        EXPECT_GE(shortcutStart - labelEnd, style.shortcutGap - 0.01f) << item.label;
    }
    // The shortcut adds no row of its own, so "Quit" is still index 1.
    clickAt(overlay, overlay.itemRect(0, 1));
    EXPECT_EQ(chosen.menu, &menu);
    EXPECT_EQ(chosen.index, 1);
}

}  // namespace
