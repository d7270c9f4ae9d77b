// The mixer: one vertical strip per visible part with its name and sound, a level fader in dB
// with a peak meter beside it, pan, Mute and Solo. Level and pan drags change the part live and
// become one undo step at release (decision D46). Also the list of parts the loop view shows and
// the meters' reading with its fall-off.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "generator/snare_roll.h"
#include "plugin/kestomar.h"
#include "ui/palette.h"
#include "ui/root.h"

namespace kmui {

namespace {

constexpr Color kStripFill = Color::rgb(0x141418);
constexpr Color kStripOutline = colBorder;
constexpr Color kSelectedStripOutline = Color::rgb(0x3a3a44);
constexpr Color kButtonIdle = colBackground;
constexpr Color kButtonHover = colWell;

// With the loop view's mixer area, 942 wide, eight parts would each get 107.75 and are held at 96;
// nine already shrink to about 94.9.
constexpr float kMaxStripWidth = 96.0f;
constexpr float kStripGap = 8.0f;
constexpr float kSideMargin = 12.0f;

// The fader law, shared by the meters: a level in dB to a position 0..1 (0 dB at 0.8108418).
constexpr float kLowestDb = -60.0f;
constexpr float kHighestDb = 6.0f;
constexpr float kFaderRangeDb = kHighestDb - kLowestDb;
// An exponent above 1 gives the loud end more of the travel: -27 dB, halfway through the 66 dB
// range, sits at only 0.5^2.2, about 0.22.
constexpr float kFaderCurve = 2.2f;
constexpr float kSilentPercent = 0.05f;  // at or below: -60 dB
constexpr float kZeroAtDb = -59.9f;      // a drag this low gives level 0
constexpr float kInfBelowDb = -59.5f;    // the readout shows "-inf" from here down

// At this rate the whole 66 dB takes 440 px, longer than the fader is drawn in the loop view, so
// the handle does not stay under the pointer during a drag.
constexpr float kLevelDbPerPixel = 0.15f;
constexpr float kPanPerPixelAcross = 0.012f;
constexpr float kPanPerPixelUp = 0.006f;

// Meters: slots 0..31 for part indices, 32 for the master (decision D48: none above).
constexpr double kMeterRestartSeconds = 0.25;
// About -1.7 dB per tick, so a held peak falls by roughly 52 dB per second.
constexpr float kMeterFallPerTick = 0.82f;  // per 1/30 s
constexpr double kMeterTicksPerSecond = 30.0;
constexpr float kMeterFloor = 1e-5f;
constexpr float kSilenceDb = -90.0f;

// Both limits matter: above +6 dB the result would pass 1, and below -60 dB the base of pow would
// be negative, which with a fractional exponent gives NaN.
float faderPosition(float db) {
    if (db > kHighestDb) return 1.0f;
    return std::pow((std::max(db, kLowestDb) - kLowestDb) / kFaderRangeDb, kFaderCurve);
}

// 100 percent is 0 dB, 50 is about -6. The threshold keeps log10 away from zero. Levels between
// 0.05 and 0.1 percent come out below -60 dB, down to about -66, so callers clamp the result
// before using it as a position.
float percentDb(float percent) {
    return percent > kSilentPercent ? 20.0f * std::log10(percent / 100.0f) : kLowestDb;
}

// The limits are exclusive: exactly -3 dB is still orange, and exactly -12 dB still green.
Color meterSegmentColor(float db) {
    if (db > -3.0f) return colAccent;
    if (db > -6.0f) return colOrange;
    if (db > -12.0f) return colAmber;
    return colGreen;
}

// The sign is shown for positive values too: 0 dB reads "+0.0", and a level of 25 percent reads
// "-12.0".
std::string levelReadout(float db) {
    if (db <= kInfBelowDb) return "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f", double(db));
    return text;
}

// Pan runs from -1 to 1: -0.25 reads "L25". Rounding comes before the test for the centre, so
// 0.004 reads "C" and not "R0".
std::string panReadout(float pan) {
    const long v = std::lround(pan * 100.0f);  // halves away from zero
    if (v == 0) return "C";
    char text[32];
    std::snprintf(text, sizeof text, "%s%d", v < 0 ? "L" : "R", int(std::labs(v)));
    return text;
}

}  // namespace

// The rendered loop is used only while it has as many tracks as the project, so an index into the
// returned loop is also in range for project.tracks; mixerView relies on this. Only the counts are
// compared, not the tracks themselves.
const km::Loop& Root::shownLoop() const {
    const Kestomar& k = *plugin;
    return k.renderedLoop.tracks.size() == k.project.tracks.size() ? k.renderedLoop : k.project;
}

// Returns track indices, not positions on screen: with track 1 left out of three, the result is 0,
// 2. Use the value to reach a track or its meter, and its place in the list for layout.
std::vector<std::size_t> Root::visibleParts() {
    const km::Loop& shown = shownLoop();
    std::vector<std::size_t> parts;
    parts.reserve(shown.tracks.size());
    for (std::size_t i = 0; i < shown.tracks.size(); ++i)
        if (!km::rollTrackEmpty(plugin->project, shown, i)) parts.push_back(i);
    return parts;
}

// Reading changes state: it takes the peak from the mix bus, stamps the read time and stores the
// new hold. A second call for the same slot in one frame would therefore measure its fall from the
// first call. -1 selects the master.
float Root::meterLevel(int partIndex) {
    int slot = partIndex;
    if (partIndex == -1)
        slot = kMasterMeterSlot;
    else if (partIndex < 0 || partIndex >= kMasterMeterSlot)
        return kSilenceDb;  // no slot of its own: an empty meter
    const std::size_t s = std::size_t(slot);
    const double now = plugin->steadyNow();
    // Measured per slot, so the fall depends on the time passed and not on the frame rate: 1/60 s
    // multiplies the hold by 0.82^0.5, about 0.906.
    const double dt = now - meterReadTime[s];
    meterReadTime[s] = now;
    const float peak = slot == kMasterMeterSlot ? plugin->mixBus.takeOutputMeter() : plugin->mixBus.takeLaneMeter(slot);
    // A meter unread for a while (the mixer was hidden) starts empty rather than stale.
    float hold = 0.0f;
    // After a longer pause the peak taken above is dropped as well, since it may date from the
    // time nobody was reading; the next timely read shows a level again.
    if (dt <= kMeterRestartSeconds)
        hold = std::max(meterHold[s] * std::pow(kMeterFallPerTick, float(kMeterTicksPerSecond * dt)), peak);
    // The decay alone would never reach zero; cutting it off here lets metersMoving turn false
    // once the sound has stopped.
    if (hold < kMeterFloor) hold = 0.0f;
    meterHold[s] = hold;
    return hold > kMeterFloor ? 20.0f * std::log10(hold) : kSilenceDb;
}

// Looks only at the holds that meterLevel stored; it neither takes new peaks nor makes the holds
// fall.
bool Root::metersMoving() {
    return std::any_of(meterHold.begin(), meterHold.end(), [](float hold) { return hold > kMeterFloor; });
}

void Root::mixerView(platform::Graphics& g, const platform::Rect& area) {
    const std::vector<std::size_t> shown = visibleParts();
    // Also keeps the strip width below from being divided by zero.
    if (shown.empty()) return;
    const float n = float(shown.size());
    const float w = std::min((area.width() - 2.0f * kSideMargin - kStripGap * (n - 1.0f)) / n, kMaxStripWidth);
    const float y0 = area.top + 4.0f;
    const float y1 = area.bottom - 4.0f;
    const float top = y0 + 52.0f;
    const float bottom = y1 - 92.0f;
    const float H = bottom - top;
    // Screen y grows downwards, so louder is a smaller y: +6 dB lies at top, -60 dB at bottom.
    // With the loop view's area, H is 340 and 0 dB lies about 276 px above bottom.
    const auto faderY = [&](float db) { return bottom - faderPosition(db) * H; };

    for (std::size_t i = 0; i < shown.size(); ++i) {
        const std::size_t index = shown[i];
        const km::Track& part = plugin->project.tracks[index];
        // The handlers below run after this drawing pass, when a reference into the tracks may no
        // longer hold, so they capture a copy of the id and let the plug-in look the part up.
        const std::string id = part.id;
        const float x0 = area.left + kSideMargin + float(i) * (w + kStripGap);
        const float x1 = x0 + w;
        const float cx = 0.5f * (x0 + x1);
        const bool selected = selectedPart == id;
        const Color role = roleColor(part.role);

        // Strip box, role bar, name and sound
        const platform::Rect strip(x0, y0, x1, y1);
        g.fillRoundRect(selected ? colControlHover : kStripFill, strip, 8.0f);
        g.strokeRoundRect(selected ? kSelectedStripOutline : kStripOutline, strip.inset(0.5f), 8.0f, 1.0f);
        g.fillRoundRect(role, platform::Rect(x0 + 8.0f, y0 + 6.0f, x1 - 8.0f, y0 + 9.0f), 1.5f);
        const std::string label = partLabel(part);
        const std::string shownLabel = fitText(g, "km-600", 13.0f, label, w - 12.0f);
        g.text(platform::Text("km-600", 13.0f, part.mute ? colTextDim : colText, platform::Align::Center), shownLabel,
               platform::Rect(x0 + 6.0f, y0 + 10.0f, x1 - 6.0f, y0 + 28.0f));
        const std::string sound = displaySoundName(part.sample);
        const std::string shownSound = fitText(g, "km-500", 11.0f, sound, w - 10.0f);
        g.text(platform::Text("km-500", 11.0f, colTextSecondary, platform::Align::Center), shownSound,
               platform::Rect(x0 + 5.0f, y0 + 28.0f, x1 - 5.0f, y0 + 42.0f));
        // Name and sound share the strip's top; either read whole there when cut.
        addRegion(platform::Rect(x0, y0, x1, y0 + 40.0f), [this, id] { selectedPart = id; },
                  wholeTextTip(shownLabel, label, wholeTextTip(shownSound, sound)));

        // Fader with its 0 dB mark, fill and handle
        const float level = pendingLevelPart == id ? pendingLevel : part.gain_pct;
        const float db = percentDb(level);
        const float y = faderY(db);
        g.fillRoundRect(colWell, platform::Rect(cx - 3.0f, top, cx + 3.0f, bottom), 3.0f);
        const float zeroY = faderY(0.0f);
        g.line(colTextFaint, cx - 12.0f, zeroY, cx + 12.0f, zeroY, 1.0f);
        g.fillRoundRect(part.mute ? colTextFaint : role, platform::Rect(cx - 3.0f, y, cx + 3.0f, bottom), 3.0f);
        g.fillRoundRect(colText, platform::Rect(cx - 13.0f, y - 6.0f, cx + 13.0f, y + 6.0f), 3.0f);
        g.line(colBackground, cx - 9.0f, y, cx + 9.0f, y, 1.5f);

        // Meter
        const float mx = std::min(cx + 20.0f, x1 - 10.0f);
        g.fillRoundRect(colWell, platform::Rect(mx, top, mx + 8.0f, bottom), 2.0f);
        // Takes the track index, not the strip's position, and is called once per strip in each
        // pass because the read advances the fall. A silent meter gives 0 and lights no segment.
        const float lit = faderPosition(meterLevel(int(index))) * H;
        // Segments are 2 px high with 2 px between them, drawn from the bottom up; the lowest one
        // needs at least 3 px of lit height.
        for (float yy = bottom - 3.0f; yy >= top && yy >= bottom - lit; yy -= 4.0f) {
            const float q = std::max(0.0f, (bottom - yy) / H);
            // Undoes the fader law to get the level at this segment's own height, so the colours
            // stay in place while the peak moves: a q of 0.81 gives 0 dB.
            g.fillRect(meterSegmentColor(std::pow(q, 1.0f / kFaderCurve) * kFaderRangeDb + kLowestDb),
                       platform::Rect(mx + 1.0f, yy - 2.0f, mx + 7.0f, yy));
        }

        // Between the fader's region and the pan's, clear of both.
        g.text(platform::Text("km-num", 13.0f, colText, platform::Align::Center), levelReadout(db),
               platform::Rect(x0, bottom + 8.0f, x1, bottom + 24.0f));
        regions.push_back(HitRegion{
            platform::Rect(x0, top - 8.0f, x1, bottom + 8.0f), [this, id] { selectedPart = id; },
            [this, id, level](float dy) {
                // The first move of a drag takes over the level that was drawn; later moves build
                // on pendingLevel, because dy is added up as a step and not as the distance from
                // the start.
                if (pendingLevelPart != id) {
                    pendingLevelPart = id;
                    pendingLevel = level;
                }
                // The step is made in dB and stored in percent: from 100, 20 px up gives +3 dB,
                // about 141. A level of 0 enters as -60 dB, so a silent part can be dragged up
                // again.
                const float d = std::clamp(percentDb(pendingLevel) - kLevelDbPerPixel * dy, kLowestDb, kHighestDb);
                pendingLevel = d <= kZeroAtDb ? 0.0f : 100.0f * std::pow(10.0f, d / 20.0f);
                plugin->SetPartLevel(id, pendingLevel, false);
            },
            "Level: drag up louder, down quieter (Shift: fine), double-click: back to the generated level",
            [this, id] { plugin->ResetPartLevel(id); }});

        // Pan
        const float pan = pendingPanPart == id ? pendingPan : part.pan;
        const platform::Rect track(x0 + 8.0f, bottom + 28.0f, x1 - 8.0f, bottom + 40.0f);
        const float pcx = track.midX();
        // Half the handle's 6 px width is taken off the travel, so at -1 and 1 its edge meets the
        // end of the track.
        const float kx = pcx + (0.5f * track.width() - 3.0f) * pan;
        g.fillRoundRect(colWell, track, 3.0f);
        g.fillRect(colTextFaint, platform::Rect(pcx - 0.5f, bottom + 30.0f, pcx + 0.5f, bottom + 38.0f));
        g.fillRoundRect(colText, platform::Rect(kx - 3.0f, bottom + 28.0f, kx + 3.0f, bottom + 40.0f), 2.0f);
        g.text(platform::Text("km-num", 11.0f, colTextDim, platform::Align::Center), panReadout(pan),
               platform::Rect(x0, bottom + 42.0f, x1, bottom + 56.0f));
        regions.push_back(HitRegion{platform::Rect(x0, bottom + 24.0f, x1, bottom + 56.0f), [] {},
                                    [this, id, pan](float dy) {
                                        if (pendingPanPart != id) {
                                            pendingPanPart = id;
                                            pendingPan = pan;
                                        }
                                        // Right and up both pan to the right, up at half the rate:
                                        // 25 px across or 50 px up moves the centre to R30.
                                        pendingPan = std::clamp(
                                            pendingPan + kPanPerPixelAcross * dragDX - kPanPerPixelUp * dy, -1.0f, 1.0f);
                                        plugin->SetPartPan(id, pendingPan, false);
                                    },
                                    "Drag to pan, double-click: back to the generated position",
                                    [this, id] { plugin->ResetPartPan(id); }});

        // Mute and Solo
        const float bw = (w - 18.0f) / 2.0f;
        // The lit colour wins over the hover colour. The lambda captures by reference and must not
        // outlive this strip's pass; the click handlers it stores hold their own copies.
        const auto letterButton = [&](const platform::Rect& r, const char* letter, bool lit, Color litColor,
                                      std::function<void()> click, const char* tooltip) {
            g.fillRoundRect(lit ? litColor : isHovered(r) ? kButtonHover : kButtonIdle, r, 4.0f);
            g.text(platform::Text("km-600", 12.0f, lit ? colBackground : colTextSecondary, platform::Align::Center),
                   letter, r);
            addRegion(r, std::move(click), tooltip);
        };
        letterButton(platform::Rect(x0 + 6.0f, y1 - 30.0f, x0 + 6.0f + bw, y1 - 8.0f), "M", part.mute, colAmber,
                     [this, id] { plugin->ToggleMute(id); }, "Mute");
        letterButton(platform::Rect(x1 - 6.0f - bw, y1 - 30.0f, x1 - 6.0f, y1 - 8.0f), "S", part.solo, colGreen,
                     [this, id] { plugin->ToggleSolo(id); }, "Solo");
    }
}

}  // namespace kmui
