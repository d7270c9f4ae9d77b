// The tap-to-build overlay: three pads that flash when tapped (by the mouse, the keys Z, X and C
// or MIDI notes), each with its taps folded onto one bar below it, and the commands that build a
// loop around the taps or put them onto the loop. It keeps nothing: every frame reads the take.
#include <algorithm>
#include <cmath>

#include "edit/tap_grid.h"
#include "plugin/kestomar.h"
#include "ui/overlay_card.h"
#include "ui/palette.h"
#include "ui/root.h"

namespace kmui {

namespace {

// Draws one frame of the overlay and registers a handler for each control; the handlers call
// commands on the plugin, and the next frame shows the result. The plugin's TapGrid supplies the
// cells and their weights, and its taps decide the hint text and which buttons are enabled. The
// pad index ties it together: it picks the look in kPads, the flash time, the row of weights and
// the pad that a click taps.
struct TapPadLook {
    const char* label;
    const char* keys;
    km::Role role;  // whose colour the pad has
};
// The position in this table is the pad number handed to TapPad, SecondsSinceTap and tapPadName
// and used to index the grid, so reordering the entries would put a label and colour on another
// pad's taps.
constexpr TapPadLook kPads[km::kTapPadCount] = {
    {"KICK", "Z  -  MIDI C1", km::RoleKick},
    {"CLAP / SNARE", "X  -  MIDI D1", km::RoleClap},
    {"HATS", "C  -  MIDI F#1", km::RoleClosedHat},
};

// The widths depend on each other: a margin of 28, two pitches of 280 and a last pad of 264 reach
// 852, which leaves the same 28 on the right. Change one and the others have to follow.
constexpr float kTapWidth = 880.0f;
constexpr float kTapHeight = 560.0f;
constexpr float kPadWidth = 264.0f;
constexpr float kPadPitch = 280.0f;  // pad width and the gap to the next
constexpr float kPadRadius = 8.0f;
constexpr float kCellGap = 2.0f;
constexpr int kFewestCells = 3;  // a grid of fewer steps a bar is drawn as two cells
constexpr double kFlashSeconds = 0.15;
constexpr float kGenreWidth = 564.0f;
// The room between "Clear" and "Put my taps on the loop": 880 less 144 on the left and 272 on the
// right is 464.
constexpr float kStatusWidth = 464.0f;

// The alpha of a pad's flash `seconds` after its last tap: 160 at once, 40 at 0.15 s, then none.
int flashAlpha(double seconds) {
    // Written as a negated "less than" so that a NaN time also gives no flash.
    if (!(seconds < kFlashSeconds)) return 0;
    // Halfway, at 0.075 s, this is 0.5 and the alpha 100. The cap at 1 holds the alpha at 160
    // should the time come out negative.
    const double flash = std::min(1.0, 1.0 - seconds / kFlashSeconds);
    return int(40.0 + 120.0 * flash);
}

}  // namespace

void Root::tapPanel(platform::Graphics& g) {
    const platform::Rect area(0.0f, 0.0f, bounds().width(), bounds().height());
    Kestomar& k = *plugin;
    const km::TapGrid& grid = k.tapGrid;
    // Two separate conditions: any tap at all enables "Clear" and changes the hint, while building
    // or applying needs taps that the grid has counted.
    const bool anyTaps = !k.taps.empty();
    const bool tapsOnGrid = grid.tapCount > 0;

    const platform::Rect panel = centredIn(area, kTapWidth, kTapHeight);
    const float L = panel.left, T = panel.top, R = panel.right, B = panel.bottom;
    overlayFrame(g, panel, kOverlayShade, "TAP TO BUILD", R - 200.0f);
    button(g, platform::Rect(R - 128.0f, T + 24.0f, R - 28.0f, T + 56.0f), "Close", [this] { plugin->CloseTapMode(); },
           kNormal, false, true, "");
    g.text(platform::Text("km-500", 13.0f, colText),
           "Tap a rhythm on the pads, on the keys Z  X  C, or on MIDI notes. KESTO MAR builds a loop around it.",
           platform::Rect(L + 28.0f, T + 62.0f, R - 28.0f, T + 84.0f));
    // The empty take is tested first, because tapsFollowPlayback describes taps already made;
    // before the first one the text explains both possibilities.
    const char* transport =
        !anyTaps                 ? "Playing (DAW or KESTO MAR): your taps follow its bars. Stopped: your first tap is the one."
        : k.tapsFollowPlayback ? "Your taps follow the bars of what is playing."
                                 : "Nothing was playing: your first tap counts as the one.";
    g.text(platform::Text("km-400", 12.0f, colTextDim), transport,
           platform::Rect(L + 28.0f, T + 84.0f, R - 28.0f, T + 102.0f));

    // Fewer than three steps, 0 included, become two cells, so the width below never divides by
    // zero. The upper limit bounds the index into grid.weight.
    const int cells = grid.stepsPerBar < kFewestCells ? 2 : std::min(int(grid.stepsPerBar), km::kTapGridMaxSteps);
    // Takes the gaps off first so that the cells end flush with the pad: 16 cells have 15 gaps of
    // 2, which leaves (264 - 30) / 16 = 14.625 each.
    const float cellWidth = (kPadWidth - kCellGap * float(cells - 1)) / float(cells);
    for (int pad = 0; pad < km::kTapPadCount; ++pad) {
        const TapPadLook& look = kPads[pad];
        const Color colour = roleColor(look.role);
        const float left = L + 28.0f + kPadPitch * float(pad);
        const platform::Rect P(left, T + 116.0f, left + kPadWidth, T + 228.0f);
        g.fillRoundRect(isHovered(P) ? colControlHover : colControl, P, kPadRadius);
        // The flash lies over the pad's fill but under the outline and the texts, which stay
        // readable while it fades.
        if (const int alpha = flashAlpha(k.SecondsSinceTap(pad)); alpha > 0)
            g.fillRoundRect(colour.withAlpha(alpha), P, kPadRadius);
        g.strokeRoundRect(colour, P.inset(0.75f), kPadRadius, 1.5f);
        g.text(platform::Text("km-display", 20.0f, colText, platform::Align::Center), look.label,
               platform::Rect(P.left, P.top + 26.0f, P.right, P.top + 60.0f));
        g.text(platform::Text("km-400", 12.0f, colTextDim, platform::Align::Center), look.keys,
               platform::Rect(P.left, P.top + 66.0f, P.right, P.top + 86.0f));
        // The pad number is captured by value, since the loop variable is gone by the time a click
        // arrives.
        addRegion(P, [this, pad] { plugin->TapPad(pad); }, std::string("Tap: ") + km::tapPadName(pad));

        // The pad's taps folded onto one bar: the more bars a step was tapped in, the stronger.
        for (int i = 0; i < cells; ++i) {
            const float x = P.left + float(i) * (cellWidth + kCellGap);
            const platform::Rect cell(x, T + 238.0f, x + cellWidth, T + 252.0f);
            // Every fourth cell has the beat colour, so 16 cells show beats at 0, 4, 8 and 12.
            g.fillRoundRect(i % 4 == 0 ? colStepBeat : colStep, cell, 2.0f);
            const float weight = std::clamp(grid.weight[pad][i], 0.0f, 1.0f);
            // The alpha starts at 90 so that a step tapped in only a few bars still shows: a
            // weight of 0.5 gives 172 and a full one 255. Steps without taps keep the plain cell.
            if (grid.hasTaps[pad] && weight > 0.0f)
                g.fillRoundRect(colour.withAlpha(int(90.0f + 165.0f * weight)), cell, 2.0f);
        }
    }

    g.text(platform::Text("km-500", 12.0f, colTextFaint), "How it builds",
           platform::Rect(L + 28.0f, T + 272.0f, L + 328.0f, T + 290.0f));
    g.fillRect(colBorder, platform::Rect(L + 28.0f, T + 293.0f, R - 28.0f, T + 294.0f));
    const char* lines[] = {"Your taps become your own notes on the kick, clap / snare and hats, locked.",
                           "KESTO MAR writes every other part by the rules of the genre.",
                           "Build again for another take. The six variations all keep your taps."};
    for (int j = 0; j < 3; ++j)
        g.text(platform::Text("km-400", 13.0f, colTextSecondary), lines[j],
               platform::Rect(L + 28.0f, T + 304.0f + 24.0f * float(j), R - 28.0f, T + 326.0f + 24.0f * float(j)));

    const std::string genre = k.CurrentGenreTitle();
    const std::string genreLine = "Genre: " + genre;
    // Cut to 564, a little inside the 574 of its rectangle; both the cut and the whole line go to
    // wholeTextRegion, so a long genre name can still be read.
    const std::string shownGenre = fitText(g, "km-600", 13.0f, genreLine, kGenreWidth);
    const platform::Rect genreRect(L + 28.0f, T + 384.0f, R - 278.0f, T + 420.0f);
    g.text(platform::Text("km-600", 13.0f, colText), shownGenre, genreRect);
    wholeTextRegion(genreRect, shownGenre, genreLine);
    g.text(platform::Text("km-400", 12.0f, colTextDim), "To build in another genre, close this and pick it in the list.",
           platform::Rect(L + 28.0f, T + 408.0f, R - 278.0f, T + 428.0f));
    button(g, platform::Rect(R - 258.0f, T + 384.0f, R - 28.0f, T + 424.0f), "Build my loop",
           [this] { plugin->BuildFromTaps(); }, kPrimary, false, tapsOnGrid,
           "A " + genre + " loop around your taps. Undo takes it back");
    button(g, platform::Rect(L + 28.0f, B - 56.0f, L + 128.0f, B - 20.0f), "Clear", [this] { plugin->ClearTaps(); },
           kNormal, false, anyTaps, "");
    // Needs more than "Build my loop" does: besides taps on the grid there must be a loop with at
    // least one part to put them on.
    button(g, platform::Rect(R - 258.0f, B - 56.0f, R - 28.0f, B - 20.0f), "Put my taps on the loop",
           [this] { plugin->ApplyTapsToLoop(); }, kNormal, false, tapsOnGrid && k.hasLoop && !k.project.tracks.empty(),
           "Only your rhythm onto the loop's kick, clap or snare and hats, locked; the other parts stay. Undo takes it "
           "back");
    // The message takes the space between the two bottom buttons, and that space stays blank while
    // there is none.
    if (!statusToast.empty()) {
        const std::string shown = fitText(g, "km-500", 12.0f, statusToast, kStatusWidth);
        const platform::Rect r(L + 144.0f, B - 56.0f, R - 272.0f, B - 20.0f);
        g.text(platform::Text("km-500", 12.0f, colTextSecondary), shown, r);
        wholeTextRegion(r, shown, statusToast);
    }
    // Comes last so that the tooltip is painted over the pads, texts and buttons.
    drawTooltip(g);
}

}  // namespace kmui
