// The host's transport as a plug-in sees it at the start of a block.
#pragma once

#include <cstdint>
#include <limits>

namespace platform {

struct TimeInfo {
    double tempo = 0.0;          // quarter notes per minute; 0 when the host gives none
    double ppqPosition = 0.0;    // musical position in quarter notes
    int numerator = 4;           // time signature
    int denominator = 4;
    bool transportRunning = false;
    // The host's way of counting a beat was learnt anew at this position: how far it lies from
    // where the last block ended is no measure of the host's rounding.
    bool recounted = false;
    // How fast the host plays its timeline: the quarter notes a minute of `tempo` pass this many
    // times as fast in the frames (varispeed). Hits keep their place on the timeline.
    double speed = 1.0;
    // Until the host has shown how it counts (a position after its start, the frames run on), hits
    // at or past this quarter note wait for that position: a reading of its tempo may run ahead
    // of it, and a host that sends positions now and then sends one at each beat.
    double holdFrom = std::numeric_limits<double>::infinity();

    bool operator==(const TimeInfo&) const = default;
};

// A transport no music uses counts as none: a tempo outside these quarter notes a minute, a
// position farther than this from the start in quarter notes, or a host's speed above this many
// times the normal one. Past them a block's work would grow with the values, or a step of one loop
// would no longer move a position.
constexpr double kLeastHostTempo = 1.0;
constexpr double kMostHostTempo = 10000.0;
constexpr double kFarthestHostPosition = 1e9;
constexpr double kMostHostSpeed = 100.0;

// `info`, or no transport at all (stopped, no tempo) when its tempo (0: none given) or its
// position is one no music uses.
TimeInfo usableTransport(const TimeInfo& info);

// The transport `frames` frames after `start`: a running transport with a tempo moves on at
// that tempo and speed, a stopped one stays. Every host side computes later positions with this one
// expression, so that they agree to the bit.
TimeInfo timeInfoAfter(const TimeInfo& start, std::int64_t frames, double sampleRate);

// Sample rates outside what any audio interface runs at are brought into 8000..768000 Hz; one
// that is not a number becomes 44100 Hz.
double clampSampleRate(double sampleRate);

}  // namespace platform
