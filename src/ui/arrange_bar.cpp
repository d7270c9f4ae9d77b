// The arrange bar under the part rows: the loop's length or song mode, the ENERGY, FEEL, PUMP and
// ROOM sliders and the last-bar fill switch; a right-click on PUMP opens the PUMP menu. Also the
// slider both bars draw (the kit bar below has three more). A slider drag only shows its pending
// value; the root's release handler commits it as one undo step.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plugin/kestomar.h"
#include "ui/palette.h"
#include "ui/panel_drawing.h"
#include "ui/root.h"

namespace kmui {

namespace {

constexpr float kTitleWidth = 52.0f;
constexpr float kButtonGap = 4.0f;
constexpr float kButtonRadius = 5.0f;
constexpr float kButtonPadding = 3.0f;  // between a length button's edge and its label
// Title and buttons take 52 + 40 + 4 + 40 + 4 + 46 + 4 = 190, and 14 more sets the sliders apart.
// Nothing computes this sum, so a wider title or button in kLengthButtons needs the 190 changed by
// hand, or the buttons run into the first slider's label.
constexpr float kSlidersStart = 190.0f + 14.0f;  // from the bar's left edge
constexpr float kLabelGap = 10.0f;
constexpr float kTrackWidth = 62.0f;
constexpr float kRegionLeft = 8.0f;  // the region reaches this far left of the track
constexpr float kRegionRight = 70.0f;  // the region reaches this far right of the track's left end
// About 1.61 values per unit of travel: a drag as long as the track runs from 0 to 100, so the
// knob keeps pace with the mouse.
constexpr float kUnitsPerPixel = 100.0f / kTrackWidth;

// How the two bars draw their sliders.
struct BarLookSpec {
    Color fill;
    float knobRadius;
    float valueRight;  // from the track's left end
    float advance;     // from the track's left end to the next slider's label
};
// Both end a value 4 before the next slider's label, where the tour's spotlight line can run.
constexpr BarLookSpec kArrangeLook{colAccent, 7.0f, 98.0f, 102.0f};
constexpr BarLookSpec kKitLook{colTextSecondary, 6.0f, 110.0f, 114.0f};

constexpr const char* kPerPartItem = "Processing per part (each part its own sidechain)";
constexpr const char* kGlobalItem = "Global PUMP (the kick ducks every other part, as before 0.9.8)";
constexpr const char* kPumpPerPartTip =
    "Processing per part: scales every part's sidechain Amount (100 = as set; double-click: 100). Right-click: global "
    "PUMP";
constexpr const char* kPumpGlobalTip =
    "Global PUMP: the other parts dip on every kick (double-click: off). Right-click: Processing per part";

// One of the length and song buttons.
struct LengthButton {
    const char* label;
    int bars;  // 0: "Song"
    float width;
};
constexpr LengthButton kLengthButtons[] = {{"2 bars", 2, 40.0f}, {"4 bars", 4, 40.0f}, {"Song", 0, 46.0f}};

// Only 2 and 4 have texts of their own; any other count gets the Song wording, so a new length in
// kLengthButtons needs its own case here.
const char* lengthTooltip(int bars, bool songOn) {
    if (bars == 2) return "Back to two bars";
    if (bars == 4) return "Four bars: the second half answers the first";
    return songOn ? "Back to the loop" : "A whole track: intro, groove, break, build and drop from this loop";
}

}  // namespace

// Draws label, track and value from x rightwards and returns where the next slider's label starts,
// so the caller chains the calls. ENERGY in the arrange bar starts at 204 from the left: label 56
// and gap 10 put its track at 270, and the advance of 102 from there returns 372.
float Root::barSlider(platform::Graphics& g, const platform::Rect& area, float x, const BarSlider& slider, bool enabled,
                      BarLook look) {
    const BarLookSpec& spec = look == BarLook::Kit ? kKitLook : kArrangeLook;
    const float top = area.top;
    const float bottom = area.bottom;
    // Track, knob, value and hit region need both flags, but the label goes by `active` alone, so
    // a disabled bar keeps the normal label colour on its active sliders.
    const bool lit = slider.active && enabled;
    // The limit is taken from the track's left end, where the knob is centred at value 0, so the
    // label clears the knob at its leftmost position and need not be refitted as the value moves.
    const platform::Rect labelRect(x, top, textEndBeforeKnob(x + slider.labelWidth + kLabelGap, spec.knobRadius),
                                   bottom);
    const platform::Text labelStyle("km-600", 12.0f, slider.active ? colTextDim : colTextFaint);
    const std::string label = fittedLabel(g, labelStyle, slider.label, labelRect);
    wholeTextRegion(labelRect, label, slider.label);
    x += slider.labelWidth + kLabelGap;

    const bool pending = pendingSlider == slider.kind;
    // While this slider is being dragged, the uncommitted value is drawn, rounded (66.1 shows as
    // 66). Otherwise a negative value counts as 0, which keeps the knob on the track.
    const int shown = pending ? int(std::lround(pendingSliderValue)) : std::max(slider.value, 0);
    const float cy = 0.5f * (top + bottom);
    const float knobX = x + kTrackWidth * float(shown) / 100.0f;
    sliderGroove(g, x, x + kTrackWidth, cy - 3.0f, x, knobX, knobX,
                 SliderLook{lit ? spec.fill : colTextFaint, spec.knobRadius, lit ? colText : colTextFaint});

    char number[16];
    std::snprintf(number, sizeof number, "%d", shown);
    // A negative value is shown as valueText, if there is one. Once a drag makes the slider
    // pending, the number takes over.
    const bool worded = slider.valueText != nullptr && slider.value < 0 && !pending;
    // The value ends a space before the next slider's label.
    const platform::Text valueStyle("km-num", 13.0f, lit ? colText : colTextFaint);
    // The look's own limit leaves 4 before the next label; where a space in the value font is
    // wider than that, the value ends further left.
    const float valueRight = std::min(spec.valueRight, spec.advance - g.measureText(valueStyle, " "));
    fittedLabel(g, valueStyle, worded ? slider.valueText : number,
                platform::Rect(textStartAfterKnob(x + kTrackWidth, spec.knobRadius), top, x + valueRight, bottom));

    if (lit) {
        // The region outlives this call and `slider` refers to the caller's local, so the
        // callbacks copy the kind, command and default value instead of holding the reference.
        const std::int32_t kind = slider.kind;
        const auto drag = [this, kind, shown](float) {
            // The first step of a drag starts from the value on screen and replaces whatever
            // another slider left pending. Later steps skip this and add to the unrounded value,
            // so slow movement is not lost to rounding.
            if (pendingSlider != kind) {
                pendingSlider = kind;
                pendingSliderValue = float(shown);
            }
            // Only horizontal travel counts: from 50, a move of 10 to the right gives 50 + 16.1 =
            // 66.1. Storing the clamped result drops travel past either end, so the knob answers
            // at once when the mouse turns back.
            pendingSliderValue = std::clamp(pendingSliderValue + kUnitsPerPixel * dragDX, 0.0f, 100.0f);
        };
        // From 8 left of the track to 8 past its right end, the region covers the whole knob
        // (radius 7 at most) at both 0 and 100. The last callback sends the default value through
        // the same command as a normal change.
        regions.push_back(HitRegion{platform::Rect(x - kRegionLeft, top, x + kRegionRight, bottom), slider.click, drag,
                                    slider.tooltip,
                                    [command = slider.command, value = slider.defaultValue] { command(value); }});
    }
    return x + spec.advance;
}

void Root::arrangeBar(platform::Graphics& g, const platform::Rect& area, bool enabled) {
    Kestomar& k = *plugin;
    const km::Loop& loop = k.project;
    const float left = area.left;
    const float top = area.top;
    const float bottom = area.bottom;

    // The title ends a space before the first button.
    const platform::Text title("km-600", 12.0f, colTextDim);
    fittedLabel(g, title, "LENGTH", platform::Rect(left, top, left + kTitleWidth - g.measureText(title, " "), bottom));

    // A length_bars of 0 means no separate length was set, so the loop's own bar count decides
    // which button is lit.
    const int length = loop.length_bars != 0 ? loop.length_bars : loop.bars;
    float x = left + kTitleWidth;
    for (const LengthButton& b : kLengthButtons) {
        const platform::Rect r(x, top + 2.0f, x + b.width, bottom - 2.0f);
        x += b.width + kButtonGap;
        const bool song = b.bars == 0;
        // Song mode lights only the Song button, whatever the length is.
        const bool selected = song ? loop.song_mode : !loop.song_mode && length == b.bars;
        // A length shorter than the loop's own bars is not offered: with loop.bars at 4, "2 bars"
        // is greyed out. Song has no such limit.
        const bool available = enabled && !(!song && b.bars < loop.bars);
        g.fillRoundRect(selected                    ? colText
                        : available && isHovered(r) ? colControlHover
                                                    : colControl,
                        r, kButtonRadius);
        fittedLabel(g,
                    platform::Text("km-600", 12.0f,
                                   selected    ? colBackground
                                   : available ? colTextSecondary
                                               : colTextFaint,
                                   platform::Align::Center),
                    b.label, platform::Rect(r.left + kButtonPadding, r.top, r.right - kButtonPadding, r.bottom));
        // A lit length button takes no click, as it would change nothing; the lit Song button
        // stays clickable because that click leaves song mode.
        if (!(available && (!selected || song))) continue;
        const int bars = b.bars;
        addRegion(
            r,
            [this, bars] {
                // Song mode is read from the project at click time, not from the draw. A length
                // button pressed in song mode first leaves that mode and then sets the length;
                // Song itself just toggles.
                Kestomar& kk = *plugin;
                if (bars == 0 || kk.project.song_mode) kk.ToggleSongMode();
                if (bars != 0) kk.SetLoopLength(bars);
            },
            lengthTooltip(bars, loop.song_mode));
    }

    // The four sliders.
    const bool perPart = loop.per_part_processing != 0;
    x = left + kSlidersStart;
    const BarSlider energy{.label = "ENERGY",
                           .labelWidth = 56.0f,
                           .kind = kEnergySlider,
                           .value = loop.energy,
                           .tooltip = "Energy: drag left for fewer hits, right for more (double-click: back to 50)",
                           .command = [this](int v) { plugin->SetEnergy(v, true); },
                           .defaultValue = 50};
    x = barSlider(g, area, x, energy, enabled, BarLook::Arrange);
    const BarSlider feel{.label = "FEEL",
                         .labelWidth = 38.0f,
                         .kind = kFeelSlider,
                         .value = loop.feel,
                         .tooltip = "Human feel: drag right for looser timing and velocity (double-click: tight)",
                         .command = [this](int v) { plugin->SetFeel(v, true); }};
    x = barSlider(g, area, x, feel, enabled, BarLook::Arrange);
    // A right-click on PUMP opens the PUMP menu; a left click does nothing.
    const float pumpTrack = x + 42.0f + kLabelGap;
    // The same rectangle barSlider will register for PUMP, worked out beforehand because the click
    // callback needs it as the menu's anchor. The 42 in pumpTrack must therefore equal the
    // labelWidth below. With PUMP starting at 522 from the left, the track is at 574 and the
    // region runs from 566 to 644.
    const platform::Rect pumpRegion(pumpTrack - kRegionLeft, top, pumpTrack + kRegionRight, bottom);
    // The mode decides which field the slider shows, processing_scale or sidechain, and with it
    // the tooltip and the double-click value.
    const BarSlider pump{.label = "PUMP",
                         .labelWidth = 42.0f,
                         .kind = kPumpSlider,
                         .value = perPart ? loop.processing_scale : loop.sidechain,
                         .tooltip = perPart ? kPumpPerPartTip : kPumpGlobalTip,
                         .command = [this](int v) { plugin->SetPumpAmount(v, true); },
                         .defaultValue = perPart ? 100 : 0,
                         .click =
                             [this, pumpRegion] {
                                 if (mouseMods.right) openPumpMenu(pumpRegion);
                             }};
    x = barSlider(g, area, x, pump, enabled, BarLook::Arrange);
    // A small dot in the region's top right corner shows that PUMP works per part.
    if (enabled && perPart) g.fillCircle(colAccent, pumpRegion.right - 2.0f, pumpRegion.top + 6.0f, 2.0f);
    const BarSlider room{.label = "ROOM",
                         .labelWidth = 44.0f,
                         .kind = kRoomSlider,
                         .value = loop.room,
                         .tooltip = "Reverb room size for the parts you send to reverb (double-click: back to 35)",
                         .command = [this](int v) { plugin->SetRoom(v, true); },
                         .defaultValue = 35};
    x = barSlider(g, area, x, room, enabled, BarLook::Arrange);

    // The button gets whatever width the sliders leave: they end at 204 + 168 + 150 + 154 + 156 =
    // 832 from the left, so changing a label width or the advance resizes it.
    button(
        g, platform::Rect(x, top + 2.0f, area.right, bottom - 2.0f), "Last-bar fill",
        [this] { plugin->ToggleLastBarFill(); }, kSelected, loop.last_bar_fill, enabled,
        loop.last_bar_fill ? "On: the backbeat rolls into the next loop. Click to turn off"
                           : "Add a short roll at the end of the loop");
}

void Root::openPumpMenu(const platform::Rect& anchor) {
    const bool perPart = plugin->project.per_part_processing != 0;
    // Items and actions are cleared together because addMenuItem is handed both lists; clearing
    // only one would leave entries from the last opening beside the new ones.
    pumpMenu.clear();
    pumpMenuActions.clear();
    addMenuItem(
        pumpMenu, pumpMenuActions, kPerPartItem, [this] { plugin->SetPumpMode(1); }, perPart, true);
    addMenuItem(
        pumpMenu, pumpMenuActions, kGlobalItem, [this] { plugin->SetPumpMode(0); }, !perPart, true);
    openMenu(pumpMenu, anchor);
}

}  // namespace kmui
