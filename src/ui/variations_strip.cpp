// The variations strip, the editor's bottom band: six previews of other loops of the genre that
// keep the user's locks (a click loads one), the dice that asks for six new ones, and the two
// handles that drag the whole loop out as audio or MIDI. The previews are generated in the frame
// that first needs them and kept until the seeds or the genre change.
#include <algorithm>

#include "edit/regenerate.h"
#include "generator/ctx.h"
#include "plugin/kestomar.h"
#include "rules/rulebook.h"
#include "ui/palette.h"
#include "ui/panel_drawing.h"
#include "ui/root.h"

namespace kmui {

namespace {

constexpr Color kLiveDash = Color::rgb(0x5a5a64);
constexpr float kCardsLeft = 24.0f;
constexpr float kCardPitch = 88.0f;
constexpr float kCardWidth = 80.0f;
constexpr float kBandTop = 664.0f;
constexpr float kBandBottom = 724.0f;
constexpr float kGridInset = 8.0f;
constexpr float kGridTop = 24.0f;     // below the card's letter
constexpr float kGridHeight = 30.0f;  // shared by the card's rows
constexpr float kMostRowHeight = 4.0f;
constexpr int kMaxCards = 6;
constexpr const char* kCouldntPrepare = "Couldn't prepare the file. Try Export.";
constexpr const char* kDragRefused = "Your system didn't start the drag. Use Export.";
constexpr const char* kLoopLeftTheDaw =
    "The loop is on your track, so KESTO MAR no longer plays with the DAW. Turn it back on with Plays with DAW.";

// A velocity's alpha on a card: 91 for 1 up to 255 for 127.
int velocityAlpha(int vel) { return int(float(std::clamp(vel, 1, 127)) * 165.0f / 127.0f + 90.0f); }

void drawCardGrid(platform::Graphics& g, const platform::Rect& card, const km::Loop& loop) {
    const int parts = std::max(int(loop.tracks.size()), 1);
    const float rowHeight = std::min(kGridHeight / float(parts), kMostRowHeight);
    const float y0 = card.top + kGridTop;
    const int product = loop.bars * loop.steps_per_bar;
    const float steps = float(product < 2 ? 1 : product);
    const float width = card.width() - 2.0f * kGridInset;
    const float x0 = card.left + kGridInset;
    const float cell = std::max(width / steps - 0.5f, 1.0f);
    for (std::size_t j = 0; j < loop.tracks.size(); ++j) {
        const km::Track& part = loop.tracks[j];
        const Color colour = roleColor(part.role);
        const float top = y0 + float(j) * rowHeight;
        for (const km::Note& note : part.notes) {
            const float x = float(note.step) * width / steps + x0;
            g.fillRect(colour.withAlpha(velocityAlpha(note.vel)),
                       platform::Rect(x, top, x + cell, top + rowHeight - 1.0f));
        }
    }
}

}  // namespace

void Root::dragOut(const std::shared_ptr<platform::FileInMaking>& file, const platform::Rect& from,
                   std::function<void()> taken) {
    using platform::FileInMaking;
    if (!file || file->progress() == FileInMaking::Progress::Failed) {
        plugin->statusText = kCouldntPrepare;
        return;
    }
    if (host() == nullptr) {
        file->giveUp();
        plugin->statusText = kDragRefused;
        return;
    }
    // The answer comes once the drop is over, from the window's event processing. A drag the
    // user cancelled says nothing, as drags do everywhere, and neither does one that ran and fell
    // where nothing took it: the user saw where it went. Only a file that could not be made, or a
    // drag the system never started, points to Export. A drop that an editor of this instrument
    // took (this one's or another instance's) put nothing on a track: the editor that took it says
    // what it imported, and this one goes on as it was.
    host()->dragFileOut(*this, file, from, [this, file, taken = std::move(taken)](platform::DragEnd end) {
        using platform::DragEnd;
        if (end == DragEnd::Taken) {
            if (taken) taken();
            return;
        }
        if (end == DragEnd::TakenByEditor) return;
        const bool failed = file->progress() == FileInMaking::Progress::Failed;
        file->giveUp();  // a render still going is needed no more
        if (end == DragEnd::Cancelled) return;
        if (failed) plugin->statusText = kCouldntPrepare;
        else if (end == DragEnd::NotStarted) plugin->statusText = kDragRefused;
    });
}

void Root::variationsStrip(platform::Graphics& g) {
    Kestomar& k = *plugin;
    const km::Loop& project = k.project;
    const bool hasLoop = !project.tracks.empty();
    const Color ink = hasLoop ? colText : colTextFaint;

    g.fillRect(colBorder, platform::Rect(24.0f, 630.0f, 966.0f, 631.0f));
    const platform::Text title("km-600", 12.0f, colTextSecondary);
    g.text(title, "VARIATIONS", platform::Rect(24.0f, 640.0f, 200.0f, 656.0f));
    g.text(platform::Text("km-500", 12.0f, colTextDim), "Same genre, your locks kept. Click to load.",
           platform::Rect(110.0f, 640.0f, 520.0f, 656.0f));
    g.text(title, "DRAG TO YOUR DAW", platform::Rect(730.0f, 640.0f, 966.0f, 656.0f));

    // The previews: only for a genre both the built-in rules and the catalog's rules know.
    const km::Rules& rules = k.CurrentRules();
    const km::Style* style = hasLoop ? rules.findStyle(project.genre) : nullptr;
    if (!k.variationSeeds.empty() && k.catalog && hasLoop && km::rules().findStyle(project.genre) && style) {
        const bool valid = variationPreviews.size() == k.variationSeeds.size() &&
                           variationPreviews.front().seed == k.variationSeeds.front() &&
                           variationPreviews.front().loop.genre == project.genre;
        if (!valid) {
            variationPreviews.clear();
            km::Ctx context;
            context.rules = &rules;
            context.style = style;
            context.catalog = k.catalog.get();
            context.own_share = -1;
            context.bpm = 0.0;
            for (const std::uint64_t seed : k.variationSeeds)
                variationPreviews.push_back({seed, km::ops::regenerateKeepingLocks(context, project, seed)});
        }
        const int cards = std::min(int(variationPreviews.size()), kMaxCards);
        for (int i = 0; i < cards; ++i) {
            const float left = kCardsLeft + kCardPitch * float(i);
            const platform::Rect card(left, kBandTop, left + kCardWidth, kBandBottom);
            outlinedBox(g, card, 6.0f, isHovered(card) ? colControlHover : colCard, colBoxOutline);
            const char letter[2] = {char('A' + i), '\0'};
            g.text(platform::Text("km-600", 14.0f, colText), letter,
                   platform::Rect(left + 8.0f, kBandTop + 3.0f, left + 30.0f, kBandTop + 22.0f));
            const VariationPreview& preview = variationPreviews[std::size_t(i)];
            drawCardGrid(g, card, preview.loop);
            addRegion(
                card, [this, seed = preview.seed] { plugin->NewVariation(seed); }, "");
        }
    }

    const platform::Rect dice(554.0f, kBandTop, 600.0f, kBandBottom);
    outlinedBox(g, dice, 6.0f, isHovered(dice) ? colControlHover : colControl, colBoxOutline);
    const float cx = dice.midX();
    const float cy = dice.midY();
    g.strokeRoundRect(ink, platform::Rect(cx - 8.0f, cy - 8.0f, cx + 8.0f, cy + 8.0f), 3.0f, 1.5f);
    g.fillCircle(ink, cx - 3.5f, cy - 3.5f, 1.6f);
    g.fillCircle(ink, cx, cy, 1.6f);
    g.fillCircle(ink, cx + 3.5f, cy + 3.5f, 1.6f);
    if (hasLoop)
        addRegion(
            dice,
            [this] {
                plugin->RefreshVariationSeeds();
                variationPreviews.clear();  // the next frame makes the new ones
            },
            "Six new variations");

    for (int handle = 0; handle < 2; ++handle) {
        const float left = handle == 0 ? 730.0f : 852.0f;
        const platform::Rect r(left, kBandTop, left + 114.0f, kBandBottom);
        g.fillRoundRect(isHovered(r) ? colControlHover : colCard, r, 6.0f);
        dashedEdges(g, r, hasLoop ? kLiveDash : colBorder, true);
        const float hx = left + 26.0f;
        const float hy = r.midY();
        if (handle == 0) {
            constexpr float kBarHalfHeights[] = {3.0f, 8.0f, 12.0f, 6.0f, 9.0f, 4.0f};
            for (int b = 0; b < 6; ++b) {
                const float x = hx - 8.0f + 3.2f * float(b);
                g.line(ink, x, hy - kBarHalfHeights[b], x, hy + kBarHalfHeights[b], 1.6f);
            }
        } else {
            g.strokeRoundRect(ink, platform::Rect(hx - 10.0f, hy - 9.0f, hx + 10.0f, hy + 9.0f), 2.0f, 1.4f);
            g.fillRect(ink, platform::Rect(hx - 6.0f, hy - 5.0f, hx - 1.0f, hy - 3.0f));
            g.fillRect(ink, platform::Rect(hx + 1.0f, hy - 1.0f, hx + 7.0f, hy + 1.0f));
            g.fillRect(ink, platform::Rect(hx - 4.0f, hy + 3.0f, hx + 3.0f, hy + 5.0f));
        }
        g.text(platform::Text("km-600", 15.0f, ink), handle == 0 ? "AUDIO" : "MIDI",
               platform::Rect(left + 44.0f, kBandTop, r.right - 6.0f, kBandBottom));
        if (!hasLoop) continue;
        const bool asMidi = handle == 1;
        regions.push_back(HitRegion{
            r,
            [this, handle] { dragOutRegion = handle; },
            [this, asMidi, r](float) {
                // One file per press, however often the mouse moves.
                if (dragOutStarted) return;
                dragOutStarted = true;
                dragOut(plugin->PrepareLoopDragFile(asMidi), r, [this] {
                    // The loop now plays from the DAW's track: a plug-in stops playing it along.
                    Kestomar& kk = *plugin;
                    const std::int32_t mode = kk.playMode.load();
                    if ((mode == Kestomar::kPlayLoop || mode == Kestomar::kPlayGate) && kk.isPluginBuild()) {
                        kk.legacyGate.exchange(false);
                        kk.playMode.exchange(Kestomar::kPlayOff);
                        kk.statusText = kLoopLeftTheDaw;
                    }
                });
            },
            asMidi ? "Drag onto an instrument track: the loop as MIDI" : "Drag onto an audio track: the loop as WAV",
            {}});
    }
}

}  // namespace kmui
