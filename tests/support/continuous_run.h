// What the instrument's bundle plays where nothing is in the way: a continuous run of one loop by a
// plain host (4/4, its count the standard's, an exact position with time:frame every block, one
// tempo, speed 1, no stop, no jump). Two such runs at two tempos give each of the loop's notes its
// place in quarter notes and its push in seconds (the nudge and a sound's lead into its beat as the
// instrument plays them): a note of a run at T quarter notes a minute goes out at place x 60/T +
// push seconds after the run's start. That is the truth a check of a host's transport holds each
// note against.
#pragma once

#include <string>
#include <vector>

#include "support/hosted_instrument.h"

namespace kmtest {

// A note of the loop as a continuous run plays it.
struct RunHit {
    int note = 0;
    double beat = 0.0;   // its place in the loop, quarter notes, from 0 to the loop's length
    double push = 0.0;   // seconds of the timeline from its place to its note
    double sound = 0.0;  // seconds its sound lasts (the loop's record: the notes do not tell it)
};

struct ContinuousRun {
    double length = 0.0;        // the loop's, quarter notes
    std::vector<RunHit> hits;   // each note of one loop, by place
    double rounding = 0.0;      // how far a place may lie off, quarter notes: the runs' notes are whole frames
    std::string fault;          // where the runs could not be read as one loop's notes (empty: read)
};

// The two tempos of the runs, quarter notes a minute: hosts' tempos lie between them, so a note's
// frame at any of them is interpolated, not extrapolated, from the two.
inline constexpr double kRunSlowTempo = 40.0, kRunFastTempo = 240.0;

// Plays `loop` twice through the bundle (on LV2_PATH) at `rate`, once at each tempo, and reads its
// notes from the two runs.
ContinuousRun continuousRun(const HostedLoop& loop, double rate);

// The notes a continuous run of `loop` plays at `tempo` and `rate`: from where the run starts
// rolling (frame 0) for `quarters` quarter notes, in blocks of `block` frames.
std::vector<NoteOn> playContinuously(const HostedLoop& loop, double rate, double tempo, double quarters, int block = 256);

// The loop's own record of its hits read as a continuous run, for checks of a judge that run no
// instrument.
ContinuousRun recordedRun(const HostedLoop& loop);

}  // namespace kmtest
