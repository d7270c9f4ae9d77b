/*
 * Checks the path from taps to a drum grid: analyseTaps sorts and times the taps, then
 * buildTapGrid turns their beats into step weights per pad. A take without beats is timed from its
 * clock times and the tempo, while one with transport beats keeps them, shifted by whole bars to
 * start near zero. The expected numbers rest on four beats per bar, so one step of a 16-step bar
 * is 0.25 beat. The mappings from notes and loop parts to pads, and the stability of the two
 * sorts, are tested on their own.
 */
#include "edit/tap_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/loop_parts.h"

namespace km {
namespace {

constexpr double kNoBeat = std::numeric_limits<double>::quiet_NaN();

std::vector<double> beatsOf(const std::vector<Tap>& taps) {
    std::vector<double> beats;
    for (const Tap& t : taps) beats.push_back(t.beat);
    return beats;
}

TEST(TapPads, NamesNotesAndParts) {
    EXPECT_STREQ(tapPadName(0), "Kick");
    EXPECT_STREQ(tapPadName(1), "Clap / snare");
    EXPECT_STREQ(tapPadName(2), "Hats");
    EXPECT_STREQ(tapPadName(3), "");
    EXPECT_STREQ(tapPadName(-1), "");

    // Both sides of each boundary are listed: notes up to 36 give pad 0, 37 to 41 pad 1, 42 to 127
    // pad 2, and higher ones -1. 4000000000 does not fit a signed 32-bit int, so it would turn
    // negative if converted to one.
    const struct {
        unsigned note;
        int pad;
    } notes[] = {{0, 0}, {36, 0}, {37, 1}, {38, 1}, {41, 1}, {42, 2}, {127, 2}, {128, -1}, {4000000000u, -1}};
    for (const auto& c : notes) EXPECT_EQ(tapPadOfNote(c.note), c.pad) << c.note;

    Loop loop;
    loop.tracks = {kmtest::partOf(RoleKick), kmtest::partOf(RoleSnare), kmtest::partOf(RolePercHigh)};
    EXPECT_EQ(tapPadOfParts(loop), (std::vector<int>{0, 1, 2})) << "percussion takes the free hats pad";
    // The result has one entry per track, in track order: the closed hat takes pad 2, and the
    // percussion part before it drops to -1.
    loop.tracks.push_back(kmtest::partOf(RoleClosedHat));
    EXPECT_EQ(tapPadOfParts(loop), (std::vector<int>{0, 1, -1, 2}));

    // Every percussion part of a free band takes it; crash, tom and derived roles never do.
    Loop perc;
    perc.tracks = {kmtest::partOf(RolePercLow),  kmtest::partOf(RolePercLow),    kmtest::partOf(RolePercMid),
                   kmtest::partOf(RoleCrash),    kmtest::partOf(RoleTom),        kmtest::partOf(RoleClapFill),
                   kmtest::partOf(RoleReverseHat), kmtest::partOf(RoleTambOverlay), kmtest::partOf(RoleRide)};
    EXPECT_EQ(tapPadOfParts(perc), (std::vector<int>{0, 0, 1, -1, -1, -1, -1, -1, 2}));
}

TEST(TapAnalysis, ClockTimedTakeStartsAtBeatZero) {
    std::vector<Tap> taps;
    // The times run from 10.0 to 12.5 in half seconds. At 120 BPM each is one beat, so measuring
    // from the first tap gives beats 0 to 5.
    for (int i = 0; i < 6; ++i) taps.push_back({i % 3, kNoBeat, 10.0 + 0.5 * i});
    EXPECT_EQ(beatsOf(analyseTaps(taps, 120.0, 16)), (std::vector<double>{0, 1, 2, 3, 4, 5}));
    const TapGrid grid = buildTapGrid(analyseTaps(taps, 120.0, 16), 16);
    // Beats 0..5 are steps 0, 4, 8, 12 of bar 0, then 0, 4 of bar 1.
    EXPECT_EQ(grid.tapCount, 6);
    EXPECT_FLOAT_EQ(grid.weight[0][0], 1.0f);  // the kick at beats 0 and 3: one bar
    EXPECT_FLOAT_EQ(grid.weight[0][12], 1.0f);
    EXPECT_FLOAT_EQ(grid.weight[1][4], 0.5f);  // clap/snare at beats 1 and 4: two bars
    EXPECT_FLOAT_EQ(grid.weight[1][0], 0.5f);

    // NaN is worth its own case because it compares false with both ends of a range.
    for (double tempo : {15.0, 401.0, kNoBeat, std::numeric_limits<double>::infinity()})
        EXPECT_TRUE(analyseTaps(taps, tempo, 16).empty()) << tempo;
    for (int steps : {1, 33}) EXPECT_TRUE(analyseTaps(taps, 120.0, steps).empty()) << steps;

    // A clock-timed take overwrites the beats later taps carried.
    taps[3].beat = 77.0;
    // Tap 3 was made at 11.5, which is (11.5 - 10.0) * 2 = 3 beats after the first.
    EXPECT_EQ(analyseTaps(taps, 120.0, 16)[3].beat, 3.0);
}

TEST(TapAnalysis, TransportTakeDropsTapsWithoutBeatsAndUnusableOnes) {
    // Three taps survive, at beats 8, 8.5 and 9, less the 8 of the first. Dropped are the NaN and
    // infinite beats, pad 3, beat 1e7 and time 1e9. The 8.5 tap is listed last although its time
    // lies between the other two, so the expected order depends on the sort.
    const std::vector<Tap> taps = {
        {0, 8.0, 1.0},      {1, kNoBeat, 1.1},  {2, 9.0, 1.2},  {3, 9.5, 1.3},
        {0, std::numeric_limits<double>::infinity(), 1.4}, {1, 1e7, 1.5}, {2, 9.25, 1e9},
        {1, 8.5, 0.9 + 0.2}};
    // Sorted by time, then by beat; the first beat 8 lies on a bar line of a 16-step bar.
    EXPECT_EQ(beatsOf(analyseTaps(taps, 120.0, 16)), (std::vector<double>{0.0, 0.5, 1.0}));
    EXPECT_TRUE(analyseTaps({}, 120.0, 16).empty());
}

TEST(TapAnalysis, FirstTapNearABarLineAndTheLastEightBars) {
    // 3.9 counts as the bar line at 4 (slightly negative); 3.8 stays in its bar at step 15.
    EXPECT_NEAR(analyseTaps({{0, 3.9, 0.0}}, 120.0, 16)[0].beat, -0.1, 1e-12);
    // Rounding to steps decides the bar: 3.9 / 0.25 = 15.6 rounds to 16, the next bar line, so 4
    // is subtracted; 3.8 / 0.25 = 15.2 rounds to 15 and nothing is.
    EXPECT_NEAR(analyseTaps({{0, 3.8, 0.0}}, 120.0, 16)[0].beat, 3.8, 1e-12);
    const TapGrid early = buildTapGrid(analyseTaps({{0, 3.9, 0.0}}, 120.0, 16), 16);
    EXPECT_EQ(early.weight[0][0], 1.0f);
    const TapGrid late = buildTapGrid(analyseTaps({{0, 3.8, 0.0}}, 120.0, 16), 16);
    EXPECT_EQ(late.weight[0][15], 1.0f);

    // Taps more than eight bars before the latest are not used.
    std::vector<Tap> taps;
    for (int bar = 0; bar < 12; ++bar) taps.push_back({0, 4.0 * bar, double(bar)});
    EXPECT_EQ(analyseTaps(taps, 120.0, 16).size(), 9u) << "bars 3..11: beat 12 is exactly eight bars back";

    // Of 600 taps within eight bars only the last 512 are used.
    std::vector<Tap> many;
    // The 600 taps span 5.99 seconds, or 11.98 beats, so the eight-bar limit drops none and the
    // cap of 512 acts alone. The first one kept has index 600 - 512 = 88.
    for (int i = 0; i < 600; ++i) many.push_back({i % 3, kNoBeat, i * 0.01});
    const std::vector<Tap> kept = analyseTaps(many, 120.0, 16);
    ASSERT_EQ(kept.size(), 512u);
    EXPECT_EQ(kept.front().pad, 88 % 3);
}

TEST(TapGrid, WeightsCountBarsBetweenTheFirstAndLastTappedBar) {
    const std::vector<Tap> taps = {{0, 0.0, 0}, {0, 4.0, 0}, {0, 4.1, 0}, {0, 12.0, 0}, {2, 2.0, 0}};
    const TapGrid grid = buildTapGrid(taps, 16);
    EXPECT_EQ(grid.stepsPerBar, 16);
    EXPECT_FLOAT_EQ(grid.weight[0][0], 0.75f) << "bars 0, 1, 3 of four; the repeat in bar 1 counts once";
    EXPECT_FLOAT_EQ(grid.weight[2][8], 1.0f) << "the hats pad counts its own single bar";
    EXPECT_TRUE(grid.hasTaps[0]);
    EXPECT_FALSE(grid.hasTaps[1]);
    EXPECT_TRUE(grid.hasTaps[2]);
    // The repeat at beat 4.1 (16.4 steps, rounded to 16) adds no weight but is still counted as a
    // tap.
    EXPECT_EQ(grid.tapCount, 5);

    // Negative beats fall into negative bars.
    const TapGrid negative = buildTapGrid({{1, -0.1, 0}, {1, -1.0, 0}}, 16);
    // -0.1 rounds to step 0 and -1.0 is step -4, which has to be divided with floor to reach bar
    // -1, step 12. The two bars spanned make each weight 1/2.
    EXPECT_EQ(negative.weight[1][0], 0.5f) << "bar 0";
    EXPECT_EQ(negative.weight[1][12], 0.5f) << "bar -1";

    // Empty grids and the clamp of the steps.
    const struct {
        int steps;
        int expected;
        bool used;
    } cases[] = {{1, 2, false}, {2, 2, true}, {12, 12, true}, {32, 32, true}, {33, 32, false}, {-5, 2, false}};
    // The step count is clamped to 2..32 in the grid, but the tap is entered only when the
    // requested value was already in that range.
    for (const auto& c : cases) {
        const TapGrid g = buildTapGrid({{0, 0.0, 0}}, c.steps);
        EXPECT_EQ(g.stepsPerBar, c.expected) << c.steps;
        EXPECT_EQ(g.tapCount, c.used ? 1 : 0) << c.steps;
        EXPECT_EQ(g.hasTaps[0], c.used) << c.steps;
    }
    EXPECT_EQ(buildTapGrid({}, 16).tapCount, 0);
}

TEST(TapSorts, AreStableOnEqualKeys) {
    for (int count : {5, 40, 300}) {
        std::vector<Tap> taps;
        // The pad holds the original index, so equal keys must come out with rising pads. Beats
        // take at most five values and times at most four, which forces ties in the longer lists.
        for (int i = 0; i < count; ++i) taps.push_back({i, double((i * 7) % 5), double((i * 3) % 4)});
        std::vector<Tap> byTime = taps, byBeat = taps;
        sortTapsByTime(byTime.data(), byTime.data() + byTime.size());
        sortTapsByBeat(byBeat.data(), byBeat.data() + byBeat.size());
        for (std::size_t i = 1; i < taps.size(); ++i) {
            ASSERT_TRUE(byTime[i - 1].time < byTime[i].time ||
                        (byTime[i - 1].time == byTime[i].time && byTime[i - 1].pad < byTime[i].pad));
            ASSERT_TRUE(byBeat[i - 1].beat < byBeat[i].beat ||
                        (byBeat[i - 1].beat == byBeat[i].beat && byBeat[i - 1].pad < byBeat[i].pad));
        }
    }
}

}  // namespace
}  // namespace km
