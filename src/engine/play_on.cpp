#include "engine/play_on.h"

#include <algorithm>
#include <cmath>

namespace km {

namespace {

// Drifts below this many frames are a float's rounding of an exact position, not a host's.
constexpr double kStrayFrames = 0.1;
// Beats per frame this close are one tempo, or one moving on: a ramp moves its pace by less than
// this from one block to the next, a host's new tempo by more.
constexpr double kSameTempo = 0.01;

}  // namespace

PlaySpan PlayOn::next(const BlockBeats& block, double length, double tolerance) {
    PlaySpan span = passOf(block);
    const Came came = cameAfter(block, length, tolerance, span);
    span.from = span.passed = span.guessed = block.position;
    if (came.playsOn)
        playOn(block, length, came, span);
    else
        readAnew(block, came, span);
    endAt(block, came, span);
    return span;
}

PlaySpan PlayOn::passOf(const BlockBeats& block) {
    PlaySpan span;
    // Passes are numbered on: the one before the last jump, back again, is that jump taken back.
    span.resumed = hasPass_ && hasBefore_ && block.pass == before_ && block.pass + 1 == pass_;
    span.jump = !hasPass_ || (block.pass != pass_ && !span.resumed);
    if (!hasPass_) firstPass_ = block.pass;
    if (span.jump) before_ = pass_, beforeUntil_ = expected_ - deferred_;
    hasBefore_ = span.jump ? hasPass_ : hasBefore_ && !span.resumed;
    // A new count (a new meter's bar line) begins like a start: what is nudged early onto its
    // first beats is its own.
    span.start = std::isnan(expected_) || (span.jump && std::isfinite(block.passFrom));
    // From the transport's start to a jump; a jump taken back was none: the guess goes on, from where it began.
    if (span.jump) guessingBefore_ = guessing_, guessJumpedBefore_ = guessJumped_, passBeganBefore_ = passBegan_, passChasedBefore_ = passChased_;
    // The jump's own pass, taken back, was that guess run on from where the host told its place.
    if (span.resumed) leapRolled_ = rolled_;
    if (span.resumed)
        guessing_ = guessingBefore_, guessJumped_ = guessJumpedBefore_, passBegan_ = passBeganBefore_, passChased_ = passChasedBefore_;
    // The host's jumps before its count is learnt are still the start's guess: a count read another
    // way only inside the beat its pass began in may be wrong again (in halves a fraction in quarter
    // notes at half the tempo fits there too), and one never read anew may be wrong still.
    if (std::isnan(expected_)) learnt_ = false;
    guessing_ = std::isnan(expected_) || (guessing_ && (!span.jump || !learnt_));
    guessJumped_ = !std::isnan(expected_) && guessing_ && (guessJumped_ || span.jump);
    return span;
}

PlayOn::Came PlayOn::cameAfter(const BlockBeats& block, double length, double tolerance, PlaySpan& span) {
    Came came;
    came.drift = std::remainder(block.position - expected_, length);
    came.playsOn = !std::isnan(expected_) && !span.jump && block.reading == reading_ && std::fabs(came.drift) < tolerance;
    span.reread = !std::isnan(expected_) && !span.jump && !came.playsOn;
    came.relearnt = span.relearnt = span.reread && block.reading != reading_;
    const bool insideFirstBeat = std::floor(block.position / block.meterBeat) <= std::floor(passBegan_ / block.meterBeat);
    learnt_ = learnt_ || (came.relearnt && !(std::isfinite(block.meterBeat) && insideFirstBeat));
    // How far a host's positions stray at one tempo says nothing of how they stray at the next; a
    // ramp's blocks are one tempo moving on.
    came.newTempo = !(std::fabs(block.frame - frame_) <= kSameTempo * block.frame);
    came.paceMoves = !std::isnan(expected_) && block.frame != frame_ && !came.newTempo;
    came.lastUntil = expected_ - deferred_;
    // A start where the transport stopped goes on with the pass: what waited sounds at its start.
    came.goesOnFromStop = std::isnan(expected_) && !span.jump && std::fabs(block.position - stoppedAt_) < tolerance;
    came.owedFrom = stoppedAt_ - stoppedDeferred_;
    came.stoppedAlike = block.reading == reading_;
    stoppedAt_ = std::numeric_limits<double>::quiet_NaN();
    frame_ = block.frame;
    paceMoves_ = came.paceMoves;
    rounding_ = block.rounding;
    tolerance_ = tolerance;
    most_ = block.most;
    pass_ = block.pass;
    reading_ = block.reading;
    hasPass_ = true;
    return came;
}

void PlayOn::playOn(const BlockBeats& block, double length, const Came& came, PlaySpan& span) {
    const double drift = came.drift;
    span.from = block.position - drift - deferred_;  // where the last block's hits stopped
    // A hit nudged in seconds moves in beats with the tempo: one the last block's tempo put
    // after its stretch and this one's before it was passed over, as was anything of the
    // last block's stretch that did not sound.
    span.passed = std::min(span.from, block.position - drift - lastBeats_);
    span.drift = drift;
    strays_ = strays_ || std::fabs(drift) > kStrayFrames * block.frame;
    // A host looping a range of whole loops goes back and plays on: its position there is as
    // far from the truth as one jumped to, and the frames its range's end leaves out each pass
    // would otherwise add up.
    const bool wentBack = block.position < expected_ - length / 2.0;
    const bool anew = wentBack || came.newTempo;
    // Where the count's pace moved, the drift is how far that pace ran off the host's (behind it,
    // or past it: `overrun_`), not how far the host's position strays.
    offset_ = anew ? 0.0 : offset_ + (came.paceMoves ? 0.0 : drift);
    lastDrift_ = anew ? 0.0 : std::max(drift, 0.0);
    // A host that tells its place once every few blocks leaps only there. A leap ahead it took at
    // two positions running (a clock that drifts) it takes again at the next: the blocks between
    // keep it. One alone (a count put right) tells nothing of the next.
    const bool leapt = std::fabs(drift) > kStrayFrames * block.frame;
    if (anew) lastLeap_ = repeatedLeap_ = 0.0;
    else if (leapt) repeatedLeap_ = std::min(lastDrift_, lastLeap_), lastLeap_ = lastDrift_;
    leastOffset_ = anew ? 0.0 : std::min(leastOffset_, offset_);
    // A pace run on between positions may run ahead of the host's own: how far the newest
    // position showed (a ramp's pace error moves slowly from beat to beat; its early beats, run
    // on before the line is known, run further). Further than a note may wait is a tempo not
    // yet known (a ramp's first beat at its stated tempo), not the pace's error.
    if (came.paceMoves && std::fabs(drift) > kStrayFrames * block.frame && -drift <= most_) overrun_ = std::max(-drift, 0.0);
}

void PlayOn::readAnew(const BlockBeats& block, const Came& came, PlaySpan& span) {
    const double lastUntil = came.lastUntil;
    // Read anew further on, the count passed over what lay between the last block's stretch
    // and this position; read anew further back, it goes back into what sounded.
    if (span.reread) span.passed = std::min(lastUntil, block.position);
    if (span.resumed && !std::isnan(beforeUntil_)) span.passed = std::min(span.passed, beforeUntil_);
    if (span.reread && std::isfinite(block.passFrom)) span.passed = std::max(span.passed, std::min(block.passFrom, block.position));
    // Read another way, the count shows it lagged behind the host's through a stop and a start further
    // on: what the host played from where the count stopped was passed over too.
    if (came.relearnt && lagFrom_ < span.passed)
        span.passed = std::isfinite(block.passFrom) ? std::max(lagFrom_, std::min({block.passFrom, block.position, span.passed})) : lagFrom_;
    if (span.jump || came.relearnt) lagFrom_ = std::numeric_limits<double>::infinity();
    // Only a count read as the one that stopped tells where that stop lies in its beats.
    if (span.start && !span.jump && came.stoppedAlike && came.owedFrom + tolerance_ < block.position) lagFrom_ = came.owedFrom;
    const double stopped = span.resumed ? untilBefore_ : lastUntil;
    if (came.relearnt) span.guessed = std::max({lastUntil, stopped, block.position});
    // The count the last reading kept fell behind the host's (a jump taken back was that
    // reading's leap: its count stopped where the pass before it did). What it did not sound
    // since the pass began, as this reading places that (the frames rolled since the transport
    // started or jumped, or where the host's count now begins), went by unheard: the last
    // reading's beats are not this one's, and what it sounded the ledger holds.
    const double rolled = span.resumed ? rolledBefore_ + rolled_ : rolled_;
    double began = block.position - rolled * (block.pastFrame > 0.0 ? block.pastFrame : block.frame);
    if (std::isfinite(block.passFrom)) began = std::max(began, std::min(block.passFrom, block.position));
    if (came.relearnt && stopped < block.position) span.unheard = began;
    // Read the same way further on, the count fell behind the host's (a ramp played at its stated
    // tempo until a position shows it): the host played what lay between, which went by unheard.
    if (span.reread && !came.relearnt && !span.resumed && !std::isfinite(block.passFrom) && lastUntil < block.position)
        span.unheard = lastUntil;
    // A guess since the start that began the pass further on than this reading places its start
    // never reached what lies between (what lies at the start itself is the start's to chase). One
    // the host's jump carried on began where the host told its place: nothing before it went by.
    if (came.relearnt && stopped >= block.position && guessing_ && !guessJumped_ && passBegan_ > began + tolerance_)
        span.unheard = began + tolerance_;
    if (came.relearnt && guessing_ && std::isfinite(passBegan_))
        span.guessBegan = passBegan_, span.guessChased = passChased_, span.firstRoll = block.pass == firstPass_,
        span.guessJumped = guessJumped_;
    if (came.relearnt && guessing_ && span.resumed) span.sinceLeap = leapRolled_ * block.frame, span.leapLanded = leapLanded_;
    if (span.jump) span.passed = std::min(block.passFrom, block.position);
    // A leap that another reading leads to is the host's jump, or that reading's count, which the
    // one held lagged behind: what it left unheard sounds now, late, as when that count is learnt
    // (a beat later the take-back finds it in the ledger).
    if (span.jump && block.leapFrom < block.position) span.unheard = block.leapFrom;
    if (came.goesOnFromStop) span.from = span.passed = came.owedFrom;
    offset_ = leastOffset_ = lastDrift_ = lastLeap_ = repeatedLeap_ = 0.0;
}

void PlayOn::endAt(const BlockBeats& block, const Came& came, PlaySpan& span) {
    if (span.jump) untilBefore_ = came.lastUntil, rolledBefore_ = rolled_;
    if (span.resumed) rolled_ += rolledBefore_;
    rolled_ = (std::isnan(expected_) || span.jump ? 0.0 : rolled_) + block.beats / block.frame;
    if (span.start || span.jump) passBegan_ = std::isfinite(block.passFrom) ? block.passFrom : block.position;
    if (span.jump) leapLanded_ = block.position;
    if (span.reread && std::isfinite(block.passFrom)) passBegan_ = block.passFrom;
    const double end = block.position + block.beats;
    span.until = std::max(span.from, end - ahead());
    // Only a start chases: a count read anew at a new bar line sounds what it passed over as its guess.
    if (span.start || span.jump) passChased_ = span.until;
    deferred_ = end - span.until;
    expected_ = end;
    lastBeats_ = block.beats;
}

double PlayOn::ahead() const {
    // A host whose least-ahead position is exact (or behind) tells no later position further ahead
    // than this. The tolerance caps it, so a host whose tempo slides is never learnt as more than
    // what still counts as playing on, and so does the most a note may wait, less how far the
    // next position may leap ahead again (a note that waited goes out at the next block's start,
    // late by what waited and that leap).
    // Where the pace moves, the count runs on from the last position the host told, which may lie
    // ahead of its timeline by its rounding, unseen by the positions after it (each rounded alike),
    // at a pace fitted from places rounded alike: over a span like the last, by as much again.
    const double learnt = std::max(offset_ - leastOffset_, overrun_ + (paceMoves_ ? 2.0 * rounding_ : 0.0)) + (strays_ ? frame_ : 0.0);
    return std::min({learnt, tolerance_, std::max(most_ - std::max(lastDrift_, repeatedLeap_), frame_)});
}

void PlayOn::stop() {
    PlayOn kept;
    // Every block while stopped stops again: the last one rolled is the one owed.
    kept.stoppedAt_ = std::isnan(expected_) ? stoppedAt_ : expected_;
    kept.stoppedDeferred_ = std::isnan(expected_) ? stoppedDeferred_ : deferred_;
    kept.pass_ = pass_;
    kept.hasPass_ = hasPass_;
    kept.firstPass_ = firstPass_;
    kept.before_ = before_;
    kept.untilBefore_ = untilBefore_;
    kept.rolledBefore_ = rolledBefore_;
    kept.hasBefore_ = hasBefore_;
    kept.beforeUntil_ = beforeUntil_;
    kept.lagFrom_ = lagFrom_;
    kept.reading_ = reading_;
    *this = kept;
}

}  // namespace km
