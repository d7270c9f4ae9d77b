// The editor's typed values in the window's own text entry: a click away from the entry keeps
// what was typed as Enter does (the same reading and clamping) and reaches nothing under it;
// Escape throws it away.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/gfx/fonts.h"
#include "platform/gfx/recording_graphics.h"
#include "platform/gfx/window_core.h"
#include "support/probe_root.h"
#include "ui/kestomar_ui.h"

namespace {

using platform::Rect;

// regionOf compares whole tooltips, so each of these must equal the editor's text exactly.
constexpr const char* kEntryTempoTip = "Drag up or down to change the tempo, double-click to type it";
constexpr const char* kEntrySwingTip = "Swing: drag up or down, double-click to type (0 % = straight)";
constexpr const char* kEntryOrloTip =
    "ORLO Amount: punch, warmth and glue on the whole loop (new loops start at 25%). Drag sideways, double-click to "
    "type, right-click: 25%";
constexpr const char* kEntryMuteTip = "Click to mute this part";
constexpr platform::MouseMod kEntryPress{true, false, false, false, false};

// The editor in the window's core, which draws the text entry and takes its input.
class TextEntryClickAway : public kmtest::LoopEditorTest {
protected:
    void SetUp() override {
        kmtest::LoopEditorTest::SetUp();
        // The harness's own editor is closed first, so the one under test is the one built into
        // window_.
        harness().close();
        build();
    }
    // The first test also calls this between its cases, each time followed by build().
    void TearDown() override {
        window_.detach();
        plugin().DetachEditor();
    }

    // A new editor in the window on the same starting values.
    void build() {
        KestomarUI::Build(plugin(), window_);
        root().tourStep = -1;
        root().masterMode = false;
        Kestomar& k = plugin();
        k.SetTempo(124.0f);
        k.SetSwing(10.0f, false);
        k.SetOrloAmount(25.0f, false);
        // A muted part is the sign that a click reached the mute bar, so no part may start out
        // muted.
        for (km::Track& part : k.project.tracks) part.mute = false;
        k.PublishRenderState();
        draw();
    }

    // Valid only after build() has put the editor into the window.
    kmui::Root& root() { return static_cast<kmui::Root&>(*window_.control()); }
    // Clears the recording first, so it holds one frame. A change made directly on the root, such
    // as masterMode, needs a draw before regionOf can find the new regions.
    void draw() {
        g_.clear();
        window_.drawFrame(g_, seconds_);
    }
    // Returns the first match, so for the mute tooltip the first such bar. A missing tooltip fails
    // the test but does not stop it: the caller goes on with an empty rectangle.
    Rect regionOf(const std::string& tooltip) {
        for (const kmui::Root::HitRegion& region : root().regions)
            if (region.tooltip == tooltip) return region.rect;
        ADD_FAILURE() << "no region \"" << tooltip << "\"";
        return Rect();
    }
    void click(float x, float y) {
        seconds_ += 1.0;  // never a double-click with the press before
        window_.mouseDown(x, y, kEntryPress, seconds_);
        window_.mouseUp(x, y, kEntryPress);
        draw();
    }
    // click() presses once, at least a second after any earlier press; the second press comes 0.1
    // s later at the same point and makes the double-click that opens the entry.
    void openEntry(const std::string& tooltip) {
        const Rect r = regionOf(tooltip);
        click(r.midX(), r.midY());
        seconds_ += 0.1;
        window_.mouseDown(r.midX(), r.midY(), kEntryPress, seconds_);
        window_.mouseUp(r.midX(), r.midY(), kEntryPress);
        draw();
    }
    // Sends one byte per key, so the text must be plain ASCII.
    void typeKeys(const std::string& text) {
        for (char c : text) {
            platform::KeyPress key;
            key.utf8[0] = c;
            window_.key(key, false);
        }
    }
    void pressKey(int vk) {
        platform::KeyPress key;
        key.vk = vk;
        window_.key(key, false);
    }
    bool anyPartMuted() {
        for (const km::Track& part : plugin().project.tracks)
            if (part.mute) return true;
        return false;
    }

    // At 1280 x 760 the window has the editor's own size, so the regions' rectangles serve
    // directly as mouse positions.
    platform::WindowCore window_{1280.0f, 760.0f, platform::fontMeasurer()};
    platform::RecordingGraphics g_;
    double seconds_ = 100.0;
};

TEST_F(TextEntryClickAway, AClickAwayCommitsTheTypedValueAsEnterDoesAndGoesNoFurther) {
    struct Case {
        const char* what;
        bool master;
        const char* tip;
        const char* typed;
        std::function<float(const km::Loop&)> value;
        float expected;
    };
    // The clamped cases type a value past the end: 500 BPM becomes 400 and 150 % becomes 100. A
    // swing of 30 % is stored as the ratio 0.5 + 0.30 / 4 = 0.575.
    const Case cases[] = {
        {"tempo", false, kEntryTempoTip, "150", [](const km::Loop& l) { return l.bpm; }, 150.0f},
        {"tempo, clamped", false, kEntryTempoTip, "500", [](const km::Loop& l) { return l.bpm; }, 400.0f},
        {"swing", false, kEntrySwingTip, "30", [](const km::Loop& l) { return l.swing_ratio; }, 0.575f},
        {"ORLO", true, kEntryOrloTip, "40", [](const km::Loop& l) { return float(l.orlo_amount); }, 40.0f},
        {"ORLO, clamped", true, kEntryOrloTip, "150", [](const km::Loop& l) { return float(l.orlo_amount); }, 100.0f},
    };
    for (const Case& c : cases) {
        // Each case gets a new editor and the starting values again, so a value committed by the
        // case before cannot pass for this one's.
        TearDown();
        build();
        root().masterMode = c.master;
        draw();
        // Looked up before the entry opens, so the click lands where a mute bar is known to lie.
        const Rect mute = regionOf(kEntryMuteTip);
        openEntry(c.tip);
        ASSERT_TRUE(window_.entry().isOpen()) << c.what;
        typeKeys(c.typed);
        click(mute.midX(), mute.midY());
        EXPECT_FALSE(window_.entry().isOpen()) << c.what;
        EXPECT_NEAR(c.value(plugin().project), c.expected, 1e-5f) << c.what;
        EXPECT_FALSE(anyPartMuted()) << c.what << ": the click reached the mute bar under it";
    }
}

TEST_F(TextEntryClickAway, EscapeThrowsTheTypedValueAway) {
    openEntry(kEntryTempoTip);
    ASSERT_TRUE(window_.entry().isOpen());
    typeKeys("150");
    pressKey(platform::vk::kEscape);
    EXPECT_FALSE(window_.entry().isOpen());
    EXPECT_EQ(plugin().project.bpm, 124.0f);
    // The counterpart of the test above: the same click does mute a part when no entry is open, so
    // there it was the entry that held it back.
    const Rect mute = regionOf(kEntryMuteTip);
    click(mute.midX(), mute.midY());
    EXPECT_TRUE(anyPartMuted()) << "with no entry open the click acts";
}

}  // namespace
