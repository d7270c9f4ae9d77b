// One part row of the loop view, 38 px high: the mute bar, name and sound, the dice and the two
// locks, M and S, the part's hits on the step grid with their fill, chance and roll marks, and
// its level in dB. Every element is a control; all changes go through the instrument's commands.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>

#include "arrange/fill_edits.h"
#include "generator/bars34.h"
#include "plugin/kestomar.h"
#include "ui/palette.h"
#include "ui/root.h"

namespace kmui {

namespace {

// Colours of the row that are not in the palette.
constexpr Color kSelectedFill = Color::rgb(0x18181d);
constexpr Color kSelectedOutline = Color::rgb(0x34343c);
constexpr Color kMutedBar = Color::rgb(0x3a3a42);
constexpr Color kMutedHits = Color::rgb(0x6e6e78);
constexpr Color kStrongStrip = Color::rgb(0xffffff, 110);
constexpr Color kWhiteMark = Color::rgb(0xffffff, 200);

constexpr int kDrawnSteps = 128;  // steps past this are not drawn
constexpr int kStrongVelocity = 100;
constexpr float kCellHeight = 26.0f;
constexpr float kButtonLeft = 218.0f;
constexpr float kButtonPitch = 30.0f;
constexpr float kButtonSize = 26.0f;
constexpr float kLevelDragDbPerPixel = 0.1f;
constexpr float kSilentPercent = 0.05f;  // at or below: "-inf"
constexpr float kLowestDb = -60.0f;
constexpr float kHighestDb = 6.0f;

constexpr const char* kLevelTooltip =
    "Level in dB: drag up louder, down quieter (Shift: fine), double-click: back to the generated level";
// A step tool other than Hit is the step edit of the same number.
static_assert(int(Root::kTwoHitsTool) == int(km::ops::kStepDouble) &&
              int(Root::kFourHitsTool) == int(km::ops::kStepQuadruple) &&
              int(Root::kChanceTool) == int(km::ops::kStepChanceAdding));
constexpr const char* kToolTips[Root::kChanceTool + 1] = {
    nullptr, "Click: 2 hits inside this step", "Click: 3 hits inside this step", "Click: 4 hits inside this step",
    "Click: a chance for this hit"};

float levelDb(float percent) { return percent > kSilentPercent ? 20.0f * std::log10(percent / 100.0f) : kLowestDb; }

std::string levelText(float percent) {
    if (percent <= kSilentPercent) return "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", double(20.0f * std::log10(percent / 100.0f)));
    return text;
}

// Alpha of a hit: 106 at velocity 1, 255 at 127.
int hitAlpha(int velocity) { return std::clamp(int(float(velocity) * 150.0f / 127.0f + 105.0f), 0, 255); }

platform::Rect buttonRect(int index, float top) {
    const float left = kButtonLeft + kButtonPitch * float(index);
    return {left, top + 6.0f, left + kButtonSize, top + 32.0f};
}

// The step's tooltip: the chosen step tool's, else what a click does to this step.
const char* stepTooltip(int stepTool, const km::FillHit* fill, const km::FillEdit* edit, bool hasHit) {
    if (stepTool >= Root::kTwoHitsTool && stepTool <= Root::kChanceTool) return kToolTips[stepTool];
    if (edit != nullptr && edit->off)
        return fill->hadHits ? "Your hit (the fill hit here is off). Click: remove your hit"
                             : "Fill hit off. Click to bring it back";
    if (fill != nullptr) {
        if (!fill->hasHits) return "The fill left this step out. Click to put back what was here";
        if (fill->hadHits) return "Fill hit over your hit. Click: the fill hit goes, yours stays";
        return "Fill hit. Click: remove only this hit. Alt-click: chance. Right-click: roll";
    }
    return hasHit ? "Click: remove. Alt-click: chance. Right-click: roll" : "Click to add a hit";
}

// The side of the corner triangle that marks a fill hit in a cell `cellWidth` wide.
float fillMarkSize(float cellWidth) { return 0.32f * std::min(cellWidth, 26.0f); }

// Draws one part row in a frame; the Root's members are its state.
class PartRow {
public:
    PartRow(Root& root, platform::Graphics& g, const km::Track& part, float top)
        : root_(root), g_(g), k_(*root.plugin), part_(part), id_(part.id), T_(top) {}

    void draw(int playheadStep, const km::GridLayout& grid);

private:
    void selection();
    void muteBar();
    // Name and sound: a click selects the part and, while nothing plays, lets it be heard.
    void nameAndSound();
    // Another sound, the two locks, M and S.
    void buttons();
    void letterToggle(int index, const char* letter, bool lit, Color litColor, std::function<void()> click,
                      const char* tooltip);
    void steps(int playheadStep, const km::GridLayout& grid);
    // A step's cell: its hit at the hit's velocity, else the empty step.
    void cell(const platform::Rect& r, int velocity, bool underPlayhead, bool beat);
    // Fill marks: a corner triangle for a fill hit, an outline for one switched off. Returns
    // whether the triangle was drawn.
    bool fillMark(const platform::Rect& r, int velocity, const km::FillHit* fill, const km::FillEdit* edit);
    // Chance and roll marks, from the fill edit, else (no fill hit, or one switched off) from the
    // project part's own hit.
    void chanceAndRoll(const platform::Rect& r, int step, const km::FillHit* fill, const km::FillEdit* edit,
                       bool triangle);
    void stepRegion(const platform::Rect& r, int step, const km::FillHit* fill, const km::FillEdit* edit, bool hasHit);
    // Level box: a slider in dB; one drag is one undo step (decision D46).
    void level();

    Root& root_;
    platform::Graphics& g_;
    Kestomar& k_;
    const km::Track& part_;
    const std::string id_;
    const float T_;
    float cellWidth_ = 0.0f;
};

void PartRow::draw(int playheadStep, const km::GridLayout& grid) {
    selection();
    muteBar();
    nameAndSound();
    buttons();
    steps(playheadStep, grid);
    level();
}

void PartRow::selection() {
    if (root_.selectedPart != id_) return;
    const platform::Rect back(24.0f, T_ + 2.0f, 966.0f, T_ + 36.0f);
    g_.fillRoundRect(kSelectedFill, back, 6.0f);
    g_.strokeRoundRect(kSelectedOutline, back.inset(0.5f), 6.0f, 1.0f);
}

void PartRow::muteBar() {
    const platform::Rect muteRegion(28.0f, T_ + 4.0f, 46.0f, T_ + 34.0f);
    g_.fillRoundRect(part_.mute ? kMutedBar : roleColor(part_.role),
                     platform::Rect(35.0f, T_ + 8.0f, 40.0f, T_ + 30.0f), 2.0f);
    if (root_.isHovered(muteRegion))
        g_.strokeRoundRect(colTextDim, platform::Rect(33.0f, T_ + 6.0f, 42.0f, T_ + 32.0f), 3.0f, 1.0f);
    root_.addRegion(muteRegion, [&root = root_, id = id_] { root.plugin->ToggleMute(id); },
                    part_.mute ? "Muted: click to hear this part" : "Click to mute this part");
}

void PartRow::nameAndSound() {
    const bool playing = k_.ownPlay.load() || k_.followingHost.load();
    const auto selectAndListen = [&root = root_, id = id_] {
        root.selectedPart = id;
        Kestomar& owner = *root.plugin;
        if (owner.ownPlay.load() || owner.followingHost.load()) return;
        if (const km::Track* own = km::findTrack(owner.project, id)) owner.AuditionSoundById(own->sample);
    };
    const std::string label = root_.partLabel(part_);
    const std::string name = root_.fitText(g_, "km-600", 14.0f, label, 160.0f);
    g_.text(platform::Text("km-600", 14.0f, part_.mute ? colTextDim : colText), name,
            platform::Rect(52.0f, T_, 214.0f, T_ + 19.0f));  // descenders stay clear of the sound's line
    root_.addRegion(
        platform::Rect(48.0f, T_, 214.0f, T_ + 20.0f), selectAndListen,
        Root::wholeTextTip(name, label, playing ? "Select this part" : "Click to listen to this part's sound"));

    const bool missing = k_.catalog && k_.catalog->indexOf(part_.sample) < 0;
    const platform::Rect soundRegion(50.0f, T_ + 20.0f, 214.0f, T_ + 35.0f);
    const Color soundColor = missing ? colAmber : root_.isHovered(soundRegion) ? colText : colTextSecondary;
    const std::string sound = displaySoundName(part_.sample);
    const std::string shownSound = root_.fitText(g_, "km-500", 11.0f, sound, 158.0f);
    g_.text(platform::Text("km-500", 11.0f, soundColor), shownSound,
            platform::Rect(52.0f, T_ + 20.0f, 214.0f, T_ + 35.0f));
    const char* soundTip = missing   ? "Not in this library: choose its library folder or pick another sound"
                           : playing ? "Select this part"
                                     : "Click to listen to this sound";
    root_.addRegion(soundRegion, selectAndListen, Root::wholeTextTip(shownSound, sound, soundTip));
}

void PartRow::buttons() {
    const platform::Rect dice = buttonRect(0, T_);
    if (part_.lock_sample) {
        g_.fillRoundRect(colControl, dice, 5.0f);
        g_.strokeRoundRect(colBoxOutline, dice.inset(0.5f), 5.0f, 1.0f);
        const float cx = dice.midX();
        const float cy = dice.midY();
        g_.strokeRoundRect(colTextFaint, platform::Rect(cx - 6.0f, cy - 6.0f, cx + 6.0f, cy + 6.0f), 2.5f, 1.3f);
        root_.addRegion(dice, [] {}, "Sound locked: unlock it to change the sound");
    } else {
        root_.iconButton(g_, dice, Root::IconKind::Dice, false,
                         [&root = root_, id = id_] { root.plugin->ReplaceSample(id); },
                         "Another sound for this part (rhythm, velocity and level stay)");
    }
    root_.iconButton(g_, buttonRect(1, T_), Root::IconKind::RhythmLock, part_.lock_midi,
                     [&root = root_, id = id_] { root.plugin->ToggleRhythmLock(id); },
                     part_.lock_midi ? "Rhythm locked: kept when you make a new variation" : "Lock the rhythm (MIDI)");
    root_.iconButton(g_, buttonRect(2, T_), Root::IconKind::SoundLock, part_.lock_sample,
                     [&root = root_, id = id_] { root.plugin->ToggleSoundLock(id); },
                     part_.lock_sample ? "Sound locked: kept when you make a new variation"
                                       : "Lock the sound (sample)");
    letterToggle(3, "M", part_.mute, colAmber, [&root = root_, id = id_] { root.plugin->ToggleMute(id); },
                 part_.mute ? "Muted: click to hear it again" : "Mute this part");
    letterToggle(4, "S", part_.solo, colGreen, [&root = root_, id = id_] { root.plugin->ToggleSolo(id); },
                 part_.solo ? "Solo on: click to hear all parts" : "Solo: hear only this part");
}

void PartRow::letterToggle(int index, const char* letter, bool lit, Color litColor, std::function<void()> click,
                           const char* tooltip) {
    const platform::Rect r = buttonRect(index, T_);
    if (lit) {
        g_.fillRoundRect(litColor, r, 5.0f);
    } else {
        g_.fillRoundRect(root_.isHovered(r) ? colControlHover : colControl, r, 5.0f);
        g_.strokeRoundRect(colBoxOutline, r.inset(0.5f), 5.0f, 1.0f);
    }
    g_.text(platform::Text("km-600", 12.0f, lit ? colBackground : colTextSecondary, platform::Align::Center), letter,
            r);
    root_.addRegion(r, std::move(click), tooltip);
}

// The layout was built from the shown loop: its cells are bars x steps per bar and a group is one beat.
void PartRow::steps(int playheadStep, const km::GridLayout& grid) {
    std::array<int, kDrawnSteps> velocity{};
    for (const km::Note& note : part_.notes)
        if (note.step >= 0 && note.step < kDrawnSteps) velocity[std::size_t(note.step)] = note.vel;
    const bool owned = km::findTrack(k_.project, id_) != nullptr;
    cellWidth_ = grid.cellWidth();
    const int end = std::min({grid.cells, grid.firstCell + grid.visibleCells, kDrawnSteps});
    const float cellTop = T_ + grid.pad();
    for (int i = std::max(grid.firstCell, 0); i < end; ++i) {
        const float L = grid.cellX(i);
        const platform::Rect r(L, cellTop, L + cellWidth_, cellTop + kCellHeight);
        const int v = velocity[std::size_t(i)];
        cell(r, v, i == playheadStep, i % grid.cellsPerGroup == 0);
        const km::FillHit* fill = km::findFillHit(k_.fillHits, id_, i);
        const km::FillEdit* edit = fill != nullptr ? km::findFillEdit(k_.project, id_, i) : nullptr;
        const bool triangle = fillMark(r, v, fill, edit);
        if (owned) chanceAndRoll(r, i, fill, edit, triangle);
        stepRegion(r, i, fill, edit, v > 0);
    }
}

void PartRow::cell(const platform::Rect& r, int velocity, bool underPlayhead, bool beat) {
    if (velocity <= 0) {
        g_.fillRoundRect(beat ? colStepBeat : colStep, r, 3.0f);
        return;
    }
    const Color hitColor = part_.mute ? kMutedHits : roleColor(part_.role);
    g_.fillRoundRect(colBackground, r, 3.0f);
    g_.fillRoundRect(hitColor.withAlpha(hitAlpha(velocity)), r, 3.0f);
    if (velocity >= kStrongVelocity && !part_.mute)
        g_.fillRect(kStrongStrip, platform::Rect(r.left + 2.0f, r.top + 2.0f, r.right - 2.0f, r.top + 4.0f));
    if (underPlayhead && !part_.mute)
        g_.strokeRoundRect(colText, platform::Rect(r.left - 1.0f, r.top - 1.0f, r.right + 1.0f, r.bottom + 1.0f), 3.5f,
                           1.5f);
}

bool PartRow::fillMark(const platform::Rect& r, int velocity, const km::FillHit* fill, const km::FillEdit* edit) {
    if (fill == nullptr) return false;
    if (edit != nullptr && edit->off) {
        g_.strokeRoundRect(colTextDim, r.inset(1.0f), 3.0f, 1.0f);
        return false;
    }
    const float m = fillMarkSize(cellWidth_);
    if (!(m > 0.0f)) return false;
    g_.fillTriangle(velocity > 0 ? kWhiteMark : colTextDim, r.left + 1.0f, r.bottom - 1.0f - m, r.left + 1.0f,
                    r.bottom - 1.0f, r.left + 1.0f + m, r.bottom - 1.0f);
    return true;
}

void PartRow::chanceAndRoll(const platform::Rect& r, int step, const km::FillHit* fill, const km::FillEdit* edit,
                            bool triangle) {
    int prob = 100;
    int ratchet = 1;
    if (edit != nullptr && !edit->off) {
        prob = edit->prob;
        ratchet = edit->ratchet;
    } else if (fill == nullptr || edit != nullptr) {
        if (const km::Note* note = km::noteAtStep(k_.project, id_, step)) {
            prob = note->prob;
            ratchet = note->ratchet;
        }
    }
    const float w = cellWidth_;
    if (prob <= 99) {
        const float d = std::min(w, 26.0f);
        const float notch = (0.25f + 0.5f * float(100 - prob) / 100.0f) * d;
        g_.fillTriangle(colBackground, r.right - notch, r.top, r.right, r.top, r.right, r.top + notch);
    }
    if (ratchet >= 2) {
        const float lift = triangle ? fillMarkSize(w) + 1.0f : 0.0f;
        for (int j = 0; j < ratchet; ++j) {
            const float x = r.left + 2.0f + (float(j) + 0.5f) * (w - 4.0f) / float(ratchet);
            g_.fillRect(kWhiteMark, platform::Rect(x - 0.5f, r.bottom - 5.0f - lift, x + 0.5f, r.bottom - 2.0f - lift));
        }
    }
}

void PartRow::stepRegion(const platform::Rect& r, int step, const km::FillHit* fill, const km::FillEdit* edit,
                         bool hasHit) {
    root_.addRegion(
        r,
        [&root = root_, id = id_, step] {
            root.pageFollow = false;  // the page stays where the user edits
            const int tool = root.stepTool;
            const km::ops::StepEditKind kind = root.mouseMods.right ? km::ops::kStepRoll
                                               : root.mouseMods.alt ? km::ops::kStepChance
                                               : tool >= Root::kTwoHitsTool && tool <= Root::kChanceTool
                                                   ? km::ops::StepEditKind(tool)
                                                   : km::ops::kStepToggle;
            root.plugin->EditStep(id, step, kind);
        },
        stepTooltip(root_.stepTool, fill, edit, hasHit));
}

void PartRow::level() {
    const platform::Rect box(906.0f, T_ + 7.0f, 962.0f, T_ + 31.0f);
    const float shown = root_.pendingLevelPart == id_ ? root_.pendingLevel : part_.gain_pct;
    g_.fillRoundRect(root_.isHovered(box) ? colControlHover : colControl, box, 5.0f);
    g_.text(platform::Text("km-500", 12.0f, colText, platform::Align::Center), levelText(shown), box);
    root_.regions.push_back(Root::HitRegion{
        box, [&root = root_, id = id_] { root.selectedPart = id; },
        [&root = root_, id = id_, shown](float dy) {
            if (root.pendingLevelPart != id) {
                root.pendingLevelPart = id;
                root.pendingLevel = shown;
            }
            const float db = std::clamp(levelDb(root.pendingLevel) - kLevelDragDbPerPixel * dy, kLowestDb, kHighestDb);
            root.pendingLevel = 100.0f * std::pow(10.0f, db / 20.0f);
            root.plugin->SetPartLevel(id, root.pendingLevel, false);
        },
        kLevelTooltip, [&root = root_, id = id_] { root.plugin->ResetPartLevel(id); }});
}

}  // namespace

void Root::row(platform::Graphics& g, const km::Track& part, float top, int playheadStep, const km::GridLayout& grid) {
    PartRow(*this, g, part, top).draw(playheadStep, grid);
}

}  // namespace kmui
