// The DAW help overlay: fixed texts on the play modes, muting in FL Studio, getting the loop into
// FL's Piano Roll, and the notes and MIDI files; opened from the play-mode menu. And the editor's
// word wrapping, which the tour uses too.
#include <algorithm>

#include "ui/palette.h"
#include "ui/root.h"

namespace kmui {

namespace {

struct HelpSection {
    const char* heading;
    std::vector<const char*> paragraphs;
};

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid and later draws build nothing.
const std::vector<HelpSection>& helpSections() {
    static const std::vector<HelpSection> sections = {
        {"PLAY MODES (THIS BUTTON)",
         {"Plays with DAW: KESTO MAR plays its loop on the DAW's bars and sends its notes out as MIDI.",
          "Gated by notes: the same loop, but only while the DAW holds a note on KESTO MAR's channel (any note).",
          "Plays DAW notes: only the notes you draw play the parts (Kick C5, then up). The loop stays quiet.",
          "DAW play off: only KESTO MAR's own play button starts the loop.",
          "A project from before 0.9.8 that played with the DAW plays as it did: until the first DAW note as Plays "
          "with DAW, then Gated by notes. Pick a mode to change it."}},
        {"MUTE IN FL STUDIO",
         {"The Channel Rack switch stops the notes FL sends. A loop the plugin plays by itself is not a note, so FL "
          "can't stop it there.",
          "To mute KESTO MAR: the Mixer mute, or Output in this menu (your DAW can automate it), or Gated by notes "
          "with one long note across the pattern - then the Channel Rack switch mutes the loop."}},
        {"THE LOOP INTO FL STUDIO'S PIANO ROLL",
         {"Easiest: drag MIDI from KESTO MAR (bottom right) onto a pattern.",
          "Or Burn MIDI: in the plugin wrapper's settings (gear icon), MIDI, set an Output port number. Then "
          "right-click KESTO MAR in the Channel Rack, Burn MIDI to, New pattern (with Plays with DAW on).",
          "KESTO MAR never changes FL's Piano Roll by itself."}},
        {"NOTES AND MIDI FILES",
         {"Fixed notes: one note per kind of part (Kick C5, Clap C#5, Snare D5 ...). Compact: the parts from C5 up "
          "in their order. A part keeps its note when you make a new variation.",
          "Drop a .mid file onto KESTO MAR, or use Import MIDI file: its notes become the rhythm of the parts, "
          "locked, with no fills on top. Undo takes it back.",
          "Hosts that read plugin note names show the part names on the keys. If yours does not, this menu lists "
          "every note."}},
    };
    return sections;
}

constexpr const char* kTitle = "DAW, MIDI AND MUTE";
constexpr float kPanelWidth = 860.0f;
// The panel's 860 less a margin of 28 on each side, the same margins the drawing below uses;
// change them together.
constexpr float kHelpTextWidth = 804.0f;
constexpr float kHelpTextSize = 12.0f;   // nominal: drawn at 13.68
// The text starts 70 below the panel's top, which leaves 38 under the last line when the panel has
// its full height.
constexpr float kBaseHeight = 108.0f;
constexpr float kHeadingHeight = 30.0f;  // 12 of space above an 18 px line
constexpr float kLineHeight = 18.0f;
constexpr float kWindowMargin = 24.0f;
constexpr std::size_t kWrapKeepLimit = 256;  // kept wraps before they start over

struct DisplayLine {
    bool heading = false;
    std::string text;
};

}  // namespace

// Returns how many bytes of `text` go on the next line: all of it if it fits, else the longest
// piece that ends in a blank and fits, measured with that blank. For "ab cd" too wide as a whole,
// the cut is 3 and "cd" is left for the next call.
std::size_t wrapCut(platform::Graphics& g, const platform::Text& style, std::string_view text, float maxWidth) {
    if (g.measureText(style, text) <= maxWidth) return text.size();
    // The blank is one byte and never part of a longer UTF-8 sequence, so no cut splits a character.
    for (std::size_t n = text.size(); n >= 1; --n)
        if (text[n - 1] == ' ' && g.measureText(style, text.substr(0, n)) <= maxWidth) return n;
    // No blank gives a piece that fits, so the whole rest becomes one line. Returning 0 instead
    // would keep the loop in wrapParagraph running forever.
    return text.size();
}

// Wraps once and keeps the result, because panels ask for the same paragraphs on every draw. An
// empty paragraph gives no lines.
std::vector<std::string> Root::wrapParagraph(platform::Graphics& g, const char* fontKey, float size,
                                             const std::string& paragraph, float maxWidth) {
    const platform::Text style(fontKey != nullptr ? fontKey : "", size, colText);
    // The measured width is part of the key, so if the same text in the same font and size starts
    // to measure differently, it is wrapped anew instead of reusing old cuts.
    WrapKey key{style.fontKey, size, maxWidth, g.measureText(style, paragraph), paragraph};
    if (const auto kept = wrappedLines.find(key); kept != wrappedLines.end()) return kept->second;

    std::vector<std::string> lines;
    std::string_view rest = paragraph;
    while (!rest.empty()) {
        // The cut counts the blank it ends on, so removing `cut` bytes also removes that blank
        // from the rest; the line itself is trimmed before it is stored.
        const std::size_t cut = wrapCut(g, style, rest, maxWidth);
        std::string_view line = rest.substr(0, cut);
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        lines.emplace_back(line);  // kept even when only blanks were cut
        rest.remove_prefix(cut);   // leading blanks of the rest stay
    }
    // Once 256 wraps are kept, all are dropped before the new one goes in. This bounds the memory
    // when widths or texts keep changing, at the cost of wrapping the texts in use once more.
    if (wrappedLines.size() >= kWrapKeepLimit) wrappedLines.clear();
    // The map gets its own copy of the lines, so the caller may move strings out of the returned
    // vector, as dawHelpPanel does.
    wrappedLines.emplace(std::move(key), lines);
    return lines;
}

// Works in two passes: first it wraps every paragraph and adds up the height, then it sizes the
// panel and draws the lines. The heights added here must match the steps of y below, or the panel
// ends too early or too late.
void Root::dawHelpPanel(platform::Graphics& g) {
    std::vector<DisplayLine> lines;
    float needed = kBaseHeight;
    for (const HelpSection& section : helpSections()) {
        lines.push_back({true, section.heading});
        needed += kHeadingHeight;
        for (const char* paragraph : section.paragraphs)
            for (std::string& line : wrapParagraph(g, "km-400", kHelpTextSize, paragraph, kHelpTextWidth)) {
                lines.push_back({false, std::move(line)});
                needed += kLineHeight;
            }
    }

    // A low window limits the panel: at a height of 600 it gets at most 576, which leaves 12 above
    // and 12 below.
    const float h = std::min(bounds().height() - kWindowMargin, needed);
    const float cx = bounds().midX();
    const float cy = bounds().midY();
    const platform::Rect panel(cx - kPanelWidth / 2.0f, cy - h / 2.0f, cx + kPanelWidth / 2.0f, cy + h / 2.0f);
    const float l = panel.left;
    const float t = panel.top;
    const float r = panel.right;
    const float b = panel.bottom;
    // The frame comes first because the button and the text are drawn on top of it.
    overlayFrame(g, panel, 190, kTitle, r - 160.0f);
    button(g, platform::Rect(r - 120.0f, t + 24.0f, r - 28.0f, t + 56.0f), "Close", [this] { dawHelpOpen = false; },
           kNormal, false, true, "");

    const platform::Text headingStyle("km-600", kHelpTextSize, colTextSecondary, platform::Align::Near);
    const platform::Text lineStyle("km-400", kHelpTextSize, colText, platform::Align::Near);
    float y = t + 70.0f;
    for (const DisplayLine& line : lines) {
        if (y > b - 30.0f) break;  // the rest would start too low: a low window cuts between lines
        if (line.heading) {
            // The heading's text takes the lower 18 of its 30, which puts the free space above it
            // and keeps it close to its own paragraphs.
            g.text(headingStyle, line.text, platform::Rect(l + 28.0f, y + 12.0f, r - 28.0f, y + 30.0f));
            y += kHeadingHeight;
        } else {
            g.text(lineStyle, line.text, platform::Rect(l + 28.0f, y, r - 28.0f, y + kLineHeight));
            y += kLineHeight;
        }
    }
}

}  // namespace kmui
