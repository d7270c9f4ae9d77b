// Ardour 7.3's time:Position objects as a logging plug-in received them (tests/platform/lv2/ardour7):
// the rolls of one session, cycle by cycle, each cycle with the position it carried, if any.
// Sessions whose tempo map has steps, meter changes or loop ranges (ardour7/maps) carry 'bpm' and
// 'meter' lines where the positions' tempo or meter changes, and a cycle's length where a wrap
// splits one; a wrap itself shows as a cycle starting before the one ahead of it. Ramps
// (ardour7/ramps) carry 'ramp' lines, the tempo map's ramps; a stop and a start again where it
// stopped, or Ardour's varispeed and reverse play (ardour7/transport), 'speed' and 'scale' lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/lv2/lv2_time.h"

namespace kmtest {

struct ArdourCycle {
    std::int64_t frame = 0;   // Ardour's timeline frame at the cycle's start
    int frames = 0;           // its length: the session's cycle but where a loop range wraps
    bool hasPosition = false; // the cycle carried a position (speed 1), its bar and bar beat:
    double bar = 0.0;
    double barBeat = 0.0;
    double beatsPerMinute = 0.0;  // the tempo and meter the position carried
    int numerator = 4, denominator = 4;
    double speed = 1.0;      // time:speed: the cycle moves Ardour's timeline speed x frames
    double timeScale = 1.0;  // Ardour's own time#scale key: its varispeed, at time:speed 1
};

// A ramp of the tempo map, linear in quarter notes: `from` quarter notes a minute at quarter note
// `first`, `to` at `last`.
struct ArdourRamp {
    double first = 0.0, last = 0.0;
    double from = 0.0, to = 0.0;
};

struct ArdourSession {
    std::string name;  // the file's, without its folder and ending
    double rate = 0.0;
    int cycle = 0;
    int numerator = 4, denominator = 4;
    double beatsPerMinute = 0.0;  // in the note value of Ardour's tempo, which it does not send;
                                  // the first, where the tempo map has steps or ramps
    std::vector<ArdourRamp> ramps;  // in order; the tempo holds between them
    std::vector<std::vector<ArdourCycle>> rolls;
};

// The frame where the tempo map of `session` (its header's tempo, in quarter notes, and its ramps)
// puts `quarter`, counted from quarter note 0: where Ardour's positions put it.
double ardourFrameOf(const ArdourSession& session, double quarter);

// A session played as Ardour 7.3 would roll it, for cycles written by its rule (ardourRoll): its
// meter (and a change of it at a bar line), the note value its tempo is stated in, its tempo map.
// Or a host of another kind: one that counts the bar beat's fraction as LV2 defines it, and tells
// its place every cycle, or only where it starts and jumps.
struct ArdourPlay {
    enum class Told { ArdoursRule, EveryCycle, OnChange };
    Told told = Told::ArdoursRule;
    bool beatFraction = false;  // the fraction in beats of the meter's note (else in quarter notes)
    double tick = 0.0;          // and rounded to this much of a beat (0: not rounded)
    double rate = 48000.0;
    int cycle = 512;
    int numerator = 4, denominator = 4;
    int tempoNote = 4;     // the note value of its tempo, which it does not send
    double tempo = 120.0;  // quarter notes a minute, the first where it ramps
    std::vector<ArdourRamp> ramps;  // in quarter notes a minute; in order, the tempo holds between them
    // A change of meter at quarter note `meterAt` (a bar line of the first meter).
    double meterAt = 1e300;
    int newNumerator = 4, newDenominator = 4;
};

// The frame where `play`'s tempo map puts `quarter`, and the quarter note at `frame` (from 0).
double ardourFrameOf(const ArdourPlay& play, double quarter);
double ardourQuarterAt(const ArdourPlay& play, double frame);

// A roll of `play` from quarter note `from` (a locate; 0 is the session's start) for `frames` frames,
// cycle by cycle, each carrying the position Ardour's rule writes (its README): at the roll's start
// and a range's wrap, where the stated tempo or the meter changed, and where its guess of the whole
// beats misses. Looping the range [loopFrom, loopTo) when loopTo > loopFrom: the cycle that reaches
// its end (a floored frame) is cut there, the rest from its start (a rounded frame), with a position.
std::vector<ArdourCycle> ardourRoll(const ArdourPlay& play, double from, std::int64_t frames, double loopFrom = 0.0,
                                    double loopTo = 0.0);

// A cycle's position as the plug-in's wrapper reads it (`frames`: with its time:frame).
platform::Lv2Position ardourPosition(const ArdourCycle& cycle, bool frames = true);

// Every recording in `folder` (the files ending in .txt), by name. Fails the calling test on a file
// it cannot read.
std::vector<ArdourSession> readArdourSessions(const std::string& folder);

}  // namespace kmtest
