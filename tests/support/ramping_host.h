// Hosts whose tempo ramps, for the tests of how the instrument follows a host's pace: the host's
// tempo map (Ardour's ramp, linear in quarter notes and stated by its first tempo; a JACK timebase
// master's steps over whole cycles, each stated as it comes), and the cycles it runs over it, each
// with the position it tells, if any: every cycle, every Nth, only when something changes (jalv), or
// as Ardour does (where a cycle's whole beat is not the one the last foretold: once a beat in
// cycles of 64 frames). Rolls, loop ranges (a cycle cut at the range's end, as Ardour cuts it), and
// stops and starts at the same place.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "model/rng.h"
#include "support/ardour_positions.h"

namespace kmtest {

// A host's timeline: the quarter note at each frame of it, and the tempo the host states at a
// quarter note (quarter notes a minute).
struct TempoMap {
    std::function<double(double)> quarters;
    std::function<double(double)> stated;
    // The frame where the timeline reaches `quarter` (its quarters only grow).
    double frameOf(double quarter) const;
};

// Ardour's map: `tempo` until the ramp, the ramp, its last tempo after it; stated as Ardour states it,
// the ramp's first tempo up to its end.
TempoMap ardourRampMap(double rate, double tempo, const ArdourRamp& ramp);

// A JACK timebase master's ramp over whole cycles of `cycle` frames: `from` quarter notes a minute
// until cycle `first`, then `cycles` cycles each a like step nearer `to`, then `to`; each cycle's
// tempo is the one it states.
TempoMap masterRampMap(double rate, int cycle, int first, int cycles, double from, double to);

enum class Telling { EveryCycle, EveryNth, OnChange, AsArdour };

struct HostKind {
    double rate = 48000.0;
    int cycle = 1024;
    Telling telling = Telling::EveryCycle;
    int nth = 1;
    bool frames = true;  // sends time:frame
    double tick = 0.0;   // rounds its place to this (Ardour: 1/1920 quarter note)
    int jitter = 0;      // tells its place as its map has it up to this many frames either way (seeded)
    double speed = 1.0;  // plays this many frames of its timeline a frame (until told another)
};

// One cycle the host runs (or the part of one before or after a loop range's end).
struct HostCycle {
    int frames = 0;
    bool rolling = false;
    bool told = false;          // a position goes with its start: the three below
    double quarters = 0.0;      // its place, rounded to the host's tick
    double beatsPerMinute = 0.0;
    double timelineFrame = 0.0;  // time:frame
    int pass = 0;                // the host's own: a start elsewhere, a locate and a wrap begin one
    double timeline = 0.0;       // the frame of its timeline at the cycle's start
    double speed = 1.0;          // the frames of its timeline it plays a frame
};

// Where the host's map puts a hit: its place, the host's pass, and the frame played (from the
// first cycle's start).
struct HostMoment {
    double quarter = 0.0;
    int pass = 0;
    double frame = 0.0;
};

class RampingHost {
public:
    RampingHost(HostKind kind, TempoMap map) : kind_(kind), map_(std::move(map)) {}

    // Starts the transport at `quarter` (the sample at or before it).
    void startAt(double quarter);
    // Rolls on until the timeline reaches `quarter`.
    void rollTo(double quarter);
    // Loops the range from `from` to `to` (its ends the samples at or before their beats), cut at
    // its end, `passes` times from where the timeline is, each wrap a new pass.
    void loop(double from, double to, int passes);
    // Tells its place at the next cycle whatever its kind (its map changed there: a ramp begins).
    void tellNext() { changed_ = true; }
    // Plays on at `speed` from the next cycle (telling so there).
    void playAt(double speed) { speed_ = speed, changed_ = true; }
    // Stops where it is (telling so at once), stays stopped for `frames` frames, and starts again
    // at the same place.
    void stopAndStart(int frames);

    const std::vector<HostCycle>& cycles() const { return cycles_; }
    const HostKind& kind() const { return kind_; }
    // The frame where the timeline reaches `quarter`.
    double frameOf(double quarter) const { return map_.frameOf(quarter); }
    // Where the map puts each of `beats` of a loop of `length` quarter notes, repeated, in every
    // pass (the rolling cycles' frames that reach them).
    std::vector<HostMoment> moments(const std::vector<double>& beats, double length) const;

private:
    void play(int frames, bool rolling);
    // The frames of the next cycle, cut where its timeline reaches `end`.
    int framesTo(double end) const;
    bool tells(int frames, double stated);
    double placeTold(double jitter = 0.0) const;

    HostKind kind_;
    TempoMap map_;
    std::vector<HostCycle> cycles_;
    double timeline_ = 0.0, nextStart_ = -1.0, nextBeat_ = -1.0, lastStated_ = 0.0, speed_ = kind_.speed;
    bool rolling_ = false, changed_ = true;
    int pass_ = 0;
    long count_ = 0;
    km::Rng rng_{1};
};

}  // namespace kmtest
