// The onboarding tour: fifteen tips, each of which dims the editor except the control it is about
// and shows a bubble with a title, a short text, the step counter, "Skip" and "Next" ("Done" on the
// last). Skip and Done remember that the tips were seen, so the tour never starts by itself again.
#include <algorithm>
#include <cstdio>

#include "plugin/kestomar.h"
#include "ui/palette.h"
#include "ui/root.h"

namespace kmui {

namespace {

// Where "Use a loop" starts in the loop view: further left in the standalone program, which has no
// play-mode button.
constexpr float kUseLoopXPlugin = 478.0f;
constexpr float kUseLoopXStandalone = 336.0f;
constexpr float kPartRowTop = 174.0f;
constexpr float kPartRowHeight = 38.0f;  // a part row of the loop grid

constexpr float kSpotlightMargin = 4.0f;
constexpr int kTourDimAlpha = 165;
constexpr float kBubbleWidth = 400.0f;
constexpr float kBubbleGap = 12.0f;       // between the spotlight and the bubble
constexpr float kBubbleEdge = 16.0f;      // the bubble keeps this far inside the window
constexpr float kTourTextWidth = 364.0f;
constexpr float kTourTextSize = 13.0f;        // nominal: drawn at 14.82
constexpr std::size_t kMaxTextLines = 5;
constexpr float kTextLineHeight = 20.0f;
constexpr const Color kBubbleOutline = Color::rgb(0x44444e);

}  // namespace

std::vector<Root::TourStep> Root::tourSteps() {
    const Kestomar& k = *plugin;
    const float w = bounds().right;
    const float x0 = k.isPluginBuild() ? kUseLoopXPlugin : kUseLoopXStandalone;
    const km::Loop& shown = k.renderedLoop.tracks.size() == k.project.tracks.size() ? k.renderedLoop : k.project;
    const float bars = float(std::max(1, shown.bars));
    using R = platform::Rect;
    return {
        {R(350, 16, 542, 56), "Genre", "Pick a style. 101 genres in 13 families, each with its own rules for every part."},
        {R(550, 16, 730, 56), "Tempo",
         "Any tempo: drag, double-click to type, or take the DAW's. AUTO: each new variation picks a tempo for the "
         "genre."},
        {R(738, 16, 862, 56), "Swing",
         "Drag up or down, double-click to type. 0 % is a straight grid; the kick always stays on the beat."},
        {R(w - 254, 12, w - 24, 60), "New variation",
         "A new loop in this genre. Every part you locked stays as it is. The arrows go back and forward through "
         "the last 10 loops."},
        {R(w - 312, 12, w - 264, 60), "Play",
         "Plays the loop at its own tempo. In a DAW it also plays with the DAW's transport."},
        {R(24, 124, 288, 148), "Step tools",
         "What a click on a step does: a hit, 2, 3 or 4 hits inside the step, or a chance. Alt-click and "
         "right-click still work."},
        {R(766 - 30 * bars, 124, 966, 148), "Fills",
         "Pick a bar, then a ready fill for it: snare roll, tom run, cymbal swell and more. Undo takes it out."},
        // The spotlight's line runs 2 above the row, under the bar numbers, and on its bottom edge,
        // between its sound and the next row's name.
        {R(24, kPartRowTop - 2 + kSpotlightMargin, 966, kPartRowTop + kPartRowHeight - kSpotlightMargin), "A part",
         "Click the name to hear its sound. The die picks another sound, the locks keep rhythm or sound, the colour "
         "light mutes it."},
        {R(1000, 148, w - 20, 178), "Sound",
         "Pitch, length, filters, drive, reverb and a second layer for the selected part."},
        {R(24, 556, 214, 586), "Length and song",
         "Two or four bars, or Song: a whole track with intro, break, build and drop."},
        // Up to FEEL's value: the spotlight's line runs between it and PUMP.
        {R(214, 556, 540, 586), "Energy and feel",
         "Fewer or more hits, looser or tighter timing. Double-click any slider to reset it."},
        {R(730, 664, 966, 724), "Drag to your DAW",
         "Drag the loop onto a track as audio or MIDI. Single parts drag from the right panel."},
        {R(x0, 84, x0 + 118, 118), "Use a loop",
         "Match a loop takes a loop's tempo, swing and groove. Loop to kit cuts a drum loop into its hits: the "
         "rhythm for your parts, the sounds for My Sounds."},
        {libraryButtonRect(), "Sounds",
         "Add your own sounds, or let KESTO MAR use the sample folders you already have."},
        {R(x0 + 128, 84, x0 + 192, 118), "Tap to build",
         "Tap a rhythm on three pads, keys or MIDI notes: your taps become locked notes and KESTO MAR builds the "
         "rest of the loop in your genre."},
    };
}

void Root::tourPanel(platform::Graphics& g) {
    const std::vector<TourStep> steps = tourSteps();
    const int count = int(steps.size());
    if (tourStep < 0 || tourStep >= count) {
        // Past the last tip: the tour ends without the tips counting as seen.
        tourStep = -1;
        setDirty();
        return;
    }
    const TourStep& step = steps[std::size_t(tourStep)];
    regions.clear();  // modal: only Skip and Next

    const float w = bounds().right;
    const float h = bounds().bottom;
    const platform::Rect s = step.target.inset(-kSpotlightMargin);
    const Color dim = Color::rgb(0x000000, kTourDimAlpha);
    g.fillRect(dim, platform::Rect(0, 0, w, s.top));
    g.fillRect(dim, platform::Rect(0, s.bottom, w, h));
    g.fillRect(dim, platform::Rect(0, s.top, s.left, s.bottom));
    g.fillRect(dim, platform::Rect(s.right, s.top, w, s.bottom));
    g.strokeRoundRect(colText, s, 7.0f, 2.0f);

    std::vector<std::string> lines = wrapParagraph(g, "km-400", kTourTextSize, step.text, kTourTextWidth);
    if (lines.size() > kMaxTextLines) lines.resize(kMaxTextLines);

    const float bubbleHeight = 96.0f + kTextLineHeight * float(lines.size());
    const float centred = (s.left + s.right) / 2.0f - kBubbleWidth / 2.0f;
    const float rightmost = w - kBubbleWidth - kBubbleEdge;
    const float x = rightmost < centred ? rightmost : std::max(kBubbleEdge, centred);
    float y = s.bottom + kBubbleGap;
    if (h - kBubbleGap < y + bubbleHeight) y = s.top - bubbleHeight - kBubbleGap;  // no room below: above
    const platform::Rect bubble(x, y, x + kBubbleWidth, y + bubbleHeight);
    const float l = bubble.left;
    const float t = bubble.top;
    const float r = bubble.right;
    const float b = bubble.bottom;
    g.fillRoundRect(colPanel, bubble, 9.0f);
    g.strokeRoundRect(kBubbleOutline, bubble.inset(0.5f), 9.0f, 1.0f);

    g.text(platform::Text("km-600", 15.0f, colText, platform::Align::Near), step.title,
           platform::Rect(l + 18, t + 12, r - 70, t + 34));
    char counter[32];
    std::snprintf(counter, sizeof counter, "%d / %d", tourStep + 1, count);
    g.text(platform::Text("km-500", 12.0f, colTextDim, platform::Align::Far), counter,
           platform::Rect(r - 70, t + 12, r - 18, t + 34));
    const platform::Text textStyle("km-400", kTourTextSize, colTextSecondary, platform::Align::Near);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const float top = t + 40.0f + kTextLineHeight * float(i);
        g.text(textStyle, lines[i], platform::Rect(l + 18, top, r - 18, top + kTextLineHeight));
    }

    const auto finish = [this] {
        tourStep = -1;
        plugin->prefs.tipsSeen = true;
        plugin->SavePrefs();
    };
    button(g, platform::Rect(l + 18, b - 44, l + 108, b - 14), "Skip", finish, kNormal, false, true, "");
    const bool last = tourStep + 1 >= count;
    button(g, platform::Rect(r - 118, b - 44, r - 18, b - 14), last ? "Done" : "Next",
           last ? std::function<void()>(finish) : [this] { ++tourStep; }, kPrimary, false, true, "");
}

}  // namespace kmui
