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
constexpr const char* kToolTips[5] = {nullptr, "Click: 2 hits inside this step", "Click: 3 hits inside this step",
                                      "Click: 4 hits inside this step", "Click: a chance for this hit"};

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
    if (stepTool >= 1 && stepTool <= 4) return kToolTips[stepTool];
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

}  // namespace

void Root::row(platform::Graphics& g, const km::Track& part, float top, int playheadStep, const km::GridLayout& grid) {
    Kestomar& k = *plugin;
    const std::string id = part.id;
    const float T = top;

    if (selectedPart == id) {
        const platform::Rect back(24.0f, T + 2.0f, 966.0f, T + 36.0f);
        g.fillRoundRect(kSelectedFill, back, 6.0f);
        g.strokeRoundRect(kSelectedOutline, back.inset(0.5f), 6.0f, 1.0f);
    }

    // Mute bar
    const platform::Rect muteRegion(28.0f, T + 4.0f, 46.0f, T + 34.0f);
    g.fillRoundRect(part.mute ? kMutedBar : roleColor(part.role), platform::Rect(35.0f, T + 8.0f, 40.0f, T + 30.0f),
                    2.0f);
    if (isHovered(muteRegion))
        g.strokeRoundRect(colTextDim, platform::Rect(33.0f, T + 6.0f, 42.0f, T + 32.0f), 3.0f, 1.0f);
    addRegion(muteRegion, [this, id] { plugin->ToggleMute(id); },
              part.mute ? "Muted: click to hear this part" : "Click to mute this part");

    // Name and sound: a click selects the part and, while nothing plays, lets it be heard.
    const bool playing = k.ownPlay.load() || k.followingHost.load();
    const auto selectAndListen = [this, id] {
        selectedPart = id;
        Kestomar& owner = *plugin;
        if (owner.ownPlay.load() || owner.followingHost.load()) return;
        if (const km::Track* own = km::findTrack(owner.project, id)) owner.AuditionSoundById(own->sample);
    };
    const std::string name = fitText(g, "km-600", 14.0f, partLabel(part), 160.0f);
    g.text(platform::Text("km-600", 14.0f, part.mute ? colTextDim : colText), name,
           platform::Rect(52.0f, T, 214.0f, T + 19.0f));  // descenders stay clear of the sound's line
    addRegion(platform::Rect(48.0f, T, 214.0f, T + 20.0f), selectAndListen,
              playing ? "Select this part" : "Click to listen to this part's sound");

    const bool missing = k.catalog && k.catalog->indexOf(part.sample) < 0;
    const platform::Rect soundRegion(50.0f, T + 20.0f, 214.0f, T + 35.0f);
    const Color soundColor = missing ? colAmber : isHovered(soundRegion) ? colText : colTextSecondary;
    g.text(platform::Text("km-500", 11.0f, soundColor), fitText(g, "km-500", 11.0f, displaySoundName(part.sample), 158.0f),
           platform::Rect(52.0f, T + 20.0f, 214.0f, T + 35.0f));
    addRegion(soundRegion, selectAndListen,
              missing   ? "Not in this library: choose its library folder or pick another sound"
              : playing ? "Select this part"
                        : "Click to listen to this sound");

    // Another sound, the two locks, M and S
    const platform::Rect dice = buttonRect(0, T);
    if (part.lock_sample) {
        g.fillRoundRect(colControl, dice, 5.0f);
        g.strokeRoundRect(colBoxOutline, dice.inset(0.5f), 5.0f, 1.0f);
        const float cx = dice.midX();
        const float cy = dice.midY();
        g.strokeRoundRect(colTextFaint, platform::Rect(cx - 6.0f, cy - 6.0f, cx + 6.0f, cy + 6.0f), 2.5f, 1.3f);
        addRegion(dice, [] {}, "Sound locked: unlock it to change the sound");
    } else {
        iconButton(g, dice, IconKind::Dice, false, [this, id] { plugin->ReplaceSample(id); },
                   "Another sound for this part (rhythm, velocity and level stay)");
    }
    iconButton(g, buttonRect(1, T), IconKind::RhythmLock, part.lock_midi, [this, id] { plugin->ToggleRhythmLock(id); },
               part.lock_midi ? "Rhythm locked: kept when you make a new variation" : "Lock the rhythm (MIDI)");
    iconButton(g, buttonRect(2, T), IconKind::SoundLock, part.lock_sample, [this, id] { plugin->ToggleSoundLock(id); },
               part.lock_sample ? "Sound locked: kept when you make a new variation" : "Lock the sound (sample)");
    const auto letterToggle = [&](int index, const char* letter, bool lit, Color litColor, std::function<void()> click,
                                  const char* tooltip) {
        const platform::Rect r = buttonRect(index, T);
        if (lit) {
            g.fillRoundRect(litColor, r, 5.0f);
        } else {
            g.fillRoundRect(isHovered(r) ? colControlHover : colControl, r, 5.0f);
            g.strokeRoundRect(colBoxOutline, r.inset(0.5f), 5.0f, 1.0f);
        }
        g.text(platform::Text("km-600", 12.0f, lit ? colBackground : colTextSecondary, platform::Align::Center), letter,
               r);
        addRegion(r, std::move(click), tooltip);
    };
    letterToggle(3, "M", part.mute, colAmber, [this, id] { plugin->ToggleMute(id); },
                 part.mute ? "Muted: click to hear it again" : "Mute this part");
    letterToggle(4, "S", part.solo, colGreen, [this, id] { plugin->ToggleSolo(id); },
                 part.solo ? "Solo on: click to hear all parts" : "Solo: hear only this part");

    // Step grid. The layout was built from the shown loop: its cells are bars x steps per bar
    // and a group is one beat.
    std::array<int, kDrawnSteps> velocity{};
    for (const km::Note& note : part.notes)
        if (note.step >= 0 && note.step < kDrawnSteps) velocity[std::size_t(note.step)] = note.vel;
    const km::Track* own = km::findTrack(k.project, id);
    const float w = grid.cellWidth();
    const int end = std::min({grid.cells, grid.firstCell + grid.visibleCells, kDrawnSteps});
    const Color hitColor = part.mute ? kMutedHits : roleColor(part.role);
    const float cellTop = T + grid.pad();
    for (int i = std::max(grid.firstCell, 0); i < end; ++i) {
        const float L = grid.cellX(i);
        const float R = L + w;
        const float B = cellTop + kCellHeight;
        const platform::Rect cell(L, cellTop, R, B);
        const int v = velocity[std::size_t(i)];
        if (v > 0) {
            g.fillRoundRect(colBackground, cell, 3.0f);
            g.fillRoundRect(hitColor.withAlpha(hitAlpha(v)), cell, 3.0f);
            if (v >= kStrongVelocity && !part.mute)
                g.fillRect(kStrongStrip, platform::Rect(L + 2.0f, cellTop + 2.0f, R - 2.0f, cellTop + 4.0f));
            if (i == playheadStep && !part.mute)
                g.strokeRoundRect(colText, platform::Rect(L - 1.0f, cellTop - 1.0f, R + 1.0f, B + 1.0f), 3.5f, 1.5f);
        } else {
            g.fillRoundRect(i % grid.cellsPerGroup == 0 ? colStepBeat : colStep, cell, 3.0f);
        }

        // Fill marks: a corner triangle for a fill hit, an outline for one switched off.
        const km::FillHit* fill = km::findFillHit(k.fillHits, id, i);
        const km::FillEdit* edit = fill != nullptr ? km::findFillEdit(k.project, id, i) : nullptr;
        const float m = 0.32f * std::min(w, 26.0f);
        bool triangle = false;
        if (fill != nullptr && (edit == nullptr || !edit->off)) {
            if (m > 0.0f) {
                g.fillTriangle(v > 0 ? kWhiteMark : colTextDim, L + 1.0f, B - 1.0f - m, L + 1.0f, B - 1.0f,
                               L + 1.0f + m, B - 1.0f);
                triangle = true;
            }
        } else if (fill != nullptr) {
            g.strokeRoundRect(colTextDim, cell.inset(1.0f), 3.0f, 1.0f);
        }

        // Chance and roll marks, from the fill edit, else (no fill hit, or one switched off)
        // from the project part's own hit.
        if (own != nullptr) {
            int prob = 100;
            int ratchet = 1;
            if (edit != nullptr && !edit->off) {
                prob = edit->prob;
                ratchet = edit->ratchet;
            } else if (fill == nullptr || edit != nullptr) {
                if (const km::Note* note = km::noteAtStep(k.project, id, i)) {
                    prob = note->prob;
                    ratchet = note->ratchet;
                }
            }
            if (prob <= 99) {
                const float d = std::min(w, 26.0f);
                const float notch = (0.25f + 0.5f * float(100 - prob) / 100.0f) * d;
                g.fillTriangle(colBackground, R - notch, cellTop, R, cellTop, R, cellTop + notch);
            }
            if (ratchet >= 2) {
                const float lift = triangle ? m + 1.0f : 0.0f;
                for (int j = 0; j < ratchet; ++j) {
                    const float x = L + 2.0f + (float(j) + 0.5f) * (w - 4.0f) / float(ratchet);
                    g.fillRect(kWhiteMark, platform::Rect(x - 0.5f, B - 5.0f - lift, x + 0.5f, B - 2.0f - lift));
                }
            }
        }

        addRegion(
            cell,
            [this, id, i] {
                pageFollow = false;  // the page stays where the user edits
                const km::ops::StepEditKind kind = mouseMods.right ? km::ops::kStepRoll
                                                   : mouseMods.alt ? km::ops::kStepChance
                                                   : stepTool >= 1 && stepTool <= 4
                                                       ? km::ops::StepEditKind(stepTool)
                                                       : km::ops::kStepToggle;
                plugin->EditStep(id, i, kind);
            },
            stepTooltip(stepTool, fill, edit, v > 0));
    }

    // Level box: a slider in dB; one drag is one undo step (decision D46).
    const platform::Rect level(906.0f, T + 7.0f, 962.0f, T + 31.0f);
    const float shown = pendingLevelPart == id ? pendingLevel : part.gain_pct;
    g.fillRoundRect(isHovered(level) ? colControlHover : colControl, level, 5.0f);
    g.text(platform::Text("km-500", 12.0f, colText, platform::Align::Center), levelText(shown), level);
    regions.push_back(HitRegion{
        level, [this, id] { selectedPart = id; },
        [this, id, shown](float dy) {
            if (pendingLevelPart != id) {
                pendingLevelPart = id;
                pendingLevel = shown;
            }
            const float db = std::clamp(levelDb(pendingLevel) - kLevelDragDbPerPixel * dy, kLowestDb, kHighestDb);
            pendingLevel = 100.0f * std::pow(10.0f, db / 20.0f);
            plugin->SetPartLevel(id, pendingLevel, false);
        },
        kLevelTooltip, [this, id] { plugin->ResetPartLevel(id); }});
}

}  // namespace kmui
