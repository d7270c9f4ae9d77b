// What every centred overlay panel starts with: it takes the mouse from everything below it, dims
// the editor, and draws its panel with the red accent bar and the title in the display face.
#include "ui/palette.h"
#include "ui/root.h"

namespace kmui {

namespace {

constexpr float kPanelRadius = 10.0f;
constexpr float kTitleSize = 22.0f;  // nominal: drawn at 26.334 in the display face

}  // namespace

void Root::overlayFrame(platform::Graphics& g, const platform::Rect& panel, int dimAlpha, const std::string& title,
                        float titleRight) {
    regions.clear();
    g.fillRect(Color::rgb(0x000000, dimAlpha), bounds());
    g.fillRoundRect(colPanel, panel, kPanelRadius);
    g.strokeRoundRect(colBorder, panel.inset(0.5f), kPanelRadius, 1.0f);
    const float l = panel.left;
    const float t = panel.top;
    g.fillRect(colAccent, platform::Rect(l + 28.0f, t + 30.0f, l + 32.0f, t + 50.0f));
    g.text(platform::Text("km-display", kTitleSize, colText, platform::Align::Near), title,
           platform::Rect(l + 42.0f, t + 24.0f, titleRight, t + 56.0f));
}

}  // namespace kmui
