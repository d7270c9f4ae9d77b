#include "platform/lv2/lv2_time.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lv2/atom/forge.h>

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
        {"varispeed runs at its speed", positionOf(120.0, 2.0, 4.0, 4.0, 8.0), {120.0, 2.0, 4, 4, true, 8.0}},
        {"a speed no host plays at is no transport", positionOf(120.0, 2.0, 4.0, 4.0, 1e9), {120.0, 2.0, 4, 4, false}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(platform::applyLv2Position(before, row.position), row.after) << row.what;
}

// Eighth 4 of bar 2 in 9/8 and a sixteenth on (Ardour 7's quarter tick count of 480), the tempo
// 256 in some note value.
Lv2Position eighthFourOfBarTwoInNineEight()
{
    Lv2Position p;
    p.bar = 1, p.hasBar = true;
    p.barBeat = 3.25, p.hasBarBeat = true;
    p.beatsPerBar = 9, p.hasBeatsPerBar = true;
    p.beatUnit = 8, p.hasBeatUnit = true;
    p.beatsPerMinute = 256, p.hasTempo = true;
    return p;
}

// Ardour 7's count in 9/8, its tempo in the tempo's own note value.
TEST(Lv2Position, ArdoursCountReadsItsFractionInQuarterNotes)
{
    Lv2Position p = eighthFourOfBarTwoInNineEight();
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

// What Ardour 7.3 sent in meters of quarters, eighths and halves, its tempo in quarters, eighths or
// halves (128 quarter notes a minute in every session), rolled from the start and then from frame
// 100000: the transport learns how Ardour counts a beat within the first eighth (its first leap
// or, when the tempo is not in quarters, its first cycles; in 2/2 the first half note, where its
// fraction runs on into the next half note and its bar lines fall on odd quarter notes, a place
// its positions share with the quarter note before) and from there on every cycle starts
// where Ardour's quarter notes put it, within Ardour's rounding, at 128 quarter notes a minute. A
// reading of the beat unit's beats alone (LV2's) is off by up to a quarter note in the meters of
// eighths and by a factor of two in tempo.
TEST(Lv2Transport, ReadsArdoursPositionsInEveryMeterAndTempoNote)
{
    for (const kmtest::ArdourSession& session : kmtest::readArdourSessions(KM_ARDOUR7_POSITIONS))
      for (const bool frames : {true, false}) {
        SCOPED_TRACE(session.name + (frames ? ", with frames" : ", without"));
        platform::Lv2Transport transport;
        const double perFrame = 128.0 / 60.0 / session.rate;
        // Without frames a reading takes a second agreement: the cycle after the third beat of the meter begins.
        // In meters of halves Ardour's count fits LV2's at twice the tempo until its first half note ends.
        const double beat = 4.0 / session.denominator;
        const double learnt = frames ? (beat > 1.0 ? beat + session.cycle * perFrame : 0.5) : 2.0 * beat + session.cycle * perFrame;
        double worst = 0.0, worstTempo = 0.0;
        int recounts = 0;
        platform::Lv2Reading reading = transport.reading();
        for (std::size_t roll = 0; roll < session.rolls.size(); ++roll) {
            for (const kmtest::ArdourCycle& cycle : session.rolls[roll]) {
                if (cycle.hasPosition) {
                    Lv2Position p = ardourPosition(session, cycle);
                    p.hasFrame = frames;
                    transport.receive(p, session.rate);
                }
                const TimeInfo now = transport.now(session.rate);
                recounts += transport.reading() == reading ? 0 : 1;
                reading = transport.reading();
                ASSERT_TRUE(now.transportRunning);
                // A pass a roll: a count read anew is no jump. Without frames, the one position a
                // reading first fits is followed as the host's jump.
                ASSERT_GE(now.pass, roll + 1);
                ASSERT_LE(now.pass, roll + 1 + (frames ? 0 : recounts + 1));
                const double truth = double(cycle.frame) * perFrame;
                // Learnt by the second beat of the first roll (the second eighth in meters of eighths).
                if (roll > 0 || truth >= learnt + 1e-3) {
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
        // Read anew once, if at all; twice where the tempo is in a rarer note, first taken inside the
        // first beat for quarters or the meter's note.
        EXPECT_LE(recounts, 2);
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
// bar (of the meter: three quarter notes in 6/8). A leap without frames running on is the host's jump.
TEST(Lv2Transport, PositionsThatLeapWhileTheFramesRunOnArePlayedOnByTheCount)
{
    constexpr double kRate = 48000.0, kBpm = 120.0, kPerFrame = kBpm / 60.0 / kRate;  // beats of the unit
    constexpr int kCycle = 512;
    for (const int denominator : {4, 8}) {
        const int numerator = denominator == 4 ? 4 : 6;
        SCOPED_TRACE(testing::Message() << numerator << "/" << denominator);
        const double unit = 4.0 / denominator;
        const auto at = [&](double beats, double frame) {
            Lv2Position p;
            p.beat = beats, p.hasBeat = true;
            p.beatUnit = denominator, p.hasBeatUnit = true;
            p.beatsPerBar = numerator, p.hasBeatsPerBar = true;
            p.beatsPerMinute = kBpm, p.hasTempo = true;
            p.speed = 1.0, p.hasSpeed = true;
            p.frame = frame, p.hasFrame = true;
            return p;
        };
        platform::Lv2Transport transport;
        double frame = 0.0;
        // The host's beat at `frame`, `off` beats beside its truth; the transport's place (in beats) after it.
        const auto cycle = [&](double off, double hostFrame) {
            transport.receive(at(hostFrame * kPerFrame + off, hostFrame), kRate);
            const double place = transport.now(kRate).ppqPosition / unit;
            transport.advance(kCycle);
            frame = hostFrame + kCycle;
            return place;
        };
        for (int i = 0; i < 10; ++i) EXPECT_NEAR(cycle(0.0, frame), frame * kPerFrame, 1e-9);
        // A beat ahead for twenty cycles (less than a bar): the count plays on.
        for (int i = 0; i < 20; ++i) EXPECT_NEAR(cycle(1.0, frame), frame * kPerFrame, 1e-9) << "cycle " << i;
        EXPECT_NEAR(cycle(0.0, frame), frame * kPerFrame, 1e-9) << "agreeing again";
        // Ahead for good: followed once the positions have agreed among themselves for a bar.
        double followed = -1.0;
        const double leapt = frame * kPerFrame;
        for (int i = 0; i < 400 && followed < 0.0; ++i) {
            const double truth = frame * kPerFrame;
            if (std::fabs(cycle(1.0, frame) - (truth + 1.0)) < 1e-9) followed = (truth - leapt) * unit;
        }
        EXPECT_NEAR(followed, 4.0 * numerator / denominator, 0.05) << "quarter notes after the leap";
        EXPECT_EQ(transport.reading(), platform::kBeatUnit);
        // A jump: the frames jump with the position.
        EXPECT_NEAR(cycle(0.0, 96000.0), 96000.0 * kPerFrame, 1e-9);
        EXPECT_NEAR(cycle(0.0, frame), frame * kPerFrame, 1e-9);
    }
}

namespace {

using platform::Lv2Reading;

// A host's time:Position at `quarters` quarter notes into its timeline, counted as `count` says
// (its fraction rounded to Ardour's tick when in quarter notes), at `tempo` quarter notes a minute.
Lv2Position hostPosition(int numerator, int denominator, Lv2Reading count, double tempo, double quarters)
{
    const double unit = 4.0 / denominator;
    Lv2Position p;
    double whole = std::floor(quarters / unit + 1e-9), fraction = 0.0;
    if (count.fraction == platform::kUnitFraction) {
        fraction = quarters / unit - whole;
    } else {
        fraction = std::round((quarters - whole * unit) * 1920.0) / 1920.0;
        if (fraction >= unit) whole += 1.0, fraction = 0.0;
    }
    p.bar = std::floor(whole / numerator), p.hasBar = true;
    p.barBeat = float(whole - p.bar * numerator + fraction), p.hasBarBeat = true;
    p.beatUnit = denominator, p.hasBeatUnit = true;
    p.beatsPerBar = numerator, p.hasBeatsPerBar = true;
    p.beatsPerMinute = tempo * (count.tempoNote == 0 ? denominator : count.tempoNote) / 4.0, p.hasTempo = true;
    p.speed = 1.0, p.hasSpeed = true;
    return p;
}

// A cycle's position in a recording of Ardour's, as the wrapper reads it.
Lv2Position recorded(const kmtest::ArdourCycle& c)
{
    Lv2Position p = positionOf(c.beatsPerMinute, 0.0, c.numerator, c.denominator, c.speed);
    p.hasBeat = false;
    p.bar = c.bar, p.hasBar = true;
    p.barBeat = c.barBeat, p.hasBarBeat = true;
    p.frame = double(c.frame), p.hasFrame = true;
    return p;
}

// Plays a recording of Ardour's through a transport; `seen` gets each cycle that carried a
// position, the count before it and the transport after it.
template <typename Seen>
void replay(const kmtest::ArdourSession& s, Seen seen)
{
    platform::Lv2Transport t;
    for (const auto& roll : s.rolls)
        for (const kmtest::ArdourCycle& c : roll) {
            if (c.hasPosition) {
                const TimeInfo count = t.now(s.rate);
                t.receive(recorded(c), s.rate);
                seen(c, count, t.now(s.rate));
            }
            t.advance(c.frames);
        }
}

}  // namespace

// time:frame and every other field as a host's atom carries them, through the reader the wrapper
// uses: numbers of each type a host may send.
TEST(Lv2Position, ReadsEveryFieldOfAHostsAtomFrameToo)
{
    std::vector<std::string> uris;
    LV2_URID_Map map{&uris, [](LV2_URID_Map_Handle handle, const char* uri) {
                         auto& known = *static_cast<std::vector<std::string>*>(handle);
                         const auto it = std::find(known.begin(), known.end(), uri);
                         if (it != known.end()) return LV2_URID(it - known.begin() + 1);
                         known.emplace_back(uri);
                         return LV2_URID(known.size());
                     }};
    platform::Lv2Urids urids;
    urids.map(map);
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &map);
    std::vector<std::uint8_t> bytes(512);
    lv2_atom_forge_set_buffer(&forge, bytes.data(), bytes.size());
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object(&forge, &frame, 0, urids.timePosition);
    lv2_atom_forge_key(&forge, urids.timeFrame), lv2_atom_forge_long(&forge, 9876543210LL);
    lv2_atom_forge_key(&forge, urids.timeSpeed), lv2_atom_forge_float(&forge, 0.5f);
    lv2_atom_forge_key(&forge, urids.timeBar), lv2_atom_forge_long(&forge, 7);
    lv2_atom_forge_key(&forge, urids.timeBarBeat), lv2_atom_forge_float(&forge, 2.5f);
    lv2_atom_forge_key(&forge, urids.timeBeat), lv2_atom_forge_double(&forge, 30.5);
    lv2_atom_forge_key(&forge, urids.timeBeatUnit), lv2_atom_forge_int(&forge, 8);
    lv2_atom_forge_key(&forge, urids.timeBeatsPerBar), lv2_atom_forge_float(&forge, 6.0f);
    lv2_atom_forge_key(&forge, urids.timeBeatsPerMinute), lv2_atom_forge_float(&forge, 140.0f);
    lv2_atom_forge_pop(&forge, &frame);
    Lv2Position p;
    ASSERT_TRUE(platform::readLv2Position(reinterpret_cast<const LV2_Atom_Object*>(bytes.data()), urids, p));
    EXPECT_TRUE(p.hasFrame && p.hasSpeed && p.hasBar && p.hasBarBeat && p.hasBeat && p.hasBeatUnit && p.hasBeatsPerBar && p.hasTempo);
    EXPECT_EQ(p.frame, 9876543210.0);
    EXPECT_EQ(p.speed, 0.5);
    EXPECT_EQ(p.bar, 7.0);
    EXPECT_EQ(p.barBeat, 2.5);
    EXPECT_EQ(p.beat, 30.5);
    EXPECT_EQ(p.beatUnit, 8.0);
    EXPECT_EQ(p.beatsPerBar, 6.0);
    EXPECT_EQ(p.beatsPerMinute, 140.0);
}

// Eighth 4 of bar 2 in 9/8 and a sixteenth on, the tempo 256 in some note value: each choice of
// fraction and tempo note reads it apart.
TEST(Lv2Position, EachFractionWithEachTempoNoteReadsItsOwnWay)
{
    const Lv2Position p = eighthFourOfBarTwoInNineEight();
    struct Row {
        const char* what;
        Lv2Reading reading;
        double tempo, quarters;
    };
    const Row rows[] = {{"LV2's", platform::kBeatUnit, 128.0, 6.125},
                        {"Ardour's, quarters", platform::kQuarterTempoQuarters, 256.0, 6.25},
                        {"Ardour's, eighths", platform::kQuarterTempoEighths, 128.0, 6.25},
                        {"Ardour's, halves", platform::kQuarterTempoHalves, 512.0, 6.25},
                        {"Ardour's, sixteenths", platform::kQuarterTempoSixteenths, 64.0, 6.25},
                        {"Ardour's, wholes", platform::kQuarterTempoWholes, 1024.0, 6.25},
                        {"Ardour's fraction, the meter's note", {platform::kQuarterFraction, 0}, 128.0, 6.25},
                        {"LV2's fraction, quarters (a JACK master)", {platform::kUnitFraction, 4}, 256.0, 6.125},
                        {"LV2's fraction, sixteenths", {platform::kUnitFraction, 16}, 64.0, 6.125},
                        {"LV2's fraction, wholes", {platform::kUnitFraction, 1}, 1024.0, 6.125}};
    const TimeInfo before{100.0, 0.0, 4, 4, true};
    for (const Row& row : rows)
        EXPECT_EQ(platform::applyLv2Position(before, p, row.reading), (TimeInfo{row.tempo, row.quarters, 9, 8, true})) << row.what;
}

// Hosts counting every way there is (the fraction in beats of the unit or Ardour's quarter notes,
// the tempo in any note value), in meters of quarters, eighths and halves, rolled from the start
// at 128 quarter notes a minute with a position every cycle, with time:frame and without: from a
// bar and a beat of the meter on, every cycle starts where the host's quarter notes put it, at
// 128 quarter notes a minute (without frames in meters of halves, from the third bar). In meters
// of halves Ardour's fraction runs on into the next half note, and the place it means is the one
// the transport's count is nearest.
TEST(Lv2Transport, LearnsEveryFractionWithEveryTempoNote)
{
    struct Meter {
        int numerator, denominator;
    };
    const Meter meters[] = {{4, 4}, {3, 4}, {6, 8}, {9, 8}, {2, 2}, {3, 2}};
    constexpr double kRate = 48000.0, kTempo = 128.0, kPerFrame = kTempo / 60.0 / kRate;
    constexpr int kCycle = 512;
    for (const Meter meter : meters)
        for (const platform::Lv2Fraction fraction : {platform::kUnitFraction, platform::kQuarterFraction})
            for (const int note : {0, 4, 8, 2, 16, 1})
                for (const bool frames : {true, false}) {
                    const Lv2Reading count{fraction, note};
                    SCOPED_TRACE(testing::Message() << meter.numerator << "/" << meter.denominator << ", fraction "
                                                    << (fraction == platform::kUnitFraction ? "in beats" : "in quarters")
                                                    << ", tempo in " << note << (frames ? ", with frames" : ""));
                    platform::Lv2Transport transport;
                    // A bar and a beat; without frames in meters of halves, where a fraction run on fits
                    // either count for a whole bar, a bar more.
                    const int bars = !frames && meter.denominator == 2 ? 2 : 1;
                    const double learnt = (bars * meter.numerator + 1) * 4.0 / meter.denominator;
                    double worst = 0.0, worstTempo = 0.0;
                    for (std::int64_t frame = 0; frame < 400000; frame += kCycle) {
                        const double truth = double(frame) * kPerFrame;
                        Lv2Position p = hostPosition(meter.numerator, meter.denominator, count, kTempo, truth);
                        p.frame = double(frame), p.hasFrame = frames;
                        transport.receive(p, kRate);
                        const TimeInfo now = transport.now(kRate);
                        if (truth >= learnt) {
                            worst = std::max(worst, std::fabs(now.ppqPosition - truth));
                            worstTempo = std::max(worstTempo, std::fabs(now.tempo - kTempo));
                        }
                        transport.advance(kCycle);
                    }
                    EXPECT_LT(worst, 1.0 / 1920.0);
                    EXPECT_LT(worstTempo, 1e-3);
                }
}

// A host that tells its place once a beat, in the first cycle past the beat line as Ardour does,
// with its fraction in beats and its tempo in quarter notes, rounded to 1/960 quarter note. Near a
// beat its fraction read in quarter notes (Ardour's count) lies within the agreement of a count
// that leads; only where each place lies against its frames shows which fraction the host counts,
// and a count read with the other runs as far off as the host was past its beat (up to a cycle).
// At a quarter of the speed every place lies within two ticks past its beat: the readings part one
// way only, and the places on a beat show how far the misfits lie where they do not part.
TEST(Lv2Transport, AFractionInBeatsToldEachBeatIsToldFromArdoursByItsFrames)
{
    struct Meter {
        int numerator, denominator;
    };
    const Meter meters[] = {{5, 8}, {6, 8}, {12, 8}};
    constexpr double kRate = 48000.0, kTempo = 101.0, kTick = 1.0 / 960.0;
    constexpr int kCycle = 64;
    constexpr Lv2Reading kCount{platform::kUnitFraction, 4};
    for (const double speed : {1.0, 0.25})
        for (const Meter meter : meters)
            for (const bool frames : {true, false}) {
                SCOPED_TRACE(testing::Message() << meter.numerator << "/" << meter.denominator << (frames ? ", with frames" : "")
                                                << ", speed " << speed);
                platform::Lv2Transport transport;
                const double unit = 4.0 / meter.denominator, perFrame = kTempo * speed / 60.0 / kRate;
                double worst = 0.0, lastBeat = -1.0;
                for (std::int64_t frame = 0; frame < std::int64_t(20 * 28516 / speed); frame += kCycle) {
                    const double truth = double(frame) * perFrame, beat = std::floor(truth / unit + 1e-9);
                    if (beat != lastBeat) {
                        Lv2Position p = hostPosition(meter.numerator, meter.denominator, kCount, kTempo, std::round(truth / kTick) * kTick);
                        p.speed = speed;
                        p.frame = double(frame) * speed, p.hasFrame = frames;
                        transport.receive(p, kRate);
                        lastBeat = beat;
                    }
                    // From the second bar on: every cycle where the host's frames put it. At a quarter of the
                    // speed a cycle ends within two ticks of its beat: the first place past a beat that the
                    // readings part at cannot tell them apart alone (a host rounding to a coarser tick
                    // sends it as far off), the next such shows which fraction the misfits follow.
                    if (truth >= meter.numerator * unit && (speed == 1.0 || transport.reading() == kCount))
                        worst = std::max(worst, std::fabs(transport.now(kRate).ppqPosition - truth) / perFrame);
                    transport.advance(kCycle);
                }
                EXPECT_LT(worst, 32.0 + kTick / 2.0 / perFrame) << "frames off (2/3 ms and half the host's tick)";
                EXPECT_EQ(transport.reading(), kCount);
            }
}

// A host in eighths that counts its fraction in beats and its tempo in quarter notes, rounding its place
// to Ardour's tick and telling it once a beat in the first cycle past the line. Its first places fit a
// fraction in quarter notes as well (the likelier guess), and read so they lie on every other tick: the
// tick learnt from them alone is twice the host's, and the misfits that show the fraction in beats lie
// within its rounding. From the second bar on, the count is where the host is.
TEST(Lv2Transport, AFractionInBeatsReadInQuartersTeachesNoCoarserTick)
{
    struct Host {
        int numerator;
        double rate, tempo;
    };
    const Host hosts[] = {{5, 44100.0, 114.9}, {7, 48000.0, 97.3}};
    constexpr Lv2Reading kCount{platform::kUnitFraction, 4};
    constexpr double kTick = 1.0 / 1920.0;
    constexpr int kCycle = 64;
    for (const Host& host : hosts) {
        SCOPED_TRACE(testing::Message() << host.numerator << "/8 at " << host.rate << " Hz");
        platform::Lv2Transport transport;
        const double unit = 0.5, perFrame = host.tempo / 60.0 / host.rate;
        double worst = 0.0, lastBeat = -1.0;
        for (std::int64_t frame = 0; frame < std::int64_t(4.0 * host.numerator * unit / perFrame); frame += kCycle) {
            const double truth = double(frame) * perFrame, told = std::round(truth / kTick) * kTick;
            const double beat = std::floor(told / unit + 1e-9);
            if (beat != lastBeat) {
                Lv2Position p = hostPosition(host.numerator, 8, kCount, host.tempo, told);
                p.frame = double(frame), p.hasFrame = true;
                transport.receive(p, host.rate);
                lastBeat = beat;
            }
            if (truth >= host.numerator * unit)
                worst = std::max(worst, std::fabs(transport.now(host.rate).ppqPosition - truth) / perFrame);
            transport.advance(kCycle);
        }
        EXPECT_LT(worst, host.rate / 1500.0 + kTick / 2.0 / perFrame) << "frames off (2/3 ms and half the host's tick)";
        EXPECT_EQ(transport.reading(), kCount);
    }
}

// A host in 7/8 that counts its fraction in beats and its tempo in quarter notes, rounding its place to
// Ardour's tick and telling it once a beat a cycle or so past the line, its clock running a little
// apart from its tempo (its places as one such host told them). Read in quarter notes (the first
// guess), its places lie on every other tick: the other fraction's places show the host's own tick,
// but the pace the places as read show is no closer than twice that. (Held to the host's tick, the
// beat line at 2.5 quarter notes, where both fractions read alike, took the misread places before it
// for a pace of 184.4 quarter notes a minute, and the count ran 55 frames behind the host.)
TEST(Lv2Transport, AFractionInBeatsReadInQuartersShowsNoPaceWithinItsOwnRounding)
{
    constexpr double kRate = 44100.0, kTempo = 186.4, kTick = 1.0 / 1920.0;
    constexpr double kDrift = -37.99;  // frames a second the host's place runs ahead of its frames
    constexpr int kCycle = 40;
    struct Told {
        std::int64_t frame;
        int ticks;
    };
    const Told told[] = {{0, 0},        {7120, 962},  {14240, 1925}, {21320, 2881}, {28440, 3843}, {35520, 4800},
                         {42640, 5762}, {49760, 6724}, {56840, 7681}, {63960, 8643}, {71040, 9600}, {78160, 10563}};
    constexpr Lv2Reading kCount{platform::kUnitFraction, 4};
    const double perFrame = kTempo / 60.0 / kRate * (1.0 + kDrift / kRate);
    platform::Lv2Transport transport;
    double worst = 0.0;
    std::size_t next = 0;
    for (std::int64_t frame = 0; frame < told[std::size(told) - 1].frame + 7000; frame += kCycle) {
        if (next < std::size(told) && told[next].frame == frame) {
            Lv2Position p = hostPosition(7, 8, kCount, kTempo, told[next].ticks * kTick);
            p.frame = double(frame), p.hasFrame = true;
            transport.receive(p, kRate);
            ++next;
        }
        // From that beat line on.
        if (frame >= told[5].frame)
            worst = std::max(worst, std::fabs(transport.now(kRate).ppqPosition - double(frame) * perFrame) / perFrame);
        transport.advance(kCycle);
    }
    EXPECT_LT(worst, kRate / 1500.0 + kTick / 2.0 / perFrame) << "frames off (2/3 ms and half the host's tick)";
}

// A host in eighths that counts its fraction in quarter notes (Ardour's) and its tempo in the meter's
// note, telling its exact place once a beat in the first cycle past the line: there its fraction grows or
// shrinks by less than a tick from one beat to the next, so against the last place the count held the two
// fractions part by less than a host's rounding, however wrong the one held; against where the pass began
// they part by all the fraction. Then a locate far past a beat line, where the fraction read as beats
// puts the place half as far past it: the count is where the host is.
TEST(Lv2Transport, AFractionInQuartersToldJustPastEachBeatIsLearntBeforeALocate)
{
    struct Host {
        int numerator;
        double rate, tempo;
        int cycle;
    };
    const Host hosts[] = {{9, 96000.0, 204.4, 64}, {6, 48000.0, 131.0, 64}};
    constexpr Lv2Reading kCount{platform::kQuarterFraction, 0};
    for (const Host& host : hosts) {
        SCOPED_TRACE(testing::Message() << host.numerator << "/8 at " << host.rate << " Hz");
        platform::Lv2Transport transport;
        const double unit = 0.5, perFrame = host.tempo / 60.0 / host.rate;
        std::int64_t frame = 0;
        const auto told = [&](double quarters, double speed) {
            Lv2Position p = hostPosition(host.numerator, 8, kCount, host.tempo, quarters);
            p.speed = speed, p.frame = double(frame), p.hasFrame = true;
            transport.receive(p, host.rate);
        };
        // Rolls from `from`, told in the first cycle past each beat line (as Ardour's tick rounds the
        // place), and stops at the `beats`th.
        const auto roll = [&](double from, int beats) {
            double lastBeat = -1.0;
            for (std::int64_t cycle = 0;; ++cycle) {
                const double at = from + double(cycle * host.cycle) * perFrame;
                const double beat = std::floor(std::round(at * 1920.0) / 1920.0 / unit + 1e-9);
                if (beat != lastBeat) {
                    const bool stops = beat >= std::floor(from / unit) + beats;
                    told(at, stops ? 0.0 : 1.0), lastBeat = beat;
                    if (stops) break;
                }
                transport.advance(host.cycle);
                frame += host.cycle;
            }
            frame += 480000;
        };
        roll(0.0, 8);
        roll(4.0 * host.numerator * unit + 6.0 * unit, 8);
        // A locate 0.27 quarter notes past a beat line.
        const double there = 7.0 * host.numerator * unit + 4.0 + 0.2734375;
        told(there, 1.0);
        transport.advance(host.cycle);
        EXPECT_NEAR(transport.now(host.rate).ppqPosition, there + host.cycle * perFrame, 32.0 * perFrame);
        EXPECT_EQ(transport.reading().fraction, platform::kQuarterFraction);
    }
}

// A host in eighths that counts its fraction in beats and its tempo in quarter notes, telling its place
// once a beat in the first cycle past the line, where its cycles fall a tick or so past each line: there
// the fraction read in quarter notes (Ardour's) lies no further off than the host's rounding, so its
// places do not show which it is, and the count may follow either. What they part by is no pace: read as
// one, the count ran on ahead through each beat (hits 3 ms early at 96 kHz).
TEST(Lv2Transport, AFractionInBeatsToldJustPastEachBeatShowsNoPace)
{
    struct Host {
        int numerator, denominator;
        double rate, tempo, tick;
        int cycle;
    };
    const Host hosts[] = {{6, 8, 96000.0, 86.9, 1.0 / 960.0, 128}, {7, 8, 96000.0, 86.9, 1.0 / 960.0, 128}};
    constexpr Lv2Reading kCount{platform::kUnitFraction, 4};
    for (const Host& host : hosts) {
        SCOPED_TRACE(testing::Message() << host.numerator << "/" << host.denominator);
        platform::Lv2Transport transport;
        const double unit = 4.0 / host.denominator, perFrame = host.tempo / 60.0 / host.rate;
        double worst = 0.0, lastBeat = -1.0, paced = -1.0;
        for (std::int64_t frame = 0; frame < std::int64_t(8.0 / perFrame); frame += host.cycle) {
            const double truth = double(frame) * perFrame, beat = std::floor(truth / unit + 1e-9);
            if (beat != lastBeat) {
                transport.receive(hostPosition(host.numerator, host.denominator, kCount, host.tempo,
                                               std::round(truth / host.tick) * host.tick),
                                  host.rate);
                lastBeat = beat;
            }
            // From the third beat on (the first roll's guess is over): every cycle where the host put it.
            if (truth >= 2.0 * unit) {
                const TimeInfo now = transport.now(host.rate);
                worst = std::max(worst, std::fabs(now.ppqPosition - truth) / perFrame);
                if (now.tempo != host.tempo && paced < 0.0)
                    paced = truth;
            }
            transport.advance(host.cycle);
        }
        EXPECT_EQ(paced, -1.0) << "the quarter note where the count first left the stated tempo";
        EXPECT_LT(worst, host.rate / 1500.0 + host.tick / 2.0 / perFrame) << "frames off (2/3 ms and half the host's tick)";
    }
}

// A host in eighths that counts its fraction in beats and its tempo in quarter notes, without
// time:frame, telling its place once a beat in the first cycle past the line (slow: a cycle runs up to
// 1.3 ticks past it). The first guess reads its tempo in eighths, half its own; the leap its second
// position makes, followed as a jump, fits both fractions at its tempo, and the third shows which:
// the one whose count from the leap led there nearer by more than a tick. Read the other way, each
// beat's count ran on from where the fraction read in quarter notes put it (up to 87 frames ahead).
TEST(Lv2Transport, ALeapTakenBackTakesTheFractionThatLedNearest)
{
    struct Host {
        int numerator, denominator;
        double rate, tempo;
        int cycle;
    };
    const Host hosts[] = {{3, 8, 44100.0, 40.8, 128}, {6, 8, 48000.0, 50.0, 256}};
    constexpr Lv2Reading kCount{platform::kUnitFraction, 4};
    for (const Host& host : hosts) {
        SCOPED_TRACE(testing::Message() << host.numerator << "/" << host.denominator);
        platform::Lv2Transport transport;
        const double unit = 4.0 / host.denominator, perFrame = host.tempo / 60.0 / host.rate;
        double worst = 0.0, lastBeat = -1.0;
        for (std::int64_t frame = 0; frame < std::int64_t(6.0 * unit / perFrame); frame += host.cycle) {
            const double truth = double(frame) * perFrame, beat = std::floor(truth / unit + 1e-9);
            if (beat != lastBeat) {
                transport.receive(hostPosition(host.numerator, host.denominator, kCount, host.tempo, truth), host.rate);
                lastBeat = beat;
            }
            // From the third position on: every cycle where the host put it.
            if (truth >= 2.0 * unit) worst = std::max(worst, std::fabs(transport.now(host.rate).ppqPosition - truth) / perFrame);
            transport.advance(host.cycle);
        }
        EXPECT_EQ(transport.reading(), kCount);
        EXPECT_LT(worst, host.rate / 1500.0) << "frames off (2/3 ms)";
    }
}

// A host in halves that counts its fraction in beats and its tempo in quarter notes, with time:frame,
// telling its place once a beat, in the first cycle past the beat line as Ardour does. At a speed
// above 1 a cycle runs far past the line, and there the fraction read in quarter notes (Ardour's
// count) lies within the agreement of a count that leads, half as far past it as the host's: the
// frames put the place where the host's fraction does. (Read the other way, the count ran as far off
// as half a cycle's run, and the pace its places showed ran it further off beat by beat.)
TEST(Lv2Transport, AFractionInBeatsInHalvesAtSpeedIsReadWhereItsFramesPutIt)
{
    struct Host {
        int numerator;
        double rate, tempo, speed;
        int cycle;
    };
    const Host hosts[] = {{2, 96000.0, 82.3, 4.0, 319}, {2, 48000.0, 120.0, 4.0, 256}, {3, 96000.0, 82.3, 4.0, 319},
                          {3, 44100.0, 150.0, 4.0, 64}};
    constexpr Lv2Reading kCount{platform::kUnitFraction, 4};
    for (const Host& host : hosts) {
        SCOPED_TRACE(testing::Message() << host.numerator << "/2 at speed " << host.speed << ", cycles of " << host.cycle);
        const double perFrame = host.tempo * host.speed / 60.0 / host.rate;
        platform::Lv2Transport transport;
        double worst = 0.0, lastBeat = -1.0;
        for (std::int64_t frame = 0; double(frame) * perFrame < 24.0; frame += host.cycle) {
            const double truth = 8.0 + double(frame) * perFrame, beat = std::floor(truth / 2.0 + 1e-9);
            if (beat != lastBeat) {
                Lv2Position p = hostPosition(host.numerator, 2, kCount, host.tempo, truth);
                p.speed = host.speed;
                p.frame = double(frame) * host.speed, p.hasFrame = true;
                transport.receive(p, host.rate);
                lastBeat = beat;
            }
            // From the second beat line on.
            if (truth >= 12.0)
                worst = std::max(worst, std::fabs(transport.now(host.rate).ppqPosition - truth) / perFrame / host.rate * 1000.0);
            transport.advance(host.cycle);
        }
        EXPECT_LT(worst, 2.0 / 3.0) << "ms off";
        EXPECT_EQ(transport.reading(), kCount);
    }
}

// A host whose clock runs apart from its tempo (its place moves a little faster or slower than its
// stated tempo over its frames), telling its place once a beat as Ardour does, without time:frame,
// rounded to Ardour's tick. Once two beat-long spans have shown its pace, the count keeps to its
// place: two spans that share a rounded end part by up to two ticks, no ramp. (Held apart by one
// tick, the rounding read as a ramp ran the count a beat off the host's pace, its notes late by
// more than 2/3 ms where the next position came.)
TEST(Lv2Transport, AHostWhoseClockRunsApartIsFollowedOnceTwoBeatsShowIt)
{
    struct Host {
        double rate, tempo, drift;  // frames a second the host's place runs ahead of its frames
        int cycle;
    };
    const Host hosts[] = {{44100.0, 101.5, 94.47, 64}, {48000.0, 126.0, -71.0, 64}, {96000.0, 88.0, 150.0, 128}};
    for (const Host& host : hosts) {
        SCOPED_TRACE(testing::Message() << host.tempo << " q/min, drift " << host.drift << " frames a second");
        const double perFrame = host.tempo / 60.0 / host.rate * (1.0 + host.drift / host.rate);
        platform::Lv2Transport transport;
        double worst = 0.0, lastBeat = -1.0;
        for (std::int64_t frame = 0; double(frame) * perFrame < 12.0; frame += host.cycle) {
            const double truth = 12.0 + double(frame) * perFrame, beat = std::floor(truth + 1e-9);
            if (beat != lastBeat) {
                transport.receive(hostPosition(4, 4, platform::kQuarterTempoQuarters, host.tempo, truth), host.rate);
                lastBeat = beat;
            }
            // From the third position on.
            if (truth >= 14.0)
                worst = std::max(worst, std::fabs(transport.now(host.rate).ppqPosition - truth) / perFrame / host.rate * 1000.0);
            transport.advance(host.cycle);
        }
        EXPECT_LT(worst, 2.0 / 3.0) << "ms off";
    }
}

// The same host counting as the standard does: rounding its places to a tick coarser than Ardour's,
// told every long cycle (a span whose ends each turned over to the next tick is no ramp); through
// a change of the meter's note, its tempo told anew in the new note (the same tempo: its places
// since the start still show its pace); and rounding to no tick, once a beat from a start (its
// first span shows the pace). (Read as a ramp, the tick's turnover ran the count ahead of the
// host; the new note taken for a new tempo began the places anew and left the pace unshown a span
// longer; a first span held to a few ticks let the count run a beat at the stated tempo: in each,
// notes more than 2/3 ms off.)
TEST(Lv2Transport, AHostWhoseClockRunsApartIsFollowedThroughACoarseTickAndANewMetersNote)
{
    struct Host {
        double rate, tempo, drift;
        int cycle, every;  // a position every so many cycles; 0: once a beat of the meter
        double tick;       // what it rounds its places to, in quarter notes
        int jitter;        // the most frames a place strays, either way
        double halvesFrom; // where its meter turns from 4/4 to 2/2 (never: infinity)
        double from;       // where it starts
        double judgedFrom; // from its third place since the start or the change on
    };
    constexpr double kNever = std::numeric_limits<double>::infinity();
    const Host hosts[] = {{48000.0, 105.7, -93.1, 4096, 1, 1.0 / 960.0, 6, kNever, 0.0, 0.9},
                          {48000.0, 70.3, -82.4, 64, 0, 1.0 / 1920.0, 1, 12.0, 10.0, 14.01},
                          {48000.0, 84.1, -54.4, 128, 0, 0.0, 0, kNever, 15.0, 16.01}};
    for (const Host& host : hosts) {
        SCOPED_TRACE(testing::Message() << host.tempo << " q/min, drift " << host.drift << " frames a second");
        const double perFrame = host.tempo / 60.0 / host.rate * (1.0 + host.drift / host.rate);
        platform::Lv2Transport transport;
        double worst = 0.0, lastBeat = -1.0;
        int cycles = 0;
        for (std::int64_t frame = 0; double(frame) * perFrame < 8.0; frame += host.cycle, ++cycles) {
            const double truth = host.from + double(frame) * perFrame;
            const int denominator = truth >= host.halvesFrom ? 2 : 4;
            const double beat = std::floor(truth * double(denominator) / 4.0 + 1e-9);
            if (host.every > 0 ? cycles % host.every == 0 : beat != lastBeat) {
                const double strays = double(host.jitter * (cycles * 7 % 3 - 1)) * perFrame;  // each way, and none
                transport.receive(hostPosition(denominator, denominator, platform::kBeatUnit, host.tempo,  // 4/4 or 2/2
                                               host.tick > 0.0 ? std::round((truth + strays) / host.tick) * host.tick : truth),
                                  host.rate);
                lastBeat = beat;
            }
            // Where the count has run to by the cycle's end.
            transport.advance(host.cycle);
            const double end = truth + double(host.cycle) * perFrame;
            if (truth >= host.judgedFrom)
                worst = std::max(worst, std::fabs(transport.now(host.rate).ppqPosition - end) / perFrame / host.rate * 1000.0);
        }
        EXPECT_LT(worst, 2.0 / 3.0 + (host.tick / 2.0 / perFrame + host.jitter) / host.rate * 1000.0)
            << "ms off (2/3 ms, half a tick and the frames a place strays)";
    }
}

// A JACK timebase master's count in halves (the standard's fraction, its tempo in quarter notes),
// its clock running apart from its tempo, telling its place once a beat with its frames, from a start
// just before a beat line. The second position shows its count: the count goes on from the host's
// place there. A bar the host names holds its bar beat: read Ardour's way (a fraction in quarter
// notes), no count leads there from the start but by running that fraction on back over the bar
// line, a quarter note behind the host. (Taken so, the drift kept the standard's count from fitting
// within a few ticks, and the count played a quarter note behind the host for the whole roll.)
TEST(Lv2Transport, AJackMastersHalvesWhoseClockRunsApartAreReadInTheBarNamed)
{
    struct Host {
        int numerator;
        double rate, tempo, drift, from;
        int cycle;
    };
    const Host hosts[] = {{2, 48000.0, 89.2, -87.6, 9.9999, 128}, {3, 48000.0, 89.2, -87.6, 15.9999, 128},
                          {2, 44100.0, 132.5, 71.3, 5.9999, 256}};
    for (const Host& host : hosts) {
        SCOPED_TRACE(testing::Message() << host.numerator << "/2, " << host.tempo << " q/min, drift " << host.drift << " frames a second");
        const double perFrame = host.tempo / 60.0 / host.rate * (1.0 + host.drift / host.rate);
        platform::Lv2Transport transport;
        double worst = 0.0, lastBeat = -1.0;
        int positions = 0;
        for (std::int64_t frame = 0; double(frame) * perFrame < 8.0; frame += host.cycle) {
            const double truth = host.from + double(frame) * perFrame, beat = std::floor(truth / 2.0 + 1e-9);
            if (beat != lastBeat) {
                Lv2Position p = hostPosition(host.numerator, 2, {platform::kUnitFraction, 4}, host.tempo, truth);
                p.frame = double(frame + 400000), p.hasFrame = true;
                transport.receive(p, host.rate);
                lastBeat = beat, ++positions;
            }
            if (positions >= 2)
                worst = std::max(worst, std::fabs(transport.now(host.rate).ppqPosition - truth));
            transport.advance(host.cycle);
        }
        EXPECT_LT(worst, 0.02) << "quarter notes off from the second position on";
        EXPECT_EQ(transport.reading(), (Lv2Reading{platform::kUnitFraction, 4}));
    }
}

// Ardour in eighths, its clock running apart from its tempo, telling its place in the first cycle
// past each beat line (its fraction in quarter notes then lies a block or less past the line, where
// the fraction read as beats puts it half as far), and a new meter inside a cycle, told there and
// again at the next cycle's start. The places since the new bar line show the pace at the first
// beat past it: read the other way, that place lies further off the stated tempo the same way, so
// either reading shows the pace. (Held back by how far the two readings part there, the count ran a
// whole beat more at the stated tempo, the hits at its end 46 frames early at 44.1 kHz.)
TEST(Lv2Transport, AHostWhoseClockRunsApartIsFollowedOneBeatPastANewMeter)
{
    struct Host {
        double rate, tempo, drift;
        int cycle, numerator, toNumerator;
    };
    const Host hosts[] = {{44100.0, 64.4, -86.9764, 256, 5, 7}, {48000.0, 60.0, -90.0, 256, 5, 9}};
    constexpr Lv2Reading kCount = platform::kQuarterTempoQuarters;
    for (const Host& host : hosts) {
        SCOPED_TRACE(testing::Message() << host.numerator << "/8 to " << host.toNumerator << "/8, drift " << host.drift
                                        << " frames a second");
        const double perFrame = host.tempo / 60.0 / host.rate * (1.0 + host.drift / host.rate);
        const double bar = host.numerator / 2.0, newBar = host.toNumerator / 2.0;
        // The host's place: the new meter's bar line after one bar of the first, counted on in its bars.
        const auto told = [&](double truth) {
            return truth < bar ? hostPosition(host.numerator, 8, kCount, host.tempo, truth)
                               : hostPosition(host.toNumerator, 8, kCount, host.tempo, truth - bar + newBar);
        };
        platform::Lv2Transport transport(kCount);
        double worst = 0.0, lastBeat = -1.0;
        int sinceChange = -1;  // -1 before the new meter; 0 where it is told, 1 at the next cycle, then one more a beat
        for (std::int64_t frame = 0; double(frame) * perFrame < bar + 3.0; frame += host.cycle) {
            transport.cycleBegins();
            const double truth = double(frame) * perFrame, beat = std::floor(std::round(truth * 1920.0) / 1920.0 / 0.5 + 1e-9);
            if (sinceChange == 0) {
                transport.receive(told(truth), host.rate);  // the next cycle's start
                sinceChange = 1;
            } else if (beat != lastBeat) {
                transport.receive(told(truth), host.rate);
                sinceChange += sinceChange > 0 ? 1 : 0;
            }
            lastBeat = beat;
            // The new meter's bar line inside this cycle.
            const std::int64_t line = std::int64_t(std::ceil(bar / perFrame)) - frame;
            if (sinceChange < 0 && line > 0 && line < host.cycle) {
                transport.advance(line);
                transport.receive(told(double(frame + line) * perFrame), host.rate);
                transport.advance(host.cycle - line);
                sinceChange = 0, lastBeat = std::floor(bar / 0.5 + 1e-9);
                continue;
            }
            // From the first beat told past the new bar line on.
            if (sinceChange >= 2)
                worst = std::max(worst, std::fabs(truth - bar + newBar - transport.now(host.rate).ppqPosition) / perFrame);
            transport.advance(host.cycle);
        }
        EXPECT_LT(worst, host.rate / 1500.0 + 1.0 / 1920.0 / 2.0 / perFrame) << "frames off (2/3 ms and half the host's tick)";
    }
}

// A host that ramps its tempo and states it as it goes, a new tempo in every cycle, in short cycles
// and counting as Ardour does (its fraction in quarter notes, its tempo in another note): its count
// is learnt as at one tempo, by the stated tempo each cycle ran at, and a bar and a beat on every
// cycle starts where the host is, at its tempo. (Held against the last position alone at each new
// tempo, the readings never parted in a cycle's few frames: the standard's count ran on at twice
// or half the tempo, hits missing between positions.)
TEST(Lv2Transport, AHostThatStatesItsRampAsItGoesHasItsCountLearnt)
{
    struct Host {
        int numerator, denominator;
        Lv2Reading count;
        int cycle;
        bool frames;
    };
    constexpr double kRate = 48000.0, kFrom = 100.0, kTo = 140.0, kFrames = 400000.0;
    const Host hosts[] = {{3, 4, platform::kQuarterTempoEighths, 15, true},   {6, 8, platform::kQuarterTempoQuarters, 128, true},
                          {7, 8, platform::kQuarterTempoQuarters, 19, false}, {3, 2, {platform::kQuarterFraction, 1}, 128, false},
                          {2, 4, {platform::kQuarterFraction, 16}, 64, true}};
    for (const Host& host : hosts) {
        SCOPED_TRACE(testing::Message() << host.numerator << "/" << host.denominator << ", tempo in " << host.count.tempoNote << ", cycles of "
                                        << host.cycle << (host.frames ? ", with frames" : ""));
        platform::Lv2Transport transport;
        const double learnt = (host.numerator + 1) * 4.0 / host.denominator;
        double truth = 0.0, worst = 0.0, worstTempo = 0.0;
        for (std::int64_t frame = 0; frame < std::int64_t(kFrames); frame += host.cycle) {
            const double tempo = kFrom + (kTo - kFrom) * double(frame) / kFrames;
            Lv2Position p = hostPosition(host.numerator, host.denominator, host.count, tempo, truth);
            p.frame = double(frame), p.hasFrame = host.frames;
            transport.receive(p, kRate);
            const TimeInfo now = transport.now(kRate);
            if (truth >= learnt) {
                worst = std::max(worst, std::fabs(now.ppqPosition - truth));
                worstTempo = std::max(worstTempo, std::fabs(now.tempo - tempo) / tempo);
            }
            transport.advance(host.cycle);
            const double next = kFrom + (kTo - kFrom) * double(frame + host.cycle) / kFrames;
            truth += double(host.cycle) * (tempo + next) / 2.0 / 60.0 / kRate;
        }
        EXPECT_LT(worst, 1.0 / 1920.0) << "quarter notes off the host's place";
        EXPECT_LT(worstTempo, 0.01) << "of the host's tempo off it";
    }
}

// A host that sends no time:frame and a position only when something changes (as jalv does), in
// LV2's count at 120 of its beats a minute: seeks, a loop range and a stop and start never make
// the transport read another tempo, however well one position happens to fit one.
TEST(Lv2Transport, WithoutFramesASeekOrAWrapNeverChangesTheReading)
{
    constexpr double kRate = 48000.0, kBpm = 120.0;
    constexpr int kCycle = 256;
    struct Jump {
        double second;   // when, from the roll's start
        double quarters; // where to; a stop and start when negative (to the negated place)
    };
    struct Case {
        const char* name;
        int numerator, denominator;
        double from;  // quarter notes
        std::vector<Jump> jumps;
        double seconds;
    };
    Case cases[] = {
        {"4/4, a seek from bar 3 to bar 5", 4, 4, 0.0, {{4.0, 16.0}, {12.0, -0.0}}, 20.0},
        {"4/4, a seek from bar 5 to bar 3", 4, 4, 16.0, {{4.0, 8.0}, {12.0, -16.0}}, 20.0},
        {"4/4, a loop of bars 3-4 after a start at bar 1", 4, 4, 0.0, {{8.0, 8.0}, {12.0, 8.0}, {16.0, 8.0}, {20.0, 8.0}}, 24.0},
        {"6/8, a small seek early", 6, 8, 0.0, {{0.25, 2.0}, {6.0, -0.0}}, 12.0},
        {"2/2, a range of 4 quarter notes", 2, 2, 4.0, {}, 13.0},
        {"3/2, a range of 4 quarter notes", 3, 2, 6.0, {}, 13.0},
        {"3/2, a range of 4 quarter notes from a half note's middle", 3, 2, 7.0, {}, 13.0},
    };
    // The ranges wrap every 4 quarter notes, each wrap a position at the range's start.
    for (Case& c : cases)
        if (c.jumps.empty())
            for (double second = 4.0 / (kBpm * 4.0 / c.denominator / 60.0); second < c.seconds; second += 4.0 / (kBpm * 4.0 / c.denominator / 60.0))
                c.jumps.push_back({second, c.from});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double perSecond = kBpm * 4.0 / c.denominator / 60.0;  // quarter notes
        platform::Lv2Transport transport;
        double start = c.from, startSecond = 0.0, worst = 0.0;
        std::size_t next = 0;
        transport.receive(hostPosition(c.numerator, c.denominator, platform::kBeatUnit, perSecond * 60.0, start), kRate);
        for (std::int64_t frame = 0; double(frame) < c.seconds * kRate; frame += kCycle) {
            const double second = double(frame) / kRate;
            transport.cycleBegins();
            if (next < c.jumps.size() && second >= c.jumps[next].second) {
                start = std::fabs(c.jumps[next].quarters), startSecond = second;
                if (std::signbit(c.jumps[next].quarters)) {
                    Lv2Position stop;
                    stop.speed = 0.0, stop.hasSpeed = true;
                    transport.receive(stop, kRate);
                }
                transport.receive(hostPosition(c.numerator, c.denominator, platform::kBeatUnit, perSecond * 60.0, start), kRate);
                ++next;
            }
            const TimeInfo now = transport.now(kRate);
            worst = std::max(worst, std::fabs(now.ppqPosition - (start + (second - startSecond) * perSecond)));
            EXPECT_DOUBLE_EQ(now.tempo, perSecond * 60.0) << "at " << second << " s";
            transport.advance(kCycle);
        }
        EXPECT_LT(worst, 1e-9);
        EXPECT_EQ(transport.reading(), platform::kBeatUnit);
    }
}

// A host that tells its place only on change, without frames, and counts unlike the standard: its
// second position leaps where the reading held reads it and fits another reading, and is followed as
// the host's jump. What the count held had not reached is owed now only where the count may have
// lagged behind the host: each reading that leads there puts the host where the held one reads it.
// Ardour's halves at the meter's tempo, past two beats: only the reading with Ardour's fraction leads
// there, the held count kept to the host, and what lies between is still ahead (owed now, it sounded
// early). Inside the first beat a reading at twice the pace leads there too; the count may yet have
// kept to the host, and nothing is owed. Ardour's halves at a tempo in wholes, started past a quarter
// note of the bar: the standard reads the start a quarter note and more further on, at half the pace,
// and the host's next beat line lies behind that count; the guess never reached what the host played
// from its start to that line, owed now. A host that tells its place every cycle lets the held count
// agree with it for the whole first beat, where the reading at twice the pace agrees alike: still a
// guess, and what it left behind at the leap is owed. So it is where the host tells its place every
// long cycle and the count lags further than a beat, as far as it ran since: what lies within a beat
// of the host's place. A locate further on than that is a seek: nothing is owed. Ardour's fraction in
// 7/8 started mid-bar: the standard reads that start further back than the host began, and its count,
// at a quarter of the pace, lags from there; what lies before where the host began it never played.
TEST(Lv2Transport, ALeapWithoutFramesOwesOnlyWhatTheCountLeftBehindTheHost)
{
    constexpr double kRate = 48000.0, kTempo = 120.0;
    struct Case {
        const char* name;
        int numerator, denominator;
        Lv2Reading count;
        double first;        // the host's place at its start, in quarter notes
        double second;       // and at its last position
        double owedFrom;     // where the owed stretch begins (infinite: nothing owed)
        std::int64_t cycle;  // the frames between its positions (0: only the first and that one)
        double located = 0.0;  // how far past where its frames put it the last one lies (a locate)
    };
    const double none = std::numeric_limits<double>::infinity();
    // Owed only from where the host began, back from the leap by as far as it rolled since.
    const double kSinceHostsStart = -1.0;
    // Told every cycle of 4096 frames, the leap comes at the third: the count held there is the second's
    // place (its fraction on Ardour's tick) read in eighths, and a cycle on at half the pace.
    const double heldAtThird = 655.0 / 1920.0 / 2.0 + 4096.0 / kRate * kTempo / 2.0 / 60.0;
    const Case cases[] = {
        {"6/8, tempo in quarters: the count ran at half the pace", 6, 8, platform::kQuarterTempoQuarters, 0.0, 0.7, 0.35, 0},
        {"6/8, tempo in quarters, two eighths on: the count a beat behind, and the tick rounded up", 6, 8,
         platform::kQuarterTempoQuarters, 0.0, 1.02025, 0.510125, 0},
        {"3/2, tempo in halves: the count kept to the host", 3, 2, {platform::kQuarterFraction, 0}, 0.0, 5.25, none, 0},
        {"3/2, tempo in halves, inside the first beat", 3, 2, {platform::kQuarterFraction, 0}, 0.0, 1.337, none, 0},
        {"2/2, tempo in wholes, a start past a quarter note: the count began further on", 2, 2, platform::kQuarterTempoWholes,
         13.234375, 14.0, 13.234375, 0},
        {"6/8, tempo in quarters, told every cycle: the count held through the first beat", 6, 8,
         platform::kQuarterTempoQuarters, 0.0, 0.512, heldAtThird, 4096},
        {"6/8, fraction in eighths, tempo in quarters, told every long cycle: the count more than a beat behind", 6, 8,
         {platform::kUnitFraction, 4}, 0.0, 1.25, 0.625, 30000},
        {"3/2, tempo in eighths, told every short cycle: a locate a bar on", 3, 2, platform::kQuarterTempoEighths, 0.0,
         3.0, none, 128, 7.0},
        {"7/8, tempo in halves, started mid-bar: the count's place lies behind where the host began", 7, 8,
         {platform::kQuarterFraction, 2}, 13.475, 13.585, kSinceHostsStart, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Lv2Transport transport;
        transport.receive(hostPosition(c.numerator, c.denominator, c.count, kTempo, c.first), kRate);
        const std::int64_t last = std::llround((c.second - c.first) * 60.0 / kTempo * kRate);
        const std::int64_t step = c.cycle > 0 ? c.cycle : last;
        for (std::int64_t frame = step; frame <= last; frame += step) {
            transport.advance(step);
            if (c.cycle > 0) transport.cycleBegins();
            const double located = frame + step > last ? c.located : 0.0;
            transport.receive(hostPosition(c.numerator, c.denominator, c.count, kTempo,
                                           c.first + double(frame) * kTempo / 60.0 / kRate + located), kRate);
        }
        const TimeInfo now = transport.now(kRate);
        if (std::isinf(c.owedFrom))
            EXPECT_TRUE(std::isinf(now.leapFrom)) << "owed from " << now.leapFrom << ", the leap to " << now.ppqPosition;
        else if (c.owedFrom == kSinceHostsStart)
            EXPECT_NEAR(now.leapFrom, now.ppqPosition - (c.second - c.first), 1e-6) << "the leap to " << now.ppqPosition;
        else
            EXPECT_NEAR(now.leapFrom, c.owedFrom, 1e-6) << "the leap to " << now.ppqPosition;
    }
}

// The same kind of leap in a pass the host began by its own jump owes nothing behind it: the place it
// jumped to was the host's, not a guess. A standard host in 2/2, its tempo in the meter's note, wraps
// a range to the end of a bar twice and, four quarter notes after the second wrap, locates back to that
// bar line; a reading with Ardour's fraction at a quarter of the pace (its tempo read in eighths)
// leads there from a quarter note before the wrap's place.
TEST(Lv2Transport, ALeapWithoutFramesInAPassTheHostJumpedToOwesNothingBehindIt)
{
    constexpr double kRate = 48000.0, kTempo = 104.5;
    const auto frames = [&](double quarters) { return std::int64_t(std::llround(quarters * 60.0 / kTempo * kRate)); };
    const auto at = [&](double quarters) { return hostPosition(2, 2, platform::kBeatUnit, kTempo, quarters); };
    platform::Lv2Transport transport;
    // Cycles of 512 frames, each position told as its cycle begins.
    std::int64_t owed = 0;
    const auto roll = [&](std::int64_t n) {
        owed += n;
        for (; owed >= 512; owed -= 512) {
            transport.advance(512);
            transport.cycleBegins();
        }
    };
    Lv2Position stopped = at(0.0);
    stopped.speed = 0.0;
    transport.cycleBegins();
    transport.receive(stopped, kRate);
    roll(512);
    transport.receive(at(7.9999), kRate);
    roll(frames(7.0));
    transport.receive(at(11.999976), kRate);
    roll(frames(3.0));
    transport.receive(at(11.99998), kRate);
    roll(frames(4.0076));
    transport.receive(at(12.0), kRate);
    const TimeInfo now = transport.now(kRate);
    EXPECT_NEAR(now.ppqPosition, 12.0, 1e-6) << "the locate followed";
    EXPECT_TRUE(std::isinf(now.leapFrom)) << "owed from " << now.leapFrom << ", the leap to " << now.ppqPosition;
}

namespace {

// A host with frames that tells its place every cycle, counting as `count` does.
struct EveryCycle {
    int numerator, denominator;
    Lv2Reading count;
    double tempo, rate;
    int cycle;
    double firstFrame;
};

// It starts at `start` and rolls until its place reaches `until`: from `checkFrom` on, each cycle's
// count lies within a 96th of a quarter note of the host's place.
void expectCountedEveryCycle(const EveryCycle& host, double start, double until, double checkFrom)
{
    platform::Lv2Transport transport;
    double place = start;
    for (int k = 0; place < until; ++k) {
        Lv2Position p = hostPosition(host.numerator, host.denominator, host.count, host.tempo, place);
        p.frame = host.firstFrame + double(k * host.cycle), p.hasFrame = true;
        transport.cycleBegins();
        transport.receive(p, host.rate);
        if (place >= checkFrom) {
            EXPECT_NEAR(transport.now(host.rate).ppqPosition, place, 1.0 / 96.0) << "cycle " << k;
        }
        transport.advance(host.cycle);
        place += host.cycle * host.tempo / 60.0 / host.rate;
    }
}

}  // namespace

// Ardour in 2/2 with frames, its tempo in eighths, starts past the second quarter note of a half
// note's beat and tells its place every cycle. Inside that beat LV2's fraction at twice the pace reads
// every place alike, a half note on, and may be taken. Past the beat's first quarter note Ardour's bar
// beat runs on to 2 and more, which LV2's fraction never sends: that reading is given up, however
// long it agreed, and the count keeps to the host's places. (Held, it ran a half note ahead to the
// next bar line.)
TEST(Lv2Transport, ABarBeatRunOnPastTheBarsBeatsGivesUpLv2sFraction)
{
    expectCountedEveryCycle({2, 2, {platform::kQuarterFraction, 8}, 205.2, 44100.0, 256, 100000.0}, 18.830208, 19.9, 19.1);
}

// Ardour in 3/2 with frames, its tempo in quarters, starts in the second quarter note of a bar's last
// half note and tells its place every cycle. Its first bar beat (3.5) is already past the bar's
// beats, which LV2's fraction never sends: the start is read there in quarter notes, not at LV2's
// fraction and twice the pace a bar beat on. (A guess read so sounded the hits it put there, and
// the count read anew inside the start's beat kept them sounded, so they were left out when reached.)
TEST(Lv2Transport, AStartPastTheBarsBeatsIsReadInQuarterNotesFromItsFirstPosition)
{
    // Four cycles of 512 frames at 180 quarter notes a minute and 48 kHz, 0.032 quarter notes each.
    expectCountedEveryCycle({3, 2, {platform::kQuarterFraction, 4}, 180.0, 48000.0, 512, 184000.0}, 11.5, 11.5 + 0.12, 11.5);
}

// A host without frames in 2/2 that counts its fraction in beats and its tempo in quarter notes, and
// tells only changes, wraps a range of four quarter notes to the bar beat 1.5, again and again. With
// Ardour's fraction that bar beat means two places a quarter note apart, and a reading with Ardour's
// fraction at a quarter of the pace leads from the earlier one to the later one over each pass: but
// from a wrap it reached at the later one, the next leads on from that one only. Every wrap stays
// the host's jump, read by the standard. (Led on from the earlier one too, the third wrap was taken
// back as the count read anew: the pass before went on, half a quarter note behind.)
TEST(Lv2Transport, ARangeWrappedAgainToABarBeatRunOnLeadsOnlyFromThePlaceTheLastWrapReached)
{
    constexpr double kRate = 44100.0, kTempo = 222.7, kFrom = 7.0, kTo = 11.0;
    constexpr int kCycle = 256;
    const Lv2Reading count{platform::kUnitFraction, 4};
    platform::Lv2Transport transport;
    const auto roll = [&](double quarters) {
        // Cycles of 256 frames, the last cut where the range wraps.
        std::int64_t left = std::llround(quarters * 60.0 / kTempo * kRate);
        for (; left > 0; left -= kCycle) {
            transport.advance(std::min<std::int64_t>(left, kCycle));
            transport.cycleBegins();
        }
    };
    transport.cycleBegins();
    transport.receive(hostPosition(2, 2, count, kTempo, 0.0), kRate);
    roll(kTo);
    for (int wrap = 0; wrap < 4; ++wrap) {
        const std::uint64_t pass = transport.now(kRate).pass;
        transport.receive(hostPosition(2, 2, count, kTempo, kFrom), kRate);
        const TimeInfo now = transport.now(kRate);
        EXPECT_EQ(transport.reading(), platform::kBeatUnit) << "wrap " << wrap;
        EXPECT_NEAR(now.ppqPosition, kFrom, 1e-6) << "wrap " << wrap;
        EXPECT_GT(now.pass, pass) << "wrap " << wrap;
        roll(kTo - kFrom);
    }
}

// Ardour's halves at the meter's tempo, without frames, started a hair before an odd quarter note
// and telling its place once a beat: its start and its next beat send the same bar beat (1 in 2/2),
// the first half note's second quarter note and the second half note. That is no range's wrap but
// the host rolling on: the reading with Ardour's fraction leads from the one to the other, and the
// position after shows it, the leap there taken back.
TEST(Lv2Transport, ArdoursHalvesRollingFromOneOpenPlaceToItsTwinAreNoRangesWrap)
{
    constexpr double kRate = 44100.0, kTempo = 164.7, kStart = 8.9999;
    constexpr int kCycle = 64;
    const Lv2Reading count{platform::kQuarterFraction, 0};
    const auto placeAt = [&](std::int64_t frame) { return kStart + double(frame) * kTempo / 60.0 / kRate; };
    platform::Lv2Transport transport;
    // Its positions in the cycles its beats begin in (the first past 12 a few ticks past the line).
    const std::int64_t told[] = {0, 16064, 48256, 80384};
    std::size_t next = 0;
    for (std::int64_t frame = 0; frame <= told[3]; frame += kCycle) {
        transport.cycleBegins();
        if (frame == told[next]) {
            transport.receive(hostPosition(2, 2, count, kTempo, placeAt(frame)), kRate);
            ++next;
        }
        transport.advance(kCycle);
    }
    EXPECT_EQ(transport.reading().fraction, platform::kQuarterFraction);
    const double truth = placeAt(told[3] + kCycle);
    EXPECT_NEAR(transport.now(kRate).ppqPosition, truth, 0.5 / 1920.0 + 1e-6) << "the host at " << truth;
}

// Ardour's 3/2 with its tempo in wholes, without frames, telling its place once a beat from a start at
// the bar line: its first beat line is read at twice the standard's pace, with the readings at the
// meter's tempo left open (bar beat 1 is their first half note's second quarter note, where the
// standard's count was). Its next beat line (bar beat 2) that reading leads to only from the other
// place the last bar beat may mean; the one held led there from the start. It stays.
TEST(Lv2Transport, ARunOnPlaceLedToFromTheOtherMeaningOfTheLastDoesNotUnseatTheCount)
{
    constexpr double kRate = 96000.0, kTempo = 110.3;
    constexpr int kCycle = 512;
    const auto placeAt = [&](std::int64_t frame) { return double(frame) * kTempo / 60.0 / kRate; };
    platform::Lv2Transport transport;
    std::int64_t frame = 0, next = 0;
    for (; next < 3; frame += kCycle) {
        transport.cycleBegins();
        if (placeAt(frame) >= 2.0 * double(next)) {
            transport.receive(hostPosition(3, 2, platform::kQuarterTempoWholes, kTempo, placeAt(frame)), kRate);
            ++next;
        }
        transport.advance(kCycle);
    }
    EXPECT_EQ(transport.reading(), platform::kQuarterTempoWholes);
    const TimeInfo now = transport.now(kRate);
    EXPECT_NEAR(now.ppqPosition, placeAt(frame), 1.0 / 1920.0) << "the host at " << placeAt(frame);
    EXPECT_NEAR(now.tempo, kTempo, 1e-6);
}

// Ardour without frames, telling its place once a beat in cycles of 64 frames, starts inside a ramp
// it states by its first tempo. Its next position, in the cycle its next beat begins, leaps from the
// count by what the stated tempo ran off the ramp, and is followed as a jump it may be. Where the
// ramp rises, the count lagged: what it had not reached is owed now (without it, hits there were
// never heard). Where the ramp falls, the count ran ahead: nothing is owed.
TEST(Lv2Transport, ARampsFirstBeatOwesWhatItsStatedTempoLeftBehind)
{
    constexpr double kRate = 48000.0, kStated = 120.0, kFrom = 1.4;
    constexpr int kCycle = 64;
    struct Case {
        const char* name;
        double tempo, bend;  // the ramp's tempo where it starts, and how much more each frame (q/min)
        bool owed;
    };
    const Case cases[] = {{"rising", 130.0, 7.7e-4, true}, {"falling", 110.0, -7.7e-4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placeAt = [&](double f) { return kFrom + (c.tempo * f + c.bend * f * f / 2.0) / 60.0 / kRate; };
        platform::Lv2Transport transport;
        transport.cycleBegins();
        transport.receive(hostPosition(4, 4, platform::kBeatUnit, kStated, kFrom), kRate);
        transport.advance(kCycle);
        double f = kCycle;
        while (std::floor(placeAt(f)) == std::floor(placeAt(f - kCycle))) {
            transport.cycleBegins();
            transport.advance(kCycle);
            f += kCycle;
        }
        transport.cycleBegins();
        const double count = transport.now(kRate).ppqPosition;
        ASSERT_GT(std::fabs(placeAt(f) - count), 0.03) << "a leap no host's rounding explains";
        transport.receive(hostPosition(4, 4, platform::kBeatUnit, kStated, placeAt(f)), kRate);
        const TimeInfo now = transport.now(kRate);
        EXPECT_NEAR(now.ppqPosition, placeAt(f), 1e-6) << "followed";
        if (c.owed)
            EXPECT_NEAR(now.leapFrom, count, 1e-9) << "the leap to " << now.ppqPosition;
        else
            EXPECT_TRUE(std::isinf(now.leapFrom)) << "owed from " << now.leapFrom << ", the leap to " << now.ppqPosition;
    }
}

// A reading one leap taught (a position that leapt while the frames ran on, just as a tempo twice
// as fast would put it) is given up as soon as the host's positions show it wrong: with frames at
// the next cycle that parts the two, without frames once two agreements in a row have.
TEST(Lv2Transport, AReadingShownWrongIsGivenUp)
{
    constexpr double kRate = 48000.0, kTempo = 120.0, kPerFrame = kTempo / 60.0 / kRate;
    constexpr int kCycle = 256;
    for (const bool frames : {true, false}) {
        SCOPED_TRACE(frames ? "with frames" : "without frames");
        platform::Lv2Transport transport;
        std::int64_t frame = 0;
        const auto cycle = [&](double quarters, bool withFrame) {
            Lv2Position p = hostPosition(4, 4, platform::kBeatUnit, kTempo, quarters);
            p.frame = double(frame), p.hasFrame = withFrame;
            transport.receive(p, kRate);
            const TimeInfo now = transport.now(kRate);
            transport.advance(kCycle);
            frame += kCycle;
            return now;
        };
        for (int i = 0; i < 8; ++i) cycle(double(frame) * kPerFrame, true);
        // Where a tempo in halves (twice as fast) would have put it since the start.
        ASSERT_DOUBLE_EQ(cycle(2.0 * double(frame) * kPerFrame, true).tempo, 2.0 * kTempo) << "taught";
        const double shownAt = double(frame) * kPerFrame;
        double givenUp = -1.0;
        for (int i = 0; i < 400 && givenUp < 0.0; ++i) {
            const double truth = double(frame) * kPerFrame;
            const TimeInfo now = cycle(truth, frames);
            if (now.tempo == kTempo && std::fabs(now.ppqPosition - truth) < 1e-9) givenUp = truth - shownAt;
        }
        EXPECT_GE(givenUp, 0.0) << "never given up";
        EXPECT_LT(givenUp, frames ? 0.1 : 0.25) << "quarter notes after it was shown";
    }
}

// A host that counts as Ardour in 3/8, its reading learnt over bars of rolling, locates into a ramp
// it states by its first tempo: its positions move on at the ramp's pace, more than the agreement
// a count allows, and a reading that counts eighths otherwise may lead to them. The reading learnt
// holds, and from the locate's fifth position the count keeps to the ramp. (Taken for that other
// reading, the count ran at half the ramp's pace, pulled on block by block: hits a block late.)
TEST(Lv2Transport, ALocateIntoARampKeepsTheReadingLearntAtLength)
{
    constexpr double kRate = 44100.0, kStated = 154.5;
    constexpr int kCycle = 2048;
    constexpr Lv2Reading kArdour = platform::kQuarterTempoQuarters;
    platform::Lv2Transport transport;
    const auto send = [&](double quarters, double frame) {
        Lv2Position p = hostPosition(3, 8, kArdour, kStated, quarters);
        p.frame = frame, p.hasFrame = true;
        transport.receive(p, kRate);
        return transport.now(kRate);
    };
    double frame = 0.0;
    for (; frame * kStated / 60.0 / kRate < 20.0; frame += kCycle) {
        send(frame * kStated / 60.0 / kRate, frame);
        transport.advance(kCycle);
    }
    ASSERT_EQ(transport.reading(), kArdour);
    // The ramp where the host went: 171 quarter notes a minute there, a percent faster every block.
    constexpr double kThere = 6.12, kTempo = 171.0, kMore = 1.9 / kCycle;
    const double to = 300000.0;
    const auto placeAt = [&](double f) { return kThere + (kTempo * f + kMore * f * f / 2.0) / 60.0 / kRate; };
    const double slack = (kRate / 1500.0) * kTempo / 60.0 / kRate + 0.5 / 1920.0;  // 2/3 ms and half a tick
    for (int k = 0; k < 24; ++k) {
        const double f = double(k) * kCycle;
        const TimeInfo now = send(placeAt(f), to + f);
        EXPECT_EQ(transport.reading(), kArdour) << "block " << k << " after the locate";
        if (k >= 4) {
            EXPECT_NEAR(platform::timeInfoAfter(now, kCycle, kRate).ppqPosition, placeAt(f + kCycle), slack) << "block " << k;
        }
        transport.advance(kCycle);
    }
}

// A host without frames, its fraction in eighths, telling its place each cycle of 128 frames,
// locates two quarter notes on into a ramp it states as it goes. Another reading leads to the
// locate's place from where the pass began, and to the next place too: over one cycle its pace parts
// from the held one's by less than places agree within. The reading learnt at length holds, and the
// count keeps to the host's places. (Taken back as no seek, the count was read anew a fifth of a
// quarter note on and sounded at once what lay between.)
TEST(Lv2Transport, ALocateIntoARampToldEachCycleWaitsForTheCyclesAfterItToTellAnotherReading)
{
    constexpr double kRate = 44100.0, kStated = 121.7;
    constexpr int kCycle = 128;
    constexpr Lv2Reading kHeld = platform::kBeatUnit;
    platform::Lv2Transport transport;
    const auto send = [&](double tempo, double quarters) {
        transport.receive(hostPosition(6, 8, kHeld, tempo, std::round(quarters * 1920.0) / 1920.0), kRate);
        return transport.now(kRate);
    };
    int k = 0;
    for (; k < 122; ++k) {
        send(kStated, double(k) * kCycle * kStated / 60.0 / kRate);
        transport.advance(kCycle);
    }
    ASSERT_EQ(transport.reading(), kHeld);
    // The ramp where the host went, a little slower every cycle.
    double place = 2.690625, tempo = 104.831;
    const double slack = (kRate / 1500.0) * tempo / 60.0 / kRate + 1.0 / 1920.0;  // 2/3 ms and a tick
    for (k = 0; k < 32; ++k) {
        const TimeInfo now = send(tempo, place);
        EXPECT_EQ(transport.reading(), kHeld) << "cycle " << k << " after the locate";
        EXPECT_NEAR(now.ppqPosition, place, slack) << "cycle " << k << " after the locate";
        place += kCycle * (tempo - 0.016) / 60.0 / kRate, tempo -= 0.032;
        transport.advance(kCycle);
    }
}

// The same with a count never confirmed: Ardour in 3/4, its tempo in quarter notes, tells its place
// only when something changes. Rolling from a bar line, it tells nothing until it locates into a ramp
// it states as it goes, at just the place its tempo read in eighths would have reached. The count
// Ardour's own names holds, the locate stays a jump (a new pass: what the pass before played there
// is owed again), and the count keeps to the host's places. (Taken back as no seek, the pass before
// went on, and what it had played past the locate's place went unheard.)
TEST(Lv2Transport, ALocateIntoARampWhereAnotherReadingLeadsStaysAJumpForACountNotYetConfirmed)
{
    constexpr double kRate = 44100.0, kStated = 65.5;
    constexpr int kCycle = 256, kSilent = 817;
    constexpr Lv2Reading kHeld = platform::kQuarterTempoQuarters;
    platform::Lv2Transport transport(kHeld);
    const auto send = [&](double tempo, double quarters) {
        transport.cycleBegins();
        transport.receive(hostPosition(3, 4, kHeld, tempo, std::round(quarters * 1920.0) / 1920.0), kRate);
        return transport.now(kRate);
    };
    send(kStated, 12.0);
    for (int k = 0; k < kSilent; ++k) {
        transport.advance(kCycle);
        if (k + 1 < kSilent) transport.cycleBegins();
    }
    const TimeInfo before = transport.now(kRate);
    ASSERT_GT(before.ppqPosition, 17.0);
    // Its tempo read in eighths, the host would be here.
    double place = 12.0 + double(kSilent * kCycle) * kStated / 2.0 / 60.0 / kRate, tempo = 73.018;
    const TimeInfo located = send(tempo, place);
    ASSERT_NE(located.pass, before.pass);
    const double slack = (kRate / 1500.0) * tempo / 60.0 / kRate + 1.0 / 1920.0;  // 2/3 ms and a tick
    for (int k = 0; k < 32; ++k) {
        transport.advance(kCycle);
        place += kCycle * (tempo + 0.0075) / 60.0 / kRate, tempo += 0.015;
        const TimeInfo now = send(tempo, place);
        EXPECT_EQ(transport.reading(), kHeld) << "cycle " << k << " after the locate";
        EXPECT_EQ(now.pass, located.pass) << "cycle " << k << " after the locate";
        EXPECT_NEAR(now.ppqPosition, place, slack) << "cycle " << k << " after the locate";
    }
}

// A host without frames that counts as Ardour does in 9/8, its tempo in sixteenths, starts inside a
// ramp it states by its first tempo and tells its place every seventh cycle, less than once a beat
// of its count read by LV2's standard (which runs twice as fast there). No reading leads exactly, and
// each position alone may be a seek; the second along one reading's ramp is none: the count is learnt
// there, the pass goes on, and the count keeps to the ramp through the places since the start.
TEST(Lv2Transport, WithoutFramesTwoLeapsAlongOneRampTeachTheCountAndTheRamp)
{
    constexpr double kRate = 96000.0, kStated = 173.3, kTempo = 183.234, kMore = 0.38 / 4096.0;
    constexpr int kCycle = 4096, kEvery = 7;
    constexpr Lv2Reading kHost = platform::kQuarterTempoSixteenths;
    const auto placeAt = [&](double f) { return 13.5 + (kTempo * f + kMore * f * f / 2.0) / 60.0 / kRate; };
    platform::Lv2Transport transport;
    std::uint64_t pass = 0;
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE("position " + std::to_string(k));
        const double f = double(k * kEvery * kCycle);
        const TimeInfo before = transport.now(kRate);
        transport.receive(hostPosition(9, 8, kHost, kStated, placeAt(f)), kRate);
        const TimeInfo now = transport.now(kRate);
        if (k == 0) pass = now.pass;
        if (k >= 2) {
            EXPECT_EQ(transport.reading(), kHost);
            EXPECT_EQ(now.pass, pass) << "no jump";
        }
        if (k >= 3) {
            EXPECT_NEAR(before.ppqPosition, placeAt(f), 1.0 / 96.0) << "the count along the ramp";
        }
        for (int c = 0; c < kEvery; ++c) {
            transport.cycleBegins();
            transport.advance(kCycle);
        }
    }
}

namespace {

// Plays `roll` (cycles of Ardour's) into `t`; `seen` gets each cycle that carried a position, the
// count before it and the transport after it.
template <typename Seen>
void replayRoll(platform::Lv2Transport& t, double rate, const std::vector<kmtest::ArdourCycle>& roll, Seen seen, bool frames = true)
{
    for (const kmtest::ArdourCycle& c : roll) {
        if (c.hasPosition) {
            const TimeInfo count = t.now(rate);
            t.receive(kmtest::ardourPosition(c, frames), rate);
            seen(c, count, t.now(rate));
        }
        t.advance(c.frames);
    }
}

// The most frames the count lay off the host's positions in a loop range's passes after the first,
// as `roll` plays into a new transport.
double framesOffFromSecondPass(double rate, const std::vector<kmtest::ArdourCycle>& roll, bool frames = true)
{
    platform::Lv2Transport t;
    double worst = 0.0;
    replayRoll(t, rate, roll, [&](const kmtest::ArdourCycle&, const TimeInfo& count, const TimeInfo& now) {
        if (now.pass >= 2 && count.pass == now.pass)
            worst = std::max(worst, std::fabs(count.ppqPosition - now.ppqPosition) * 60.0 * rate / now.tempo);
    }, frames);
    return worst;
}

// Ardour's stop after `frames` frames (whole cycles) of a roll from `from`: the place where it
// stopped, speed 0.
Lv2Position ardourStop(const kmtest::ArdourPlay& play, double from, std::int64_t frames, double loopFrom = 0.0, double loopTo = 0.0)
{
    Lv2Position p = kmtest::ardourPosition(kmtest::ardourRoll(play, from, frames + play.cycle, loopFrom, loopTo).back());
    p.speed = 0.0;
    return p;
}

std::vector<kmtest::ArdourCycle> joined(std::vector<kmtest::ArdourCycle> a, const std::vector<kmtest::ArdourCycle>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// A count read anew keeps the host's pass: a host whose positions come every fourth block with its
// frames, counting 6/8 as a JACK master does (tempo in quarters), is read anew once, and its pass
// is the one its start began. The time info tells the reading anew (TimeInfo::reading) where it
// happens, once.
TEST(Lv2Transport, ACountReadAnewKeepsThePass)
{
    constexpr double kRate = 48000.0, kTempo = 128.0, kPerFrame = kTempo / 60.0 / kRate;
    constexpr Lv2Reading kJackMaster{platform::kUnitFraction, 4};
    platform::Lv2Transport transport;
    int readAnew = 0;
    for (std::int64_t frame = 0; frame < 48000; frame += 512) {
        if (frame % 2048 == 0) {
            const Lv2Reading before = transport.reading();
            const std::uint64_t counted = transport.now(kRate).reading;
            Lv2Position p = hostPosition(6, 8, kJackMaster, kTempo, double(frame) * kPerFrame);
            p.frame = double(frame), p.hasFrame = true;
            transport.receive(p, kRate);
            const bool anew = frame > 0 && !(transport.reading() == before);
            readAnew += anew ? 1 : 0;
            EXPECT_EQ(transport.now(kRate).reading, counted + (anew ? 1u : 0u)) << "at frame " << frame;
        }
        EXPECT_EQ(transport.now(kRate).pass, 1u) << "at frame " << frame;
        transport.advance(512);
    }
    EXPECT_EQ(transport.reading(), kJackMaster);
    EXPECT_EQ(readAnew, 1);
    EXPECT_EQ(transport.now(kRate).reading, 1u);
}

// A host counting as Ardour in halves (its fraction in quarter notes runs on into the next half note)
// that starts a hair before an odd quarter note: rounded to its tick, its first place is a bar beat
// that means that quarter note or the next. Where the count took the later one, the host's place
// is a quarter note behind it until its fraction turns over at the next beat line. Taking that
// place is the count read anew (TimeInfo::reading), never the host playing on: within one pass and
// one reading the count only moves on. (Taken as playing on, the hits the count had sounded a
// quarter note early counted as sounded where they belong, and went missing there.)
TEST(Lv2Transport, AHalfNotesFractionReadOnTheOtherLineIsACountReadAnew)
{
    constexpr double kRate = 48000.0, kTempo = 123.4, kPerFrame = kTempo / 60.0 / kRate;
    constexpr int kCycle = 32;
    struct Start {
        int numerator;
        double quarters;
    };
    for (const Start start : {Start{3, 2.9999}, Start{2, 0.9999}})
        for (const int note : {1, 2, 4})
            for (const bool frames : {true, false}) {
                SCOPED_TRACE(testing::Message() << start.numerator << "/2 from quarter " << start.quarters << ", tempo in " << note
                                                << (frames ? ", with frames" : ""));
                const Lv2Reading count{platform::kQuarterFraction, note};
                platform::Lv2Transport t;
                Lv2Position stopped = hostPosition(start.numerator, 2, count, kTempo, start.quarters);
                stopped.speed = 0.0;
                t.receive(stopped, kRate);
                int backs = 0;
                for (std::int64_t frame = 0; frame < std::int64_t(3.0 / kPerFrame); frame += kCycle) {
                    const double truth = start.quarters + double(frame) * kPerFrame;
                    const TimeInfo before = t.now(kRate);
                    Lv2Position p = hostPosition(start.numerator, 2, count, kTempo, truth);
                    p.frame = double(frame), p.hasFrame = frames;
                    t.receive(p, kRate);
                    const TimeInfo after = t.now(kRate);
                    if (frame > 0 && after.pass == before.pass && after.reading == before.reading) {
                        EXPECT_NEAR(after.ppqPosition, before.ppqPosition, 1.0 / 96.0) << "at quarter " << truth;
                    }
                    backs += after.ppqPosition < before.ppqPosition - 0.5 ? 1 : 0;
                    t.advance(kCycle);
                }
                EXPECT_LE(backs, 1);
                const double truth = start.quarters + 3.0;
                EXPECT_NEAR(t.now(kRate).ppqPosition, truth, 1.0 / 96.0);
            }
}

// Ardour's count in meters of eighths, its tempo in quarter notes, without time:frame, a position
// every short cycle, started a hair before an eighth's line: the leap over that line shows a fraction
// in quarter notes, but a span of a few cycles tells no tempo from one twice or half as fast. When
// the count held falls off later in that eighth, the readings that lead on include LV2's at half
// the tempo, whose place lies a quarter of a quarter note back from the line, where none of its
// counts leads: the count is Ardour's from there on, not LV2's until the next eighth's line.
// (Taken for LV2's, the next eighth's first hits went out late, at its next position.)
TEST(Lv2Transport, AReadingWhoseCountLeadsNowhereNearItsPlaceSinceThePassBeganIsNotTaken)
{
    constexpr double kRate = 44100.0, kTempo = 220.7, kPerFrame = kTempo / 60.0 / kRate;
    constexpr int kCycle = 8;
    for (const int numerator : {6, 9, 12}) {
        SCOPED_TRACE(testing::Message() << numerator << "/8");
        const double start = 2.0 - 0.0006;
        platform::Lv2Transport t;
        Lv2Position stopped = hostPosition(numerator, 8, platform::kQuarterTempoQuarters, kTempo, 0.0);
        stopped.speed = 0.0;
        t.receive(stopped, kRate);
        double worst = 0.0;
        for (std::int64_t frame = 0; start + double(frame) * kPerFrame < 2.45; frame += kCycle) {
            const double truth = start + double(frame) * kPerFrame;
            t.receive(hostPosition(numerator, 8, platform::kQuarterTempoQuarters, kTempo, truth), kRate);
            if (truth > 2.1)
                worst = std::max(worst, std::fabs(t.now(kRate).ppqPosition - truth));
            t.advance(kCycle);
        }
        EXPECT_LT(worst, 1.0 / 960.0);
        EXPECT_EQ(t.reading(), platform::kQuarterTempoQuarters);
    }
}

// A seek (its frames leap) before the count is shown, then positions that show it (Ardour's count
// in 9/8, its tempo in quarters: inside an eighth it fits LV2's at half the tempo, and the next
// eighth shows it): the pass the seek began is placed anew by the count read anew, from the seek's
// target, and nothing before that target was passed over.
TEST(Lv2Transport, ACountReadAnewAfterASeekPlacesThePassFromTheSeeksTarget)
{
    kmtest::ArdourPlay play;
    play.tempo = 128.0, play.numerator = 9, play.denominator = 8;
    const std::vector<kmtest::ArdourCycle> roll =
        joined(kmtest::ardourRoll(play, 0.0, 2 * 512), kmtest::ardourRoll(play, 3.2, 48000));
    platform::Lv2Transport t;
    double passFrom = -1.0;
    std::uint64_t pass = 0;
    replayRoll(t, play.rate, roll, [&](const kmtest::ArdourCycle&, const TimeInfo& count, const TimeInfo& now) {
        if (now.reading != count.reading && passFrom < 0.0) passFrom = now.passFrom, pass = now.pass;
    });
    EXPECT_EQ(pass, 2u) << "the seek's pass";
    EXPECT_NEAR(passFrom, 3.2, 1.0 / 1920.0);
    EXPECT_EQ(t.reading(), platform::kQuarterTempoQuarters);
}

// A start at a place a fraction in quarter notes leaves open in halves (Ardour's 3/2 and 2/2, its
// tempo in eighths: inside the first half note it fits LV2's count at twice the tempo, placed a
// quarter note further on), learnt at the next half note's line: the count read anew places the pass
// where it leads from there, the quarter note back. (Placed at the other line, the hits the guess left
// unheard between the two went by unsounded.)
TEST(Lv2Transport, ACountReadAnewPlacesAnOpenStartWhereItLeadsFrom)
{
    struct Row {
        int numerator;
        double start;
    };
    for (const Row row : {Row{3, 3.0}, Row{2, 1.0}, Row{3, 1.0}}) {
        SCOPED_TRACE(testing::Message() << row.numerator << "/2 from " << row.start);
        kmtest::ArdourPlay play;
        play.told = kmtest::ArdourPlay::Told::EveryCycle;
        play.tempo = 59.9, play.tempoNote = 8, play.numerator = row.numerator, play.denominator = 2, play.cycle = 1024;
        platform::Lv2Transport t;
        double passFrom = -1.0;
        replayRoll(t, play.rate, kmtest::ardourRoll(play, row.start, 96000), [&](const kmtest::ArdourCycle&, const TimeInfo& count, const TimeInfo& now) {
            if (now.reading != count.reading && t.reading() == platform::kQuarterTempoEighths && passFrom < 0.0)
                passFrom = now.passFrom;
        });
        EXPECT_NEAR(passFrom, row.start, 1.0 / 1920.0);
        EXPECT_EQ(t.reading(), platform::kQuarterTempoEighths);
    }
}

// A host without time:frame that stops and starts again at the same place inside its first beat,
// before its positions have shown its count (Ardour's 3/4 with its tempo in eighths, 96 kHz, cycles
// of 64: nothing between its first cycle and its first beat, while LV2's count runs at twice its
// pace): the place it stops at lies off the count, but a count not yet shown right says nothing of
// a leap, so the start goes on with the pass.
TEST(Lv2Transport, AStopAndAStartInsideTheFirstBeatGoOnWithThePassWithoutFrames)
{
    kmtest::ArdourPlay play;
    play.rate = 96000.0, play.cycle = 64, play.tempo = 128.0;
    play.numerator = 3, play.denominator = 4, play.tempoNote = 8;
    const std::int64_t rolled = 22464;  // quarter note 0.5
    platform::Lv2Transport t;
    replayRoll(t, play.rate, kmtest::ardourRoll(play, 0.0, rolled), [](auto&&...) {}, false);
    const TimeInfo before = t.now(play.rate);
    ASSERT_GT(before.ppqPosition, 0.9) << "the count ran at twice the pace";
    Lv2Position stop = ardourStop(play, 0.0, rolled);
    stop.hasFrame = false;
    t.receive(stop, play.rate);
    t.advance(4096);
    Lv2Position start = kmtest::ardourPosition(kmtest::ardourRoll(play, kmtest::ardourQuarterAt(play, stop.frame), 64).front(), false);
    t.receive(start, play.rate);
    EXPECT_EQ(t.now(play.rate).pass, before.pass);
    EXPECT_TRUE(t.now(play.rate).transportRunning);
}

// The host's passes: a start begins one, and so does each jump of the host's (its frames leap, or
// without frames no reading leads there) and a new meter whose bars put the loop elsewhere. A stop
// and a start at the same place, playing on, and a new meter whose bars keep the place go on with
// the pass.
TEST(Lv2Transport, ANewPassBeginsWhereTheHostJumpsAndNowhereElse)
{
    constexpr double kRate = 48000.0, kTempo = 120.0;
    constexpr int kCycle = 480;  // a fiftieth of a quarter note
    for (const bool frames : {true, false}) {
        SCOPED_TRACE(frames ? "with frames" : "without frames");
        platform::Lv2Transport t;
        int cycles = 0;  // the host's timeline, in cycles
        double frame = 0.0;
        // A cycle of the host's, its position told as `told` (the host's place by default); the pass after it.
        const auto cycle = [&](bool running = true, std::optional<Lv2Position> told = std::nullopt) {
            Lv2Position p = told ? *told : hostPosition(4, 4, platform::kBeatUnit, kTempo, cycles / 50.0);
            p.speed = running ? 1.0 : 0.0, p.hasSpeed = true;
            p.frame = frame, p.hasFrame = frames;
            t.receive(p, kRate);
            const std::uint64_t pass = t.now(kRate).pass;
            t.advance(kCycle);
            if (running) ++cycles, frame += kCycle;
            return pass;
        };
        EXPECT_EQ(cycle(), 1u) << "the first start";
        for (int i = 0; i < 20; ++i) cycle();
        EXPECT_EQ(cycle(), 1u) << "playing on";
        EXPECT_EQ(cycle(false), 1u) << "a stop";
        EXPECT_EQ(cycle(), 1u) << "a start where it stopped";
        cycle(false);
        cycles += 150, frame += 150 * kCycle;
        EXPECT_EQ(cycle(), 2u) << "a start elsewhere";
        cycle();
        cycles -= 100, frame -= 100 * kCycle;
        EXPECT_EQ(cycle(), 3u) << "a seek back";
        while (cycles < 400) cycle();  // to bar 3, quarter note 8
        const Lv2Position halves = hostPosition(2, 2, platform::kBeatUnit, kTempo, 8.0);
        EXPECT_EQ(cycle(true, halves), 3u) << "4/4 to 2/2: bar 3 falls where it did";
        Lv2Position nineEight = hostPosition(9, 8, platform::kBeatUnit, kTempo, 8.02);
        nineEight.bar = 2, nineEight.barBeat = 0.04;  // the host's third bar, now of 9/8
        EXPECT_EQ(cycle(true, nineEight), 4u) << "2/2 to 9/8: bar 3 counted anew";
        EXPECT_NEAR(t.now(kRate).ppqPosition, 9.02 + 0.02, 1e-9);
    }
}

// A host that tells a new meter a cycle after its bar line, which fell on the cycle before's
// start, its bar beat a little further than the cycle ran: a fraction of a frame's rounding, or a
// few frames of jitter, with its frames or without them. In meters of halves counted as Ardour
// counts (its fraction in quarter notes runs on into the next half note) the bar beat may also mean
// a quarter note less. The new count lies as far past its bar line as the count did past its own,
// and its pass begins at the bar line, so that what it holds from there on sounds.
TEST(Lv2Transport, ANewMeterToldACycleLateBeginsItsPassAtItsBarLine)
{
    constexpr double kRate = 48000.0, kTempo = 120.0, kPerFrame = kTempo / 60.0 / kRate;
    constexpr int kCycle = 480;  // a fiftieth of a quarter note
    struct Row {
        int numerator, denominator, toNumerator, toDenominator;  // the change at the host's bar 2
        Lv2Reading count;
        bool frames;
        double further;  // frames
    };
    const Row rows[] = {
        {4, 4, 9, 8, platform::kBeatUnit, true, 0.0},
        {4, 4, 9, 8, platform::kBeatUnit, true, 0.3},
        {4, 4, 9, 8, platform::kBeatUnit, true, 0.9},
        {4, 4, 9, 8, platform::kBeatUnit, true, 4.0},
        {12, 8, 9, 8, platform::kQuarterTempoEighths, false, 4.0},
        {2, 4, 3, 2, platform::kQuarterTempoQuarters, true, 0.0},
        {2, 4, 3, 2, platform::kQuarterTempoQuarters, false, 4.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.numerator) + "/" + std::to_string(row.denominator) + " to " +
                     std::to_string(row.toNumerator) + "/" + std::to_string(row.toDenominator) + (row.frames ? "" : " without frames") +
                     ", its bar beat " + std::to_string(row.further) + " frame further");
        const double bar = 4.0 * row.numerator / row.denominator, newBar = 4.0 * row.toNumerator / row.toDenominator;
        const int change = int(std::lround(2.0 * bar * 50.0));  // the cycle the new meter begins
        platform::Lv2Transport t(row.count);
        for (int cycle = 0; cycle <= change + 1; ++cycle) {
            Lv2Position p = hostPosition(row.numerator, row.denominator, row.count, kTempo, cycle / 50.0);
            if (cycle == change + 1) {
                p = hostPosition(row.toNumerator, row.toDenominator, row.count, kTempo, 0.02 + row.further * kPerFrame);
                p.bar = 2;
            }
            p.frame = double(cycle) * kCycle, p.hasFrame = row.frames;
            t.receive(p, kRate);
            if (cycle <= change) t.advance(kCycle);
        }
        const TimeInfo now = t.now(kRate);
        EXPECT_NEAR(now.ppqPosition, 2.0 * newBar + 0.02 + row.further * kPerFrame, 1.0 / 1920.0);
        EXPECT_NEAR(now.passFrom, 2.0 * newBar, 1e-9);
    }
}

// A host that tells a new meter at its bar line, which falls on a cycle's start, its place jittered
// a few frames before the line (so it names the bar before, its bar beat just short of that bar's
// end), with its frames or without them: the new meter still begins at the bar line the count
// reached, and its pass with it, so that what it holds from there on sounds.
TEST(Lv2Transport, ANewMeterToldAHairBeforeItsBarLineBeginsItsPassThere)
{
    constexpr double kRate = 48000.0, kTempo = 120.0, kPerFrame = kTempo / 60.0 / kRate;
    constexpr int kCycle = 480;  // a fiftieth of a quarter note
    struct Row {
        int numerator, denominator, toNumerator, toDenominator;  // the change at the host's bar 2
        bool frames;
    };
    const Row rows[] = {{4, 4, 9, 8, true}, {4, 4, 9, 8, false}, {9, 8, 2, 4, true}, {2, 2, 6, 8, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.numerator) + "/" + std::to_string(row.denominator) + " to " +
                     std::to_string(row.toNumerator) + "/" + std::to_string(row.toDenominator) + (row.frames ? "" : " without frames"));
        const double bar = 4.0 * row.numerator / row.denominator, newBar = 4.0 * row.toNumerator / row.toDenominator;
        const int change = int(std::lround(2.0 * bar * 50.0));  // the cycle the new meter begins
        platform::Lv2Transport t;
        for (int cycle = 0; cycle <= change; ++cycle) {
            Lv2Position p = cycle < change ? hostPosition(row.numerator, row.denominator, platform::kBeatUnit, kTempo, cycle / 50.0)
                                           : hostPosition(row.toNumerator, row.toDenominator, platform::kBeatUnit, kTempo,
                                                          2.0 * newBar - 4.0 * kPerFrame);
            p.frame = double(cycle) * kCycle, p.hasFrame = row.frames;
            t.receive(p, kRate);
            if (cycle < change) t.advance(kCycle);
        }
        const TimeInfo now = t.now(kRate);
        EXPECT_NEAR(now.ppqPosition, 2.0 * newBar - 4.0 * kPerFrame, 1.0 / 1920.0);
        EXPECT_EQ(now.passFrom, now.ppqPosition);
    }
}

// A host without time:frame that tells its place only at its start and at a change of meter (7/8
// to 2/2 at its bar 2, its tempo in quarters throughout), read by the standard from its
// start so that the count ran off. No frames show a jump: the frames the count ran since the start
// show the reading whose count crosses the line of bar 2 there, and the new meter plays at the
// host's tempo from its bar line.
TEST(Lv2Transport, ANewMeterWithoutFramesShowsHowTheHostCountsWhereTheCountRanOff)
{
    constexpr double kRate = 48000.0, kTempo = 120.0;
    platform::Lv2Transport t;
    Lv2Position start = hostPosition(7, 8, platform::kBeatUnit, kTempo, 0.0);
    start.beatsPerMinute = kTempo;
    t.receive(start, kRate);
    t.advance(std::llround(7.0 * 60.0 / kTempo * kRate));  // to its bar 2
    Lv2Position change = hostPosition(2, 2, platform::kBeatUnit, kTempo, 0.0);
    change.bar = 2, change.beatsPerMinute = kTempo;
    t.receive(change, kRate);
    const TimeInfo now = t.now(kRate);
    EXPECT_NEAR(now.tempo, kTempo, 1e-9);
    EXPECT_NEAR(now.ppqPosition, 8.0, 1.0 / 1920.0);
    EXPECT_NEAR(now.passFrom, 8.0, 1e-9);
}

// The same host in 3/8, its fraction in beats and its tempo in quarters, tells a new meter of 6/8 at
// its bar 2 a few frames past the line. Just past a beat line its fraction read in quarter notes lies
// near too (twice as far past): the nearer reading is the host's, not the first that fits.
TEST(Lv2Transport, ANewMeterWithoutFramesJustPastItsLineIsCountedByTheNearestReading)
{
    constexpr double kRate = 44100.0, kTempo = 120.0;
    constexpr std::int64_t kPast = 70;  // frames past the line of bar 2
    const double past = double(kPast) * kTempo / 60.0 / kRate;
    const Lv2Reading host{platform::kUnitFraction, 4};
    platform::Lv2Transport t;
    t.receive(hostPosition(3, 8, host, kTempo, 0.0), kRate);
    t.advance(std::llround(3.0 * 60.0 / kTempo * kRate) + kPast);
    Lv2Position change = hostPosition(6, 8, host, kTempo, past);
    change.bar = 2;
    t.receive(change, kRate);
    const TimeInfo now = t.now(kRate);
    EXPECT_NEAR(now.tempo, kTempo, 1e-9);
    EXPECT_NEAR(now.ppqPosition, 6.0 + past, 1.0 / 1920.0);
}

// A host that tells its place only on change, with its frames, and counts unlike the standard (a
// tempo in eighths in 3/4, in quarters in 3/8; its fraction in quarter notes): read by the standard
// from its start, the count runs off. It changes its meter at its bar 2 and tells it a cycle late:
// its frames since its start show how it counts (the one reading whose count crosses the line of
// bar 2 as far before the position as the position lies past its new bar line), so the new meter
// plays at the host's tempo from its bar line.
TEST(Lv2Transport, ANewMeterToldLateShowsHowTheHostCountsWhereTheCountRanOff)
{
    constexpr double kRate = 48000.0, kTempo = 120.0;
    constexpr int kCycle = 480;  // a fiftieth of a quarter note
    struct Row {
        int numerator, denominator, toNumerator, toDenominator;
        Lv2Reading count;
    };
    const Row rows[] = {
        {3, 4, 9, 8, {platform::kQuarterFraction, 8}},
        {3, 8, 5, 8, platform::kQuarterTempoQuarters},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.numerator) + "/" + std::to_string(row.denominator) + " to " +
                     std::to_string(row.toNumerator) + "/" + std::to_string(row.toDenominator));
        const double bar = 4.0 * row.numerator / row.denominator, newBar = 4.0 * row.toNumerator / row.toDenominator;
        const int told = int(std::lround(2.0 * bar * 50.0)) + 1;  // the cycle after the one bar 2 began at
        platform::Lv2Transport t;
        Lv2Position start = hostPosition(row.numerator, row.denominator, row.count, kTempo, 0.0);
        start.frame = 0.0, start.hasFrame = true;
        t.receive(start, kRate);
        t.advance(std::int64_t(told) * kCycle);
        Lv2Position change = hostPosition(row.toNumerator, row.toDenominator, row.count, kTempo, 0.02);
        change.bar = 2;
        change.frame = double(told) * kCycle, change.hasFrame = true;
        t.receive(change, kRate);
        const TimeInfo now = t.now(kRate);
        EXPECT_NEAR(now.tempo, kTempo, 1e-9);
        EXPECT_NEAR(now.ppqPosition, 2.0 * newBar + 0.02, 1.0 / 1920.0);
        EXPECT_NEAR(now.passFrom, 2.0 * newBar, 1e-9);
    }
}

// A host in 7/8 that counts its fraction in beats and its tempo in quarter notes, telling its place
// with its frames only where something changes: a new meter of 4/4 told a cycle late (its frames show
// the tempo's note; in 4/4 neither fraction shows, and Ardour's is taken), then a range's wrap back
// into 7/8 to a place a hair before a beat line, its fraction in beats all but a whole beat. In
// quarter notes no host sends that fraction: the wrap is read in beats, a jump there. (Read in
// quarter notes the place was none, and the count played on past the wrap: a new bar's hits, not
// the range's.)
TEST(Lv2Transport, AJumpToAPlaceTheHeldFractionCannotSendIsReadInBeats)
{
    constexpr double kRate = 96000.0, kTempo = 57.4, kPerFrame = kTempo / 60.0 / kRate;
    constexpr int kCycle = 2048;
    constexpr Lv2Reading kCount{platform::kUnitFraction, 4};
    platform::Lv2Transport t;
    std::int64_t frame = 0;
    const auto told = [&](Lv2Position p) {
        p.frame = double(frame), p.hasFrame = true;
        t.receive(p, kRate);
    };
    told(hostPosition(7, 8, kCount, kTempo, 0.0));
    // The bar line of 4/4 at quarter note 3.5 (its bar 1 counted on at 4), told at the next cycle.
    const std::int64_t line = std::int64_t(std::ceil(3.5 / kPerFrame));
    for (; frame <= line; frame += kCycle)
        t.advance(kCycle);
    told(hostPosition(4, 4, kCount, kTempo, 4.0 + double(frame) * kPerFrame - 3.5));
    for (int cycle = 0; cycle < 100; ++cycle, frame += kCycle)
        t.advance(kCycle);
    const std::uint64_t pass = t.now(kRate).pass;
    // The wrap to quarter note 3, its place told a float's hair short of it.
    frame = std::int64_t(std::llround(3.0 / kPerFrame));
    told(hostPosition(7, 8, kCount, kTempo, 3.0 - 1e-6));
    TimeInfo now = t.now(kRate);
    EXPECT_NEAR(now.ppqPosition, 3.0, 1.0 / 1920.0);
    EXPECT_EQ(now.pass, pass + 1);
    t.advance(kCycle);
    now = t.now(kRate);
    EXPECT_NEAR(now.ppqPosition, 3.0 + kCycle * kPerFrame, 1.0 / 1920.0);
    EXPECT_NEAR(now.tempo, kTempo, 1e-9);
}

// A host counting halves as Ardour does (its fraction in quarter notes, run on into the half note),
// without time:frame, telling its place every cycle in 2/4; at beat 7, the second beat of a bar, it
// wraps to bar 2 of 2/2 (a loop range over a meter change). The count lies a quarter note short of
// that bar's line, where bar 1's fraction run on would put a half note's place; but bar 1 was never
// of halves: the place is the bar's line, a jump there.
TEST(Lv2Transport, AJumpIntoAMeterOfHalvesIsReadInsideTheBarItNames)
{
    constexpr double kRate = 48000.0, kTempo = 237.0;
    constexpr std::int64_t kCycle = 128;
    platform::Lv2Transport transport(platform::kQuarterTempoQuarters);
    double quarters = 6.0;
    transport.receive(hostPosition(2, 4, platform::kQuarterTempoQuarters, kTempo, quarters), kRate);
    while (quarters < 7.0) {
        transport.cycleBegins();
        transport.advance(kCycle);
        quarters += double(kCycle) * kTempo / 60.0 / kRate;
        transport.receive(hostPosition(2, 4, platform::kQuarterTempoQuarters, kTempo, quarters), kRate);
    }
    const std::uint64_t pass = transport.now(kRate).pass;
    transport.cycleBegins();
    transport.advance(kCycle / 2);
    transport.receive(hostPosition(2, 2, platform::kQuarterTempoQuarters, kTempo, 8.0), kRate);
    const TimeInfo wrapped = transport.now(kRate);
    EXPECT_NEAR(wrapped.ppqPosition, 8.0, 1e-9);
    EXPECT_EQ(wrapped.pass, pass + 1) << "the host's jump";
    EXPECT_EQ(wrapped.numerator, 2);
    EXPECT_EQ(wrapped.denominator, 2);
}

// A host in 3/2 that counts its fraction in beats and its tempo in quarter notes, without time:frame,
// rounding its place to 1/960 of a quarter note and telling it once a half note just past the line
// (its places as one such host told them): the second shows its tempo, read in quarter notes with
// Ardour's fraction (a guess: on a beat line both fractions read alike). It stops a sixth of a half
// note on, where the count has run to, and starts there again at once: read in quarter notes that
// place lies half as far past the line, behind the count; in beats it is where the count is, and
// the count goes on from there. (Read in quarter notes, the count started again 0.085 quarter notes
// behind the host.)
TEST(Lv2Transport, WithoutFramesAStopWhereTheCountIsShowsTheFractionThatReadsItThere)
{
    constexpr double kRate = 44100.0, kTempo = 95.4, kPerFrame = kTempo / 60.0 / kRate, kTick = 1.0 / 960.0;
    constexpr int kCycle = 32;
    constexpr Lv2Reading kCount{platform::kUnitFraction, 4};
    platform::Lv2Transport transport;
    struct Told {
        std::int64_t frame;
        double quarters, speed;
    };
    const Told told[] = {{0, 12.0, 0.0},      {64, 12.0, 1.0},
                         {55552, 14.0 + kTick, 1.0}, {111008, 16.0, 1.0},
                         {115744, 16.0 + 164.0 * kTick, 0.0}, {115776, 16.0 + 164.0 * kTick, 1.0}};
    std::size_t next = 0;
    double worst = 0.0;
    for (std::int64_t frame = 0; frame < told[std::size(told) - 1].frame + 8000; frame += kCycle) {
        if (next < std::size(told) && told[next].frame == frame) {
            Lv2Position p = hostPosition(3, 2, kCount, kTempo, told[next].quarters);
            p.speed = told[next].speed;
            transport.receive(p, kRate);
            ++next;
        }
        if (next == std::size(told)) {
            const double truth = told[next - 1].quarters + double(frame - told[next - 1].frame) * kPerFrame;
            worst = std::max(worst, std::fabs(transport.now(kRate).ppqPosition - truth) / kPerFrame);
        }
        transport.advance(kCycle);
    }
    EXPECT_LT(worst, kRate / 1500.0 + kTick / 2.0 / kPerFrame) << "frames off (2/3 ms and half the host's tick)";
    EXPECT_EQ(transport.reading(), kCount);
}

// Ardour changing 4/4 to 9/8 at frame 180000, inside a cycle of 512 frames, and telling it at the
// next cycle's start, its beats of eighths counted its own way (ardour7/maps): where nothing showed
// that way yet, the new count lies as far past its bar line as the count did past its own, so the
// count goes on from there without being read anew a cycle later.
TEST(Lv2Transport, ANewMeterToldInsideACycleIsCountedAsFarPastItsBarLineAsTheCountWas)
{
    bool told = false;
    for (const kmtest::ArdourSession& s : kmtest::readArdourSessions(KM_ARDOUR7_POSITIONS + std::string("/maps"))) {
        if (s.name != "meter_4-4_9-8_512_from_170000") continue;
        replay(s, [&](const kmtest::ArdourCycle& c, const TimeInfo& count, const TimeInfo& now) {
            if (c.numerator == 9 && !told) {
                told = true;
                EXPECT_NEAR(now.passFrom, 9.0, 1e-9) << "the new count's bar line";
                EXPECT_NEAR(now.ppqPosition, 9.0 + 240.0 * 128.0 / 60.0 / s.rate, 1e-3) << "at frame " << c.frame;
            } else if (told) {
                EXPECT_NEAR(count.ppqPosition, now.ppqPosition, 32.0 * now.tempo / 60.0 / s.rate) << "at frame " << c.frame;
                EXPECT_EQ(now.reading, count.reading) << "read anew at frame " << c.frame;
            }
        });
    }
    EXPECT_TRUE(told);
}

// A host changing its meter at its third bar while it rolls (a position every cycle, with its
// frames; the change falls on a cycle's start), in meters whose note changes too, and back: from
// the change on, the host's bars, counted in the new meter, decide at once, and the tempo stays the
// host's, whether its tempo number moves with the meter's note (as LV2 defines) or stays (Ardour's
// tempo is in a note of its own). Two changes of the note in a row find the way back.
TEST(Lv2Transport, AMeterChangeIsFollowedAtItsBarLine)
{
    constexpr double kRate = 48000.0, kTempo = 120.0, kPerFrame = kTempo / 60.0 / kRate;
    constexpr int kCycle = 500;  // a 96th of a quarter note: every change falls on a cycle's start
    struct Meter {
        int numerator, denominator;
        double bar() const { return numerator * 4.0 / denominator; }
    };
    struct Row {
        std::vector<Meter> meters;  // each from the host's bar 2 of the one before (bars from 0)
        bool numberStays;           // the tempo number stays through a change of the meter's note
    };
    const Row rows[] = {
        {{{4, 4}, {9, 8}}, false}, {{{4, 4}, {9, 8}}, true},   {{{3, 4}, {3, 8}}, false}, {{{3, 4}, {3, 8}}, true},
        {{{3, 8}, {3, 4}}, false}, {{{3, 8}, {3, 4}}, true},   {{{6, 8}, {6, 4}}, false}, {{{6, 8}, {6, 4}}, true},
        {{{6, 4}, {6, 8}}, false}, {{{2, 4}, {2, 2}}, false},  {{{2, 2}, {2, 4}}, true},
        {{{3, 4}, {3, 8}, {3, 4}}, false}, {{{3, 4}, {3, 8}, {3, 4}}, true},
    };
    for (const Row& row : rows) {
        std::string name;
        for (const Meter& m : row.meters) name += std::to_string(m.numerator) + "/" + std::to_string(m.denominator) + " ";
        SCOPED_TRACE(name + (row.numberStays ? "(its tempo number stays)" : "(its tempo number moves)"));
        platform::Lv2Transport transport;
        // Where each meter begins on the host's timeline (quarter notes) and its bar count.
        std::vector<double> from{0.0};
        for (std::size_t i = 0; i + 1 < row.meters.size(); ++i) from.push_back(from.back() + 2.0 * row.meters[i].bar());
        const double end = from.back() + 3.0 * row.meters.back().bar();
        for (std::int64_t frame = 0; double(frame) * kPerFrame < end; frame += kCycle) {
            const double truth = double(frame) * kPerFrame;
            std::size_t k = 0;
            while (k + 1 < from.size() && truth >= from[k + 1] - 1e-9) ++k;
            const Meter m = row.meters[k];
            const double intoMeter = truth - from[k], bars = std::floor(intoMeter / m.bar() + 1e-9);
            Lv2Position p = hostPosition(m.numerator, m.denominator, platform::kBeatUnit, kTempo, intoMeter - bars * m.bar());
            p.bar = 2.0 * double(k) + bars;  // the host's own count of bars
            if (row.numberStays)
                p.beatsPerMinute = kTempo * row.meters[0].denominator / 4.0;
            p.frame = double(frame), p.hasFrame = true;
            transport.receive(p, kRate);
            const TimeInfo now = transport.now(kRate);
            // The host's bars counted in the meter in force.
            const double counted = p.bar * m.bar() + (intoMeter - bars * m.bar());
            ASSERT_NEAR(now.ppqPosition, counted, 1e-5) << "at quarter " << truth;
            ASSERT_NEAR(now.tempo, kTempo, 1e-9) << "at quarter " << truth;
            transport.advance(kCycle);
        }
    }
}

// How the tempo number is read across changes of the meter's note (a position every cycle, with
// frames or without, each change at a bar line): a number that stays through a change is in a note
// of the host's own (quarters here), one that moves with the note is in the meter's note, also
// after the number stayed at an earlier change (the way back to the standard reading).
TEST(Lv2Transport, AChangeOfTheMetersNoteTellsTheTempoNumbersNote)
{
    constexpr double kRate = 48000.0;
    constexpr int kCycle = 500;
    struct Step {
        int numerator, denominator;
        double beatsPerMinute;  // as sent
        double tempo;           // quarter notes a minute
    };
    const Step steps[] = {{3, 4, 120.0, 120.0}, {3, 8, 120.0, 120.0}, {3, 16, 240.0, 60.0}, {3, 8, 120.0, 60.0}};
    for (const bool frames : {true, false}) {
        platform::Lv2Transport transport;
        double quarters = 0.0, frame = 0.0;
        for (const Step& step : steps) {
            SCOPED_TRACE(testing::Message() << step.numerator << "/" << step.denominator << " at " << step.beatsPerMinute
                                            << (frames ? "" : " without frames"));
            const double bar = step.numerator * 4.0 / step.denominator;
            for (int bars = 0; bars < 2; ++bars)
                for (double into = 0.0; into < bar - 1e-9; into += kCycle * step.tempo / 60.0 / kRate) {
                    Lv2Position p = hostPosition(step.numerator, step.denominator, platform::kBeatUnit, step.tempo, into);
                    p.bar = std::floor(quarters / 4.0) + bars;  // bars told as the host counts them; places from them
                    p.beatsPerMinute = step.beatsPerMinute;
                    p.frame = frame, p.hasFrame = frames;
                    transport.receive(p, kRate);
                    ASSERT_NEAR(transport.now(kRate).tempo, step.tempo, 1e-9) << "bar " << bars << ", " << into;
                    transport.advance(kCycle);
                    frame += kCycle;
                }
            quarters += 4.0 * std::ceil(2.0 * bar / 4.0);
        }
    }
}

// A host that tells its place only when it changes, with time:frame, in 7/8 at speed 2: a loop range
// from its quarter note 3 to 6 wraps back to 3 as it first reaches 6. Its timeline's frame there is
// as many as the frames played since the start, as a host counting the frames played would send, but
// that host would be at quarter note 6: the place lies where the frame puts it on the timeline at the
// stated tempo, a jump back, and the loop goes on at the host's pace.
TEST(Lv2Transport, AWrapBackToWhereTheFramesPlayedWouldPutATimelineAtSpeedOneIsAJump)
{
    constexpr double kRate = 44100.0, kTempo = 182.7, kPerFrame = kTempo / 60.0 / kRate;
    constexpr int kCycle = 2048;
    platform::Lv2Transport transport;
    const auto at = [&](double quarters, double speed) {
        Lv2Position p = hostPosition(7, 8, platform::kBeatUnit, kTempo, quarters);
        p.speed = speed, p.frame = std::round(quarters / kPerFrame), p.hasFrame = true;
        return p;
    };
    transport.receive(at(0.0, 0.0), kRate);
    transport.advance(kCycle);
    transport.receive(at(0.0, 2.0), kRate);
    const std::int64_t toEnd = std::llround(6.0 / kPerFrame / 2.0);
    transport.advance(toEnd);
    transport.receive(at(3.0, 2.0), kRate);
    EXPECT_NEAR(transport.now(kRate).ppqPosition, 3.0, 1e-3);
    for (int cycle = 0; cycle < 10; ++cycle) transport.advance(kCycle);
    EXPECT_NEAR(transport.now(kRate).ppqPosition, 3.0 + 10.0 * kCycle * kPerFrame * 2.0, 1e-3) << "on at speed 2";
}

// A host that tells its place only when it changes, counting as Ardour does in 6/8 (its fraction in
// quarter notes, its tempo in eighths) without time:frame, read by the standard (the tempo in the
// meter's note, eighths here, as its number is): it stops and starts at the same place, halves its
// speed and changes to 3/8 at a bar line, told a cycle late. Read anew from its last position, its
// count is Ardour's, whose tempo in eighths reads as the meter's note on both sides of the change.
TEST(Lv2Transport, AMeterChangeInTheSameNoteReadAnewFindsArdoursFraction)
{
    constexpr double kRate = 44100.0, kTempo = 84.9, kPerFrame = kTempo / 60.0 / kRate;
    constexpr int kCycle = 64;
    const Lv2Reading ardour = platform::kQuarterTempoEighths;
    platform::Lv2Transport transport;
    Lv2Position stopped = hostPosition(6, 8, ardour, kTempo, 0.0);
    stopped.speed = 0.0;
    transport.receive(stopped, kRate);
    transport.advance(kCycle);
    transport.receive(hostPosition(6, 8, ardour, kTempo, 0.0), kRate);
    double q = 0.0;
    const auto rollTo = [&](double to, double speed) {
        const std::int64_t cycles = std::llround((to - q) / (kPerFrame * speed * kCycle));
        for (std::int64_t c = 0; c < cycles; ++c) transport.advance(kCycle);
        q += double(cycles * kCycle) * kPerFrame * speed;
    };
    rollTo(4.996875, 1.0);
    Lv2Position halt = hostPosition(6, 8, ardour, kTempo, q);
    halt.speed = 0.0;
    transport.receive(halt, kRate);
    transport.advance(kCycle);
    transport.receive(hostPosition(6, 8, ardour, kTempo, q), kRate);
    rollTo(7.04, 1.0);
    Lv2Position slower = hostPosition(6, 8, ardour, kTempo, q);
    slower.speed = 0.5;
    transport.receive(slower, kRate);
    rollTo(9.0, 0.5);
    transport.advance(kCycle);
    q += kCycle * kPerFrame * 0.5;
    Lv2Position changed = hostPosition(3, 8, ardour, kTempo, 4.5 + (q - 9.0));
    changed.bar = 3, changed.speed = 0.5;
    transport.receive(changed, kRate);
    EXPECT_EQ(transport.reading().fraction, platform::kQuarterFraction);
    const TimeInfo now = transport.now(kRate);
    EXPECT_NEAR(now.tempo, kTempo, 1e-9);
    for (int cycle = 0; cycle < 200; ++cycle) transport.advance(kCycle);
    EXPECT_NEAR(transport.now(kRate).ppqPosition, now.ppqPosition + 200.0 * kCycle * kPerFrame * 0.5, 1e-6) << "on at the host's pace";
}

// A host that tells its place only when it changes, without time:frame, its tempo in quarter notes
// in 7/8: nothing it told showed in which note its tempo counts, so the count guesses LV2's (the
// meter's note). At a change to 4/4 with the same number, that guess carries nothing over: in 4/4
// the number is in quarters by either reading, never in eighths.
TEST(Lv2Transport, AMeterChangeCarriesNoTempoNoteItsPositionsNeverShowed)
{
    constexpr double kRate = 48000.0, kTempo = 184.7;
    constexpr int kCycle = 53;
    platform::Lv2Transport transport;
    Lv2Position start = hostPosition(7, 8, platform::kBeatUnit, kTempo, 0.0);
    start.beatsPerMinute = kTempo;  // quarter notes a minute, in 7/8 too
    transport.receive(start, kRate);
    const int toBarLine = int(std::lround(7.0 * 60.0 / kTempo * kRate / kCycle));  // two bars of 7/8
    for (int cycle = 0; cycle < toBarLine; ++cycle) transport.advance(kCycle);
    Lv2Position changed = hostPosition(4, 4, platform::kBeatUnit, kTempo, 0.0);
    changed.bar = 2;
    transport.receive(changed, kRate);
    EXPECT_NEAR(transport.now(kRate).tempo, kTempo, 1e-9);
}

// A host that tells its place only when it changes, without time:frame, counting as Ardour does (its
// fraction and its tempo in quarter notes): from 3/4 it changes to 6/8 at its bar 2 and tells it a
// cycle late. Nothing it told showed the count right, so how far the count ran past the bar line shows
// nothing of its fraction: the new meter is read as the standard reads it (its fraction in eighths, its
// tempo in the meter's note) until a position shows the count.
TEST(Lv2Transport, AMeterChangeWithoutFramesLearnsNoFractionFromACountNeverShown)
{
    constexpr double kRate = 48000.0, kTempo = 120.0;
    constexpr int kCycle = 240;  // a hundredth of a quarter note
    platform::Lv2Transport transport;
    transport.receive(hostPosition(3, 4, platform::kQuarterTempoQuarters, kTempo, 0.0), kRate);
    transport.advance(std::llround(6.0 * 60.0 / kTempo * kRate) + kCycle);  // a cycle past its bar 2
    transport.receive(hostPosition(6, 8, platform::kQuarterTempoQuarters, kTempo, 6.01), kRate);
    const TimeInfo now = transport.now(kRate);
    EXPECT_EQ(transport.reading(), platform::kBeatUnit);
    EXPECT_NEAR(now.ppqPosition, 6.005, 1.0 / 1920.0) << "its fraction read in eighths";
    EXPECT_NEAR(now.tempo, kTempo / 2.0, 1e-9);
}

// A host without time:frame, counting as LV2 defines, its place told every cycle at a speed of 4 in
// 5/4: stopped, it starts elsewhere as a ramp ends, rolls on at its new tempo, then seeks a third of
// a quarter note on just before its bar line (a leap a ramp from its stated tempo reaches: the count
// runs on along that ramp, far past the line), and changes there to 3/2, told a cycle late with its
// tempo number in halves. Where the count crossed no line the new place fits, the last place told,
// at its stated tempo, crosses it as far back as the new place lies past it: the reading held
// stays, and with it the tempo.
TEST(Lv2Transport, AMeterChangeToldLateAfterALeapKeepsTheReadingThatCrossesItsLineFromTheLastPlace)
{
    constexpr double kRate = 48000.0, kTempo = 239.288;
    constexpr std::int64_t kCycle = 4096;
    platform::Lv2Transport transport;
    struct Told {
        int numerator, denominator;
        double quarters, tempo, speed;
    };
    const Told told[] = {{5, 4, 12.254150, 197.974, 0.0}, {5, 4, 12.254150, 197.974, 0.0}, {5, 4, 13.999900, 231.813, 4.0},
                         {5, 4, 15.350927, kTempo, 4.0},  {5, 4, 16.712209, kTempo, 4.0},  {5, 4, 18.073490, kTempo, 4.0},
                         {5, 4, 19.750772, kTempo, 4.0},  {3, 2, 25.112053, kTempo, 4.0}};
    for (const Told& t : told) {
        transport.cycleBegins();
        Lv2Position p = hostPosition(t.numerator, t.denominator, platform::kBeatUnit, t.tempo, t.quarters);
        p.speed = t.speed;
        transport.receive(p, kRate);
        if (&t != &told[std::size(told) - 1]) transport.advance(kCycle);
    }
    const TimeInfo now = transport.now(kRate);
    EXPECT_EQ(transport.reading(), platform::kBeatUnit);
    EXPECT_NEAR(now.tempo, kTempo, 1e-9);
    EXPECT_NEAR(now.ppqPosition, 25.112053, 1e-6);
}

// A host that tells its place only when it changes, without time:frame, in 3/4 with its tempo in
// wholes (176.4 quarter notes a minute, sent as 44.1): a new speed of 4 a second in, a quick stop
// and a start at the same place, then a speed of 2. The count took the pace the host's places
// showed (four times its tempo read in quarters); the position at the new speed 2 lies where that
// count has it, and where the tempo read in wholes leads: the count read anew, no seek, and on at
// the host's pace.
TEST(Lv2Transport, APlaceTheCountLedToWithoutFramesIsNoSeekWhereAnotherReadingLeadsThere)
{
    constexpr double kRate = 48000.0, kTempo = 176.4;
    constexpr std::int64_t kCycle = 256;
    platform::Lv2Transport transport;
    const auto at = [&](double quarters, double speed) {
        Lv2Position p = hostPosition(3, 4, platform::kQuarterTempoWholes, kTempo, quarters);
        p.speed = speed;
        return p;
    };
    struct Told {
        std::int64_t frame;
        double quarters, speed;
    };
    const Told told[] = {{0, 0.0, 0.0}, {256, 0.0, 1.0}, {48384, 2.947840, 4.0}, {56721, 4.990405, 0.0}, {56977, 4.990405, 4.0},
                         {74897, 9.380805, 2.0}};
    std::uint64_t pass = 0;
    std::int64_t frame = 0;
    for (const Told& t : told) {
        for (; frame < t.frame; frame += std::min(kCycle, t.frame - frame)) {
            transport.cycleBegins();
            transport.advance(std::min(kCycle, t.frame - frame));
        }
        transport.cycleBegins();
        if (t.frame == 74897) pass = transport.now(kRate).pass;
        transport.receive(at(t.quarters, t.speed), kRate);
    }
    const TimeInfo after = transport.now(kRate);
    EXPECT_EQ(after.pass, pass) << "no seek";
    EXPECT_EQ(transport.reading(), platform::kQuarterTempoWholes);
    EXPECT_NEAR(after.tempo, kTempo, 1e-9);
    transport.advance(24000);
    EXPECT_NEAR(transport.now(kRate).ppqPosition, 9.380805 + 24000.0 * kTempo * 2.0 / 60.0 / kRate, 1.0 / 960.0);
}

// A host in 9/8 with its tempo in quarters (52.7), without time:frame, that tells its place on each
// eighth's line only, where both fractions read alike; then a tempo step (to 219) told past a line,
// and the next lines. Its fraction in beats or in quarter notes: the step's place is read where the
// count is, no seek, and the lines after it go on with the pass.
TEST(Lv2Transport, WithoutFramesAFractionFirstToldPastALineIsReadWhereTheCountIs)
{
    constexpr double kRate = 48000.0;
    for (const platform::Lv2Reading count : {platform::Lv2Reading{platform::kUnitFraction, 4}, platform::kQuarterTempoQuarters}) {
        SCOPED_TRACE(count.fraction == platform::kUnitFraction ? "fraction in beats" : "fraction in quarter notes");
        platform::Lv2Transport transport;
        double quarters = 5.0, tempo = 52.7, exact = 0.0;  // the frames as the host's timeline has them
        std::int64_t frames = 0;
        const auto rollTo = [&](double to) {
            exact += (to - quarters) * 60.0 / tempo * kRate;
            const auto until = std::llround(exact);
            for (; frames < until; ++frames) transport.cycleBegins(), transport.advance(1);
            quarters = to;
        };
        const auto tell = [&](double newTempo) {
            transport.cycleBegins();
            tempo = newTempo;
            transport.receive(hostPosition(9, 8, count, tempo, quarters), kRate);
        };
        tell(52.7);
        const std::uint64_t pass = transport.now(kRate).pass;
        for (const double line : {5.5, 6.0, 6.5}) rollTo(line), tell(52.7);
        rollTo(6.5323);
        tell(219.0);
        EXPECT_EQ(transport.now(kRate).pass, pass) << "no seek at the step";
        EXPECT_NEAR(transport.now(kRate).ppqPosition, 6.5323, 1.0 / 1920.0);
        for (const double line : {7.0, 7.5}) {
            rollTo(line);
            EXPECT_NEAR(transport.now(kRate).ppqPosition, line, 1.0 / 1920.0) << "before the line's position";
            tell(219.0);
            EXPECT_EQ(transport.now(kRate).pass, pass) << "at " << line;
        }
        EXPECT_EQ(transport.reading().fraction, count.fraction);
    }
}

// Ardour's halves with the tempo in wholes, without time:frame, from a start: the first position, on
// the second half note's line, reads where the count (at half the host's pace) is through the twin
// fraction run on a quarter note back, and as well at twice the pace on its own line. The next line
// is led to by twice the pace alone: the count holds to it, in the same pass, not a seek.
TEST(Lv2Transport, WithoutFramesATwinReadOnItsOtherLineGivesWayToAPaceThatLeadsOn)
{
    constexpr double kRate = 48000.0, kTempo = 151.5;
    platform::Lv2Transport transport;
    double quarters = 0.0, exact = 0.0;
    std::int64_t frames = 0;
    const auto rollTo = [&](double to) {
        exact += (to - quarters) * 60.0 / kTempo * kRate;
        for (const auto until = std::llround(exact); frames < until; ++frames) transport.cycleBegins(), transport.advance(1);
        quarters = to;
    };
    const auto tell = [&] {
        transport.cycleBegins();
        transport.receive(hostPosition(2, 2, platform::kQuarterTempoWholes, kTempo, quarters), kRate);
    };
    tell();
    const std::uint64_t pass = transport.now(kRate).pass;
    rollTo(2.0 + 2.0 / 1920.0);
    tell();
    rollTo(4.0);
    tell();
    EXPECT_EQ(transport.now(kRate).pass, pass) << "no seek on the next line";
    EXPECT_NEAR(transport.now(kRate).ppqPosition, 4.0, 1.0 / 1920.0);
    EXPECT_EQ(transport.reading(), platform::kQuarterTempoWholes);
}

// The same host that stops before its third position: from the line on, the count is at the host's
// place and pace at once. The twin's place, a quarter note back in mid-beat, is one a host that tells
// its place as its beats begin never tells.
TEST(Lv2Transport, WithoutFramesAPlaceToldOnItsOwnLineIsReadThereAtOnce)
{
    constexpr double kRate = 96000.0, kTempo = 228.2;
    for (const int numerator : {2, 3}) {
        SCOPED_TRACE(testing::Message() << numerator << "/2");
        platform::Lv2Transport transport;
        double quarters = 0.0, exact = 0.0;
        std::int64_t frames = 0;
        const auto rollTo = [&](double to) {
            exact += (to - quarters) * 60.0 / kTempo * kRate;
            for (const auto until = std::llround(exact); frames < until; frames += 6) transport.cycleBegins(), transport.advance(6);
            quarters = to;
        };
        const auto tell = [&] {
            transport.cycleBegins();
            transport.receive(hostPosition(numerator, 2, platform::kQuarterTempoWholes, kTempo, quarters), kRate);
        };
        tell();
        const std::uint64_t pass = transport.now(kRate).pass;
        rollTo(2.0);
        tell();
        EXPECT_NEAR(transport.now(kRate).ppqPosition, 2.0, 1.0 / 1920.0);
        rollTo(2.9);
        EXPECT_EQ(transport.now(kRate).pass, pass) << "no seek on the line";
        EXPECT_NEAR(transport.now(kRate).ppqPosition, 2.9, 1.0 / 960.0);
        EXPECT_NEAR(transport.now(kRate).tempo, kTempo, 1e-3);
    }
}

// A tempo twice or half the last, stepped at a cycle's start, in cycles of several lengths, with
// and without time:frame: the step's own position says the new tempo, and it is read so at once
// (never as another note value's), every place where the host's positions put it.
TEST(Lv2Transport, ATempoStepIsReadAtOnce)
{
    constexpr double kRate = 48000.0;
    for (const double factor : {2.0, 0.5})
        for (const int cycle : {64, 128, 512, 1024})
            for (const bool frames : {true, false}) {
                SCOPED_TRACE(testing::Message() << "x" << factor << ", cycles of " << cycle << (frames ? ", with frames" : ""));
                platform::Lv2Transport transport;
                double quarters = 0.0, tempo = 100.0;
                const std::int64_t step = 100 * cycle;
                for (std::int64_t frame = 0; frame < 300 * cycle; frame += cycle) {
                    if (frame == step) tempo *= factor;
                    Lv2Position p = hostPosition(4, 4, platform::kBeatUnit, tempo, quarters);
                    p.frame = double(frame), p.hasFrame = frames;
                    transport.receive(p, kRate);
                    const TimeInfo now = transport.now(kRate);
                    ASSERT_NEAR(now.ppqPosition, quarters, 1e-6) << "at frame " << frame;
                    ASSERT_NEAR(now.tempo, tempo, 1e-6) << "at frame " << frame;
                    EXPECT_EQ(now.pass, 1u);
                    transport.advance(cycle);
                    quarters += cycle * tempo / 60.0 / kRate;
                }
                EXPECT_EQ(transport.reading(), platform::kBeatUnit);
            }
}

// Ardour in 6/8 with its tempo in halves, stating a ramp by its first tempo (its pace nine tenths of
// that), its place told at each eighth's line with its frames, the count first taken as LV2's: no
// reading leads exactly from one position to the next, but only a tempo in halves makes the host's
// pace one a ramp reaches. Taken at the first line, the count keeps to the host's places from there.
TEST(Lv2Transport, AGuessNoRampReachesGivesWayToTheTempoNoteARampDoes)
{
    constexpr double kRate = 96000.0, kStated = 102.0, kPace = 0.9 * kStated;  // quarter notes a minute
    const std::int64_t eighth = std::llround(0.5 / (kPace / 60.0) * kRate);
    platform::Lv2Transport transport;
    for (int line = 0; line < 4; ++line) {
        const double q = 5.0 + 0.5 * line;
        Lv2Position p;
        p.bar = std::floor(q / 3.0), p.hasBar = true;
        p.barBeat = (q - 3.0 * p.bar) / 0.5, p.hasBarBeat = true;
        p.beatsPerBar = 6, p.hasBeatsPerBar = true;
        p.beatUnit = 8, p.hasBeatUnit = true;
        p.beatsPerMinute = kStated / 2.0, p.hasTempo = true;
        p.speed = 1.0, p.hasSpeed = true;
        p.frame = double(line * eighth), p.hasFrame = true;
        transport.receive(p, kRate);
        if (line > 0) {
            EXPECT_EQ(transport.reading().tempoNote, 2) << "line " << line;
            EXPECT_NEAR(transport.now(kRate).ppqPosition, q, 1e-9) << "line " << line;
        }
        transport.advance(eighth);
    }
}

// A host with its frames, its place told a little past each beat line (the first cycle past it),
// where another reading leads there too within a host's rounding: in a meter of eighths with the
// tempo in quarter notes, a fraction in eighths and one in quarter notes read the place apart by
// only half the fraction; in halves, a fraction in quarter notes run on reads it a quarter note back,
// where half the tempo leads, and a fraction in beats read in quarter notes at half the tempo leads
// where it does. The one that leads to where the frames put it is the host's, from the first line on.
TEST(Lv2Transport, AtABeatsLineTheReadingThatLeadsWhereTheFramesDoIsTaken)
{
    using platform::Lv2Reading;
    struct Case {
        int numerator, denominator;
        Lv2Reading host;
        double tempo;  // quarter notes a minute
        double past;   // quarter notes past each line where the host tells its place
    };
    const Case cases[] = {
        {6, 8, {platform::kUnitFraction, 4}, 83.2, 0.0031},  // LV2's fraction (a JACK master)
        {9, 8, {platform::kUnitFraction, 4}, 83.2, 0.0024},
        {6, 8, platform::kQuarterTempoQuarters, 83.2, 0.0031},  // Ardour's, rounded to its tick
        {12, 8, platform::kQuarterTempoQuarters, 83.2, 0.0052},
        {3, 2, platform::kQuarterTempoWholes, 233.2, 0.0026},
        {2, 2, {platform::kUnitFraction, 4}, 82.3, 0.0055},
    };
    constexpr double kRate = 44100.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.numerator << "/" << c.denominator << ", fraction " << int(c.host.fraction)
                                        << ", tempo note " << c.host.tempoNote);
        platform::Lv2Transport transport;
        const double beat = 4.0 / c.denominator;
        std::int64_t frame = 0;
        for (int line = 0; line < 5; ++line) {
            const double q = line == 0 ? 0.0 : beat * line + c.past;
            const std::int64_t at = std::llround(q / (c.tempo / 60.0) * kRate);
            transport.advance(at - frame);
            frame = at;
            Lv2Position p = hostPosition(c.numerator, c.denominator, c.host, c.tempo, q);
            p.frame = double(frame), p.hasFrame = true;
            transport.receive(p, kRate);
            if (line > 0) {
                EXPECT_EQ(transport.reading(), c.host) << "line " << line;
                EXPECT_NEAR(transport.now(kRate).ppqPosition, q, 1.0 / 1920.0) << "line " << line;
            }
        }
    }
}

// The same without time:frame: the first position past a beat line fits both fractions and is
// followed as a jump; the next one shows the count. Both read apart by half the fraction at the two,
// so from that leap alone each leads on alike: only from where the pass began (a beat line, read
// alike) does the host's own fraction lead there within its rounding.
TEST(Lv2Transport, WithoutFramesTheReadingThatLeadsFromThePassesStartIsTaken)
{
    using platform::Lv2Reading;
    struct Case {
        int numerator, denominator;
        Lv2Reading host;
        double tempo;  // quarter notes a minute
        double past;   // quarter notes past each line where the host tells its place, more each line
    };
    const Case cases[] = {
        {5, 8, {platform::kUnitFraction, 4}, 138.3, 0.0005},  // LV2's fraction (a JACK master)
        {6, 8, {platform::kUnitFraction, 4}, 83.2, 0.0006},
        {9, 8, {platform::kUnitFraction, 4}, 101.7, 0.0007},
        {5, 8, platform::kQuarterTempoQuarters, 138.3, 0.0005},  // Ardour's
        {6, 8, platform::kQuarterTempoQuarters, 83.2, 0.0006},
    };
    constexpr double kRate = 48000.0, kTick = 1.0 / 1920.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.numerator << "/" << c.denominator << ", fraction " << int(c.host.fraction)
                                        << ", tempo note " << c.host.tempoNote);
        platform::Lv2Transport transport;
        const double beat = 4.0 / c.denominator;
        std::int64_t frame = 0;
        for (int line = 0; line < 5; ++line) {
            const double q = line == 0 ? 0.0 : beat * line + c.past * (line + 1);
            const std::int64_t at = std::llround(q / (c.tempo / 60.0) * kRate);
            transport.advance(at - frame);
            frame = at;
            transport.receive(hostPosition(c.numerator, c.denominator, c.host, c.tempo, std::round(q / kTick) * kTick), kRate);
            if (line > 1) {
                EXPECT_EQ(transport.reading(), c.host) << "line " << line;
                EXPECT_NEAR(transport.now(kRate).ppqPosition, q, kTick) << "line " << line;
            }
        }
    }
}

// A host that sends its beat count (time:beat) beside its bar beat, in LV2's count with its tempo in
// quarter notes, without time:frame, telling its place only on change: it starts in 2/2, changes to
// 9/8 at its third bar line and wraps a loop range back to quarter note 5 in 2/2. No place it sent
// before told its fraction, and a tempo in another note than the meter's is first taken as Ardour's
// count; but a beat count is LV2's, in beats, whoever sends it: the wrap lies a whole quarter note
// into the half note, not half of one.
TEST(Lv2Transport, ABeatCountIsReadInBeats)
{
    constexpr double kRate = 44100.0, kTempo = 207.2;
    constexpr Lv2Reading kHost{platform::kUnitFraction, 4};
    struct Told {
        std::int64_t frame;
        int numerator, denominator;
        double quarters;
    };
    const Told told[] = {{0, 2, 2, 0.0}, {102163, 9, 8, 9.000066}, {134654, 2, 2, 4.99997}};
    platform::Lv2Transport transport;
    std::int64_t frame = 0;
    for (const Told& t : told) {
        transport.advance(t.frame - frame);
        frame = t.frame;
        Lv2Position p = hostPosition(t.numerator, t.denominator, kHost, kTempo, t.quarters);
        p.beat = p.bar * t.numerator + p.barBeat, p.hasBeat = true;
        transport.receive(p, kRate);
    }
    EXPECT_NEAR(transport.now(kRate).ppqPosition, 4.99997, 1e-4);
    EXPECT_NEAR(transport.now(kRate).tempo, kTempo, 0.01);
}

// Ardour's halves at 112.3 quarter notes a minute without time:frame, telling its place in the cycle
// of 64 frames each beat begins, started inside a beat. Its second position, just before a line, is
// followed as a leap; the third, where a ramp it states by its first tempo begins, leads on from it
// the way Ardour counts and takes the leap back. The span between ran at the stated tempo, so the
// ramp began there at the earliest: at the fourth position, a beat on, the count plays along a ramp
// from the stated tempo through it (the host's is at 125 there), not at the span's mean pace (118.5).
TEST(Lv2Transport, ARampBegunWhereALeapWasTakenBackIsPlayedFromItsStatedTempo)
{
    constexpr double kRate = 48000.0, kStated = 112.3;
    struct Told {
        std::int64_t frame;
        double quarters;
    };
    const Told told[] = {{0, 14.203125}, {46080, 15.999925}, {62400, 16.636292}, {95552, 18.000599}};
    platform::Lv2Transport transport;
    std::int64_t frame = 0;
    for (const Told& t : told) {
        for (; frame < t.frame; frame += 64) {
            transport.cycleBegins();
            transport.advance(64);
        }
        transport.cycleBegins();
        transport.receive(hostPosition(3, 2, {platform::kQuarterFraction, 0}, kStated, t.quarters), kRate);
    }
    EXPECT_NEAR(transport.now(kRate).ppqPosition, 18.000599, 1e-3);
    EXPECT_NEAR(transport.now(kRate).tempo, 124.97, 0.5) << "quarter notes a minute";
}

// Ardour in eighths at speed 4, without time:frame, its place told every 27 cycles and rounded to a
// tick, its clock running a little ahead of its tempo. Its second position, just past a beat line,
// is followed as a leap that fits both fractions; from where the pass began its own fraction misses
// the third by that drift, further than its rounding, and the other, half as far past the line,
// lies nearer by more than a tick only by chance. Read the other way, a place mid-beat (a locate)
// lay half its fraction back.
TEST(Lv2Transport, ALeapTakenBackStaysWithTheLikelierWhereNoneLedFromThePassesStartWithinItsRounding)
{
    struct Host {
        int numerator, denominator;
        double tempo, drift;  // quarter notes a minute; frames a second the host's clock runs ahead
    };
    const Host hosts[] = {{3, 8, 209.0, 82.4697}, {3, 8, 209.0, -82.4697}, {6, 8, 209.0, 82.4697}, {6, 8, 140.0, 60.0}};
    constexpr Lv2Reading kArdour = platform::kQuarterTempoHalves;
    constexpr double kRate = 48000.0, kSpeed = 4.0, kTick = 1.0 / 1920.0;
    constexpr int kCycle = 64, kEvery = 27;
    for (const Host& host : hosts) {
        SCOPED_TRACE(testing::Message() << host.numerator << "/" << host.denominator << ", drift " << host.drift);
        platform::Lv2Transport transport;
        const double perFrame = host.tempo * kSpeed * (1.0 + host.drift / kRate) / 60.0 / kRate;
        const auto told = [&](double quarters) {
            Lv2Position p = hostPosition(host.numerator, host.denominator, kArdour, host.tempo, quarters);
            p.speed = kSpeed;
            return p;
        };
        for (int cycle = 0; cycle < 6 * kEvery; ++cycle) {
            if (cycle % kEvery == 0) transport.receive(told(double(cycle * kCycle) * perFrame), kRate);
            transport.advance(kCycle);
        }
        EXPECT_EQ(transport.reading(), kArdour);
        const double locate = 5.619271;
        transport.receive(told(locate), kRate);
        EXPECT_NEAR(transport.now(kRate).ppqPosition, locate, kTick);
    }
}

TEST(Lv2Transport, ARampIsPlayedAtThePaceItsPositionsShow)
{
    struct Ramp {
        double rate;
        int cycle;
        double from, to;  // quarter notes a minute
        bool stated;      // the stated tempo follows the ramp
    };
    const Ramp ramps[] = {{48000.0, 64, 140.0, 100.0, false}, {44100.0, 512, 150.0, 110.0, false},
                          {96000.0, 1024, 100.0, 150.0, false}, {48000.0, 512, 124.0, 128.0, false},
                          {48000.0, 256, 60.0, 150.0, false}, {48000.0, 512, 140.0, 100.0, true}};
    for (const Ramp& ramp : ramps) {
        SCOPED_TRACE(testing::Message() << ramp.from << " to " << ramp.to << " at " << ramp.rate << " Hz in cycles of "
                                        << ramp.cycle << (ramp.stated ? ", stated" : ""));
        platform::Lv2Transport transport;
        // The ramp over 8 quarter notes from quarter note 4, the tempo a straight line in the frames.
        double quarters = 0.0, tempo = ramp.from, worstAhead = 0.0;
        const double rampFrames = 8.0 / ((ramp.from + ramp.to) / 2.0 / 60.0 / ramp.rate);
        double rampStart = -1.0;
        for (std::int64_t frame = 0; quarters < 16.0; frame += ramp.cycle) {
            if (rampStart < 0.0 && quarters >= 4.0) rampStart = double(frame);
            Lv2Position p = hostPosition(4, 4, platform::kBeatUnit, ramp.stated ? tempo : ramp.from, quarters);
            p.frame = double(frame), p.hasFrame = true;
            transport.receive(p, ramp.rate);
            const TimeInfo now = transport.now(ramp.rate);
            ASSERT_NEAR(now.ppqPosition, quarters, 1e-5) << "at quarter " << quarters;
            ASSERT_EQ(now.pass, 1u);
            // The next cycle: the count runs on at its tempo; the host's ramp moves on.
            const double along = rampStart < 0.0 ? 0.0 : std::min((double(frame) - rampStart) / rampFrames, 1.0);
            const double next = rampStart < 0.0 ? tempo : ramp.from + (ramp.to - ramp.from) * std::min((double(frame + ramp.cycle) - rampStart) / rampFrames, 1.0);
            tempo = ramp.from + (ramp.to - ramp.from) * along;
            const double moved = ramp.cycle * (tempo + next) / 2.0 / 60.0 / ramp.rate;
            const double counted = platform::timeInfoAfter(now, ramp.cycle, ramp.rate).ppqPosition - quarters;
            worstAhead = std::max(worstAhead, std::fabs(counted - moved) / (tempo / 60.0 / ramp.rate));
            transport.advance(ramp.cycle);
            quarters += moved;
            tempo = next;
        }
        // Half a millisecond at most: within 2/3 ms with the host's rounding.
        EXPECT_LT(worstAhead, ramp.rate / 2000.0) << "frames a cycle's count ends off the host's next position";
    }
}

// A host at `speed` that rounds its places to a tick and tells one at the start of every `every`th
// cycle, and of the cycle its ramp begins and the next, with its frames: the tempo it states held, its pace `from` until frame `rampAt` of its timeline, then moving
// on by `gain` quarter notes a minute with each cycle's frames of its timeline up to `upTo`, where it
// holds. Looping its timeline's frames [`loopFrom`, `loopTo`) (each a cycle's start) where `loopTo` is
// above 0. Played cycle by cycle as the wrapper plays them (a piece at a time where the count's pace
// moves), the frames a cycle's count ends off the host's next place most, from cycle `judgedFrom` on,
// of the cycles that begin before frame `judgedBefore` of its timeline.
struct RampAtSpeed {
    double rate = 48000.0, speed = 4.0, stated = 100.0, from = 120.0, gain = 1.5, upTo = 1e9;
    std::int64_t cycle = 2048, rampAt = 0, loopFrom = 0, loopTo = 0, cycles = 48, judgedFrom = 3, every = 1;
    std::int64_t judgedBefore = std::numeric_limits<std::int64_t>::max();
};

double worstAtSpeed(const RampAtSpeed& host)
{
    const double span = double(host.cycle) * host.speed;  // the host's frames a cycle
    const double rampEnd = double(host.rampAt) + (host.upTo - host.from) / host.gain * span;
    const auto tempoAt = [&](double frame) {
        return host.from + host.gain * (std::clamp(frame, double(host.rampAt), rampEnd) - double(host.rampAt)) / span;
    };
    // The quarter note at a frame of the host's timeline: its tempo a line in the frames along the ramp.
    const auto quarterAt = [&](double frame) {
        const double flat = std::min(frame, double(host.rampAt)), ramped = std::clamp(frame, double(host.rampAt), rampEnd) - double(host.rampAt);
        const double held = std::max(frame - rampEnd, 0.0);
        return (flat * host.from + ramped * (host.from + tempoAt(double(host.rampAt) + ramped)) / 2.0 + held * host.upTo) / 60.0 / host.rate;
    };
    platform::Lv2Transport transport;
    double frame = 0.0, worst = 0.0;
    for (std::int64_t c = 0; c < host.cycles; ++c) {
        if (host.loopTo > 0 && frame >= double(host.loopTo)) frame = double(host.loopFrom);
        if (c % host.every == 0 || frame == double(host.rampAt) || frame == double(host.rampAt) + span) {
            Lv2Position p = hostPosition(4, 4, platform::kBeatUnit, host.stated, std::round(quarterAt(frame) * 1920.0) / 1920.0);
            p.frame = frame, p.hasFrame = true;
            p.speed = host.speed;
            transport.receive(p, host.rate);
        }
        const bool judged = c >= host.judgedFrom && frame < double(host.judgedBefore);
        double ends = 0.0;
        for (std::int64_t done = 0; done < host.cycle;) {
            const std::int64_t piece = std::min<std::int64_t>(transport.steadyFrames(), host.cycle - done);
            ends = platform::timeInfoAfter(transport.now(host.rate), piece, host.rate).ppqPosition;
            transport.advance(piece);
            done += piece;
        }
        frame += span;
        if (judged)
            worst = std::max(worst, std::fabs(ends - quarterAt(frame)) / (tempoAt(frame) * host.speed / 60.0 / host.rate));
    }
    return worst;
}

// A start located inside a ramp at speed 4, its place told every cycle: faster than 1, the spans the
// pace is fitted through are as long in the host's timeline as at 1, so from the third place on the
// count follows the ramp's line. (Kept as far apart in our frames, every other place was left out,
// and the count ran a span's mean pace behind the ramp: 2 ms off.)
TEST(Lv2Transport, ARampLocatedIntoAtSpeedIsFittedThroughSpansOfTheHostsTimeline)
{
    RampAtSpeed host;
    host.rate = 44100.0, host.stated = 85.8, host.from = 107.0, host.gain = 2.7, host.judgedFrom = 2;
    EXPECT_LT(worstAtSpeed(host), host.rate / 1500.0) << "frames a cycle's count ends off the host's next place";
}

// A host that rounds its places to a tick, started inside a ramp it states by its first tempo: its
// first span, half a beat, lies off that tempo by three ticks, less than two ticks of the coarsest
// rounding the count knows may move one span and its jitter. Where the place that ends the span lies on
// an odd tick the host rounds to none coarser, and the span shows the ramp's pace at once; on an even
// tick it may be a coarser rounding, and the stated tempo holds until the next span. (Held to the
// coarser rounding, the count ran the next half beat at the stated tempo: 2 ms behind the span's pace.)
TEST(Lv2Transport, AStartInsideARampShowsItsPaceWhereTheFirstPlaceLiesOnAnOddTick)
{
    struct Case {
        std::int64_t frames;  // the first span's
        int ticks;            // the place that ends it, in 1/1920 quarter notes
        bool shows;
    };
    const double rate = 44100.0, stated = 42.1;
    for (const Case& c : {Case{31360, 961, true}, Case{31393, 962, false}}) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames to tick " << c.ticks);
        platform::Lv2Transport transport;
        Lv2Position start = hostPosition(4, 4, platform::kBeatUnit, stated, 0.0);
        start.frame = 0.0, start.hasFrame = true;
        transport.receive(start, rate);
        transport.advance(c.frames);
        const double place = c.ticks / 1920.0;
        Lv2Position told = hostPosition(4, 4, platform::kBeatUnit, stated, place);
        told.frame = double(c.frames), told.hasFrame = true;
        transport.receive(told, rate);
        const TimeInfo now = transport.now(rate);
        ASSERT_NEAR(now.ppqPosition, place, 1e-6);
        // Three ticks off the stated tempo's place: beyond a tick's rounding at both ends and a few frames.
        ASSERT_NEAR(place - double(c.frames) * stated / 60.0 / rate, 3.0 / 1920.0, 0.05 / 1920.0);
        const double shown = place / double(c.frames) * 60.0 * rate;
        EXPECT_NEAR(now.tempo, c.shows ? shown : stated, 0.01);
    }
}

// A ramp begun at a place told by a host that tells one every third long cycle (and the next): the
// one short span into the ramp is no host's that tells its place often, whose next span would show
// whether its rounding turned over; the next comes at the host's cadence. The count ramps at once
// from that span's start, at the tempo before it. (Waiting for the next span, the count ran it at
// the stated tempo, 7 ms behind the host by its end.)
TEST(Lv2Transport, ARampBegunAtAPlaceToldEveryThirdCycleShowsInTheShortSpanAfterIt)
{
    RampAtSpeed host;
    host.speed = 1.0, host.cycle = 4096, host.every = 3;
    host.stated = host.from = 1235.0 / 8.192, host.gain = 1.65;  // three cycles of it a whole number of ticks
    host.rampAt = 44 * host.cycle, host.cycles = 52, host.judgedFrom = 45;
    // Within 2/3 ms and the host's rounding (half a tick: 8 frames).
    EXPECT_LT(worstAtSpeed(host), host.rate / 1500.0 + 8.0) << "frames a cycle's count ends off the host's next place";
}

// A range looped at speed 4 that a steep ramp begins inside: the places of the host's map lie as far
// apart in its timeline as at 1, so from the second pass on the count plays the flat stretch and
// the ramp's first cycle at the pace the map showed there, not a span's across both. (Kept as far
// apart in our frames, a span of the map four times as long ran the ramp's first cycle 1.5 ms off.)
TEST(Lv2Transport, ARangeLoopedAtSpeedKeepsToItsMapWhereARampBeginsInside)
{
    RampAtSpeed host;
    host.rate = 96000.0, host.stated = host.from = 133.0, host.gain = 7.0, host.upTo = 195.0;
    const std::int64_t span = std::int64_t(double(host.cycle) * host.speed);
    host.loopFrom = 10 * span, host.rampAt = 16 * span, host.loopTo = 36 * span;
    host.cycles = 10 + 5 * 26, host.judgedFrom = 10 + 26;  // from the second pass on
    host.judgedBefore = host.rampAt + span;
    EXPECT_LT(worstAtSpeed(host), host.rate / 1500.0) << "frames a cycle's count ends off the host's next place";
}

// A host that rounds its places to a tick of 1/960 (they stray a frame besides), rolling slowly at the
// tempo it states, then locating into a ramp it states by its first tempo, two thirds as fast as that
// and slowing, told each cycle. Its first places since lie within a few ticks of the stated tempo's
// count; the one a thousand frames on lies further off than a tick and its jitter explain, and shows
// the pace: the long cycle after it plays at that pace. (Held to four times the tick the host rounds
// to, though its places had shown that tick, the count ran that cycle at the stated tempo, more than
// a hundredth of a quarter note ahead by its end.)
TEST(Lv2Transport, ALocateIntoARampShowsItsPaceOnceAPlaceLiesFurtherOffThanTheHostsTick)
{
    const double rate = 96000.0, stated = 239.0, speed = 0.25, tick = 1.0 / 960.0;
    const auto rounded = [&](double quarters) { return std::round(quarters / tick) * tick; };
    platform::Lv2Transport transport;
    double timeline = 0.0, quarters = 0.0;
    int told = 0;
    const auto tell = [&](double q, double perFrame) {
        Lv2Position p = hostPosition(4, 4, platform::kBeatUnit, stated, rounded(q + double(told++ % 3 - 1) * perFrame));
        p.speed = speed, p.hasSpeed = true;
        p.frame = std::round(timeline), p.hasFrame = true;
        transport.receive(p, rate);
    };
    const double steady = stated * speed / 60.0 / rate;
    const std::int64_t rolled[] = {31, 9, 1, 164, 6, 544, 274, 252, 1026, 739, 2227, 33, 325, 2397};
    for (int i = 0; i < 40; ++i) {
        const std::int64_t frames = rolled[i % std::size(rolled)];
        tell(quarters, steady);
        transport.advance(frames);
        quarters += double(frames) * steady, timeline += double(frames) * speed;
    }
    // The locate: the host's timeline leaps with its place.
    const double from = 18.45625, tempo = 160.277, slope = -2.22e-4;  // quarter notes a minute, and a frame
    const auto rampAt = [&](double frames) { return from + (tempo * frames + slope * frames * frames / 2.0) * speed / 60.0 / rate; };
    timeline += 400000.0;
    const std::int64_t cycles[] = {204, 6, 155, 5, 1, 671, 3868, 62, 889, 1626};
    double since = 0.0, worst = 0.0;
    for (std::size_t i = 0; i < std::size(cycles); ++i) {
        tell(rampAt(since), (tempo + slope * since) * speed / 60.0 / rate);
        const double end = since + double(cycles[i]);
        // From the cycle after the place that lies off by more than a tick on.
        if (i >= 6)
            worst = std::max(worst, std::fabs(platform::timeInfoAfter(transport.now(rate), cycles[i], rate).ppqPosition - rampAt(end)));
        transport.advance(cycles[i]);
        since = end, timeline += double(cycles[i]) * speed;
    }
    EXPECT_LT(worst, tick) << "quarter notes a cycle's count ends off the host";
}

// A host whose places lie on no tick and stray up to eight frames either way, told every cycle:
// at half speed, then at four times, in cycles of a frame now and then. Its jitter, in frames,
// moves a place eight times as far in quarter notes at the faster pace: two places a frame apart
// there lie several ticks off the stated tempo's count. (Held to how far its places lay off at half
// speed, in quarter notes, such a pair showed a pace many times its tempo, and the count ran far
// ahead of the host within a cycle.)
TEST(Lv2Transport, AHostsJitterMovesItsPlacesFurtherAtAFasterPace)
{
    const double rate = 44100.0, tempo = 212.6;
    platform::Lv2Transport transport;
    double truth = 0.0, worst = 0.0;
    const auto cycle = [&](double speed, std::int64_t frames, int strays, bool judged) {
        const double perFrame = tempo * speed / 60.0 / rate;
        Lv2Position p = hostPosition(4, 4, platform::kBeatUnit, tempo, truth + double(strays) * perFrame);
        p.speed = speed;
        transport.receive(p, rate);
        transport.advance(frames);
        truth += double(frames) * perFrame;
        if (judged)
            worst = std::max(worst, std::fabs(transport.now(rate).ppqPosition - truth) / perFrame / rate * 1000.0);
    };
    const int strays[] = {3, -8, 5, 8, -2, -7, 0, 6, -5};
    for (int i = 0; i < 60; ++i)
        cycle(0.5, 37 + 61 * (i % 4), strays[std::size_t(i) % std::size(strays)], false);
    for (int i = 0; i < 10; ++i) {
        cycle(2.0, 50, 0, true);
        cycle(4.0, 1, -8, true);
        cycle(4.0, 71, 8, true);
    }
    EXPECT_LT(worst, 2.0 / 3.0 + 8.0 / rate * 1000.0) << "ms off (2/3 ms and the frames a place strays)";
}

// A host in 3/8 that counts its fraction in quarter notes and its tempo in whole notes, rounds its
// places to a tick and drifts a little from its tempo, telling its place every third cycle of 2048
// with its frames: at half speed, then at four times, where its pace ramps down while the tempo it
// states holds. Its first places, read the first way, lie on no tick, and its rounding lays each
// span off alike: that is no jitter, which at the faster pace would move a place further. (Taken
// for jitter, the ramp's first spans passed for it, and the count ran on ahead of the host.)
TEST(Lv2Transport, APlaceLaidOffAlikeEachSpanIsNoJitter)
{
    const double rate = 48000.0, tempo = 42.4, drift = -31.66 / rate;
    const std::int64_t cycle = 2048;
    platform::Lv2Transport transport;
    double truth = 10.578125, frame = 0.0, worst = 0.0;
    std::int64_t told = 0;
    // Each cycle at `speed`, its pace `gain` times the drifting tempo's at its start, `fall` less by its end.
    const auto play = [&](double speed, double gain, double fall, bool judged) {
        if (told++ % 3 == 0) {
            Lv2Position p = hostPosition(3, 8, platform::kQuarterTempoWholes, tempo, truth);
            p.frame = frame, p.hasFrame = true;
            p.speed = speed;
            transport.receive(p, rate);
        }
        const double perFrame = tempo * speed * (1.0 + drift) / 60.0 / rate;
        const double ends = platform::timeInfoAfter(transport.now(rate), cycle, rate).ppqPosition;
        transport.advance(cycle);
        truth += double(cycle) * perFrame * (gain - fall / 2.0);
        frame += double(cycle) * speed;
        if (judged)
            worst = std::max(worst, std::fabs(ends - truth) / (perFrame * gain) / rate * 1000.0);
    };
    for (int i = 0; i < 90; ++i)
        play(0.5, 1.0, 0.0, false);
    for (int i = 0; i < 12; ++i)
        play(4.0, 1.0, 0.0, false);
    double gain = 1.0;
    for (int i = 0; i < 24; ++i, gain -= 0.004)
        play(4.0, gain, 0.004, i >= 3);
    EXPECT_LT(worst, 2.0 / 3.0) << "ms a cycle's count ends off the host";
}

// A host that rounds its places to Ardour's tick and lets them stray a few frames either way, without
// its frames, telling its place once a beat: its first places lay within the tick. Started again
// inside a beat, the place it tells there lies three frames early and rounds down by a third of a
// tick; the next, at the beat, three frames late and rounds up by a quarter: together nearly a tick
// and a half off the stated tempo's count, its rounding and jitter. (Held to the tick and what its
// first places had shown of its jitter, that span showed a pace, and the count ran two beats off.)
TEST(Lv2Transport, OneSpanFromAStartLyingOffByTheTickAndAFewFramesShowsNoPace)
{
    const double rate = 48000.0, tempo = 206.5, tick = 1.0 / 1920.0;
    constexpr Lv2Reading kCount{platform::kQuarterFraction, 0};
    const double perFrame = tempo / 60.0 / rate;
    platform::Lv2Transport transport;
    double truth = 0.0;
    const auto tell = [&](int strays, double speed) {
        Lv2Position p = hostPosition(2, 4, kCount, tempo, truth + double(strays) * perFrame);
        p.speed = speed;
        transport.receive(p, rate);
    };
    const auto roll = [&](std::int64_t frames) {
        for (std::int64_t done = 0; done < frames; done += 64)
            transport.advance(64);
        truth += double(frames) * perFrame;
    };
    const std::int64_t beat = std::int64_t(std::round(1.0 / perFrame / 64.0)) * 64;
    tell(0, 1.0);
    for (int i = 0; i < 8; ++i) {
        roll(beat);
        tell(0, 1.0);
    }
    tell(0, 0.0);
    truth = (16800.35 * tick) + 3.0 * perFrame;
    tell(-3, 1.0);
    roll(3520);
    tell(3, 1.0);
    double worst = 0.0;
    for (std::int64_t done = 0; done < 2 * beat; done += 64) {
        roll(64);
        worst = std::max(worst, std::fabs(transport.now(rate).ppqPosition - truth) / perFrame / rate * 1000.0);
    }
    EXPECT_LT(worst, 2.0 / 3.0 + (tick / 2.0 / perFrame + 3.0) / rate * 1000.0)
        << "ms off (2/3 ms, half a tick and the frames a place strays)";
}

// A host in 12/8 that counts its fraction in quarter notes and its tempo in whole notes, rounding
// its places to 1/960 (they stray a few frames besides), rolling slowly and telling its place every
// other cycle, then locating. Its first places were read another way, whose fraction in eighths put
// them on every tick; read its own way, they lie on every other. The span from the locate to the next
// place, whose ends each turned over to the next tick the other way, is no other pace. (With the tick
// learnt from the first reading's places, half the host's, that span showed a pace a tenth off, and
// the long cycle after it ran off the host.)
TEST(Lv2Transport, TheTickAHostRoundsToIsLearntAnewWithAReadingLearnt)
{
    const double rate = 44100.0, tempo = 209.3, speed = 0.25, tick = 1.0 / 960.0;
    constexpr Lv2Reading kCount{platform::kQuarterFraction, 1};
    const double perFrame = tempo * speed / 60.0 / rate;
    platform::Lv2Transport transport;
    double timeline = 0.0, truth = 12.0;
    const auto tell = [&](int strays) {
        Lv2Position p = hostPosition(12, 8, kCount, tempo, std::round((truth + double(strays) * perFrame) / tick) * tick);
        p.speed = speed, p.frame = std::round(timeline), p.hasFrame = true;
        transport.receive(p, rate);
    };
    const auto advance = [&](std::int64_t frames) {
        transport.advance(frames);
        truth += double(frames) * perFrame, timeline += double(frames) * speed;
    };
    const std::int64_t cycles[] = {32, 4, 4, 22, 109, 9, 83, 1, 17, 87, 3, 18, 380, 1, 147, 3, 13, 242, 288, 16};
    const int strays[] = {0, 3, -4, 2, -1, 4, -3, 1, -2};
    for (int i = 0; i < 400; ++i) {
        if (i % 2 == 0)
            tell(strays[std::size_t(i / 2) % std::size(strays)]);
        advance(cycles[std::size_t(i) % std::size(cycles)]);
    }
    // The locate: to a place the host rounds down by nearly half its tick; 382 frames on, one it
    // rounds up by nearly as much.
    truth = 10062.45 * tick, timeline -= 80000.0;
    double worst = 0.0;
    for (const std::int64_t frames : {382, 900, 300}) {
        tell(0);
        advance(frames);
        worst = std::max(worst, std::fabs(transport.now(rate).ppqPosition - truth) / perFrame / rate * 1000.0);
    }
    EXPECT_LT(worst, 2.0 / 3.0 + tick / 2.0 / perFrame / rate * 1000.0) << "ms off (2/3 ms and half a tick)";
}

// Ardour in 2/2 without frames, its tempo in sixteenths, telling only changes: a start, a new
// speed, a stop and a start at the same place, then nothing until a ramp it states step by step
// begins. Read by the standard until then, the count ran far ahead; the ramp's first two positions
// show the count, and its places in halves are open a quarter note either way: the one where the
// tempi and speeds told since lead from where the pass began. (Held to the tempo stated at the pass's
// start, which the ramp's second position no longer states, the count took the place nearest its own
// and ran a quarter note ahead of the host.)
TEST(Lv2Transport, ACountReadAnewInsideARampStatedAsItGoesTakesThePlaceItsTempiLeadTo)
{
    const double rate = 96000.0, tempo = 156.0;
    platform::Lv2Transport transport;
    const auto tell = [&](double quarters, double speed, double at) {
        Lv2Position p = hostPosition(2, 2, platform::kQuarterTempoSixteenths, at, quarters);
        p.speed = speed;
        transport.receive(p, rate);
    };
    tell(0.0, 1.0, tempo);
    transport.advance(154923);
    tell(4.195833, 0.25, tempo);
    transport.advance(462484);
    tell(7.327083, 0.0, tempo);
    transport.advance(2742);
    tell(7.327083, 0.25, tempo);
    transport.advance(967926);
    tell(13.88125, 0.25, tempo);
    transport.advance(457);
    tell(13.884375, 0.25, tempo + 0.0168);
    EXPECT_EQ(transport.reading(), platform::kQuarterTempoSixteenths);
    EXPECT_NEAR(transport.now(rate).ppqPosition, 13.884375, 1.0 / 960.0);
}

// A host that relocates within the first beat after its first start (its frames leap with its
// position): a jump, a new pass from where it went, however the reading was taken then (Ardour's
// count in 9/8 fits LV2's inside a beat).
TEST(Lv2Transport, ARelocateBeforeTheCountIsShownIsTheHostsJump)
{
    constexpr double kRate = 48000.0, kTempo = 128.0, kPerFrame = kTempo / 60.0 / kRate;
    constexpr int kCycle = 256;
    for (const Lv2Reading count : {platform::kBeatUnit, platform::kQuarterTempoQuarters}) {
        platform::Lv2Transport transport;
        std::int64_t frame = 0;
        double quarters = 0.0;
        for (int i = 0; i < 60; ++i) {
            if (i == 20) quarters = 2.0, frame = std::int64_t(2.0 / kPerFrame);
            Lv2Position p = hostPosition(9, 8, count, kTempo, quarters);
            p.frame = double(frame), p.hasFrame = true;
            transport.receive(p, kRate);
            const TimeInfo now = transport.now(kRate);
            EXPECT_EQ(now.pass, i < 20 ? 1u : 2u) << "cycle " << i;
            if (i == 20) {
                EXPECT_NEAR(now.ppqPosition, quarters, 1.0 / 1920.0) << "where it went";
            }
            transport.advance(kCycle);
            frame += kCycle, quarters += kCycle * kPerFrame;
        }
    }
}

// A host that tells its transport only when it changes, without frames, seeks a little back: its
// leap from the count is one a ramp stated by its first tempo might reach, but a host that tells its
// place as it rolls tells it every cycle, at a cadence of its own, or in the cycle a beat begins, and
// this one told nothing for thirty cycles and lies well inside a beat. A seek, then: the count runs on
// from there at the stated tempo, not at the pace the leap showed.
TEST(Lv2Transport, ALeapToldInsideABeatWithoutFramesIsASeekNotARamp)
{
    constexpr double kRate = 48000.0, kTempo = 120.0;
    constexpr int kCycle = 1024;
    constexpr double kPerCycle = kCycle * kTempo / 60.0 / kRate;
    platform::Lv2Transport transport;
    const auto cycles = [&](int n) {
        for (int i = 0; i < n; ++i) {
            transport.cycleBegins();
            transport.advance(kCycle);
        }
    };
    transport.cycleBegins();
    transport.receive(positionOf(kTempo, 0.3, 3.0, 4.0, 1.0), kRate);
    cycles(30);
    const double target = 0.3 + 0.7 * 30.0 * kPerCycle;  // a fifth of a beat in, as 0.7 of the tempo would take it
    transport.cycleBegins();
    transport.receive(positionOf(kTempo, target, 3.0, 4.0, 1.0), kRate);
    EXPECT_EQ(transport.now(kRate).pass, 2u) << "the host's jump";
    cycles(20);
    const TimeInfo now = transport.now(kRate);
    EXPECT_DOUBLE_EQ(now.tempo, kTempo);
    EXPECT_NEAR(now.ppqPosition, target + 20.0 * kPerCycle, 1e-6);
}

// time:speed scales the pace: at half speed the host's beats pass at half the tempo's rate.
// A host without time:frame that tells the place where the count began its last piece again, a
// piece late, is played on by the count; a ramp it states by its first tempo, at speed 4, whose place
// lags the count by about that piece but lies off that piece's start by more than the host's
// rounding, is where the host is; so is that piece's place told at a new speed (a count read at
// another pace than the host's may reach it a piece on by chance).
TEST(Lv2Transport, OnlyThePlaceOfTheLastPieceToldAgainIsLate)
{
    constexpr double kRate = 96000.0, kTempo = 125.2, kSpeed = 4.0, kTick = 1.0 / 1920.0;
    constexpr std::int64_t kBefore = 8805, kPiece = 511;
    const double perFrame = kTempo * kSpeed / 60.0 / kRate;
    const double pieceStart = 12.0 + double(kBefore) * perFrame, count = 12.0 + double(kBefore + kPiece) * perFrame;
    const double toldLate = std::round(pieceStart / kTick) * kTick;
    struct Case {
        const char* what;
        double told, now, speed;
    };
    const Case cases[] = {
        {"the last piece's place told late", toldLate, count, kSpeed},
        {"a ramp's place a piece behind", 12.76875, 12.76875, kSpeed},
        {"that piece's place at a new speed", toldLate, toldLate, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::Lv2Transport transport;
        transport.cycleBegins();
        transport.receive(positionOf(kTempo, 12.0, 4, 4, kSpeed), kRate);
        transport.advance(kBefore);
        transport.cycleBegins();
        transport.advance(kPiece);
        transport.cycleBegins();
        transport.receive(positionOf(kTempo, c.told, 4, 4, c.speed), kRate);
        EXPECT_NEAR(transport.now(kRate).ppqPosition, c.now, kTick);
    }
}

// A host without time:frame that states a ramp by its first tempo tells the place of its last cycle
// again, a cycle late, while the count's pace moves with the ramp its places show: the plug-in plays
// such a cycle in shorter parts, but the host's piece is the whole cycle, and the count plays on.
// (Held against the last part's start, the place told late was taken for a jump back: the hit at the
// next beat, which the count had passed by the next position, never sounded.)
TEST(Lv2Transport, APlaceToldACycleLateInARampIsLateThoughTheCyclePlaysInParts)
{
    constexpr double kRate = 44100.0, kStated = 120.0, kSlope = 60.0 / 88200.0;  // 120 to 180 over two seconds
    constexpr int kCycle = 1024, kLate = 40;
    const auto quartersAt = [&](double f) { return (kStated * f + kSlope * f * f / 2.0) / 60.0 / kRate; };
    platform::Lv2Transport transport;
    bool inParts = false;
    for (int k = 0; k <= kLate; ++k) {
        transport.cycleBegins();
        const std::uint64_t pass = transport.now(kRate).pass;
        transport.receive(positionOf(kStated, quartersAt(double(std::min(k, kLate - 1) * kCycle)), 4, 4, 1.0), kRate);
        if (k == kLate) {
            const TimeInfo now = transport.now(kRate);
            EXPECT_TRUE(inParts) << "the count bends with the ramp in parts shorter than the cycle";
            EXPECT_EQ(now.pass, pass) << "no jump";
            EXPECT_NEAR(now.ppqPosition, quartersAt(double(kLate * kCycle)), 32.0 * 180.0 / 60.0 / kRate);
            break;
        }
        for (int done = 0; done < kCycle;) {
            const int n = std::min(std::max(std::min(4096, transport.steadyFrames()), 1), kCycle - done);
            inParts = inParts || n < kCycle;
            transport.advance(n);
            done += n;
        }
    }
}

TEST(Lv2Transport, RunsAtTheHostsSpeed)
{
    platform::Lv2Transport transport;
    transport.receive(positionOf(120.0, 4.0, 4.0, 4.0, 0.5), 48000.0);
    transport.advance(48000);
    const TimeInfo now = transport.now(48000.0);
    EXPECT_DOUBLE_EQ(now.ppqPosition, 5.0);
    EXPECT_DOUBLE_EQ(now.tempo, 120.0) << "the tempo is the host's; the speed apart";
    EXPECT_DOUBLE_EQ(now.speed, 0.5);
}

// A host's count is learnt at any speed: its timeline's frame runs the speed times the frames
// played (or, in some hosts, the frames played), and a JACK master's 6/8 at a quarter, half or
// twice the speed, a position every cycle, is read within its first eighth, in one pass.
TEST(Lv2Transport, ACountIsLearntAtAnySpeed)
{
    constexpr double kRate = 48000.0, kTempo = 120.0;
    constexpr int kCycle = 256;
    constexpr Lv2Reading kJackMaster{platform::kUnitFraction, 4};
    for (const double speed : {0.25, 0.5, 2.0})
        for (const bool timelineFrames : {true, false}) {
            SCOPED_TRACE(testing::Message() << "speed " << speed << (timelineFrames ? ", the timeline's frames" : ", frames played"));
            platform::Lv2Transport transport;
            double quarters = 0.0;
            for (int i = 0; i < 100; ++i) {
                Lv2Position p = hostPosition(6, 8, kJackMaster, kTempo, quarters);
                p.speed = speed;
                p.frame = double(i) * kCycle * (timelineFrames ? speed : 1.0), p.hasFrame = true;
                transport.receive(p, kRate);
                const TimeInfo now = transport.now(kRate);
                EXPECT_EQ(now.pass, 1u) << "cycle " << i;
                EXPECT_NEAR(now.ppqPosition, quarters, 1e-6) << "cycle " << i;  // a float bar beat
                // Read where the readings part: a quarter of a beat's timeline, slower at a slow speed.
                if (i >= 20) {
                    EXPECT_NEAR(now.tempo, kTempo, 1e-9) << "cycle " << i;
                }
                transport.advance(kCycle);
                quarters += kCycle * kTempo * speed / 60.0 / kRate;
            }
            EXPECT_EQ(transport.reading(), kJackMaster);
        }
}

// Ardour's count in halves (3/2, its tempo in quarters): the fraction in quarter notes runs on
// past the beat's first quarter, so a bar beat may lie past the bar's last beat, and one inside a
// beat leaves two places open: each is read as the count has it. Without frames, a position every
// cycle: the first beat line shows the count (a leap that fits it, followed as a jump), the next
// position takes the jump back, and the count keeps its pass through both beat lines. With frames,
// a stop and a start at the same place, where the bar beat leaves two places open.
TEST(Lv2Transport, ArdoursHalvesAreReadThroughTheirBeatLinesInOnePass)
{
    constexpr double kRate = 44100.0, kTempo = 90.0;
    constexpr int kCycle = 4096;
    constexpr double kPerCycle = kCycle * kTempo / 60.0 / kRate;
    {
        const Lv2Position ranOn = hostPosition(3, 2, platform::kQuarterTempoQuarters, kTempo, 5.25);
        ASSERT_FLOAT_EQ(ranOn.barBeat, 3.25f) << "the third beat, a quarter and a quarter on";
        EXPECT_DOUBLE_EQ(platform::applyLv2Position({}, ranOn, platform::kQuarterTempoQuarters).ppqPosition, 5.25);
    }
    for (const bool frames : {false, true}) {
        SCOPED_TRACE(frames ? "with frames, a stop and a start" : "without frames");
        platform::Lv2Transport transport;
        double quarters = 0.0, worst = 0.0;
        std::uint64_t most = 0;
        for (int i = 0; i < 60; ++i) {
            Lv2Position p = hostPosition(3, 2, platform::kQuarterTempoQuarters, kTempo, quarters);
            p.frame = double(i) * kCycle, p.hasFrame = frames;
            transport.receive(p, kRate);
            if (frames && i == 28) {  // at 3.9, the second beat's second quarter
                Lv2Position stop = p;
                stop.speed = 0.0;
                transport.receive(stop, kRate);
                transport.receive(p, kRate);
            }
            const TimeInfo now = transport.now(kRate);
            most = std::max(most, now.pass);
            if (quarters > 2.5) worst = std::max(worst, std::fabs(now.ppqPosition - quarters));
            transport.advance(kCycle);
            quarters += kPerCycle;
        }
        EXPECT_EQ(transport.reading(), platform::kQuarterTempoQuarters);
        EXPECT_LT(worst, 1e-3) << "quarter notes off once the count was shown";
        EXPECT_EQ(transport.now(kRate).pass, 1u) << "one pass";
        EXPECT_LE(most, 2u);
    }
}
// Ardour's count in halves (its tempo in quarters) from a host that tells its place only when its
// transport changes, without frames: started inside a half note, then nothing for more than a beat
// (LV2's reading, twice the tempo, runs far ahead), then new speeds a block apart. The first of those
// positions fits Ardour's count and is followed as a jump; the next takes it back. Its bar beat leaves
// two places open a quarter note apart: the one Ardour's count leads to from the start, not the one
// nearest where LV2's count had got to, so the count goes on from there with no jump after.
TEST(Lv2Transport, ACountReadAnewInHalvesTakesThePlaceItsReadingLeadsTo)
{
    constexpr double kRate = 48000.0, kTempo = 60.4;
    constexpr int kCycle = 4096;
    for (const int numerator : {2, 3}) {
        SCOPED_TRACE(testing::Message() << numerator << "/2");
        platform::Lv2Transport transport;
        double quarters = 2.0 * numerator + 0.515625;  // a quarter note into the second bar's first half note
        const auto tell = [&](double speed) {
            Lv2Position p = hostPosition(numerator, 2, platform::kQuarterTempoQuarters, kTempo, quarters);
            p.speed = speed;
            transport.receive(p, kRate);
            transport.advance(kCycle);
            quarters += speed * kCycle * kTempo / 60.0 / kRate;
        };
        tell(1.0);
        for (int i = 1; i < 39; ++i) {
            transport.advance(kCycle);
            quarters += kCycle * kTempo / 60.0 / kRate;
        }
        ASSERT_GT(std::fmod(quarters, 2.0), 1.0) << "in a half note's second quarter";
        tell(0.25);
        const double shown = quarters;
        tell(1.0);
        EXPECT_EQ(transport.reading(), platform::kQuarterTempoQuarters);
        const TimeInfo after = transport.now(kRate);
        tell(2.0);
        const TimeInfo next = transport.now(kRate);
        EXPECT_NEAR(after.ppqPosition, quarters - 2.0 * kCycle * kTempo / 60.0 / kRate, 1e-3) << "shown at " << shown;
        EXPECT_EQ(next.pass, after.pass) << "no jump after";
    }
}

// A host without frames that tells its place only when it changes, counting as the count holds, seeks
// after a long silence to where a tempo in another note would have led (a loop range's start), and,
// its range wrapping again a frame later, tells the same position at the next cycle. That second
// position parts no reading from another: it is the same seek again, not the count shown at last, so
// the reading stays and the pass the seek began goes on from there. The same place told with a new
// speed is a change of its own, the host rolling on from the first: the count read anew.
TEST(Lv2Transport, TheSameSeekToldAgainAtTheNextCycleShowsNoReading)
{
    constexpr double kRate = 48000.0;
    constexpr int kCycle = 128;
    struct Case {
        const char* host;
        int numerator, denominator;
        Lv2Reading held;
        double tempo, start, seek;
    };
    for (const Case c : {Case{"LV2's count, 4/4", 4, 4, platform::kBeatUnit, 120.0, 0.0, 5.0},
                         Case{"Ardour's halves, 2/2", 2, 2, platform::kQuarterTempoQuarters, 101.4, 6.75, 14.0}})
        for (const double speedAgain : {1.0, 0.5}) {
            SCOPED_TRACE(testing::Message() << c.host << ", told again at speed " << speedAgain);
            platform::Lv2Transport transport(c.held);
            const auto tell = [&](double quarters, double speed, std::int64_t frames) {
                Lv2Position p = hostPosition(c.numerator, c.denominator, c.held, c.tempo, quarters);
                p.speed = speed;
                transport.cycleBegins();
                transport.receive(p, kRate);
                transport.advance(frames);
            };
            // Silent until the count has run twice as far as the seek lies from the start: where half
            // the tempo (a tempo in eighths) leads.
            const std::int64_t silent = std::llround(2.0 * (c.seek - c.start) * 60.0 / c.tempo * kRate);
            tell(c.start, 1.0, kCycle);
            for (std::int64_t frames = kCycle; frames < silent; frames += kCycle) {
                transport.cycleBegins();
                transport.advance(kCycle);
            }
            tell(c.seek, 1.0, 1);
            const std::uint64_t seekPass = transport.now(kRate).pass;
            tell(c.seek, speedAgain, 0);
            const TimeInfo now = transport.now(kRate);
            EXPECT_NEAR(now.ppqPosition, c.seek, 1e-3);
            if (speedAgain != 1.0) {
                EXPECT_NE(transport.reading(), c.held) << "read anew";
                continue;
            }
            EXPECT_EQ(transport.reading(), c.held);
            EXPECT_NEAR(now.tempo, c.tempo, 1e-9);
            EXPECT_EQ(now.pass, seekPass) << "the seek's pass goes on";
        }
}

// A host that counts halves as Ardour does, sends no frames and tells its transport only when it
// changes: its speed changes twice in a pass. The place its last position leaves open (a quarter note
// either way) is read where the pass's start leads at the speeds the host told since, not at the
// start's speed all along.
TEST(Lv2Transport, ACountReadAnewLeadsFromThePassesStartAtTheSpeedsToldSince)
{
    constexpr double kRate = 48000.0, kTempo = 174.9;
    constexpr int kBlock = 128;
    struct Case {
        double speeds[3];
        int blocks[2];  // at the first two speeds
    };
    for (const Case c : {Case{{4.0, 1.0, 0.5}, {43, 312}}, Case{{2.0, 0.5, 1.0}, {86, 624}}}) {
        SCOPED_TRACE(testing::Message() << "speeds " << c.speeds[0] << ", " << c.speeds[1] << ", " << c.speeds[2]);
        platform::Lv2Transport transport;
        double quarters = 0.0;
        for (int i = 0; i < 3; ++i) {
            Lv2Position p = hostPosition(3, 2, platform::kQuarterTempoHalves, kTempo, quarters);
            p.speed = c.speeds[i];
            transport.receive(p, kRate);
            for (int k = 0; i < 2 && k < c.blocks[i]; ++k) {
                transport.advance(kBlock);
                quarters += c.speeds[i] * kBlock * kTempo / 60.0 / kRate;
            }
        }
        ASSERT_GT(std::fmod(quarters, 2.0), 1.0) << "in a half note's second quarter";
        EXPECT_NEAR(transport.now(kRate).ppqPosition, quarters, 0.01);
    }
}

// A host in 12/8 with its tempo in quarters (LV2's reading takes it in eighths, half as fast) that
// tells its transport only when it changes, with frames: its second position comes with a new tempo
// and shows its count. What the count read anew passed over went by at the tempo the host stated
// before, as the reading now held reads it, not at the new one; a position that shows no new count
// tells no such pace.
TEST(Lv2Transport, ACountReadAnewTellsThePaceTheHostWentThereAt)
{
    constexpr double kRate = 48000.0, kTempo = 231.8;
    constexpr std::int64_t kSpan = 24832;
    platform::Lv2Transport transport;
    Lv2Position start = positionOf(kTempo, 0.0, 12.0, 8.0, 1.0);
    start.frame = 0.0, start.hasFrame = true;
    transport.receive(start, kRate);
    EXPECT_EQ(transport.now(kRate).pastPace, 0.0);
    transport.advance(kSpan);
    const double there = double(kSpan) * kTempo / 60.0 / kRate;
    Lv2Position stepped = positionOf(74.0, 2.0 * there, 12.0, 8.0, 1.0);
    stepped.frame = double(kSpan), stepped.hasFrame = true;
    transport.receive(stepped, kRate);
    const TimeInfo now = transport.now(kRate);
    ASSERT_NE(transport.reading(), platform::kBeatUnit);
    EXPECT_NEAR(now.ppqPosition, there, 1e-6);
    EXPECT_DOUBLE_EQ(now.tempo, 74.0);
    EXPECT_NEAR(now.pastPace, kTempo, 0.01);
}

// The same host without frames in 6/8, its tempo in quarters, telling its transport only when it
// changes: a position at four times the speed lies ahead of where the reading held had got to (the
// count followed as a jump), and the next, at speed one again, shows the count. The pace it tells is
// the last step's, from that position on; what lies behind went by at the speed stated before it.
TEST(Lv2Transport, ACountReadAnewAfterANewSpeedTellsThePaceBeforeIt)
{
    constexpr double kRate = 44100.0, kTempo = 220.7;
    constexpr std::int64_t kRolled = 47104, kStep = 2048;
    const Lv2Reading host{platform::kUnitFraction, 4};
    const double there = 6.0 + double(kRolled) * kTempo / 60.0 / kRate, after = there + 4.0 * double(kStep) * kTempo / 60.0 / kRate;
    platform::Lv2Transport transport;
    transport.receive(hostPosition(6, 8, host, kTempo, 6.0), kRate);
    transport.advance(kRolled);
    Lv2Position fast = hostPosition(6, 8, host, kTempo, there);
    fast.speed = 4.0;
    transport.receive(fast, kRate);
    transport.advance(kStep);
    transport.receive(hostPosition(6, 8, host, kTempo, after), kRate);
    const TimeInfo now = transport.now(kRate);
    ASSERT_NEAR(now.ppqPosition, after, 1e-6);
    ASSERT_GT(now.reading, 0u) << "the count read anew";
    EXPECT_NEAR(now.pastPace, 4.0 * kTempo, 0.01);
    EXPECT_NEAR(now.pastPaceFrom, there, 1e-6);
    EXPECT_NEAR(now.earlierPace, kTempo, 0.01);
    EXPECT_FALSE(now.toldPlaceOnly) << "the host told a new speed there";
}

// Ardour in 9/8 (its fraction in quarter notes, its tempo in quarters) telling its transport only when
// it changes: a quarter-speed block, too short to move its place a tick, brings a position ahead of
// where the reading held had got to, and the next, at twice the speed at the same place, shows the
// count. No pace is shown, but the quarter speed began only a block back: what lies behind went by at
// the speed stated before it.
TEST(Lv2Transport, ACountReadAnewAtTheSamePlaceTellsWhereTheLastSpeedBegan)
{
    constexpr double kRate = 48000.0, kTempo = 212.6;
    constexpr std::int64_t kRolled = 14651, kStep = 23;
    const Lv2Reading host{platform::kQuarterFraction, 4};
    const double there = std::round((4.5 + double(kRolled) * kTempo / 60.0 / kRate) * 960.0) / 960.0;
    platform::Lv2Transport transport;
    transport.receive(hostPosition(9, 8, host, kTempo, 4.5), kRate);
    transport.advance(kRolled);
    Lv2Position slow = hostPosition(9, 8, host, kTempo, there);
    slow.speed = 0.25;
    transport.receive(slow, kRate);
    transport.advance(kStep);
    Lv2Position fast = hostPosition(9, 8, host, kTempo, there);
    fast.speed = 2.0;
    transport.receive(fast, kRate);
    const TimeInfo now = transport.now(kRate);
    ASSERT_NEAR(now.ppqPosition, there, 1e-3);
    ASSERT_GT(now.reading, 0u) << "the count read anew";
    EXPECT_EQ(now.pastPace, 0.0) << "no pace shown";
    EXPECT_NEAR(now.pastPaceFrom, now.ppqPosition - 0.25 * double(kStep) * kTempo / 60.0 / kRate, 1e-6);
    EXPECT_NEAR(now.earlierPace, kTempo, 0.01);
}

// The same host telling its place every so many blocks, nothing else changing: the position that
// shows the count tells only its place, which a host that tells only changes would not have told.
// A count read the same way tells nothing of it.
TEST(Lv2Transport, ACountReadAnewTellsWhetherTheHostToldOnlyItsPlaceThere)
{
    constexpr double kRate = 44100.0, kTempo = 220.7;
    constexpr std::int64_t kStep = 4096;
    const Lv2Reading host{platform::kUnitFraction, 4};
    platform::Lv2Transport transport;
    double quarters = 6.0;
    transport.receive(hostPosition(6, 8, host, kTempo, quarters), kRate);
    std::uint64_t reading = 0;
    for (int i = 0; i < 3; ++i) {
        transport.advance(kStep);
        quarters += double(kStep) * kTempo / 60.0 / kRate;
        transport.receive(hostPosition(6, 8, host, kTempo, quarters), kRate);
        const TimeInfo now = transport.now(kRate);
        SCOPED_TRACE(testing::Message() << "position " << i + 1);
        EXPECT_EQ(now.toldPlaceOnly, now.reading != reading);
        reading = now.reading;
    }
    EXPECT_GT(reading, 0u) << "the count read anew";
}

// A host that counts halves as Ardour does (its fraction in quarter notes, its tempo in quarters) and
// states a ramp as it goes, a position every cycle of 64 frames: each position is held against the
// last, over which the readings whose tempi part by a factor of two (the meter's note, quarters) lead
// alike. Where the count is shown at the beat line, the one whose tempo led there from the start is
// learnt: the count keeps to the host's place from there, with and without frames.
TEST(Lv2Transport, ArdoursHalvesInARampStatedAsItGoesAreReadAtTheirTempo)
{
    constexpr double kRate = 48000.0;
    constexpr int kCycle = 64;
    for (const int numerator : {2, 3})
        for (const bool frames : {false, true}) {
            SCOPED_TRACE(testing::Message() << numerator << "/2" << (frames ? ", with frames" : ", without frames"));
            platform::Lv2Transport transport;
            double quarters = 0.0, worst = 0.0;
            for (int i = 0; quarters < 3.0; ++i) {
                const double tempo = 180.0 - 0.04 * i;
                Lv2Position p = hostPosition(numerator, 2, platform::kQuarterTempoQuarters, tempo, quarters);
                p.frame = double(i) * kCycle, p.hasFrame = frames;
                transport.receive(p, kRate);
                if (quarters > 2.1) worst = std::max(worst, std::fabs(transport.now(kRate).ppqPosition - quarters));
                transport.advance(kCycle);
                quarters += kCycle * tempo / 60.0 / kRate;
            }
            EXPECT_EQ(transport.reading(), platform::kQuarterTempoQuarters);
            EXPECT_LT(worst, 0.01) << "quarter notes off once the count was shown";
        }
}

namespace {

// Ardour's count in halves (its tempo in quarters) with time:frame, rolled from the start at 512-frame
// cycles to `until` quarter notes and stopped there.
void rollArdoursHalvesAndStop(platform::Lv2Transport& transport, int numerator, double tempo, double until)
{
    constexpr double kRate = 48000.0;
    constexpr int kCycle = 512;
    const double perFrame = tempo / 60.0 / kRate;
    std::int64_t frame = 0;
    for (; double(frame) * perFrame < until; frame += kCycle) {
        Lv2Position p = hostPosition(numerator, 2, platform::kQuarterTempoQuarters, tempo, double(frame) * perFrame);
        p.frame = double(frame), p.hasFrame = true;
        transport.receive(p, kRate);
        transport.advance(kCycle);
    }
    Lv2Position stop = hostPosition(numerator, 2, platform::kQuarterTempoQuarters, tempo, double(frame) * perFrame);
    stop.frame = double(frame), stop.hasFrame = true, stop.speed = 0.0;
    transport.receive(stop, kRate);
}

}  // namespace

// Ardour's count in halves with time:frame, the count learnt: a start elsewhere whose bar beat
// leaves two places open (the first quarter of a half note, or the second of the half before with
// its fraction run on) is read where its frames put it from the stop at the stated tempo, not at
// the place nearest the stop, which lies a quarter note back when the host starts further on.
// Ardour's halves with its frames, told just past each beat line, its tempo in wholes: the first
// line's place, its fraction run on, is read alike at half the tempo (in the meter's note) a quarter
// note back, which leads there as well and is tried first. The next line shows the tempo in wholes:
// the count is read anew there, at the place that reading leads to (not the one a quarter note back
// that the fraction run on may also mean), and plays on from it.
TEST(Lv2Transport, ArdoursHalvesReadAtHalfTheirTempoAreReadAnewAtTheNextLineWhereTheirFramesPutThem)
{
    constexpr double kRate = 44100.0, kBlock = 109.0;
    for (const double speed : {1.0, 0.5}) {
        for (const int numerator : {2, 3}) {
            SCOPED_TRACE(testing::Message() << numerator << "/2 at speed " << speed);
            constexpr double kTempo = 56.8;  // quarter notes a minute, sent in wholes
            const double perBlock = kTempo * speed / 60.0 / kRate * kBlock;
            platform::Lv2Transport transport;
            double frame = 0.0;  // the host's timeline
            const auto send = [&](double quarters, double speedNow) {
                Lv2Position p = hostPosition(numerator, 2, platform::kQuarterTempoWholes, kTempo, quarters);
                p.speed = speedNow, p.frame = frame, p.hasFrame = true;
                transport.receive(p, kRate);
            };
            send(0.0, 0.0);
            send(0.0, speed);
            for (int block = 1; block * perBlock < 4.6; ++block) {
                transport.advance(std::int64_t(kBlock));
                frame += kBlock * speed;
                const double q = block * perBlock, before = (block - 1) * perBlock;
                if (std::floor(q / 2.0) != std::floor(before / 2.0)) send(q, speed);
                if (q > 4.0) {
                    EXPECT_EQ(transport.reading(), platform::kQuarterTempoWholes) << "at quarter note " << q;
                    EXPECT_NEAR(transport.now(kRate).ppqPosition, q, 1.0 / 1920.0) << "at quarter note " << q;
                }
            }
        }
    }
}

TEST(Lv2Transport, ArdoursHalvesStartElsewhereWhereTheirFramesPutThem)
{
    constexpr double kRate = 48000.0, kTempo = 128.0;
    constexpr double kPerFrame = kTempo / 60.0 / kRate;
    for (const double target : {14.0, 14.25, 2.25}) {
        SCOPED_TRACE(testing::Message() << "3/2, a start at quarter note " << target);
        platform::Lv2Transport transport;
        rollArdoursHalvesAndStop(transport, 3, kTempo, 7.3);
        ASSERT_EQ(transport.reading(), platform::kQuarterTempoQuarters);
        Lv2Position start = hostPosition(3, 2, platform::kQuarterTempoQuarters, kTempo, target - 1e-4);
        start.frame = std::round(target / kPerFrame), start.hasFrame = true;
        transport.receive(start, kRate);
        EXPECT_NEAR(transport.now(kRate).ppqPosition, target, 1e-3);
    }
}

// Ardour's count in halves: a start elsewhere or a seek to a bar's first quarter note is read in the
// bar the host names, not a quarter note back in the bar before as a fraction run on over the bar line
// (which only a count that leads there shows), however much nearer the count that place lies: without
// frames, and with frames that leap.
TEST(Lv2Transport, ArdoursHalvesJumpedToABarsFirstQuarterAreReadInTheBarNamed)
{
    constexpr double kRate = 48000.0, kTempo = 128.0;
    constexpr int kCycle = 512;
    constexpr double kPerFrame = kTempo / 60.0 / kRate;
    for (const int numerator : {2, 3})
        for (const bool seek : {false, true})
            for (const bool frames : {false, true}) {
                SCOPED_TRACE(testing::Message() << numerator << "/2, " << (seek ? "a seek" : "a stop and a start elsewhere")
                                                << (frames ? ", with frames" : ""));
                platform::Lv2Transport transport(platform::kQuarterTempoQuarters);
                double quarters = 0.0;
                const auto send = [&](double speed) {
                    Lv2Position p = hostPosition(numerator, 2, platform::kQuarterTempoQuarters, kTempo, quarters);
                    p.speed = speed, p.frame = std::round(quarters / kPerFrame), p.hasFrame = frames;
                    transport.receive(p, kRate);
                };
                for (; quarters < 3.3; quarters += kCycle * kPerFrame) {
                    send(1.0);
                    transport.advance(kCycle);
                }
                if (!seek) send(0.0);
                quarters = 5.0 * 2.0 * numerator + 0.25;  // the sixth bar's line and a sixteenth
                send(1.0);
                EXPECT_NEAR(transport.now(kRate).ppqPosition, quarters, 1e-3);
                for (int i = 0; i < 8; ++i) {
                    transport.advance(kCycle);
                    quarters += kCycle * kPerFrame;
                    send(1.0);
                }
                EXPECT_NEAR(transport.now(kRate).ppqPosition, quarters, 1e-3) << "and on from there";
            }
}

// Ardour's count in halves with time:frame: a start elsewhere on a place its bar beat leaves open,
// whose frames a tempo change the host never rolled through put at the other place, is read a
// quarter note off until the host's positions show its place (the next half note's line). From
// there the count keeps the host's stated tempo: the places it kept on the other line show no pace.
TEST(Lv2Transport, ArdoursHalvesReadAQuarterOffKeepTheirTempoWhereThePlaceShows)
{
    constexpr double kRate = 48000.0, kTempo = 142.0;
    constexpr int kCycle = 512;
    constexpr double kPerFrame = kTempo / 60.0 / kRate;
    platform::Lv2Transport transport;
    rollArdoursHalvesAndStop(transport, 2, kTempo, 5.3);
    double quarters = 14.25, worst = 0.0, hostFrame = 13.3 / kPerFrame;  // its frames a quarter note short
    for (int i = 0; i < 60; ++i, quarters += kCycle * kPerFrame, hostFrame += kCycle) {
        Lv2Position p = hostPosition(2, 2, platform::kQuarterTempoQuarters, kTempo, quarters);
        p.frame = hostFrame, p.hasFrame = true;
        transport.receive(p, kRate);
        const TimeInfo now = transport.now(kRate);
        if (quarters >= 15.0) {
            EXPECT_NEAR(now.ppqPosition, quarters, 1e-3) << "at " << quarters;
            worst = std::max(worst, std::fabs(now.tempo - kTempo));
        }
        transport.advance(kCycle);
    }
    EXPECT_LT(worst, 1e-3);
}

// Ardour looping a range inside a tempo ramp, as it sent its positions (ardour7/ramps): at 64
// frames one a beat, stating the ramp's first tempo throughout. From the second pass on, the count
// meets each position within 2/3 ms: the pace the positions showed at each place is known when the
// range wraps back there.
TEST(Lv2Transport, ARangeLoopedInsideARampKeepsToItsPositionsFromTheSecondPass)
{
    int looped = 0;
    for (const kmtest::ArdourSession& s : kmtest::readArdourSessions(KM_ARDOUR7_POSITIONS + std::string("/ramps"))) {
        if (s.name.rfind("loop_", 0) != 0) continue;
        SCOPED_TRACE(s.name);
        ++looped;
        double worst = 0.0;
        replay(s, [&](const kmtest::ArdourCycle&, const TimeInfo& count, const TimeInfo& now) {
            if (now.pass >= 2 && count.pass == now.pass) {
                const double frames = std::fabs(count.ppqPosition - now.ppqPosition) * 60.0 * s.rate / now.tempo;
                worst = std::max(worst, frames);
                EXPECT_LT(frames, s.rate / 1500.0) << "pass " << now.pass << ", quarter note " << now.ppqPosition;
            }
        });
        EXPECT_GT(worst, 0.0) << "no pass after the first";
    }
    EXPECT_EQ(looped, 3);
}



// Ardour looping a range in 2/2 that a ramp begins and ends inside, at 64 frames: a position a
// beat, one where the ramp begins (its map changed there), one stating the new tempo where it ends.
// The ramp's first beat is shorter than the spans the host's map is kept in, and the next position
// comes with the new tempo: the map keeps each run's last place and the span from it on into the
// new tempo, so from the second pass on the count meets each position within 2/3 ms. (Before, the
// second pass played the ramp's first beat at the stated tempo: 1.4 ms early at its end.)
TEST(Lv2Transport, ARangeARampEndsInsideKeepsToItsPositionsThroughTheRampFromTheSecondPass)
{
    kmtest::ArdourPlay play;
    play.rate = 48000.0, play.cycle = 64, play.tempo = 232.818;
    play.numerator = 2, play.denominator = 2, play.tempoNote = 2;
    play.ramps = {{19.47, 21.47, 232.818, 214.721}};
    const double from = 18.0, to = 22.0;
    auto roll = kmtest::ardourRoll(play, from, std::llround(3.5 * (kmtest::ardourFrameOf(play, to) - kmtest::ardourFrameOf(play, from))), from, to);
    const double begins = kmtest::ardourFrameOf(play, play.ramps[0].first);
    for (std::size_t i = 1; i < roll.size(); ++i)
        if (double(roll[i - 1].frame) < begins && begins <= double(roll[i].frame))
            roll[i].hasPosition = true;
    const double worst = framesOffFromSecondPass(play.rate, roll);
    EXPECT_GT(worst, 0.0) << "no pass after the first";
    EXPECT_LT(worst, play.rate / 1500.0) << "frames the count lay off a position";
}

// Ardour looping the range 7-13.5 in 3/2 at 44.1 kHz and 128 frames, its tempo in half notes: a ramp
// from 110.1 to 117.089 quarter notes a minute over 8.398-11.05 begins 0.4 quarter notes past a beat's
// position (another comes where it begins) and ends inside the next beat but one. The map's span
// holding it began at that beat, so the places told inside it show how long the stated tempo held: from the
// second pass on the count meets each position within 2/3 ms, with time:frame or without. (A line
// through the span's middle moved the pace from that beat on: 68 frames early.)
TEST(Lv2Transport, ARangeARampBeginsInsideAfterABeatKeepsToItsPositionsFromTheSecondPass)
{
    kmtest::ArdourPlay play;
    play.rate = 44100.0, play.cycle = 128, play.tempo = 110.1;
    play.numerator = 3, play.denominator = 2, play.tempoNote = 2, play.beatFraction = true;
    play.ramps = {{8.39787, 11.05, 110.1, 117.089}};
    const double from = 7.0, to = 13.5;
    auto roll = kmtest::ardourRoll(play, from, std::llround(3.5 * (kmtest::ardourFrameOf(play, to) - kmtest::ardourFrameOf(play, from))), from, to);
    const double begins = kmtest::ardourFrameOf(play, play.ramps[0].first);
    for (std::size_t i = 1; i < roll.size(); ++i)
        if (double(roll[i - 1].frame) < begins && begins <= double(roll[i].frame))
            roll[i].hasPosition = true;
    for (const bool frames : {true, false}) {
        SCOPED_TRACE(frames ? "with time:frame" : "without time:frame");
        const double worst = framesOffFromSecondPass(play.rate, roll, frames);
        EXPECT_GT(worst, 0.0) << "no pass after the first";
        EXPECT_LT(worst, play.rate / 1500.0) << "frames the count lay off a position";
    }
}

// A host looping a range that a ramp it states by its first tempo begins inside, between two of its
// positions (140 to 180 over quarter notes 6.3 to 10.3, the range 4-12, 48 kHz, a position each
// cycle of 1024 or 4096 frames). The frames between its positions are the instrument's own: from
// the second pass on the count meets each position within 2/3 ms, with time:frame or without.
// (Its map followed only with time:frame, each pass found the ramp anew from its positions:
// without, 35 and 110 frames off.)
TEST(Lv2Transport, ARangeLoopedWithoutFramesKeepsToItsMapWhereARampBeginsInside)
{
    for (const int cycle : {1024, 4096}) {
        kmtest::ArdourPlay play;
        play.rate = 48000.0, play.cycle = cycle, play.tempo = 140.0;
        play.told = kmtest::ArdourPlay::Told::EveryCycle;
        play.ramps = {{6.3, 10.3, 140.0, 180.0}};
        const double from = 4.0, to = 12.0;
        const auto roll = kmtest::ardourRoll(play, from, std::llround(3.5 * (kmtest::ardourFrameOf(play, to) - kmtest::ardourFrameOf(play, from))), from, to);
        for (const bool frames : {true, false}) {
            SCOPED_TRACE(testing::Message() << "cycles of " << cycle << (frames ? ", with time:frame" : ", without time:frame"));
            const double worst = framesOffFromSecondPass(play.rate, roll, frames);
            EXPECT_GT(worst, 0.0) << "no pass after the first";
            EXPECT_LT(worst, play.rate / 1500.0) << "frames the count lay off a position";
        }
    }
}

// A host whose clock runs apart from its stated tempo (90.7 frames a second ahead at 44.1 kHz, 84.3
// quarter notes a minute at speed 2), its places rounded to Ardour's tick and told once a quarter
// note, looping the range 37-41.68, without time:frame or with it. A span of the map its first pass
// left lies within its rounding of the stated tempo and of the pace the count learnt alike: it shows
// no other pace, and past each pass's first two spans the count keeps to the host within 2/3 ms.
// (Taken for the stated tempo, each span after it ran up to 37 frames behind.)
TEST(Lv2Transport, ARangeLoopedByAHostWhoseClockRunsApartKeepsThePaceItsPlacesShowed)
{
    const double rate = 44100.0, tempo = 84.3, speed = 2.0, drift = 90.7, from = 37.0, to = 41.68;
    const std::int64_t cycle = 128;
    const double perFrame = tempo * speed / 60.0 / rate * (1.0 + drift / rate);
    for (const bool frames : {false, true}) {
        SCOPED_TRACE(frames ? "with time:frame" : "without time:frame");
        platform::Lv2Transport transport;
        const auto tell = [&](double quarters) {
            Lv2Position p = hostPosition(4, 4, platform::kQuarterTempoQuarters, tempo, quarters);
            p.speed = speed;
            p.frame = std::round(quarters / perFrame * speed), p.hasFrame = frames;
            transport.receive(p, rate);
        };
        double truth = 30.0, lastBeat = std::floor(truth), shownFrom = truth + 3.0, worst = 0.0;
        int passes = 0;
        tell(truth);
        while (passes < 4) {
            // The cycle that reaches the range's end is cut there, the rest played from its start.
            const std::int64_t rest = std::int64_t(std::floor((to - truth) / perFrame));
            if (rest < cycle) {
                transport.advance(rest);
                truth = from, lastBeat = from, shownFrom = from + 3.0, ++passes;
                tell(truth);
                transport.advance(cycle - rest);
                truth += double(cycle - rest) * perFrame;
            } else {
                transport.advance(cycle);
                truth += double(cycle) * perFrame;
            }
            if (const double beat = std::floor(truth); beat != lastBeat) {
                // Where each position comes, before it: how far the count ran off the host since the
                // last, past the first two spans after a start or a wrap (the stated tempo's until
                // they show the pace).
                if (truth >= shownFrom)
                    worst = std::max(worst, std::fabs(transport.now(rate).ppqPosition - truth) / perFrame / rate * 1000.0);
                tell(truth);
                lastBeat = beat;
            }
        }
        EXPECT_GT(passes, 0);
        EXPECT_LT(worst, 2.0 / 3.0) << "ms off";
    }
}

// A host whose clock runs apart from its stated tempo (59.1 frames a second behind at 44.1 kHz, 67.5
// quarter notes a minute), without time:frame, its places in beats on no tick, told every other block
// of 4096, looping the range 11-21.79: in its fourth pass, from a position past 18.6, it ramps down
// while it states the same tempo (by 0.192 a block). The next position lies 23 frames behind where
// the earlier passes' map puts it, less than a tick: the map is no longer the host's, and through the
// block that position came in the count keeps within 2/3 ms of the host. (Held to the map within a
// tick, it kept the earlier passes' pace there, 35 frames off by that block's end.)
TEST(Lv2Transport, ARampBegunInALaterPassLeavesTheMapOnceAPositionShowsIt)
{
    const double rate = 44100.0, tempo = 67.5, drift = -59.1, from = 11.0, to = 21.79, rampFrom = 18.6;
    const std::int64_t block = 4096;
    const double steady = tempo / 60.0 / rate * (1.0 + drift / rate), slope = -0.192 / double(block) / 60.0 / rate;
    platform::Lv2Transport transport;
    const auto tell = [&](double quarters) { transport.receive(hostPosition(4, 4, platform::kBeatUnit, tempo, quarters), rate); };
    double truth = from, pace = steady, off = -1.0;
    int passes = 0, blocks = 0, toldInRamp = 0;
    tell(truth);
    while (passes < 4) {
        // The block that reaches the range's end is cut there, the rest played from its start.
        if (const std::int64_t rest = std::int64_t(std::floor((to - truth) / pace)); rest < block) {
            transport.advance(rest);
            truth = from, blocks = 0, ++passes;
            tell(truth);
            transport.advance(block - rest);
            truth += double(block - rest) * pace;
            continue;
        }
        const bool told = blocks++ % 2 == 0, ramps = passes == 3 && (toldInRamp > 0 || (told && truth >= rampFrom));
        if (told) {
            tell(truth);
            toldInRamp += ramps ? 1 : 0;
        }
        transport.advance(block);
        truth += double(block) * pace + (ramps ? 0.5 * slope * double(block) * double(block) : 0.0);
        pace += ramps ? slope * double(block) : 0.0;
        // The block of the second position inside the ramp, the first that shows it.
        if (told && toldInRamp == 2)
            off = std::fabs(transport.now(rate).ppqPosition - truth) / pace / rate * 1000.0;
    }
    EXPECT_GE(off, 0.0) << "no position showed the ramp";
    EXPECT_LT(off, 2.0 / 3.0) << "ms off by the block's end";
}

// Ardour looping a range inside a ramp (140 to 100 over quarter notes 0-16, the range 4-12, 48 kHz,
// cycles of 64: a position a beat), stopped and started again at the same place in its first pass:
// the stop ends the run of places the host's map holds, so no pace is taken from a span across it.
// However long the host stood still, every later pass counts alike.
TEST(Lv2Transport, AStopInsideARangeLoopedInARampGivesTheMapNoPaceAcrossIt)
{
    kmtest::ArdourPlay play;
    play.rate = 48000.0, play.cycle = 64, play.tempo = 140.0;
    play.ramps = {{0.0, 16.0, 140.0, 100.0}};
    const std::int64_t rolled = std::llround(kmtest::ardourFrameOf(play, 5.5) - kmtest::ardourFrameOf(play, 4.0)) / play.cycle * play.cycle;
    const auto first = kmtest::ardourRoll(play, 4.0, rolled, 4.0, 12.0);
    const Lv2Position stop = ardourStop(play, 4.0, rolled, 4.0, 12.0);
    const auto rest = kmtest::ardourRoll(play, kmtest::ardourQuarterAt(play, stop.frame),
                                         std::llround(3.5 * (kmtest::ardourFrameOf(play, 12.0) - kmtest::ardourFrameOf(play, 4.0))), 4.0, 12.0);
    ASSERT_EQ(rest.front().frame, std::int64_t(stop.frame));
    // The count at each position of the passes after the first, after a stop of `stood` frames.
    const auto later = [&](std::int64_t stood) {
        platform::Lv2Transport t;
        replayRoll(t, play.rate, first, [](auto&&...) {});
        t.receive(stop, play.rate);
        t.advance(stood);
        std::vector<double> counts;
        replayRoll(t, play.rate, rest, [&](const kmtest::ArdourCycle&, const TimeInfo& count, const TimeInfo& now) {
            EXPECT_GE(now.pass, 1u);
            if (now.pass >= 2 && count.pass == now.pass) counts.push_back(count.ppqPosition);
        });
        return counts;
    };
    const std::vector<double> brief = later(512), long_ = later(96000);
    ASSERT_EQ(brief.size(), long_.size());
    ASSERT_GT(brief.size(), 10u);
    for (std::size_t i = 0; i < brief.size(); ++i)
        EXPECT_NEAR(brief[i], long_[i], 1e-9) << "position " << i;
}

// Ardour offers extensions of its own (features in its own namespace, beside LV2's): it names itself,
// and its count (the fraction in quarter notes, its default tempo note the quarter) is the first
// reading. Any other host is read by LV2's count until its positions show another.
TEST(Lv2Transport, AHostThatNamesItselfIsReadByItsOwnCountFirst)
{
    const LV2_Feature map{LV2_URID__map, nullptr}, bankPatch{"http://ardour.org/lv2/bankpatch#notify", nullptr};
    const LV2_Feature midnam{"http://ardour.org/lv2/midnam#update", nullptr}, other{"http://example.org/lv2/ext#x", nullptr};
    const LV2_Feature* ardour[] = {&map, &bankPatch, &midnam, nullptr};
    const LV2_Feature* elsewhere[] = {&map, &other, nullptr};
    EXPECT_EQ(platform::hostsCount(ardour), platform::kQuarterTempoQuarters);
    EXPECT_EQ(platform::hostsCount(elsewhere), platform::kBeatUnit);
    EXPECT_EQ(platform::hostsCount(nullptr), platform::kBeatUnit);
    EXPECT_EQ(platform::Lv2Transport(platform::hostsCount(ardour)).reading(), platform::kQuarterTempoQuarters);
}

// Ardour's own first rolls, its tempo in quarter notes (its default), as it sent them: in meters
// of eighths at every rate and cycle recorded, and in 2/2 (its fraction running on into the half
// note), read by Ardour's count from the first cycle: every cycle starts where Ardour's quarter
// notes put it, within its rounding, from the start, in one pass and never read anew. (Read by
// LV2's count first, the first eighth runs at half the tempo and 2/2's first half note at twice.)
TEST(Lv2Transport, ArdoursFirstRollsReadByItsOwnCountAreRightFromTheStart)
{
    std::vector<kmtest::ArdourSession> sessions = kmtest::readArdourSessions(KM_ARDOUR7_POSITIONS + std::string("/first_rolls"));
    for (kmtest::ArdourSession& s : kmtest::readArdourSessions(KM_ARDOUR7_POSITIONS))
        if (s.name == "2-2_quarter_512" || s.name == "9-8_quarter_64" || s.name == "12-8_quarter_512") sessions.push_back(std::move(s));
    ASSERT_GE(sessions.size(), 27u);
    for (const kmtest::ArdourSession& s : sessions) {
        SCOPED_TRACE(s.name);
        platform::Lv2Transport t(platform::kQuarterTempoQuarters);
        const double perFrame = s.beatsPerMinute / 60.0 / s.rate;
        double worst = 0.0;
        for (const kmtest::ArdourCycle& c : s.rolls[0]) {
            if (c.hasPosition) t.receive(kmtest::ardourPosition(c), s.rate);
            const TimeInfo now = t.now(s.rate);
            worst = std::max(worst, std::fabs(now.ppqPosition - double(c.frame) * perFrame));
            ASSERT_EQ(now.pass, 1u);
            ASSERT_EQ(now.reading, 0u) << "at frame " << c.frame;
            t.advance(c.frames);
        }
        EXPECT_LT(worst, 1.0 / 1920.0) << "quarter notes off Ardour's timeline";
    }
}

// The rolls the tests write by Ardour's rule (kmtest::ardourRoll) are what Ardour 7.3 sent: for
// each recording of a roll from the start (meters of quarters and eighths, tempos in quarters,
// eighths and halves, ramps, a meter change), the same cycles carry a position, with the same bar and
// bar beat (but the cycle where Ardour's recording stopped). Meters of halves are left out: Ardour
// puts their bar lines on odd quarter notes, which the rolls written do not.
TEST(Lv2Transport, RollsWrittenByArdoursRuleAreWhatArdourSent)
{
    int compared = 0;
    for (const char* folder : {"", "/first_rolls", "/ramps", "/maps"})
        for (const kmtest::ArdourSession& s : kmtest::readArdourSessions(KM_ARDOUR7_POSITIONS + std::string(folder))) {
            if (s.name.find("loop") != std::string::npos || s.name.find("from_") != std::string::npos || s.denominator == 2)
                continue;
            SCOPED_TRACE(s.name);
            const int note = s.name.find("eighth") != std::string::npos ? 8 : s.name.find("half") != std::string::npos ? 2 : 4;
            kmtest::ArdourPlay play;
            play.rate = s.rate, play.cycle = s.cycle, play.numerator = s.numerator, play.denominator = s.denominator;
            play.tempoNote = note, play.tempo = s.beatsPerMinute * 4.0 / note;
            for (const kmtest::ArdourRamp& r : s.ramps) play.ramps.push_back({r.first, r.last, r.from * 4.0 / note, r.to * 4.0 / note});
            if (s.name.rfind("meter_4-4_9-8", 0) == 0) play.meterAt = 8.0, play.newNumerator = 9, play.newDenominator = 8;
            std::int64_t frames = 0;
            for (const kmtest::ArdourCycle& c : s.rolls[0]) frames += c.frames;
            const std::vector<kmtest::ArdourCycle> written = kmtest::ardourRoll(play, 0.0, frames);
            ASSERT_EQ(written.size(), s.rolls[0].size());
            for (std::size_t i = 0; i + 1 < written.size(); ++i) {
                const kmtest::ArdourCycle &w = written[i], &r = s.rolls[0][i];
                ASSERT_EQ(w.frame, r.frame);
                ASSERT_EQ(w.hasPosition, r.hasPosition) << "cycle " << i << " at frame " << r.frame;
                if (r.hasPosition) {
                    ASSERT_EQ(w.bar, r.bar) << "at frame " << r.frame;
                    ASSERT_NEAR(w.barBeat, r.barBeat, 1e-6) << "at frame " << r.frame;
                    ASSERT_EQ(w.numerator, r.numerator);
                }
            }
            ++compared;
        }
    EXPECT_GE(compared, 40);
}

// A host that tells its place only when it changes, with its frames, counting meters of eighths as
// Ardour does (its fraction in quarters, its tempo in quarters or wholes) without naming itself:
// LV2's count runs at half its pace until a position shows the count. The place where it stops,
// its frames run on from its last position, shows it as a position it rolled on to would: a start
// again at the same place goes on from where the host's timeline stopped, in the host's reading,
// and the count is where that timeline is at every cycle, after that start and after the next.
TEST(Lv2Transport, AStopWhoseFramesRanOnShowsTheCount)
{
    struct Host {
        int numerator, denominator;
        Lv2Reading count;
        double tempo, rate;
        int cycle;
        double from;          // where it starts, in quarter notes
        std::int64_t rolled;  // cycles before each stop
    };
    for (const Host& host : {Host{3, 8, platform::kQuarterTempoQuarters, 61.8, 48000.0, 256, 0.0, 546},
                             Host{5, 8, platform::kQuarterTempoWholes, 102.4, 96000.0, 4096, 6.9999, 26}}) {
        SCOPED_TRACE(std::to_string(host.numerator) + "/8");
        const double perFrame = host.tempo / 60.0 / host.rate;
        const auto at = [&](double quarters, double frame, double speed) {
            Lv2Position p = hostPosition(host.numerator, host.denominator, host.count, host.tempo, quarters);
            p.frame = frame, p.hasFrame = true;
            p.speed = speed;
            return p;
        };
        const std::int64_t stop = host.rolled * host.cycle;
        platform::Lv2Transport t;
        t.receive(at(host.from, 0.0, 1.0), host.rate);
        t.advance(stop);
        double stoppedAt = host.from + double(stop) * perFrame, frame = double(stop);
        double worst = 0.0;
        for (int again = 0; again < 2; ++again) {
            t.receive(at(stoppedAt, frame, 0.0), host.rate);
            t.advance(8 * host.cycle);
            t.receive(at(stoppedAt, frame, 1.0), host.rate);
            for (std::int64_t rolled = 0; rolled < stop; rolled += host.cycle) {
                const TimeInfo now = t.now(host.rate);
                EXPECT_TRUE(now.transportRunning);
                worst = std::max(worst, std::fabs(now.ppqPosition - (stoppedAt + double(rolled) * perFrame)));
                t.advance(host.cycle);
            }
            stoppedAt += double(stop) * perFrame, frame += double(stop);
        }
        EXPECT_LT(worst, 1.0 / 1920.0) << "quarter notes off the host's timeline (beyond the tick it rounds to)";
        EXPECT_EQ(t.reading(), host.count);
    }
}

// A host that starts and stops on beat lines, where both fractions read its place alike, shows
// nothing of its count there, even at the tempo both read: its next stop between lines, which its
// fraction in quarter notes reads apart from the standard by less than a ramp moves a place, still
// shows it, and the count goes on from there where the host does (5/8, told only on change).
TEST(Lv2Transport, StopsOnBeatLinesLeaveTheCountToTheNextStopBetweenThem)
{
    constexpr double kRate = 48000.0, kTempo = 120.0, kPerFrame = kTempo / 60.0 / kRate, kFrom = 10.0;
    constexpr std::int64_t kCycle = 250;
    const auto at = [&](std::int64_t frame, double speed) {
        Lv2Position p = hostPosition(5, 8, platform::kQuarterTempoEighths, kTempo, kFrom + double(frame) * kPerFrame);
        p.frame = double(frame), p.hasFrame = true;
        p.speed = speed;
        return p;
    };
    platform::Lv2Transport t;
    t.receive(at(0, 1.0), kRate);
    std::int64_t frame = 0;
    double worst = 0.0;
    for (const std::int64_t stop : {36000, 150750, 174750}) {  // quarter notes 11.5 (a line), 16.28125, 17.28125
        for (; frame < stop; frame += kCycle) {
            worst = std::max(worst, std::fabs(t.now(kRate).ppqPosition - (kFrom + double(frame) * kPerFrame)));
            t.advance(kCycle);
        }
        t.receive(at(frame, 0.0), kRate);
        t.advance(512);
        t.receive(at(frame, 1.0), kRate);
    }
    EXPECT_LT(worst, 1.0 / 1920.0) << "quarter notes off the host's timeline (beyond the tick it rounds to)";
    EXPECT_EQ(t.reading().fraction, platform::kQuarterFraction);
}

// The same hosts without time:frame: nothing tells their count before they stop, and where it
// stops, read as LV2 reads it, lies where the host's fraction in quarters does not put it. That
// place shows no pace of the host's: after each start at the same place the count runs at the
// tempo read, from where the start put it. In 4/4 with the tempo in eighths every fraction puts
// the place where the host's is, and the pace it shows (half the tempo read) is the host's.
TEST(Lv2Transport, AStopAtAPlaceAnotherFractionPutsElsewhereShowsNoPace)
{
    struct Host {
        int numerator, denominator;
        Lv2Reading count;
        double tempo, rate;
        int cycle;
        double from;          // where it starts, in quarter notes
        std::int64_t rolled;  // cycles before each stop
        bool hostsPace;       // the stop's place shows the host's pace
    };
    for (const Host& host : {Host{3, 8, platform::kQuarterTempoQuarters, 61.8, 48000.0, 256, 0.0, 546, false},
                             Host{5, 8, platform::kQuarterTempoWholes, 102.4, 96000.0, 4096, 6.9999, 26, false},
                             Host{4, 4, platform::kQuarterTempoEighths, 177.2 / 2.0, 48000.0, 64, 0.0, 1000, true}}) {
        SCOPED_TRACE(std::to_string(host.numerator) + "/" + std::to_string(host.denominator));
        const double perFrame = host.tempo / 60.0 / host.rate;
        const auto at = [&](double quarters, double speed) {
            Lv2Position p = hostPosition(host.numerator, host.denominator, host.count, host.tempo, quarters);
            p.speed = speed;
            return p;
        };
        const std::int64_t stop = host.rolled * host.cycle;
        platform::Lv2Transport t;
        t.receive(at(host.from, 1.0), host.rate);
        t.advance(stop);
        double stoppedAt = host.from + double(stop) * perFrame;
        for (int again = 0; again < 2; ++again) {
            t.receive(at(stoppedAt, 0.0), host.rate);
            t.advance(8 * host.cycle);
            t.receive(at(stoppedAt, 1.0), host.rate);
            const TimeInfo start = t.now(host.rate);
            const double pace = host.hostsPace && again > 0 ? perFrame : start.tempo / 60.0 / host.rate;
            double worst = 0.0;
            for (std::int64_t rolled = 0; rolled < stop; rolled += host.cycle) {
                const TimeInfo now = t.now(host.rate);
                EXPECT_TRUE(now.transportRunning);
                worst = std::max(worst, std::fabs(now.ppqPosition - (start.ppqPosition + double(rolled) * pace)));
                t.advance(host.cycle);
            }
            EXPECT_LT(worst, 1.0 / 1920.0) << "quarter notes off that pace after start " << again;
            stoppedAt += double(stop) * perFrame;
        }
    }
}

// A host that rounds its place to 960 a quarter note and tells it once a beat of eighths, at a quarter
// of the speed (a beat's span of frames four times as long): two places rounded opposite ways lie
// off the stated tempo by up to a tick of its own, two of Ardour's. That is its rounding, not a ramp:
// the count keeps the stated tempo, within half the host's tick of its timeline, wherever the roll
// starts against the tick.
TEST(Lv2Transport, PlacesRoundedToACoarserTickThanArdoursShowNoOtherPace)
{
    constexpr double kRate = 48000.0, kTempo = 167.7, kSpeed = 0.25, kTick = 1.0 / 960.0;
    constexpr int kCycle = 64;
    const double perFrame = kTempo * kSpeed / 60.0 / kRate;
    for (const double first : {0.0, 0.0003, 0.1, 0.5003}) {
        SCOPED_TRACE(testing::Message() << "from quarter note " << first);
        platform::Lv2Transport transport;
        double worst = 0.0;
        for (std::int64_t frame = 0; frame < 20 * 34368; frame += kCycle) {
            const double truth = first + double(frame) * perFrame;
            if (frame == 0 || std::floor(truth * 2.0) > std::floor((truth - kCycle * perFrame) * 2.0)) {
                Lv2Position p = hostPosition(4, 4, platform::kBeatUnit, kTempo, std::round(truth / kTick) * kTick);
                p.speed = kSpeed;
                p.frame = double(frame) * kSpeed, p.hasFrame = true;
                transport.receive(p, kRate);
            }
            worst = std::max(worst, std::fabs(transport.now(kRate).ppqPosition - truth));
            transport.advance(kCycle);
        }
        EXPECT_LT(worst / perFrame, (kTick / 2.0) / perFrame + 1.0) << "frames off";
        EXPECT_NEAR(transport.now(kRate).tempo, kTempo, 1e-9);
    }
}

// A host in 3/8 that counts as the standard does (96 kHz, 199.5 quarter notes a minute), telling its
// place as Ardour does in the first cycle past each beat line, begins a ramp as it rolls and states
// it by its first tempo. Just past a line its fraction read in quarter notes lies within the cycle of
// its own, further on: the first place past the ramp's start lies ahead of the stated tempo's count
// further than a tick, read either way, and the count follows the ramp from there. (Before, the other
// fraction's doubt widened the bound whichever way it lay, and the count ran on at the stated tempo
// a whole beat, 284 frames behind the host by the next line.)
TEST(Lv2Transport, APlacePastALineShowsARampBeyondTheOtherFractionsDoubt)
{
    constexpr double kRate = 96000.0, kFrom = 199.5, kTo = 231.0, kRampFrames = 96000.0;
    constexpr int kCycle = 64;
    constexpr std::int64_t kRampAt = 96000;  // quarter note 3.325
    constexpr Lv2Reading kCount{platform::kUnitFraction, 0};
    // The tempo a straight line in the frames from there.
    const auto truth = [&](double frame) {
        const double into = std::max(frame - double(kRampAt), 0.0), f = std::min(into, kRampFrames);
        const double slope = (kTo - kFrom) / kRampFrames;
        return (kFrom * (frame - into) + kFrom * f + slope * f * f / 2.0 + kTo * (into - f)) / 60.0 / kRate;
    };
    platform::Lv2Transport transport;
    double lastBeat = -1.0, worst = 0.0;
    for (std::int64_t frame = 0; truth(double(frame)) < 6.0; frame += kCycle) {
        const double q = truth(double(frame)), beat = std::floor(q / 0.5 + 1e-9);
        if (beat != lastBeat || frame == kRampAt) {
            Lv2Position p = hostPosition(3, 8, kCount, kFrom, q);
            p.frame = double(frame), p.hasFrame = true;
            transport.receive(p, kRate);
            lastBeat = beat;
        }
        // From the first line past the ramp's start on.
        if (q > 3.5 + 0.01) {
            const TimeInfo now = transport.now(kRate);
            worst = std::max(worst, std::fabs(now.ppqPosition - q) * 60.0 * kRate / kFrom);
        }
        transport.advance(kCycle);
    }
    EXPECT_LT(worst, kRate / 1500.0) << "frames off the host's timeline";
}

// A host that rounds its place to Ardour's tick, tells it every seventh cycle of 2048 frames and
// ramps from its start, stating the ramp by its first tempo. Its places lie on ticks 525 and 1045
// from its start (and so on): on no grid of two ticks, so its rounding is one tick, and the two spans
// by its third position show the ramp. From there the count keeps within 2/3 ms of the host's
// timeline. (Before, the places were taken for a host rounding to two ticks, and the count ran on at
// the stated tempo to the fourth position.)
TEST(Lv2Transport, PlacesOnAnOddGridOfTicksShowARampAsArdoursDo)
{
    constexpr double kRate = 48000.0, kFrom = 55.1, kTo = 50.0, kRampFrames = 166000.0, kTick = 1.0 / 1920.0;
    constexpr int kCycle = 2048, kEvery = 7;
    // The tempo a straight line in the frames: the quarter notes `frame` frames into the ramp.
    const auto truth = [&](double frame) {
        const double f = std::min(frame, kRampFrames), slope = (kTo - kFrom) / kRampFrames;
        return (kFrom * f + slope * f * f / 2.0 + kTo * (frame - f)) / 60.0 / kRate;
    };
    platform::Lv2Transport transport;
    double worst = 0.0;
    for (int cycle = 0; cycle < 6 * kEvery; ++cycle) {
        const double frame = double(cycle) * kCycle;
        if (cycle % kEvery == 0) {
            Lv2Position p = hostPosition(4, 4, platform::kBeatUnit, kFrom, std::round(truth(frame) / kTick) * kTick);
            p.frame = frame, p.hasFrame = true;
            transport.receive(p, kRate);
        }
        // The count where the cycle ends, against the host's timeline there.
        if (cycle >= 2 * kEvery) {
            const TimeInfo now = transport.now(kRate);
            const double end = platform::timeInfoAfter(now, kCycle, kRate).ppqPosition;
            worst = std::max(worst, std::fabs(end - truth(frame + kCycle)) * 60.0 * kRate / now.tempo);
        }
        transport.advance(kCycle);
    }
    EXPECT_LT(worst, kRate / 1500.0) << "frames off the host's timeline";
}

// A host located just before a beat inside a ramp it states by its first tempo, in 3/8 counted as
// Ardour counts (its fraction in quarter notes, 98.3 quarter notes a minute stated in eighths, the
// ramp at 109.5 and rising), telling its place each cycle of 4096 frames. Inside a beat its fraction
// in beats at half the tempo fits it as well, nearer still while the ramp runs ahead of the stated
// tempo; past the beat line only its own does. Once read so, the count keeps to it: read anew, it
// plays at the pace the host's last span showed, not the stated tempo the ramp has left, and the next
// position is where that leads. (Before, it took the stated tempo, and the next position was read as
// the other count again, one reading after another each beat, the hits between late or missing.)
TEST(Lv2Transport, ACountReadAnewInARampPlaysAtThePaceItsLastSpanShowed)
{
    constexpr double kRate = 48000.0, kStated = 98.3, kFirst = 109.53, kSlope = 1.546e-4, kStart = 7.9999;
    constexpr int kCycle = 4096;
    constexpr Lv2Reading kCount{platform::kQuarterFraction, 8};
    const auto truth = [&](double frame) { return kStart + (kFirst * frame + kSlope * frame * frame / 2.0) / 60.0 / kRate; };
    // In 3/8 a tempo in eighths is one in the meter's note.
    const auto ardours = [](Lv2Reading r) { return r.fraction == platform::kQuarterFraction && (r.tempoNote == 0 || r.tempoNote == 8); };
    platform::Lv2Transport transport;
    bool read = false;
    double worst = 0.0;
    for (int cycle = 0; cycle < 24; ++cycle) {
        const double frame = double(cycle) * kCycle;
        Lv2Position p = hostPosition(3, 8, kCount, kStated, truth(frame));
        p.frame = 250000.0 + frame, p.hasFrame = true;
        transport.receive(p, kRate);
        if (read) {
            EXPECT_TRUE(ardours(transport.reading())) << "at quarter note " << truth(frame);
            const TimeInfo now = transport.now(kRate);
            worst = std::max(worst, std::fabs(platform::timeInfoAfter(now, kCycle, kRate).ppqPosition - truth(frame + kCycle)) * 60.0 * kRate / now.tempo);
        }
        read = read || ardours(transport.reading());
        transport.advance(kCycle);
    }
    EXPECT_TRUE(read);
    EXPECT_LT(worst, kRate / 1500.0) << "frames a cycle's count ends off the host's next position";
}

// A host counting 3/8 as Ardour does with its tempo in halves (its fraction in quarter notes), started
// in a ramp it states by its first tempo, without time:frame, its place told every seventh cycle of 64
// frames. Inside the first beat LV2's fraction with the tempo in quarters reads every place at half the
// host's, the ramp's offset from the stated tempo halved with it. Held to one offset in the quarter
// notes of the reading held, the host's own count leads as near as that one does, and past the first
// beat line the count is read the host's way and keeps to its place. (Each held to the offset in its own
// quarter notes, the host's count missed where the halved one agreed: the count played the bar at half
// the host's tempo, a quarter note off at each beat line, its hits late, missing or twice.)
TEST(Lv2Transport, AReadingAtHalfTheHostsTempoIsHeldToTheSameOffsetInARamp)
{
    constexpr double kRate = 96000.0, kStated = 154.7, kSlope = 4.3e-4;  // quarter notes a minute more each frame
    constexpr int kCycle = 64, kEvery = 7;
    constexpr Lv2Reading kCount = platform::kQuarterTempoHalves;
    const auto truth = [&](double frame) { return (kStated * frame + kSlope * frame * frame / 2.0) / 60.0 / kRate; };
    platform::Lv2Transport transport;
    Lv2Position stopped = hostPosition(3, 8, kCount, kStated, 0.0);
    stopped.speed = 0.0;
    transport.receive(stopped, kRate);
    for (int cycle = 0; truth(double(cycle) * kCycle) < 2.0; ++cycle) {
        const double frame = double(cycle) * kCycle;
        if (cycle % kEvery == 0)
            transport.receive(hostPosition(3, 8, kCount, kStated, truth(frame)), kRate);
        if (truth(frame) >= 1.0) {
            EXPECT_EQ(transport.reading(), kCount) << "at quarter note " << truth(frame);
            EXPECT_NEAR(transport.now(kRate).ppqPosition, truth(frame), kRate / 1500.0 * kStated / 60.0 / kRate)
                << "at quarter note " << truth(frame);
        }
        transport.advance(kCycle);
    }
}

// Ardour's halves without time:frame (3/2, its fraction in quarter notes, its tempo in halves), telling
// its place once a beat in cycles of 64 frames, in a ramp it states by its first tempo, begun inside a
// beat (where it tells its place too, and where its count first shows). Each beat line's position
// leaps off the stated tempo's count: the first is followed as a jump with the places kept, and the
// next, a whole beat on, lies along the ramp however much shorter the leap's span was. The count
// plays on at the ramp's pace, its pass going on. (Held to twice the leap's move off the stated
// tempo, a span longer than the leap's was taken for a seek: the count fell back to the stated tempo
// in the middle of the ramp.)
TEST(Lv2Transport, ARampBegunInsideABeatIsFollowedThroughTheLeapsOfTheBeatsAfterIt)
{
    constexpr double kRate = 48000.0, kStated = 112.3, kSlope = 9.28;  // quarter notes a minute more each quarter note
    constexpr int kCycle = 64;
    for (const double rampAt : {16.636, 16.3}) {
        SCOPED_TRACE(testing::Message() << "ramp from quarter note " << rampAt);
        const auto tempoAt = [&](double q) { return q < rampAt ? kStated : kStated + kSlope * (q - rampAt); };
        platform::Lv2Transport transport;
        double q = 14.2, beat = -1.0;
        bool ramping = false;
        std::uint64_t pass = 0;
        for (int cycle = 0; q < 21.6; ++cycle) {
            const bool begins = !ramping && q >= rampAt;
            if (cycle == 0 || begins || std::floor(q / 2.0) != beat) {
                transport.receive(hostPosition(3, 2, platform::kQuarterTempoHalves, kStated, q), kRate);
                beat = std::floor(q / 2.0);
                const TimeInfo now = transport.now(kRate);
                if (cycle == 0) pass = now.pass;
                if (q >= 2.0 * std::floor(rampAt / 2.0) + 4.0) {
                    EXPECT_NEAR(now.tempo, tempoAt(q), 0.03 * tempoAt(q)) << "at quarter note " << q;
                    EXPECT_EQ(now.pass, pass) << "at quarter note " << q;
                }
            }
            ramping = ramping || begins;
            for (int f = 0; f < kCycle; ++f)
                q += tempoAt(q) / 60.0 / kRate;
            transport.advance(kCycle);
        }
    }
}


namespace {

// A host with frames at four times its tempo whose ramp ends inside the cycle and holds, its next
// position at a new speed: the frames since ran at the last position's speed, where the ramp took the
// host a little further than its stated tempo would. Held against the new speed, that span looked
// four times too far for any ramp and the count kept its own place, behind the host's for good.
TEST(Lv2Transport, APlaceAtANewSpeedIsHeldAgainstTheSpeedTheFramesSinceRanAt)
{
    constexpr double kRate = 48000.0;
    constexpr std::int64_t kCycle = 4096;
    platform::Lv2Transport transport;
    double beat = 4.0, frame = 0.0;
    const auto tell = [&](double bpm, double speed) {
        Lv2Position p = positionOf(bpm, beat, 4.0, 4.0, speed);
        p.frame = frame, p.hasFrame = true;
        transport.receive(p, kRate);
    };
    for (int i = 0; i < 10; ++i) {
        tell(120.0, 4.0);
        transport.advance(kCycle);
        beat += double(kCycle) * 120.0 * 4.0 / 60.0 / kRate, frame += 4.0 * double(kCycle);
    }
    // The ramp's last cycle: a tenth further than the stated tempo, then a new tempo and speed.
    tell(130.0, 4.0);
    transport.advance(kCycle);
    beat += 1.1 * double(kCycle) * 130.0 * 4.0 / 60.0 / kRate, frame += 4.0 * double(kCycle);
    for (const double speed : {1.0, 2.0, 1.0}) {
        tell(140.0, speed);
        EXPECT_NEAR(transport.now(kRate).ppqPosition, beat, 1e-9) << "speed " << speed;
        transport.advance(kCycle);
        beat += double(kCycle) * 140.0 * speed / 60.0 / kRate, frame += speed * double(kCycle);
    }
}

// A host counting as Ardour does (its tempo in quarter notes), stopped and started at 0, then telling
// each place with time:frame in the cycle that begins at `block` (cycles of `cycle` frames between);
// `before` looks at the count just before each is told.
struct ArdourTold {
    std::int64_t block;
    double quarters;
    std::int64_t frame;
    double speed;
};
void replayArdour(platform::Lv2Transport& transport, int numerator, int denominator, double beatsPerMinute,
                  std::initializer_list<ArdourTold> told, std::int64_t cycle, double rate,
                  const std::function<void(const ArdourTold&)>& before = {})
{
    const auto tell = [&](double quarters, std::int64_t frame, double speed) {
        Lv2Position p = hostPosition(numerator, denominator, platform::kQuarterTempoQuarters, beatsPerMinute, quarters);
        p.speed = speed, p.frame = double(frame), p.hasFrame = true;
        transport.cycleBegins();
        transport.receive(p, rate);
    };
    tell(0.0, 0, 0.0);
    tell(0.0, 0, 1.0);
    std::int64_t frame = 0;
    for (const ArdourTold& t : told) {
        for (; frame + cycle < t.block; frame += cycle) transport.advance(cycle), transport.cycleBegins();
        transport.advance(t.block - frame), frame = t.block;
        if (before) before(t);
        tell(t.quarters, t.frame, t.speed);
    }
}

// Ardour in 7/8 with its tempo in quarter notes, starting in a ramp down from the tempo it states (its
// first), telling its place every few cycles, up to the first place past the first eighth's line.
void rollArdoursRampPastItsFirstEighth(platform::Lv2Transport& transport, double rate)
{
    replayArdour(transport, 7, 8, 216.3, {{5475, 0.391146, 5475, 1}, {6019, 0.428125, 6019, 1}, {13243, 0.883333, 13243, 1}}, 512,
                 rate);
}

// Inside the first eighth, LV2's reading at half the tempo reads every place and the ramp's pace at
// half the scale, and holds at once. The first place past the beat line leaps from that count beyond
// what a ramp reaches, where a ramp from the stated tempo takes Ardour's count: read anew there, not
// played on by the old count.
TEST(Lv2Transport, ACountHeldInsideItsFirstBeatIsReadAnewWhereOnlyARampFromTheOtherFractionLeads)
{
    constexpr double kRate = 48000.0;
    platform::Lv2Transport transport;
    rollArdoursRampPastItsFirstEighth(transport, kRate);
    EXPECT_EQ(transport.reading(), platform::kQuarterTempoQuarters);
    EXPECT_NEAR(transport.now(kRate).ppqPosition, 0.883333, 1.0 / 1920.0);
}

// Read anew there, the count goes on along the ramp the places before showed, read the new way: at
// the host's next place (told a block later than the count could reach at the last span's pace).
TEST(Lv2Transport, ACountReadAnewInARampBendsAsThePlacesBeforeItShow)
{
    constexpr double kRate = 48000.0;
    platform::Lv2Transport transport;
    rollArdoursRampPastItsFirstEighth(transport, kRate);
    transport.advance(15659 - 13243);
    EXPECT_NEAR(transport.now(kRate).ppqPosition, 1.022917, 2.0 / 1920.0);
}

// Ardour in 12/8 with its tempo in quarter notes, its places rounded to 1/960 and drifting from its
// frames, telling them as its beats part from where it last told, stopping and starting where it
// stopped. At the bar beat 4.0, a beat line where both fractions read alike, the count takes the twin
// fraction at the same tempo: the places kept before, read again by it, held the count a block's
// worth behind the host's next places, and the hits just before each went out late there.
TEST(Lv2Transport, ATwinFractionTakenAtTheSameTempoReadsNoPlaceKeptAnew)
{
    constexpr double kRate = 44100.0;
    platform::Lv2Transport transport;
    const double last = 8.002083;
    replayArdour(transport, 12, 8, 112.5,
                 {{11776, 0.501042, 11776, 1},   {23552, 1.002083, 23552, 1},   {35264, 1.5, 35264, 1},
                  {47040, 2.001042, 47040, 1},   {58816, 2.502083, 58816, 1},   {70528, 3.001042, 70528, 1},
                  {82304, 3.502083, 82304, 1},   {94016, 4.0, 94016, 1},        {105792, 4.501042, 105792, 1},
                  {117542, 5.001042, 117542, 0}, {118118, 5.001042, 117542, 1}, {129894, 5.502083, 129318, 1},
                  {141606, 6.0, 141030, 1},      {153382, 6.501042, 152806, 1}, {165158, 7.002083, 164582, 1},
                  {176870, 7.501042, 176294, 1}, {188646, last, 188070, 1}},
                 64, kRate, [&](const ArdourTold& t) {
                     if (t.quarters == last) {
                         EXPECT_NEAR(transport.now(kRate).ppqPosition, t.quarters, 1.0 / 1920.0);  // half the host's tick
                     }
                 });
}

// Without frames a range's wrap into another meter may land a few ticks from where playing on would
// reach, and reads as the host playing on into the new meter. Its places were rounded to a tick, and
// a span across the change showed a pace a tick's worth off the stated tempo: the count after it ran
// at that pace, ever further from the host's.
TEST(Lv2Transport, NoSpanAcrossANewMeterShowsAPace)
{
    constexpr double kRate = 48000.0, kTempo = 101.4, kPerFrame = kTempo / 60.0 / kRate;
    constexpr std::int64_t kCycle = 128;
    const double tick = 1.0 / 960.0;
    const auto rounded = [&](double quarters) { return std::round(quarters / tick) * tick; };
    platform::Lv2Transport transport;
    double quarters = 12.0;
    const auto roll = [&](std::int64_t frames) {
        for (std::int64_t f = 0; f < frames; f += kCycle) transport.advance(kCycle);
        quarters += double(frames) * kPerFrame;
    };
    for (int i = 0; i < 3; ++i) {
        transport.receive(positionOf(kTempo, rounded(quarters), 3.0, 4.0, 1.0), kRate);
        roll(kCycle * 10);
    }
    roll(kCycle * 440);
    // The wrap: 2/2 from here, its place in halves, a little ahead of where the count has run.
    const double wrap = rounded(quarters) + 3.0 * tick;
    transport.receive(positionOf(kTempo / 2.0, wrap / 2.0, 2.0, 2.0, 1.0), kRate);
    ASSERT_NEAR(transport.now(kRate).ppqPosition, wrap, 1e-9);
    const std::int64_t later = kCycle * 440;
    for (std::int64_t f = 0; f < later; f += kCycle) transport.advance(kCycle);
    EXPECT_NEAR(transport.now(kRate).ppqPosition, wrap + double(later) * kPerFrame, tick / 2.0)
        << "the count runs at the stated tempo";
}

// A host that rounds its place to two of Ardour's ticks (its places on that grid for many positions),
// in 6/8 with its tempo in quarter notes and its beat count (time:beat) with time:frame, tells its place
// at the first cycle of 64 frames past each beat line. Steady for five quarter notes, it begins a ramp
// it states by its first tempo and tells that place too. The next beat line's position lies twice its
// tick off the stated tempo's line: its rounding moves a span by a tick at most, so it shows the ramp,
// and up to the beat line after the count lies where a ramp from that tempo through the places told,
// each off by half the tick, puts it. (Before, the places kept were held to four times what they had
// lain off, more than their tick, and the pace fitted through them too: the count ran on at the stated
// tempo, its hits 1600 frames early at that beat line.)
TEST(Lv2Transport, PlacesOnAKnownTickShowARampOnceTheyLieFurtherOffThanTheTick)
{
    constexpr double kRate = 96000.0, kStated = 86.1, kRampFrom = 189056.0, kSlope = -1.36e-4, kTick = 1.0 / 960.0;
    constexpr int kCycle = 64;
    constexpr Lv2Reading kCount{platform::kUnitFraction, 4};
    const auto truth = [&](double frame) {
        const double in = std::max(frame - kRampFrom, 0.0);
        return (kStated * frame + kSlope * in * in / 2.0) / 60.0 / kRate;
    };
    const auto framesOf = [&](double quarters, double frame) {
        return quarters * 60.0 * kRate / (kStated + kSlope * std::max(frame - kRampFrom, 0.0));
    };
    const auto tell = [&](platform::Lv2Transport& transport, double frame) {
        Lv2Position p = hostPosition(6, 8, kCount, kStated, std::round(truth(frame) / kTick) * kTick);
        p.beat = p.bar * 6.0 + p.barBeat, p.hasBeat = true;
        p.frame = frame, p.hasFrame = true;
        transport.receive(p, kRate);
    };
    platform::Lv2Transport transport;
    double worst = -std::numeric_limits<double>::infinity(), toldInRamp = 0.0;
    for (int cycle = 0; truth(double(cycle) * kCycle) < 3.5; ++cycle) {
        const double frame = double(cycle) * kCycle, here = truth(frame), before = truth(frame - kCycle);
        if (cycle == 0 || std::floor(here * 2.0) != std::floor(before * 2.0) || (frame >= kRampFrom && frame - kCycle < kRampFrom)) {
            tell(transport, frame);
            toldInRamp = frame > kRampFrom ? frame : 0.0;
        }
        if (toldInRamp > 0.0) {
            // Half a tick at each place, the span's two ends moving the ramp's line as far again at
            // each span's length on.
            const double reach = (frame - kRampFrom) / (toldInRamp - kRampFrom);
            const double allowed = framesOf(kTick / 2.0 + kTick * reach * reach, frame) + kRate / 1500.0;
            worst = std::max(worst, framesOf(std::fabs(transport.now(kRate).ppqPosition - here), frame) - allowed);
        }
        transport.advance(kCycle);
    }
    EXPECT_LT(worst, 0.0) << "frames the count lies beyond the ramps its places allow, before the next beat line";
}

// A host that rounds its place to Ardour's tick, 2/2 at 152.1 quarter notes a minute at speed 2 and
// 96 kHz, tells it every fifth cycle of 1 to 2048 frames, and after a long steady run begins a ramp it
// states by its first tempo. Once the newest span strays beyond the tick the count leaves the stated
// tempo, and it does not fall back to it while the ramp goes on. (Before, the pace's fit within the
// tick took a ramp's span, off by less than four times the places' noise, for rounding turned over:
// the noise doubled, the ramp's next spans passed as noise and the count ran on at the stated tempo,
// 76 frames behind the ramp a span on.)
TEST(Lv2Transport, ARampShownBeyondTheTickIsNotLostToTheNoiseItsFitFound)
{
    constexpr double kRate = 96000.0, kStated = 152.1, kSpeed = 2.0, kTick = 1.0 / 960.0;
    constexpr double kRampFrom = 451399.0, kSlope = 1.2165e-3;  // quarter notes a minute, a frame
    const auto truth = [&](double frame) {
        const double in = std::max(frame - kRampFrom, 0.0);
        return 1.78125 + kSpeed * (kStated * frame + kSlope * in * in / 2.0) / 60.0 / kRate;
    };
    platform::Lv2Transport transport;
    double frame = 0.0, leftAt = 0.0, fellBackAt = 0.0;
    for (int cycle = 0; frame < kRampFrom + 20000.0; ++cycle) {
        transport.cycleBegins();
        if (cycle % 5 == 0) {
            Lv2Position p = hostPosition(2, 2, platform::kBeatUnit, kStated, std::round(truth(frame) / kTick) * kTick);
            p.speed = kSpeed;
            transport.receive(p, kRate);
            const bool atStated = std::fabs(transport.now(kRate).tempo - kStated) < 1e-9;
            if (frame > kRampFrom && !atStated && leftAt == 0.0)
                leftAt = frame;
            if (leftAt > 0.0 && atStated && fellBackAt == 0.0)
                fellBackAt = frame;
        }
        // Cycles of 1 to 2048 frames, spread evenly over their logarithm.
        const int cycleFrames = int(std::pow(2048.0, double((std::int64_t(cycle) * 1237) % 1000) / 1000.0));
        transport.advance(cycleFrames);
        frame += cycleFrames;
    }
    EXPECT_GT(leftAt, 0.0) << "the places show the ramp";
    EXPECT_EQ(fellBackAt, 0.0) << "the count fell back to the stated tempo at frame " << fellBackAt;
}

// Ardour in 3/8 with its fraction and tempo in quarter notes at 96 kHz, telling its place every cycle
// (cycles of every length) with its frames, rounded to its tick, started inside a ramp down that it
// states by its first tempo, then stating the tempo the ramp ended at. Against the stated tempo its
// places lag by the ramp's pace, one way and more each span: where that lag matches by chance how far
// the other fraction parts there (past an eighth's line), it shows no other fraction. (Taken for it,
// the count read each place past a line an eighth back, and ran thousands of frames off.)
TEST(Lv2Transport, ARampsLagAgainstItsStatedTempoShowsNoOtherFraction)
{
    constexpr double kRate = 96000.0, kFrom = 98.9, kTo = 81.777, kQuarters = 6.0;  // the ramp
    const int cycles[] = {721, 658, 1, 424, 13, 1, 268, 930, 23, 1, 40, 1, 35, 15, 255, 891, 160, 1, 5, 736, 10, 26, 291, 36, 163};
    constexpr Lv2Reading kCount = platform::kQuarterTempoQuarters;
    // The tempo a straight line in the frames, from frame 0, then held.
    const double rampFrames = kQuarters / ((kFrom + kTo) / 2.0 / 60.0 / kRate);
    const auto quartersAt = [&](double frame) {
        const double into = std::min(frame, rampFrames), tempo = kFrom + (kTo - kFrom) * into / rampFrames;
        return (into * (kFrom + tempo) / 2.0 + std::max(frame - rampFrames, 0.0) * kTo) / 60.0 / kRate;
    };
    for (const double start : {0.5, 0.6, 0.7, 0.75, 0.8, 0.9}) {
        SCOPED_TRACE(testing::Message() << "started " << start << " of the way into the ramp");
        platform::Lv2Transport transport(kCount);
        double worst = 0.0, worstAt = 0.0;
        std::int64_t frame = std::int64_t(start * rampFrames);
        for (std::size_t i = 0; quartersAt(double(frame)) < kQuarters + 3.0; ++i) {
            const double truth = quartersAt(double(frame));
            Lv2Position p = hostPosition(3, 8, kCount, double(frame) >= rampFrames ? kTo : kFrom, truth);
            p.frame = double(frame), p.hasFrame = true;
            transport.cycleBegins();
            transport.receive(p, kRate);
            ASSERT_EQ(transport.reading(), kCount) << "at quarter note " << truth;
            const int cycle = cycles[i % std::size(cycles)];
            const double perFrame = (quartersAt(double(frame + cycle)) - truth) / cycle;
            for (int at = 0; at < cycle; at += 32) {
                const double off = std::fabs(transport.now(kRate).ppqPosition - quartersAt(double(frame + at))) / perFrame;
                if (off > worst) worst = off, worstAt = truth;
                transport.advance(std::min(32, cycle - at));
            }
            frame += cycle;
        }
        // Its first span at the stated tempo: a few times 2/3 ms.
        EXPECT_LT(worst, 4.0 * kRate / 1500.0) << "frames off at quarter note " << worstAt;
    }
}


// Ardour with its fraction in quarter notes, in eighths, telling its place with its frames at the first
// cycle past each eighth's line, rounded to its tick, its clock running a little ahead of its tempo.
// Against the stated tempo each place lags by that drift as well, the more the longer the span: before
// its pace shows, and over spans too long to weigh once it has, that lag followed by chance how far
// the other fraction parted (a tick or two just past a line, growing with the drift, then shrinking
// where the span began past one further). It shows no other fraction. (Taken for it, the count read
// each place past a line half as far, and sounded a hit some 40 frames late.)
TEST(Lv2Transport, ADriftsLagAgainstItsStatedTempoShowsNoOtherFraction)
{
    struct Host {
        int numerator;
        Lv2Reading count;
        double rate, tempo, drift;  // quarter notes a minute; frames a second the host's clock runs ahead
    };
    const Host hosts[] = {{7, platform::kQuarterTempoQuarters, 44100.0, 191.5, 77.6191},
                          {12, platform::kQuarterTempoHalves, 48000.0, 231.3, 79.0535}};
    constexpr int kCycle = 64;
    for (const Host& host : hosts) {
        SCOPED_TRACE(testing::Message() << host.numerator << "/8, " << host.tempo << " q/min, drift " << host.drift);
        platform::Lv2Transport transport(host.count);
        const double perFrame = host.tempo / 60.0 / host.rate * (1.0 + host.drift / host.rate);
        double line = -1.0, worst = 0.0, worstAt = 0.0;
        for (std::int64_t frame = 0; double(frame) * perFrame < 8.0; frame += kCycle) {
            const double truth = double(frame) * perFrame;
            transport.cycleBegins();
            if (const double past = std::floor(truth / 0.5); past != line) {
                Lv2Position p = hostPosition(host.numerator, 8, host.count, host.tempo, truth);
                p.frame = double(frame), p.hasFrame = true;
                transport.receive(p, host.rate);
                line = past;
                ASSERT_EQ(transport.reading(), host.count) << "at quarter note " << truth;
            }
            // Past its first beats, where its pace has shown.
            for (int at = 0; at < kCycle && truth > 2.0; at += 16) {
                const double off = std::fabs(transport.now(host.rate).ppqPosition - (truth + at * perFrame)) / perFrame;
                if (off > worst) worst = off, worstAt = truth;
                transport.advance(16);
            }
            if (truth <= 2.0) transport.advance(kCycle);
        }
        // 2/3 ms.
        EXPECT_LT(worst, host.rate / 1500.0) << "frames off at quarter note " << worstAt;
    }
}

}  // namespace

// Ardour's count in halves without frames, its tempo in the half note, the count learnt: a start
// elsewhere on a place its bar beat leaves open is read a quarter note back (nearest the stop),
// which the host cannot tell apart until its fraction turns over. Its next place, told just past a
// bar line, can only lie in the bar it names (a fraction run on within the bar before names that
// bar): the count is read there, not a quarter note back where the count it corrects would put it.
TEST(Lv2Transport, ArdoursHalvesStartedElsewhereAQuarterBackAreReadInTheNextBarNamed)
{
    constexpr double kRate = 48000.0, kTempo = 147.22;
    constexpr int kCycle = 64;
    constexpr double kPerFrame = kTempo / 60.0 / kRate;
    for (const int numerator : {2, 3}) {
        SCOPED_TRACE(testing::Message() << numerator << "/2");
        platform::Lv2Transport transport;
        const auto send = [&](double quarters, double speed) {
            Lv2Position p = hostPosition(numerator, 2, platform::kQuarterTempoHalves, kTempo, quarters);
            p.speed = speed;
            transport.receive(p, kRate);
        };
        // Told every cycle until the count is learnt, then stopped.
        double quarters = 0.0;
        send(0.0, 0.0);
        for (; quarters < 12.3; quarters += kCycle * kPerFrame) {
            send(quarters, 1.0);
            transport.advance(kCycle);
        }
        ASSERT_EQ(transport.reading().fraction, platform::kQuarterFraction);
        send(quarters, 0.0);
        transport.advance(kCycle * 10);
        // Started elsewhere, half a quarter into the last half note of a bar, told again only just
        // past each half note's line.
        const double bar = 2.0 * numerator;
        quarters = 3.0 * bar + bar - 1.5;
        send(quarters, 1.0);
        double worst = 0.0;
        for (int cycle = 0; cycle < 1500; ++cycle) {
            const double next = quarters + kCycle * kPerFrame;
            transport.advance(kCycle);
            if (std::floor(next / 2.0) != std::floor(quarters / 2.0)) send(next, 1.0);
            quarters = next;
            if (quarters > 4.0 * bar + 0.01) worst = std::max(worst, std::fabs(transport.now(kRate).ppqPosition - quarters));
        }
        EXPECT_LT(worst, 1e-3);
    }
}

// Halves whose fraction Ardour counts in quarter notes, their tempo in halves, without time:frame: each
// place told just past a half note's line, rounded to 1/960 of a quarter note, further past it than the
// last, so that none falls on a line. Read in halves (LV2's count) each lies off by more than the
// rounding, not along the spans as a steady drift of the host's clock lays it: the fraction in quarter
// notes is learnt at the third place, and the count keeps to the host's from there. A host that counts
// in halves, its clock 25 frames a second ahead, sends fractions that grow along the spans as fast as
// its place runs ahead, which its twin reads within the rounding too: its count is kept.
TEST(Lv2Transport, ArdoursHalvesToldEverFurtherPastTheirLinesAreToldFromADriftingClock)
{
    constexpr double kRate = 48000.0, kTempo = 198.3, kTick = 1.0 / 960.0;
    constexpr int kCycle = 64;
    struct Host {
        const char* what;
        Lv2Reading count;
        double ahead;                 // the share its clock runs ahead
        std::vector<double> pastLine;  // where it tells its place past each line, in ticks
        platform::Lv2Fraction learnt;
    };
    const Host hosts[] = {{"Ardour's", platform::kQuarterTempoHalves, 0.0, {1.0, 4.0, 6.0, 9.0, 11.0}, platform::kQuarterFraction},
                          {"in halves, drifting", platform::kBeatUnit, 1.0 / 1920.0, {2.0, 4.0, 6.0, 8.0, 10.0}, platform::kUnitFraction}};
    for (const Host& host : hosts) {
        SCOPED_TRACE(host.what);
        const double perFrame = kTempo / 60.0 / kRate * (1.0 + host.ahead);
        platform::Lv2Transport transport;
        const auto send = [&](double quarters) {
            transport.cycleBegins();
            transport.receive(hostPosition(2, 2, host.count, kTempo, std::round(quarters / kTick) * kTick), kRate);
        };
        send(0.0);
        std::int64_t frame = 0;
        double worst = 0.0;
        for (std::size_t line = 0; line < host.pastLine.size(); ++line) {
            const auto told = std::llround((2.0 * double(line + 1) + host.pastLine[line] * kTick) / perFrame);
            while (frame < told) {
                const std::int64_t cycle = std::min<std::int64_t>(kCycle, told - frame);
                transport.advance(cycle);
                frame += cycle;
                if (line >= 2 && host.ahead == 0.0) worst = std::max(worst, std::fabs(transport.now(kRate).ppqPosition - frame * perFrame));
            }
            send(frame * perFrame);
        }
        EXPECT_EQ(transport.reading().fraction, host.learnt);
        EXPECT_LT(worst, kTick / 2.0 + 1e-9) << "from the third place on";
    }
}

// Ardour's halves, their tempo in halves, without time:frame, each place told a block past a half
// note's line, its fraction in quarter notes on Ardour's tick. Read in halves (LV2's count), those
// fractions lie on every other tick: the tick learnt from them alone would be twice the host's, and
// the held reading's misfits, a tick or two, would lie within the rounding it allows. The fraction
// in quarter notes counts its places as well: it is learnt once a place lies past a line by more
// than the rounding, and the count keeps to the host's from there.
TEST(Lv2Transport, ArdoursHalvesReadInHalvesLearnTheTickOfTheirFractionInQuarterNotes)
{
    constexpr double kRate = 48000.0, kTempo = 47.8, kTick = 1.0 / 1920.0;
    constexpr int kCycle = 128;
    const double perFrame = kTempo / 60.0 / kRate;
    const double pastLine[] = {2.36, 0.63, 2.99, 1.4, 2.6};  // in ticks: where the cycles fell
    platform::Lv2Transport transport;
    const auto send = [&](double quarters) {
        transport.cycleBegins();
        transport.receive(hostPosition(2, 2, platform::kQuarterTempoHalves, kTempo, quarters), kRate);
    };
    send(0.0);
    std::int64_t frame = 0;
    double worst = 0.0;
    for (std::size_t line = 0; line < std::size(pastLine); ++line) {
        const auto told = std::llround((2.0 * double(line + 1) + pastLine[line] * kTick) / perFrame);
        while (frame < told) {
            const std::int64_t cycle = std::min<std::int64_t>(kCycle, told - frame);
            transport.advance(cycle);
            frame += cycle;
            if (line >= 3) worst = std::max(worst, std::fabs(transport.now(kRate).ppqPosition - frame * perFrame));
        }
        send(frame * perFrame);
    }
    EXPECT_EQ(transport.reading().fraction, platform::kQuarterFraction);
    EXPECT_LT(worst, kTick) << "from the fourth place on";
}

// Ardour's halves in LV2's count (the fraction in beats, the tempo in halves), with its frames, its
// place told in the first cycle past each half note's line, inside a ramp its stated tempo does not
// follow, located back a little before a line (a loop range's wrap). The other fraction's place
// lies within a cycle of each told one; it tells the tick only: taken for a doubt on the pace as
// well, it hid the ramp in the short span from the locate to the line, and the count ran the next
// half note at the stated tempo, 200 frames behind the host by its end.
TEST(Lv2Transport, ARampUnderHalvesToldPastTheirLinesShowsInTheShortSpanAfterALocate)
{
    constexpr double kRate = 48000.0, kFrom = 233.7, kTo = 240.0, kGain = 0.69;  // quarter notes a minute, a quarter note
    constexpr std::int64_t kCycle = 64;
    constexpr Lv2Reading kCount{platform::kUnitFraction, 2};
    const auto tempoAt = [&](double q) { return std::min(kFrom + kGain * std::max(q - 12.0, 0.0), kTo); };
    platform::Lv2Transport transport;
    double quarters = 0.0, hostFrame = 0.0, worst = 0.0;
    bool located = false, toldAgain = false;
    for (std::int64_t cycle = 0; quarters < 18.0; ++cycle) {
        bool told = cycle == 0 || std::floor(quarters / 2.0) != std::floor((quarters - kCycle * tempoAt(quarters) / 60.0 / kRate) / 2.0);
        if (!located && quarters >= 14.18) {
            const double back = quarters - 13.8567;
            hostFrame -= back / (tempoAt(quarters) / 60.0 / kRate);
            quarters = 13.8567, located = told = true;
        }
        if (told) {
            Lv2Position p = hostPosition(3, 2, kCount, kFrom, quarters);
            p.frame = std::round(hostFrame), p.hasFrame = true;
            transport.receive(p, kRate);
            toldAgain = toldAgain || (located && quarters >= 14.0);
        }
        const double moved = kCycle * tempoAt(quarters + kCycle * tempoAt(quarters) / 120.0 / kRate) / 60.0 / kRate;
        const double counted = platform::timeInfoAfter(transport.now(kRate), kCycle, kRate).ppqPosition;
        if (toldAgain)
            worst = std::max(worst, std::fabs(counted - quarters - moved) / (tempoAt(quarters) / 60.0 / kRate));
        transport.advance(kCycle);
        quarters += moved, hostFrame += double(kCycle);
    }
    // The ramp's first beat after a locate runs at the pace the span from the locate showed (its mean
    // pace there) until the next position: as far behind as the ramp runs off that pace over the half
    // note from the line, and 2/3 ms.
    const double shown = tempoAt(13.93);
    double ramped = 14.0, frames = 0.0;
    while (ramped < 16.0)
        ramped += kCycle * tempoAt(ramped) / 60.0 / kRate, frames += double(kCycle);
    const double lagging = (ramped - 14.0 - frames * shown / 60.0 / kRate) / (shown / 60.0 / kRate);
    EXPECT_LT(worst, lagging + kRate / 1500.0) << "frames a cycle's count ends off the host's next place, from the line after the locate";
}
