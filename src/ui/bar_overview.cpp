// The bar overview of a two-page loop: four small boxes with every hit of the whole loop and the
// playhead, a click on one turning the grid to its page. And what the tool row's controls do:
// page buttons, Follow, Copy 1-2, the bars 3-4 link with its page-edits menu, and the fill menu.
#include <algorithm>
#include <string>

#include "arrange/bar_fills.h"
#include "generator/bars34.h"
#include "plugin/kestomar.h"
#include "ui/palette.h"
#include "ui/root.h"

namespace kmui {

namespace {

constexpr Color kShownBox = Color::rgb(0x24242b);
constexpr float kBoxGap = 4.0f;
constexpr float kBoxInset = 3.0f;  // dots keep this far from the box's edges

// Menu texts.
constexpr const char* kOwnPageOnly = "A click changes only its own page";
constexpr const char* kClicksReach34 = "A click on 1-2 also plays in 3-4 while they follow (0.9.3)";
constexpr const char* kNoFill = "No fill in this bar";
constexpr const char* kAutomaticFill = "Automatic";

// Alpha of an overview dot: 120 for the softest hit, 255 at velocity 127.
int dotAlpha(int velocity) { return std::clamp(int(float(velocity) * 135.0f / 127.0f + 120.0f), 0, 255); }

}  // namespace

// Each bar is a box and each part a row inside it, with time running left to right. The box for a
// bar also registers the click that shows its page.
void Root::overview(platform::Graphics& g, const platform::Rect& r, const km::GridLayout& grid) {
    const Kestomar& k = *plugin;
    const km::Loop& shown = shownLoop();
    // The minimum of 1 for bars, steps and parts keeps the divisions below from dividing by zero
    // on an empty loop.
    const int bars = std::max(shown.bars, 1);
    const int perBar = std::max(shown.steps_per_bar, 1);
    const int parts = std::max(int(shown.tracks.size()), 1);
    // There is one gap fewer than bars: four bars in a width of 212 give (212 - 12) / 4 = 50 each.
    const float w = (r.width() - kBoxGap * float(bars - 1)) / float(bars);
    const float lineHeight = (r.height() - 2.0f * kBoxInset) / float(parts);

    const int playhead = playheadStep();
    // Bars 3-4 of their own (not following bars 1-2) are outlined in orange.
    const bool own34 = k.hasLoop && km::bars34Start(k.project) > 0 && k.project.bars34 == 1;
    const int pageCells = std::max(grid.visibleCells, 1);

    for (int i = 0; i < bars; ++i) {
        const float x = r.left + float(i) * (w + kBoxGap);
        const platform::Rect box(x, r.top, x + w, r.bottom);
        const int first = i * perBar;
        // A box counts as shown when its first step lies in the grid's visible cells. With 16
        // steps per bar, firstCell 32 and 32 visible cells, bars 3 and 4 (first steps 32 and 48)
        // are lit.
        const bool onPage = first >= grid.firstCell && first < grid.firstCell + grid.visibleCells;
        g.fillRoundRect(onPage ? kShownBox : isHovered(box) ? colControlHover : colControl, box, 4.0f);
        // Orange wins over the shown-page outline, so bars 3-4 stay marked as independent while
        // their page is open; the fill still tells which page is shown.
        g.strokeRoundRect(i >= 2 && own34 ? colOrange : onPage ? colTextDim : colBoxOutline, box.inset(0.5f), 4.0f, 1.0f);

        // Gives the middle of a step's slot inside the inset. In a box 50 wide with 16 steps, a
        // slot is 44 / 16 = 2.75, so the bar's first step sits 3 + 1.375 = 4.375 from the left
        // edge.
        const auto stepX = [&](int step) {
            return x + kBoxInset + (float(step - first) + 0.5f) * (w - 2.0f * kBoxInset) / float(perBar);
        };
        for (std::size_t p = 0; p < shown.tracks.size(); ++p) {
            const km::Track& part = shown.tracks[p];
            // Rows go by the part's index, so a muted part leaves its row empty and the others do
            // not shift.
            if (part.mute) continue;
            const float y = r.top + kBoxInset + (float(p) + 0.5f) * lineHeight;
            const Color colour = roleColor(part.role);
            for (const km::Note& note : part.notes) {
                if (note.step < first || note.step >= first + perBar) continue;
                const float dx = stepX(note.step);
                g.fillRect(colour.withAlpha(dotAlpha(note.vel)), platform::Rect(dx - 1.0f, y - 1.0f, dx + 1.0f, y + 1.0f));
            }
        }
        // The playhead is drawn in the one box whose steps contain it, and in none when it lies
        // outside the loop.
        if (playhead >= first && playhead < first + perBar) {
            const float px = stepX(playhead);
            g.fillRect(colAccent, platform::Rect(px - 0.75f, r.top + 1.0f, px + 0.75f, r.bottom - 1.0f));
        }

        const int page = first < pageCells ? 0 : 1;
        addRegion(box, [this, page] { showPage(page); },
                  "Bar " + std::to_string(i + 1) + ": show bars " + (page == 0 ? "1-2" : "3-4"));
    }
}

// Turning the page by hand ends Follow, so that the playhead does not turn it back.
void Root::showPage(int page) {
    barPage = page;
    pageFollow = false;
}

void Root::toggleFollowPage() {
    // The flag flips before followPlayhead runs, so that call works with the new state.
    pageFollow = !pageFollow;
    followPlayhead();
}

void Root::copyBarsOntoThreeFour() {
    plugin->CopyBars12To34();
    // Shows the page just written, which also ends Follow.
    showPage(1);
}

void Root::bars34LinkClick(bool following, const platform::Rect& anchor) {
    if (mouseMods.right)
        openPageEditsMenu(anchor);
    else
        plugin->SetBars34Follow(!following);
}

void Root::openPageEditsMenu(const platform::Rect& anchor) {
    const int pageEdits = plugin->project.page_edits;
    // The items stand in the order of the page_edits values, 0 then 1.
    pageEditsMenu.clear();
    pageEditsMenu.addItem(kOwnPageOnly, pageEdits == 0);
    pageEditsMenu.addItem(kClicksReach34, pageEdits == 1);
    openMenu(pageEditsMenu, anchor);
}

void Root::openFillMenu(int bar, const platform::Rect& anchor) {
    const km::Loop& project = plugin->project;
    fillMenu.clear();
    // Remembers which bar the menu was opened for, since the items themselves carry only a fill
    // kind.
    fillMenuBar = bar;
    // No entry means the fill is automatic, whereas an entry of type "none" means the bar is kept
    // without one; the last two items depend on that difference.
    const km::BarFill* entry = km::findBarFill(project, bar);
    for (int kind = 0; kind < km::kFillKindCount; ++kind) {
        std::string label = km::fillKindName(kind);
        // A kind that lacks something is still listed, greyed out with the reason in brackets, so
        // item positions keep matching the kind numbers.
        const std::string missing = km::fillMissingText(project, kind);
        if (!missing.empty()) label += "  (" + missing + ")";
        fillMenu.addItem(label, entry != nullptr && entry->type == km::fillKindId(kind), missing.empty());
    }
    fillMenu.addSeparator();
    fillMenu.addItem(kNoFill, entry != nullptr && entry->type == "none");
    fillMenu.addItem(kAutomaticFill, entry == nullptr);
    openMenu(fillMenu, anchor);
}

}  // namespace kmui
