// The part view, the editor's right-hand column: the selected part with its three tabs (Part,
// Sound, Processing) or, on the MASTER side of its switch, the master panel. The Part tab shows
// the part's sound with its waveform, the sound and rhythm buttons, the locks, the level, rhythm
// and hit count, and the two handles that drag the part out as audio or MIDI.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "catalog/catalog.h"
#include "engine/shaped_sound.h"
#include "generator/bars34.h"
#include "generator/reverse_parts.h"
#include "model/pump.h"
#include "plugin/kestomar.h"
#include "ui/palette.h"
#include "ui/panel_drawing.h"
#include "ui/root.h"

namespace kmui {

namespace {

// Paints the right-hand column anew in each frame and registers its clickable regions along the
// way, so a control is drawn and reacts at the same rectangle. Root::trackPanel builds a
// short-lived PartView; its draw() settles the selection first, then draws the mode switch, and
// then either the master panel or the title, the tabs and the chosen tab. What must last between
// frames, such as the selection, the open tab and the waveform cache, lives in Root. The click
// actions run after the PartView is gone, so they capture the Root, the plugin pointer and copied
// ids, not the PartView or a Track.
constexpr Color kColumnFill = Color::rgb(0x121215);
constexpr Color kDashColour = Color::rgb(0x5a5a64);
constexpr float kColumnLeft = 980.0f;
constexpr float kTop = 72.0f;
constexpr float kContentLeft = 1000.0f;
constexpr float kContentRightMargin = 20.0f;
constexpr float kInfoLabelWidth = 120.0f;
constexpr float kInfoValueLeft = 90.0f;
constexpr float kWaveHeightShare = 0.42f;
constexpr float kTimingRowTop = 580.0f;
constexpr float kTabDotInset = 7.0f;   // the Processing tab's dot, from the tab's top right corner
constexpr float kTabDotRadius = 2.5f;
constexpr float kTabDotGap = kTabDotRadius;  // between the dot and the label: text keeps a dot's radius clear
constexpr float kTailRowTop = 586.0f;
constexpr const char* kDragHint = "Drag it onto a track in your DAW";

// The grid the loop view shows, as the "New rhythm" scope reads it.
constexpr float kGridLeft = 376.0f;
constexpr float kGridRight = 896.0f;
constexpr float kGridRowHeight = 38.0f;

// The defaults stand for every bar. barsThreeFour is set only together with onePage, and the
// tooltip has to change with them because the button shows it as its promise.
struct RhythmScope {
    const char* tooltip = "A new rhythm for this part in every bar";
    bool onePage = false;
    bool barsThreeFour = false;
};

// What "New rhythm" renews: every bar, or only the page shown while bars 3-4 have notes of their own.
RhythmScope rhythmScope(const Kestomar& k, const km::Track& part, int page) {
    RhythmScope scope;
    // Without a loop, with a start of zero or less, or with bars34 at zero, the default scope of
    // every bar stands.
    if (!k.hasLoop || km::bars34Start(k.project) <= 0 || k.project.bars34 == 0) return scope;
    // The rendered loop counts only while it has as many tracks as the project; otherwise the bars
    // and steps are read from the project itself.
    const km::Loop& shown = k.renderedLoop.tracks.size() == k.project.tracks.size() ? k.renderedLoop : k.project;
    const int steps = shown.bars * shown.steps_per_bar;
    // A length of 0 or 1, or one that reaches the whole loop, is not a short pattern. In 4 bars of
    // 16 steps a length of 16 returns here, since 16 < 64, while a length of 64 goes on to the
    // page test.
    if (part.length_steps >= 2 && part.length_steps < steps) return scope;  // it repeats its own short pattern
    // Built only to learn how many pages the loop view has. The max calls keep zero counts out of
    // the layout.
    const km::GridLayout grid(std::max(steps, 1), std::max(shown.bars, 1), std::max(shown.steps_per_bar, 1),
                              std::max(shown.beat_steps, 1), kGridLeft, kGridRight, !shown.song_mode, kGridRowHeight,
                              page);
    scope.onePage = true;
    // Pages count from 0, so the second one is 1. On a single-page grid the scope is bars 1-2,
    // whatever page says.
    scope.barsThreeFour = grid.pages == 2 && page == 1;
    scope.tooltip = scope.barsThreeFour ? "A new rhythm for this part in bars 3-4 only (bars 1-2 stay)"
                                        : "A new rhythm for this part in bars 1-2 only (its bars 3-4 stay)";
    return scope;
}

// The format must take exactly one double. A result longer than 47 characters is cut by snprintf,
// not written past the buffer.
std::string formatted(const char* format, double value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Draws the part view's pieces in a frame; the Root's members are its state.
class PartView {
public:
    // root.plugin is dereferenced here, so it must be set before the first frame is drawn.
    PartView(Root& root, platform::Graphics& g) : root_(root), g_(g), k_(*root.plugin) {}

    void draw();

private:
    void modeSwitch();
    void tipsButton();
    void tabs(const km::Track& part);
    // entry is the sound's index in the catalog, negative when it has none. catalog may be null
    // only with a negative entry, because the sound card dereferences it for any other.
    void partTab(const km::Track& part, const km::Catalog* catalog, std::int32_t entry);
    // The card with the sound's name, group and waveform; the sound when its audio is there.
    std::shared_ptr<const km::Sample> soundCard(const km::Track& part, const km::Catalog* catalog, std::int32_t entry);
    void waveform(const std::shared_ptr<const km::Sample>& sound, Color colour, const platform::Rect& box);
    void infoRow(float y, const char* label, const std::string& value);
    // Handle 0 is the audio one in the left half, handle 1 the MIDI one in the right half.
    void dragHandle(const km::Track& part, int handle);

    Root& root_;
    platform::Graphics& g_;
    Kestomar& k_;
    float x0_ = kContentLeft;
    // Zero until draw() works it out from the window's width, as is halfWidth_ below, so the other
    // methods rely on being called from draw().
    float x1_ = 0.0f;
    float halfWidth_ = 0.0f;  // half a row less the 8 px gap
};

void PartView::draw() {
    const float right = root_.bounds().width();
    const float bottom = root_.bounds().height();
    x1_ = right - kContentRightMargin;
    // In a window 1280 px wide, x1_ is 1260 and a half is (260 - 8) / 2 = 126 px.
    halfWidth_ = (x1_ - x0_ - 8.0f) / 2.0f;
    g_.fillRect(kColumnFill, platform::Rect(kColumnLeft, kTop, right, bottom));
    g_.fillRect(colBorder, platform::Rect(kColumnLeft, kTop, kColumnLeft + 1.0f, bottom));

    // A selection naming no part falls back to the first part. The sound map open on the part that
    // went closes: drawn after this, it would otherwise pick sounds for the first part.
    const km::Track* part = km::findTrack(k_.project, root_.selectedPart);
    // With an empty project the part stays null and the selection is left as it was.
    if (part == nullptr && !k_.project.tracks.empty()) {
        part = &k_.project.tracks.front();
        root_.selectedPart = part->id;
        root_.soundMapOpen = false;
    }
    // Comparing with the part shown last makes this happen once per change of selection: a newly
    // selected part brings the column back from the master panel, yet MASTER can still be chosen
    // while the same part stays selected.
    if (root_.selectedPart != root_.shownPart) {
        root_.masterMode = false;
        root_.shownPart = root_.selectedPart;
    }
    modeSwitch();
    tipsButton();
    // Comes before the null test below, so the master panel is drawn even for a project without
    // parts.
    if (root_.masterMode) {
        root_.masterPanel(g_, x0_, x1_);
        return;
    }

    const platform::Text title("km-display", 32.0f, colText);
    const platform::Rect header(x0_, 104.0f, x1_ - 20.0f, 142.0f);
    if (part == nullptr) {
        g_.text(title, "-", header);
        return;
    }
    const std::string label = root_.partLabel(*part);
    const std::string shownLabel = root_.fitText(g_, "km-display", 32.0f, label, x1_ - x0_ - 24.0f);
    g_.text(title, shownLabel, header);
    root_.wholeTextRegion(header, shownLabel, label);
    g_.fillRoundRect(roleColor(part->role), platform::Rect(x1_ - 8.0f, 108.0f, x1_, 140.0f), 2.0f);

    // Held for the frame: the tick may install another catalog between frames.
    const std::shared_ptr<const km::Catalog> catalog = k_.catalog;
    // Without a catalog the index is -1, which the sound card treats like a sound it cannot find.
    const std::int32_t entry = catalog ? catalog->indexOf(part->sample) : -1;
    tabs(*part);
    if (root_.partTab == Root::kSoundTab)
        root_.soundTab(g_, *part, x0_, x1_);
    else if (root_.partTab == Root::kProcessingTab)
        root_.procTab(g_, *part, x0_, x1_);
    else
        partTab(*part, catalog.get(), entry);
}

void PartView::modeSwitch() {
    struct Side {
        const char* label;
        bool master;
        const char* tooltip;
    };
    constexpr Side kSides[] = {{"PART", false, "The selected part"},
                               {"MASTER", true, "Master Processing: ORLO on the whole loop"}};
    float x = x0_;
    for (const Side& side : kSides) {
        const platform::Rect r(x, 84.0f, x + 68.0f, 106.0f);
        x += 74.0f;
        // One flag describes both sides, so exactly one of them is drawn as chosen.
        const bool chosen = root_.masterMode == side.master;
        if (chosen || root_.isHovered(r)) g_.fillRoundRect(chosen ? colControlHover : colControl, r, 5.0f);
        g_.text(platform::Text("km-600", 12.0f, chosen ? colText : colTextDim, platform::Align::Center), side.label, r);
        // The action runs after this loop has ended, so it takes a copy of the flag and not a
        // reference to the side.
        const bool master = side.master;
        root_.addRegion(
            r, [&root = root_, master] { root.masterMode = master; }, side.tooltip);
    }
}

// Placed from the window's right edge. draw() calls it before it looks at the mode, so the button
// is there on the master side too.
void PartView::tipsButton() {
    const float right = root_.bounds().width();
    const platform::Rect r(right - 52.0f, 80.0f, right - 20.0f, 104.0f);
    const bool hovered = root_.isHovered(r);
    outlinedBox(g_, r, 6.0f, hovered ? colControlHover : colControl, colBoxOutline);
    g_.text(platform::Text("km-600", 14.0f, hovered ? colText : colTextSecondary, platform::Align::Center), "?", r);
    root_.addRegion(
        r, [&root = root_] { root.tourStep = 0; }, "Show the tips again");
}

void PartView::tabs(const km::Track& part) {
    outlinedBox(g_, platform::Rect(x0_, 148.0f, x1_, 178.0f), 7.0f, colControl, colBoxOutline);
    // Three pixels of padding stay free at each end: a 260 px row gives tabs of 254 / 3, about
    // 84.7 px.
    const float width = (x1_ - x0_ - 6.0f) / 3.0f;
    const bool reverse = part.role == km::RoleReverseClap || part.role == km::RoleReverseHat;
    // Reverse parts are shaped by nature; only what the user set earns the star.
    const bool starred = (km::needsShaping(part) && !reverse) || hasSoundSettings(part);
    // The position in this list is the number kept in root_.partTab, so the order must match the
    // Root's tab constants.
    const char* labels[] = {"Part", starred ? "Sound *" : "Sound", "Processing"};
    for (int i = 0; i < 3; ++i) {
        const platform::Rect r(x0_ + 3.0f + float(i) * width, 151.0f, x0_ + 3.0f + float(i + 1) * width, 175.0f);
        const bool chosen = root_.partTab == i;
        if (chosen || root_.isHovered(r)) g_.fillRoundRect(chosen ? colText : colControlHover, r, 5.0f);
        // The dot needs both processing per part and a part that is ducked; on the global PUMP the
        // tab stays plain.
        const bool dotted = i == Root::kProcessingTab && k_.project.per_part_processing != 0 && km::isPartDucked(k_.project, part);
        // A dotted tab's label keeps clear of the dot, on both sides so that it stays centred.
        const float inset = dotted ? kTabDotInset + kTabDotRadius + kTabDotGap : 0.0f;
        // With the dot, the label gives up 7 + 2.5 + 2.5 = 12 px on each side.
        root_.fittedLabel(g_,
                          platform::Text("km-600", i == Root::kProcessingTab ? 12.0f : 13.0f, chosen ? colBackground : colTextSecondary,
                                         platform::Align::Center),
                          labels[i], platform::Rect(r.left + inset, r.top, r.right - inset, r.bottom));
        root_.addRegion(
            r, [&root = root_, i] { root.partTab = i; }, "");
        // Drawn after the tab's fill, which would otherwise cover it. On the chosen tab the fill
        // has the text colour, so the dot switches to the background colour to stand out.
        if (dotted)
            g_.fillCircle(chosen ? colBackground : colAccent, r.right - kTabDotInset, r.top + kTabDotInset,
                          kTabDotRadius);
    }
}

// Hands the sound back only when the catalog has it and its left channel holds samples. Otherwise
// the result is null, and partTab then has no length to show in its TAIL row.
std::shared_ptr<const km::Sample> PartView::soundCard(const km::Track& part, const km::Catalog* catalog,
                                                      std::int32_t entry) {
    outlinedBox(g_, platform::Rect(x0_, 190.0f, x1_, 366.0f), 8.0f, colCard, colBoxOutline);
    const float width = x1_ - x0_ - 24.0f;
    const std::string name = displaySoundName(part.sample);
    const std::string shownName = root_.fitText(g_, "km-600", 13.0f, name, width);
    const platform::Rect nameLine(x0_ + 12.0f, 198.0f, x1_ - 12.0f, 218.0f);
    // An amber name marks a sound that the catalog does not hold.
    g_.text(platform::Text("km-600", 13.0f, entry >= 0 ? colText : colAmber), shownName, nameLine);
    root_.wholeTextRegion(nameLine, shownName, name);
    const std::string group = displaySoundName(part.group);
    const std::string shownGroup = root_.fitText(g_, "km-500", 12.0f, group, width);
    const platform::Rect groupLine(x0_ + 12.0f, 218.0f, x1_ - 12.0f, 234.0f);
    g_.text(platform::Text("km-500", 12.0f, colTextSecondary), shownGroup, groupLine);
    root_.wholeTextRegion(groupLine, shownGroup, group);

    const platform::Rect box(x0_ + 12.0f, 240.0f, x1_ - 12.0f, 306.0f);
    g_.fillRoundRect(colBackground, box, 5.0f);
    // An index of zero or more implies a catalog, as draw() sets it, so the pointer is not tested
    // again. The shared pointer keeps the audio alive while it is drawn.
    std::shared_ptr<const km::Sample> sound = entry >= 0 ? catalog->sample(entry) : nullptr;
    if (sound && !sound->left.empty()) {
        waveform(sound, roleColor(part.role), box);
        g_.text(platform::Text("km-500", 12.0f, colTextSecondary), formatted("%.0f ms", sound->length_ms),
                platform::Rect(x0_ + 12.0f, 310.0f, x1_ - 12.0f, 326.0f));
        return sound;
    }
    // A part that names no sample leaves the box blank; the message is for a named sound without
    // audio to show.
    if (!part.sample.empty())
        g_.text(platform::Text("km-500", 12.0f, colAmber, platform::Align::Center), "Not in this library", box);
    return nullptr;
}

void PartView::waveform(const std::shared_ptr<const km::Sample>& sound, Color colour, const platform::Rect& box) {
    // Four pixels stay free at each side, so a box of 236 px gives 228 columns.
    const int columns = int(box.right - box.left) - 8;
    // This refers into the Root's one-entry cache and holds only until another sound or width is
    // asked for.
    const Root::WaveColumns& wave = root_.waveformOf(sound, columns);
    // Dividing by the peak lets quiet sounds fill the box like loud ones. A silent sound has no
    // peak to divide by and keeps a scale of 1.
    const float scale = sound->peak > 0.0f ? 1.0f / sound->peak : 1.0f;
    const float cy = 0.5f * (box.top + box.bottom);
    // The box is 66 px high, so the peak reaches 66 * 0.42 = 27.7 px from the centre and about 5
    // px stay free at the edge.
    const float h = (box.bottom - box.top) * kWaveHeightShare;
    for (std::size_t c = 0; c < wave.low.size(); ++c) {
        const float x = box.left + 4.0f + float(c);
        // The extra half pixel gives a column with low and high at 0 some length, so silence shows
        // as a line along the centre.
        g_.line(colour, x, cy - wave.high[c] * scale * h, x, cy - wave.low[c] * scale * h + 0.5f, 1.0f);
    }
}

void PartView::infoRow(float y, const char* label, const std::string& value) {
    g_.text(platform::Text("km-600", 12.0f, colTextSecondary), label,
            platform::Rect(x0_, y, x0_ + kInfoLabelWidth, y + 26.0f));
    // A value too wide at the large size is drawn smaller, and cut only when still too wide.
    const float width = x1_ - x0_ - kInfoValueLeft;
    std::string shown = root_.fitText(g_, "km-num", 15.0f, value, width);
    float size = 15.0f;
    // A string that differs from the value means it was cut. The second try starts from the whole
    // value again, not from the cut one.
    if (shown != value) {
        shown = root_.fitText(g_, "km-num", 12.0f, value, width);
        size = 12.0f;
    }
    // This rectangle begins 30 px before the label's ends; the right alignment keeps a short value
    // clear of a long label.
    const platform::Rect valueRect(x0_ + kInfoValueLeft, y, x1_, y + 26.0f);
    g_.text(platform::Text("km-num", size, colText, platform::Align::Far), shown, valueRect);
    root_.wholeTextRegion(valueRect, shown, value);
    g_.fillRect(colBorder, platform::Rect(x0_, y + 30.0f, x1_, y + 31.0f));
}

// The actions below hand the part's id to the plugin and do not keep the Track, because an edit
// made before the click can move or remove it.
void PartView::partTab(const km::Track& part, const km::Catalog* catalog, std::int32_t entry) {
    const std::shared_ptr<const km::Sample> sound = soundCard(part, catalog, entry);
    const std::string id = part.id;
    Kestomar* k = &k_;

    const float buttonsTop = 330.0f;
    const float buttonsBottom = 358.0f;
    root_.iconButton(
        g_, platform::Rect(x0_ + 12.0f, buttonsTop, x0_ + 42.0f, buttonsBottom), Root::IconKind::Previous, false,
        [k, id] { k->StepPartSample(id, -1); }, "Previous sound in this group");
    root_.iconButton(
        g_, platform::Rect(x0_ + 46.0f, buttonsTop, x0_ + 76.0f, buttonsBottom), Root::IconKind::Speaker, false,
        [k, id] {
            // Looked up at the click, so it plays the sound the part has by then, and does nothing
            // when the part is gone.
            if (const km::Track* now = km::findTrack(k->project, id)) k->AuditionSoundById(now->sample);
        },
        "Listen");
    root_.iconButton(
        g_, platform::Rect(x0_ + 80.0f, buttonsTop, x0_ + 110.0f, buttonsBottom), Root::IconKind::Next, false,
        [k, id] { k->StepPartSample(id, 1); }, "Next sound in this group");
    root_.button(
        g_, platform::Rect(x0_ + 118.0f, buttonsTop, x1_ - 12.0f, buttonsBottom), "Another sound",
        [k, id] { k->ReplaceSample(id); }, Root::kNormal, false, !part.lock_sample, "");

    const RhythmScope scope = rhythmScope(k_, part, root_.barPage);
    const platform::Rect left(x0_, 380.0f, x0_ + halfWidth_, 416.0f);
    const platform::Rect right(x1_ - halfWidth_, 380.0f, x1_, 416.0f);
    // The scope is captured as drawn, so the click renews the bars the tooltip named.
    root_.button(
        g_, left, "New rhythm", [k, id, scope] { k->NewPartRhythm(id, scope.onePage, scope.barsThreeFour); },
        Root::kNormal, false, !part.lock_midi, scope.tooltip);
    // Runs the same command as "Another sound" on the card, and both are disabled while the sound
    // is locked.
    root_.button(
        g_, right, "New sound", [k, id] { k->ReplaceSample(id); }, Root::kNormal, false, !part.lock_sample, "");
    root_.button(
        g_, platform::Rect(x0_, 424.0f, x0_ + halfWidth_, 460.0f), part.lock_midi ? "Rhythm locked" : "Lock rhythm",
        [k, id] { k->ToggleRhythmLock(id); }, Root::kSelected, part.lock_midi, true, "");
    root_.button(
        g_, platform::Rect(x1_ - halfWidth_, 424.0f, x1_, 460.0f), part.lock_sample ? "Sound locked" : "Lock sound",
        [k, id] { k->ToggleSoundLock(id); }, Root::kSelected, part.lock_sample, true, "");

    // The gain is a percentage of amplitude: 100 reads 0.0 dB and 50 reads 20 * log10(0.5) = -6.0
    // dB. The logarithm has no value at zero, so 0.05% and less reads as a fixed -60.0 dB.
    infoRow(478.0f, "LEVEL",
            formatted("%.1f dB", part.gain_pct > 0.05f ? 20.0 * std::log10(part.gain_pct / 100.0) : -60.0));
    infoRow(514.0f, "RHYTHM", displaySoundName(part.rhythm));
    infoRow(550.0f, "HITS IN 2 BARS", std::to_string(part.notes.size()));
    // Both rows use the same place. A reverse hat under the newer rules gets its timing there,
    // even when its sound could give a tail length.
    if (part.role == km::RoleReverseHat && k_.project.rules_version >= km::kReverseHatTimingFromRulesVersion)
        root_.timingRow(g_, part, x0_, x1_, kTimingRowTop);
    else if (sound)
        infoRow(kTailRowTop, "TAIL", formatted("%.0f ms", sound->end_ms));

    dragHandle(part, 0);
    dragHandle(part, 1);

    const float bottom = root_.bounds().height();
    // Placed from the window's bottom, while the rows above have fixed tops.
    const platform::Rect last(x0_, bottom - 56.0f, x1_, bottom - 20.0f);
    if (part.role == km::RoleKick)
        g_.text(platform::Text("km-500", 12.0f, colTextDim), "The kick stays on every beat.", last);
    else
        root_.button(
            g_, last, "Remove this part", [k, id] { k->RemovePart(id); }, Root::kNormal, false, true, "");
}

void PartView::dragHandle(const km::Track& part, int handle) {
    const float left = handle == 0 ? x0_ : x0_ + halfWidth_ + 8.0f;
    const platform::Rect r(left, 628.0f, left + halfWidth_, 662.0f);
    g_.fillRoundRect(root_.isHovered(r) ? colControlHover : colCard, r, 6.0f);
    dashedEdges(g_, r, kDashColour, false);
    g_.text(platform::Text("km-600", 12.0f, colText, platform::Align::Center),
            handle == 0 ? "Drag part: audio" : "Drag part: MIDI", r);
    // The actions capture this reference, which is bound to the Root itself, so they stay valid
    // after the PartView is gone.
    Root& root = root_;
    const std::string id = part.id;
    const bool asMidi = handle == 1;
    // The press only shows the hint. The file is prepared on the first move, so a plain click
    // makes none.
    root_.regions.push_back(Root::HitRegion{
        r,
        [&root] { root.plugin->statusText = kDragHint; },
        [&root, id, asMidi, r](float) {
            // One file per press, however often the mouse moves; the play mode stays as it is.
            if (root.dragOutStarted) return;
            // Set before the file is prepared, so a further move that arrives during the work
            // returns above. It is not cleared here.
            root.dragOutStarted = true;
            root.dragOut(root.plugin->PreparePartDragFile(id, asMidi), r);
        },
        handle == 0 ? "Drag this part onto an audio track (WAV)" : "Drag this part onto an instrument track (MIDI)",
        {}});
}

}  // namespace

void Root::trackPanel(platform::Graphics& g) { PartView(*this, g).draw(); }

// Finds the lowest and highest sample of the left channel for each pixel column and keeps the
// result for one sound at one width, so the samples are not scanned again in every frame. The
// sound must not be null.
const Root::WaveColumns& Root::waveformOf(const std::shared_ptr<const km::Sample>& sound, int columns) {
    // A very narrow box can ask for a negative count. With zero columns the loop below does not
    // run, and so neither does its division.
    columns = std::max(columns, 0);
    // The id alone is not enough: a sound loaded again under the same id is another object. Once
    // the old one is freed, lock() gives null, so a new sound at the same address does not match
    // either.
    if (waveColumns.id == sound->id && waveColumns.sound.lock() == sound && int(waveColumns.low.size()) == columns)
        return waveColumns;
    // Held weakly, so the cache does not keep the audio in memory.
    waveColumns.sound = sound;
    waveColumns.id = sound->id;
    waveColumns.low.assign(std::size_t(columns), 0.0f);
    waveColumns.high.assign(std::size_t(columns), 0.0f);
    const std::vector<float>& left = sound->left;
    const std::uint64_t n = left.size();
    for (int c = 0; c < columns; ++c) {
        // The product is taken in 64 bits, as a long sound times the column could overflow 32.
        // With 1000 samples in 228 columns, column 0 covers 0 to 3 and column 1 starts at 4, where
        // the first one ended.
        const std::uint64_t first = std::uint64_t(c) * n / std::uint64_t(columns);
        // With fewer samples than columns, first + 1 still gives a column one sample: for 100
        // samples in 228 columns, column 1 has first 0 and end 1. The min keeps the end within the
        // data, and an empty sound leaves every column at 0.
        const std::uint64_t end = std::min(n, std::max(first + 1, std::uint64_t(c + 1) * n / std::uint64_t(columns)));
        // Starting both at zero ties the column to the centre line: samples between 0.2 and 0.5
        // give 0.0 to 0.5.
        float low = 0.0f;
        float high = 0.0f;
        for (std::uint64_t i = first; i < end; ++i) {
            low = std::min(low, left[i]);
            high = std::max(high, left[i]);
        }
        waveColumns.low[std::size_t(c)] = low;
        waveColumns.high[std::size_t(c)] = high;
    }
    return waveColumns;
}

}  // namespace kmui
