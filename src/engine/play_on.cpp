#include "engine/play_on.h"

#include <algorithm>
#include <cmath>

namespace km {

namespace {

// Drifts below this many frames are a float's rounding of an exact position, not a host's.
constexpr double kStrayFrames = 0.1;
// Beats per frame this close are one tempo (a float's rounding).
constexpr double kSameTempo = 1e-9;

}  // namespace

PlaySpan PlayOn::next(const BlockBeats& block, double length, double tolerance) {
    const double drift = std::remainder(block.position - expected_, length);
    PlaySpan span;
    span.jump = block.recounted || !(std::fabs(drift) < tolerance);
    span.start = std::isnan(expected_);
    // How far a host's positions stray at one tempo says nothing of how they stray at the next.
    const bool newTempo = !(std::fabs(block.frame - frame_) <= kSameTempo * block.frame);
    span.fromFrame = span.jump ? block.frame : frame_;
    const double lastFrame = frame_;
    frame_ = block.frame;
    tolerance_ = tolerance;
    most_ = block.most;
    if (span.jump) {
        span.from = block.position;
        // A host's count learnt anew can lead back into the stretch the held count already decided
        // (its hits went out early): that stretch is not decided again, so no hit sounds twice.
        span.redecides = block.recounted && heldAt_ >= block.position;
        if (span.redecides) {
            span.from = heldAt_;
            span.fromFrame = lastFrame;  // what was decided, was decided at the held count's tempo
        }
        offset_ = leastOffset_ = lastDrift_ = 0.0;
    } else {
        span.from = block.position - drift - deferred_;  // where the last block's hits stopped
        span.drift = drift;
        strays_ = strays_ || std::fabs(drift) > kStrayFrames * block.frame;
        // A host looping a range of whole loops goes back and plays on: its position there is as
        // far from the truth as one jumped to, and the frames its range's end leaves out each pass
        // would otherwise add up.
        const bool wentBack = block.position < expected_ - length / 2.0;
        const bool anew = wentBack || newTempo;
        offset_ = anew ? 0.0 : offset_ + drift;
        lastDrift_ = anew ? 0.0 : std::max(drift, 0.0);
        leastOffset_ = anew ? 0.0 : std::min(leastOffset_, offset_);
    }
    if (!span.jump || span.redecides) {
        span.waited = lastHold_;
        // Freed a block or more after the transport passed its hold (a host that sends its
        // positions only on change tells nothing more): the moments held have passed, and go
        // as a jump leaves them, rather than all at once.
        if (block.hold > lastHold_ && block.position - lastHold_ > block.beats) span.from = block.position;
    }
    span.hold = block.hold;
    lastHold_ = block.hold;
    const double end = block.position + block.beats;
    span.until = std::max(span.from, std::min(end - ahead(), block.hold));
    heldAt_ = span.until == block.hold ? block.hold : std::numeric_limits<double>::quiet_NaN();
    deferred_ = end - span.until;
    expected_ = end;
    return span;
}

double PlayOn::ahead() const {
    // A host whose least-ahead position is exact (or behind) tells no later position further ahead
    // than this. The tolerance caps it, so a host whose tempo slides is never learnt as more than
    // what still counts as playing on, and so does the most a note may wait, less how far the
    // next position may leap ahead again (a note that waited goes out at the next block's start,
    // late by what waited and that leap).
    const double learnt = offset_ - leastOffset_ + (strays_ ? frame_ : 0.0);
    return std::min({learnt, tolerance_, std::max(most_ - lastDrift_, frame_)});
}

void PlayOn::stop() {
    *this = PlayOn{};
}

}  // namespace km
