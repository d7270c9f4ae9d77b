// The Loop to kit overlay: a progress card while the loop is analysed or its sounds are copied,
// and the review of a result: the found sounds with their closest library sound, which of them
// give their groove to the loop's parts and which are copied into My Sounds, and an optional
// switch to a guessed genre. The ticks live in the instrument's result, so they outlast the editor.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/pad_classes.h"
#include "plugin/kestomar.h"
#include "ui/overlay_card.h"
#include "ui/palette.h"
#include "ui/root.h"

namespace kmui {

namespace {

constexpr Color kEvenRow = Color::rgb(0x16161a);

constexpr float kResultWidth = 900.0f;
constexpr float kLoopKitFixedHeight = 230.0f;  // everything of the result form but the genre section and the list
constexpr float kFrameMargin = 40.0f;   // kept free between the result form and the editor's edges
constexpr float kRowHeight = 40.0f;
constexpr int kFewestRows = 3;
constexpr int kMostRows = 12;
constexpr float kFamiliesExtra = 30.0f;
constexpr float kGenresExtra = 70.0f;
constexpr float kSummaryWidth = 844.0f;
constexpr float kFamiliesWidth = 724.0f;
constexpr float kChipTitleWidth = 170.0f;
constexpr float kChipPadding = 28.0f;
constexpr float kChipMaxWidth = 240.0f;
constexpr float kChipGap = 8.0f;
constexpr float kDetailWidth = 264.0f;
constexpr float kSoundTextWidth = 186.0f;
constexpr float kPlayIconMinVisible = 20.0f;  // of the play icon's 26 units
constexpr float kRegionMinVisible = 4.0f;
constexpr float kThumbMinHeight = 30.0f;

bool hasAudio(const km::Sample& sample) { return !sample.left.empty(); }

// The found sound carries a groove into the loop.
bool givesGroove(const km::LoopKitSound& s) { return s.apply && !s.steps.empty() && s.problem.empty(); }
// The found sound is copied into My Sounds.
bool givesSound(const km::LoopKitSound& s) { return s.add && hasAudio(s.sample) && s.duplicateOf.empty(); }

std::string hitsText(const km::LoopKitSound& s) {
    char text[64];
    if (s.layerCount == 0)
        std::snprintf(text, sizeof text, "%d", s.hitCount);
    else if (s.hitCount == 0)
        std::snprintf(text, sizeof text, "%d under others", s.layerCount);
    else
        std::snprintf(text, sizeof text, "%d + %d under", s.hitCount, s.layerCount);
    return text;
}

std::string familiesText(const std::vector<km::FamilyScore>& families) {
    std::string text;
    for (const km::FamilyScore& f : families) {
        if (!text.empty()) text += "    ";
        text += f.family + " " + std::to_string(f.percent) + "%";
    }
    return text;
}

// The part of `r` inside the list, as a region when more than a sliver of it shows.
bool visiblePart(const platform::Rect& r, const platform::Rect& list, platform::Rect& visible) {
    visible = r.intersect(list);
    return visible.height() > kRegionMinVisible;
}

}  // namespace

void Root::kitPanel(platform::Graphics& g) {
    regions.clear();
    const platform::Rect area(0.0f, 0.0f, bounds().width(), bounds().height());
    Kestomar& k = *plugin;

    if (k.loopKitState != km::LoopKitReady) {
        const bool adding = k.loopKitState == km::LoopKitAdding;
        progressCard(g, area, adding ? "ADDING THE SOUNDS" : "LISTENING TO THE LOOP",
                     adding ? "Copies go to Documents / KESTO MAR / My Sounds."
                            : "Tempo, hits and sounds are worked out from the file.");
        return;
    }

    const km::GenreGuess& guess = k.loopKitGuess;
    std::vector<km::LoopKitSound>& sounds = k.loopKitResult.sounds;
    const int count = int(sounds.size());
    int grooveCount = 0;
    int soundCount = 0;
    for (const km::LoopKitSound& s : sounds) {
        grooveCount += givesGroove(s) ? 1 : 0;
        soundCount += givesSound(s) ? 1 : 0;
    }

    // The size of the form: the genre section when the guess has one, and as many rows as fit.
    const bool showFamilies = guess.ok && !guess.families.empty();
    const bool showGenres = showFamilies && guess.confident && !guess.genres.empty();
    const float extra = showGenres ? kGenresExtra : showFamilies ? kFamiliesExtra : 0.0f;
    const int fitting = std::clamp(int(std::floor((area.height() - kFrameMargin - kLoopKitFixedHeight - extra) / kRowHeight)),
                                   kFewestRows, kMostRows);
    const float listH = kRowHeight * float(std::min(std::max(count, 1), fitting));
    const float contentH = kRowHeight * float(count);
    kitScroll = std::clamp(kitScroll, 0.0f, std::max(contentH - listH, 0.0f));

    const platform::Rect card = centredIn(area, kResultWidth, kLoopKitFixedHeight + extra + listH);
    const float L = card.left, T = card.top, R = card.right, B = card.bottom;
    overlayFrame(g, card, kOverlayShade, "LOOP TO KIT", R - 200.0f);
    button(g, platform::Rect(R - 178.0f, T + 24.0f, R - 28.0f, T + 56.0f), "Play the loop",
           [this] { plugin->AuditionLoopKitSound(-1); }, kNormal, false, true, "");

    const platform::Text summary("km-500", 13.0f, colText);
    g.text(summary,
           fitText(g, "km-500", 13.0f, k.loopKitFileName + "  -  " + k.loopKitResult.message, kSummaryWidth),
           platform::Rect(L + 28.0f, T + 62.0f, R - 28.0f, T + 84.0f));
    const platform::Text note("km-400", 12.0f, colTextDim);
    g.text(note,
           "Groove: the rhythm goes onto the matching parts, quantised to 16ths with the loop's swing. Undo takes "
           "it back.",
           platform::Rect(L + 28.0f, T + 84.0f, R - 28.0f, T + 102.0f));
    g.text(note, "Sound: the cleanest hit is copied to My Sounds. Your file is not changed.",
           platform::Rect(L + 28.0f, T + 102.0f, R - 28.0f, T + 120.0f));

    const platform::Text label("km-500", 12.0f, colTextFaint);
    if (showFamilies) {
        g.text(label, "Sounds like", platform::Rect(L + 28.0f, T + 128.0f, L + 120.0f, T + 150.0f));
        g.text(platform::Text("km-600", 13.0f, colText),
               fitText(g, "km-600", 13.0f, familiesText(guess.families), kFamiliesWidth),
               platform::Rect(L + 120.0f, T + 128.0f, R - 28.0f, T + 150.0f));
    }
    if (showGenres) {
        g.text(label, "Switch genre", platform::Rect(L + 28.0f, T + 158.0f, L + 120.0f, T + 188.0f));
        const platform::Text chipText("km-600", 13.0f, colText);
        float x = L + 120.0f;
        for (std::size_t i = 0; i < guess.genres.size(); ++i) {
            const km::GenreScore& genre = guess.genres[i];
            const bool own = genre.id == k.project.genre;
            const bool picked = !own && genre.id == k.loopKitGenre;
            std::string chip = fitText(g, "km-600", 13.0f, genre.name, kChipTitleWidth);
            if (own) chip += "  (yours)";
            const float width = std::min(g.measureText(chipText, chip) + kChipPadding, kChipMaxWidth);
            const std::string tooltip =
                picked ? std::string("Picked. Click again to keep your genre")
                       : std::string(i == 0 ? "Best guess" : "Also likely") +
                             ". Use both / Use the groove then makes a new " + genre.name + " loop";
            button(g, platform::Rect(x, T + 158.0f, x + width, T + 188.0f), chip,
                   [this, id = genre.id] { plugin->SetLoopKitGenre(id); }, kSelected, picked, !own, tooltip);
            x += width + kChipGap;
        }
        const bool anyPicked = !k.loopKitGenre.empty();
        const std::string hint = anyPicked ? "Used with Use both / Use the groove. One Undo."
                                           : "Optional. Your genre stays unless you pick one.";
        const platform::Text hintStyle("km-400", 12.0f, anyPicked ? colTextSecondary : colTextDim);
        if (g.measureText(hintStyle, hint) <= R - 28.0f - x - kChipGap)
            g.text(hintStyle, hint, platform::Rect(x + kChipGap, T + 158.0f, R - 28.0f, T + 188.0f));
    }

    // The table of found sounds.
    const float H0 = T + 130.0f + extra;
    g.text(label, "Found", platform::Rect(L + 72.0f, H0, L + 340.0f, H0 + 18.0f));
    g.text(label, "Hits", platform::Rect(L + 350.0f, H0, L + 430.0f, H0 + 18.0f));
    g.text(label, "Groove into", platform::Rect(L + 440.0f, H0, L + 650.0f, H0 + 18.0f));
    g.text(label, "Sound", platform::Rect(L + 660.0f, H0, R - 20.0f, H0 + 18.0f));
    g.fillRect(colBorder, platform::Rect(L + 20.0f, H0 + 21.0f, R - 20.0f, H0 + 22.0f));
    const platform::Rect list(L + 20.0f, H0 + 22.0f, R - 20.0f, H0 + 22.0f + listH);

    g.pushClip(list);
    const platform::Text nameStyle("km-600", 13.0f, colText);
    const platform::Text small("km-400", 12.0f, colTextDim);
    for (int i = 0; i < count; ++i) {
        const float y = list.top + kRowHeight * float(i) - kitScroll;
        if (y + kRowHeight <= list.top || y >= list.bottom) continue;
        const float yc = y + kRowHeight / 2.0f;
        const km::LoopKitSound& s = sounds[std::size_t(i)];
        const bool leftOut = !s.problem.empty();
        if (i % 2 == 0) g.fillRect(kEvenRow, platform::Rect(L + 20.0f, y, R - 20.0f, y + kRowHeight));

        const platform::Rect play(L + 28.0f, yc - 13.0f, L + 54.0f, yc + 13.0f);
        if (hasAudio(s.sample) && play.intersect(list).height() > kPlayIconMinVisible)
            iconButton(g, play, IconKind::Play, false, [this, i] { plugin->AuditionLoopKitSound(i); },
                       "Hear this sound");

        platform::Text name = nameStyle;
        if (leftOut) name.color = colTextDim;
        g.text(name, km::percDisplayName(s.role, s.group), platform::Rect(L + 72.0f, y + 3.0f, L + 340.0f, y + 23.0f));
        std::string detail;
        if (leftOut) {
            detail = "Left out: " + s.problem;
        } else {
            detail = shortSoundName(s.group);
            if (s.confidence != 0) detail += "  " + std::to_string(s.confidence) + "%";
            detail = fitText(g, "km-400", 12.0f, detail, kDetailWidth);
        }
        g.text(small, detail, platform::Rect(L + 72.0f, y + 18.0f, L + 340.0f, y + 36.0f));
        fittedLabel(g, platform::Text("km-num", 12.0f, colTextSecondary), hitsText(s),
                    platform::Rect(L + 350.0f, y, L + 430.0f, y + kRowHeight));
        if (leftOut) continue;

        // The groove column.
        const bool grooveOn = !s.steps.empty();
        tickBox(g, platform::Rect(L + 440.0f, yc - 8.0f, L + 456.0f, yc + 8.0f), s.apply, grooveOn);
        g.text(platform::Text("km-400", 12.0f, s.apply ? colTextSecondary : colTextFaint), plugin->LoopKitPartLabel(i),
               platform::Rect(L + 466.0f, y, L + 650.0f, y + kRowHeight));
        // The sound column.
        const bool soundOn = hasAudio(s.sample) && s.duplicateOf.empty();
        const bool soundTicked = s.add && soundOn;
        tickBox(g, platform::Rect(L + 660.0f, yc - 8.0f, L + 676.0f, yc + 8.0f), soundTicked, soundOn);
        const std::string soundText = soundOn                    ? durationText(s.sample.length_ms)
                                      : !s.duplicateOf.empty() ? std::string("Already in your sounds")
                                                               : std::string("Only heard under other hits");
        g.text(platform::Text("km-400", 12.0f, soundTicked ? colTextSecondary : colTextFaint),
               fitText(g, "km-400", 12.0f, soundText, kSoundTextWidth),
               platform::Rect(L + 686.0f, y, R - 28.0f, y + kRowHeight));

        // The ticks' regions: the visible part of the row, found again by index when clicked.
        const auto toggle = [this, i](bool km::LoopKitSound::*tick) {
            return [this, i, tick] {
                std::vector<km::LoopKitSound>& found = plugin->loopKitResult.sounds;
                if (i < int(found.size())) found[std::size_t(i)].*tick = !(found[std::size_t(i)].*tick);
            };
        };
        platform::Rect visible;
        if (grooveOn && visiblePart(platform::Rect(L + 434.0f, y, L + 646.0f, y + kRowHeight), list, visible))
            addRegion(visible, toggle(&km::LoopKitSound::apply), "");
        if (soundOn && visiblePart(platform::Rect(L + 654.0f, y, R - 20.0f, y + kRowHeight), list, visible))
            addRegion(visible, toggle(&km::LoopKitSound::add), "");
    }
    g.popClip();
    g.fillRect(colBorder, platform::Rect(L + 20.0f, list.bottom, R - 20.0f, list.bottom + 1.0f));

    if (contentH > listH) {
        const float thumb = std::max(listH * listH / contentH, kThumbMinHeight);
        const float top = list.top + kitScroll / (contentH - listH) * (listH - thumb);
        g.fillRoundRect(colControlHover, platform::Rect(R - 24.0f, top, R - 20.0f, top + thumb), 2.0f);
    }

    button(g, platform::Rect(L + 28.0f, B - 56.0f, L + 128.0f, B - 20.0f), "Cancel",
           [this] { plugin->DiscardLoopKit(); }, kNormal, false, true, "");
    const std::string useSounds =
        soundCount == 1 ? std::string("Use the sound") : "Use the sounds (" + std::to_string(soundCount) + ")";
    button(g, platform::Rect(R - 488.0f, B - 56.0f, R - 328.0f, B - 20.0f), useSounds,
           [this] { plugin->ApplyLoopKit(false, true); }, kNormal, false, soundCount > 0, "");
    button(g, platform::Rect(R - 318.0f, B - 56.0f, R - 178.0f, B - 20.0f), "Use the groove",
           [this] { plugin->ApplyLoopKit(true, false); }, kNormal, false, grooveCount > 0, "");
    button(g, platform::Rect(R - 168.0f, B - 56.0f, R - 28.0f, B - 20.0f), "Use both",
           [this] { plugin->ApplyLoopKit(true, true); }, kPrimary, false, grooveCount > 0 && soundCount > 0, "");
    drawTooltip(g);
}

}  // namespace kmui
