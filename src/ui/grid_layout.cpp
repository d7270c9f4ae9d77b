/*
 * Divides the width between two x edges into equal cells, with gaps that depend on how many cells
 * the page shows. The constructor settles the page; cellWidth and cellX then count the same gaps,
 * so a change to one needs the other, or the last cell no longer ends at the right edge.
 */
#include "ui/grid_layout.h"

#include <algorithm>

namespace km {

namespace {

constexpr float kBarGap = 4.0f;  // extra space before the first cell of each further bar on a page

}  // namespace

GridLayout::GridLayout(std::int32_t cellCount, std::int32_t barCount, std::int32_t perBar, std::int32_t perGroup,
                       float left, float right, bool halvingAllowed, float height, std::int32_t page)
    : x0(left),
      x1(right),
      cells(std::max(cellCount, 1)),
      bars(std::max(barCount, 1)),
      cellsPerBar(std::max(perBar, 1)),
      cellsPerGroup(std::max(perGroup, 1)),
      laneHeight(height - 12.0f),
      lanePitch(height - 12.0f + 4.0f),
      rowHeight(height) {
    // 4 bars of 16 cells make 64 cells, so two pages of 32, and page 1 starts at cell 32. A loop
    // whose cells don't fill its bars exactly stays on one page.
    const bool halved = halvingAllowed && bars >= 4 && bars % 2 == 0 && cells == cellsPerBar * bars;
    pages = halved ? 2 : 1;
    visibleCells = halved ? cells / 2 : cells;
    firstCell = std::clamp(page, 0, pages - 1) * visibleCells;
}

std::int32_t GridLayout::cellGap() const { return visibleCells >= 81 ? 1 : visibleCells >= 41 ? 2 : 3; }

std::int32_t GridLayout::groupGap() const { return visibleCells >= 81 ? 4 : 7; }

float GridLayout::cellWidth() const {
    const std::int32_t visible = std::max(visibleCells, 1);
    const std::int32_t groups = (visible + cellsPerGroup - 1) / cellsPerGroup;
    const std::int32_t barsOnPage = bars / pages;
    const std::int32_t barGaps = barsOnPage >= 2 ? barsOnPage - 1 : 0;
    // 32 cells in groups of 4 over two bars leave 7 * 7 + 4 + 24 * 3 = 125 for gaps.
    const float gaps = float((groups - 1) * groupGap()) + kBarGap * float(barGaps) + float((visible - groups) * cellGap());
    return ((x1 - x0) - gaps) / float(visible);
}

float GridLayout::cellX(std::int32_t cell) const {
    const std::int32_t a = cell - firstCell;
    const std::int32_t group = a / cellsPerGroup;
    const std::int32_t bar = a / cellsPerBar;
    return x0 + float(a) * cellWidth() + float((a - group) * cellGap()) + float(group * groupGap()) +
           float(bar) * kBarGap;
}

}  // namespace km
