// The master panel, the MASTER side of the part view: ORLO, the master processing on the whole
// loop, with its on switch and amount. The amount follows a drag live (without undo); the release
// puts the amount from before the drag back and commits the last one as a single undo step.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "plugin/kestomar.h"
#include "ui/palette.h"
#include "ui/panel_drawing.h"
#include "ui/root.h"

namespace kmui {

namespace {

constexpr float kRightClickAmount = 25.0f;
constexpr float kTrackLeft = 82.0f;    // from the panel's left edge
constexpr float kTrackRight = 108.0f;  // from the panel's right edge
constexpr float kValueRight = 104.0f;  // the value's left edge, from the panel's right edge
constexpr float kExplanationSize = 12.0f;
constexpr float kEntryWidth = 80.0f;
constexpr Color kEntryFill = Color::rgb(0x222228);

// The explanation's lines, each in its rect, at one size: the card is narrower than the lines at
// their size in our faces, so they are drawn at the size at which all fit, and cut only below
// the smallest.
struct ExplanationLine {
    const char* text;
    Color colour;
    platform::Rect rect;
};
void drawExplanation(Root& root, platform::Graphics& g, std::initializer_list<ExplanationLine> lines) {
    float size = kExplanationSize;
    for (const ExplanationLine& line : lines)
        size = std::min(size, root.fittingSize(g, platform::Text("km-500", kExplanationSize, colText), line.text,
                                               line.rect.width()));
    for (const ExplanationLine& line : lines) {
        const std::string shown = root.fitText(g, "km-500", size, line.text, line.rect.width());
        g.text(platform::Text("km-500", size, line.colour), shown, line.rect);
        root.wholeTextRegion(line.rect, shown, line.text);
    }
}

}  // namespace

void Root::masterPanel(platform::Graphics& g, float x0, float x1) {
    Kestomar& k = *plugin;
    const km::Loop& loop = k.project;
    const bool parts = !loop.tracks.empty();
    const bool on = loop.orlo_on;
    const int amount = pendingSlider == kOrloSlider ? int(std::lround(pendingSliderValue)) : loop.orlo_amount;

    g.text(platform::Text("km-display", 32.0f, colText), "Master", platform::Rect(x0, 104.0f, x1 - 20.0f, 142.0f));
    g.text(platform::Text("km-600", 12.0f, colTextSecondary), "MASTER PROCESSING",
           platform::Rect(x0, 160.0f, x1, 178.0f));
    outlinedBox(g, platform::Rect(x0, 190.0f, x1, 366.0f), 8.0f, colCard, colBoxOutline);
    g.text(platform::Text("km-600", 13.0f, colText), "ORLO", platform::Rect(x0 + 12.0f, 202.0f, x0 + 132.0f, 230.0f));
    button(
        g, platform::Rect(x1 - 102.0f, 202.0f, x1 - 12.0f, 230.0f), on ? "On" : "Off",
        [this, on] { plugin->SetOrloOn(!on); }, kSelected, on, parts,
        on ? "ORLO plays on the whole loop. Click: off (dry; the Amount stays)" : "Off: the mix is dry. Click: on");

    g.text(platform::Text("km-600", 12.0f, colTextSecondary), "AMOUNT",
           platform::Rect(x0 + 12.0f, 246.0f, x0 + kTrackLeft, 276.0f));
    const float left = x0 + kTrackLeft;
    const float width = (x1 - kTrackRight) - left;
    const float knob = left + width * float(amount) / 100.0f;
    const bool wet = amount > 0 && on;
    sliderGroove(g, left, x1 - kTrackRight, 258.0f, left, knob, knob,
                 SliderLook{wet && parts ? colAccent : colTextFaint, 6.0f, parts ? colText : colTextFaint});
    char value[16];
    std::snprintf(value, sizeof value, "%d%%", amount);
    g.text(platform::Text("km-num", 15.0f, wet ? colText : colTextDim, platform::Align::Far),
           !parts       ? "-"
           : !on        ? "Off"
           : amount > 0 ? value
                        : "0% (dry)",
           platform::Rect(x1 - kValueRight, 246.0f, x1 - 12.0f, 276.0f));

    if (parts) {
        const auto drag = [this, width](float) {
            Kestomar& kk = *plugin;
            if (pendingSlider != kOrloSlider) {
                pendingSlider = kOrloSlider;
                pendingSliderValue = float(kk.project.orlo_amount);
                orloAtDragStart = kk.project.orlo_amount;
            }
            // Live: the amount and the effect follow the drag without undo steps.
            pendingSliderValue = std::clamp(pendingSliderValue + dragDX * 100.0f / width, 0.0f, 100.0f);
            kk.SetOrloAmount(pendingSliderValue, false);
        };
        const auto typeAmount = [this, x1] {
            platform::Text style("km-500", 15.0f, colText, platform::Align::Center);
            style.entryBackground = kEntryFill;
            style.entryText = colText;
            openTextEntry(kEntryOrlo, platform::Rect(x1 - kValueRight - kEntryWidth, 246.0f, x1 - kValueRight, 276.0f), style,
                          std::to_string(plugin->project.orlo_amount));
        };
        regions.push_back(HitRegion{platform::Rect(x0 + 76.0f, 246.0f, x1 - kValueRight, 276.0f),
                                    [this] {
                                        if (mouseMods.right) plugin->SetOrloAmount(kRightClickAmount, true);
                                    },
                                    drag,
                                    "ORLO Amount: punch, warmth and glue on the whole loop (new loops start at 25%). "
                                    "Drag sideways, double-click to type, right-click: 25%",
                                    typeAmount});
    }

    drawExplanation(*this, g,
                    {{"Punch, warmth and glue on the whole loop.", colTextSecondary,
                      platform::Rect(x0 + 12.0f, 290.0f, x1 - 12.0f, 308.0f)},
                     {"Off and 0% are the dry mix. Stems stay dry,", colTextDim,
                      platform::Rect(x0 + 12.0f, 312.0f, x1 - 12.0f, 330.0f)},
                     {"MIDI does not change.", colTextDim, platform::Rect(x0 + 12.0f, 330.0f, x1 - 12.0f, 348.0f)}});
}

}  // namespace kmui
