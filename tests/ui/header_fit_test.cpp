// The header's update button and genre name where our faces are wider than the layout's numbers:
// every point of the update button opens the update notice (the genre box next to it takes
// none of its clicks), and a genre name cut to the genre box is read whole in the box's tooltip.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gfx/fonts.h"
#include "rules/rulebook.h"
#include "support/shared_loop_editor.h"
#include "ui/palette.h"
#include "update/update_settings.h"

namespace header_fit {
namespace {

using platform::DrawCall;
using platform::Rect;
using Kind = platform::DrawCall::Kind;

constexpr Rect kGenreBox(350, 16, 542, 56);

class HeaderFit : public kmtest::SharedLoopEditorTest<platform::ApiKind::Lv2> {
protected:
    void SetUp() override {
        root().tourStep = -1;
        ui().last().setMeasurer(platform::fontMeasurer());
    }
};

TEST_F(HeaderFit, EveryPointOfTheUpdateButtonOpensTheNotice) {
    Kestomar& k = plugin();
    ASSERT_NE(k.updates, nullptr);
    // A version as long as versions get: the button must still end before the genre box.
    for (const char* version : {"0.9.12", "10.12.123"}) {
        k.prefs.latestVersion = version;
        k.prefs.updateDismissed = true;
        platform::RecordingGraphics& g = editor.frame();
        // The button as a person sees it: its red outline, wholly left of the genre box.
        const DrawCall* outline = nullptr;
        for (const DrawCall* call : g.callsOf(Kind::StrokeRoundRect))
            if (call->color == kmui::colAccent && call->rect.top < kGenreBox.bottom) outline = call;
        ASSERT_NE(outline, nullptr) << version;
        const Rect seen = outline->rect;
        EXPECT_LT(seen.right, kGenreBox.left) << version;
        for (float x = seen.left + 1.0f; x < seen.right; x += 4.0f) {
            k.prefs.updateDismissed = true;
            editor.frame();
            ui().click(x, seen.midY());
            EXPECT_FALSE(k.prefs.updateDismissed) << version << " at x " << x;
            EXPECT_FALSE(ui().menuOpen()) << version << " at x " << x;
            if (ui().menuOpen()) ui().dismissMenu();
        }
        // The notice is what the click brings back.
        editor.frame();
        EXPECT_NE(editor.last().findText(std::string("KESTO MAR ") + version + " is out. You have " +
                                         km::kRunningVersion + "."),
                  nullptr)
            << version;
        k.prefs.updateDismissed = true;
        editor.frame();
        // The version is in the button's tooltip.
        EXPECT_NE(editor.findTooltip(std::string("Install the new version, ") + version), nullptr) << version;
    }
}

TEST_F(HeaderFit, ACutGenreNameIsReadWholeInTheGenreBoxsTooltip) {
    const km::Rules& rules = km::rules();
    int cut = 0;
    int whole = 0;
    for (const std::string& id : rules.styleOrder) {
        const std::string& name = rules.findStyle(id)->name;
        plugin().project.genre = id;
        platform::RecordingGraphics& g = editor.frame();
        const std::vector<const DrawCall*> texts = kmtest::callsInside(g, Kind::Text, kGenreBox);
        std::string shown;
        for (const DrawCall* t : texts)
            if (t->text != "GENRE") shown = t->text;
        const kmui::Root::HitRegion* box = nullptr;
        for (const kmui::Root::HitRegion& region : root().regions)
            if (region.rect == kGenreBox) box = &region;
        ASSERT_NE(box, nullptr) << id;
        if (shown == name) {
            ++whole;
            EXPECT_EQ(box->tooltip, "") << name;
        } else {
            ++cut;
            EXPECT_EQ(box->tooltip, name) << shown;
        }
    }
    EXPECT_GT(cut, 0) << "the longest names are cut";
    EXPECT_GT(whole, 0);
}

}  // namespace
}  // namespace header_fit
