#include "ui/overlay_card.h"

#include "ui/palette.h"

namespace kmui {

namespace {

constexpr float kCardWidth = 440.0f;
constexpr float kCardHeight = 120.0f;
constexpr float kCardRadius = 10.0f;
constexpr float kCardTitleSize = 22.0f;

}  // namespace

platform::Rect centredIn(const platform::Rect& area, float width, float height) {
    const float cx = area.midX();
    const float cy = area.midY();
    return platform::Rect(cx - width / 2.0f, cy - height / 2.0f, cx + width / 2.0f, cy + height / 2.0f);
}

void progressCard(platform::Graphics& g, const platform::Rect& area, const std::string& title, const std::string& line) {
    g.fillRect(Color(kOverlayShade, 0, 0, 0), area);
    const platform::Rect card = centredIn(area, kCardWidth, kCardHeight);
    const float L = card.left, T = card.top, R = card.right;
    g.fillRoundRect(colPanel, card, kCardRadius);
    g.strokeRoundRect(colBorder, card.inset(0.5f), kCardRadius, 1.0f);
    g.fillRect(colAccent, platform::Rect(L + 28.0f, T + 34.0f, L + 32.0f, T + 54.0f));
    g.text(platform::Text("km-display", kCardTitleSize, colText), title, platform::Rect(L + 42.0f, T + 28.0f, R - 20.0f, T + 60.0f));
    g.text(platform::Text("km-400", 12.0f, colTextDim), line, platform::Rect(L + 28.0f, T + 66.0f, R - 20.0f, T + 86.0f));
}

}  // namespace kmui
