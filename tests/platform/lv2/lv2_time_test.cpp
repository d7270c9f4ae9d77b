#include "platform/lv2/lv2_time.h"

#include <cmath>

#include <gtest/gtest.h>

#include "support/ardour_positions.h"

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
        {"varispeed runs at its speed", positionOf(120.0, 2.0, 4.0, 4.0, 8.0), {120.0, 2.0, 4, 4, true, false, 8.0}},
        {"a speed no host plays at is no transport", positionOf(120.0, 2.0, 4.0, 4.0, 1e9), {120.0, 2.0, 4, 4, false}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(platform::applyLv2Position(before, row.position), row.after) << row.what;
}

// Ardour 7's count in 9/8: eighth 4 of bar 2 and a quarter tick count of 480 (a sixteenth), its
// tempo in the tempo's own note value.
TEST(Lv2Position, ArdoursCountReadsItsFractionInQuarterNotes)
{
    Lv2Position p;
    p.bar = 1, p.hasBar = true;
    p.barBeat = 3.25, p.hasBarBeat = true;
    p.beatsPerBar = 9, p.hasBeatsPerBar = true;
    p.beatUnit = 8, p.hasBeatUnit = true;
    p.beatsPerMinute = 256, p.hasTempo = true;
    const TimeInfo before{100.0, 0.0, 4, 4, true};
    EXPECT_EQ(platform::applyLv2Position(before, p, platform::kQuarterTempoEighths), (TimeInfo{128.0, 6.25, 9, 8, true}));
    EXPECT_EQ(platform::applyLv2Position(before, p, platform::kQuarterTempoQuarters), (TimeInfo{256.0, 6.25, 9, 8, true}));
    EXPECT_EQ(platform::applyLv2Position(before, p), (TimeInfo{128.0, 6.125, 9, 8, true})) << "LV2's reading";
    p.barBeat = 3.75;  // more than a quarter note into an eighth: no quarter-note reading sends it
    EXPECT_EQ(platform::applyLv2Position(before, p, platform::kQuarterTempoEighths).ppqPosition, 0.0);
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

namespace {

// Ardour's position at the start of `cycle` of `session` as the wrapper reads it.
Lv2Position ardourPosition(const kmtest::ArdourSession& session, const kmtest::ArdourCycle& cycle)
{
    Lv2Position p;
    p.frame = double(cycle.frame), p.hasFrame = true;
    p.speed = 1.0, p.hasSpeed = true;
    p.bar = cycle.bar, p.hasBar = true;
    p.barBeat = cycle.barBeat, p.hasBarBeat = true;
    p.beatUnit = session.denominator, p.hasBeatUnit = true;
    p.beatsPerBar = session.numerator, p.hasBeatsPerBar = true;
    p.beatsPerMinute = session.beatsPerMinute, p.hasTempo = true;
    return p;
}

}  // namespace

// What Ardour 7.3 sent in meters of quarters and of eighths, its tempo in quarters, eighths or
// halves (128 quarter notes a minute in every session), rolled from the start and then from frame
// 100000: the transport learns how Ardour counts a beat within the first eighth (its first leap
// or, when the tempo is not in quarters, its first cycles) and from there on every cycle starts
// where Ardour's quarter notes put it, within Ardour's rounding, at 128 quarter notes a minute. A
// reading of the beat unit's beats alone (LV2's) is off by up to a quarter note in the meters of
// eighths and by a factor of two in tempo.
TEST(Lv2Transport, ReadsArdoursPositionsInEveryMeterAndTempoNote)
{
    for (const kmtest::ArdourSession& session : kmtest::readArdourSessions(KM_ARDOUR7_POSITIONS)) {
        SCOPED_TRACE(session.name);
        platform::Lv2Transport transport;
        const double perFrame = 128.0 / 60.0 / session.rate;
        double worst = 0.0, worstTempo = 0.0;
        int recounts = 0;
        for (std::size_t roll = 0; roll < session.rolls.size(); ++roll) {
            for (const kmtest::ArdourCycle& cycle : session.rolls[roll]) {
                if (cycle.hasPosition)
                    transport.receive(ardourPosition(session, cycle), session.rate);
                const TimeInfo now = transport.now(session.rate);
                recounts += now.recounted ? 1 : 0;
                ASSERT_TRUE(now.transportRunning);
                const double truth = double(cycle.frame) * perFrame;
                // Learnt by the second eighth of the first roll.
                if (roll > 0 || truth >= 0.5 + 1e-3) {
                    worst = std::max(worst, std::fabs(now.ppqPosition - truth));
                    worstTempo = std::max(worstTempo, std::fabs(now.tempo - 128.0));
                }
                transport.advance(session.cycle);
            }
            Lv2Position stop;
            stop.speed = 0.0, stop.hasSpeed = true;
            transport.receive(stop, session.rate);
        }
        EXPECT_LT(worst, 1.0 / 1920.0) << "quarter notes off Ardour's timeline";
        EXPECT_LT(worstTempo, 1e-9);
        EXPECT_LE(recounts, 1) << "read anew once, if at all";
    }
}

// A host that counts as LV2 defines (tempo and bar beat in beats of the beat unit), with or
// without its frames, in meters of eighths and of halves, rolled from a bar's middle at 120 of
// its beats a minute: every cycle starts where its beats put it, and its reading stays LV2's.
TEST(Lv2Transport, AHostThatCountsInBeatsOfTheBeatUnitIsReadSo)
{
    struct Meter {
        int numerator, denominator;
    };
    const Meter meters[] = {{6, 8}, {9, 8}, {12, 8}, {4, 4}, {2, 2}, {3, 16}};
    constexpr double kRate = 48000.0, kBpm = 120.0;
    for (const Meter meter : meters)
        for (const int cycle : {64, 512})
            for (const bool frames : {true, false}) {
                SCOPED_TRACE(testing::Message() << meter.numerator << "/" << meter.denominator << ", cycles of " << cycle
                                                << (frames ? ", with frames" : ""));
                platform::Lv2Transport transport;
                const double unit = 4.0 / meter.denominator, perFrame = kBpm / 60.0 / kRate;  // beats of the unit
                double worst = 0.0;
                for (std::int64_t frame = 0; frame < 200000; frame += cycle) {
                    const double beats = 1.3 * meter.numerator + double(frame) * perFrame;
                    Lv2Position p;
                    p.bar = std::floor(beats / meter.numerator), p.hasBar = true;
                    p.barBeat = beats - p.bar * meter.numerator, p.hasBarBeat = true;
                    p.beatUnit = meter.denominator, p.hasBeatUnit = true;
                    p.beatsPerBar = meter.numerator, p.hasBeatsPerBar = true;
                    p.beatsPerMinute = kBpm, p.hasTempo = true;
                    p.speed = 1.0, p.hasSpeed = true;
                    p.frame = double(frame), p.hasFrame = frames;
                    transport.receive(p, kRate);
                    const TimeInfo now = transport.now(kRate);
                    worst = std::max(worst, std::fabs(now.ppqPosition - beats * unit));
                    EXPECT_DOUBLE_EQ(now.tempo, kBpm * unit);
                    transport.advance(cycle);
                }
                EXPECT_LT(worst, 1e-9);
                EXPECT_EQ(transport.reading(), platform::kBeatUnit);
            }
}

// A host whose positions leap while its frames run on (as they say in time:frame) cannot be
// reconciled with them: the transport plays on by its own count, and follows the host again
// where its positions agree with the count, or once they have agreed among themselves for a
// bar. A leap without frames running on is the host's jump.
TEST(Lv2Transport, PositionsThatLeapWhileTheFramesRunOnArePlayedOnByTheCount)
{
    constexpr double kRate = 48000.0, kBpm = 120.0, kPerFrame = kBpm / 60.0 / kRate;
    constexpr int kCycle = 512;
    const auto at = [](double beats, double frame) {
        Lv2Position p;
        p.beat = beats, p.hasBeat = true;
        p.beatUnit = 4, p.hasBeatUnit = true;
        p.beatsPerBar = 4, p.hasBeatsPerBar = true;
        p.beatsPerMinute = kBpm, p.hasTempo = true;
        p.speed = 1.0, p.hasSpeed = true;
        p.frame = frame, p.hasFrame = true;
        return p;
    };
    platform::Lv2Transport transport;
    double frame = 0.0;
    // The host's beat at `frame`, `off` beats beside its truth; the transport's place after it.
    const auto cycle = [&](double off, double hostFrame) {
        transport.receive(at(hostFrame * kPerFrame + off, hostFrame), kRate);
        const double place = transport.now(kRate).ppqPosition;
        transport.advance(kCycle);
        frame = hostFrame + kCycle;
        return place;
    };
    for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(cycle(0.0, frame), frame * kPerFrame);
    // A quarter note ahead for twenty cycles (less than a bar): the count plays on.
    for (int i = 0; i < 20; ++i) EXPECT_NEAR(cycle(1.0, frame), frame * kPerFrame, 1e-9) << "cycle " << i;
    EXPECT_NEAR(cycle(0.0, frame), frame * kPerFrame, 1e-9) << "agreeing again";
    // Ahead for good: followed once the positions have agreed among themselves for a bar (4 beats).
    double followed = -1.0;
    const double leapt = frame * kPerFrame;
    for (int i = 0; i < 400 && followed < 0.0; ++i) {
        const double truth = frame * kPerFrame;
        if (std::fabs(cycle(1.0, frame) - (truth + 1.0)) < 1e-9) followed = truth - leapt;
    }
    EXPECT_NEAR(followed, 4.0, 0.05) << "beats after the leap";
    // A jump: the frames jump with the position.
    EXPECT_DOUBLE_EQ(cycle(0.0, 96000.0), 96000.0 * kPerFrame);
    EXPECT_DOUBLE_EQ(cycle(0.0, frame), frame * kPerFrame);
}
