// Ardour 7.3's time:Position objects as a logging plug-in received them (tests/platform/lv2/ardour7):
// the rolls of one session, cycle by cycle, each cycle with the position it carried, if any.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kmtest {

struct ArdourCycle {
    std::int64_t frame = 0;   // Ardour's timeline frame at the cycle's start
    bool hasPosition = false; // the cycle carried a position (speed 1), its bar and bar beat:
    double bar = 0.0;
    double barBeat = 0.0;
};

struct ArdourSession {
    std::string name;  // the file's, without its folder and ending
    double rate = 0.0;
    int cycle = 0;
    int numerator = 4, denominator = 4;
    double beatsPerMinute = 0.0;  // in the note value of Ardour's tempo, which it does not send
    std::vector<std::vector<ArdourCycle>> rolls;
};

// Every recording in `folder` (the files ending in .txt), by name. Fails the calling test on a file
// it cannot read.
std::vector<ArdourSession> readArdourSessions(const std::string& folder);

}  // namespace kmtest
