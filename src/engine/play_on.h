// Which stretch of the loop each block plays when a transport drives it. Hosts report their
// position rounded to a tick or a few frames off, so a block that starts close to where the last
// one ended plays on from there: no hit twice, none passed over. A block's end is as uncertain as
// its start: a hit due within that uncertainty of a block's end waits for the next block, which
// plays it at its start when it plays on and drops it when the host jumped (a host's loop range
// that ends just before a hit). Audio thread only.
#pragma once

#include <limits>

namespace km {

struct PlaySpan {
    double from = 0.0;   // hits due in [from, until) start in this block, in the block's own beats
    double until = 0.0;
    bool jump = false;   // the block does not go on from the last one
    bool start = false;  // a jump with no last block: the transport started (or started again)
    double drift = 0.0;  // how far the block's position lies past where the last one ended, playing on
    // The beats per frame the last block decided its hits by (this block's after a jump, but not
    // after one that goes on from what a held count decided, `redecides`): a hit nudged in seconds
    // lies elsewhere in beats at another tempo, and which block plays it is decided at one tempo
    // only, so none plays twice or never.
    double fromFrame = 0.0;
    // A count learnt anew led back to or into the stretch the held count already decided: its
    // hits went out, and none before `from` is sounded again, not even part-way.
    bool redecides = false;
    // Hits heard at or past `hold` wait, even one whose sound would start before it (BlockBeats::hold).
    double hold = std::numeric_limits<double>::infinity();
    // The hold the last block's hits waited for, where this block goes on from it: those heard
    // from there on that the hold no longer keeps start now (part-way when their sound began before
    // this block).
    double waited = std::numeric_limits<double>::infinity();
};

// How a block lies on the host's transport, in beats.
struct BlockBeats {
    double position = 0.0;  // where the host says the block starts
    double beats = 0.0;     // its length
    double frame = 0.0;     // one frame
    bool recounted = false; // the host's beats were read anew here: the block goes on from no other
    // The most of its end that may wait for the next block, in beats (a note that waits goes out
    // late by as much).
    double most = std::numeric_limits<double>::infinity();
    double hold = std::numeric_limits<double>::infinity();  // hits at or past it wait (TimeInfo::holdFrom)
};

class PlayOn {
public:
    // The span of `block` in a loop of `length` beats. A block that starts within `tolerance`
    // beats of where the last one ended (whole loops apart count as none) plays on.
    PlaySpan next(const BlockBeats& block, double length, double tolerance);
    // The transport stopped or paused: the next block starts afresh, and the host is learnt again.
    void stop();
    // How far this block's position may lie ahead of the truth, in beats: how far it lies ahead of
    // the host's least-ahead position since the transport last jumped or took a new tempo (the
    // host's rounding or jitter, as the drifts from block to block add up). Once the host's
    // positions have strayed from the instrument's own count by more than a float's rounding, a
    // frame more: the position such a host jumps to (a range's start) is the beat of a sample at or
    // before it. Never more than the tolerance, nor than the block's `most` less the last leap
    // ahead (but a frame).
    double ahead() const;

private:
    double expected_ = std::numeric_limits<double>::quiet_NaN();  // where the last block ended
    double deferred_ = 0.0;     // beats before that end whose hits wait for this block
    double offset_ = 0.0;       // the host's position less where playing on would have put it
    double leastOffset_ = 0.0;  // since the last jump
    double lastDrift_ = 0.0;    // how far ahead the last block's position leapt, at this tempo
    double heldAt_ = std::numeric_limits<double>::quiet_NaN();  // the hold the last block's hits stopped at
    double lastHold_ = std::numeric_limits<double>::infinity();  // the hold the last block was decided under
    bool strays_ = false;       // since the transport started
    double frame_ = 0.0;        // the last block's
    double tolerance_ = 0.0;
    double most_ = 0.0;
};

}  // namespace km
