// The part view's Processing tab: how the selected part dips against the kick or the beat (its
// sidechain), with a live graph of one beat of its gain; for the kick only a note that it is the
// key, and for a loop on the global PUMP the way to processing per part. Also the reverse hat's
// timing row of the Part tab. Sliders and the graph keep their value in the root's pending
// processing edit, which the release commits as one undo step.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "edit/part_edits.h"
#include "generator/backbeat_queries.h"
#include "generator/reverse_parts.h"
#include "model/pump.h"
#include "plugin/kestomar.h"
#include "ui/palette.h"
#include "ui/panel_drawing.h"
#include "ui/root.h"

namespace kmui {

namespace {

// Draws a part's sidechain controls and turns drags on them into one pending edit held in the
// Root. Slider rows and the graph share the same drag callback, sidechainDrag, and shownValue lets
// a row display the pending value of its own setting, so the knob follows the mouse before
// anything is stored. Buttons and double-clicks skip the pending edit and call the plugin at once.
// ProcTab lives for a single frame, so its callbacks keep the Root or the plugin and a copied part
// id.
constexpr float kLabelWidth = 70.0f;
constexpr float kTrackRightMargin = 96.0f;
constexpr float kValueWidth = 92.0f;
constexpr float kRegionLeft = 64.0f;  // from the tab's left edge
// The lowest tempo used as a divisor, so a tempo of zero cannot divide by zero.
constexpr float kMinBpm = 20.0f;
constexpr float kPhaseLimit = 0.25f;
constexpr float kShortestDuck = 1.0f / 6.0f;
constexpr float kLongestDuck = 0.7f;
constexpr float kStraightTiming = 0.5f;
constexpr float kTimingRange = 0.3f;  // straight (0.5) to reference (0.8) of the 8th
constexpr float kRowTops[] = {424.0f, 462.0f, 500.0f};

// Each row holds the label, the setting, its minimum and maximum, the double-click value and the
// tooltip. perPart pairs the rows with kRowTops by index, so a fourth row would need a fourth top.
const Root::ProcRow kReleaseCurveRows[] = {
    {"AMOUNT", km::kSidechainAmount, 0.0f, 100.0f, 0.0f,
     "How deep the part dips: 50% = -6 dB at the bottom, 100% = silence (double-click: 0)"},
    {"RELEASE", km::kSidechainRelease, 0.1f, 1.0f, 0.45f,
     "How long it takes back to full level, in beats (double-click: 0.45)"},
    {"PHASE", km::kSidechainPhase, -kPhaseLimit, kPhaseLimit, 0.0f,
     "Moves the dips earlier or later, up to a 16th (double-click: 0). Playing the DAW's notes, Kick dips only on or "
     "after each kick note"},
};
// The rows for shape 1. LENGTH is stored in the same setting as RELEASE but with a narrower range,
// 1/6 to 0.7. There is no PHASE row, and the graph takes the phase as 0 in this shape.
const Root::ProcRow kDuckLengthRows[] = {
    {"AMOUNT", km::kSidechainAmount, 0.0f, 100.0f, 0.0f,
     "How deep the part dips: 50% = -6 dB at the bottom, 100% = full depth (double-click: 0)"},
    {"LENGTH", km::kSidechainRelease, kShortestDuck, kLongestDuck, kShortestDuck,
     "Duck Length: how long until full level again, from 1/6 up to 70% of the beat (double-click: 1/6)"},
};

struct Choice {
    const char* label;
    const char* tooltip;
};
// The position in the list is the value stored: Beat is 0 and Kick is 1, which gainGraph tests
// for. Reordering the entries would change what existing projects mean.
constexpr Choice kModes[] = {{"Beat", "Beat: dips on every quarter of the bar, with or without a kick"},
                             {"Kick", "Kick: dips where the kick plays (after timing and fills); no kick, no dip"}};
// Stored by position as well, 0 to 2, and passed on from there as the curve of the gain
// calculation.
constexpr Choice kCurves[] = {{"Tight", "Tight: back fast (short gaps between hits)"},
                              {"Smooth", "Smooth: a medium recovery"},
                              {"Pump", "Pump: a long, audible swell"}};

// Covers only the settings with a slider on this tab. The reverse hat's timing is not among them,
// as timingRow reads it from the part itself.
float storedValue(const km::Track& part, int kind) {
    switch (kind) {
        case km::kSidechainAmount: return part.pump.amount;
        case km::kSidechainPhase: return part.pump.phase;
        case km::kSidechainRelease: return part.pump.release;
        default: return 0.0f;
    }
}

// b serves formats with two numbers; a format with one placeholder simply ignores it.
std::string printed(const char* format, double a, double b = 0.0) {
    char text[48];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// A drag of the part's sidechain setting `kind`: the pending edit starts at `start` and moves
// `perPixel` per pixel sideways within low..high; the release commits it.
std::function<void(float)> sidechainDrag(Root& root, const std::string& id, int kind, float start, float perPixel,
                                         float low, float high) {
    // The callback's own argument is unused, because the movement is read from root.dragDX.
    return [&root, id, kind, start, perPixel, low, high](float) {
        // Only the first move of a drag seeds the edit; later moves find the same part and kind
        // and add to what is there. A move on another row or part starts the edit over from that
        // row's value.
        if (root.pendingSidechainPart != id || root.pendingSidechainKind != kind) {
            root.pendingSidechainPart = id;
            root.pendingSidechainKind = kind;
            root.pendingSidechainValue = start;
        }
        // Clamping at each move keeps overshoot from piling up: after a pull far past the end, the
        // value reacts as soon as the mouse turns back.
        root.pendingSidechainValue = std::clamp(root.pendingSidechainValue + perPixel * root.dragDX, low, high);
    };
}

// The pending value of the part's drag of `kind`, else `stored`.
float shownValue(const Root& root, const km::Track& part, int kind, float stored) {
    return root.pendingSidechainPart == part.id && root.pendingSidechainKind == kind ? root.pendingSidechainValue
                                                                                     : stored;
}

// One slider row of the tab (or the timing row) at top y showing `value` as `text`.
void sidechainRow(Root& root, platform::Graphics& g, const km::Track& part, const Root::ProcRow& row, float x, float r,
                  float y, float value, const std::string& text) {
    // In a tab 260 px wide the track runs from 70 to 164, so one of its 94 pixels is worth about
    // 1.06 on the 0 to 100 AMOUNT row.
    const float left = x + kLabelWidth;
    const float right = r - kTrackRightMargin;
    const SliderLook look{roleColor(part.role)};
    // The label keeps clear of the knob at the track's left end; read whole in a tooltip when cut.
    const platform::Rect labelRect(x, y, textEndBeforeKnob(left, look.knobRadius), y + 30.0f);
    root.wholeTextRegion(
        labelRect, root.fittedLabel(g, platform::Text("km-600", 12.0f, colTextSecondary), row.label, labelRect),
        row.label);
    // A value outside the row's range puts the knob at the end of the track while the text still
    // shows the value itself: a stored 0.1 on the LENGTH row, which starts at 1/6, gives 0 here.
    const float t = std::clamp((value - row.minValue) / (row.maxValue - row.minValue), 0.0f, 1.0f);
    const float knob = left + (right - left) * t;
    const float centre = 0.5f * (left + right);
    // The phase has its zero in the middle of the track, so its fill runs from there to the knob
    // on either side; the other rows fill from the left end.
    const bool fromCentre = row.param == km::kSidechainPhase;
    sliderGroove(g, left, right, y + 12.0f, fromCentre ? std::min(knob, centre) : left,
                 fromCentre ? std::max(knob, centre) : knob, knob, look);
    // The value keeps clear of the knob at the track's right end. One too wide at the smallest
    // fitting size goes on two lines at its double space ("0.70 beat" over "362 ms").
    const platform::Text valueStyle("km-500", 12.0f, colText, platform::Align::Far);
    const platform::Rect shown(textStartAfterKnob(right, look.knobRadius), y, r, y + 30.0f);
    const std::size_t split = text.find("  ");
    platform::Text smallest = valueStyle;
    smallest.size = root.fittingSize(g, valueStyle, text, shown.width());
    // fittingSize can stop at its smallest size with the text still too wide, so the width is
    // measured again. Texts without a double space stay on one line.
    if (split != std::string::npos && g.measureText(smallest, text) > shown.width()) {
        const float middle = shown.midY();
        root.fittedLabel(g, valueStyle, text.substr(0, split), platform::Rect(shown.left, y, r, middle));
        root.fittedLabel(g, valueStyle, text.substr(split + 2), platform::Rect(shown.left, middle, r, y + 30.0f));
    } else {
        root.fittedLabel(g, valueStyle, text, shown);
    }
    // No rounding here: the command rounds when the release commits the edit.
    root.regions.push_back(
        Root::HitRegion{platform::Rect(x + kRegionLeft, y, r - kValueWidth, y + 30.0f),
                        {},
                        sidechainDrag(root, part.id, row.param, value, (row.maxValue - row.minValue) / (right - left),
                                      row.minValue, row.maxValue),
                        row.tooltip,
                        [k = root.plugin, id = part.id, kind = row.param, reset = row.defaultValue] {
                            k->SetPartSidechain(id, kind, reset, true);
                        }});
}

}  // namespace

// Turns a setting into its text; an unknown kind gives an empty one. The bpm is used only for the
// release.
std::string procValueText(int kind, float v, float bpm) {
    switch (kind) {
        case km::kSidechainAmount: return printed("%.0f%%", v);
        // Three decimals would print a tiny value as +0.000 or -0.000, so anything that rounds to
        // zero reads "0 beat". Others keep their sign, as in "-0.125 beat".
        case km::kSidechainPhase: return std::fabs(v) < 0.0005f ? "0 beat" : printed("%+.3f beat", v);
        // At 120 bpm a release of 0.45 reads "0.45 beat  225 ms". The two spaces mark the place
        // where sidechainRow may break the text, so they must stay.
        case km::kSidechainRelease: return printed("%.2f beat  %.0f ms", v, v * 60.0 / std::max(bpm, kMinBpm) * 1000.0);
        default: return "";
    }
}

// Draws one processing tab in a frame; the Root's members are its state.
class ProcTab {
public:
    ProcTab(Root& root, platform::Graphics& g, const km::Track& part, float x, float r)
        : root_(root), g_(g), k_(*root.plugin), part_(part), x_(x), r_(r) {}

    void draw();

private:
    float shown(int kind, float stored) const { return shownValue(root_, part_, kind, stored); }
    void perPart();
    void choices(float top, const char* label, const Choice* items, int count, int selected, int kind);
    void gainGraph();

    Root& root_;
    platform::Graphics& g_;
    Kestomar& k_;
    const km::Track& part_;
    float x_;
    float r_;
};

// The first case that holds wins: the kick shows its note even in a loop on the global PUMP, and
// the controls appear only when neither applies.
void ProcTab::draw() {
    if (part_.role == km::RoleKick) {
        const platform::Text style("km-500", 13.0f, colTextSecondary);
        g_.text(style, "The kick is the key of the sidechain:", platform::Rect(x_, 192.0f, r_, 212.0f));
        g_.text(style, "it is never processed.", platform::Rect(x_, 212.0f, r_, 232.0f));
        return;
    }
    if (k_.project.per_part_processing == 0) {
        outlinedBox(g_, platform::Rect(x_, 192.0f, r_, 304.0f), 8.0f, colCard, colBoxOutline);
        g_.text(platform::Text("km-600", 13.0f, colText), "This loop uses the global PUMP",
                platform::Rect(x_ + 12.0f, 202.0f, r_ - 12.0f, 222.0f));
        const platform::Text small("km-500", 12.0f, colTextSecondary);
        g_.text(small, "The kick ducks every other part,", platform::Rect(x_ + 12.0f, 224.0f, r_ - 12.0f, 240.0f));
        g_.text(small, "as before 0.9.8.", platform::Rect(x_ + 12.0f, 240.0f, r_ - 12.0f, 256.0f));
        Kestomar* k = &k_;
        root_.button(
            g_, platform::Rect(x_ + 12.0f, 264.0f, r_ - 12.0f, 294.0f), "Use Processing per part",
            [k] { k->SetPumpMode(1); }, Root::kPrimary, false, true,
            "Each part gets its own sidechain; kick, backbeat and reverse parts stay dry. Right-click PUMP to "
            "go back");
        return;
    }
    perPart();
}

void ProcTab::perPart() {
    const km::PumpSettings& pump = part_.pump;
    const std::string id = part_.id;
    Kestomar* k = &k_;
    g_.text(platform::Text("km-600", 12.0f, pump.on ? colText : colTextSecondary), "SIDECHAIN",
            platform::Rect(x_, 192.0f, x_ + 92.0f, 222.0f));
    // The settings travel as floats, so on and off are written as 1 and 0. The new value comes
    // from the state drawn in this frame.
    root_.button(
        g_, platform::Rect(r_ - 90.0f, 193.0f, r_, 221.0f), pump.on ? "On" : "Off",
        [k, id, on = pump.on] { k->SetPartSidechain(id, km::kSidechainOn, on ? 0.0f : 1.0f, true); }, Root::kSelected,
        pump.on, true,
        pump.on ? "The part dips with the keys below. Click: off (dry)" : "Off: the part plays dry. Click: on");
    choices(230.0f, "MODE", kModes, 2, pump.mode, km::kSidechainMode);
    gainGraph();
    choices(386.0f, "CURVE", kCurves, 3, pump.curve, km::kSidechainCurve);

    // Shape 1 has two rows, which leaves the place of the third, at 500, empty.
    const bool duckLength = pump.shape == 1;
    const Root::ProcRow* rows = duckLength ? kDuckLengthRows : kReleaseCurveRows;
    const int count = duckLength ? int(std::size(kDuckLengthRows)) : int(std::size(kReleaseCurveRows));
    for (int i = 0; i < count; ++i) root_.procSlider(g_, part_, rows[i], x_, r_, kRowTops[i]);

    const float width = (r_ - x_ - 8.0f) / 2.0f;
    root_.button(
        g_, platform::Rect(x_, 546.0f, x_ + width, 580.0f), "Reset", [k, id] { k->ResetPartSidechain(id); },
        Root::kNormal, false, true, "Back to what the genre gives this part");
    root_.button(
        g_, platform::Rect(r_ - width, 546.0f, r_, 580.0f), pump.lock ? "Processing locked" : "Lock processing",
        [k, id, lock = pump.lock] { k->SetPartSidechain(id, km::kSidechainLock, lock ? 0.0f : 1.0f, true); },
        Root::kSelected, pump.lock, true,
        "Locked: new variations keep this part's processing (Lock sound and Lock rhythm never do)");

    const km::Loop& loop = k_.project;
    // The first match decides, so a hat pair gets its own note before the others are tried. A
    // reverse hat counts as kept dry only under the older rules; a backbeat part does under any.
    const char* note = pump.pair ? "One sidechain for the hat pair: set here, both follow."
                       : (part_.role == km::RoleReverseHat && loop.rules_version < km::kReverseHatTimingFromRulesVersion) ||
                               km::isBackbeatTrack(loop, part_)
                           ? "Generation keeps this part dry."
                           : "PUMP below the grid scales every part.";
    g_.text(platform::Text("km-500", 12.0f, colTextDim), note, platform::Rect(x_, 592.0f, r_, 610.0f));
}

// Draws a label and a row of buttons of which at most one is selected. The clicked position is the
// value written, so the items must stand in the order of the stored values.
void ProcTab::choices(float top, const char* label, const Choice* items, int count, int selected, int kind) {
    g_.text(platform::Text("km-600", 12.0f, colTextSecondary), label,
            platform::Rect(x_, top, x_ + kLabelWidth, top + 30.0f));
    // In a tab 260 px wide this shares out 190 px: 95 for each mode, about 63 for each curve.
    const float width = (r_ - x_ - kLabelWidth) / float(count);
    const std::string id = part_.id;
    Kestomar* k = &k_;
    for (int i = 0; i < count; ++i) {
        // Every button but the first starts 2 px later, which makes the gap without moving the
        // right edges.
        const float left = x_ + kLabelWidth + float(i) * width + (i > 0 ? 2.0f : 0.0f);
        root_.button(
            g_, platform::Rect(left, top + 1.0f, x_ + kLabelWidth + float(i + 1) * width, top + 29.0f), items[i].label,
            [k, id, kind, i] { k->SetPartSidechain(id, kind, float(i), true); }, Root::kSelected, selected == i, true,
            items[i].tooltip);
    }
}

// Plots the part's gain over one beat from left to right, with full level at the top and silence
// at the bottom, then adds a dot for the playing position and makes the whole box draggable.
void ProcTab::gainGraph() {
    const km::PumpSettings& pump = part_.pump;
    const platform::Rect box(x_, 268.0f, r_, 378.0f);
    outlinedBox(g_, box, 6.0f, colBackground, colBoxOutline);
    const float left = x_ + 8.0f;
    const float top = 276.0f;
    const float right = r_ - 8.0f;
    const float bottom = 370.0f;
    const float w = right - left;
    const float h = bottom - top;
    for (int q = 1; q <= 3; ++q) {
        const float x = left + w * float(q) / 4.0f;
        g_.fillRect(colBorder, platform::Rect(x, top, x + 1.0f, bottom));
    }
    // The height is linear in gain, so the middle is a gain of 0.5, and 20 * log10(0.5) is about
    // -6 dB.
    const float middle = bottom - h / 2.0f;
    g_.fillRect(colBorder, platform::Rect(left, middle, right, middle + 1.0f));
    const platform::Text small("km-500", 10.0f, colTextFaint, platform::Align::Far);
    g_.text(small, "-6 dB", platform::Rect(right - 34.0f, middle - 13.0f, right, middle - 1.0f));

    const bool duckLength = pump.shape == 1;
    // The pending value is read only for the setting that a drag on the graph changes: the length
    // in shape 1, otherwise the phase.
    const float release = duckLength ? shown(km::kSidechainRelease, pump.release) : pump.release;
    const float phase = duckLength ? 0.0f : shown(km::kSidechainPhase, pump.phase);
    // A part that is switched off is drawn with depth 0 and in the faint colour, and gets no
    // moving dot.
    const float depth = pump.on ? km::partDuckDepth(k_.project, part_) : 0.0f;
    const km::Loop& rendered = k_.renderedLoop;
    const double secondsPerBeat = 60.0 / std::max(rendered.bpm, kMinBpm);
    const bool kickMode = pump.mode == 1;
    // One beat: in kick mode a single dip a quarter beat in (a window of four beats, so it does not
    // repeat); in beat mode the dip repeats at the beat's edge.
    const double trigger = kickMode ? 0.25 + double(phase) : std::fmod(double(phase) + 1.0, 1.0);
    const double window = kickMode ? 4.0 : 1.0;
    // The mark stays at a quarter of the width whatever the phase, so its distance from the dip
    // shows how far the dip has been moved.
    if (kickMode) {
        const float markX = left + w / 4.0f;
        g_.fillRect(colTextDim, platform::Rect(markX - 1.0f, bottom - 10.0f, markX + 1.0f, bottom));
        g_.text(platform::Text("km-500", 10.0f, colTextFaint), "kick",
                platform::Rect(markX + 4.0f, bottom - 13.0f, markX + 40.0f, bottom - 1.0f));
    }
    // One point per pixel: a 260 px tab leaves 244 px of curve and so 245 points, from 0 to 244.
    const int n = int(w);
    const Color curve = pump.on ? roleColor(part_.role) : colTextFaint;
    float lastX = 0.0f;
    float lastY = 0.0f;
    for (int i = 0; i <= n; ++i) {
        const float gain = km::syncedDuckGain(&trigger, 1, window, double(i) / double(n), depth, release, pump.curve,
                                              secondsPerBeat, pump.shape);
        const float x = left + float(i);
        const float y = top + (1.0f - gain) * h;
        if (i > 0) g_.line(curve, lastX, lastY, x, y, 2.0f);
        lastX = x;
        lastY = y;
    }

    const double position = k_.playPosition.load();
    // A negative position leaves the dot out.
    if (position >= 0.0 && pump.on) {
        // In beat mode the fraction of the current beat is the dot's place across the graph.
        double f = position - std::floor(position);
        if (kickMode) {
            // A step is a quarter of a beat, so 2 bars of 16 steps are 8 beats long.
            const double length = double(rendered.bars) * double(rendered.steps_per_bar) * 0.25;
            const std::vector<double> triggers = km::duckTriggerTimes(pump, km::kickStepTimes(rendered), length);
            // Without any trigger the dot waits at the right edge.
            f = 1.0;
            if (!triggers.empty() && length > 0.0) {
                // The search needs the triggers in ascending order. It finds the first one after
                // the position, so the one before it is the latest to have passed; a trigger
                // exactly at the position counts as passed.
                const auto after = std::upper_bound(triggers.begin(), triggers.end(), position);
                // Ahead of the first trigger, the latest dip belongs to the previous pass of the
                // loop. With a length of 8 and a last trigger at 7 that is -1, so at position 0.5
                // it lies 1.5 beats back.
                const double last = after == triggers.begin() ? triggers.back() - length : *(after - 1);
                // The dot starts where the curve has its dip, at 0.25 plus the phase, and rests at
                // the right edge once it has crossed the graph.
                f = std::min(position - last + 0.25 + double(phase), 1.0);
            }
        }
        // The height is the gain the plugin reports at this moment, not the curve computed above,
        // so the dot need not sit exactly on the line.
        g_.fillCircle(colText, left + float(f) * w, top + (1.0f - k_.PartDuckGain(part_.id)) * h, 4.0f);
    }

    // Dragged sideways: the phase, or in the duck-length shape the length (one width is a beat).
    const int kind = duckLength ? km::kSidechainRelease : km::kSidechainPhase;
    const float low = duckLength ? kShortestDuck : -kPhaseLimit;
    const float high = duckLength ? kLongestDuck : kPhaseLimit;
    // The start is the value being shown, so in a frame drawn during a drag it is already the
    // pending one.
    const float start = duckLength ? release : phase;
    const float reset = duckLength ? kShortestDuck : 0.0f;
    // One pixel is worth 1 / w of a beat, so the curve moves along with the mouse: of 244 px, 61
    // make a quarter beat, the limit of the phase.
    root_.regions.push_back(Root::HitRegion{
        box,
        {},
        sidechainDrag(root_, part_.id, kind, start, 1.0f / w, low, high),
        duckLength ? ""
                   : "One beat of the part's gain (the line the audio follows). Drag sideways: phase (double-click: 0)",
        [k = &k_, id = part_.id, kind, reset] { k->SetPartSidechain(id, kind, reset, true); }});
}

void Root::procTab(platform::Graphics& g, const km::Track& part, float x, float r) {
    ProcTab(*this, g, part, x, r).draw();
}

// Joins the pending or stored value to its text. The milliseconds follow the rendered loop's
// tempo, as they do in the graph.
void Root::procSlider(platform::Graphics& g, const km::Track& part, const ProcRow& row, float x, float r, float y) {
    const float value = shownValue(*this, part, row.param, storedValue(part, row.param));
    sidechainRow(*this, g, part, row, x, r, y, value, procValueText(row.param, value, plugin->renderedLoop.bpm));
}

// Called from the Part tab, but it shares the slider row and the pending edit with this one. Its
// own kind, kSidechainReversePhase, keeps it apart from the dip's PHASE.
void Root::timingRow(platform::Graphics& g, const km::Track& part, float x, float r, float y) {
    static const ProcRow kTimingRow{
        "TIMING",
        km::kSidechainReversePhase,
        kStraightTiming,
        kStraightTiming + kTimingRange,
        kStraightTiming,
        "Timing of the reverse hat in the 8th: Straight (on the 16th) to Reference (late). Not "
        "the sidechain length (double-click: Straight)"};
    // A rev_phase of zero or less counts as not set and shows as Straight.
    const float value =
        shownValue(*this, part, km::kSidechainReversePhase, part.rev_phase > 0.0f ? part.rev_phase : kStraightTiming);
    // The outer 2% at each end get a name and no number: below about 0.506 reads "Straight", above
    // about 0.794 "Reference", and 0.65 in between reads "65% of 8th".
    const float t = (value - kStraightTiming) / kTimingRange;
    const std::string text = t < 0.02f ? "Straight" : t > 0.98f ? "Reference" : printed("%.0f%% of 8th", value * 100.0);
    sidechainRow(*this, g, part, kTimingRow, x, r, y, value, text);
}

}  // namespace kmui
