// The pace a host plays at, from the places its positions showed as it played on, where that is not
// the tempo it states: a ramp it states by its first tempo (Ardour 7), positions that run off its
// frames. A ramp's tempo is a line in its place, and so are the paces of the spans between places.
#pragma once

#include <array>

namespace platform {

// A stretch of the host's timeline between two places its positions showed, and the frames it
// rolled between them.
struct PaceSpan {
    double first = 0.0, last = 0.0;  // quarter notes
    double frames = 0.0;
    bool pinned = false;  // a pace known at its middle (not a span the host rolled)
    double pace() const { return (last - first) / frames; }  // quarter notes a frame
    double middle() const { return (first + last) / 2.0; }
};

// How far from the tempo it states a host ramping from it (and stating only where the ramp began)
// may move between two of its positions, either way.
inline constexpr double kMostRamp = 1.5;

// The most spans a pace is fitted through.
inline constexpr int kMostPaceSpans = 8;
using PaceSpans = std::array<PaceSpan, kMostPaceSpans>;

// What the spans show.
struct HostPace {
    double pace = 0.0;    // here, quarter notes a frame
    double change = 0.0;  // how the pace moves on from here: quarter notes a frame, a frame
    double noise = 0.0;   // how far off a span lay where the host's rounding or jitter turned over
};

// The host's pace at `here` from `count` spans, newest first (the newest ending here). `stated` is
// the pace of the tempo it states; `noise` how far, in quarter notes over a span, its rounding and
// jitter may move a span; spans of `seldom` frames or more are the host telling its place seldom
// (a position a beat); `begunAtStated` that the host began to state its tempo, playing on, where
// the oldest span begins; `rounding` how far, in quarter notes either way, the host rounds a place.
HostPace paceOf(PaceSpans spans, int count, double here, double stated, double noise, double seldom, bool begunAtStated,
                double rounding = 0.0);

}  // namespace platform
