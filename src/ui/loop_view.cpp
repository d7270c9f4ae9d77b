// The loop view, the left block under the header: the control row (Steps/Mixer, add part, the
// play mode in the plug-in, Use a loop, Tap, the library button, Export and the status line), the
// tool row, the bar overview or the song display, the bar numbers, the scrolling part rows or the
// mixer, and the arrange and kit bars. Rows, overview, mixer and the bars are panels of their own;
// this file places them and draws what lies between.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "arrange/song_expansion.h"
#include "plugin/kestomar.h"
#include "ui/palette.h"
#include "ui/panel_drawing.h"
#include "ui/root.h"
#include "ui/scroll_list.h"

namespace kmui {

namespace {

using platform::Align;
using platform::Rect;
using platform::Text;

// Control row
constexpr float kRowTop = 84.0f;
constexpr float kRowBottom = 118.0f;
constexpr Rect kViewSwitch(24.0f, 84.0f, 196.0f, 118.0f);
constexpr Rect kStepsTab(27.0f, 87.0f, 109.0f, 115.0f);
constexpr Rect kMixerTab(111.0f, 87.0f, 193.0f, 115.0f);
constexpr Rect kAddPart(206.0f, 84.0f, 326.0f, 118.0f);
constexpr Rect kPlayMode(336.0f, 84.0f, 468.0f, 118.0f);
constexpr float kButtonGap = 10.0f;
constexpr float kUseLoopWidth = 118.0f;
constexpr float kTapWidth = 64.0f;
constexpr Rect kExport(874.0f, 84.0f, 966.0f, 118.0f);
constexpr Rect kLibraryButton(634.0f, 84.0f, 864.0f, 118.0f);
// In the plug-ins 10 px after Tap, so that it no longer covers Tap (decision D49).
constexpr Rect kPluginLibraryButton(680.0f, 84.0f, 864.0f, 118.0f);
constexpr float kStatusGap = 14.0f;
constexpr float kStatusRight = 624.0f;
constexpr float kStatusMinWidth = 60.0f;
constexpr float kDotRadius = 2.5f;
constexpr float kDotInset = 9.0f;

// Below the control row
constexpr Rect kToolRow(24.0f, 124.0f, 966.0f, 148.0f);
constexpr Rect kOverview(24.0f, 152.0f, 362.0f, 172.0f);
constexpr Rect kRowsArea(24.0f, 174.0f, 966.0f, 548.0f);
constexpr Rect kMixerArea(24.0f, 128.0f, 966.0f, 620.0f);
constexpr Rect kArrangeBar(24.0f, 556.0f, 966.0f, 586.0f);
constexpr Rect kKitBar(24.0f, 592.0f, 966.0f, 622.0f);
constexpr float kGridLeft = 376.0f;
constexpr float kGridRight = 896.0f;
constexpr float kPartRowHeight = 38.0f;

// Song display and bar numbers
constexpr float kSongTop = 153.0f;
constexpr float kSongBottom = 171.0f;
constexpr float kSongGap = 4.0f;
constexpr Rect kSongSummary(24.0f, 153.0f, 366.0f, 171.0f);
constexpr float kBarNumberTop = 154.0f;
constexpr float kBarNumberBottom = 170.0f;
constexpr float kBeatNumberMinWidth = 30.0f;  // a beat narrower than this gets no number

// Scroll bar and the bottom notice
constexpr float kScrollBarLeft = 970.0f;
constexpr float kScrollBarRight = 973.0f;
constexpr float kNoticeTop = 512.0f;
constexpr float kNoticeBottom = 544.0f;
constexpr float kNoticeMaxWidth = 918.0f;

const Text& statusStyle() {
    static const Text style("km-500", 12.0f, colTextSecondary, Align::Near);
    return style;
}

struct PlayModeLook {
    const char* label;
    const char* tooltip;
};

// The play-mode button's label and tooltip, first match of each.
PlayModeLook playModeLook(const Kestomar& k, bool outputOff, bool olderUngated) {
    const std::int32_t mode = k.playMode.load();
    PlayModeLook look{"DAW play off", "Only KESTO MAR's play button starts the loop. Click to change"};
    if (outputOff)
        look = {"Output off", "KESTO MAR's output is off (you can automate it). Click to change"};
    else if (k.hostBypass.load())
        look = {"Bypassed", "Your DAW bypasses KESTO MAR. Click for the play modes"};
    else if (olderUngated)
        look = {"Plays with DAW",
                "Older project: the loop plays with the DAW; a DAW note gates it, as before 0.9.8. Click to change"};
    else if (mode == Kestomar::kPlayLoop)
        look = {"Plays with DAW", "The loop plays with the DAW and its notes go out as MIDI. Click to change"};
    else if (mode == Kestomar::kPlayNotes)
        look = {"Plays DAW notes", "Your DAW's notes play the parts: Kick C5, then up. Click to change"};
    else if (mode == Kestomar::kPlayGate)
        look = {"Gated by notes", "The loop plays only while your DAW holds a note on this channel. Click to change"};
    if (k.hostDiagnostics.load())
        look.tooltip = "Recording host events for support (red dot). Right-click to save or stop";
    return look;
}

// "Intro  8".
std::string sectionLabel(const km::Section& section) { return section.name + "  " + std::to_string(section.bars); }

// The section's label, or the name alone cut to the box when that does not fit.
std::string shownSectionLabel(Root& root, platform::Graphics& g, const km::Section& section, float width) {
    const std::string full = sectionLabel(section);
    if (!(width - 10.0f < g.measureText(Text("km-600", 12.0f, colText), full))) return full;
    return root.fitText(g, "km-600", 12.0f, section.name, width - 8.0f);
}

// The song's sections as boxes over the grid's width, the playing one lit up to the playhead.
void drawSongDisplay(Root& root, platform::Graphics& g) {
    const Kestomar& k = *root.plugin;
    const std::vector<km::Section>& sections = km::defaultSong();
    int total = 0;
    for (const km::Section& section : sections) total += section.bars;
    total = std::max(1, total);
    const double beats = k.playPosition.load();
    const double bar = beats >= 0.0 ? beats * 4.0 / std::max(1, k.playingLoop.steps_per_bar) : -1.0;

    const float n = float(sections.size());
    float x = kGridLeft;
    int start = 0;
    for (const km::Section& section : sections) {
        const float w = float(section.bars) * (kGridRight - kGridLeft - kSongGap * (n - 1.0f)) / float(total);
        const Rect box(x, kSongTop, x + w, kSongBottom);
        const bool current = bar >= start && bar < start + section.bars;
        g.fillRoundRect(current ? colText : colControl, box, 4.0f);
        if (current) {
            const float played = w * float(bar - start) / float(section.bars);
            g.fillRect(Color::rgb(0x000000, 70), Rect(x + played, kSongTop, x + w, kSongBottom));
        }
        const std::string shown = shownSectionLabel(root, g, section, w);
        g.text(Text("km-600", 12.0f, current ? colBackground : colTextSecondary, Align::Near), shown,
               Rect(x + 6.0f, kSongTop, x + w - 2.0f, kSongBottom));
        root.wholeTextRegion(box, shown, sectionLabel(section));
        x += w + kSongGap;
        start += section.bars;
    }

    char summary[48];
    if (bar >= 0.0)
        std::snprintf(summary, sizeof summary, "SONG  BAR %d / %d", int(bar) + 1, total);
    else
        std::snprintf(summary, sizeof summary, "SONG  %d BARS", total);
    g.text(Text("km-600", 12.0f, colTextSecondary, Align::Near), summary, kSongSummary);
}

// "BAR n" where a bar starts on the shown page and the beat's number on the other beats.
void drawBarNumbers(platform::Graphics& g, const km::Loop& shown, const km::GridLayout& grid) {
    const int group = std::max(1, shown.beat_steps);
    const int steps = std::max(1, shown.steps_per_bar);
    const bool beatsNumbered = grid.cellWidth() * float(group) >= kBeatNumberMinWidth;
    for (int i = 0; i < grid.visibleCells; i += group) {
        const int cell = grid.firstCell + i;
        const float x = grid.cellX(cell);
        const Rect r(x, kBarNumberTop, x + 60.0f, kBarNumberBottom);
        if (cell % steps == 0)
            g.text(Text("km-600", 12.0f, colText, Align::Near), "BAR " + std::to_string(cell / steps + 1), r);
        else if (beatsNumbered)
            g.text(Text("km-600", 12.0f, colTextDim, Align::Near), std::to_string(cell % steps / group + 1), r);
    }
}

// A status toast too long for the status line, over the bottom of the rows.
void drawBottomNotice(Root& root, platform::Graphics& g, const std::string& text) {
    const Text style("km-500", 12.0f, colText, Align::Center);
    const float w = std::min(g.measureText(style, text) + 32.0f, kNoticeMaxWidth);
    const float centre = kRowsArea.midX();
    const Rect box(centre - w / 2.0f, kNoticeTop, centre + w / 2.0f, kNoticeBottom);
    outlinedBox(g, box, 6.0f, colNoticeFill, colNoticeOutline);
    const std::string shown = root.fitText(g, "km-500", 12.0f, text, w - 24.0f);
    g.text(style, shown, box);
    root.wholeTextRegion(box, shown, text);
}

// The Steps/Mixer switch: two tabs in one box, the shown view lit.
void drawViewSwitch(Root& root, platform::Graphics& g) {
    outlinedBox(g, kViewSwitch, 7.0f, colControl, colBoxOutline);
    for (const bool mixer : {false, true}) {
        const Rect& tab = mixer ? kMixerTab : kStepsTab;
        const bool selected = root.mixerShown == mixer;
        if (selected)
            g.fillRoundRect(colText, tab, 5.0f);
        else if (root.isHovered(tab))
            g.fillRoundRect(colControlHover, tab, 5.0f);
        g.text(Text("km-600", 13.0f, selected ? colBackground : colTextSecondary, Align::Center),
               mixer ? "Mixer" : "Steps", tab);
        root.addRegion(tab, [rp = &root, mixer] { rp->mixerShown = mixer; }, "");
    }
}

// The plug-in's play-mode button with its two dots: green for a DAW note, red while recording.
void drawPlayMode(Root& root, platform::Graphics& g) {
    const Kestomar& k = *root.plugin;
    const platform::Parameter* output = k.param(Kestomar::kParamOutput);
    const bool outputOff = output != nullptr && output->value() < 0.5;
    const bool gate = k.playMode.load() == Kestomar::kPlayGate;
    const bool olderUngated = gate && k.legacyGate.load() && !k.firstNoteSeen.load();
    const PlayModeLook look = playModeLook(k, outputOff, olderUngated);
    const bool lit = k.playMode.load() != Kestomar::kPlayOff || outputOff || k.hostBypass.load();
    root.button(
        g, kPlayMode, look.label,
        [rp = &root] {
            if (rp->mouseMods.right)
                rp->openDiagMenu(kPlayMode);
            else
                rp->openDawMenu(kPlayMode);
        },
        Root::kSelected, lit, true, look.tooltip);
    const bool flash = root.noteFlashOn && k.steadyNow() - root.noteFlashTime < Root::kNoteFlashSeconds;
    if (flash || (gate && !olderUngated && k.hostNoteHeld.load()))
        g.fillCircle(colGreen, kPlayMode.right - kDotInset, kPlayMode.top + kDotInset, kDotRadius);
    if (k.hostDiagnostics.load())
        g.fillCircle(colAccent, kPlayMode.left + kDotInset, kPlayMode.top + kDotInset, kDotRadius);
}

// The status line from `left` to 624: the toast, else the loop's first warning. Returns whether a
// toast did not fit (it goes to the bottom notice); a warning that does not fit is not shown.
bool drawStatusLine(Root& root, platform::Graphics& g, float left) {
    const km::Loop& loop = root.plugin->project;
    const bool toast = !root.statusToast.empty();
    const std::string status = toast ? root.statusToast : !loop.warnings.empty() ? loop.warnings.front() : "";
    if (status.empty()) return false;
    const float slot = kStatusRight - left;
    if (!(slot > kStatusMinWidth && g.measureText(statusStyle(), status) <= slot)) return toast;
    Text style = statusStyle();
    style.color = toast ? colTextSecondary : colAmber;
    g.text(style, status, Rect(left, kRowTop, kStatusRight, kRowBottom));
    return false;
}

// The visible part rows, clipped to the rows area, and the playhead over them.
void drawRows(Root& root, platform::Graphics& g, const std::vector<std::size_t>& parts, const km::GridLayout& grid,
              const ScrollList& rows) {
    const km::Loop& shown = root.shownLoop();
    const Rect& area = root.rowsRect;
    const int playing = root.playheadStep();
    g.pushClip(area);
    // A row scrolled partly out of the area takes clicks only where it shows, not over the
    // overview or the arrange bar.
    const std::size_t firstRegion = root.regions.size();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const float y = rows.rowTop(i, root.rowsScroll);
        if (rows.shows(y) && parts[i] < shown.tracks.size())
            root.row(g, shown.tracks[parts[i]], y, playing, grid);
    }
    root.clipRegions(firstRegion, area);
    if (playing >= grid.firstCell && playing < grid.firstCell + grid.visibleCells) {
        const float x = grid.cellX(playing) + grid.cellWidth() / 2.0f;
        const float bottom = std::min(area.top + root.rowsContentHeight - root.rowsScroll, area.bottom);
        g.fillRect(colAccent.withAlpha(60), Rect(x - 3.0f, area.top, x + 3.0f, bottom));
        g.fillRect(colAccent, Rect(x - 1.0f, area.top, x + 1.0f, bottom));
    }
    g.popClip();
}

// A thumb right of the rows while they are taller than their area; it shows, it takes no clicks.
void drawScrollBar(platform::Graphics& g, const ScrollList& rows, float scroll) {
    if (rows.overflows())
        g.fillRoundRect(colTextFaint, rows.thumb(scroll, kScrollBarLeft, kScrollBarRight, 0.0f), 1.5f);
}

const char* noLoopMessage(const Kestomar& k) {
    if (k.LibraryLoading()) return "Loading the sounds...";
    if (k.catalog != nullptr && !k.catalog->entries.empty()) return "Press BUILD.";
    return "Choose your KESTO MAR sounds folder (Sounds, above) to start.";
}

}  // namespace

platform::Rect Root::libraryButtonRect() const {
    return plugin->isPluginBuild() ? kPluginLibraryButton : kLibraryButton;
}

km::GridLayout Root::loopGrid(int page) const {
    const km::Loop& loop = shownLoop();
    const int bars = std::max(1, loop.bars);
    const int stepsPerBar = std::max(1, loop.steps_per_bar);
    return km::GridLayout(bars * stepsPerBar, bars, stepsPerBar, loop.beat_steps, kGridLeft, kGridRight,
                          !plugin->project.song_mode, kPartRowHeight, page);
}

int Root::playheadStep() const {
    const double beats = plugin->playPosition.load();
    if (!(beats >= 0.0)) return -1;
    const km::Loop& loop = shownLoop();
    const std::int64_t steps =
        std::max<std::int64_t>(1, std::int64_t(std::max(1, loop.bars)) * std::max(1, loop.steps_per_bar));
    return int(std::int64_t(std::floor(beats * 4.0)) % steps);
}

bool Root::loopControls(platform::Graphics& g) {
    Kestomar& k = *plugin;
    const bool hasParts = !k.project.tracks.empty();
    const bool pluginBuild = k.isPluginBuild();

    // ---- Control row --------------------------------------------------------------------------
    drawViewSwitch(*this, g);
    button(g, kAddPart, "+ Add part", [this] { openAddPartMenu(kAddPart); }, kNormal, false, hasParts, "");
    float x = kPlayMode.left;
    if (pluginBuild) {
        drawPlayMode(*this, g);
        x = kPlayMode.right + kButtonGap;
    }
    const bool matching = k.matchBusy.load();
    const Rect useLoop(x, kRowTop, x + kUseLoopWidth, kRowBottom);
    button(
        g, useLoop, matching ? "Listening..." : "Use a loop", [this, useLoop] { openUseLoopMenu(useLoop); }, kNormal,
        false, !matching && k.loopKitState == km::LoopKitIdle && hasParts,
        "Match a loop: take its tempo, swing and groove. Loop to kit: its rhythm and sounds");
    const Rect tap(useLoop.right + kButtonGap, kRowTop, useLoop.right + kButtonGap + kTapWidth, kRowBottom);
    button(
        g, tap, "Tap", [&k] { k.OpenTapMode(); }, kNormal, false,
        !matching && k.loopKitState == km::LoopKitIdle && k.importJob.state() == km::ImportState::none &&
            k.catalog != nullptr,
        "Tap to build: tap a rhythm, KESTO MAR builds a loop of your genre around it");
    button(g, kExport, "Export", [this] { exportLoop(); }, kNormal, false, hasParts, "");
    libraryButton(g, libraryButtonRect());
    const bool toastBelow = drawStatusLine(*this, g, tap.right + kStatusGap);

    // ---- Tool row, overview or song display, bar numbers --------------------------------------
    followPlayhead();
    const km::GridLayout grid = loopGrid(barPage);
    if (!mixerShown) {
        toolRow(g, kToolRow, hasParts);
        if (hasParts && grid.pages == 2) overview(g, kOverview, grid);
        if (hasParts && k.project.song_mode) drawSongDisplay(*this, g);
        if (!k.project.song_mode) drawBarNumbers(g, shownLoop(), grid);
    }
    return toastBelow;
}

void Root::loopPanel(platform::Graphics& g) {
    const Kestomar& k = *plugin;
    const bool hasParts = !k.project.tracks.empty();
    const bool toastBelow = loopControls(g);
    const km::GridLayout grid = loopGrid(barPage);

    // ---- Part rows or mixer -------------------------------------------------------------------
    rowsRect = mixerShown ? kMixerArea : kRowsArea;
    if (mixerShown) mixerView(g, rowsRect);
    const std::vector<std::size_t> parts = visibleParts();
    rowsContentHeight = mixerShown ? 0.0f : float(parts.size()) * kPartRowHeight;
    const ScrollList rows{rowsRect, kPartRowHeight, rowsContentHeight};
    rowsScroll = rows.clamped(rowsScroll);
    if (!mixerShown) drawRows(*this, g, parts, grid, rows);
    drawScrollBar(g, rows, rowsScroll);
    if (toastBelow) drawBottomNotice(*this, g, statusToast);

    if (!mixerShown) {
        arrangeBar(g, kArrangeBar, hasParts);
        kitBar(g, kKitBar, hasParts);
    }
    if (!hasParts) g.text(Text("km-500", 15.0f, colTextDim, Align::Center), noLoopMessage(k), rowsRect);
}

}  // namespace kmui
