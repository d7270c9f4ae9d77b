// Three pieces of the loop view: the library button with its status dot, the page that follows
// the playhead in a two-page loop, and the tool row under the control row: the step tools, the
// bar pages with the bars 3-4 link, Follow and Copy 1-2, and the fill of each bar with its menu.
#include <algorithm>
#include <string>

#include "arrange/bar_fills.h"
#include "generator/bars34.h"
#include "plugin/kestomar.h"
#include "ui/palette.h"
#include "ui/panel_drawing.h"
#include "ui/root.h"

namespace kmui {

namespace {

using platform::Align;
using platform::Rect;
using platform::Text;

// Each drawing function paints from the current project and Root state and, in the same pass,
// registers the clickable regions with their callbacks. A click on a step tool or a bar number
// only stores an index in Root, which the next drawing reads back. toolRow works out the left edge
// of the fill section from the bar count, then gives the middle of the row either to the page
// controls or to a one-line hint. The page controls get that edge too, since the bar count decides
// how much room is left for Copy 1-2. followPlayhead sets the same barPage that the page buttons
// light up.
constexpr float kTop = 124.0f;
constexpr float kBottom = 148.0f;
constexpr float kSegmentTop = 127.0f;
constexpr float kSegmentBottom = 145.0f;
constexpr Color kFollowOnFill = Color::rgb(0x1f3a2a);

// The tooltip belongs to the segment itself; the hint is the short text shown to the right of the
// tool box while the loop has no second page to switch to.
struct StepTool {
    const char* label;
    Rect rect;
    const char* tooltip;
    const char* hint;
};

// The index in this table is the value kept in stepTool, so reordering the entries changes what a
// stored index selects. The segments touch: each one's right edge is the next one's left, from 67
// to 285, which leaves 3 on both sides inside kToolBox.
constexpr StepTool kStepTools[] = {
    {"Hit", {67.0f, 127.0f, 113.0f, 145.0f}, "Click a step to add or remove a hit",
     "Alt-click a hit: chance. Right-click: roll."},
    {"x2", {113.0f, 127.0f, 149.0f, 145.0f}, "Click a step: 2 hits inside it (click it again: one hit)",
     "Click steps for 2 hits inside."},
    {"x3", {149.0f, 127.0f, 185.0f, 145.0f}, "Click a step: 3 hits inside it (click it again: one hit)",
     "Click steps for 3 hits inside."},
    {"x4", {185.0f, 127.0f, 221.0f, 145.0f}, "Click a step: 4 hits inside it (click it again: one hit)",
     "Click steps for 4 hits inside."},
    {"Chance", {221.0f, 127.0f, 285.0f, 145.0f},
     "Click a step: it plays 75 % of the time, click again for 50, 25 or always", "Click hits for a chance."},
};

constexpr Rect kStepLabel(24.0f, 124.0f, 64.0f, 148.0f);
constexpr Rect kToolBox(64.0f, 124.0f, 288.0f, 148.0f);
constexpr Rect kViewLabel(304.0f, 124.0f, 344.0f, 148.0f);
constexpr float kPageBoxLeft = 344.0f;
constexpr float kPageBoxRight = 440.0f;
constexpr Rect kFirstPage(347.0f, 127.0f, 392.0f, 145.0f);
// Starts at kFirstPage's right edge and is exactly kLinkWidth wide (414 - 392 = 22). Change the
// two together, or the second page will overlap the link or leave a gap.
constexpr Rect kLink(392.0f, 127.0f, 414.0f, 145.0f);
constexpr float kLinkWidth = 22.0f;  // what the link control adds to the page box
constexpr float kFollowWidth = 76.0f;
constexpr float kCopyWidth = 84.0f;
// Copy 1-2 may shrink from kCopyWidth down to this; with less room it is left out.
constexpr float kCopyMinWidth = 70.0f;
constexpr float kHintLeft = 302.0f;
constexpr float kHintMinWidth = 60.0f;
// The FILL BAR section ends at 832 whatever the bars; the fill button follows it.
constexpr float kFillRight = 766.0f;
// One 26 wide bar button plus a gap of 4. Each further bar moves the section's left edge 30 to the
// left: 706 for two bars, 646 for four.
constexpr float kBarPitch = 30.0f;
constexpr Rect kFillButton(846.0f, 124.0f, 966.0f, 148.0f);

const char* const kPageTips[] = {"Show bars 1-2 (Follow turns off)", "Show bars 3-4 (Follow turns off)"};

Text label(Color c, Align align = Align::Center) { return Text("km-600", 12.0f, c, align); }

// The bar's fill kind, when its entry names one.
bool barFillKind(const km::BarFill* entry, std::int32_t& kind) {
    // The null test has to come first, as entry is dereferenced right after it. Callers read kind
    // only when this returns true.
    return entry != nullptr && km::fillKindFromName(entry->type, kind);
}

// pageEdits makes a difference only while bars 3-4 follow; with their own notes there is one text
// for both settings.
const char* linkTooltip(bool following, bool pageEdits) {
    if (following && pageEdits)
        return "3-4 follow 1-2, and clicks on 1-2 reach 3-4 (0.9.3, dot). Click: own notes for 3-4. Right-click: a "
               "click changes only its page";
    if (following)
        return "3-4 follow 1-2. A click changes only its own page. Click: own notes for 3-4. Right-click: clicks "
               "on 1-2 reach 3-4 (0.9.3)";
    return "Bars 3-4 have their own notes. Click: they follow 1-2 again (Undo brings yours back). Right-click: how "
           "clicks on 1-2 work";
}

// Two chain links: overlapping while bars 3-4 follow 1-2, apart while they have their own notes.
void drawLink(platform::Graphics& g, const Rect& r, bool following, bool pageEdits) {
    const Color c = following ? colGreen : colOrange;
    const float cx = r.midX();
    const float cy = r.midY();
    // inner is how far each link reaches past the centre. At 1 the links span cx-8 to cx+1 and
    // cx-1 to cx+8, so they overlap by 2; at -2 they end at cx-2 and start at cx+2, leaving a gap
    // of 4.
    const float inner = following ? 1.0f : -2.0f;
    const float outer = following ? 8.0f : 9.0f;
    g.strokeRoundRect(c, Rect(cx - outer, cy - 3.5f, cx + inner, cy + 3.5f), 3.0f, 1.5f);
    g.strokeRoundRect(c, Rect(cx - inner, cy - 3.5f, cx + outer, cy + 3.5f), 3.0f, 1.5f);
    if (following && pageEdits) g.fillCircle(colGreen, cx, r.bottom - 2.5f, 1.6f);
}

// The pages of a two-page loop: 1-2 and 3-4 with the bars 3-4 link between them when the loop
// has bars 3-4 of its own to show, Follow, and Copy 1-2 when there is room.
void drawViewSection(Root& root, platform::Graphics& g, float fillLeft) {
    Kestomar& k = *root.plugin;
    // Only the value 1 means that bars 3-4 have their own notes; any other value counts as
    // following.
    const bool following = k.project.bars34 != 1;
    const bool pageEdits = k.project.page_edits != 0;
    const bool showLink = k.hasLoop && km::bars34Start(k.project) >= 1;
    // The extra width is 0 without the link, so the page box, the second page, Follow and Copy all
    // close up to the left by 22 with no separate layout.
    const float e = showLink ? kLinkWidth : 0.0f;

    g.text(label(colTextDim, Align::Near), "VIEW", kViewLabel);
    const Rect pageBox(kPageBoxLeft, kTop, kPageBoxRight + e, kBottom);
    outlinedBox(g, pageBox, 6.0f, colControl, colBoxOutline);
    for (int page = 0; page < 2; ++page) {
        const Rect r = page == 0
                           ? kFirstPage
                           : Rect(kFirstPage.right + e, kSegmentTop, kFirstPage.right + e + 45.0f, kSegmentBottom);
        const bool shownPage = page == root.barPage;
        if (shownPage)
            g.fillRoundRect(colText, r, 4.0f);
        else if (root.isHovered(r))
            g.fillRoundRect(colControlHover, r, 4.0f);
        g.text(label(shownPage ? colBackground : colTextSecondary), page == 0 ? "1-2" : "3-4", r);
        // page is captured by value because the callback runs after this loop has ended.
        root.addRegion(r, [rp = &root, page] { rp->showPage(page); }, kPageTips[page]);
    }
    if (showLink) {
        if (root.isHovered(kLink)) g.fillRoundRect(colControlHover, kLink, 4.0f);
        drawLink(g, kLink, following, pageEdits);
        // The callback gets the state that was drawn, so the click acts on what the icon and its
        // tooltip showed.
        root.addRegion(kLink, [rp = &root, following] { rp->bars34LinkClick(following, kLink); },
                       linkTooltip(following, pageEdits));
    }

    const Rect follow(pageBox.right + 8.0f, kTop, pageBox.right + 8.0f + kFollowWidth, kBottom);
    outlinedBox(g, follow, 6.0f,
                root.pageFollow          ? kFollowOnFill
                : root.isHovered(follow) ? colControlHover
                                         : colControl,
                root.pageFollow ? colGreen : colBoxOutline);
    g.text(label(root.pageFollow ? colGreen : colTextSecondary), "Follow", follow);
    root.addRegion(
        follow, [rp = &root] { rp->toggleFollowPage(); },
        root.pageFollow ? "Follow on: the page turns with the loop. Click to keep this page"
                        : "Follow off: click to let the page turn with the loop");

    const float copyLeft = follow.right + 8.0f;
    // With four bars and the link, Follow ends at 546, copyLeft is 554 and the limit is 646 - 10 =
    // 636: 82 is enough, and the button is drawn 82 wide instead of 84. With five bars only 52
    // remain and it is dropped. The test also catches a negative width.
    if (!showLink || (fillLeft - 10.0f) - copyLeft < kCopyMinWidth) return;
    const Rect copy(copyLeft, kTop, std::min(fillLeft - 10.0f, copyLeft + kCopyWidth), kBottom);
    outlinedBox(g, copy, 6.0f, root.isHovered(copy) ? colControlHover : colControl, colBoxOutline);
    g.text(label(colTextSecondary), "Copy 1-2", copy);
    root.addRegion(copy, [rp = &root] { rp->copyBarsOntoThreeFour(); },
                   "Copy bars 1-2 onto bars 3-4 exactly and show them, then edit 3-4 on their own");
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Library button and page follow

void Root::libraryButton(platform::Graphics& g, const platform::Rect& r) {
    const Kestomar& k = *plugin;
    outlinedBox(g, r, 6.0f, isHovered(r) ? colControlHover : colControl, colBorder);
    // Loading is tested first, so a reload shows amber even while the catalog still has entries.
    // The accent colour is left for a missing or an empty catalog.
    const Color dot = k.LibraryLoading()                                    ? colAmber
                      : k.catalog != nullptr && !k.catalog->entries.empty() ? colGreen
                                                                            : colAccent;
    g.fillCircle(dot, r.left + 14.0f, r.midY(), 3.5f);
    const std::string status = k.LibraryStatusText();
    // The 34 is the 26 before the text, which clears the dot, plus the 8 after it; it must match
    // the rectangle the text is drawn in.
    const std::string text = fitText(g, "km-600", 12.0f, status, r.width() - 34.0f);
    g.text(label(colText, Align::Near), text, Rect(r.left + 26.0f, r.top, r.right - 8.0f, r.bottom));
    addRegion(r, [this, r] { openSoundsMenu(r); },
              wholeTextTip(text, status, "Add your own sounds, or pick another library folder"));
}

void Root::followPlayhead() {
    const km::GridLayout grid = loopGrid(0);
    // A loop with one page resets the page even with Follow off, so barPage can't stay at 1 when a
    // two-page loop gets shorter.
    if (grid.pages < 2) {
        barPage = 0;
        return;
    }
    const int step = playheadStep();
    // A negative step leaves the page as it is. With 32 visible cells, step 31 gives page 0 and
    // step 32 gives page 1; anything further on stays at 1. The max keeps a grid without cells
    // from dividing by zero.
    if (pageFollow && step >= 0) barPage = step / std::max(1, grid.visibleCells) > 0 ? 1 : 0;
}

// ------------------------------------------------------------------------------------------------
// Tool row

// Every place in the row is fixed; the loop view gives it the band (24, 124, 966, 148).
void Root::toolRow(platform::Graphics& g, const platform::Rect&, bool hasParts) {
    Kestomar& k = *plugin;
    const km::Loop& shown = shownLoop();

    g.text(label(colTextDim, Align::Near), "STEP", kStepLabel);
    outlinedBox(g, kToolBox, 6.0f, colControl, colBoxOutline);
    for (int i = 0; i < int(std::size(kStepTools)); ++i) {
        const StepTool& tool = kStepTools[i];
        if (i == stepTool) {
            g.fillRoundRect(hasParts ? colText : colTextFaint, tool.rect, 4.0f);
        } else if (hasParts && isHovered(tool.rect)) {
            g.fillRoundRect(colControlHover, tool.rect, 4.0f);
        }
        g.text(label(i == stepTool ? colBackground
                     : hasParts    ? colTextSecondary
                                   : colTextFaint),
               tool.label, tool.rect);
        // Without parts the tools are drawn faint and get no region, so a click on them does
        // nothing.
        if (hasParts)
            addRegion(tool.rect, [this, i] { stepTool = i; }, tool.tooltip);
    }

    // At least one bar, so that the section has a button and the chosen index below can't become
    // -1.
    const int bars = std::max(1, shown.bars);
    const float fillLeft = kFillRight - kBarPitch * float(bars);
    if (hasParts && loopGrid(barPage).pages == 2) {
        drawViewSection(*this, g, fillLeft);
    } else if (const float w = fillLeft - kToolBox.right - 28.0f; w > kHintMinWidth) {
        // stepTool is clamped here because it indexes the table directly; the drawing loop above
        // only compares against it.
        const StepTool& tool = kStepTools[std::clamp(stepTool, 0, int(std::size(kStepTools)) - 1)];
        const std::string hint = fitText(g, "km-500", 12.0f, tool.hint, w);
        const Rect hintRect(kHintLeft, kTop, fillLeft - 14.0f, kBottom);
        g.text(Text("km-500", 12.0f, colTextDim, Align::Near), hint, hintRect);
        wholeTextRegion(hintRect, hint, tool.hint);
    }

    // FILL BAR: one button a bar, the chosen one lit, then the fill button of the chosen bar.
    const int chosen = fillBar >= 0 && fillBar < bars ? fillBar : bars - 1;
    g.text(label(colTextDim, Align::Near), "FILL BAR", Rect(fillLeft, kTop, fillLeft + 66.0f, kBottom));
    for (int i = 0; i < bars; ++i) {
        // The last button ends at fillLeft + 70 + 30 * (bars - 1) + 26. With fillLeft = 766 - 30 *
        // bars that is 832 for any number of bars.
        const float left = fillLeft + 70.0f + kBarPitch * float(i);
        const Rect r(left, kTop, left + 26.0f, kBottom);
        if (i == chosen)
            g.fillRoundRect(hasParts ? colText : colTextFaint, r, 5.0f);
        else
            outlinedBox(g, r, 5.0f, hasParts && isHovered(r) ? colControlHover : colControl, colBoxOutline);
        g.text(label(i == chosen ? colBackground
                     : hasParts  ? colTextSecondary
                                 : colTextFaint),
               std::to_string(i + 1), r);
        if (!hasParts) continue;
        const km::BarFill* entry = km::findBarFill(k.project, i);
        // An entry of type "none" gets no dot, just like a bar without an entry.
        if (entry != nullptr && entry->type != "none")
            g.fillEllipse(colOrange, Rect(r.right - 7.0f, 127.0f, r.right - 3.0f, 131.0f));
        std::int32_t kind = 0;
        const std::string bar = std::to_string(i + 1);
        addRegion(
            r, [this, i] { fillBar = i; },
            barFillKind(entry, kind) ? "Bar " + bar + ": " + km::fillKindName(kind) : "Put a fill into bar " + bar);
    }

    // chosen is the last bar when fillBar is out of range: with fillBar at 3 and two bars it is
    // index 1. fillBar itself isn't rewritten, so the earlier choice returns if the loop gets
    // longer again.
    const km::BarFill* entry = km::findBarFill(k.project, chosen);
    std::int32_t kind = 0;
    const bool hasKind = barFillKind(entry, kind);
    const std::string bar = std::to_string(chosen + 1);
    // A bar set to "none" and a bar without an entry are told apart here: the first reads "No
    // fill", the second "Add fill".
    const std::string text = hasKind                                     ? km::fillKindName(kind)
                             : entry != nullptr && entry->type == "none" ? "No fill"
                                                                         : "Add fill";
    // The callback captures chosen, not fillBar, so the menu opens for the bar named on screen
    // even when fillBar is out of range.
    button(
        g, kFillButton, text, [this, chosen] { openFillMenu(chosen, kFillButton); }, kSelected, hasKind, hasParts,
        hasKind ? "Change the fill of bar " + bar + ": pick a type (the same one again: another take)"
                : "A fill for bar " + bar + " (undo takes it out)");
}

}  // namespace kmui
