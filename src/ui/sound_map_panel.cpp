// The sound map overlay: every candidate sound of a part's category as a dot, dark to bright from
// left to right and short to long from bottom to top; a click makes the sound the part's main or
// second sound and plays it. The points are computed only when the part's category, the genre or
// the installed catalog changes (decision D55: a catalog is known by its serial, not its address).
#include <cstdio>
#include <memory>

#include "model/utf8_text.h"
#include "plugin/kestomar.h"
#include "ui/overlay_card.h"
#include "ui/palette.h"
#include "ui/root.h"

namespace kmui {

namespace {

constexpr float kSoundMapWidth = 980.0f;
constexpr float kSoundMapHeight = 600.0f;
constexpr std::size_t kMostPoints = 600;
constexpr std::size_t kSubtitleBytes = 159;
constexpr float kDotInset = 16.0f;  // dots stay this far inside the plot
constexpr float kDotHit = 5.0f;     // half the side of a dot's hit square
constexpr float kAxisNameHeight = 12.0f;  // the band above and below the plot the axis names take
constexpr float kDotRadius = 3.2f;
constexpr float kDotFocusRadius = 5.0f;
constexpr float kRingRadius = 8.0f;
constexpr int kLibraryDotAlpha = 200;
constexpr const char* kLockedNotice = "This part's sound is locked. Unlock it to change the sound.";

std::string cacheKey(const km::Track& part, const km::Loop& loop, const km::Catalog& catalog) {
    return part.category + "|" + loop.genre + "|" + std::to_string(catalog.serial());
}

}  // namespace

void Root::soundMapPanel(platform::Graphics& g) {
    regions.clear();
    const platform::Rect area(0.0f, 0.0f, bounds().width(), bounds().height());
    Kestomar& k = *plugin;

    // Held for the whole frame: a catalog the loader swaps meanwhile stays valid.
    const std::shared_ptr<const km::Catalog> catalog = k.catalog;
    const km::Track* part = k.hasLoop ? km::findTrack(k.project, selectedPart) : nullptr;
    if (part == nullptr || !catalog) {
        g.fillRect(Color(kOverlayShade, 0, 0, 0), area);
        soundMapOpen = false;
        return;
    }
    if (const std::string key = cacheKey(*part, k.project, *catalog); key != soundMapCacheKey) {
        soundMapCache = km::soundMapPoints(*catalog, part->category, k.project.genre, kMostPoints);
        soundMapCacheKey = key;
    }
    const bool second = soundMapSecond;
    const std::string& current = second ? part->layer : part->sample;
    const Color colour = roleColor(part->role);

    const platform::Rect panel = centredIn(area, kSoundMapWidth, kSoundMapHeight);
    const float L = panel.left, T = panel.top, R = panel.right, B = panel.bottom;
    overlayFrame(g, panel, kOverlayShade, second ? "PICK A SECOND SOUND" : "SOUND MAP", R - 200.0f);
    char subtitle[512];
    std::snprintf(subtitle, sizeof subtitle,
                  "%s: %zu sounds. Left dark, right bright; bottom short, top long. Click to use, the speaker icon "
                  "listens first.",
                  partLabel(*part).c_str(), soundMapCache.size());
    g.text(platform::Text("km-400", 12.0f, colTextDim), km::cutUtf8(subtitle, kSubtitleBytes),
           platform::Rect(L + 28.0f, T + 58.0f, R - 28.0f, T + 78.0f));
    button(g, platform::Rect(R - 120.0f, T + 24.0f, R - 28.0f, T + 56.0f), "Close", [this] { soundMapOpen = false; },
           kNormal, false, true, "");

    const platform::Rect M(L + 40.0f, T + 96.0f, R - 40.0f, B - 64.0f);
    g.fillRoundRect(colBackground, M, 8.0f);
    const float mx = M.midX();
    const float my = M.midY();
    g.fillRect(colBorder, platform::Rect(mx, M.top + 8.0f, mx + 1.0f, M.bottom - 8.0f));
    g.fillRect(colBorder, platform::Rect(M.left + 8.0f, my, M.right - 8.0f, my + 1.0f));
    // The axis names sit outside the plot: a dot can lie in any of its corners.
    const platform::Text axis("km-600", 12.0f, colTextDim);
    const float below = M.bottom + kAxisNameHeight;
    g.text(axis, "DARK", platform::Rect(M.left + 10.0f, M.bottom, M.left + 80.0f, below));
    platform::Text bright = axis;
    bright.align = platform::Align::Far;
    g.text(bright, "BRIGHT", platform::Rect(M.right - 80.0f, M.bottom, M.right - 10.0f, below));
    g.text(axis, "LONG", platform::Rect(M.left + 10.0f, M.top - kAxisNameHeight, M.left + 80.0f, M.top));

    const float spanX = M.width() - 2.0f * kDotInset;
    const float spanY = M.height() - 2.0f * kDotInset;
    const std::string partId = part->id;
    std::string focus = current;
    for (const km::SoundMapPoint& p : soundMapCache) {
        const float px = M.left + kDotInset + p.x * spanX;
        const float py = M.bottom - kDotInset - p.y * spanY;
        const platform::Rect hit(px - kDotHit, py - kDotHit, px + kDotHit, py + kDotHit);
        const bool isCurrent = p.id == current;
        const bool hovered = isHovered(hit);
        if (hovered) focus = p.id;
        const Color fill = isCurrent ? colText : p.fromMySounds ? colour : colour.withAlpha(kLibraryDotAlpha);
        g.fillCircle(fill, px, py, isCurrent || hovered ? kDotFocusRadius : kDotRadius);
        if (isCurrent) g.strokeCircle(colour, px, py, kRingRadius, 1.5f);
        addRegion(hit, [this, partId, id = p.id, second] { pickMapSound(partId, id, second); }, displaySoundName(p.id));
    }

    g.text(platform::Text("km-600", 13.0f, colText), focus.empty() ? std::string("-") : displaySoundName(focus),
           platform::Rect(L + 40.0f, B - 52.0f, R - 220.0f, B - 24.0f));
    if (!focus.empty())
        iconButton(g, platform::Rect(R - 200.0f, B - 54.0f, R - 168.0f, B - 22.0f), IconKind::Speaker, false,
                   [this, focus] { plugin->AuditionSoundById(focus); }, "Listen");
    drawTooltip(g);
}

void Root::pickMapSound(const std::string& partId, const std::string& soundId, bool second) {
    Kestomar& k = *plugin;
    const km::Track* part = km::findTrack(k.project, partId);
    if (!second && part != nullptr && part->lock_sample) {
        k.statusText = kLockedNotice;
    } else if (second) {
        k.SetLayerSound(partId, soundId);
    } else {
        k.SetPartSample(partId, soundId);
    }
    // Heard in every case, also when the lock kept it out.
    k.AuditionSoundById(soundId);
}

}  // namespace kmui
