// Ardour 7.3's time:Position objects as a logging plug-in received them (tests/platform/lv2/ardour7):
// the rolls of one session, cycle by cycle, each cycle with the position it carried, if any.
// Sessions whose tempo map has steps, meter changes or loop ranges (ardour7/maps) carry 'bpm' and
// 'meter' lines where the positions' tempo or meter changes, and a cycle's length where a wrap
// splits one; a wrap itself shows as a cycle starting before the one ahead of it.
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
};

struct ArdourSession {
    std::string name;  // the file's, without its folder and ending
    double rate = 0.0;
    int cycle = 0;
    int numerator = 4, denominator = 4;
    double beatsPerMinute = 0.0;  // in the note value of Ardour's tempo, which it does not send;
                                  // the first, where the tempo map has steps
    std::vector<std::vector<ArdourCycle>> rolls;
};

// Every recording in `folder` (the files ending in .txt), by name. Fails the calling test on a file
// it cannot read.
std::vector<ArdourSession> readArdourSessions(const std::string& folder);

}  // namespace kmtest
