// The part view's Sound tab: nine shape sliders (pitch, length, low and high cut, drive, reverb,
// own length, own swing, variation), the hat choke for hat parts, the second sound with its
// level, and "Sound map" and "Reset sound". A slider drag keeps its value in the root's pending
// shape edit, which the release commits as one undo step.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "edit/part_edits.h"
#include "engine/shaped_sound.h"
#include "plugin/kestomar.h"
#include "ui/palette.h"
#include "ui/panel_drawing.h"
#include "ui/root.h"

namespace kmui {

namespace {

// Draws the tab from top to bottom in one pass and registers the handlers for its sliders and
// buttons along the way. A slider's value goes from the part through storedValue and trackFraction
// to a knob position; a drag goes back through valueAt into the root's pending fields, which the
// next draw shows in place of the stored value. shapeValueText turns either one into text. The
// mappings share special cases, above all 0 for "as the loop", so a change to a range or a
// rounding has to be carried through all of them.
constexpr float kLabelWidth = 92.0f;
constexpr float kRowPitch = 38.0f;
constexpr float kFirstRowTop = 192.0f;
constexpr float kTrackRightMargin = 74.0f;
constexpr float kValueWidth = 70.0f;
// The drag region starts 6 before the track (86 against 92) and ends 4 after it (70 against 74
// from the right), so a knob resting at either end can still be grabbed.
constexpr float kRegionLeft = 86.0f;  // from the tab's left edge
// Also the number of rows that are drawn for every part: the loop in soundTab stops before this
// index, so a new row for all parts has to go in ahead of LAYER LEVEL and raise this constant.
constexpr int kLayerLevelRow = 9;     // the tenth row of kRows, shown only with a second sound

// The rows of the tab; the "OWN LENGTH" maximum is the loop's, set every frame.
const Root::ShapeRow kRows[] = {
    {"PITCH", km::kShapePitch, -24.0f, 24.0f, false, 0.0f,
     "Tune the sound up or down in semitones (double-click: back to 0)"},
    {"LENGTH", km::kShapeLength, 5.0f, 100.0f, false, 100.0f,
     "Shorten the sound: it fades out earlier (double-click: full length)"},
    {"LOW CUT", km::kShapeLowCut, 20.0f, 8000.0f, true, 20.0f,
     "Remove low end below this frequency (double-click: off)"},
    {"HIGH CUT", km::kShapeHighCut, 200.0f, 20000.0f, true, 20000.0f,
     "Remove highs above this frequency (double-click: off)"},
    {"DRIVE", km::kShapeDrive, 0.0f, 100.0f, false, 0.0f,
     "Saturation: thicker and louder in the body, same peak (double-click: off)"},
    {"REVERB", km::kShapeReverb, 0.0f, 100.0f, false, 0.0f,
     "Send to the shared reverb; ROOM below the grid sets its size (double-click: dry)"},
    {"OWN LENGTH", km::kShapeOwnLength, 1.0f, 0.0f, false, 0.0f,
     "Repeat only the first steps of this part, e.g. 3 against 16 (double-click: whole loop)"},
    {"OWN SWING", km::kShapeOwnSwing, 49.0f, 75.0f, false, 0.0f,
     "Swing this part by itself (double-click: follow the loop)"},
    {"VARIATION", km::kShapeVariation, 0.0f, 100.0f, false, 50.0f,
     "Song mode: how far this part drifts from its pattern with Mutate. 0 keeps it fixed (double-click: 50)"},
    {"LAYER LEVEL", km::kShapeLayerLevel, 0.0f, 200.0f, false, 60.0f,
     "Level of the second sound (double-click: back to default)"},
};

// Gives the part's field in the unit its row uses: semitones, hertz, percent or steps. A kind
// without a case reads as 0, so a new row needs a case here as well, or its knob ignores what is
// stored.
float storedValue(const km::Track& part, int kind) {
    switch (kind) {
        case km::kShapePitch: return part.pitch;
        case km::kShapeLength: return part.decay_pct;
        case km::kShapeHighCut: return part.lowpass_hz;
        case km::kShapeLowCut: return part.highpass_hz;
        case km::kShapeDrive: return part.drive;
        case km::kShapeReverb: return part.reverb;
        case km::kShapeLayerLevel: return part.layer_gain;
        case km::kShapeOwnLength: return float(part.length_steps);
        case km::kShapeOwnSwing: return part.swing_pct;
        case km::kShapeVariation: return float(part.variation);
        default: return 0.0f;
    }
}

// Where `value` sits on the row's track, 0..1.
float trackFraction(const Root::ShapeRow& row, float value) {
    // Logarithmic rows give equal ratios equal distance: on LOW CUT, 20 to 8000 Hz, 400 Hz is
    // log(20) / log(400) = 0.5, the middle. Raising the value to minValue first keeps a stored 0
    // out of the logarithm and puts it at the left end.
    const float t = row.logScale
                        ? std::log(std::max(value, row.minValue) / row.minValue) / std::log(row.maxValue / row.minValue)
                        : (value - row.minValue) / (row.maxValue - row.minValue);
    // Values outside the range stop at the ends. An own length of 0, or one longer than the
    // present loop, therefore still gives a knob on the track.
    return std::clamp(t, 0.0f, 1.0f);
}

// The value at fraction t of the row's track, rounded as the kind is stored; the left ends of
// OWN LENGTH and OWN SWING mean "as the loop" (0).
float valueAt(const Root::ShapeRow& row, float t) {
    // The inverse of trackFraction before rounding: LOW CUT at 0.5 gives 20 * sqrt(400) = 400 Hz.
    const float value = row.logScale ? row.minValue * std::pow(row.maxValue / row.minValue, t)
                                     : row.minValue + (row.maxValue - row.minValue) * t;
    switch (row.param) {
        case km::kShapeOwnLength: {
            // One step is the left end and becomes 0, so a length of 1 is never returned. With a
            // maximum of 31, t = 0.01 gives 1.3, rounds to 1 and returns 0, while t = 0.05 gives
            // 2.5 and returns 3.
            const float steps = std::round(value);
            return steps <= row.minValue ? 0.0f : steps;
        }
        // The track starts at 49 to leave room for "as the loop" below 50: up to 49.5 returns 0,
        // and anything above rounds to a whole percent from 50 to 75.
        case km::kShapeOwnSwing: return value <= row.minValue + 0.5f ? 0.0f : std::round(value);
        case km::kShapeVariation: return std::round(value);
        // Pitch moves in half semitones: 3.3 doubles to 6.6, rounds to 7 and returns 3.5.
        case km::kShapePitch: return std::round(value * 2.0f) / 2.0f;
        default: return value;
    }
}

std::string printed(const char* format, double value) {
    // snprintf cuts the text at 31 characters and its terminator, so a longer format would lose
    // its end instead of overrunning the buffer.
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string frequencyText(float hz) {
    return hz >= 1000.0f ? printed("%.1f kHz", hz / 1000.0) : printed("%.0f Hz", hz);
}

}  // namespace

// Values close to a neutral end are named instead of printed, with some slack because most kinds
// are stored unrounded: a high cut of 19950 Hz reads "Off". The "Loop" limits of 2 steps and 50 %
// also cover the track minimums 1 and 49, which shapeSlider passes in for a stored 0.
std::string shapeValueText(int kind, float v) {
    switch (kind) {
        case km::kShapePitch: return std::fabs(v) < 0.05f ? "0 st" : printed("%+.1f st", v);
        case km::kShapeLength: return v >= 99.5f ? "Full" : printed("%.0f%%", v);
        case km::kShapeHighCut: return v >= 19900.0f ? "Off" : frequencyText(v);
        case km::kShapeLowCut: return v <= 21.0f ? "Off" : frequencyText(v);
        // The level is a percentage of amplitude: 60 prints as -4.4 dB and 200 as +6.0 dB. At 0.5
        // or less it prints -60.0 dB, which keeps 0 out of the logarithm.
        case km::kShapeLayerLevel: return printed("%+.1f dB", v > 0.5f ? 20.0 * std::log10(v / 100.0) : -60.0);
        case km::kShapeOwnLength: return v < 2.0f ? "Loop" : printed("%.0f steps", v);
        case km::kShapeOwnSwing: return v < 50.0f ? "Loop" : printed("%.0f%%", v);
        case km::kShapeVariation: return v < 0.5f ? "Fixed" : printed("%.0f", v);
        default: return printed("%.0f", v);
    }
}

// Compares with the neutral values of the REVERB, OWN LENGTH, OWN SWING and VARIATION rows; the
// numbers have to agree with the defaults in kRows, or "Reset sound" is enabled for an untouched
// part.
bool hasSoundSettings(const km::Track& part) {
    return part.reverb > 0.0f || part.length_steps != 0 || part.swing_pct > 0.0f || part.variation != 50;
}

void Root::soundTab(platform::Graphics& g, const km::Track& part, float x, float r) {
    Kestomar& k = *plugin;
    const km::Loop& loop = k.project;
    // The handlers run after this draw, so they capture a copy of the id and not the reference to
    // the part.
    const std::string id = part.id;
    // A copy for this frame, because kRows is constant and its OWN LENGTH maximum of 0 is only a
    // placeholder. No row may reach shapeSlider before that maximum is filled in below.
    ShapeRow rows[std::size(kRows)];
    std::copy(std::begin(kRows), std::end(kRows), rows);
    // Two bars of 16 steps give 32 and a maximum of 31, since an own length equal to the loop
    // would change nothing. The lower bound of 4 keeps the maximum at 3 or more, so trackFraction
    // never divides by zero; the upper one stops it at 32.
    const int steps = std::clamp(loop.bars * loop.steps_per_bar, 4, 33);
    for (ShapeRow& row : rows)
        if (row.param == km::kShapeOwnLength) row.maxValue = float(steps - 1);
    for (int i = 0; i < kLayerLevelRow; ++i) shapeSlider(g, part, rows[i], x, r, kFirstRowTop + kRowPitch * float(i));

    // From here y is a running position, 192 + 9 * 38 = 534 at first. The choke row moves it down
    // by one row for hats, and all that follows is placed from it.
    float y = kFirstRowTop + kRowPitch * float(kLayerLevelRow);
    if (part.role == km::RoleClosedHat || part.role == km::RoleOpenHat) {
        const bool choke = loop.hat_choke;
        g.text(platform::Text("km-600", 12.0f, choke ? colText : colTextSecondary), "HAT CHOKE",
               platform::Rect(x, y, x + kLabelWidth, y + 30.0f));
        button(
            g, platform::Rect(x + kLabelWidth, y + 1.0f, r, y + 29.0f), choke ? "Live Kit" : "Off",
            [this] { plugin->ToggleHatChoke(); }, kSelected, choke, true,
            choke ? "Live Kit: a closed hat closes the ringing open hat, like one pedal hi-hat. Click: Off"
                  : "Off: open and closed hats ring on their own. Click: Live Kit (a closed hat closes the open hat)");
        y += kRowPitch;
    }

    const bool layered = !part.layer.empty();
    g.text(platform::Text("km-600", 12.0f, layered ? colText : colTextSecondary), "LAYER",
           platform::Rect(x, y, x + kLabelWidth, y + 30.0f));
    // With a layer the button ends 34 before the right edge, which leaves room for the 30 wide "x"
    // and a gap of 4.
    const platform::Rect layerButton(x + kLabelWidth, y + 1.0f, layered ? r - 34.0f : r, y + 29.0f);
    const std::string layer = layered ? displaySoundName(part.layer) : "Add a second sound";
    const std::string shownLayer = layered ? fitText(g, "km-600", 13.0f, layer, layerButton.width() - 16.0f) : layer;
    button(
        g, layerButton, shownLayer, [this, id] { openSoundMap(id, true); }, kNormal, false, true,
        wholeTextTip(shownLayer, layer, "Pick a sound to play together with this one (on the sound map)"));
    // The buttons sit 46 below the layer row, or 84 below it when the level slider takes the extra
    // row of 38 in between.
    float buttonsTop = y + 46.0f;
    if (layered) {
        button(
            g, platform::Rect(r - 30.0f, y + 1.0f, r, y + 29.0f), "x", [this, id] { plugin->SetLayerSound(id, ""); },
            kNormal, false, true, "Remove the layer");
        shapeSlider(g, part, rows[kLayerLevelRow], x, r, y + kRowPitch);
        buttonsTop = y + 84.0f;
    }

    const float width = (r - x - 8.0f) / 2.0f;
    button(
        g, platform::Rect(x, buttonsTop, x + width, buttonsTop + 34.0f), "Sound map",
        [this, id] { openSoundMap(id, false); }, kNormal, false, true,
        "Every sound of this kind by brightness and length. Click one to use it");
    // hasSoundSettings is asked as well as needsShaping, so that a part whose only change is, say,
    // its variation can still be reset.
    button(
        g, platform::Rect(r - width, buttonsTop, r, buttonsTop + 34.0f), "Reset sound",
        [this, id] { plugin->ResetPartShape(id); }, kNormal, false, km::needsShaping(part) || hasSoundSettings(part),
        "");
}

// Draws one row and registers its drag and reset. The row must have its final range, and the track
// between label and value must be wider than zero, as the drag divides by its width.
void Root::shapeSlider(platform::Graphics& g, const km::Track& part, const ShapeRow& row, float x, float r, float y) {
    const int kind = row.param;
    const float stored = storedValue(part, kind);
    // The pending value counts only for the same part and the same kind; the other sliders go on
    // showing what is stored.
    float shown = pendingShapePart == part.id && pendingShapeKind == kind ? pendingShapeValue : stored;
    // A stored 0 means "as the loop" and lies below the track, so it is shown at the left end;
    // shapeValueText still prints "Loop" for it.
    if ((kind == km::kShapeOwnLength && shown < 2.0f) || (kind == km::kShapeOwnSwing && shown < 50.0f))
        shown = row.minValue;

    const float left = x + kLabelWidth;
    const float right = r - kTrackRightMargin;
    const SliderLook look{roleColor(part.role)};
    // The label keeps clear of the knob at the track's left end; read whole in a tooltip when cut.
    const platform::Text label("km-600", 12.0f,
                               std::fabs(stored - row.defaultValue) > 0.01f ? colText : colTextSecondary);
    const platform::Rect labelRect(x, y, textEndBeforeKnob(left, look.knobRadius), y + 30.0f);
    wholeTextRegion(labelRect, fittedLabel(g, label, row.label, labelRect), row.label);
    const float knob = left + (right - left) * trackFraction(row, shown);
    // Pitch fills from the centre, which is 0 on its range of -24 to 24: -12 fills from a quarter
    // to the middle. High cut fills from the knob to the right, over the range it removes; the
    // rest fill from the left.
    const float fillFrom = kind == km::kShapePitch     ? std::min(knob, 0.5f * (left + right))
                           : kind == km::kShapeHighCut ? knob
                                                       : left;
    const float fillTo = kind == km::kShapePitch     ? std::max(knob, 0.5f * (left + right))
                         : kind == km::kShapeHighCut ? right
                                                     : knob;
    sliderGroove(g, left, right, y + 12.0f, fillFrom, fillTo, knob, look);
    // The value keeps clear of the knob at the track's right end.
    fittedLabel(g, platform::Text("km-500", 12.0f, colText, platform::Align::Far), shapeValueText(kind, shown),
                platform::Rect(std::max(r - kValueWidth, textStartAfterKnob(right, look.knobRadius)), y, r, y + 30.0f));

    const std::string id = part.id;
    const auto drag = [this, id, row, shown, width = right - left](float) {
        // The first move on this slider seeds the pending edit from the value shown; later moves
        // find it set and add to it. Without this test each move would start again from the seed,
        // or carry on from another slider's place.
        if (pendingShapePart != id || pendingShapeKind != row.param) {
            pendingShapePart = id;
            pendingShapeKind = row.param;
            pendingShapeValue = shown;
            pendingShapeTrack = trackFraction(row, shown);
        }
        // The place on the track moves unrounded, so that slow and Shift drags pass whole steps.
        pendingShapeTrack = std::clamp(pendingShapeTrack + dragDX / width, 0.0f, 1.0f);
        // Only the value is rounded. On OWN LENGTH with a maximum of 31 and a track 300 wide, a
        // move of 3 from 4 steps gives 4.3 and stays at 4; 3 more give 4.6 and reach 5.
        pendingShapeValue = valueAt(row, pendingShapeTrack);
    };
    // Own length and own swing go back to "as the loop" (0), not to their track's left end.
    const float reset = kind == km::kShapeOwnLength || kind == km::kShapeOwnSwing ? 0.0f : row.defaultValue;
    regions.push_back(HitRegion{
        platform::Rect(x + kRegionLeft, y, r - kValueWidth, y + 30.0f), {}, drag, row.tooltip, [this, id, kind, reset] {
            plugin->SetPartShape(id, kind, reset, true);
        }});
}

}  // namespace kmui
