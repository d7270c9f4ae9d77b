// What Ardour 7.3 sent a logging plug-in (tests/platform/lv2/ardour7), as the tests read it: each
// recording reads whole, its cycles run on where Ardour's timeline went (at its speed, through
// stops and reverse play), and its ramps put each quarter note where the tempo map says.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "support/ardour_positions.h"
#include "support/build_tree.h"

namespace {

const char* const kFolders[] = {"", "/maps", "/ramps", "/first_rolls", "/transport"};

// Every position lies where the cycles before it took Ardour's timeline (each moves speed x its
// frames), but at a roll's start or a loop range's wrap (a leap back, in sessions that loop).
TEST(ArdourRecordings, EachPositionLiesWhereTheCyclesBeforeItLeft)
{
    for (const char* folder : kFolders)
        for (const kmtest::ArdourSession& session : kmtest::readArdourSessions(KM_ARDOUR7_POSITIONS + std::string(folder))) {
            SCOPED_TRACE(session.name);
            const bool loops = session.name.find("loop") != std::string::npos;
            int leaps = 0;
            for (const auto& roll : session.rolls)
                for (std::size_t i = 1; i < roll.size(); ++i) {
                    const kmtest::ArdourCycle& before = roll[i - 1];
                    const std::int64_t there = before.frame + std::llround(before.speed * before.frames);
                    if (!roll[i].hasPosition || roll[i].frame == there) continue;
                    ++leaps;
                    EXPECT_TRUE(loops && roll[i].frame < there) << "cycle " << i << " at " << roll[i].frame << ", not " << there;
                }
            EXPECT_EQ(leaps > 0, loops) << leaps << " wraps";
        }
}

// Ardour's ramps are linear in quarter notes: each position's bar and bar beat (rounded to a tick,
// 1/1920 quarter note, and sent as a float) lie within half a tick of the frame where the map puts
// them; and the tempo it states there is the ramp's first, the ramp's last only after it ends.
TEST(ArdourRecordings, RampsPutEachQuarterNoteWhereTheirMapSays)
{
    const auto sessions = kmtest::readArdourSessions(KM_ARDOUR7_POSITIONS + std::string("/ramps"));
    ASSERT_GE(sessions.size(), 4u);
    for (const kmtest::ArdourSession& session : sessions) {
        SCOPED_TRACE(session.name);
        ASSERT_EQ(session.ramps.size(), 1u);
        const kmtest::ArdourRamp& ramp = session.ramps[0];
        double worst = 0.0;
        for (const auto& roll : session.rolls)
            for (const kmtest::ArdourCycle& c : roll) {
                if (!c.hasPosition) continue;
                const double quarter = c.bar * c.numerator + c.barBeat;
                worst = std::max(worst, std::fabs(double(c.frame) - kmtest::ardourFrameOf(session, quarter)));
                EXPECT_EQ(c.beatsPerMinute, quarter < ramp.last ? ramp.from : ramp.to) << "at quarter note " << quarter;
            }
        const double tick = session.rate * 60.0 / std::min(ramp.from, ramp.to) / 1920.0;  // at the ramp's slowest
        EXPECT_LT(worst, tick / 2.0 + 1.0) << "frames off the map's";
    }
}

}  // namespace
