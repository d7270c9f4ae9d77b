// The tempo and swing boxes of the header. The tempo box switches between Auto Tempo and the
// user's own tempo, locks it, shows the BPM to drag or type, steps it by one and turns Host Sync
// on and off; the swing box shows the swing in percent to drag or type, and its lock. A drag only
// moves a pending value in the root; the release commits it as one command.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "plugin/kestomar.h"
#include "ui/palette.h"
#include "ui/root.h"

namespace kmui {

namespace {

using platform::Align;
using platform::Rect;
using platform::Text;

constexpr float kTempoBoxLeft = 550.0f;
constexpr float kTempoBoxWidth = 180.0f;
constexpr Rect kModeSwitch(556.0f, 25.0f, 594.0f, 47.0f);
constexpr Rect kTempoLock(595.0f, 25.0f, 609.0f, 47.0f);
constexpr Rect kMinus(610.0f, 24.0f, 630.0f, 48.0f);
constexpr Rect kBpmValue(630.0f, 16.0f, 674.0f, 56.0f);
constexpr Rect kPlus(674.0f, 24.0f, 694.0f, 48.0f);
constexpr Rect kDawButton(697.0f, 25.0f, 727.0f, 47.0f);

constexpr float kSwingBoxLeft = 738.0f;
constexpr float kSwingBoxWidth = 124.0f;
constexpr Rect kSwingValue(796.0f, 16.0f, 844.0f, 56.0f);
constexpr Rect kSwingRegion(738.0f, 16.0f, 844.0f, 56.0f);
constexpr Rect kSwingLock(844.0f, 25.0f, 858.0f, 47.0f);
constexpr Rect kSwingEntry(794.0f, 22.0f, 844.0f, 50.0f);
constexpr float kSwingTextWidth = 46.0f;  // the box width minus 58, 18 and 2
constexpr float kHeaderLabelInset = 14.0f;  // where headerBox puts a box's label
constexpr float kHeldDotX = 857.0f;       // the box's top right corner
constexpr float kHeldDotY = 22.0f;

constexpr float kMinTempo = 20.0f;
constexpr float kMaxTempo = 400.0f;
constexpr float kBpmPerPixel = 0.25f;
constexpr float kSwingPercentPerPixel = 0.5f;
constexpr double kSameTempo = 0.4;  // a DAW tempo this close to the loop's reads "DAW"

constexpr Color kDawHover = Color::rgb(0x7be3ae);

std::string wholeNumber(double value, const char* suffix = "") {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f%s", value, suffix);
    return text;
}

float swingPercent(const km::Loop& loop) { return (loop.swing_ratio - 0.5f) * 4.0f * 100.0f; }

// What the tempo and swing entries look like.
Text entryStyle() {
    Text style("km-500", 15.0f, colText, Align::Center);
    style.entryBackground = colControlHover;
    style.entryText = colText;
    return style;
}

// A padlock: the shackle's upper half and left leg, and with the lock closed the right leg and a
// filled body; open, only the body's outline.
void drawLock(platform::Graphics& g, Color ink, float cx, float cy, bool locked) {
    g.arc(ink, cx, cy - 3.5f, 2.6f, -90.0f, 90.0f, 1.3f);
    g.line(ink, cx - 2.6f, cy - 3.5f, cx - 2.6f, cy - 1.5f, 1.3f);
    if (locked) {
        g.line(ink, cx + 2.6f, cy - 3.5f, cx + 2.6f, cy - 1.5f, 1.3f);
        g.fillRoundRect(ink, Rect(cx - 3.8f, cy - 2.0f, cx + 3.8f, cy + 3.5f), 1.2f);
    } else {
        g.strokeRoundRect(ink, Rect(cx - 3.6f, cy - 1.8f, cx + 3.6f, cy + 3.3f), 1.2f, 1.1f);
    }
}

// A lock control of the header; a click asks for the other state.
void lockControl(Root& root, platform::Graphics& g, const Rect& r, bool locked, std::function<void(bool)> set,
                 const char* lockedTip, const char* unlockedTip) {
    const Color ink = locked ? colText : root.isHovered(r) ? colTextSecondary : colTextFaint;
    drawLock(g, ink, r.midX(), r.midY(), locked);
    root.addRegion(r, [set = std::move(set), locked] { set(!locked); }, locked ? lockedTip : unlockedTip);
}

const char* modeTooltip(const km::Loop& loop) {
    if (loop.bpm_lock) return "The tempo is locked. Click for Auto Tempo (a tempo for the genre on each new variation)";
    if (loop.bpm_auto)
        return "Auto Tempo: each new variation picks a tempo for the genre. Click to keep this tempo until the next "
               "variation";
    return "Your tempo, until the next new variation (it then picks one for the genre). Click for Auto Tempo now. Lock "
           "it to keep it";
}

std::string syncedDawTooltip(const km::Loop& loop) {
    const float own = loop.bpm_local > 0.0f ? loop.bpm_local : loop.bpm;
    const char* mode = loop.bpm_lock ? ", locked" : loop.bpm_auto ? ", Auto" : "";
    char text[160];
    std::snprintf(text, sizeof text,
                  "Host Sync: the DAW's tempo, exactly, for new variations and exports. Click for your own tempo again "
                  "(%.0f BPM%s)",
                  double(own), mode);
    return text;
}

// The DAW button: Host Sync on (green, click turns it off), or the DAW's tempo on offer.
void drawDawButton(Root& root, platform::Graphics& g, bool synced, bool dawDrives) {
    Kestomar& k = *root.plugin;
    const km::Loop& loop = k.project;
    const Rect& r = kDawButton;
    const bool hovered = root.isHovered(r);
    if (synced) {
        g.fillRoundRect(hovered ? kDawHover : colGreen, r, 4.0f);
        g.text(Text("km-600", 11.0f, colBackground, Align::Center), "DAW", r);
        root.addRegion(r, [plugin = &k] { plugin->SetHostSync(false); }, syncedDawTooltip(loop));
        return;
    }
    g.fillRoundRect(hovered ? colNoticeFill : colBackground, r, 4.0f);
    g.strokeRoundRect(colGreen, r.inset(0.5f), 4.0f, 1.0f);
    const double hostTempo = k.hostTempo.load();
    if (dawDrives || std::fabs(hostTempo - double(loop.bpm)) <= kSameTempo)
        g.text(Text("km-600", 11.0f, colGreen, Align::Center), "DAW", r);
    else
        g.text(Text("km-600", 12.0f, colGreen, Align::Center), wholeNumber(hostTempo), r);
    root.addRegion(
        r, [plugin = &k] { plugin->SetHostSync(true); },
        dawDrives ? "Plays at your DAW's tempo now. Click for Host Sync: new variations and exports take it too"
                  : "Use your DAW's tempo (Host Sync): new variations and exports take it, exactly");
}

std::string swingTooltip(int heldParts) {
    std::string tip = "Swing: drag up or down, double-click to type (0 % = straight)";
    if (heldParts > 0)
        tip += ". " + std::to_string(heldParts) +
               (heldParts == 1 ? " part with Lock rhythm keeps its own swing"
                               : " parts with Lock rhythm keep their own swing");
    return tip;
}

}  // namespace

void Root::tempoBox(platform::Graphics& g, bool hasParts) {
    Kestomar& k = *plugin;
    const km::Loop& loop = k.project;
    const double hostTempo = k.hostTempo.load();
    const bool dawDrives = k.followingHost.load() && hostTempo > 0.0;
    const bool synced = hasParts && loop.bpm_host;
    headerBox(g, kTempoBoxLeft, kTempoBoxWidth, "", false);

    // AUTO or BPM: a switch only while the tempo is the loop's own.
    const bool modeSwitch = hasParts && !dawDrives && !loop.bpm_host;
    const bool autoActive = modeSwitch && loop.bpm_auto && !loop.bpm_lock;
    if (modeSwitch) {
        const bool hovered = isHovered(kModeSwitch);
        if (hovered || autoActive) g.fillRoundRect(hovered ? colControlHover : colBorder, kModeSwitch, 4.0f);
        if (autoActive) g.strokeRoundRect(colTextDim, kModeSwitch.inset(0.5f), 4.0f, 1.0f);
        const bool autoOn = loop.bpm_auto ? loop.bpm_lock : true;  // Auto on and unlocked turns it off
        addRegion(kModeSwitch, [&k, autoOn] { k.SetAutoTempo(autoOn); }, modeTooltip(loop));
    }
    if (autoActive)
        g.text(Text("km-600", 11.0f, colText, Align::Center), "AUTO", kModeSwitch);
    else
        g.text(Text("km-600", 12.0f, colTextSecondary, Align::Center), "BPM", kModeSwitch);

    if (hasParts)
        lockControl(
            *this, g, kTempoLock, loop.bpm_lock, [&k](bool on) { k.SetTempoLock(on); },
            "Tempo locked: new variations and genres keep it. Click to unlock (the next variation picks a tempo "
            "again)",
            "Lock this tempo: new variations and genres keep it");

    const Text value("km-num", 20.0f, hasParts ? colText : colTextFaint, Align::Center);
    fittedLabel(g, value, wholeNumber(dawDrives ? hostTempo : double(loop.bpm)), kBpmValue);

    if (hasParts && !dawDrives && !synced) {
        const auto drag = [this](float dy) {
            if (!pendingTempo.set) pendingTempo = PendingValue{true, plugin->project.bpm};
            pendingTempo.value = std::clamp(pendingTempo.value - kBpmPerPixel * dy, kMinTempo, kMaxTempo);
        };
        const auto typeIt = [this] {
            openTextEntry(kEntryTempo, kBpmValue, entryStyle(), wholeNumber(double(plugin->project.bpm)));
        };
        regions.push_back(
            HitRegion{kBpmValue, {}, drag, "Drag up or down to change the tempo, double-click to type it", typeIt});
        if (pendingTempo.set) {
            g.fillRoundRect(colControl, kBpmValue, 4.0f);
            fittedLabel(g, Text("km-num", 20.0f, colText, Align::Center), wholeNumber(double(pendingTempo.value)),
                        kBpmValue);
        }
        button(g, kMinus, "-", [&k] { k.SetTempo(k.project.bpm - 1.0f); }, kNormal, false, true, "");
        button(g, kPlus, "+", [&k] { k.SetTempo(k.project.bpm + 1.0f); }, kNormal, false, true, "");
    }

    // In the standalone program there is no DAW tempo: the button only leaves Host Sync.
    if (hasParts && (synced || (k.isPluginBuild() && hostTempo > 0.0))) drawDawButton(*this, g, synced, dawDrives);
}

void Root::swingBox(platform::Graphics& g, bool hasParts) {
    Kestomar& k = *plugin;
    const km::Loop& loop = k.project;
    headerBox(g, kSwingBoxLeft, kSwingBoxWidth, "SWING", false);

    const float percent = pendingSwing.set ? pendingSwing.value : swingPercent(loop);
    const std::string text = hasParts ? wholeNumber(std::round(double(percent)), "%") : "-";
    // The largest of 20, 18 and 16 that fits, then smaller by the fitting rule. The value ends at
    // the lock and starts a space after the measured label, which it would otherwise touch.
    const Text label("km-600", 12.0f, colTextSecondary);
    Text value("km-num", 20.0f, hasParts ? colText : colTextFaint, Align::Far);
    const float afterLabel =
        kSwingBoxLeft + kHeaderLabelInset + g.measureText(label, "SWING") + g.measureText(value, " ");
    const float width = std::min(kSwingTextWidth, kSwingValue.right - afterLabel);
    while (value.size > 16.0f && g.measureText(value, text) > width) value.size -= 2.0f;
    fittedLabel(g, value, text, Rect(kSwingValue.right - width, kSwingValue.top, kSwingValue.right, kSwingValue.bottom));
    if (!hasParts) return;

    const int heldParts = k.CountHeldSwingParts();
    const auto drag = [this](float dy) {
        if (!pendingSwing.set) pendingSwing = PendingValue{true, swingPercent(plugin->project)};
        pendingSwing.value = std::clamp(pendingSwing.value - kSwingPercentPerPixel * dy, 0.0f, 100.0f);
    };
    // The entry, too, starts where the value may: the label stays readable while typing.
    const Rect entry(std::max(kSwingEntry.left, afterLabel), kSwingEntry.top, kSwingEntry.right, kSwingEntry.bottom);
    const auto typeIt = [this, entry] {
        openTextEntry(kEntrySwing, entry, entryStyle(), wholeNumber(std::round(double(swingPercent(plugin->project)))));
    };
    regions.push_back(HitRegion{kSwingRegion, {}, drag, swingTooltip(heldParts), typeIt});
    lockControl(
        *this, g, kSwingLock, loop.swing_lock, [&k](bool on) { k.SetSwingLock(on); },
        "Swing locked: new variations keep it. Click to unlock",
        "Lock this swing: new variations keep it (unlocked, each one picks a swing for the genre)");
    if (heldParts > 0) g.fillCircle(colAmber, kHeldDotX, kHeldDotY, 2.0f);
}

}  // namespace kmui
