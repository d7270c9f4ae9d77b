/*
 * Draws the test instrument's editor and turns mouse presses and drags on the level bar into
 * changes of the Level parameter. The control stores no level itself: setLevel hands the value to
 * the plugin and marks the control dirty, and draw reads it back.
 */
#include "click_editor.h"

#include <algorithm>
#include <cstdio>

#include "click_synth.h"

namespace kmtest {

namespace {

// Left, top, right, bottom. The bar's place and the three fill colours used in draw are repeated
// in click_editor_seen.h, which finds the bar by them, so both must change together.
constexpr platform::Rect kLevelBar{80, 300, 1200, 360};

class ClickEditor : public platform::Control {
public:
    explicit ClickEditor(platform::Plugin& plugin) : platform::Control({0, 0, 1280, 760}), plugin_(plugin) {}

    void draw(platform::Graphics& g) override {
        g.fillRect(platform::Color::rgb(0x0b0b0d), bounds());
        g.text(platform::Text("", 40, platform::Color::rgb(0xededef), platform::Align::Center), "CLICK SYNTH",
               {0, 120, 1280, 220});
        const double level = plugin_.param(ClickSynth::kLevel)->value();
        g.fillRoundRect(platform::Color::rgb(0x1d1d22), kLevelBar, 8);
        // A level of 0.8 fills to 80 + 0.8 * 1120 = 976.
        g.fillRoundRect(platform::Color::rgb(0xe10600),
                        {kLevelBar.left, kLevelBar.top, kLevelBar.left + float(level) * kLevelBar.width(), kLevelBar.bottom}, 8);
        char text[64];
        std::snprintf(text, sizeof text, "Level %.0f%%   Output %s", level * 100.0,
                      plugin_.param(ClickSynth::kOutput)->boolValue() ? "on" : "off");
        g.text(platform::Text("", 20, platform::Color::rgb(0xa8a8b0), platform::Align::Center), text, {0, 380, 1280, 420});
    }

    void onMouseDown(float x, float y, const platform::MouseMod&) override {
        // Only a press inside the bar starts a drag; once started, it goes on when the pointer
        // leaves the bar.
        dragging_ = kLevelBar.contains(x, y);
        if (dragging_) setLevel(x);
    }
    void onMouseDrag(float x, float, float, float, const platform::MouseMod&) override {
        if (dragging_) setLevel(x);
    }

private:
    void setLevel(float x) {
        // x = 640 gives 560 / 1120 = 0.5; positions past either end are held at 0 or 1.
        plugin_.SetParameterFromUI(ClickSynth::kLevel, std::clamp(double((x - kLevelBar.left) / kLevelBar.width()), 0.0, 1.0));
        setDirty();
    }

    // Not owned, so the plugin must outlive this control.
    platform::Plugin& plugin_;
    bool dragging_ = false;
};

}  // namespace

void buildClickEditor(platform::Plugin& plugin, platform::EditorWindow& window) {
    window.attach(std::make_unique<ClickEditor>(plugin));
}

}  // namespace kmtest
