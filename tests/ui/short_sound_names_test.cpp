// The overlays' list cells: short sound names, lengths and the tick box.
#include <gtest/gtest.h>

#include "rules/rulebook.h"
#include "support/draw_list.h"
#include "support/editor_harness.h"
#include "ui/palette.h"

namespace {

using platform::Color;
using platform::DrawCall;
using platform::Rect;

TEST(ShortSoundName, LabelsFoldersPrefixesAndMain) {
    struct Case {
        const char* name;
        const char* shown;
    };
    const Case cases[] = {
        {"Clap_Dub_Bass", "Dub & Bass"},          // a label of the library-3 rules
        {"Kick_House_Classic_1", "Classic 1"},     // one prefix goes
        {"Closed_Hat_Main_4", "Main 4"},
        {"Clap_House_Modern_6", "Modern 6"},
        {"Clap_Main_3", "Clap Main 3"},           // no prefix of the table
        {"Hat_Closed_Basic_3", "Hat Closed Basic 3"},
        {"Perc", "Main"},
        {"", "Main"},
        {"Tom", "Main"},
        {"Tom_", ""},
        {"Perc_Perc_Low", "Perc Low"},            // only one prefix is removed
    };
    for (const Case& c : cases) EXPECT_EQ(kmui::shortSoundName(c.name), c.shown) << c.name;
}

TEST(ShortSoundName, ClapAndKickBanksWithoutALabelTakeTheirFolderName) {
    // The shipped rulebook labels every bank of its folder tables: these rules do not.
    km::Rules base;
    base.folderBanks = {{"Clap", "Clap_Short"},          // too short a folder name
                        {"Clap Big Room", "Clap_Big"},
                        {"Clap Zoo", "Clap_Big"},         // a later folder of the same bank
                        {"Clap Other", "Clap_Other"}};
    base.groupFolders = {{"Kick Acoustic Bright", "Kick_Acoustic_Bright"}, {"Kick Clap", "Clap_Kick"}};
    struct Case {
        const char* name;
        const char* shown;
    };
    const Case cases[] = {
        {"Clap_Big", "Big Room"},
        {"Clap_Other", "Other"},
        {"Clap_Short", "Clap Short"},                 // no folder long enough: no prefix matches
        {"Kick_Acoustic_Bright", "Acoustic Bright"},
        {"Clap_Kick", "Clap Kick"},                    // kick folders are searched for kick names only
        {"Clap_House_Deep", "Deep"},
        {"Kick_House_Deep_2", "Deep 2"},
    };
    for (const Case& c : cases) EXPECT_EQ(kmui::shortSoundName(c.name, base), c.shown) << c.name;
    // A label wins over the folders.
    base.bankLabels["Clap_Big"] = "Big";
    EXPECT_EQ(kmui::shortSoundName("Clap_Big", base), "Big");
}

TEST(DurationText, MillisecondsBelowASecond) {
    struct Case {
        double ms;
        const char* text;
    };
    const Case cases[] = {{350.0, "350 ms"}, {999.6, "1000 ms"}, {1000.0, "1.0 s"}, {1200.0, "1.2 s"}, {0.0, "0 ms"}};
    for (const Case& c : cases) EXPECT_EQ(kmui::durationText(c.ms), c.text) << c.ms;
}

TEST(TickBox, OnlyAnEnabledCheckedBoxIsRedWithATick) {
    kmtest::EditorHarness editor(kmtest::EditorHarness::noLibrary());
    const Rect box(100, 100, 116, 116);
    struct Case {
        bool checked, enabled;
        int fills, lines, outlines;
        Color fill;
    };
    const Case cases[] = {
        {true, true, 1, 2, 0, kmui::colAccent},
        {false, true, 1, 0, 1, kmui::colControl},
        {true, false, 0, 0, 1, {}},  // disabled: an empty outline even when checked
        {false, false, 0, 0, 1, {}},
    };
    for (const Case& c : cases) {
        platform::RecordingGraphics g;
        editor.root().tickBox(g, box, c.checked, c.enabled);
        const auto fills = g.callsOf(DrawCall::Kind::FillRoundRect);
        ASSERT_EQ(int(fills.size()), c.fills) << c.checked << c.enabled;
        if (c.fills == 1) {
            EXPECT_EQ(fills[0]->color, c.fill);
            EXPECT_FLOAT_EQ(fills[0]->radius, 3.0f);
        }
        const auto lines = g.callsOf(DrawCall::Kind::Line);
        ASSERT_EQ(int(lines.size()), c.lines);
        if (c.lines == 2) {
            EXPECT_FLOAT_EQ(lines[0]->x[0], 104.0f);
            EXPECT_FLOAT_EQ(lines[0]->y[0], 108.0f);
            EXPECT_FLOAT_EQ(lines[0]->x[1], 107.0f);
            EXPECT_FLOAT_EQ(lines[0]->y[1], 112.0f);
            EXPECT_FLOAT_EQ(lines[1]->x[1], 113.0f);
            EXPECT_FLOAT_EQ(lines[1]->y[1], 104.0f);
            EXPECT_FLOAT_EQ(lines[0]->thickness, 1.8f);
            EXPECT_EQ(lines[0]->color, kmui::colText);
        }
        const auto outline = kmtest::callsAt(g, DrawCall::Kind::StrokeRoundRect, box.inset(0.5f));
        ASSERT_EQ(int(outline.size()), c.outlines);
        if (c.outlines == 1) {
            EXPECT_EQ(outline[0]->color, kmui::colBorder);
        }
    }
}

}  // namespace
