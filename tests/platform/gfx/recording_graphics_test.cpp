/*
 * Checks what the recording back end keeps of each drawing call, and which entries of a popup menu
 * can be chosen. The drawing tests issue calls on a fresh recorder and read them back by text or
 * by kind, comparing the size and clip stored with them. No window or pixels are involved.
 */
#include <gtest/gtest.h>

#include "platform/gfx/popup_menu.h"
#include "platform/gfx/recording_graphics.h"

namespace {

using platform::Color;
using platform::DrawCall;
using platform::Rect;
using platform::RecordingGraphics;
using platform::Text;

TEST(RecordingGraphics, TextsRecordTheirDrawnSize) {
    struct Case {
        const char* key;
        float nominal;
        float drawn;
    };
    // The drawn size is the nominal one times a factor that depends on the key: 12 * 1.14 = 13.68,
    // also for the empty key, but 17 * 1.197 = 20.349 for "km-display".
    const Case cases[] = {{"km-600", 12.0f, 13.68f}, {"km-display", 17.0f, 20.349f}, {"", 12.0f, 13.68f},
                          {"km-num", 13.0f, 14.82f}};
    for (const Case& c : cases) {
        RecordingGraphics g;
        g.text(Text(c.key, c.nominal, Color::rgb(0xededef)), "Kick", Rect(0, 0, 100, 20));
        ASSERT_NE(g.findText("Kick"), nullptr);
        EXPECT_NEAR(g.findText("Kick")->drawnSize, c.drawn, 1e-4) << c.key;
    }
}

TEST(RecordingGraphics, CallsKeepTheClipInForce) {
    RecordingGraphics g;
    g.pushClip(Rect(10, 10, 100, 100));
    g.pushClip(Rect(50, 0, 200, 60));
    g.fillRect(Color::rgb(0xff0000), Rect(0, 0, 300, 300));
    g.popClip();
    g.popClip();
    g.fillRect(Color::rgb(0x00ff00), Rect(0, 0, 1, 1));
    const auto fills = g.callsOf(DrawCall::Kind::FillRect);
    ASSERT_EQ(fills.size(), 2u);
    // Nested clips intersect: the larger left and top (50, 10) and the smaller right and bottom
    // (100, 60). With both popped, an all-zero clip stands for none.
    EXPECT_EQ(fills[0]->clip, Rect(50, 10, 100, 60));
    EXPECT_TRUE(fills[1]->clip.allZero());
}

TEST(RecordingGraphics, AnEmptyTextDrawsNothingAndMeasuresZero) {
    RecordingGraphics g;
    g.text(Text("km-500", 12.0f, Color()), "", Rect(0, 0, 10, 10));
    EXPECT_TRUE(g.calls().empty());
    EXPECT_EQ(g.measureText(Text("km-500", 12.0f, Color()), ""), 0.0f);
}

TEST(PopupMenu, OnlyPlainEnabledItemsAreChoosable) {
    platform::PopupMenu menu;
    menu.addItem("Plain");
    menu.addItem("Off", false, false);
    menu.addSeparator();
    menu.addTitle("Heading");
    menu.addSubmenu("More").addItem("Inside");
    EXPECT_TRUE(menu.choosable(0));
    // In order: the disabled item, the separator, the title, the submenu's own entry, one past the
    // end, and a negative index.
    for (int i : {1, 2, 3, 4, 5, -1}) EXPECT_FALSE(menu.choosable(i)) << i;
    EXPECT_TRUE(menu.item(4).submenu->choosable(0));
}

}  // namespace
