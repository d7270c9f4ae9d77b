// The small building blocks the panels share: pushing a region, the tooltip, the header's
// labelled box, cutting a text to a width and reading it whole in a tooltip, the generic button,
// the header's loop-history arrows and undo/redo buttons, the clock of the screenshot tour and
// opening the sound map.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "model/utf8_text.h"
#include "plugin/kestomar.h"
#include "ui/palette.h"
#include "ui/panel_drawing.h"
#include "ui/root.h"

namespace kmui {

namespace {

constexpr float kTooltipHeight = 26.0f;
constexpr float kTooltipMargin = 8.0f;
constexpr float kButtonRadius = 6.0f;
constexpr float kHeaderTop = 16.0f;
constexpr float kHeaderBottom = 56.0f;
constexpr float kUndoWidth = 40.0f;
// Right edges of neighbouring undo/redo buttons lie this far apart: 40 of width and a gap of 8.
constexpr float kUndoStep = 48.0f;
constexpr const char* kEllipsis = "...";
constexpr const char* kWholeTextSeparator = " - ";  // between a cut text read whole and the control's tooltip

// Where the last character of `text` starts: whole UTF-8 sequences, and any byte that starts no
// valid sequence on its own (it draws as one replacement character).
std::size_t lastCharacterStart(const std::string& text, std::size_t& characters) {
    // UTF-8 is decoded forwards only, so the walk starts at the front and remembers where the
    // latest character began. For "aé" (3 bytes) it returns 1 with `characters` 2; an empty text
    // gives 0 and 0.
    std::size_t start = 0;
    characters = 0;
    std::uint32_t codePoint = 0;
    for (std::size_t pos = 0; pos < text.size(); ++characters) {
        start = pos;
        const std::size_t length = km::decodeUtf8At(text, pos, codePoint);
        // A length of 0 marks a byte that decodes to nothing; stepping over it as one character
        // keeps the loop moving.
        pos += length == 0 ? 1 : length;
    }
    return start;
}

}  // namespace

// Steady clock, so a change of the system time cannot make it jump. Its zero point is arbitrary:
// only differences between two calls mean something, and it must not be compared with seconds
// since 1970.
double nowSeconds() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return double(ns.count()) / 1e9;
}

// Regions are appended in drawing order. An empty `click` is allowed and gives a region that
// serves only its tooltip, as wholeTextRegion uses it.
void Root::addRegion(const platform::Rect& r, std::function<void()> click, const std::string& tooltip) {
    regions.push_back(HitRegion{r, std::move(click), {}, tooltip, {}});
}

// Cuts the regions from index `from` on to `area` and drops those that end up wholly outside, so
// hidden parts of a scrolled or clipped panel take no clicks. Take regions.size() before drawing
// the contents and pass it here afterwards; earlier regions stay untouched and the order is kept.
void Root::clipRegions(std::size_t from, const platform::Rect& area) {
    std::size_t kept = from;
    for (std::size_t i = from; i < regions.size(); ++i) {
        regions[i].rect = regions[i].rect.intersect(area);
        if (regions[i].rect.empty()) continue;
        // The survivors close up in place. The test avoids moving an element onto itself, which
        // could empty its strings and callbacks.
        if (kept != i) regions[kept] = std::move(regions[i]);
        ++kept;
    }
    regions.erase(regions.begin() + std::ptrdiff_t(kept), regions.end());
}

void Root::drawTooltip(platform::Graphics& g) {
    // Found by position in this frame's regions: a control that has gone shows none.
    const int hit = regionUnderPointer();
    // While a press is in progress no tooltip appears, even with the pointer still over the
    // control.
    if (pressedIndex >= 0 || hit < 0) return;
    const std::string& tip = regions[std::size_t(hit)].tooltip;
    if (tip.empty()) return;
    const platform::Text style("km-500", 12.0f, colText, platform::Align::Center);
    // The 20 is room for 10 of padding on either side of the centred text.
    const float w = g.measureText(style, tip) + 20.0f;
    const float width = bounds().width();
    const float height = bounds().height();
    // Starts 12 right of the pointer unless the box would pass the right margin. With a window 400
    // wide, a box of 100 and the pointer at 300, 312 exceeds 292, so the box runs from 292 to 392.
    const float x = hoverPos.x + 12.0f > width - w - kTooltipMargin ? width - w - kTooltipMargin
                                                                    : std::max(kTooltipMargin, hoverPos.x + 12.0f);
    // 44 is the offset of 18 below the pointer plus the box height of 26. Where that passes the
    // bottom margin the box flips above, ending 10 over the pointer: in a window 300 high, a
    // pointer at 250 gives 214 to 240.
    const float y = hoverPos.y + 44.0f > height - kTooltipMargin ? hoverPos.y - 36.0f : hoverPos.y + 18.0f;
    const platform::Rect box(x, y, x + w, y + kTooltipHeight);
    outlinedBox(g, box, 5.0f, colNoticeFill, colNoticeOutline);
    g.text(style, tip, box);
}

// Only draws and returns the rectangle: a caller that wants clicks must add a region for it.
// `hoverable` affects nothing but the fill, and a null or empty label leaves the box blank for the
// caller's own content.
platform::Rect Root::headerBox(platform::Graphics& g, float x, float width, const char* label, bool hoverable) {
    const platform::Rect box(x, kHeaderTop, x + width, kHeaderBottom);
    outlinedBox(g, box, kButtonRadius, hoverable && isHovered(box) ? colControlHover : colControl, colBoxOutline);
    if (label != nullptr && *label != '\0')
        g.text(platform::Text("km-600", 12.0f, colTextSecondary, platform::Align::Near), label,
               platform::Rect(x + 14.0f, kHeaderTop, x + 80.0f, kHeaderBottom));
    return box;
}

// Cuts from the end, one character at a time, measuring with the ellipsis attached. If letters
// were 8 wide and "..." 12, "Bass" (32) in a width of 30 would go through "Bass..." (44) and
// "Bas..." (36) to "Ba..." (28).
std::string Root::fitText(platform::Graphics& g, const char* fontKey, float size, std::string text, float maxWidth) {
    if (text.empty()) return text;
    const platform::Text style(fontKey != nullptr ? fontKey : "", size, colText);
    if (maxWidth >= g.measureText(style, text)) return text;
    // Whole characters only (decision D47): the result plus "..." fits, one more would not.
    std::size_t characters = 0;
    std::size_t last = lastCharacterStart(text, characters);
    // The first character is kept even when it does not fit with the ellipsis, so in a very narrow
    // space the result can be wider than `maxWidth`.
    while (characters > 1 && !(maxWidth >= g.measureText(style, text + kEllipsis))) {
        text.erase(last);
        // The erase made the old start the end of the text, so both the start and the count have
        // to be found again.
        last = lastCharacterStart(text, characters);
    }
    return text + kEllipsis;
}

// Shrinks in half points until the text fits or the size is no longer above three quarters of the
// original. The last step may land just below that limit: from 13 the limit is 9.75, and the
// smallest result is 9.5. `style` is a copy, so the caller's size stays as it was.
float Root::fittingSize(platform::Graphics& g, platform::Text style, const std::string& text, float maxWidth) {
    const float smallest = style.size * 0.75f;
    while (style.size > smallest && g.measureText(style, text) > maxWidth) style.size -= 0.5f;
    return style.size;
}

// Shrinking comes first and cutting second, so characters are lost only when the smallest size is
// still too wide. The returned text is what was drawn; compare it with the full one through
// wholeTextTip or wholeTextRegion.
std::string Root::fittedLabel(platform::Graphics& g, platform::Text style, const std::string& text,
                              const platform::Rect& r) {
    style.size = fittingSize(g, style, text, r.width());
    std::string shown = fitText(g, style.fontKey.c_str(), style.size, text, r.width());
    g.text(style, shown, r);
    return shown;
}

// A cut text leads and the control's own tooltip follows: "Long na..." for "Long name" with the
// tooltip "Rename" gives "Long name - Rename". An uncut text leaves the tooltip unchanged.
std::string Root::wholeTextTip(const std::string& shown, const std::string& whole, const std::string& tooltip) {
    if (shown == whole) return tooltip;
    return tooltip.empty() ? whole : whole + kWholeTextSeparator + tooltip;
}

// For plain labels without a control of their own; a control should put wholeTextTip's result in
// its own region instead.
void Root::wholeTextRegion(const platform::Rect& r, const std::string& shown, const std::string& whole) {
    if (shown != whole) addRegion(r, {}, whole);
}

void Root::button(platform::Graphics& g, const platform::Rect& r, const std::string& label, std::function<void()> click,
                  int style, bool selected, bool enabled, const std::string& tooltip) {
    const bool hovered = enabled && isHovered(r);
    const bool primary = style == kPrimary;
    // A disabled primary button falls back to the plain fill, so the accent colour marks only one
    // that can be pressed.
    const Color fill = primary && enabled ? (hovered ? colAccentHover : colAccent)
                                          : (hovered && !primary ? colControlHover : colControl);
    g.fillRoundRect(fill, r, kButtonRadius);
    // `selected` counts only with the kSelected style; other styles ignore it. The enabled primary
    // button gets no outline, and the inset of 0.5 keeps the 1.0 stroke inside `r`.
    const bool lit = style == kSelected && selected;
    if (lit)
        g.strokeRoundRect(colAccent, r.inset(0.5f), kButtonRadius, 1.5f);
    else if (!(primary && enabled))
        g.strokeRoundRect(colBorder, r.inset(0.5f), kButtonRadius, 1.0f);
    const Color text = !enabled ? colTextFaint : lit ? colAccentText : colText;
    g.text(platform::Text("km-600", 13.0f, text, platform::Align::Center), label, r);
    // A disabled button registers nothing, so it has neither click nor tooltip.
    if (enabled) addRegion(r, std::move(click), tooltip);
}

void Root::historyArrow(platform::Graphics& g, const platform::Rect& r, int direction, bool hasParts) {
    const int count = int(plugin->history.size());
    const int index = plugin->historyPos;
    // A negative position means no current entry and disables both arrows. With 5 entries and
    // index 4, next would be 5 and is disabled, while previous leads to 3.
    const bool enabled = index >= 0 && hasParts && index + direction >= 0 && index + direction < count;
    outlinedBox(g, r, kButtonRadius, enabled && isHovered(r) ? colControlHover : colControl, colBoxOutline);
    const Color ink = enabled ? colText : colTextFaint;
    const float cx = r.midX();
    const float cy = r.midY();
    // The point of the chevron lies on the side of `direction` and the open end opposite, so one
    // pair of lines draws both arrows.
    const float tip = direction > 0 ? cx + 4.0f : cx - 4.0f;
    const float base = direction > 0 ? cx - 5.6f : cx + 5.6f;
    g.line(ink, base, cy - 6.0f, tip, cy, 2.0f);
    g.line(ink, tip, cy, base, cy + 6.0f, 2.0f);
    if (!enabled) return;
    char tooltip[96];
    // The tooltip counts from 1 and names the loop the click leads to: index 4 of 5 going back
    // shows "4 of 5".
    std::snprintf(tooltip, sizeof tooltip,
                  direction < 0 ? "Previous loop (%d of %d). Nothing new is generated" : "Next loop (%d of %d)",
                  index + direction + 1, count);
    addRegion(r, [this, direction] { plugin->StepHistory(direction); }, tooltip);
}

// `rightEdge` is both input and output: the button is placed against it and it then moves left by
// kUndoStep, so successive calls lay buttons out from right to left. It moves for a disabled
// button too, which keeps the header from shifting as the stacks fill and empty.
float Root::undoRedoButton(platform::Graphics& g, bool redo, float& rightEdge) {
    const platform::Rect r(rightEdge - kUndoWidth, kHeaderTop, rightEdge, kHeaderBottom);
    const bool enabled = redo ? !plugin->redoStack.empty() : !plugin->undoStack.empty();
    outlinedBox(g, r, kButtonRadius, enabled && isHovered(r) ? colControlHover : colControl, colBoxOutline);
    const Color ink = enabled ? colText : colTextFaint;

    // An arc over the top from the left end to 30 degrees on the right, ending in an arrow head;
    // the undo icon is the redo icon mirrored.
    const float cx = r.midX();
    const float mirror = redo ? 1.0f : -1.0f;
    const auto at = [&](float dx, float y) { return std::pair<float, float>{cx + mirror * dx, y}; };
    constexpr int kSegments = 14;
    constexpr float kRadius = 7.5f;
    constexpr float kCentreY = 38.5f;
    const double pi = std::numbers::pi;
    float endX = 0.0f;
    float endY = 0.0f;
    for (int k = 0; k <= kSegments; ++k) {
        // The angle falls from 180 to 30 degrees in 14 equal steps. Screen y grows downwards,
        // hence the minus before the sine, which takes the arc over the top.
        const double t = pi - double(k) * (5.0 * pi / 6.0) / kSegments;
        const float dx = float(kRadius * std::cos(t));
        const float y = float(kCentreY - kRadius * std::sin(t));
        if (k > 0) {
            const auto [x0, y0] = at(endX, endY);
            const auto [x1, y1] = at(dx, y);
            g.line(ink, x0, y0, x1, y1, 1.8f);
        }
        // Kept unmirrored, because `at` applies the mirror when a point is drawn; storing mirrored
        // values would flip them twice.
        endX = dx;
        endY = y;
    }
    const float s3 = std::sqrt(3.0f);
    // The arc ends at 30 degrees, where its direction on screen is (1, √3) / 2. The tip lies 4.2
    // further along it, and the base 1.2 back with its corners 3.4 to either side, so the head
    // follows the curve. Changing the end angle means deriving these offsets again.
    const auto [ax, ay] = at(endX + 2.1f, endY + 2.1f * s3);
    const auto [bx, by] = at(endX - 0.6f - 1.7f * s3, endY + 1.7f - 0.6f * s3);
    const auto [qx, qy] = at(endX - 0.6f + 1.7f * s3, endY - 1.7f - 0.6f * s3);
    g.fillTriangle(ink, ax, ay, bx, by, qx, qy);

    if (enabled)
        addRegion(r, [this, redo] { redo ? plugin->Redo() : plugin->Undo(); }, redo ? "Redo" : "Undo");
    rightEdge -= kUndoStep;
    return rightEdge;
}

// Draws nothing; it only records which part the map shows and that it is open. Clearing the key
// matters when the same part is opened again, as an unchanged key could keep old points.
void Root::openSoundMap(const std::string& partId, bool second) {
    selectedPart = partId;
    soundMapSecond = second;
    soundMapOpen = true;
    soundMapCacheKey.clear();  // the points are computed afresh
}

}  // namespace kmui
