/*
 * Checks a transport described as a starting state and a list of changes at rising frames. at()
 * works out the time info for any frame from that list, and nextChangeAfter() tells where the next
 * change lies. Changes have to be added in order, since one at or before the last is refused.
 */
#include "platform/host/transport_script.h"

#include <gtest/gtest.h>

namespace {

using platform::TimeInfo;
using platform::TransportScript;

// 120 quarter notes a minute at 48 kHz: 24000 frames a quarter note.
constexpr double kScriptRate = 48000.0;
constexpr std::int64_t kQuarter = 24000;

TEST(TransportScript, StopsJumpsAndTempoChangesGiveTheTransportAtEveryFrame)
{
    TransportScript script({120.0, 0.0, 4, 4, true}, kScriptRate);
    ASSERT_TRUE(script.stopAt(2 * kQuarter));
    ASSERT_TRUE(script.startAt(3 * kQuarter));
    ASSERT_TRUE(script.jumpAt(4 * kQuarter, 16.0));
    ASSERT_TRUE(script.tempoAt(5 * kQuarter, 60.0));
    ASSERT_TRUE(script.meterAt(6 * kQuarter, 3, 4));
    struct Row {
        std::int64_t frame;
        double ppq;
        bool running;
        double tempo;
        int numerator;
    };
    // From the jump to 16 at the fourth quarter, one quarter at 120 gives 17; the next 24000
    // frames at 60 add only 0.5. A frame before 0 gets the starting state.
    const Row rows[] = {
        {0, 0.0, true, 120.0, 4},
        {kQuarter / 2, 0.5, true, 120.0, 4},
        {2 * kQuarter, 2.0, false, 120.0, 4},       // stopped where it was
        {2 * kQuarter + 1000, 2.0, false, 120.0, 4},
        {3 * kQuarter, 2.0, true, 120.0, 4},        // runs on from there
        {3 * kQuarter + kQuarter / 2, 2.5, true, 120.0, 4},
        {4 * kQuarter, 16.0, true, 120.0, 4},       // jumped
        {5 * kQuarter, 17.0, true, 60.0, 4},
        {5 * kQuarter + kQuarter, 17.5, true, 60.0, 3},  // half as fast
        {-100, 0.0, true, 120.0, 4},
    };
    for (const Row& row : rows) {
        const TimeInfo t = script.at(row.frame);
        EXPECT_DOUBLE_EQ(t.ppqPosition, row.ppq) << "frame " << row.frame;
        EXPECT_EQ(t.transportRunning, row.running) << "frame " << row.frame;
        EXPECT_EQ(t.tempo, row.tempo) << "frame " << row.frame;
        EXPECT_EQ(t.numerator, row.numerator) << "frame " << row.frame;
    }
    EXPECT_EQ(script.nextChangeAfter(0), 2 * kQuarter);
    // A change at the asked frame itself doesn't count, and -1 means none follows.
    EXPECT_EQ(script.nextChangeAfter(2 * kQuarter), 3 * kQuarter);
    EXPECT_EQ(script.nextChangeAfter(6 * kQuarter), -1);
}

TEST(TransportScript, ChangesOutOfOrderOrWithoutMeaningAreRefused)
{
    TransportScript script({120.0, 0.0, 4, 4, true}, kScriptRate);
    ASSERT_TRUE(script.stopAt(1000));
    EXPECT_FALSE(script.startAt(1000)) << "two changes at one frame";
    EXPECT_FALSE(script.jumpAt(500, 3.0)) << "before the last change";
    EXPECT_FALSE(script.tempoAt(2000, 0.0));
    EXPECT_FALSE(script.meterAt(2000, 0, 4));
    // The starting state counts as the first change and the stop as the second; refused calls add
    // nothing.
    EXPECT_EQ(script.changes().size(), 2u);
}

}  // namespace
