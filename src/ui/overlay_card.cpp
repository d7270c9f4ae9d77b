#include "ui/overlay_card.h"

#include "ui/palette.h"

namespace kmui {

namespace {

constexpr int kShadeAlpha = 190;
constexpr float kCardRadius = 10.0f;
constexpr float kAccentLeft = 28.0f;
constexpr float kAccentWidth = 4.0f;
constexpr float kAccentHeight = 20.0f;
constexpr float kTitleSize = 22.0f;

}  // namespace

void dimEditor(platform::Graphics& g, const platform::Rect& area) {
    g.fillRect(Color(kShadeAlpha, 0, 0, 0), area);
}

void overlayCard(platform::Graphics& g, const platform::Rect& card) {
    g.fillRoundRect(colPanel, card, kCardRadius);
    g.strokeRoundRect(colBorder, card.inset(0.5f), kCardRadius, 1.0f);
}

void overlayTitle(platform::Graphics& g, const platform::Rect& card, float accentTop, const platform::Rect& titleRect,
                  const std::string& title) {
    const float left = card.left + kAccentLeft;
    g.fillRect(colAccent, platform::Rect(left, accentTop, left + kAccentWidth, accentTop + kAccentHeight));
    g.text(platform::Text("km-display", kTitleSize, colText), title, titleRect);
}

platform::Rect centredIn(const platform::Rect& area, float width, float height) {
    const float cx = area.midX();
    const float cy = area.midY();
    return platform::Rect(cx - width / 2.0f, cy - height / 2.0f, cx + width / 2.0f, cy + height / 2.0f);
}

}  // namespace kmui
