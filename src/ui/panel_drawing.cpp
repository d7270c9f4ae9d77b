#include "ui/panel_drawing.h"

namespace kmui {

namespace {

constexpr float kGrooveHeight = 6.0f;
constexpr float kGrooveRadius = 3.0f;
constexpr float kDashInset = 6.0f;
constexpr float kDashLength = 4.0f;
constexpr float kDashPitch = 8.0f;

}  // namespace

void outlinedBox(platform::Graphics& g, const platform::Rect& r, float radius, Color fill, Color outline) {
    g.fillRoundRect(fill, r, radius);
    g.strokeRoundRect(outline, r.inset(0.5f), radius, 1.0f);
}

void sliderGroove(platform::Graphics& g, float left, float right, float top, float fillFrom, float fillTo, float knobX,
                  const SliderLook& look) {
    const float bottom = top + kGrooveHeight;
    g.fillRoundRect(colWell, platform::Rect(left, top, right, bottom), kGrooveRadius);
    if (fillTo > fillFrom) g.fillRoundRect(look.fill, platform::Rect(fillFrom, top, fillTo, bottom), kGrooveRadius);
    g.fillCircle(look.knob, knobX, top + 0.5f * kGrooveHeight, look.knobRadius);
}

void dashedEdges(platform::Graphics& g, const platform::Rect& r, Color colour, bool sides) {
    for (float x = r.left + kDashInset; x < r.right - kDashInset; x += kDashPitch) {
        g.fillRect(colour, platform::Rect(x, r.top, x + kDashLength, r.top + 1.0f));
        g.fillRect(colour, platform::Rect(x, r.bottom - 1.0f, x + kDashLength, r.bottom));
    }
    if (!sides) return;
    for (float y = r.top + kDashInset; y < r.bottom - kDashInset; y += kDashPitch) {
        g.fillRect(colour, platform::Rect(r.left, y, r.left + 1.0f, y + kDashLength));
        g.fillRect(colour, platform::Rect(r.right - 1.0f, y, r.right, y + kDashLength));
    }
}

}  // namespace kmui
