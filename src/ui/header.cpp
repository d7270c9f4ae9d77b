// The header bar across the top of the editor: the product name with the maker's mark, the
// version or the update button, the genre box with its menu of genre families, the tempo and
// swing boxes, and on the right the loop history around NEW VARIATION, play/stop and undo/redo.
// What the marks and the version sit on moves with the measured text; from the genre box on every
// control has a fixed place, the right-hand ones counted from the window's right edge.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

#include "plugin/kestomar.h"
#include "rules/rulebook.h"
#include "ui/palette.h"
#include "ui/root.h"
#include "update/update_settings.h"

namespace kmui {

namespace {

using platform::Align;
using platform::Rect;
using platform::Text;

constexpr float kHeaderHeight = 72.0f;
constexpr Color kHeaderFill = Color::rgb(0x121215);
constexpr Color kPlayIdle = Color::rgb(0xdadadf);

constexpr const char* kProductName = "KESTO MAR";
constexpr float kNameLeft = 38.0f;
constexpr float kGapAfterName = 12.0f;
constexpr float kGapAfterBy = 5.0f;
constexpr float kGapAfterMaker = 10.0f;

constexpr Rect kGenreBox(350.0f, 16.0f, 542.0f, 56.0f);
constexpr float kGenreArrowInset = 20.0f;  // from the box's right edge to the arrow's left corner
constexpr float kGapBeforeArrow = 4.0f;
constexpr Rect kGenreText(416.0f, 16.0f, kGenreBox.right - kGenreArrowInset - kGapBeforeArrow, 56.0f);
constexpr const char* kNoGenre = "Choose a genre";
constexpr float kGapBeforeGenre = 8.0f;  // as between the header's boxes

// The seed of a new variation: the clock's nanoseconds spread over 64 bits.
constexpr std::uint64_t kSeedSpread = 0x9E3779B1u;
constexpr double kNanosecondsPerSecond = 1e9;

// The product name and the maker's mark after it, placed by their measured widths; returns the
// left edge of what follows them.
float drawProductMark(platform::Graphics& g, const std::string& maker) {
    g.fillRect(colAccent, Rect(24.0f, 20.0f, 29.0f, 52.0f));
    const Text name("km-display", 34.0f, colText, Align::Near);
    g.text(name, kProductName, Rect(kNameLeft, 14.0f, 284.0f, 58.0f));

    const float byLeft = kNameLeft + g.measureText(name, kProductName) + kGapAfterName;
    const Text by("km-500", 12.0f, colTextSecondary, Align::Near);
    g.text(by, "by", Rect(byLeft, 20.0f, byLeft + 20.0f, 52.0f));

    std::string capitals = maker;
    for (char& c : capitals) c = char(std::toupper(static_cast<unsigned char>(c)));
    const std::string initial = capitals.substr(0, 1);
    const std::string rest = capitals.size() > 1 ? capitals.substr(1) : std::string();
    const float initialLeft = byLeft + g.measureText(by, "by") + kGapAfterBy;
    Text mark("km-display", 17.0f, colAccent, Align::Near);
    g.text(mark, initial, Rect(initialLeft, 18.0f, initialLeft + 20.0f, 54.0f));
    const float restLeft = initialLeft + g.measureText(mark, initial);
    mark.color = colText;
    g.text(mark, rest, Rect(restLeft, 18.0f, restLeft + 80.0f, 54.0f));
    return restLeft + g.measureText(mark, rest) + kGapAfterMaker;
}

// The version label, or, once the user closed the notice of a newer version, the button that
// brings the notice back.
void drawVersionOrUpdate(Root& root, platform::Graphics& g, float left) {
    Kestomar& k = *root.plugin;
    if (k.prefs.latestVersion.empty() || !k.prefs.updateDismissed) {
        g.text(Text("km-500", 12.0f, colTextDim, Align::Near), std::string("v") + km::kRunningVersion,
               Rect(left, 20.0f, left + 80.0f, 52.0f));
        return;
    }
    // The version goes in the tooltip: the button ends before the genre box, whatever the maker's name.
    const Text style("km-600", 12.0f, colText, Align::Near);
    const char* label = "Update";
    const float right = std::min(left - 4.0f + g.measureText(style, label) + 26.0f, kGenreBox.left - kGapBeforeGenre);
    const Rect r(left - 4.0f, 25.0f, right, 47.0f);
    g.fillRoundRect(root.isHovered(r) ? colControlHover : colControl, r, 5.0f);
    g.strokeRoundRect(colAccent, r.inset(0.5f), 5.0f, 1.2f);
    g.fillCircle(colAccent, r.left + 10.0f, r.midY(), 2.5f);
    const std::string shown = root.fittedLabel(g, style, label, Rect(r.left + 17.0f, r.top, r.right - 4.0f, r.bottom));
    root.addRegion(
        r,
        [plugin = &k] {
            plugin->prefs.updateDismissed = false;
            plugin->updates->clearFinished();  // an opened installer or a failed job offers again
        },
        Root::wholeTextTip(shown, label, "Install the new version, " + k.prefs.latestVersion));
}

void drawGenreBox(Root& root, platform::Graphics& g) {
    const km::Style* style = km::rules().findStyle(root.plugin->project.genre);
    const Rect box = root.headerBox(g, kGenreBox.left, kGenreBox.width(), "GENRE", true);
    const std::string name = style != nullptr ? style->name : kNoGenre;
    const std::string shown = root.fittedLabel(g, Text("km-600", 14.0f, colText, Align::Near), name, kGenreText);
    const float cy = box.midY();
    const float arrowLeft = box.right - kGenreArrowInset;
    g.fillTriangle(colTextSecondary, arrowLeft, cy - 2.0f, arrowLeft + 9.0f, cy - 2.0f, arrowLeft + 4.5f, cy + 3.0f);
    // A cut name is read whole in the tooltip.
    root.addRegion(box, [r = &root, box] { r->openGenreMenu(box); }, Root::wholeTextTip(shown, name));
}

std::uint64_t variationSeed(const Kestomar& k) {
    const auto nanoseconds = std::uint64_t(std::llround(k.steadyNow() * kNanosecondsPerSecond));
    return nanoseconds * kSeedSpread;  // wraps around
}

// BUILD without a loop, NEW VARIATION with one; only with a library that has sounds.
void drawNewVariation(Root& root, platform::Graphics& g, const Rect& r, bool hasParts, bool libraryReady) {
    g.fillRoundRect(libraryReady ? (root.isHovered(r) ? colAccentHover : colAccent) : colControl, r, 7.0f);
    g.text(Text("km-display", 21.0f, libraryReady ? colText : colTextFaint, Align::Center),
           hasParts ? "NEW VARIATION" : "BUILD", r);
    if (!libraryReady) return;
    if (hasParts) {
        root.addRegion(r, [k = root.plugin] { k->NewVariation(variationSeed(*k)); },
                       "A new loop in this genre. Locked parts stay");
    } else {
        root.addRegion(
            r,
            [rp = &root] {
                rp->plugin->ChooseGenre(Kestomar::kFirstGenre);
                rp->rowsScroll = 0.0f;  // the new rows start at the top
            },
            "Make the first loop");
    }
}

// Play/stop, or only the green DAW ring while the DAW's transport drives the loop.
void drawPlayButton(Root& root, platform::Graphics& g, const Rect& r, bool hasParts) {
    Kestomar& k = *root.plugin;
    if (k.followingHost.load()) {
        g.strokeEllipse(colGreen, Rect(r.left + 1.0f, r.top + 1.0f, r.right - 1.0f, r.bottom - 1.0f), 1.5f);
        g.text(Text("km-600", 12.0f, colGreen, Align::Center), "DAW", r);
        return;
    }
    const bool playing = k.ownPlay.load();
    const float cx = r.midX();
    const float cy = r.midY();
    if (playing) {
        g.fillEllipse(colAccent, r);
        g.fillRect(colText, Rect(cx - 6.0f, cy - 6.0f, cx + 6.0f, cy + 6.0f));
    } else {
        g.fillEllipse(root.isHovered(r) ? colText : kPlayIdle, r);
        g.fillTriangle(colBackground, cx - 5.0f, cy - 9.0f, cx - 5.0f, cy + 9.0f, cx + 9.0f, cy);
    }
    if (hasParts)
        root.addRegion(r, [plugin = &k] { plugin->ownPlay.exchange(!plugin->ownPlay.load()); },
                       playing ? "Stop" : "Play the loop");
}

}  // namespace

void Root::header(platform::Graphics& g) {
    const Kestomar& k = *plugin;
    const float right = bounds().right;
    const bool hasParts = !k.project.tracks.empty();
    const bool libraryReady = k.catalog != nullptr && !k.catalog->entries.empty();

    g.fillRect(kHeaderFill, Rect(0.0f, 0.0f, right, kHeaderHeight));
    g.fillRect(colBorder, Rect(0.0f, kHeaderHeight - 1.0f, right, kHeaderHeight));
    drawVersionOrUpdate(*this, g, drawProductMark(g, k.config().makerName));
    drawGenreBox(*this, g);
    tempoBox(g, hasParts);
    swingBox(g, hasParts);

    historyArrow(g, Rect(right - 56.0f, 12.0f, right - 24.0f, 60.0f), +1, hasParts);
    drawNewVariation(*this, g, Rect(right - 214.0f, 12.0f, right - 64.0f, 60.0f), hasParts, libraryReady);
    historyArrow(g, Rect(right - 254.0f, 12.0f, right - 222.0f, 60.0f), -1, hasParts);
    drawPlayButton(*this, g, Rect(right - 312.0f, 12.0f, right - 264.0f, 60.0f), hasParts);
    float undoRight = right - 322.0f;
    undoRedoButton(g, true, undoRight);
    undoRedoButton(g, false, undoRight);
}

void Root::openGenreMenu(const platform::Rect& anchor) {
    genreMenu.clear();
    genreSubmenuIds.clear();
    genreSubmenus.clear();
    const km::Rules& rules = km::rules();
    for (const std::string& family : rules.families()) {
        platform::PopupMenu& submenu = genreMenu.addSubmenu(family);
        std::vector<std::string>& ids = genreSubmenuIds[&submenu];
        // A genre with further families is listed under each of them.
        for (const std::string& id : rules.styleOrder) {
            const km::Style* style = rules.findStyle(id);
            if (style == nullptr || !km::styleInFamily(*style, family)) continue;
            submenu.addItem(style->name);
            ids.push_back(id);
        }
        genreSubmenus.push_back(&submenu);
    }
    openMenu(genreMenu, anchor);
}

}  // namespace kmui
