/*
 * Checks how a GridLayout divides the width between two edges into step cells, gaps and pages. The
 * tests build layouts from literal counts and edges, then read the page fields and cell positions;
 * no state passes between them. expectPageFills is the rule they share: cell width and gaps may
 * change with the counts, but the shown cells must span from x0 to x1.
 */
#include "ui/grid_layout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The last cell of the shown page ends at the right edge whatever the gaps.
void expectPageFills(const km::GridLayout& grid) {
    // Cells are numbered through the whole loop, not from the start of the page: the second page
    // of 64 cells ends at 32 + 32 - 1 = 63.
    const int last = grid.firstCell + grid.visibleCells - 1;
    EXPECT_NEAR(grid.cellX(last) + grid.cellWidth(), grid.x1, 1e-3f);
    EXPECT_FLOAT_EQ(grid.cellX(grid.firstCell), grid.x0);
}

TEST(GridLayout, OneBarOfSixteenStepsBetweenTheLoopViewsEdges) {
    const km::GridLayout grid(16, 1, 16, 4, 376.0f, 896.0f, true, 38.0f, 0);
    EXPECT_EQ(grid.pages, 1);
    EXPECT_EQ(grid.visibleCells, 16);
    EXPECT_FLOAT_EQ(grid.cellWidth(), 28.9375f);  // (520 - 21 - 36) / 16
    // 376 + 4 * 28.9375 + three gaps of 3 + one of 7 = 507.75.
    EXPECT_FLOAT_EQ(grid.cellX(4), 507.75f);
    const float w = grid.cellWidth();
    EXPECT_FLOAT_EQ(grid.cellX(1) - grid.cellX(0) - w, 3.0f);  // inside a beat
    EXPECT_FLOAT_EQ(grid.cellX(4) - grid.cellX(3) - w, 7.0f);  // the next beat
    expectPageFills(grid);
    EXPECT_FLOAT_EQ(grid.pad(), 6.0f);
    EXPECT_FLOAT_EQ(grid.laneHeight, 26.0f);
    EXPECT_FLOAT_EQ(grid.lanePitch, 30.0f);
    EXPECT_EQ(grid.lanes, 1);
}

TEST(GridLayout, FourBarsSplitIntoTwoPagesOfTwoBars) {
    struct Case {
        int page;
        int firstCell;
    };
    // Pages out of range are clamped: 5 shows the last page, from cell 32, and -3 the first.
    for (const Case c : {Case{0, 0}, Case{1, 32}, Case{5, 32}, Case{-3, 0}}) {
        const km::GridLayout grid(64, 4, 16, 4, 376.0f, 896.0f, true, 38.0f, c.page);
        EXPECT_EQ(grid.pages, 2);
        EXPECT_EQ(grid.visibleCells, 32);
        EXPECT_EQ(grid.firstCell, c.firstCell) << "page " << c.page;
        expectPageFills(grid);
        // The second bar of the page starts 4 further than a beat would.
        const int barStart = c.firstCell + 16;
        EXPECT_FLOAT_EQ(grid.cellX(barStart) - grid.cellX(barStart - 1) - grid.cellWidth(), 7.0f + 4.0f);
    }
}

TEST(GridLayout, SongModeShowsAllCellsWithNarrowerGaps) {
    // Asks for page 1, but with paging off there is one page, so the first cell stays 0.
    const km::GridLayout song(64, 4, 16, 4, 376.0f, 896.0f, false, 38.0f, 1);
    EXPECT_EQ(song.pages, 1);
    EXPECT_EQ(song.visibleCells, 64);
    EXPECT_EQ(song.firstCell, 0);
    EXPECT_FLOAT_EQ(song.cellX(1) - song.cellX(0) - song.cellWidth(), 2.0f);
    expectPageFills(song);

    // Above 80 cells: gaps of 1 in a beat and 4 between beats.
    const km::GridLayout dense(96, 4, 24, 6, 376.0f, 896.0f, false, 38.0f, 0);
    // Subtracting positions in the hundreds leaves rounding errors far above what EXPECT_FLOAT_EQ
    // allows near 1, hence the tolerance.
    EXPECT_NEAR(dense.cellX(1) - dense.cellX(0) - dense.cellWidth(), 1.0f, 1e-4f);
    EXPECT_NEAR(dense.cellX(6) - dense.cellX(5) - dense.cellWidth(), 4.0f, 1e-4f);
    expectPageFills(dense);
}

TEST(GridLayout, LoopsThatAreNeverHalvedAndCountsBelowOne) {
    struct Case {
        const char* what;
        int cells, bars, perBar, perGroup;
        int pages, visible;
    };
    // Page 1 is asked for each time and must fall back to cell 0. The 60 cells stay whole because
    // 4 bars of 16 would be 64.
    const Case cases[] = {
        {"three bars", 48, 3, 16, 4, 1, 48},
        {"two bars", 32, 2, 16, 4, 1, 32},
        {"cells not bars x steps", 60, 4, 16, 4, 1, 60},
        {"no cells", 0, 0, 0, 0, 1, 1},
        {"negative counts", -4, -1, -16, -2, 1, 1},
    };
    for (const Case& c : cases) {
        const km::GridLayout grid(c.cells, c.bars, c.perBar, c.perGroup, 376.0f, 896.0f, true, 38.0f, 1);
        EXPECT_EQ(grid.pages, c.pages) << c.what;
        EXPECT_EQ(grid.visibleCells, c.visible) << c.what;
        EXPECT_EQ(grid.firstCell, 0) << c.what;
        EXPECT_TRUE(std::isfinite(grid.cellWidth())) << c.what;
        expectPageFills(grid);
    }
    // A single cell has no gaps, so it takes the full 896 - 376 = 520.
    const km::GridLayout one(0, 0, 0, 0, 376.0f, 896.0f, true, 38.0f, 0);
    EXPECT_FLOAT_EQ(one.cellWidth(), 520.0f);
}

}  // namespace
