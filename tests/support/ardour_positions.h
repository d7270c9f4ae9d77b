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

// Every recording in `folder` (the files ending in .txt), by name. Fails the calling test on a file
// it cannot read.
std::vector<ArdourSession> readArdourSessions(const std::string& folder);

}  // namespace kmtest
