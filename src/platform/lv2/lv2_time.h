// The host's transport from LV2 time:Position objects. Hosts send a position when something
// changes (start, stop, a jump, a new tempo), not every block, so between two objects the
// transport runs on at its tempo.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>

#include "platform/lv2/lv2_pace.h"
#include "platform/lv2/lv2_urids.h"
#include "platform/plugin/time_info.h"

namespace platform {

// The fields of a time:Position the wrapper reads. `beat` is the musical position in beats
// (of `beatUnit`), `bar`/`barBeat` its other form; tempo is in beats per minute; `frame` is the
// host's own count of its timeline's frames.
struct Lv2Position {
    double beatsPerMinute = 0.0;
    double beat = 0.0;
    double bar = 0.0;
    double barBeat = 0.0;
    double beatsPerBar = 4.0;
    double beatUnit = 4.0;
    double speed = 0.0;
    double frame = 0.0;
    bool hasTempo = false, hasBeat = false, hasBar = false, hasBarBeat = false;
    bool hasBeatsPerBar = false, hasBeatUnit = false, hasSpeed = false, hasFrame = false;
};

// How a host counts a beat: two choices a host makes apart. The beat's fraction: by LV2's
// definition in beats of `beatUnit`; Ardour 7 counts it in quarter notes (1/1920 of a quarter a
// tick) inside the meter's beat, and in meters of halves its fraction runs on past a quarter into
// the half note. The tempo's note value: by LV2's definition the meter's note; Ardour 7 gives its
// tempo in the note value of its tempo, which it does not send (quarters, eighths, halves,
// sixteenths or wholes), and a JACK timebase master may give quarters with LV2's fraction.
enum Lv2Fraction : int { kUnitFraction, kQuarterFraction };

struct Lv2Reading {
    Lv2Fraction fraction = kUnitFraction;
    int tempoNote = 0;  // the note value the tempo counts (4: quarters); 0: the meter's note
    bool operator==(const Lv2Reading&) const = default;
};

inline constexpr Lv2Reading kBeatUnit{kUnitFraction, 0};
inline constexpr Lv2Reading kQuarterTempoQuarters{kQuarterFraction, 4};
inline constexpr Lv2Reading kQuarterTempoEighths{kQuarterFraction, 8};
inline constexpr Lv2Reading kQuarterTempoHalves{kQuarterFraction, 2};
inline constexpr Lv2Reading kQuarterTempoSixteenths{kQuarterFraction, 16};
inline constexpr Lv2Reading kQuarterTempoWholes{kQuarterFraction, 1};

// How the host that offers `features` counts, where it names itself by offering extensions of its
// own: Ardour (features in its own namespace) counts its fraction in quarter notes and, unless its
// session says otherwise, its tempo in quarter notes. Any other host: LV2's count.
Lv2Reading hostsCount(const LV2_Feature* const* features);

// Reads the fields of one time:Position object; false when the object is not one. Numbers may
// come as float, double, int or long; non-finite ones are ignored.
bool readLv2Position(const LV2_Atom_Object* object, const Lv2Urids& urids, Lv2Position& out);

// The transport after `position` arrived while the transport was `current`. Fields the
// position lacks keep their values; tempo and position are turned into quarter notes as
// `reading` counts them; the transport runs while the speed is above 0 and no more than
// kMostHostSpeed, at that speed. Where a fraction that runs on past a quarter note leaves the
// place open (meters of halves), the one nearest a running `current` is taken (`inBar`: of those
// inside the bar the position names).
TimeInfo applyLv2Position(const TimeInfo& current, const Lv2Position& position, Lv2Reading reading = kBeatUnit, bool inBar = false);

// The host's count: the transport between positions, the last one received and the frames since.
// Each position is one of three things, and one rule tells which:
// - the host's jump (a start elsewhere, a seek, a range's wrap, its bars counted anew in a new
//   meter): its frames leapt (time:frame), or, where it does not send them, no reading of its
//   count leads there. A new pass (TimeInfo::pass) begins; nothing else changes. A jump to a place
//   its bar beat leaves open is read at the one nearest the count; where a later position shows the
//   count ran ahead on the other, the pass begins anew there.
// - the host playing on: the reading held leads there from the position it is held against, at
//   the host's tempo or at the rate its positions have shown (a ramp it states by its first tempo).
// - the host playing on by a count read anew: another reading leads there where the held one does
//   not (with time:frame at once; without, only once the positions after it agree with it again,
//   two agreements no single jump can make), or where none leads, a ramp from its stated tempo
//   takes that reading's count there (without time:frame, two positions in a row along one ramp).
//   The pass goes on.
// Until a reading is learnt the meter's note is taken (LV2's), or the count of a host that names
// itself. A stop and a start at the same place is no jump, and neither is the place where the count
// began its last piece told again a piece late. The same place told again after longer than a
// host's rounding lasts, or told again whole sooner than its cadence (a range's wrap), shows no reading. Where the host's frames run on but no reading leads (its positions leap), the
// transport plays on by its own count until they agree with it again, or have agreed among
// themselves for a whole bar. Within a pass, the rate is the host's stated tempo, or the rate its
// positions show against its frames where that disagrees.
class Lv2Transport {
public:
    // `first`: the reading taken until the host's positions show one (a host that names itself
    // counts its own way: Ardour's is kQuarterTempoQuarters).
    explicit Lv2Transport(Lv2Reading first = kBeatUnit) : reading_(first), confirmedReading_(first) {}
    TimeInfo now(double sampleRate) const;
    void receive(const Lv2Position& position, double sampleRate);
    void advance(std::int64_t frames) { framesSince_ += frames, cycleFrames_ += frames; }
    // The host begins a cycle (before the positions it sends with it).
    void cycleBegins();
    Lv2Reading reading() const { return reading_; }
    // The most frames a block should run at one pace: fewer while the host's pace moves.
    int steadyFrames() const;

private:
    // A reading whose count a ramp from its stated tempo takes from the anchor (`from`, `frames`
    // before) to a position: at `pace` times that tempo's, which ran `stated` quarter notes over the span.
    struct RampLeap {
        Lv2Reading reading;
        double pace = 1.0, stated = 0.0;
        Lv2Position from;
        std::int64_t frames = 0;
    };
    // What a position turned out to be, and the transport after it.
    struct Outcome {
        TimeInfo host;           // the transport as the reading held reads the position
        bool jumped = false;     // the host's jump
        bool kept = true;        // the anchor moves here
        bool followed = true;    // the host's place is taken (else the count's own)
        bool sure = false;       // a place the count led to
        bool reread = false;     // another reading leads here
        bool tookBack = false;   // and the jump taken at the last position was none
        bool keptPlaces = false; // a jump the host may not have made: its places go on through it (or a
                                 // ramp's leap taken back), and the next position along its ramp is no jump
        bool putRight = false;   // the pass's open place read the other way: the host's jump lay here
        std::optional<RampLeap> rampLeap;  // a jump without frames that another reading's ramp reaches
    };
    // The steps of a position, in order: the frames since the last one, whether the host's frames
    // ran on, the note of its tempo through a change of the meter's note, a stop or a start here,
    // the pass it begins or goes on with, a ramp it states step by step, what is kept of it, and
    // the pace its positions show (`host`: the transport the position told, `stepQuarters`: how far
    // the host's last step took it).
    void ageBy(std::int64_t since, std::int64_t rolled, double speed);
    // What a position finds: the count it arrives at (`since`: the frames since the last position),
    // its meter, whether a place is read in it and the anchor counts that meter, whether the host's
    // frames ran on, and whether it is the place the count's last piece began, told late.
    struct Arrival {
        TimeInfo count, meter;
        std::int64_t since = 0;
        bool placed = false, sameMeter = false, framesRanOn = false, late = false;
    };
    bool toldAPieceLate(const Lv2Position& position, const Arrival& at, const TimeInfo& host, double pieceStart,
                        std::int64_t pieceFrom, double sampleRate) const;
    // A stop, a start, a place told late, a new meter, a jump of the host's frames or the host playing
    // on; false where a stop shows the host's places and map do not go on from it.
    bool whichItIs(const Lv2Position& position, const Arrival& at, double sampleRate, Outcome& out);
    // The count a quarter note off the host's place on the other line its bar beat leaves open.
    bool onOtherLine(const TimeInfo& count, Outcome& out, double sampleRate) const;
    void moveAnchor(const Lv2Position& position, bool running, const Outcome& out);
    // Read anew at a pace a ramp from the tempo stated before reaches: the last position's place read
    // the new way.
    std::optional<double> readAnewFrom(const Lv2Position& position, const Outcome& out, const Arrival& at,
                                       double sampleRate) const;

    bool framesRanOnFrom(const Lv2Position& position, const TimeInfo& count, double sampleRate) const;
    void keepTempoNote(const Lv2Position& position, const TimeInfo& count, const TimeInfo& meter, bool framesRanOn);
    // A stop here (`meter`: the position's, `placed`: a place read in it, `sameMeter`: the anchor's);
    // true where the host's places and map go on from it.
    bool stoppedHere(const Lv2Position& position, const TimeInfo& count, const TimeInfo& meter, bool placed, bool sameMeter,
                     bool framesRanOn, double sampleRate, Outcome& out);
    void startedHere(const Lv2Position& position, double sampleRate, Outcome& out) const;
    // Where the host jumped to: of the places a fraction run on leaves open, the one at `near` (where the
    // count or the host's frames put it), within a host's tolerance; else the one nearest it inside the
    // bar the host names (a fraction run on over a bar line is read only where a count leads there).
    void placeJump(const Lv2Position& position, double near, double sampleRate, Outcome& out) const;
    void movePass(const Lv2Position& position, const Lv2Reading& readBefore, double sampleRate, Outcome& out);
    void watchStatedSteps(const Lv2Position& position, const TimeInfo& count, const Outcome& out, std::int64_t since,
                          double sampleRate);
    void remember(const Lv2Position& position, const TimeInfo& count, Outcome& out, bool late, std::int64_t since);
    // Read anew, the pace the host went from its last position to this one at, where that pace
    // began and the pace before it (TimeInfo::pastPace, pastPaceFrom, earlierPace).
    void pastPaceOf(Outcome& out, std::int64_t since, double sampleRate) const;
    void followPace(const Lv2Position& position, const TimeInfo& count, const TimeInfo& host, bool followed, bool goesOn,
                    std::optional<double> before, std::int64_t since, double stepQuarters, double sampleRate);
    // A position held against the anchor, in the meter it counts: a leap without frames taken back,
    // the held reading still leading (from the anchor's place, or from the other place its bar beat
    // may mean), or another (read anew where the frames put it, a seek that
    // fits, the reading a ramp takes there), else the host played on or jumped.
    struct Leading;
    Outcome playedOn(const Lv2Position& position, const TimeInfo& count, bool framesRanOn, double sampleRate);
    bool tookBackLeap(Leading& lead, Outcome& out, std::uint32_t& untold);
    void heldLeads(Leading& lead, Outcome& out);
    // Where the reading that differs from the held one in its fraction alone puts `position` (in
    // `count`'s meter), where that lies within a block of `held` (the held reading's place).
    std::optional<double> twinNear(const Lv2Position& position, const TimeInfo& count, double held, double sampleRate) const;
    bool otherLineLeads(Leading& lead, Outcome& out);
    // How far the host moved since its last position, in quarter notes its stated tempo moves (`stated`),
    // that as a share of it (`pace`), and whether a ramp from that tempo reaches that pace.
    struct PaceSince {
        double stated = 0.0, pace = 0.0;
        bool ramps = false;
    };
    PaceSince paceSinceLast(const Outcome& out, double sampleRate) const;
    // Another reading leads here (`leading`: the others from the likeliest that does on): read there at once, or (its twin, on the line a quarter note back)
    // the reading at twice the pace that leads to the host's line; a seek that fits, awaited; the
    // reading a ramp takes there; else the host played on or jumped.
    void otherLeads(Leading& lead, bool framesRanOn, bool sameTempo, Outcome& out);
    void readOtherThere(const Leading& lead, Lv2Reading other, Outcome& out);
    void twinOnItsLine(Leading& lead, std::span<const Lv2Reading> leading, Outcome& out);
    void awaitSeekThatFits(Leading& lead, std::span<const Lv2Reading> leading, Outcome& out);
    // Where the latest of `leading` that leads here began the pass, where each began it behind where
    // the held reading's guess did, by no more than a beat of the meter; none otherwise.
    std::optional<double> beganBehindGuess(Leading& lead, std::span<const Lv2Reading> leading) const;
    void noReadingLeads(const Leading& lead, bool sameTempo, const PaceSince& since, Outcome& out);
    // A position with nothing to hold it against (no anchor, no place) or in another meter than the
    // anchor's (`since`: the frames since the last position).
    Outcome intoMeter(const Lv2Position& position, const TimeInfo& count, bool placed, bool framesRanOn, std::int64_t since,
                      double sampleRate);
    // Its steps: the change held against the count (where the count crossed the new bar line), and
    // which reading the host counts the new meter by (how far past the line it lies).
    struct MeterChange;
    MeterChange meterChange(const Lv2Position& position, const TimeInfo& count, bool placed, bool framesRanOn, std::int64_t since,
                            double sampleRate) const;
    double readingIntoMeter(const MeterChange& change, bool playedOn, bool framesRanOn, Outcome& out);
    // Of the readings other than the one held, the one whose count from the anchor a ramp from its
    // stated tempo takes to `position` at the pace nearest that tempo, if a ramp reaches it.
    std::optional<RampLeap> rampsBy(const Lv2Position& position, const TimeInfo& count, double sampleRate) const;
    // Whether the last position was a jump without frames that `leap`'s reading also reached by a ramp,
    // and this one goes on along that ramp at the same stated tempo.
    bool alongRampLeap(const RampLeap& leap, const Leading& lead, bool sameTempo) const;
    // Read by the reading such a ramp takes there (without frames, the jump at the last position taken back).
    void rampTakesItThere(const Leading& lead, const RampLeap& paced, bool framesRanOn, Outcome& out);
    // Where a stop whose frames ran on from the last position lies, where it shows the count read
    // another way (the reading held, then, is that one).
    std::optional<double> stopShowsCount(const Lv2Position& position, const TimeInfo& count, double sampleRate);
    // Keeps the places the host's positions show while it plays on at one stated tempo (`goesOn`: its
    // timeline went on from the last position; `before`: a count read anew, the last position's place
    // read the new way), and plays at the pace they show where that tempo disagrees. True where the
    // places kept begin anew (the host's map a new run).
    bool watchRate(const Lv2Position& position, const TimeInfo& count, bool goesOn, std::optional<double> before, std::int64_t frames,
                   double sampleRate);
    // Its steps: the places kept before a count read anew, read the new way (how many); the tick the
    // host rounds to and the spans it asks for (the other fraction's place here, if any); how far off
    // the places may lie before they show another pace (`off`: a few times their noise, `shows`: as
    // far as this place shows, `offOrTwin`: with the other fraction's doubt); and the pace they show
    // beyond that.
    struct StrayBounds {
        double off = 0.0, shows = 0.0, offOrTwin = 0.0;
        double doubt = 0.0;     // how far the other fraction would put this place
        double rounding = 0.0;  // the tick the host rounds to, where its places have shown one
        double twinBy = 0.0;    // where the other fraction puts it, less where this one does
    };
    int readPlacesAnew(const Lv2Position& position, bool sameMeter, double before, std::int64_t frames, double sampleRate);
    std::optional<double> learnTick(const Lv2Position& position, bool newReading, double perFrame, double sampleRate);
    StrayBounds strayBounds(const TimeInfo& count, bool same, std::optional<double> twin, std::int64_t frames, double perFrame) const;
    void followStray(const TimeInfo& count, bool same, const StrayBounds& bounds, std::int64_t frames, double perFrame,
                     double sampleRate);
    // Whether a position off the stated tempo's count by `since` since the last one, and by `overAll`
    // since the oldest place kept, may be a ramp's offset rather than the host's rounding and jitter.
    bool rampsFrom(double since, double overAll) const;
    // The pace here and how it moves, from the places kept since `from` (`perFrame` the stated
    // tempo's pace); how far off one lay where the host's rounding turned over.
    // The tempo the host stated since the anchor, over the frames it stated each (its own where it
    // stated one, or none yet).
    double anchorBeatsPerMinute() const;
    double fitPace(int from, double perFrame, double noise, double& pace, double& change) const;
    // Keeps where the host's positions lay as it played on, and where an earlier run of its timeline
    // holds this place (a range looped inside a ramp), plays at the pace they showed here then
    // (`tempo` where that was its stated tempo, `stated` times its speed).
    void markMap(bool running, bool newRun, bool wentOn, double stated);
    void paceFromMap(int from, double tempo, double stated, double sampleRate);
    // Whether `reading`'s count from `start` (`clock` its `statedClock_`) led to `position` at about the pace
    // the two places show: readings whose tempi part by a factor of two lead alike over a span too
    // short for a host's rounding to tell them apart.
    bool pacedSince(const Lv2Position& position, Lv2Reading reading, const std::optional<Lv2Position>& start, double clock,
                    double sampleRate) const;
    // Where `reading`'s count from `start` (`clock` its `statedClock_`) at the tempi and speeds told since puts the
    // host now: `from` plus `led` quarter notes; false where it tells none (no tempo, another meter).
    bool ledSince(const Lv2Position& position, Lv2Reading reading, const std::optional<Lv2Position>& start, double clock,
                  double sampleRate, double& from, double& led) const;
    // The transport `position` tells as the reading now held reads it, a count read anew.
    TimeInfo readAnew(const Lv2Position& position, const TimeInfo& count, const std::optional<Lv2Position>& start,
                      double clock, double sampleRate) const;
    // The reading that differs from the held one in its fraction only, where the host's places have
    // shown it to be the host's; `span` the quarter notes since the anchor (or, where they part
    // further there, since the pass began at its stated tempo), `ramp` the share of that tempo the
    // host's positions have shown it moves at.
    std::optional<Lv2Reading> twinFits(const Lv2Position& position, double span, double ramp, int numerator, int denominator,
                                       double sampleRate);
    // The tick the host rounds its places to, as they have shown it (Ardour's until they show one).
    double hostTick() const;
    // Whether a place lies in the bar the host names, in a meter of `denominator`, as the held reading
    // counts: with the tempo in the meter's note, a fraction runs on inside its bar only. Ardour with
    // its tempo in quarter notes puts the bar lines of halves on odd quarter notes, its fraction run
    // on over them.
    bool inBarNamed(int denominator) const;
    // How far two of its places may lie apart from where a span between them puts them: its
    // rounding at both ends, and a float's.
    double spanRounding() const;
    // The tick its places lie on as the held reading reads them: a fraction read in the wrong note
    // stretches the host's rounding with it, and the pace they show is no closer than that.
    double heldTick() const;
    double tickOf(std::int64_t grid) const;
    // The newest place kept far enough back to measure the pace since (-1: none).
    int newestSpan() const;

    // The count `since` frames after the last position (`stepDue`: as though the host's step due at
    // this cycle came, a ramp it states as it goes run on).
    TimeInfo countAfter(std::int64_t since, double sampleRate, bool stepDue = false) const;
    // The frames of the host's last piece: its last cycle, or this one up to a position inside it
    // (the plug-in may play a piece in parts).
    std::int64_t lastPiece() const { return cycleFrames_ > 0 ? cycleFrames_ : lastCycleFrames_; }

    TimeInfo base_;
    std::int64_t framesSince_ = 0;
    std::int64_t cycleFrames_ = 0, lastCycleFrames_ = 0;  // the frames of this cycle so far, and of the one before
    bool toldLate_ = false;       // the last position was the one before told late
    Lv2Reading reading_ = kBeatUnit;
    std::uint64_t pass_ = 0;
    std::uint64_t readings_ = 0;  // how many times the count was read anew
    Lv2Position anchor_;             // a running position the later ones are held against
    std::int64_t anchorFrames_ = 0;  // the frames since it
    double anchorBeats_ = 0.0;       // and the host's stated beats over them, each stretch at the tempo it stated there
    double anchorPlace_ = 0.0;       // its place as the reading held took it
    bool anchorSure_ = false;        // a place the count led to (not a start's or a jump's guess)
    bool hasAnchor_ = false;
    // Without frames: the readings (a bit each) that led to `pending_`'s position once, where the
    // held one did not, and the frames since it.
    std::uint32_t candidates_ = 0;
    Lv2Position pending_;
    // Where each of them put it: of the places a bar beat run on may mean, those it led to (the next
    // position must lead on from one of these, not from a place it did not reach).
    struct PlacesLed {
        std::array<double, 4> at{};
        int count = 0;
    };
    std::array<PlacesLed, 32> pendingPlaces_{};
    std::int64_t pendingFrames_ = 0;
    // The last position was a jump taken with the places kept (see `playedOn`), at this pace from
    // the one before (times the stated tempo's).
    bool leapKept_ = false;
    bool passBegan_ = false;  // the last position was a start elsewhere or a jump: the host's pass began there
    double leapPace_ = 1.0;
    double leapStated_ = 0.0;  // and the quarter notes its stated tempo ran over that span
    std::optional<RampLeap> rampLeap_;  // the last position was a jump without frames another reading's ramp reached
    std::optional<RampLeap> rampTaken_;  // this position took such a jump back: where it leapt from lies on the ramp too
    std::optional<Lv2Position> told_;  // the last position
    std::optional<Lv2Position> toldBefore_;  // and the one before it
    std::optional<double> lastFrame_;  // the last position's time:frame
    double lastBeatsPerMinute_ = 0.0;  // and its tempo, as sent
    double statedTempo_ = 0.0;         // and as the reading held read it (the count's pace may differ)
    bool ownCount_ = false;            // playing on by the transport's own count
    bool confirmed_ = false;           // the reading held has agreed over a span that tells readings apart
    // and over one that tells it from the other fraction at another pace (inside one beat of the meter
    // that reads every place and pace alike at twice or half the scale)
    bool scaleShown_ = false;
    // How far the reading with the other fraction parted from the held one at the positions weighed
    // since the reading was taken, and the share of that the held one's misfits followed (a plane
    // through them over the parting and the span weighed, least squares; see `twinFits`): a host whose
    // clock drifts off its stated tempo lays each misfit off by as much more as its span is long,
    // whether or not its pace has shown yet, and the span's share takes that up. Partings both ways:
    // a pace off the stated tempo moves the misfits one way only. Or partings one way (a host that
    // tells its place only just past its beats): where the held reading lies off by more than the
    // host's rounding at every such position and the other within it, and the other within it
    // wherever they do not part, or, where no place has fallen on a line, where no steady pace off the
    // stated tempo (a clock's drift) lays the held one's misfits along their spans within that rounding.
    struct TwinLine {
        double pp = 0.0, pm = 0.0, ps = 0.0, ss = 0.0, sm = 0.0, least = 0.0, most = 0.0;
        // The paces off the stated tempo (quarter notes a quarter note) that lay each held misfit within
        // the host's rounding: none where the least passes the most.
        double driftLeast = -std::numeric_limits<double>::infinity(), driftMost = std::numeric_limits<double>::infinity();
        // Where they part: the held reading's least misfit, the other's most; where they do not, the most.
        double heldLeast = std::numeric_limits<double>::infinity(), twinMost = 0.0, unpartedMost = 0.0;
        int parted = 0, unparted = 0;
        bool bothWays() const { return least < 0.0 && most > 0.0; }
        // The parting's share; the parting's alone where the spans tell nothing apart from it.
        double follows() const
        {
            const double apart = pp * ss - ps * ps;
            if (apart > 1e-9 * pp * ss)
                return (pm * ss - ps * sm) / apart;
            return pp > 0.0 ? pm / pp : 0.0;
        }
        void addUnparted(double misfit) { ++unparted, unpartedMost = std::max(unpartedMost, std::fabs(misfit)); }
        // `span`: the quarter notes at the stated tempo the misfit was weighed over; `rounding`: how far
        // the host's rounding at both ends moves it.
        void addParted(double parting, double misfit, double span, double rounding)
        {
            if (span > 0.0)
                driftLeast = std::max(driftLeast, (misfit - rounding) / span), driftMost = std::min(driftMost, (misfit + rounding) / span);
            pp += parting * parting, pm += parting * misfit;
            ps += parting * span, ss += span * span, sm += span * misfit;
            least = std::min(least, parting), most = std::max(most, parting);
            ++parted, heldLeast = std::min(heldLeast, std::fabs(misfit)), twinMost = std::max(twinMost, std::fabs(misfit - parting));
        }
        // `rounding`: how far the host's rounding at both ends moves a misfit.
        bool oneWayShows(double positions, double rounding) const
        {
            const bool noDrift = unparted > 0 ? unpartedMost <= rounding : driftLeast > driftMost;
            return parted >= positions && heldLeast > rounding && twinMost <= rounding && noDrift;
        }
    };
    TwinLine twins_;
    Lv2Reading confirmedReading_;
    double stoppedAt_ = 0.0;           // the host's place where it stopped
    // The position that began the host's pass: a count read another way places it anew.
    std::optional<Lv2Position> passStart_;
    double passStartClock_ = 0.0;  // `statedClock_` there
    // The pass, and its start, before the last jump: a jump taken back goes on with them.
    std::uint64_t passBeforeLeap_ = 0;
    std::optional<Lv2Position> passStartBeforeLeap_;
    double passStartClockBeforeLeap_ = 0.0;
    // The place the pass began at was left open by its bar beat (a fraction run on: Ardour's
    // halves), and the count took the one nearest: another, a quarter note off, may be the host's.
    bool passOpen_ = false;
    // The open place such a pass began at, where the count was put right, and how far back of the
    // place it took the host's lay: a jump there again (a range's wrap) is read so at once.
    std::optional<Lv2Position> openMeant_;
    double openBack_ = 0.0;
    std::optional<double> stoppedFrame_;  // and its frame there
    bool hasStopped_ = false;
    // The host's rate: recent places its positions showed while it played on at one stated tempo,
    // with the frames since each, newest last.
    struct Place {
        std::int64_t framesAgo = 0;
        double quarters = 0.0;
        bool stated = false;  // the host began to state its tempo here as it played on
        double twinBy = 0.0;  // where the other fraction would put it, less its place (see `twinNear`)
        Lv2Position told;     // the position that told it (none for a place read from another)
        bool hasTold = false;
    };
    std::array<Place, kMostPaceSpans> places_{};
    int placeCount_ = 0;
    Lv2Position watched_;        // the last position watched, for its stated tempo
    double watchedTempo_ = 0.0;  // its stated tempo, in quarter notes
    double watchedSpeed_ = 1.0;
    int watchedNumerator_ = 0, watchedDenominator_ = 0;  // its meter
    // How far the host's positions lie off a count that plays on right (its rounding, its jitter), in
    // quarter notes, as its first positions and the places kept have shown it.
    static constexpr int kNoiseSamples = 8;
    double noise_ = 0.0;
    // What of that lay moved from span to span beyond the tick it rounds to (its jitter), in frames,
    // and the pace it lay off at (quarter notes a frame).
    double jitter_ = 0.0, jitterPace_ = 0.0;
    std::optional<double> lastLay_;  // the last such lay, in frames, the host's place less the count's
    int noiseSamples_ = 0;
    std::int64_t rateSpan_ = 1024;  // the frames between the places kept, as that noise asks (the least)
    int onTicks_ = 0;               // the places in a row on Ardour's tick
    std::int64_t tickGrid_ = 0;     // the most of those ticks each of those places is a whole number of
    std::int64_t heldGrid_ = 0;     // the same, of those places as held only (not the other fraction's)
    double bend_ = 0.0;          // how the pace moves on since the last position: quarter notes a frame, a frame
    std::int64_t bendFrom_ = 0;  // the frames since the last position where it begins to move (a ramp yet to begin)
    double statedBend_ = 0.0;    // as a ramp the host states as it goes shows it
    std::int64_t bendReach_ = 0;  // the frames since the last position the bend reaches
    std::int64_t lastSince_ = 0;  // the frames between the last two positions
    std::uint64_t cycle_ = 0, toldCycle_ = 0;  // the cycles the host began, and where it last told its position
    std::uint64_t lastCycles_ = 0;  // the cycles between the last two positions
    std::uint64_t rollCycles_ = 0;  // and between the last two it told as it rolled on, stating the same (0: none)
    std::uint64_t rollAt_ = 0;      // the cycle of the last it told at that cadence
    // Whether this cycle is one the host's cadence tells at.
    bool onCadence() const;
    std::uint64_t stepCycles_ = 0;  // the cycles between the steps of a ramp stated as it goes (0: none)
    std::uint64_t stepMissedAt_ = 0;  // the cycle the next of them was due at, none told before it began (0: none)
    double lastStep_ = 0.0;      // how the stated tempo moved a frame, from the position before
    double lastStatedTempo_ = 0.0;
    Lv2Reading watchedReading_;
    // The host's map as its positions showed it, a ring whose newest is at `mapNewest_`: the points
    // of one run lie on its timeline with no jump between them.
    struct MapPoint {
        std::int64_t clock = 0;  // the frames the transport had run
        double quarters = 0.0;
        double stated = 0.0;  // the tempo stated there times the speed
        std::uint64_t run = 0;
        bool wentOn = false;  // its run's first, where the host went on from the run before at a new stated tempo or speed
    };
    std::array<MapPoint, 256> map_{};
    MapPoint lastMapped_;  // the newest place the host's running positions showed
    // The map's k-th newest point; how the pace moved across the span that ends at the (k-1)-th; and
    // where a run's spans put `quarters`, in the frames the transport had run.
    struct MapBend;
    const MapPoint& mapAt(int k) const;
    MapBend bendOf(int k, bool onInto, double sampleRate) const;
    bool mapFrameOf(std::uint64_t run, double quarters, double sampleRate, double& frame) const;
    // What the host's rounding and jitter at both ends of a span leave open, in quarter notes (`ticked`:
    // at least a tick, the rounding of a host not shown to round to none).
    double mapSpread(double pace, bool ticked = true) const;
    int mapCount_ = 0, mapNewest_ = -1;
    // The places the host's running positions told, kept far closer together than the map's points:
    // a ramp that began or ended inside a span of the map moved its frames between two places more
    // than the span's bend can tell.
    struct MapPlace {
        std::int64_t clock = 0;
        double quarters = 0.0;
        std::uint64_t run = 0;
    };
    std::array<MapPlace, 512> mapPlaces_{};
    int mapPlaceCount_ = 0, mapPlaceNewest_ = -1;
    const MapPlace& mapPlaceAt(int k) const;
    std::int64_t clock_ = 0;
    // The frames the host's timeline rolled, each at the speed and the tempo (as sent) it told for
    // them: a pass's speed and tempo may change as it goes (a ramp it states step by step).
    double statedClock_ = 0.0;
    std::uint64_t run_ = 0;
};

}  // namespace platform
