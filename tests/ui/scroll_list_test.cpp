/*
 * Checks the arithmetic of a scrolled list: its scroll limits, the rows that reach into the window
 * and the place of the scrollbar's thumb.
 */
#include "ui/scroll_list.h"

#include <gtest/gtest.h>

namespace {

using platform::Rect;

// Ten rows of 40 in a window of 100 from y 200: the list scrolls 300 at most.
constexpr kmui::ScrollList kTen{Rect(0.0f, 200.0f, 500.0f, 300.0f), 40.0f, 400.0f};

TEST(ScrollList, TheScrollStaysBetweenTheTopAndTheLastRowAtTheBottom) {
    EXPECT_FLOAT_EQ(kTen.maxScroll(), 300.0f);
    EXPECT_FLOAT_EQ(kTen.clamped(-5.0f), 0.0f);
    EXPECT_FLOAT_EQ(kTen.clamped(1000.0f), 300.0f);
    EXPECT_FLOAT_EQ(kTen.rowTop(9, kTen.maxScroll()) + 40.0f, 300.0f) << "the last row ends at the bottom";
    // Content of 80 fits the window of 100, so any scroll becomes 0.
    const kmui::ScrollList fits{Rect(0.0f, 200.0f, 500.0f, 300.0f), 40.0f, 80.0f};
    EXPECT_FALSE(fits.overflows());
    EXPECT_FLOAT_EQ(fits.clamped(50.0f), 0.0f);
}

// At scroll 40 row 0 ends exactly on the window's top, 200, and still shows; at 41 it ends at 199
// and does not.
TEST(ScrollList, ARowShowsWhileItReachesTheWindowAndNoneBeforeTheFirstShownIs) {
    const struct {
        float scroll;
        std::size_t first, last;  // the rows that show
    } cases[] = {{0.0f, 0, 2}, {40.0f, 0, 3}, {41.0f, 1, 3}, {300.0f, 7, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scroll);
        for (std::size_t i = 0; i < 10; ++i)
            EXPECT_EQ(kTen.shows(kTen.rowTop(i, c.scroll)), i >= c.first && i <= c.last) << "row " << i;
        // May be earlier than the first row that shows, but never later, or a row would be missed.
        EXPECT_LE(kTen.firstShown(c.scroll), c.first);
    }
}

TEST(ScrollList, TheThumbRunsFromTheTopToTheBottomOfTheWindow) {
    EXPECT_EQ(kTen.thumb(0.0f, 10.0f, 14.0f, 0.0f), Rect(10.0f, 200.0f, 14.0f, 225.0f));  // 100 x 100 / 400
    EXPECT_EQ(kTen.thumb(300.0f, 10.0f, 14.0f, 0.0f), Rect(10.0f, 275.0f, 14.0f, 300.0f));
    EXPECT_EQ(kTen.thumb(300.0f, 10.0f, 14.0f, 30.0f), Rect(10.0f, 270.0f, 14.0f, 300.0f)) << "no shorter than asked";
}

}  // namespace
