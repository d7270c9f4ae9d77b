#include "platform/lv2/lv2_time.h"

#include <gtest/gtest.h>

namespace {

using platform::Lv2Position;
using platform::TimeInfo;

Lv2Position positionOf(double bpm, double beat, double beatsPerBar, double beatUnit, double speed)
{
    Lv2Position p;
    p.beatsPerMinute = bpm, p.hasTempo = true;
    p.beat = beat, p.hasBeat = true;
    p.beatsPerBar = beatsPerBar, p.hasBeatsPerBar = true;
    p.beatUnit = beatUnit, p.hasBeatUnit = true;
    p.speed = speed, p.hasSpeed = true;
    return p;
}

TEST(Lv2Position, BeatsOfTheBeatUnitBecomeQuarterNotes)
{
    const TimeInfo before{100.0, 3.0, 4, 4, true};
    Lv2Position barForm;  // no time:beat: bar and bar beat give the position
    barForm.bar = 2, barForm.hasBar = true;
    barForm.barBeat = 1.5, barForm.hasBarBeat = true;
    barForm.beatsPerBar = 3, barForm.hasBeatsPerBar = true;
    Lv2Position speedOnly;  // a host that only says it stopped
    speedOnly.speed = 0.0, speedOnly.hasSpeed = true;
    Lv2Position badUnit = positionOf(120.0, 2.0, 4.0, 0.0, 1.0);
    struct Row {
        const char* what;
        Lv2Position position;
        TimeInfo after;
    };
    const Row rows[] = {
        {"4/4", positionOf(120.0, 10.5, 4.0, 4.0, 1.0), {120.0, 10.5, 4, 4, true}},
        {"6/8 counts eighths", positionOf(180.0, 9.0, 6.0, 8.0, 1.0), {90.0, 4.5, 6, 8, true}},
        {"2/2 counts halves", positionOf(60.0, 3.0, 2.0, 2.0, 0.0), {120.0, 6.0, 2, 2, false}},
        {"bar and bar beat", barForm, {100.0, 7.5, 3, 4, true}},
        {"only the speed", speedOnly, {100.0, 3.0, 4, 4, false}},
        {"a beat unit of 0 is ignored", badUnit, {120.0, 2.0, 4, 4, true}},
        {"varispeed runs", positionOf(120.0, 2.0, 4.0, 4.0, 8.0), {120.0, 2.0, 4, 4, true}},
        {"a speed no host plays at is no transport", positionOf(120.0, 2.0, 4.0, 4.0, 1e9), {120.0, 2.0, 4, 4, false}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(platform::applyLv2Position(before, row.position), row.after) << row.what;
}

TEST(Lv2Transport, RunsOnAtItsTempoBetweenPositions)
{
    platform::Lv2Transport transport;
    EXPECT_EQ(transport.now(48000.0), TimeInfo{}) << "before the host says anything: no tempo, stopped";
    transport.receive(positionOf(120.0, 4.0, 4.0, 4.0, 1.0), 48000.0);
    transport.advance(24000);
    EXPECT_DOUBLE_EQ(transport.now(48000.0).ppqPosition, 5.0);
    Lv2Position stop;
    stop.speed = 0.0, stop.hasSpeed = true;
    transport.receive(stop, 48000.0);
    transport.advance(24000);
    EXPECT_DOUBLE_EQ(transport.now(48000.0).ppqPosition, 5.0) << "a stopped transport stays";
    EXPECT_FALSE(transport.now(48000.0).transportRunning);
}

}  // namespace
