// The host's pace as the transport follows it, judged by where its count sends each hit against
// where the host's own tempo map puts it: hosts whose tempo ramps, stated by its first tempo (as
// Ardour 7 states a ramp) or as it goes (a JACK timebase master through jalv), told every Nth
// cycle, only on change, or once a beat (Ardour in cycles of 64 frames); rolled, looped over a range
// and stopped and started inside the ramp.
#include "platform/lv2/lv2_pace.h"
#include "platform/lv2/lv2_time.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/ramping_host.h"

namespace lv2_pace {

using kmtest::HostCycle;
using kmtest::HostKind;
using kmtest::HostMoment;
using kmtest::RampingHost;
using kmtest::Telling;
using platform::Lv2Position;
using platform::TimeInfo;

// The meter a host counts in: its bar beat in beats of the meter (LV2's fraction), its tempo in
// quarter notes whatever the meter (Ardour's default, not LV2's reading outside x/4).
struct Meter {
    int numerator = 4, denominator = 4;
};

// The host's position at a cycle's start as the wrapper reads it: a bar and a float beat.
Lv2Position positionOf(const HostCycle& c, const HostKind& kind, Meter meter = {}) {
    const double unit = 4.0 / double(meter.denominator), bar = unit * double(meter.numerator);
    Lv2Position p;
    p.bar = std::floor(c.quarters / bar + 1e-12), p.hasBar = true;
    p.barBeat = float((c.quarters - bar * p.bar) / unit), p.hasBarBeat = true;
    p.beatUnit = meter.denominator, p.hasBeatUnit = true;
    p.beatsPerBar = meter.numerator, p.hasBeatsPerBar = true;
    p.beatsPerMinute = c.beatsPerMinute, p.hasTempo = true;
    p.speed = c.rolling ? c.speed : 0.0, p.hasSpeed = true;
    p.frame = c.timelineFrame, p.hasFrame = kind.frames;
    return p;
}

// Plays the host's cycles into a transport piece by piece as the LV2 wrapper does (a cycle cut into
// pieces as short as the transport asks while the pace moves), and sends each hit of a grid
// (`grid` quarter notes apart) where the count reaches it: from where the last piece's stretch
// ended when the piece plays on from there (within the instrument's own tolerance; a jump taken back
// plays on too), else from its place; each hit once in a pass of the host's.
// Hosts played one after another go on in one transport, as one host whose map changed; a hit's
// pass is its host's own, and 100 more for each host before it.
std::vector<HostMoment> sentByCount(const std::vector<const RampingHost*>& hosts, double grid, Meter meter = {}) {
    const double rate = hosts.front()->kind().rate;
    platform::Lv2Transport transport;
    std::vector<HostMoment> sent;
    double played = 0.0, lastEnd = 0.0, lastSent = -1.0;
    std::uint64_t lastPass = 0;
    bool hasLast = false;
    std::vector<std::pair<const RampingHost*, HostCycle>> cycles;
    for (std::size_t h = 0; h < hosts.size(); ++h)
        for (HostCycle c : hosts[h]->cycles()) {
            c.pass += 100 * int(h);
            cycles.emplace_back(hosts[h], c);
        }
    for (const auto& [by, c] : cycles) {
        const RampingHost& host = *by;
        transport.cycleBegins();
        if (c.told) transport.receive(positionOf(c, host.kind(), meter), rate);
        const int piece = std::max(std::min(4096, transport.steadyFrames()), 1);
        for (int done = 0; done < c.frames;) {
            const int n = std::min(piece, c.frames - done);
            const TimeInfo now = transport.now(rate);
            if (now.transportRunning && now.tempo > 0.0) {
                const double perFrame = now.tempo * now.speed / 60.0 / rate;
                const bool playsOn =
                    hasLast && now.pass <= lastPass && std::fabs(now.ppqPosition - lastEnd) < std::max(1.0 / 96.0, 32.0 * perFrame);
                if (now.pass > lastPass) lastSent = -1.0;  // a stop and a start at the same place go on with the pass, and a jump taken back with the pass before
                const double from = playsOn ? lastEnd : now.ppqPosition, end = now.ppqPosition + n * perFrame;
                for (double b = std::ceil(from / grid - 1e-9) * grid + 0.0; b < end; b += grid)
                    if (b > lastSent + grid / 2.0) {
                        sent.push_back({b, c.pass, played + std::max(0.0, std::ceil((b - now.ppqPosition) / perFrame - 1e-6))});
                        lastSent = b;
                    }
                lastEnd = end, lastPass = now.pass, hasLast = true;
            } else {
                hasLast = false;
            }
            transport.advance(n);
            done += n;
            played += n;
        }
    }
    return sent;
}

std::vector<HostMoment> sentByCount(const RampingHost& host, double grid, Meter meter = {}) { return sentByCount({&host}, grid, meter); }

// How the hits the count sent lie against those the host's map wants, from quarter note `from` up
// to `to`, of the passes `firstPass` to `lastPass`: how many it wants, how many are missing or extra (each
// matched once, by place and pass), and the farthest one lay off, in frames.
struct Figures {
    int wanted = 0, missing = 0, extra = 0;
    double worst = 0.0, worstAt = 0.0;
    int worstPass = 0;
    HostMoment firstExtra;
};
Figures judge(const std::vector<HostMoment>& want, const std::vector<HostMoment>& sent, double from, double to,
              int firstPass = 0, int lastPass = std::numeric_limits<int>::max()) {
    Figures f;
    std::vector<bool> used(sent.size(), false);
    const auto judged = [&](const HostMoment& m) {
        return m.quarter >= from && m.quarter < to && m.pass >= firstPass && m.pass <= lastPass;
    };
    for (const HostMoment& w : want) {
        if (!judged(w)) continue;
        ++f.wanted;
        int best = -1;
        for (std::size_t i = 0; i < sent.size(); ++i)
            if (!used[i] && sent[i].quarter == w.quarter && sent[i].pass == w.pass &&
                (best < 0 || std::fabs(sent[i].frame - w.frame) < std::fabs(sent[std::size_t(best)].frame - w.frame)))
                best = int(i);
        if (best < 0) {
            ++f.missing;
            continue;
        }
        used[std::size_t(best)] = true;
        if (const double off = sent[std::size_t(best)].frame - w.frame; std::fabs(off) > std::fabs(f.worst))
            f.worst = off, f.worstAt = w.quarter, f.worstPass = w.pass;
    }
    for (std::size_t i = 0; i < sent.size(); ++i)
        if (!used[i] && judged(sent[i]) && f.extra++ == 0)
            f.firstExtra = sent[i];
    return f;
}

std::string describe(const Figures& f, double rate) {
    return std::to_string(f.wanted) + " hits: " + std::to_string(f.missing) + " missing, " + std::to_string(f.extra) +
           " extra, the farthest " + std::to_string(f.worst) + " frames (" + std::to_string(f.worst / rate * 1000.0) +
           " ms) at quarter " + std::to_string(f.worstAt) + " of pass " + std::to_string(f.worstPass) +
           (f.extra > 0 ? "; the first extra at quarter " + std::to_string(f.firstExtra.quarter) + " of pass " +
                              std::to_string(f.firstExtra.pass) + ", frame " + std::to_string(f.firstExtra.frame)
                        : "");
}

// Sixteenths.
constexpr double kGrid = 0.25;

std::vector<HostMoment> wantedOf(const RampingHost& host) { return host.moments({0.0}, kGrid); }

// 2/3 ms in frames.
double twoThirdsOfAMillisecond(double rate) { return rate / 1500.0; }

// A JACK timebase master that ramps its tempo over whole cycles and then holds it, through jalv:
// a position only where something changed (each cycle of the ramp, for its new tempo), with
// time:frame, and none once the tempo holds. The last step of the ramp is like the ones before,
// but nothing follows it: the count holds the tempo it states, and every hit of the minute after
// goes out where the master's count puts it. (A ramp read on from that step drifted without
// bound: 2,500 frames off within half a minute, hits missing and sent where none belongs.)
TEST(Lv2Pace, AJackMasterThatRampsAndThenHoldsIsFollowedWhereItHolds) {
    constexpr double kRate = 48000.0;
    for (const double to : {150.0, 132.0, 100.0}) {
        SCOPED_TRACE(testing::Message() << "120 to " << to << " over 100 cycles of 1024");
        RampingHost host({kRate, 1024, Telling::OnChange, 1, true, 0.0}, kmtest::masterRampMap(kRate, 1024, 100, 100, 120.0, to));
        host.startAt(0.0);
        host.rollTo(130.0);
        const Figures f = judge(wantedOf(host), sentByCount(host, kGrid), 0.0, 129.0);
        EXPECT_EQ(f.missing, 0) << describe(f, kRate);
        EXPECT_EQ(f.extra, 0) << describe(f, kRate);
        EXPECT_LT(std::fabs(f.worst), twoThirdsOfAMillisecond(kRate)) << describe(f, kRate);
    }
}

// Ardour's ramp looped over a range at four times its tempo (96 kHz, cycles of 64 frames, its place
// once a beat), the ramp beginning a quarter of a beat in: in every pass after the first, the hits
// before the ramp go out at the stated tempo, and those of the ramp along it, where its map puts
// them. (The map kept a place only every 16384 of our frames, near three beats at that speed: the
// ramp's start spread back over the beats before it, a pass played them slow, 1.3 ms late a beat
// and a half on. And a span of the map that a ramp began inside was played along the ramp's line
// from its start: the count fell behind until the next beat's position, its hit passed over.)
TEST(Lv2Pace, ARampLoopedAtFourTimesItsTempoKeepsToItsMap) {
    constexpr double kRate = 96000.0;
    HostKind kind{kRate, 64, Telling::AsArdour, 1, true, 1.0 / 1920.0};
    kind.speed = 4.0;
    RampingHost host(kind, kmtest::ardourRampMap(kRate, 240.0, {9.25, 13.0, 240.0, 180.0}));
    host.startAt(0.0);
    host.rollTo(8.0);
    host.loop(8.0, 16.0, 4);
    const std::vector<HostMoment> want = wantedOf(host), sent = sentByCount(host, kGrid);
    for (const auto& [from, to] : {std::pair{8.0, 9.25}, std::pair{9.25, 16.0}}) {
        SCOPED_TRACE(testing::Message() << "quarter notes " << from << " to " << to);
        const Figures f = judge(want, sent, from, to, 2);
        EXPECT_EQ(f.missing, 0) << describe(f, kRate);
        EXPECT_EQ(f.extra, 0) << describe(f, kRate);
        EXPECT_LT(std::fabs(f.worst), twoThirdsOfAMillisecond(kRate)) << describe(f, kRate);
    }
}

// A steep ramp looped over a range at four times its tempo (96 kHz, cycles of 64 frames, its place
// once a beat and where the ramp begins, as its map changes there): in every pass after the first,
// the hits of the ramp's first beat go out along the ramp, where its map puts them. (The map keeps
// no place between the ramp's start and the beat after the next: the place a pass told at the ramp's
// start was held against the map as though the span across the ramp's first beats ran at one pace,
// off by more than the host's rounding, and the count ran that beat at the stated tempo, 4 ms early.)
TEST(Lv2Pace, ARampLoopedWithAPlaceToldWhereItBeginsKeepsToItsMapAlongItsFirstBeat) {
    constexpr double kRate = 96000.0;
    HostKind kind{kRate, 64, Telling::AsArdour, 1, true, 1.0 / 1920.0, 24};
    kind.speed = 4.0;
    const double rampAt = 10.786;
    RampingHost host(kind, kmtest::ardourRampMap(kRate, 240.0, {rampAt, 13.913, 240.0, 178.222}));
    for (const double from : {0.0, 9.0, 9.0}) {
        host.startAt(from);
        host.rollTo(rampAt);
        host.tellNext();
        host.rollTo(17.0);
    }
    const std::vector<HostMoment> want = wantedOf(host), sent = sentByCount(host, kGrid);
    const Figures f = judge(want, sent, rampAt, 17.0, 2);
    EXPECT_EQ(f.missing, 0) << describe(f, kRate);
    EXPECT_EQ(f.extra, 0) << describe(f, kRate);
    EXPECT_LT(std::fabs(f.worst), twoThirdsOfAMillisecond(kRate)) << describe(f, kRate);
}

// A ramp stated by its first tempo that begins and ends inside a loop range (44.1 kHz: cycles of
// 2048 frames, a position each, no time:frame; or Ardour in cycles of 64 frames; its place rounded
// to Ardour's tick), the ramp's start and end each inside a span of the map: in every pass after the
// first the count keeps to the pace the pass before showed. (The frames a pass's newest span took were held against the map's span
// bent as one line, off by 15-20 frames where the ramp began or ended inside it, more than the
// host's rounding: the count took the host's map for changed, and ran the ramp's first beat at the
// stated tempo, 2 ms early or late.)
TEST(Lv2Pace, ARampThatBeginsAndEndsInsideALoopRangeKeepsToThePassBefore) {
    struct Case {
        int cycle;
        Telling telling;
        bool frames;
        double tempo, rampAt, rampTo, endTempo, from, to;
    };
    for (const Case& c : {Case{2048, Telling::EveryCycle, false, 224.4, 7.91181, 9.91181, 154.626, 6.0, 10.0},
                          Case{64, Telling::AsArdour, true, 181.2, 10.9688, 13.8572, 224.165, 10.0, 16.5}}) {
        SCOPED_TRACE(testing::Message() << c.tempo << " to " << c.endTempo << " q/min");
        constexpr double kRate = 44100.0;
        HostKind kind{kRate, c.cycle, c.telling, 1, c.frames, 1.0 / 1920.0};
        const double from = c.from, to = c.to;
        RampingHost host(kind, kmtest::ardourRampMap(kRate, c.tempo, {c.rampAt, c.rampTo, c.tempo, c.endTempo}));
        host.startAt(0.0);
        host.rollTo(from);
        host.loop(from, to, 5);
        const std::vector<HostMoment> want = wantedOf(host), sent = sentByCount(host, kGrid);
        const Figures f = judge(want, sent, from, to, 2);
        EXPECT_EQ(f.missing, 0) << describe(f, kRate);
        EXPECT_EQ(f.extra, 0) << describe(f, kRate);
        EXPECT_LT(std::fabs(f.worst), twoThirdsOfAMillisecond(kRate)) << describe(f, kRate);
    }
}

// Ardour 7 ramping its tempo in cycles of 64 frames, where it tells its position once a beat (at
// the first cycle of each) and states the ramp's first tempo throughout, its place rounded to its
// tick: looped over a range inside the ramp, rolled into a ramp, started inside one, and stopped
// and started six times at the same place inside one. Every hit goes out within 2/3 ms of where
// Ardour's map puts it: in every pass after the first, the pace the pass before showed at each
// place; in the first, a line through the paces since the ramp began, from where its positions have
// shown it. Until then the count cannot know the ramp (a README limit): the ramp's first beat plays
// at the stated tempo, and after a start inside a ramp the second at the pace the first showed.
// (Before, the count ran near the stated tempo between positions: a hit 16 ms early in the seventh
// pass, one 33 ms early in every pass, the first pass's second beat 9 ms early, most notes off
// after a stop inside the ramp.)
TEST(Lv2Pace, ArdoursRampOnePositionABeatKeepsToItsMap) {
    struct Case {
        const char* name;
        double rate, tempo;
        kmtest::ArdourRamp ramp;
        void (*script)(RampingHost&);
        double from, to;  // judged in the first pass from `from` (past the beat that shows the ramp) to `to`
    };
    const Case cases[] = {
        {"120 to 100 from quarter note 10, a range of 8 to 16", 48000.0, 120.0, {10.0, 18.0, 120.0, 100.0},
         [](RampingHost& h) { h.startAt(0.0), h.rollTo(8.0), h.loop(8.0, 16.0, 4); }, 11.0 + kGrid / 2.0, 16.0},
        {"150 to 110 over a bar, a range of that bar", 44100.0, 150.0, {4.0, 8.0, 150.0, 110.0},
         [](RampingHost& h) { h.startAt(0.0), h.rollTo(4.0), h.loop(4.0, 8.0, 4); }, 5.0 + kGrid / 2.0, 8.0},
        {"140 to 100 over 16 quarter notes, a range of 4 to 12 started at 4", 48000.0, 140.0, {0.0, 16.0, 140.0, 100.0},
         [](RampingHost& h) { h.startAt(4.0), h.loop(4.0, 12.0, 4); }, 6.0 + kGrid / 2.0, 12.0},
        {"140 to 100 over 16 quarter notes, six stops and starts at the same place", 48000.0, 140.0, {0.0, 16.0, 140.0, 100.0},
         [](RampingHost& h) {
             h.startAt(0.0);
             for (int i = 0; i < 6; ++i) h.rollTo(6.05 + 1.37 * i), h.stopAndStart(4096);  // between hits
             h.rollTo(20.0);
         },
         2.0 + kGrid / 2.0, 19.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RampingHost host({c.rate, 64, Telling::AsArdour, 1, true, 1.0 / 1920.0}, kmtest::ardourRampMap(c.rate, c.tempo, c.ramp));
        c.script(host);
        const std::vector<HostMoment> want = wantedOf(host), sent = sentByCount(host, kGrid);
        for (const Figures& f : {judge(want, sent, c.from, c.to, 1, 1), judge(want, sent, 0.0, c.to, 2)}) {
            EXPECT_EQ(f.missing, 0) << describe(f, c.rate);
            EXPECT_EQ(f.extra, 0) << describe(f, c.rate);
            EXPECT_LT(std::fabs(f.worst), twoThirdsOfAMillisecond(c.rate)) << describe(f, c.rate);
        }
    }
}

// A host that tells its place once a beat (Ardour in cycles of 64 frames) and once more where a ramp
// it states by its first tempo begins, inside a beat: the short span up to the next beat shows how
// the ramp leaves the stated tempo, and the next position still comes a beat later. From that
// position on every hit goes out within 2/3 ms of where the host's map puts it. (The short span was
// taken for one of a host that tells its place often, which waits for the next span to show whether
// its pace moved: the ramp's second beat played at the stated tempo, up to 24 ms off.) So too where
// the host plays faster than 1 from a little before the ramp: a beat takes fewer frames, but its
// places lie as at 1. (Judged by the frames played, its beat was such a span again: up to 2 ms off.)
// So too where the ramp begins just before a beat and the host's places lie on no tick: the short
// span to that beat lies off the stated tempo by a few frames only, less than a tick but beyond
// what its places have shown they lie off. (Taken for a tick's rounding, the ramp's first whole
// beat played at the stated tempo: up to 5 ms early.)
TEST(Lv2Pace, ARampBegunInsideABeatOfAHostThatTellsOnceABeatIsFollowedFromTheNextBeat) {
    struct Case {
        double rate, tick;
        kmtest::ArdourRamp ramp;
        double speed = 1.0, at = 0.0;  // the host plays on at `speed` from quarter note `at`
    };
    const Case cases[] = {{48000.0, 0.0, {9.4, 17.4, 120.0, 80.0}},
                          {48000.0, 1.0 / 1920.0, {9.4, 17.4, 120.0, 80.0}},
                          {44100.0, 0.0, {5.7, 11.7, 100.0, 140.0}},
                          {44100.0, 0.0, {4.32, 10.42, 76.6, 72.7}, 4.0, 3.2},
                          {48000.0, 0.0, {5.6, 13.6, 100.0, 108.0}, 4.0, 4.7},
                          {96000.0, 0.0, {3.5, 11.5, 120.0, 132.0}, 4.0, 2.4},
                          {96000.0, 0.0, {5.93, 12.83, 49.2, 40.0}, 4.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ramp.from << " to " << c.ramp.to << " from quarter note " << c.ramp.first << " at "
                                        << c.rate << " Hz" << (c.tick > 0.0 ? ", rounded to 1/1920 quarter note" : "")
                                        << ", speed " << c.speed << " from quarter note " << c.at);
        RampingHost host({c.rate, 64, Telling::AsArdour, 1, true, c.tick}, kmtest::ardourRampMap(c.rate, c.ramp.from, c.ramp));
        host.startAt(0.0);
        host.rollTo(c.at);
        if (c.speed != 1.0) host.playAt(c.speed);
        host.rollTo(c.ramp.first);
        host.tellNext();
        host.rollTo(c.ramp.last + 2.0);
        const Figures f = judge(wantedOf(host), sentByCount(host, kGrid), std::ceil(c.ramp.first) + kGrid / 2.0, c.ramp.last + 1.0);
        EXPECT_EQ(f.missing, 0) << describe(f, c.rate);
        EXPECT_EQ(f.extra, 0) << describe(f, c.rate);
        EXPECT_LT(std::fabs(f.worst), twoThirdsOfAMillisecond(c.rate)) << describe(f, c.rate);
    }
}

// Ardour's ramps told once a beat, as above, by a host that sends no time:frame: each position the
// stated tempo does not lead to may be a seek, and is followed as one, but the places its positions
// showed before go on through it; the next position along a ramp from there shows it was none. From
// the ramp's third beat (or the third after a start inside it) every hit goes out within 2/3 ms of
// where the host's map puts it. (Taken as seeks that cleared the places, every beat of the ramp
// played at the stated tempo: hits tens of milliseconds off, missing, and sent twice.) At speed 4 a
// cycle of 64 frames runs past the count's tolerance: a position that lags the count by as much is
// no position told a cycle late. (Taken for one, the places were cleared at every other beat: hits
// 26 ms early.)
TEST(Lv2Pace, ArdoursRampOnePositionABeatWithoutFramesIsNoRunOfSeeks) {
    struct Case {
        const char* name;
        double rate;
        int cycle;
        double tempo;
        kmtest::ArdourRamp ramp;
        double start, from, to;  // started at `start`, judged from `from` to `to`
        double speed = 1.0;
    };
    const Case cases[] = {
        {"120 to 150 from quarter note 8 to 16, rolled into", 48000.0, 64, 120.0, {8.0, 16.0, 120.0, 150.0}, 0.0, 9.0 + kGrid / 2.0, 20.0},
        {"100 to 80 from quarter note 4 to 12 at speed 4 at 96 kHz, rolled into", 96000.0, 64, 100.0, {4.0, 12.0, 100.0, 80.0}, 0.0,
         6.0 + kGrid / 2.0, 12.0, 4.0},
        {"140 to 100 over 16 quarter notes, started at 4", 48000.0, 64, 140.0, {0.0, 16.0, 140.0, 100.0}, 4.0, 6.0 + kGrid / 2.0, 16.0},
        {"140 to 160 over 16 quarter notes in cycles of 102 at 96 kHz, started at 5", 96000.0, 102, 140.0, {0.0, 16.0, 140.0, 160.0},
         5.0, 7.0 + kGrid / 2.0, 16.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RampingHost host({c.rate, c.cycle, Telling::AsArdour, 1, false, 1.0 / 1920.0, 0, c.speed},
                         kmtest::ardourRampMap(c.rate, c.tempo, c.ramp));
        host.startAt(c.start);
        host.rollTo(c.to + 1.0);
        const Figures f = judge(wantedOf(host), sentByCount(host, kGrid), c.from, c.to);
        EXPECT_EQ(f.missing, 0) << describe(f, c.rate);
        EXPECT_EQ(f.extra, 0) << describe(f, c.rate);
        EXPECT_LT(std::fabs(f.worst), twoThirdsOfAMillisecond(c.rate)) << describe(f, c.rate);
    }
}

// A host without time:frame at a steady tempo, its position once a beat, that seeks on by a little
// more than a beat, about where a ramp would have taken it: the seek stays a jump once the position
// after it shows the stated tempo again, and from there the places before it tell no pace (kept, a
// line through them all ran the count off the host's steady tempo).
TEST(Lv2Pace, ASeekWithoutFramesWhereARampMightHaveGoneStaysASeek) {
    constexpr double kRate = 48000.0, kTempo = 120.0, kBeat = kRate * 60.0 / kTempo;
    platform::Lv2Transport transport;
    const auto tell = [&](double quarters) {
        Lv2Position p;
        p.beat = quarters, p.hasBeat = true;
        p.beatsPerBar = 4, p.hasBeatsPerBar = true;
        p.beatUnit = 4, p.hasBeatUnit = true;
        p.beatsPerMinute = kTempo, p.hasTempo = true;
        p.speed = 1.0, p.hasSpeed = true;
        transport.receive(p, kRate);
    };
    const auto roll = [&](double frames) {
        for (double done = 0.0; done < frames;) {
            const double n = std::min(double(std::max(std::min(4096, transport.steadyFrames()), 1)), frames - done);
            transport.advance(std::int64_t(n));
            done += n;
        }
    };
    for (int beat = 0; beat < 8; ++beat) tell(beat), roll(kBeat);
    tell(8.3);  // due at 8: the seek
    const std::uint64_t seek = transport.now(kRate).pass;
    for (double place = 9.3; place < 16.0; place += 1.0) {
        roll(kBeat);
        if (place > 10.0) {  // the beat after the seek goes as a ramp would have: the host's positions tell no other
            EXPECT_LT(std::fabs(transport.now(kRate).ppqPosition - place) * kBeat, twoThirdsOfAMillisecond(kRate)) << "before the position at " << place;
        }
        tell(place);
        EXPECT_EQ(transport.now(kRate).pass, seek) << "at " << place;
    }
}

// A ramp a host states by its first tempo, told every Nth block, its place rounded to Ardour's tick
// or exact: long into the ramp (from three quarter notes past where it began, to its end and after)
// every hit goes out within 2/3 ms of where the host's map puts it, and the host's rounding (half a
// tick). The pace is a line through the paces of all the spans since the ramp began, which the
// host's rounding moves little; a line through two spans, or the pace of the last, ran 1 to 3 ms off.
TEST(Lv2Pace, ARampStatedByItsFirstTempoToldEveryNthBlockKeepsToItsMap) {
    struct Case {
        double rate;
        int block, nth;
        double tick, to;  // the ramp from 120 at quarter note 8 to `to` at 18
    };
    const Case cases[] = {{48000.0, 1024, 5, 1.0 / 1920.0, 72.0},  {96000.0, 1024, 5, 1.0 / 1920.0, 72.0},
                          {96000.0, 4096, 3, 1.0 / 1920.0, 72.0},  {48000.0, 4096, 5, 1.0 / 1920.0, 100.0},
                          {96000.0, 4096, 8, 1.0 / 1920.0, 100.0}, {44100.0, 4096, 5, 0.0, 150.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "every " << c.nth << " blocks of " << c.block << " at " << c.rate << " Hz, 120 to " << c.to
                                        << (c.tick > 0.0 ? ", rounded to 1/1920 quarter note" : ""));
        RampingHost host({c.rate, c.block, Telling::EveryNth, c.nth, true, c.tick}, kmtest::ardourRampMap(c.rate, 120.0, {8.0, 18.0, 120.0, c.to}));
        host.startAt(0.0);
        host.rollTo(24.0);
        const Figures f = judge(wantedOf(host), sentByCount(host, kGrid), 11.0, 23.0);
        const double slack = twoThirdsOfAMillisecond(c.rate) + 0.5 * c.tick * 60.0 * c.rate / std::min(120.0, c.to);
        EXPECT_EQ(f.missing, 0) << describe(f, c.rate);
        EXPECT_EQ(f.extra, 0) << describe(f, c.rate);
        EXPECT_LT(std::fabs(f.worst), slack) << describe(f, c.rate);
    }
}

// A ramp a host states by its first tempo, told every Nth block and where it begins, its place
// jittered by a few frames: the position a block into the ramp lies off the stated tempo by several
// times what the jitter moved any span before it, and shows the ramp. From the block after it every
// hit goes out within 2/3 ms of where the host's map puts it. (Shown only beyond four times the
// jitter the positions had shown, the ramp was taken up a position later: hits 5 to 7 ms off.)
TEST(Lv2Pace, ARampToldEveryNthBlockIsShownByTheFirstPositionThatLeavesTheJitter) {
    struct Case {
        double rate;
        int block, nth, jitter;
        kmtest::ArdourRamp ramp;  // begins where a block does, the block before a position is due
    };
    const auto rampAt = [](double rate, int block, int blocks, double from, double quarters, double to) {
        const double first = double(blocks * block) * from / 60.0 / rate;
        return kmtest::ArdourRamp{first, first + quarters, from, to};
    };
    const Case cases[] = {{44100.0, 4096, 4, 5, rampAt(44100.0, 4096, 67, 98.9, 4.5, 138.2)},
                          {48000.0, 4096, 4, 5, rampAt(48000.0, 4096, 71, 120.0, 4.0, 155.0)},
                          {96000.0, 4096, 4, 6, rampAt(96000.0, 4096, 51, 150.0, 2.0, 100.0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ramp.from << " to " << c.ramp.to << " from quarter note " << c.ramp.first << ", every "
                                        << c.nth << " blocks of " << c.block << " at " << c.rate << " Hz, jitter " << c.jitter);
        RampingHost host({c.rate, c.block, Telling::EveryNth, c.nth, true, 0.0, c.jitter}, kmtest::ardourRampMap(c.rate, c.ramp.from, c.ramp));
        host.startAt(0.0);
        host.rollTo(c.ramp.first);
        host.tellNext();
        host.rollTo(c.ramp.last + 2.0);
        // The block after the first position past where the ramp began.
        const double began = host.frameOf(c.ramp.first);
        double shown = 0.0;
        for (const HostCycle& cycle : host.cycles())
            if (cycle.told && cycle.timeline > began + 1.0) {
                shown = cycle.timeline + cycle.frames;
                break;
            }
        double from = c.ramp.last + 2.0;
        for (const HostMoment& m : wantedOf(host))
            if (m.frame >= shown) from = std::min(from, m.quarter);
        const Figures f = judge(wantedOf(host), sentByCount(host, kGrid), from, c.ramp.last + 2.0);
        EXPECT_EQ(f.missing, 0) << describe(f, c.rate);
        EXPECT_EQ(f.extra, 0) << describe(f, c.rate);
        EXPECT_LT(std::fabs(f.worst), twoThirdsOfAMillisecond(c.rate)) << describe(f, c.rate);
    }
}

// A steep ramp a host states by its first tempo and tells every block, its place exact: from the
// ramp's third block on, every hit goes out within 2/3 ms of where the host's map puts it. The
// positions show the pace from the second block on; measured only over spans of four thousand
// frames, a ramp that moves its pace by a percent a block left hits near 1 ms off for the first
// four thousand frames of it.
TEST(Lv2Pace, ASteepRampStatedByItsFirstTempoToldEveryBlockIsFollowedFromItsThirdBlock) {
    struct Case {
        double rate;
        int block;
        kmtest::ArdourRamp ramp;
    };
    const Case cases[] = {{44100.0, 944, {8.0, 9.0, 120.0, 160.0}},  {44100.0, 944, {8.0, 10.0, 120.0, 180.0}},
                          {48000.0, 512, {8.0, 10.0, 150.0, 95.0}},  {48000.0, 256, {8.0, 11.0, 120.0, 190.0}},
                          {96000.0, 1024, {8.0, 12.0, 100.0, 160.0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ramp.from << " to " << c.ramp.to << " from quarter note "
                                        << c.ramp.first << " to " << c.ramp.last << ", every block of " << c.block << " at " << c.rate << " Hz");
        RampingHost host({c.rate, c.block, Telling::EveryCycle, 1, true, 0.0}, kmtest::ardourRampMap(c.rate, c.ramp.from, c.ramp));
        host.startAt(0.0);
        host.rollTo(c.ramp.last + 3.0);
        const double third = host.frameOf(c.ramp.first) + 2.0 * c.block;  // the frame where the ramp's third block begins
        std::vector<HostMoment> want;
        for (const HostMoment& m : wantedOf(host))
            if (m.frame >= third) want.push_back(m);
        const Figures f = judge(want, sentByCount(host, kGrid), c.ramp.first, c.ramp.last + 2.0);
        EXPECT_EQ(f.missing, 0) << describe(f, c.rate);
        EXPECT_LT(std::fabs(f.worst), twoThirdsOfAMillisecond(c.rate)) << describe(f, c.rate);
    }
}

// The same with its place rounded to a tick: a span that leaves the line before it by far more than
// the host's rounding and jitter move one shows a change of pace at once, not a turnover of its
// rounding the next span must confirm. (Held to the line before until the next span, hits went
// out 0.8 ms off early in the ramp.)
TEST(Lv2Pace, ASteepRampRoundedToATickIsFollowedFromItsThirdBlock) {
    struct Case {
        double rate;
        int block;
        double tick;
        kmtest::ArdourRamp ramp;
    };
    const Case cases[] = {{96000.0, 2048, 1.0 / 960.0, {8.0, 10.0, 133.0, 190.0}}, {44100.0, 944, 1.0 / 1920.0, {8.0, 9.0, 120.0, 160.0}},
                          {48000.0, 512, 1.0 / 960.0, {8.0, 10.0, 150.0, 95.0}},    {96000.0, 1024, 1.0 / 960.0, {8.0, 12.0, 100.0, 160.0}},
                          {48000.0, 4096, 1.0 / 1920.0, {8.0, 9.0, 120.0, 150.0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ramp.from << " to " << c.ramp.to << " from quarter note " << c.ramp.first << " to "
                                        << c.ramp.last << ", every block of " << c.block << " at " << c.rate << " Hz, rounded to "
                                        << c.tick);
        RampingHost host({c.rate, c.block, Telling::EveryCycle, 1, true, c.tick}, kmtest::ardourRampMap(c.rate, c.ramp.from, c.ramp));
        host.startAt(0.0);
        host.rollTo(c.ramp.last + 3.0);
        const double third = host.frameOf(c.ramp.first) + 2.0 * c.block;
        std::vector<HostMoment> want;
        for (const HostMoment& m : wantedOf(host))
            if (m.frame >= third) want.push_back(m);
        const Figures f = judge(want, sentByCount(host, kGrid), c.ramp.first, c.ramp.last + 2.0);
        const double slack = twoThirdsOfAMillisecond(c.rate) + 0.5 * c.tick * 60.0 * c.rate / std::min(c.ramp.from, c.ramp.to);
        EXPECT_EQ(f.missing, 0) << describe(f, c.rate);
        EXPECT_LT(std::fabs(f.worst), slack) << describe(f, c.rate);
    }
}

// A gentle ramp Ardour states by its first tempo, told once a beat in cycles of 64 frames and once
// where it begins, its place rounded: its first offsets off the stated tempo lie within a few times
// its rounding, and are no rounding; each of its first spans may lie within a few ticks of the
// stated tempo while only the newest shows it left, and the ramp began where the stated tempo and a
// line from it fit all the spans since. From the ramp's fourth beat every hit goes out within 2/3 ms
// and the rounding of where the host's map puts it. (Each offset taken for the host's rounding let
// the next, larger one pass as rounding too: the ramp played at the stated tempo for beats, hits up
// to 6 ms off, one missing. A line begun at the newest span rose twice as steeply as the ramp: up to
// 6 ms off too.)
TEST(Lv2Pace, AGentleRampToldOnceABeatIsFollowedFromItsFourthBeat) {
    struct Case {
        double rate, tick;
        kmtest::ArdourRamp ramp;
    };
    const Case cases[] = {{44100.0, 1.0 / 1920.0, {4.2, 20.2, 120.0, 122.0}}, {96000.0, 1.0 / 1920.0, {4.2, 20.2, 120.0, 122.0}},
                          {48000.0, 1.0 / 1920.0, {6.6, 22.6, 130.0, 128.5}}, {48000.0, 1.0 / 960.0, {6.3, 22.3, 93.0, 94.0}},
                          {48000.0, 1.0 / 1920.0, {4.2, 20.2, 140.0, 138.0}}, {44100.0, 1.0 / 960.0, {5.5, 21.5, 120.0, 121.0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ramp.from << " to " << c.ramp.to << " from quarter note " << c.ramp.first << " at "
                                        << c.rate << " Hz, rounded to " << c.tick);
        RampingHost host({c.rate, 64, Telling::AsArdour, 1, true, c.tick}, kmtest::ardourRampMap(c.rate, c.ramp.from, c.ramp));
        host.startAt(0.0);
        host.rollTo(c.ramp.first);
        host.tellNext();
        host.rollTo(c.ramp.last);
        const Figures f = judge(wantedOf(host), sentByCount(host, kGrid), std::ceil(c.ramp.first) + 3.0 + kGrid / 2.0, c.ramp.last);
        const double slack = twoThirdsOfAMillisecond(c.rate) + 0.5 * c.tick * 60.0 * c.rate / std::min(c.ramp.from, c.ramp.to);
        EXPECT_EQ(f.missing, 0) << describe(f, c.rate);
        EXPECT_EQ(f.extra, 0) << describe(f, c.rate);
        EXPECT_LT(std::fabs(f.worst), slack) << describe(f, c.rate);
    }
}

// A ramp stated by its first tempo, begun where a beat's span ended and told once a beat (Ardour at
// 64 frames), its first span off the pace before by more than the host's rounding and jitter: the
// ramp's line starts from that pace where the ramp began, and the pace here is the ramp's. That pace
// is the stated tempo where the spans before it kept to it, though the oldest lay off it by as much
// (a place told before the host's rounding and jitter were known), and the host's own where its
// frames run apart from its tempo (a clock's drift) and the spans before kept to one pace. (Taken
// for a host that never kept to a pace, the line went through all the spans kept: the next beat
// played near the stated tempo, hits 13 ms early.)
TEST(Lv2Pace, ARampAfterSpansThatKeptAPaceStartsFromItWhereTheRampBegan) {
    struct Case {
        double rate, tempo, bend;  // quarter notes a minute, and how much more each quarter note of the ramp
        double ramp;               // quarter notes of the ramp so far
        double oldestOff;          // how far the oldest span lies off the host's pace, in quarter notes
        double drift = 0.0;        // how much faster than its stated tempo the host's frames run
    };
    const Case cases[] = {{96000.0, 86.1, -10.0, 0.174, 0.00175}, {96000.0, 86.1, -10.0, 0.174, -0.00175},
                          {96000.0, 120.0, 12.0, 0.2, 0.002},     {96000.0, 120.0, 12.0, 0.2, 0.0, 0.004},
                          {96000.0, 86.1, -16.0, 0.174, 0.0, -0.005}};
    constexpr double kNoise = 0.00158, kBeat = 0.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tempo << " q/min, bending " << c.bend << " a quarter note, at " << c.rate
                                        << " Hz, the oldest span " << c.oldestOff << " off, drift " << c.drift);
        const auto paceAt = [&](double tempo) { return tempo / 60.0 / c.rate; };
        const double stated = paceAt(c.tempo), own = stated * (1.0 + c.drift), beatFrames = kBeat / own;
        // The ramp's tempo runs on a line in its place: the frames it takes are the log of its ends.
        const double end = c.tempo + c.bend * c.ramp;
        const double rampFrames = 60.0 * c.rate / c.bend * std::log(end / c.tempo) / (1.0 + c.drift);
        const double begins = 4.0 * kBeat;
        platform::PaceSpans spans{};
        spans[0] = {begins, begins + c.ramp, rampFrames};
        for (int k = 1; k <= 4; ++k) spans[std::size_t(k)] = {begins - k * kBeat, begins - (k - 1) * kBeat, beatFrames};
        spans[4].last += c.oldestOff, spans[3].first += c.oldestOff;
        // The oldest off alone: the one after it lies on the host's pace from its place on.
        spans[3].frames = (spans[3].last - spans[3].first) / own;
        ASSERT_GT(std::fabs(spans[0].pace() - own) * spans[0].frames, kNoise);
        const platform::HostPace shown = platform::paceOf(spans, 5, spans[0].last, stated, kNoise, 16384.0, false);
        const double want = paceAt(end) * (1.0 + c.drift);
        EXPECT_NEAR(shown.pace / want, 1.0, 0.002) << "the pace here at " << shown.pace * 60.0 * c.rate << " q/min, the ramp's at "
                                                   << want * 60.0 * c.rate;
    }
}

// Two spans, a short one and a long one after it, that a host telling its place once a beat or so
// showed: both at one pace off the stated tempo, the short one within its rounding and jitter of that
// tempo, the long one beyond. A clock's drift: the pace here is the host's own, steady. Where the short
// one kept to the stated tempo itself, the long one is a ramp begun where it ended, and the pace here
// runs on along it. (The short one was taken for the stated tempo in both: a drifting host's pace was
// read as a ramp falling from it, the count 36 frames behind by the next beat, its hits late.)
TEST(Lv2Pace, ASpanOnTheNewestsPaceShowsNoStatedTempoKeptBeforeIt) {
    constexpr double kRate = 48000.0, kStated = 98.6 / 60.0 / kRate, kOwn = kStated * (1.0 - 54.8 / kRate);
    constexpr double kShort = 11904.0, kLong = 29248.0, kFrom = 5.59375;
    const double off = (kStated - kOwn) * kShort, noise = 1.2 * off;  // the short span's, within the noise
    struct Case {
        const char* what;
        double shortPace, want;
    };
    const Case cases[] = {{"a clock's drift", kOwn, kOwn}, {"a ramp begun where the stated tempo ended", kStated, 2.0 * kOwn - kStated}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::PaceSpans spans{};
        const double middle = kFrom + c.shortPace * kShort;
        spans[0] = {middle, middle + kOwn * kLong, kLong};
        spans[1] = {kFrom, middle, kShort};
        ASSERT_GT(std::fabs(spans[0].pace() - kStated) * spans[0].frames, noise) << "the long span off the stated tempo";
        const platform::HostPace shown = platform::paceOf(spans, 2, spans[0].last, kStated, noise, 16384.0, false);
        EXPECT_NEAR(shown.pace / c.want, 1.0, 1e-4) << "the pace here at " << shown.pace * 60.0 * kRate << " q/min, wanted "
                                                    << c.want * 60.0 * kRate;
    }
}

// A host whose clock drifts from the audio's (its positions run a little slow of its stated tempo
// all along) and that ramps up, stated by its first tempo, from inside a beat, told once a beat at a
// quick tempo (a beat shorter than the spans of a host that tells its place seldom) and jittered:
// over the places kept the ramp's gain cancels the drift's loss, though the newest lie well off the
// count. From the beat after the ramp began every hit goes out within 2/3 ms and the rounding of
// where the host's map puts it. (The newest span alone, off the line of those before, was taken
// for a host's that tells often, whose next span shows whether its pace changed: the line before
// played on for a whole beat, hits 1 to 2.5 ms late.)
TEST(Lv2Pace, ARampThatCancelsADriftOverThePlacesKeptIsFollowedFromTheNextBeat) {
    struct Case {
        double rate, drift;  // the host's positions run this much apart from the audio's frames
        kmtest::ArdourRamp ramp;
    };
    const Case cases[] = {{44100.0, -64.0 / 44100.0, {6.4, 14.4, 186.0, 202.0}},
                          {44100.0, -57.0 / 44100.0, {6.4, 14.4, 186.0, 202.0}},
                          {44100.0, -50.0 / 44100.0, {6.4, 14.4, 186.0, 202.0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ramp.from << " to " << c.ramp.to << " from quarter note " << c.ramp.first << " at "
                                        << c.rate << " Hz, drift " << c.drift * c.rate << " frames a second");
        const kmtest::TempoMap map = kmtest::ardourRampMap(c.rate, c.ramp.from, c.ramp);
        const double drift = c.drift;
        const kmtest::TempoMap drifting{[map, drift](double frame) { return map.quarters(frame * (1.0 + drift)); }, map.stated};
        const double tick = 1.0 / 1920.0;
        RampingHost host({c.rate, 64, Telling::AsArdour, 1, true, tick, 8}, drifting);
        host.startAt(0.0);
        host.rollTo(c.ramp.first);
        host.tellNext();
        host.rollTo(c.ramp.first + 4.0);
        const Figures f = judge(wantedOf(host), sentByCount(host, kGrid), std::ceil(c.ramp.first) + kGrid / 2.0, c.ramp.first + 4.0);
        const double slack = twoThirdsOfAMillisecond(c.rate) + 0.5 * tick * 60.0 * c.rate / std::min(c.ramp.from, c.ramp.to);
        EXPECT_EQ(f.missing, 0) << describe(f, c.rate);
        EXPECT_EQ(f.extra, 0) << describe(f, c.rate);
        EXPECT_LT(std::fabs(f.worst), slack) << describe(f, c.rate);
    }
}

// A host that rolled through a stretch at its stated tempo, then puts a ramp there it states by its
// first tempo (its map changed) and locates into it: the earlier run's map says the stated tempo,
// this run's positions show the ramp, and they hold. From a beat past the locate every hit goes out
// within 2/3 ms of where the new map puts it. (Where this run's span began before the earlier run
// did, the earlier run's stated tempo was taken over the positions' pace: hits 4 to 5 ms off.)
TEST(Lv2Pace, ALocateIntoARampWhereAnEarlierRunHeldItsTempoKeepsToItsPositions) {
    struct Case {
        double rate;
        int block;
        Telling telling;
        int nth;
    };
    const Case cases[] = {{48000.0, 512, Telling::EveryNth, 4}, {48000.0, 200, Telling::EveryCycle, 1}, {96000.0, 1024, Telling::EveryNth, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "blocks of " << c.block << " at " << c.rate << " Hz, a position every " << c.nth);
        const HostKind kind{c.rate, c.block, c.telling, c.nth, true, 0.0};
        RampingHost before(kind, kmtest::ardourRampMap(c.rate, 120.0, {100.0, 101.0, 120.0, 120.0}));
        before.startAt(6.0);
        before.rollTo(14.0);
        RampingHost after(kind, kmtest::ardourRampMap(c.rate, 120.0, {0.0, 16.0, 120.0, 170.0}));
        after.startAt(3.0);
        after.rollTo(14.0);
        double played = 0.0;
        for (const HostCycle& cycle : before.cycles()) played += cycle.frames;
        constexpr double kFine = 1.0 / 32.0;  // a hit in every span
        std::vector<HostMoment> want = after.moments({0.0}, kFine);
        for (HostMoment& m : want) m.frame += played, m.pass += 100;
        const Figures f = judge(want, sentByCount({&before, &after}, kFine), 4.0, 13.5, 100);
        EXPECT_EQ(f.missing, 0) << describe(f, c.rate);
        EXPECT_EQ(f.extra, 0) << describe(f, c.rate);
        EXPECT_LT(std::fabs(f.worst), twoThirdsOfAMillisecond(c.rate)) << describe(f, c.rate);
    }
}

// A host without frames that tells its place every Nth long block, more than a beat of its meter apart
// (in x/8 a beat is an eighth), located into a ramp it states by its first tempo: the position after
// the locate lies off the stated tempo's count as the ramp moved it, and shows the pace the host went
// on at from where it jumped (no place before it to have leapt from); the next one along the ramp
// takes that leap back. From the quarter note after the third position on, every hit goes out within
// 2/3 ms of where the host's map puts it. (Taken only within a beat of the meter, each position was
// one more seek: hits 50 to 155 ms off, some left out, some twice.)
TEST(Lv2Pace, ALocateIntoARampToldLessOftenThanABeatIsFollowedFromItsThirdPosition) {
    struct Case {
        double rate;
        int nth;
        Meter meter;
        kmtest::ArdourRamp ramp;
        double locate;
    };
    const Case cases[] = {{48000.0, 4, {12, 8}, {8.0, 18.0, 184.1, 150.0}, 9.1},
                          {44100.0, 5, {9, 8}, {4.0, 16.0, 120.0, 160.0}, 6.3},
                          {48000.0, 8, {4, 4}, {8.0, 20.0, 184.1, 130.0}, 9.6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.meter.numerator << "/" << c.meter.denominator << ", " << c.ramp.from << " to " << c.ramp.to
                                        << ", every " << c.nth << " blocks of 4096 at " << c.rate << " Hz");
        RampingHost host({c.rate, 4096, Telling::EveryNth, c.nth, false, 0.0}, kmtest::ardourRampMap(c.rate, c.ramp.from, c.ramp));
        host.startAt(0.0);
        host.rollTo(4.0);
        host.startAt(c.locate);
        host.rollTo(c.ramp.last + 2.0);
        // From the quarter note line after the third position since the locate (the count may have run
        // on past its place at the pace the first span showed).
        double from = 0.0;
        int told = 0;
        for (const HostCycle& cycle : host.cycles())
            if (cycle.told && cycle.pass == host.cycles().back().pass && ++told == 3) from = std::ceil(cycle.quarters);
        ASSERT_GT(from, c.locate);
        const Figures f = judge(wantedOf(host), sentByCount(host, kGrid, c.meter), from, c.ramp.last + 1.0);
        EXPECT_GT(f.wanted, 20);
        EXPECT_EQ(f.missing, 0) << describe(f, c.rate);
        EXPECT_EQ(f.extra, 0) << describe(f, c.rate);
        EXPECT_LT(std::fabs(f.worst), twoThirdsOfAMillisecond(c.rate)) << describe(f, c.rate);
    }
}

// A host without frames that tells its place every Nth long block, and once more in the block after a
// ramp it states by its first tempo began (its map changed there), just after one of its cadence: the
// next position comes sooner after it than the cadence, then at the cadence again. Each lies where
// the host told it as it rolls, not a seek: from the quarter note after the second since the ramp
// began every hit goes out within 2/3 ms of where the host's map puts it. (Its cadence taken from
// the last span alone, each was one more seek where its place lies far into a beat of the meter: hits
// up to 26 ms early until the ramp ended. Where the short span the sooner one split off lay within a
// tick of the stated tempo, the ramp was taken as begun at that position, too steep: hits up to 8 ms
// early by its end.)
TEST(Lv2Pace, ARampBegunBetweenPositionsToldEveryNthBlockKeepsToTheHostsCadence) {
    struct Case {
        double rate;
        int nth;
        Meter meter;
        double start;
        kmtest::ArdourRamp ramp;  // begins inside one of the blocks it tells its place at
    };
    const Case cases[] = {{48000.0, 5, {2, 2}, 20.0, {24.25, 26.25, 117.7, 104.2}},
                          {44100.0, 5, {6, 8}, 20.0, {24.74, 26.74, 120.0, 150.0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.meter.numerator << "/" << c.meter.denominator << ", " << c.ramp.from << " to " << c.ramp.to
                                        << ", every " << c.nth << " blocks of 4096 at " << c.rate << " Hz");
        const kmtest::TempoMap map = kmtest::ardourRampMap(c.rate, c.ramp.from, c.ramp);
        RampingHost host({c.rate, 4096, Telling::EveryNth, c.nth, false, 0.0}, map);
        host.startAt(c.start);
        // On to the end of the block the ramp begins in, and the next block told.
        const double start = std::floor(map.frameOf(c.start));
        const double blocks = std::ceil((map.frameOf(c.ramp.first) - start) / 4096.0);
        ASSERT_EQ(std::int64_t(blocks - 1.0) % c.nth, 0) << "the ramp begins in a block the host tells its place at";
        host.rollTo(map.quarters(start + blocks * 4096.0 + 0.5));
        host.tellNext();
        host.rollTo(c.ramp.last + 2.0);
        double from = 0.0;
        int told = 0;
        for (const HostCycle& cycle : host.cycles())
            if (cycle.told && cycle.quarters > c.ramp.first && ++told == 2) from = std::ceil(cycle.quarters);
        ASSERT_GT(from, c.ramp.first);
        const Figures f = judge(wantedOf(host), sentByCount(host, kGrid, c.meter), from, c.ramp.last + 1.0);
        EXPECT_GT(f.wanted, 4);
        EXPECT_EQ(f.missing, 0) << describe(f, c.rate);
        EXPECT_EQ(f.extra, 0) << describe(f, c.rate);
        EXPECT_LT(std::fabs(f.worst), twoThirdsOfAMillisecond(c.rate)) << describe(f, c.rate);
    }
}

// A gentle ramp a host states by its first tempo and tells every block from the start, its place
// rounded to Ardour's tick: its pace moves by less a block than the rounding moves a place, yet a
// beat into it every hit goes out within 2/3 ms of where the host's map puts it, and half a tick.
// (Taken for no ramp, the pace was the mean of the spans kept, four blocks behind: hits 0.95 ms off.)
TEST(Lv2Pace, AGentleRampToldEveryBlockIsFollowedAtItsPaceNotTheMeanOfTheSpansKept) {
    struct Case {
        double rate;
        int block;
        kmtest::ArdourRamp ramp;
    };
    const Case cases[] = {{96000.0, 4096, {0.0, 3.5, 107.8, 85.8}}, {96000.0, 4096, {0.0, 4.0, 100.0, 125.0}},
                          {48000.0, 2048, {0.0, 4.0, 150.0, 120.0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ramp.from << " to " << c.ramp.to << " from quarter note " << c.ramp.first << " to "
                                        << c.ramp.last << ", every block of " << c.block << " at " << c.rate << " Hz");
        RampingHost host({c.rate, c.block, Telling::EveryCycle, 1, true, 1.0 / 1920.0}, kmtest::ardourRampMap(c.rate, c.ramp.from, c.ramp));
        host.startAt(0.0);
        host.rollTo(c.ramp.last + 3.0);
        const Figures f = judge(wantedOf(host), sentByCount(host, kGrid), c.ramp.first + 1.0, c.ramp.last + 2.0);
        const double slack = twoThirdsOfAMillisecond(c.rate) + 0.5 / 1920.0 * 60.0 * c.rate / std::min(c.ramp.from, c.ramp.to);
        EXPECT_EQ(f.missing, 0) << describe(f, c.rate);
        EXPECT_EQ(f.extra, 0) << describe(f, c.rate);
        EXPECT_LT(std::fabs(f.worst), slack) << describe(f, c.rate);
    }
}

// A gentle ramp a host states by its first tempo and tells every long block, without time:frame,
// its place jittered by a few frames, begun a little into a block: the newest span goes on leaving
// the stated tempo the way the two before it did, a ramp under way, and the line through it is
// followed at once. From the ramp's third block every hit goes out within 2/3 ms and the jitter of
// where the host's map puts it. (A span off the line before by less than four times what the
// jitter moves one was held for a turnover the next span must confirm: a whole block played at the
// pace before, hits 0.8 to 1.4 ms early.)
TEST(Lv2Pace, AGentleRampInLongJitteredBlocksIsFollowedOnceItsSpansGoOnLeavingTheStatedTempo) {
    struct Case {
        double rate;
        int block, jitter;
        double from, to;  // over five quarter notes
    };
    const Case cases[] = {{44100.0, 4096, 4, 127.3, 99.7}, {48000.0, 4096, 4, 140.0, 110.0}};
    for (const Case& c : cases) {
        const double block = c.block * c.from / 60.0 / c.rate, first = 4.0 + 5.0 * block + 0.003;
        const kmtest::ArdourRamp ramp{first, first + 5.0, c.from, c.to};
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << " from quarter note " << first << ", every block of "
                                        << c.block << " at " << c.rate << " Hz, jitter " << c.jitter);
        RampingHost host({c.rate, c.block, Telling::EveryCycle, 1, false, 0.0, c.jitter}, kmtest::ardourRampMap(c.rate, c.from, ramp));
        host.startAt(0.0);
        host.rollTo(ramp.last + 1.0);
        const Figures f = judge(wantedOf(host), sentByCount(host, kGrid), first + 2.0 * block, ramp.last);
        EXPECT_EQ(f.missing, 0) << describe(f, c.rate);
        EXPECT_EQ(f.extra, 0) << describe(f, c.rate);
        EXPECT_LT(std::fabs(f.worst), twoThirdsOfAMillisecond(c.rate) + c.jitter) << describe(f, c.rate);
    }
}

// A host that states its ramp as it goes (its tempo at each cycle's start, a position only where
// it changed) in cycles of varying length, then holds its tempo and tells nothing more: the count
// holds it from the first cycle that brings no step, and is where the host is a minute later.
// (Held only where the frames since the last step matched the frames between the last two, a ramp
// in cycles of varying length ran on for ever: 199 frames off within two seconds.)
TEST(Lv2Pace, ARampStatedAsItGoesInCyclesOfVaryingLengthIsHeldWhereItsStepsStop) {
    constexpr double kRate = 48000.0;
    const int lengths[] = {64, 300, 1024, 17, 512, 129};
    for (const double to : {150.0, 100.0}) {
        SCOPED_TRACE(testing::Message() << "120 to " << to << " over 120 cycles");
        platform::Lv2Transport transport;
        int ramp = 0;  // the ramp's frames: 120 cycles
        for (int k = 0; k < 120; ++k) ramp += lengths[k % 6];
        const double slope = (to - 120.0) / ramp;  // tempo a frame
        double quarters = 0.0, frame = 0.0;
        const auto tempoAt = [&](double f) { return 120.0 + slope * std::min(f, double(ramp)); };
        const auto tell = [&] {
            Lv2Position p;
            p.bar = std::floor(quarters / 4.0), p.hasBar = true;
            p.barBeat = quarters - 4.0 * p.bar, p.hasBarBeat = true;
            p.beatUnit = 4, p.hasBeatUnit = true;
            p.beatsPerBar = 4, p.hasBeatsPerBar = true;
            p.beatsPerMinute = tempoAt(frame), p.hasTempo = true;
            p.speed = 1.0, p.hasSpeed = true;
            p.frame = frame, p.hasFrame = true;
            transport.receive(p, kRate);
        };
        const auto roll = [&](int frames) {
            for (int done = 0; done < frames;) {
                const int n = std::min(std::max(std::min(4096, transport.steadyFrames()), 1), frames - done);
                transport.advance(n);
                done += n;
            }
            const double from = tempoAt(frame);
            frame += frames;
            quarters += frames * (from + tempoAt(frame)) / 2.0 / 60.0 / kRate;
        };
        for (int k = 0; k <= 120; ++k) {  // the 121st tells the tempo held
            transport.cycleBegins();
            tell();
            roll(lengths[k % 6]);
        }
        for (int k = 121; frame < 60.0 * kRate; ++k) {  // held, nothing told
            transport.cycleBegins();
            roll(lengths[k % 6]);
        }
        EXPECT_LT(std::fabs(transport.now(kRate).ppqPosition - quarters) / (to / 60.0 / kRate), twoThirdsOfAMillisecond(kRate))
            << "frames off a minute after the ramp";
    }
}

// A host that states its ramp as it goes in long cycles (its tempo at each cycle's start, a position
// only where that changed) and ends the ramp late inside a cycle: the position after it looks like
// one more step, and the count runs the ramp on through that cycle. Nothing told at the next cycle
// shows the host held the tempo it stated there, and from that cycle on the count is where the host
// is. (The ramp run on through the cycle was kept: 45 frames early for the rest of the roll.)
TEST(Lv2Pace, ARampStatedAsItGoesThatEndsLateInALongCycleIsHeldFromTheCycleItsStepsStop) {
    constexpr double kRate = 44100.0, kFrom = 133.9, kTo = 177.245;
    constexpr int kCycle = 4096;
    const double ends = 10.9 * kCycle;  // the ramp's last frame
    const double slope = (kTo - kFrom) / ends;  // tempo a frame
    const auto tempoAt = [&](double f) { return kFrom + slope * std::min(f, ends); };
    const auto quartersAt = [&](double f) {
        const double ramp = std::min(f, ends);
        return (kFrom * ramp + slope * ramp * ramp / 2.0 + kTo * std::max(f - ends, 0.0)) / 60.0 / kRate;
    };
    for (const bool frames : {true, false}) {
        SCOPED_TRACE(frames ? "with time:frame" : "without time:frame");
        platform::Lv2Transport transport;
        double told = 0.0, worst = 0.0;
        for (int k = 0; k < 200; ++k) {
            const double frame = double(k) * kCycle;
            transport.cycleBegins();
            if (k == 0 || float(tempoAt(frame)) != float(told)) {
                const double quarters = quartersAt(frame);
                Lv2Position p;
                p.bar = std::floor(quarters / 4.0), p.hasBar = true;
                p.barBeat = quarters - 4.0 * p.bar, p.hasBarBeat = true;
                p.beatUnit = 4, p.hasBeatUnit = true;
                p.beatsPerBar = 4, p.hasBeatsPerBar = true;
                p.beatsPerMinute = float(tempoAt(frame)), p.hasTempo = true;
                p.speed = 1.0, p.hasSpeed = true;
                p.frame = frame, p.hasFrame = frames;
                transport.receive(p, kRate);
                told = tempoAt(frame);
            }
            for (int done = 0; done < kCycle;) {
                const TimeInfo now = transport.now(kRate);
                // From the cycle after the one the ramp ended before: the host has told nothing there.
                if (frame >= ends + 2.0 * kCycle)
                    worst = std::max(worst, std::fabs(now.ppqPosition - quartersAt(frame + done)) / (kTo / 60.0 / kRate));
                const int n = std::min(std::max(std::min(kCycle, transport.steadyFrames()), 1), kCycle - done);
                transport.advance(n);
                done += n;
            }
        }
        EXPECT_LT(worst, 2.0) << "frames off the host once it held";
    }
}

// A steep ramp told once a beat of halves, its tempo a line in its place: the frames of each span
// run more of its slower end, so the span's mean pace lies below the pace at its middle, by the
// square of how far the pace moves across it. Fitted through the paces at the spans' middles, the
// pace here is the ramp's. (Each span's mean given to its middle, the line ran up to 0.2 % slow: by
// the next beat's end, a millisecond late.)
TEST(Lv2Pace, ARampsSpansShowThePaceAtTheirMiddlesAboveTheirMeans) {
    constexpr double kRate = 96000.0, kNoise = 0.00068, kBeat = 2.0;
    struct Case {
        double tempo, bend;  // quarter notes a minute where the spans begin, and how much more each quarter note
        int spans;
    };
    const Case cases[] = {{120.0, 12.6, 3}, {120.0, 12.6, 5}, {190.0, -9.0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tempo << " q/min, bending " << c.bend << " a quarter note, " << c.spans << " spans");
        const auto tempoAt = [&](double quarters) { return c.tempo + c.bend * quarters; };
        // Along a line in the place, the frames a span takes are the log of its ends' tempi.
        const auto framesOf = [&](double from, double to) { return 60.0 * kRate / c.bend * std::log(tempoAt(to) / tempoAt(from)); };
        platform::PaceSpans spans{};
        for (int k = 0; k < c.spans; ++k) {
            const double first = kBeat * (c.spans - 1 - k);
            spans[std::size_t(k)] = {first, first + kBeat, framesOf(first, first + kBeat)};
        }
        const double here = kBeat * c.spans, stated = c.tempo / 60.0 / kRate;
        const platform::HostPace shown = platform::paceOf(spans, c.spans, here, stated, kNoise, 16384.0, false);
        EXPECT_NEAR(shown.pace * 60.0 * kRate / tempoAt(here), 1.0, 0.0005)
            << "the pace here at " << shown.pace * 60.0 * kRate << " q/min, the ramp's at " << tempoAt(here);
    }
}

// A ramp in the host's place: its stated tempo (quarter notes a minute) up to `began`, from there a
// line in the place, `bend` more each quarter note.
struct LineRamp {
    double tempo, bend, began, rate;
    double tempoAt(double quarters) const { return tempo + bend * std::max(quarters - began, 0.0); }
    // The frames from `from` to `to`: at the stated tempo up to where it began, along its line from there
    // (along a line in the place, the log of its ends' tempi).
    double framesOf(double from, double to) const {
        const double flat = std::clamp(began, from, to) - from, ramped = to - std::max(from, began);
        return flat * 60.0 * rate / tempo + (ramped > 0.0 ? 60.0 * rate / bend * std::log(tempoAt(to) / tempoAt(std::max(from, began))) : 0.0);
    }
    double statedPace() const { return tempo / 60.0 / rate; }  // quarter notes a frame
    // The pace a fit `shown` here, held against the ramp's, within `share` of it.
    void expectPaceAt(const platform::HostPace& shown, double here, double share) const {
        EXPECT_NEAR(shown.pace * 60.0 * rate / tempoAt(here), 1.0, share)
            << "the pace here at " << shown.pace * 60.0 * rate << " q/min, the ramp's at " << tempoAt(here);
    }
    // The spans between the places a host told (oldest first), newest first.
    platform::PaceSpans spansOf(const std::vector<double>& places) const {
        platform::PaceSpans spans{};
        const int n = int(places.size()) - 1;
        for (int k = 0; k < n; ++k) {
            const double first = places[std::size_t(n - 1 - k)], last = places[std::size_t(n - k)];
            spans[std::size_t(k)] = {first, last, framesOf(first, last)};
        }
        return spans;
    }
};

// A ramp a host states by its first tempo and the places it told along it.
struct ToldRamp {
    double tempo, bend;          // quarter notes a minute stated (where the ramp began), how much more each quarter note
    double began;                // the quarter note where the ramp began
    std::vector<double> places;  // those told, oldest first: the last is here
};

// A gentle ramp a host states by its first tempo, under way since before the oldest place kept, told
// in blocks of varying length: each span lies off the stated tempo by about the host's rounding and
// jitter, the longer ones beyond them, and a shorter one between within them. That span alone
// shows no stated tempo kept: the spans before it lie off it too, and the ramp went on through it.
// The pace here is the ramp's. (Taken for the stated tempo kept up to where the newest span began,
// the line ran from it there through the newest span alone, far steeper than the ramp: 0.9 % fast,
// by the next block's end 50 frames early.)
TEST(Lv2Pace, AGentleRampsShortSpanWithinTheNoiseShowsNoStatedTempoKept) {
    constexpr double kRate = 48000.0, kNoise = 0.00287;
    struct Case : ToldRamp {
        int within;  // the span, newest first, that lies within the noise
    };
    const Case cases[] = {
        {{475.4, 0.604, 5.0, {8.4, 9.1, 9.75, 10.35, 10.95, 11.45, 11.75, 12.46}}, 1},
        {{130.0, -0.12, 2.0, {6.0, 6.9, 7.7, 8.5, 9.3, 10.05, 10.35, 11.1}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tempo << " q/min, bending " << c.bend << " a quarter note from " << c.began);
        const LineRamp ramp{c.tempo, c.bend, c.began, kRate};
        const platform::PaceSpans spans = ramp.spansOf(c.places);
        const int n = int(c.places.size()) - 1;
        const double stated = ramp.statedPace();
        // The newest span and all but one shorter one before it lie off the stated tempo.
        const auto offStated = [&](int k) { return std::fabs(spans[std::size_t(k)].pace() - stated) * spans[std::size_t(k)].frames > kNoise; };
        for (int k = 0; k < n; ++k)
            ASSERT_EQ(offStated(k), k != c.within) << "span " << k;
        ramp.expectPaceAt(platform::paceOf(spans, n, c.places.back(), stated, kNoise, 8192.0, false), c.places.back(), 0.002);
    }
}

// A ramp a host states by its first tempo begins between two of its places, told seldom: the span
// it began inside kept the stated tempo the spans before showed up to near its end and lies off it
// only a little; the newest runs along the ramp. The pace here is the ramp's from where both spans'
// frames put its start. (A line through the two spans' middles, the older's pace the stated tempo's
// where the ramp had not begun, ran 2.3 % slow: by the next position 600 frames late.)
TEST(Lv2Pace, ARampBegunInsideTheSpanBeforeTheNewestRunsFromWhereItBegan) {
    constexpr double kRate = 44100.0, kNoise = 0.00116;
    const ToldRamp cases[] = {
        {153.6, 22.99, 9.61593, {6.0, 6.713542, 8.615625, 9.807292, 10.58125}},
        {153.6, 22.99, 9.2, {6.0, 6.713542, 8.615625, 9.807292, 10.6}},
        {160.0, -18.0, 9.5, {6.0, 7.2, 8.4, 9.9, 10.5}},
    };
    for (const ToldRamp& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tempo << " q/min, bending " << c.bend << " a quarter note from " << c.began);
        const LineRamp ramp{c.tempo, c.bend, c.began, kRate};
        const platform::HostPace shown =
            platform::paceOf(ramp.spansOf(c.places), int(c.places.size()) - 1, c.places.back(), ramp.statedPace(), kNoise, 16384.0, false);
        ramp.expectPaceAt(shown, c.places.back(), 0.002);
        EXPECT_NEAR(shown.change / shown.pace / (c.bend / 60.0 / kRate), 1.0, 0.05) << "how the pace moves on";
    }
}

// A ramp a host states by its first tempo, told every block (spans far shorter than a seldom host's),
// begins inside the span before the newest: that span lies off the stated tempo the spans before
// showed by a little less than the host's rounding and jitter, the newest far beyond them. The pace
// here is the ramp's, from the stated tempo where it left it. (The newest span's mean pace alone,
// flat, lagged the ramp by half the span: 2 % slow, by the next block's end 47 frames late.)
TEST(Lv2Pace, ARampBegunInsideTheSpanBeforeTheNewestOfAHostThatTellsOftenRunsFromTheStatedTempo) {
    struct Case : ToldRamp {
        double rate, noise;  // frames a second, and the host's rounding and jitter in quarter notes
    };
    const Case cases[] = {
        // Before the span before the newest (a line from the stated tempo where that span began).
        {{209.0, 14.63, 12.3447, {10.329167, 10.660938, 11.008854, 11.357292, 11.966146, 12.360938, 12.703125, 13.355729}}, 44100.0, 0.0047},
        // Inside it (from where both spans' frames put its start).
        {{180.0, -24.0, 8.1, {6.75, 7.0, 7.25, 7.5, 7.75, 8.0, 8.25, 8.5}}, 48000.0, 0.002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tempo << " q/min, bending " << c.bend << " a quarter note from " << c.began);
        const LineRamp ramp{c.tempo, c.bend, c.began, c.rate};
        const platform::PaceSpans spans = ramp.spansOf(c.places);
        const int n = int(c.places.size()) - 1;
        const double stated = ramp.statedPace();
        const auto offBy = [&](int k) { return std::fabs(spans[std::size_t(k)].pace() - stated) * spans[std::size_t(k)].frames / c.noise; };
        ASSERT_GT(offBy(0), 4.0) << "the newest span";
        for (int k = 1; k < n; ++k)
            ASSERT_LT(offBy(k), 1.0) << "span " << k;
        ramp.expectPaceAt(platform::paceOf(spans, n, c.places.back(), stated, c.noise, 16384.0, false), c.places.back(), 0.002);
    }
}

}  // namespace lv2_pace
