// Which stretch of the loop each block plays when a transport drives it. Hosts report their
// position rounded to a tick or a few frames off, so a block that starts close to where the last
// one ended plays on from there: no hit twice, none passed over. A block's end is as uncertain as
// its start: a hit due within that uncertainty of a block's end waits for the next block, which
// plays it at its start when it plays on and drops it when the host jumped (a host's loop range
// that ends just before a hit). A block of the same pass that starts elsewhere is the count read
// anew: what it passed over is told apart from what it goes back into (HitLedger keeps what
// sounded). Audio thread only.
#pragma once

#include <cstdint>
#include <limits>

namespace km {

struct PlaySpan {
    double from = 0.0;   // hits due in [from, until) start in this block, in the block's own beats
    double until = 0.0;
    // Hits due in [passed, from) were passed over by a count read anew: their moments went by
    // between two blocks, or since a stop further on than the count had reached (empty unless the
    // count moved on past where the last block stopped).
    double passed = 0.0;
    bool jump = false;    // a new pass of the host's: nothing of the last one is owed
    bool resumed = false; // the pass before the last jump goes on (the jump was taken back)
    bool start = false;   // the transport started (or started again), or its count began anew
    bool reread = false;  // the same pass, the count read anew: the block goes on from no other
    bool relearnt = false;  // and read another way (a reading learnt, not a drift put right)
    // Read anew another way (a reading learnt, not a drift put right) further back: hits whose
    // moments lie in [from, guessed) sounded early by the last reading's guess and are owed again
    // (empty otherwise).
    double guessed = 0.0;
    // Read anew another way further on than the last reading's count reached, or a jump another
    // reading leads to from behind: hits due in [unheard, from) that did not sound went by while
    // that count lagged behind, unheard whatever their sound (since the pass began, as this reading
    // places it; or since where the count held had got to); +inf otherwise.
    double unheard = std::numeric_limits<double>::infinity();
    // And, where that reading was a guess since the transport started (before any jump), where it
    // began the pass: what it sounded there, a start's chase, is no guess.
    double guessBegan = -std::numeric_limits<double>::infinity();
    // And where the stretch of the start's block ended: what the start chased lies before (what the
    // guess's later blocks sounded early was the guess's).
    double guessChased = -std::numeric_limits<double>::infinity();
    // And whether that guess is the first roll's: the pass the transport's first start began (a stop
    // and a start at the same place go on with it), not one a later start or jump began.
    bool firstRoll = false;
    // And the host jumped since that start, before its count was learnt: the guess ran on from where
    // the jump landed.
    bool guessJumped = false;
    // And, where this reading takes back that reading's jump (the host told its place there), the
    // beats rolled since the jump, in this block's: what that reading sounded since was a guess
    // from the host's place.
    double sinceLeap = std::numeric_limits<double>::infinity();
    // And where that jump landed, in the last reading's beats (NaN otherwise).
    double leapLanded = std::numeric_limits<double>::quiet_NaN();
    double drift = 0.0;   // how far the block's position lies past where the last one ended, playing on
};

// How a block lies on the host's transport, in beats.
struct BlockBeats {
    double position = 0.0;  // where the host says the block starts
    double beats = 0.0;     // its length
    double frame = 0.0;     // one frame
    std::uint64_t pass = 0; // the host's pass (TimeInfo::pass)
    std::uint64_t reading = 0; // and the reading of its count (TimeInfo::reading)
    // Where a new pass began, where the host's count began anew (TimeInfo::passFrom): what lies
    // between it and `position` was passed over.
    double passFrom = std::numeric_limits<double>::infinity();
    // The most of its end that may wait for the next block, in beats (a note that waits goes out
    // late by as much).
    double most = std::numeric_limits<double>::infinity();
    // A jump that may be the count read another way (TimeInfo::leapFrom): where the count held had
    // got to, or where the other count began the pass. If it was, what lies between went by unheard.
    double leapFrom = std::numeric_limits<double>::infinity();
    // How far the host's position may lie off its timeline (half the tick it rounds to).
    double rounding = 0.0;
    // The meter's beat: a count read another way inside the beat its pass began in may be wrong
    // again (in halves a fraction in quarter notes at half the tempo fits there too).
    double meterBeat = std::numeric_limits<double>::infinity();
    // Beats a frame the host went at before the block (a new speed or tempo told at its start: the
    // frames rolled before went at the last one); 0: `frame`.
    double pastFrame = 0.0;
};

class PlayOn {
public:
    // The span of `block` in a loop of `length` beats. A block of the last one's pass and reading
    // that starts within `tolerance` beats of where the last one ended (whole loops apart count as
    // none) plays on; one further off, or of another reading, reads the count anew.
    PlaySpan next(const BlockBeats& block, double length, double tolerance);
    // The transport stopped or paused: the next block starts afresh, and the host is learnt again.
    // The pass is kept: a start at the same place is no jump, and the hits that waited for the
    // block after the last one rolled go out at its start.
    void stop();
    // How far this block's position may lie ahead of the truth, in beats: how far it lies ahead of
    // the host's least-ahead position since the transport last jumped or took a new tempo (the
    // host's rounding or jitter, as the drifts from block to block add up). Once the host's
    // positions have strayed from the instrument's own count by more than a float's rounding, a
    // frame more: the position such a host jumps to (a range's start) is the beat of a sample at or
    // before it. Where the pace moves from block to block (a ramp's, run on between positions), at
    // least how far the count ran past the newest position at that pace, and the host's rounding
    // (BlockBeats::rounding) twice, of the place it ran from and of the pace: the host's block may
    // end short of where the count puts its end (a range's end). Never more than the tolerance, nor
    // than the block's `most` less the last leap ahead, or the one the host's positions took twice
    // running (but a frame).
    double ahead() const;

private:
    // How a block came after the last one, read before the block is taken as the last.
    struct Came {
        double drift = 0.0;      // how far its position lies past where the last one ended
        bool playsOn = false;    // of the same pass and reading, within the tolerance of that end
        bool relearnt = false;   // of the same pass, read another way
        bool newTempo = false;
        bool paceMoves = false;  // a tempo moving on (a ramp's block)
        double lastUntil = 0.0;  // where the last block's hits stopped
        bool goesOnFromStop = false;  // a start where the transport stopped
        double owedFrom = 0.0;        // what waited there
        bool stoppedAlike = false;    // read as the count was where the transport last stopped
    };
    // The steps of `next`: the block's pass (a jump, one taken back, a start); how it came after the
    // last block (taking it as the last); its stretch played on from the last one, or its count read
    // anew; where its stretch ends and what waits for the next.
    PlaySpan passOf(const BlockBeats& block);
    Came cameAfter(const BlockBeats& block, double length, double tolerance, PlaySpan& span);
    void playOn(const BlockBeats& block, double length, const Came& came, PlaySpan& span);
    void readAnew(const BlockBeats& block, const Came& came, PlaySpan& span);
    void endAt(const BlockBeats& block, const Came& came, PlaySpan& span);

    double expected_ = std::numeric_limits<double>::quiet_NaN();  // where the last block ended
    double deferred_ = 0.0;     // beats before that end whose hits wait for this block
    // Where the last block rolled before a stop ended, and what of it waited: owed to a start there.
    double stoppedAt_ = std::numeric_limits<double>::quiet_NaN();
    double stoppedDeferred_ = 0.0;
    double offset_ = 0.0;       // the host's position less where playing on would have put it
    double leastOffset_ = 0.0;  // since the last jump
    double lastDrift_ = 0.0;    // how far ahead the last block's position leapt, at this tempo
    double lastLeap_ = 0.0;     // and the last position that leapt (ahead; 0 behind)
    double repeatedLeap_ = 0.0; // the least of the last two such leaps
    double overrun_ = 0.0;      // how far the count ran past the newest position while its pace moved
    bool paceMoves_ = false;    // from the last block to this one, playing on
    double rounding_ = 0.0;     // the block's position's (BlockBeats::rounding)
    bool strays_ = false;       // since the transport started
    double frame_ = 0.0;        // the last block's
    double lastBeats_ = 0.0;    // the last block's length
    double tolerance_ = 0.0;
    double most_ = 0.0;
    std::uint64_t pass_ = 0;
    std::uint64_t before_ = 0;  // the pass before the last jump
    bool hasBefore_ = false;
    // Where that pass's last stretch ended: a jump taken back was its count read anew, which passed
    // over what lay between there and where the count now is.
    double beforeUntil_ = std::numeric_limits<double>::quiet_NaN();
    std::uint64_t reading_ = 0;
    double rolled_ = 0.0;  // frames rolled since the transport started or jumped, to the last block's end
    // Where the pass before the last jump stopped, and the frames it had rolled: a jump taken back
    // goes on from there.
    double untilBefore_ = 0.0;
    double rolledBefore_ = 0.0;
    double passBegan_ = std::numeric_limits<double>::quiet_NaN();  // where the reading held began the pass
    double passChased_ = std::numeric_limits<double>::quiet_NaN();  // where the stretch of the start's block ended
    bool guessing_ = false;  // since the transport started, no jump but ones before its count was learnt
    bool learnt_ = false;    // read another way since then, past the beat its pass began in
    bool guessJumped_ = false;  // and the host jumped since the start
    // And both before the last jump: a jump taken back goes on with them.
    double passBeganBefore_ = std::numeric_limits<double>::quiet_NaN();
    double passChasedBefore_ = std::numeric_limits<double>::quiet_NaN();
    bool guessingBefore_ = false, guessJumpedBefore_ = false;
    double leapRolled_ = 0.0;  // the frames a jump taken back rolled
    double leapLanded_ = std::numeric_limits<double>::quiet_NaN();  // where the last jump landed
    bool hasPass_ = false;
    std::uint64_t firstPass_ = 0;  // the pass the transport's first start began
    // A start of the pass further on than its count had reached where the host stopped: from there the
    // host played on while the count lagged, which a count read another way later passes over.
    double lagFrom_ = std::numeric_limits<double>::infinity();
};

}  // namespace km
