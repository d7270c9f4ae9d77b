#include "platform/lv2/lv2_time.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <numeric>
#include <cstdlib>
#include <cstring>

#include <lv2/atom/util.h>
#include <lv2/time/time.h>

#include "platform/lv2/lv2_pace.h"

namespace platform {

namespace {

bool numberOf(const LV2_Atom* atom, const Lv2Urids& urids, double& out)
{
    if (atom == nullptr)
        return false;
    double value = 0.0;
    if (atom->type == urids.atomFloat && atom->size >= sizeof(float))
        value = reinterpret_cast<const LV2_Atom_Float*>(atom)->body;
    else if (atom->type == urids.atomDouble && atom->size >= sizeof(double))
        value = reinterpret_cast<const LV2_Atom_Double*>(atom)->body;
    else if (atom->type == urids.atomInt && atom->size >= sizeof(std::int32_t))
        value = reinterpret_cast<const LV2_Atom_Int*>(atom)->body;
    else if (atom->type == urids.atomLong && atom->size >= sizeof(std::int64_t))
        value = double(reinterpret_cast<const LV2_Atom_Long*>(atom)->body);
    else
        return false;
    if (!std::isfinite(value))
        return false;
    out = value;
    return true;
}

}  // namespace

Lv2Reading hostsCount(const LV2_Feature* const* features)
{
    static constexpr char kArdours[] = "http://ardour.org/lv2/";
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i)
        if (features[i]->URI != nullptr && std::strncmp(features[i]->URI, kArdours, sizeof kArdours - 1) == 0)
            return kQuarterTempoQuarters;
    return kBeatUnit;
}

bool readLv2Position(const LV2_Atom_Object* object, const Lv2Urids& urids, Lv2Position& out)
{
    if (object == nullptr || object->body.otype != urids.timePosition)
        return false;
    out = Lv2Position{};
    LV2_ATOM_OBJECT_FOREACH(object, prop)
    {
        double value = 0.0;
        if (!numberOf(&prop->value, urids, value))
            continue;
        if (prop->key == urids.timeBeatsPerMinute)
            out.beatsPerMinute = value, out.hasTempo = true;
        else if (prop->key == urids.timeBeat)
            out.beat = value, out.hasBeat = true;
        else if (prop->key == urids.timeBar)
            out.bar = value, out.hasBar = true;
        else if (prop->key == urids.timeBarBeat)
            out.barBeat = value, out.hasBarBeat = true;
        else if (prop->key == urids.timeBeatsPerBar)
            out.beatsPerBar = value, out.hasBeatsPerBar = true;
        else if (prop->key == urids.timeBeatUnit)
            out.beatUnit = value, out.hasBeatUnit = true;
        else if (prop->key == urids.timeSpeed)
            out.speed = value, out.hasSpeed = true;
        else if (prop->key == urids.timeFrame)
            out.frame = value, out.hasFrame = true;
    }
    return true;
}

namespace {

// Every reading, LV2's first. Where two read a meter alike, the one that keeps more of the
// reading held is tried first (see `readingsFrom`).
constexpr int kTempoNotes[] = {0, 4, 8, 2, 16, 1};
constexpr int kReadings = 2 * int(std::size(kTempoNotes));
// A host's positions agree with the frames between them within its rounding (a tick either way)
// or jitter (a few frames); readings that differ do so by a beat's leap or a factor of two.
constexpr double kAgreeQuarters = 1.0 / 96.0;
constexpr double kAgreeFrames = 32.0;
// Ardour rounds its fraction to the nearest 1/1920 quarter note; other hosts to a whole number of
// such ticks, 960 a quarter note at the coarsest (places on beat lines lie on every tick).
constexpr double kQuarterTick = 1.0 / 1920.0;
constexpr std::int64_t kMostTicks = 2;
// Past this many ticks a place tells no tick (a double's whole numbers end there, and a count of
// them would overflow): an absurd place from the host is on none.
constexpr double kWholeTicks = 9007199254740992.0;
// A place on a tick: a float's rounding off it.
bool onATick(double ticks)
{
    return std::fabs(ticks) < kWholeTicks && std::fabs(ticks - std::round(ticks)) < 0.01;
}

// The readings in the order they are tried when `held` no longer leads: first the other fraction
// (a fraction that runs on past a quarter note looks like a faster tempo between two beats), then
// the tempo in quarters or the meter's note, the way hosts count (Ardour's fraction first: inside
// one beat of eighths a fraction read wrongly looks like a tempo twice or half as fast, and a host
// whose tempo is not in the meter's note is taken to count as Ardour does until a position past a
// beat shows otherwise), then the rarer tempo notes, the likelier first (eighths, halves,
// sixteenths, wholes), each with either fraction: inside a beat of halves a fraction in quarter notes
// at half the tempo fits a fraction in beats, so a tempo in eighths is tried before one in sixteenths.
std::array<Lv2Reading, kReadings> readingsFrom(Lv2Reading held)
{
    std::array<Lv2Reading, kReadings> out;
    int n = 0;
    const auto add = [&](Lv2Reading reading) {
        if (std::find(out.begin(), out.begin() + n, reading) == out.begin() + n)
            out[std::size_t(n++)] = reading;
    };
    add(held);
    add({held.fraction == kUnitFraction ? kQuarterFraction : kUnitFraction, held.tempoNote});
    for (const int note : {4, 0, 8, 2, 16, 1})
        for (const Lv2Fraction fraction : {kQuarterFraction, kUnitFraction})
            add({fraction, note});
    return out;
}

// The meter after `position`, from `current`'s.
void meterOf(const Lv2Position& position, int& numerator, int& denominator)
{
    if (position.hasBeatsPerBar && position.beatsPerBar >= 1.0 && position.beatsPerBar <= 1000.0)
        numerator = int(std::lround(position.beatsPerBar));
    if (position.hasBeatUnit && position.beatUnit >= 1.0 && position.beatUnit <= 256.0)
        denominator = int(std::lround(position.beatUnit));
}

// Where `position` lies in quarter notes as `reading` counts it, in a meter of `numerator` beats
// of `denominator`; false when it tells no place (or one the reading cannot send). A quarter-note
// fraction in a beat longer than a quarter runs on past the next whole beat: of the places it may
// mean, the one nearest `near` (when it is a number); `inBar`: of those inside the bar the host names.
bool quartersOf(const Lv2Position& position, int numerator, int denominator, Lv2Reading reading, double near, double& out,
                bool inBar = false)
{
    const double unit = 4.0 / double(denominator);
    double beats = 0.0;
    if (position.hasBeat)
        beats = position.beat;
    else if (position.hasBar)
        beats = position.bar * double(numerator) + (position.hasBarBeat ? position.barBeat : 0.0);
    else
        return false;
    // A beat count (time:beat) is LV2's, in beats of the meter's note, whoever sends it: a fraction in
    // quarter notes is the bar beat's of a host that counts as Ardour does, which sends none.
    if (reading.fraction == kUnitFraction || position.hasBeat) {
        out = beats * unit;
        return true;
    }
    // Whole beats of the meter, and the fraction in quarter notes: at most a beat's worth.
    const double whole = std::floor(beats), fraction = beats - whole;
    if (unit < 1.0 && fraction >= unit + kQuarterTick / 2.0)
        return false;
    // Each whole beat the fraction ran on into moves the reading on by a beat less a quarter. A bar
    // beat past the bar's last beat can only have run on.
    const double ranOn = !position.hasBeat && position.hasBarBeat
                             ? std::max(0.0, std::floor(position.barBeat) - double(numerator - 1))
                             : 0.0;
    if (ranOn >= unit)
        return false;
    out = whole * unit + fraction - ranOn * (unit - 1.0);
    const double mostRanOn = inBar && !position.hasBeat ? std::floor(position.hasBarBeat ? position.barBeat : 0.0) : whole;
    if (unit > 1.0 && std::isfinite(near))
        for (double k = ranOn + 1.0; k < unit && k <= mostRanOn; k += 1.0)
            if (const double other = whole * unit + fraction - k * (unit - 1.0); std::fabs(other - near) < std::fabs(out - near))
                out = other;
    return true;
}

// The note a reading counts its tempo in, in a meter of `denominator`.
int tempoNoteOf(Lv2Reading reading, int denominator)
{
    return reading.tempoNote == 0 ? denominator : reading.tempoNote;
}

double tempoOf(double beatsPerMinute, int denominator, Lv2Reading reading)
{
    return beatsPerMinute * 4.0 / double(tempoNoteOf(reading, denominator));
}

int indexOf(Lv2Reading reading)
{
    const int note = int(std::find(std::begin(kTempoNotes), std::end(kTempoNotes), reading.tempoNote) - std::begin(kTempoNotes));
    return int(reading.fraction) * int(std::size(kTempoNotes)) + note;
}

std::uint32_t bitOf(Lv2Reading reading)
{
    return std::uint32_t(1) << indexOf(reading);
}

bool runs(double speed)
{
    return speed > 0.0 && speed <= kMostHostSpeed;  // faster than any host plays is no transport
}

// Whether two positions tell the same meter.
bool meterAlike(const Lv2Position& a, const Lv2Position& b)
{
    return a.hasBeatsPerBar == b.hasBeatsPerBar && a.beatsPerBar == b.beatsPerBar && a.hasBeatUnit == b.hasBeatUnit &&
           a.beatUnit == b.beatUnit;
}

// Whether two positions tell the same place in the same meter. A host that tells the same place
// again after longer than its rounding lasts went back there (a range's wrap): whatever count seems
// to lead there does so by a coincidence of the range's length, and shows nothing of how the host
// counts.
bool samePlace(const Lv2Position& a, const Lv2Position& b)
{
    return a.hasBeat == b.hasBeat && a.hasBar == b.hasBar && a.hasBarBeat == b.hasBarBeat &&
           (!a.hasBeat || a.beat == b.beat) && (!a.hasBar || a.bar == b.bar) && (!a.hasBarBeat || a.barBeat == b.barBeat) &&
           meterAlike(a, b);
}

// Whether two positions tell the same tempo and speed.
bool statesAlike(const Lv2Position& a, const Lv2Position& b)
{
    return a.hasTempo == b.hasTempo && a.beatsPerMinute == b.beatsPerMinute && a.hasSpeed == b.hasSpeed && a.speed == b.speed;
}

// How far past the line of its beat `p` lies, in quarter notes as `reading` counts a meter of beats of
// `denominator`: none where it lies within `tolerance` before the next line (the host's jitter).
double intoBeat(const Lv2Position& p, int denominator, Lv2Reading reading, double tolerance)
{
    // A fraction in quarter notes counts a beat shorter than a quarter in them, a longer one a quarter at a time.
    const double unit = 4.0 / double(denominator), beats = p.hasBeat ? p.beat : p.barBeat;
    const bool inBeats = reading.fraction == kUnitFraction || p.hasBeat;  // a beat count is in beats (see `quartersOf`)
    const double into = (beats - std::floor(beats)) * (inBeats ? unit : 1.0), line = inBeats ? unit : std::min(unit, 1.0);
    return line - into < tolerance ? 0.0 : into;
}

// The line of the bar `p` names, as `reading` counts a meter of `numerator` beats of `denominator`.
bool barLineOf(const Lv2Position& p, int numerator, int denominator, Lv2Reading reading, double& line)
{
    Lv2Position bar = p;
    bar.hasBeat = false, bar.barBeat = 0.0;
    bar.bar = p.hasBar ? p.bar : std::floor(p.beat / double(numerator));
    bar.hasBar = true;
    return quartersOf(bar, numerator, denominator, reading, std::nan(""), line);
}

}  // namespace

TimeInfo applyLv2Position(const TimeInfo& current, const Lv2Position& position, Lv2Reading reading, bool inBar)
{
    TimeInfo info = current;
    meterOf(position, info.numerator, info.denominator);
    if (position.hasTempo && position.beatsPerMinute > 0.0)
        info.tempo = tempoOf(position.beatsPerMinute, info.denominator, reading);
    const double near = current.transportRunning ? current.ppqPosition : std::nan("");
    quartersOf(position, info.numerator, info.denominator, reading, near, info.ppqPosition, inBar);
    if (position.hasSpeed) {
        info.transportRunning = runs(position.speed);
        info.speed = info.transportRunning ? position.speed : 1.0;
    }
    return info;
}

namespace {

// The quarter notes within which a position is where a count puts it: the host's rounding (a
// tick either way) and jitter (a few frames), at `info`'s pace.
double toleranceOf(const TimeInfo& info, double sampleRate)
{
    return std::max(kAgreeQuarters, kAgreeFrames * info.tempo * info.speed / 60.0 / sampleRate);
}

// A host's frames ran on by this much of a frame more or less than its speed times the frames
// since (a speed other than 1 moves them by fractions).
constexpr double kFramesRanOn = 1.5;
// The frames a host's place may stray either way where its places have not shown how far yet.
constexpr double kStrayFrames = 3.0;
// Stated tempi this close, in quarter notes, are one: a tempo in halves or eighths is a float's
// rounding off the same tempo in quarters.
constexpr double kSameStatedTempo = 1e-9;
// The frames over which the host's pace is measured: long enough that its rounding and jitter, as
// its positions have shown them, say little (this many times as long as they move a place), short
// enough that a ramp's pace has hardly moved (a steep one's by a percent a block of a thousand).
constexpr double kRateSpanPerNoise = 512.0;
constexpr std::int64_t kLeastRateSpanFrames = 1024, kMostRateSpanFrames = 4096;
// The frames between the places kept of the host's map: long enough that its rounding and jitter
// tell a ramp's pace from its stated tempo over them.
constexpr std::int64_t kMapSpanFrames = 4 * kMostRateSpanFrames;
// The frames between the places the host told kept alongside the map: short enough that a ramp's
// pace hardly bends across them.
constexpr std::int64_t kMapPlaceFrames = kMostRateSpanFrames / 2;
// A block's frames at one pace while a ramp moves it: its pace moves by a fraction of a frame's worth.
constexpr int kBendFrames = 256;
// Two readings that differ in their fraction alone show which is the host's at positions where they
// part by more than a host's rounding moves a place (a tick and a half of Ardour's), and where one
// of them puts the place within a few ticks of where the frames do; at this many such positions at
// least, parting both ways (or one way, see `TwinLine`).
constexpr double kFractionParting = 1.5 * kQuarterTick, kFractionFit = 4.0 * kQuarterTick;
constexpr double kFractionPositions = 2.0;
// How closely the held reading's misfits must follow the parting (1: wholly, 0: not at all) to
// take the other: more than half, with a margin for the host's rounding.
constexpr double kFractionFollows = 0.6;
// The span over which a reading that keeps agreeing is taken as the host's: readings that differ
// do so by twice the tolerance over it.
constexpr double kConfirmQuarters = 2.5 * kAgreeQuarters;

// Whether a span at `pace` (a share of its stated tempo's, `stated` quarter notes) goes on along the
// ramp a leap at `leapPace` over `leapStated` began: on from the leap's pace the way the leap's moved
// from the stated tempo, by at most as much again as this span is long against the leap's, in time or
// in the host's place (a ramp that began where the leap's span did, its tempo a line in either: twice
// as much over spans alike); `slack` the host's rounding, as a share of `stated`.
bool goesOnAlongRamp(double leapPace, double leapStated, double pace, double stated, double slack)
{
    const double leapt = leapPace - 1.0, moved = pace - leapPace;
    const double further = leapStated > 0.0 ? 1.0 + std::max(stated / leapStated, stated * pace / (leapStated * leapPace)) : 2.0;
    return moved * leapt >= -slack * std::fabs(leapt) && std::fabs(moved) <= further * std::fabs(leapt) + slack;
}

}  // namespace

// A span of the host's map as a ramp ran through it: its pace moved by `change` a frame along the
// line through its middle, or, where that line runs back past the stated pace, held the stated pace
// until `began` frames in (the ramp began inside it) and moved from there.
struct Lv2Transport::MapBend {
    double frames = 0.0, pace = 0.0, change = 0.0, stated = 0.0;
    double began = -1.0;  // -1: the line through its middle
    double paceAt(double into) const
    {
        return began < 0.0 ? pace + change * (into - frames / 2.0) : stated + (into > began ? change * (into - began) : 0.0);
    }
    // The frames from its start until it ran `quarters`: along the bend, not at its mean pace.
    double framesTo(double quarters) const
    {
        const auto along = [&](double first, double q) {
            const double reach = first * first + 2.0 * change * q;
            return reach > 0.0 && first + std::sqrt(reach) > 0.0 ? 2.0 * q / (first + std::sqrt(reach)) : q / pace;
        };
        if (began < 0.0)
            return along(pace - change * frames / 2.0, quarters);
        const double held = stated * began;
        return quarters <= held ? quarters / stated : began + along(stated, quarters - held);
    }
};

TimeInfo Lv2Transport::now(double sampleRate) const
{
    return countAfter(framesSince_, sampleRate);
}

TimeInfo Lv2Transport::countAfter(std::int64_t since, double sampleRate, bool stepDue) const
{
    TimeInfo info = timeInfoAfter(base_, since, sampleRate);
    if (onTicks_ >= 3)
        info.rounding = kQuarterTick / 2.0;
    info.statedTempo = info.transportRunning && base_.tempo != statedTempo_ ? statedTempo_ : 0.0;
    const double pace = sampleRate > 0.0 ? base_.tempo * base_.speed / 60.0 / sampleRate : 0.0;
    // A host that told no step at the cycle one was due held the tempo it stated at its last position:
    // the ramp run on since is none of the host's.
    const bool held = stepMissedAt_ != 0 && !stepDue;
    if (info.transportRunning && bend_ != 0.0 && pace > 0.0 && !held) {
        // A ramp's pace moves on along its line in the place between positions (its pace grows as
        // the place does, by `bend_` a frame here), as far as it reaches.
        const double frames = double(std::max<std::int64_t>(0, std::min(since, bendReach_) - bendFrom_)), growth = bend_ / pace;
        info.ppqPosition += pace / growth * std::expm1(growth * frames) - pace * frames;
        if (since < bendReach_)
            info.tempo *= std::exp(growth * frames);
    }
    return info;
}

bool Lv2Transport::onCadence() const
{
    return rollCycles_ > 1 && (cycle_ - rollAt_) % rollCycles_ == 0;
}

int Lv2Transport::steadyFrames() const
{
    return bend_ != 0.0 && framesSince_ < bendReach_ ? kBendFrames : std::numeric_limits<int>::max();
}

void Lv2Transport::receive(const Lv2Position& position, double sampleRate)
{
    Arrival at;
    // A step told at the very start of the cycle it was due (before the cycle plays) is held against
    // the count the ramp ran on.
    const bool stepDue = stepMissedAt_ == cycle_ && cycleFrames_ == 0;
    at.count = countAfter(framesSince_, sampleRate, stepDue);
    at.since = framesSince_;
    // Where the count began the piece it played last, before the frames since are aged away.
    const std::int64_t pieceFrom = at.since - std::min(at.since, lastPiece());
    const double pieceStart = pieceFrom < at.since ? countAfter(pieceFrom, sampleRate, stepDue).ppqPosition : std::nan("");
    // The host's map and pace count the frames its timeline rolled: a stop's frames are none.
    ageBy(at.since, at.count.transportRunning ? at.since : 0, at.count.speed);
    at.meter = at.count;
    meterOf(position, at.meter.numerator, at.meter.denominator);
    const Lv2Reading readBefore = reading_;
    at.framesRanOn = framesRanOnFrom(position, at.count, sampleRate);
    keepTempoNote(position, at.count, at.meter, at.framesRanOn);
    double here = 0.0;
    at.placed = quartersOf(position, at.meter.numerator, at.meter.denominator, kBeatUnit, 0.0, here);
    TimeInfo was = at.count;
    meterOf(anchor_, was.numerator, was.denominator);
    at.sameMeter = was.numerator == at.meter.numerator && was.denominator == at.meter.denominator;
    Outcome out;
    out.host = applyLv2Position(at.count, position, reading_, inBarNamed(at.meter.denominator));
    at.late = toldLate_ = toldAPieceLate(position, at, out.host, pieceStart, pieceFrom, sampleRate);
    const bool keepsRun = whichItIs(position, at, sampleRate, out);
    const bool otherLine = onOtherLine(at.count, out, sampleRate);
    movePass(position, readBefore, sampleRate, out);
    passBegan_ = out.host.transportRunning && out.jumped && !out.tookBack && !out.keptPlaces;
    leapKept_ = out.keptPlaces;
    rampLeap_ = out.rampLeap;
    ownCount_ = !out.followed;
    if (!out.followed)
        out.host.ppqPosition = at.count.ppqPosition;  // the host's tempo and meter, the transport's own place
    const bool running = at.placed && out.host.transportRunning;
    moveAnchor(position, running, out);
    // Elsewhere taking the host's place on the other line is the count read anew, not the host playing
    // on: what the count sounded on the other line was a guess.
    if (otherLine && out.followed && !out.jumped)
        out.reread = true;
    watchStatedSteps(position, at.count, out, at.since, sampleRate);
    const double stepQuarters = at.count.ppqPosition - base_.ppqPosition;  // how far the host's last step took it
    pastPaceOf(out, at.since, sampleRate);
    out.host.toldPlaceOnly = out.reread && told_ && statesAlike(*told_, position) && meterAlike(*told_, position);
    const std::optional<double> before = readAnewFrom(position, out, at, sampleRate);
    toldBefore_ = told_;
    told_ = position;
    remember(position, at.count, out, at.late, at.since);
    // The host's cadence: a position it told as it rolled on, stating nothing new. One it told sooner
    // between two of its cadence (where its map changed) is no new cadence unless the next keeps to it.
    if (running && at.count.transportRunning && !out.jumped && toldBefore_ && statesAlike(*toldBefore_, position) &&
        meterAlike(*toldBefore_, position)) {
        const std::uint64_t cycles = cycle_ - toldCycle_;
        if (cycles >= rollCycles_ || cycles == lastCycles_)
            rollCycles_ = cycles, rollAt_ = cycle_;
        else if (onCadence())
            rollAt_ = cycle_;
    }
    // The host's timeline goes on from the last position where it played on, and where it stopped
    // and starts again at the same place: its places and its map's run go on. Not across a move to
    // the other line: the places kept lie on the first, and a pace across the two is none of the host's.
    const bool goesOn = running ? out.followed && (!out.jumped || out.keptPlaces) && !out.reread && !otherLine &&
                                      (!at.count.transportRunning || at.framesRanOn || !position.hasFrame)
                                : !out.host.transportRunning && hasStopped_ && keepsRun;
    followPace(position, at.count, out.host, running && out.followed, goesOn, before, at.since, stepQuarters, sampleRate);
    rampTaken_.reset();
}

bool Lv2Transport::toldAPieceLate(const Lv2Position& position, const Arrival& at, const TimeInfo& host, double pieceStart,
                                  std::int64_t pieceFrom, double sampleRate) const
{
    // The place where the count began its last piece (and, where the host sends them, its frame
    // there), told again a piece late: no jump, and nothing to learn from. Once: a second in a row
    // is the host's. At that place means nearer it than half the piece: a host that lags the count
    // by more (a ramp it states by its first tempo, at a high speed) is no late one; and within the
    // host's rounding (twice what its places have lain off, or its tick) or a few frames: a ramp's
    // place that lags by about the piece lies further off it. Told late, it states the tempo and the
    // speed the host told then: one with a new speed is the host's place now (a count read at another
    // pace reaches that piece's place a piece on by chance).
    const TimeInfo& count = at.count;
    const double toldAgain = std::max(2.0 * std::max(noise_, hostTick()), kAgreeFrames * count.tempo * count.speed / 60.0 / sampleRate);
    return !toldLate_ && count.transportRunning && host.transportRunning && at.placed && hasAnchor_ && at.sameMeter &&
           told_ && statesAlike(*told_, position) &&
           std::fabs(host.ppqPosition - count.ppqPosition) >= toleranceOf(count, sampleRate) &&
           std::fabs(host.ppqPosition - pieceStart) < std::min(toldAgain, std::fabs(count.ppqPosition - pieceStart) / 2.0) &&
           (!position.hasFrame || !lastFrame_ ||
            std::fabs(position.frame - *lastFrame_ - count.speed * double(pieceFrom)) <= kFramesRanOn);
}

bool Lv2Transport::whichItIs(const Lv2Position& position, const Arrival& at, double sampleRate, Outcome& out)
{
    const TimeInfo& count = at.count;
    if (!out.host.transportRunning) {
        // A stop: the host's places and map go on from it, unless it shows otherwise.
        return !count.transportRunning ||
               stoppedHere(position, count, at.meter, at.placed, at.sameMeter, at.framesRanOn, sampleRate, out);
    }
    // A jump of the host's frames to a place the held reading cannot send (in a meter of eighths or
    // shorter, a fraction in quarter notes of a beat or more) shows the fraction counted in beats.
    const bool framesLeapt = position.hasFrame && lastFrame_.has_value() && !at.framesRanOn;
    double place = 0.0;
    if (framesLeapt && at.placed && count.transportRunning && reading_.fraction == kQuarterFraction &&
        !quartersOf(position, at.meter.numerator, at.meter.denominator, reading_, std::nan(""), place)) {
        reading_.fraction = kUnitFraction;
        out.host = applyLv2Position(count, position, reading_, inBarNamed(at.meter.denominator));
    }
    // Nor at a first position with frames (one without is read by the standard until a position shows
    // its count): a bar beat at or past the bar's beats, no beat told, is a fraction in quarter notes
    // run on (Ardour's).
    if (!hasAnchor_ && position.hasFrame && at.placed && reading_.fraction == kUnitFraction && !position.hasBeat && position.hasBarBeat &&
        position.barBeat >= double(at.meter.numerator) + kQuarterTick) {
        reading_.fraction = kQuarterFraction;
        out.host = applyLv2Position(count, position, reading_, inBarNamed(at.meter.denominator));
    }
    if (!count.transportRunning) {
        startedHere(position, sampleRate, out);
    } else if (at.late) {
        out.followed = out.kept = false;
    } else if (!at.placed || !hasAnchor_ || !at.sameMeter || !(sampleRate > 0.0)) {
        out = intoMeter(position, count, at.placed, at.framesRanOn, at.since, sampleRate);
    } else if (framesLeapt) {
        out.jumped = true;
        placeJump(position, count.ppqPosition, sampleRate, out);
    } else {
        out = playedOn(position, count, at.framesRanOn, sampleRate);
    }
    return true;
}

bool Lv2Transport::onOtherLine(const TimeInfo& count, Outcome& out, double sampleRate) const
{
    // The count ran a quarter note off the host's place, having read a place its bar beat left open
    // the other way (Ardour's halves after a jump or a start elsewhere). Put right from ahead where
    // the pass began at such a place, the host's jump lay on this line: its pass begins anew here,
    // for what the count sounded early were the other line's hits, owed again where they belong.
    const double unit = 4.0 / double(out.host.denominator);
    const bool otherLine = reading_.fraction == kQuarterFraction && unit > 1.0 && count.transportRunning &&
                           std::fabs(std::fabs(out.host.ppqPosition - count.ppqPosition) - (unit - 1.0)) < toleranceOf(count, sampleRate);
    out.putRight = passOpen_ && otherLine && out.followed && out.host.transportRunning && !out.jumped && !out.reread &&
                   !out.tookBack && out.host.ppqPosition < count.ppqPosition;
    out.jumped = out.jumped || out.putRight;
    return otherLine;
}

void Lv2Transport::moveAnchor(const Lv2Position& position, bool running, const Outcome& out)
{
    if (!running) {
        hasAnchor_ = false;
    } else if (out.kept || out.jumped || !hasAnchor_) {
        anchor_ = position;
        anchorPlace_ = out.host.ppqPosition;
        anchorSure_ = out.sure && out.followed;
        anchorFrames_ = 0;
        anchorBeats_ = 0.0;
        hasAnchor_ = true;
    }
}

std::optional<double> Lv2Transport::readAnewFrom(const Lv2Position& position, const Outcome& out, const Arrival& at,
                                                 double sampleRate) const
{
    // Read anew where the host's frames ran on at the tempo and speed it stated before (or taking back
    // a leap without them, which the reading led on from), at a pace a ramp from that tempo reaches:
    // its last position, read the new way, lies on this run.
    const double statedPace = out.host.tempo * out.host.speed;
    const bool steadyStated = told_ && statesAlike(*told_, position);
    if (!out.reread || !(at.framesRanOn || out.tookBack) || !steadyStated || !(out.host.pastPace > statedPace / kMostRamp) ||
        !(out.host.pastPace < statedPace * kMostRamp))
        return std::nullopt;
    return out.host.ppqPosition - out.host.pastPace * double(at.since) / 60.0 / sampleRate;
}

void Lv2Transport::ageBy(std::int64_t since, std::int64_t rolled, double speed)
{
    clock_ += rolled;
    statedClock_ += double(rolled) * speed * lastBeatsPerMinute_;
    bend_ = 0.0;
    bendFrom_ = 0;
    bendReach_ = std::numeric_limits<std::int64_t>::max();
    stepMissedAt_ = 0;
    anchorFrames_ += since;
    anchorBeats_ += double(since) * lastBeatsPerMinute_;
    pendingFrames_ += since;
    for (int i = 0; i < placeCount_; ++i)
        places_[std::size_t(i)].framesAgo += rolled;
}

bool Lv2Transport::framesRanOnFrom(const Lv2Position& position, const TimeInfo& count, double sampleRate) const
{
    // The host's timeline runs its speed times the frames (some hosts count the frames played).
    const auto ranOn = [&](double speed) {
        return std::fabs(position.frame - *lastFrame_ - speed * double(framesSince_)) <= kFramesRanOn;
    };
    if (!position.hasFrame || !lastFrame_.has_value())
        return false;
    if (ranOn(count.speed))
        return true;
    if (!ranOn(1.0) || !count.transportRunning || !position.hasBarBeat || !(sampleRate > 0.0))
        return ranOn(1.0);
    // A host counting the frames played moves its place its speed times as far as they run at its
    // tempo. A place that moved only as far as the frames do lies where they put it on the host's
    // timeline: a jump there (a range's wrap back by what the speed ran on beyond the frames played),
    // where the two part by more than the host's rounding (over a short span a tempo read in another
    // note may part them as far).
    const double frames = (position.frame - *lastFrame_) * count.tempo / 60.0 / sampleRate;
    const double moved = applyLv2Position(count, position, reading_).ppqPosition - base_.ppqPosition;
    return std::fabs(count.speed - 1.0) * std::fabs(frames) < toleranceOf(count, sampleRate) ||
           std::fabs(moved - count.speed * frames) <= std::fabs(moved - frames);
}

void Lv2Transport::keepTempoNote(const Lv2Position& position, const TimeInfo& count, const TimeInfo& meter, bool framesRanOn)
{
    // A new meter changes no tempo: a host whose tempo number stays through a change of the
    // meter's note counts its tempo in a note of its own (as Ardour does), the note the last
    // meter's tempo was read in (inside the new meter's first beat its positions fit that tempo and
    // the meter's note at half or twice it alike). One whose number moves with the note counts in
    // the meter's (as LV2 defines). A host without frames tells this as well as one whose frames
    // ran on (only frames that leap show a jump to another part of its map), once its positions
    // have shown the note it was read in: a guess never shown carries nothing into the new meter.
    if ((framesRanOn || (!position.hasFrame && confirmed_)) && count.transportRunning && position.hasTempo && lastBeatsPerMinute_ > 0.0 &&
        meter.denominator != count.denominator) {
        if (reading_.tempoNote == 0 && position.beatsPerMinute == lastBeatsPerMinute_)
            reading_ = {reading_.fraction, count.denominator};
        else if (reading_.tempoNote != 0 &&
                 position.beatsPerMinute == lastBeatsPerMinute_ * double(meter.denominator) / double(count.denominator))
            reading_ = {reading_.fraction, 0};
    }
}

bool Lv2Transport::stoppedHere(const Lv2Position& position, const TimeInfo& count, const TimeInfo& meter, bool placed,
                               bool sameMeter, bool framesRanOn, double sampleRate, Outcome& out)
{
    double moved = std::fabs(out.host.ppqPosition - count.ppqPosition);
    // Where its frames ran on to since the last position, the host's place there shows its
    // count as a position it played on to does.
    if (framesRanOn && placed && hasAnchor_ && sameMeter && sampleRate > 0.0) {
        if (const std::optional<double> there = stopShowsCount(position, count, sampleRate)) {
            out.reread = true;
            out.host = applyLv2Position(count, position, reading_);
            out.host.ppqPosition = *there;
            moved = std::fabs(out.host.ppqPosition - count.ppqPosition);
        }
    }
    const Lv2Reading otherFraction{reading_.fraction == kUnitFraction ? kQuarterFraction : kUnitFraction, reading_.tempoNote};
    double other = 0.0;
    // Without frames, a stop where the count has run to, read there by the other fraction at the same
    // tempo while the reading held (a guess) puts it elsewhere: the host stops where it rolled to, and
    // that fraction is its own.
    if (!position.hasFrame && placed && hasAnchor_ && sameMeter && !confirmed_ && moved >= toleranceOf(count, sampleRate) &&
        quartersOf(position, meter.numerator, meter.denominator, otherFraction, count.ppqPosition, other) &&
        std::fabs(other - count.ppqPosition) < toleranceOf(count, sampleRate)) {
        reading_ = otherFraction;
        out.reread = true;
        out.host = applyLv2Position(count, position, reading_);
        out.host.ppqPosition = other;
        moved = std::fabs(other - count.ppqPosition);
    }
    // While no position has shown the count, a place another fraction reads elsewhere
    // shows no pace of the host's: its places and map begin anew from the stop.
    const bool keepsRun = out.reread || !placed || confirmed_ ||
                          !quartersOf(position, meter.numerator, meter.denominator, otherFraction, out.host.ppqPosition, other) ||
                          std::fabs(other - out.host.ppqPosition) < toleranceOf(count, sampleRate);
    // Where it stopped, as the host tells it. A host that returns to another place as it
    // stops (its frames leap, or its place leaves a count shown right) starts elsewhere.
    stoppedAt_ = placed ? out.host.ppqPosition : count.ppqPosition;
    stoppedFrame_ = position.hasFrame ? std::optional<double>(position.frame) : std::nullopt;
    const bool leapt = position.hasFrame ? lastFrame_.has_value() && !framesRanOn
                                         : placed && confirmed_ && moved >= toleranceOf(count, sampleRate);
    hasStopped_ = !leapt;
    return keepsRun;
}

void Lv2Transport::startedHere(const Lv2Position& position, double sampleRate, Outcome& out) const
{
    // A start where the host stopped goes on with its pass (a place its bar beat leaves open
    // read as the nearest to where it stopped; with frames, to where they put it from there at
    // the stated tempo: a start elsewhere may lie a quarter note from the place nearest the stop).
    // A start elsewhere is the host's jump there.
    const double framesOn = position.hasFrame && stoppedFrame_ && sampleRate > 0.0 ? position.frame - *stoppedFrame_ : 0.0;
    if (hasStopped_)
        quartersOf(position, out.host.numerator, out.host.denominator, reading_,
                   stoppedAt_ + framesOn * out.host.tempo / 60.0 / sampleRate, out.host.ppqPosition);
    const bool there = position.hasFrame && stoppedFrame_ ? std::fabs(position.frame - *stoppedFrame_) <= kFramesRanOn
                                                          : std::fabs(out.host.ppqPosition - stoppedAt_) < toleranceOf(out.host, sampleRate);
    out.jumped = !(hasStopped_ && there);
    if (out.jumped && hasStopped_)
        placeJump(position, stoppedAt_ + framesOn * out.host.tempo / 60.0 / sampleRate, sampleRate, out);
}

void Lv2Transport::placeJump(const Lv2Position& position, double near, double sampleRate, Outcome& out) const
{
    TimeInfo& host = out.host;
    double there = 0.0;
    if (quartersOf(position, host.numerator, host.denominator, reading_, near, there) && std::fabs(there - near) < toleranceOf(host, sampleRate))
        host.ppqPosition = there;
    else
        quartersOf(position, host.numerator, host.denominator, reading_, near, host.ppqPosition, true);
}

void Lv2Transport::movePass(const Lv2Position& position, const Lv2Reading& readBefore, double sampleRate, Outcome& out)
{
    if (out.tookBack) {
        pass_ = passBeforeLeap_;
        passStart_ = passStartBeforeLeap_;
        passStartClock_ = passStartClockBeforeLeap_;
    } else if (out.jumped) {
        if (out.putRight && passStart_)
            openMeant_ = passStart_, openBack_ = 4.0 / double(out.host.denominator) - 1.0;
        passBeforeLeap_ = pass_;
        passStartBeforeLeap_ = passStart_;
        passStartClockBeforeLeap_ = passStartClock_;
        ++pass_;
        passStart_ = position;
        passStartClock_ = statedClock_;
    }
    // Whether the place a jump went to is open: the places its bar beat may mean, the least and the
    // most, differ.
    double least = 0.0, most = 0.0;
    const bool open = quartersOf(position, out.host.numerator, out.host.denominator, reading_, -kFarthestHostPosition, least) &&
                      quartersOf(position, out.host.numerator, out.host.denominator, reading_, kFarthestHostPosition, most) &&
                      least != most;
    const bool newPass = out.jumped && !out.tookBack && !out.reread;
    passOpen_ = newPass ? open && !out.putRight : passOpen_ && !out.tookBack && !out.reread;
    if (newPass && passOpen_ && openMeant_ && samePlace(position, *openMeant_) && out.host.ppqPosition - openBack_ >= least)
        out.host.ppqPosition -= openBack_;
    // Read another way, the pass began elsewhere: what lies before where it now began was never
    // passed over. Of the places its bar beat leaves open, the one this reading leads here from.
    if (out.reread && !(reading_ == readBefore) && passStart_) {
        TimeInfo began = out.host;
        meterOf(*passStart_, began.numerator, began.denominator);
        double from = 0.0, led = 0.0, place = 0.0;
        const double near = ledSince(position, reading_, passStart_, passStartClock_, sampleRate, from, led)
                                ? out.host.ppqPosition - led
                                : std::nan("");
        if (began.numerator == out.host.numerator && began.denominator == out.host.denominator &&
            quartersOf(*passStart_, began.numerator, began.denominator, reading_, near, place) &&
            place < out.host.ppqPosition)
            out.host.passFrom = place;
    }
}

void Lv2Transport::watchStatedSteps(const Lv2Position& position, const TimeInfo& count, const Outcome& out, std::int64_t since,
                                    double sampleRate)
{
    // A host that states a ramp as it goes (its tempo moving by like steps at each position) moves
    // on along it between them.
    const double stepped = count.transportRunning && out.host.transportRunning && !out.jumped && since > 0 &&
                                   position.hasTempo && lastStatedTempo_ > 0.0
                               ? (out.host.tempo - lastStatedTempo_) / double(since)
                               : 0.0;
    lastStatedTempo_ = position.hasTempo ? out.host.tempo : 0.0;
    if (stepped != 0.0 && lastStep_ != 0.0 && (stepped > 0.0) == (lastStep_ > 0.0) &&
        std::fabs(stepped - lastStep_) < 0.3 * std::fabs(stepped) && std::fabs(stepped) * double(since) < 0.1 * out.host.tempo)
        statedBend_ = stepped * out.host.speed / 60.0 / sampleRate;
    else
        statedBend_ = 0.0;
    lastStep_ = stepped;
}

void Lv2Transport::remember(const Lv2Position& position, const TimeInfo& count, Outcome& out, bool late, std::int64_t since)
{
    if (late && position.hasFrame && lastFrame_)
        *lastFrame_ += count.speed * double(since);  // where the host's frames are now
    else if (position.hasFrame)
        lastFrame_ = position.frame;
    else
        lastFrame_.reset();
    if (position.hasTempo)
        lastBeatsPerMinute_ = position.beatsPerMinute;
    if (!(reading_ == confirmedReading_) || out.host.numerator != base_.numerator || out.host.denominator != base_.denominator)
        confirmed_ = scaleShown_ = false, twins_ = {};
    confirmedReading_ = reading_;
    readings_ += out.reread ? 1 : 0;
    out.host.pass = pass_;
    out.host.reading = readings_;
    base_ = out.host;
    statedTempo_ = out.host.transportRunning ? out.host.tempo : 0.0;
    framesSince_ = 0;
}

void Lv2Transport::pastPaceOf(Outcome& out, std::int64_t since, double sampleRate) const
{
    out.host.pastPace = 0.0;
    out.host.pastPaceFrom = -std::numeric_limits<double>::infinity();
    out.host.earlierPace = 0.0;
    // The host told nothing between: it went at one pace from there, both places read the way now held.
    if (!out.reread || !told_ || !told_->hasSpeed || !runs(told_->speed) || !told_->hasTempo || since <= 0 || !(sampleRate > 0.0))
        return;
    int numerator = out.host.numerator, denominator = out.host.denominator;
    meterOf(*told_, numerator, denominator);
    if (numerator != out.host.numerator || denominator != out.host.denominator)
        return;
    const double stated = tempoOf(told_->beatsPerMinute, denominator, reading_) * told_->speed;
    const double statedFrom = out.host.ppqPosition - double(since) * stated / 60.0 / sampleRate;
    double before = 0.0;
    if (!quartersOf(*told_, numerator, denominator, reading_, statedFrom, before))
        return;
    if (out.host.ppqPosition > before) {
        out.host.pastPace = (out.host.ppqPosition - before) / double(since) * 60.0 * sampleRate;
    } else if (out.host.ppqPosition - statedFrom <= toleranceOf(out.host, sampleRate) &&
               std::fabs(out.host.ppqPosition - before) <= toleranceOf(out.host, sampleRate)) {
        // A step too short to move its place shows no pace: the stated one from there, where it began.
        before = statedFrom;
    } else {
        return;
    }
    // Behind that position the host rolled at the tempo and speed it stated at the one before.
    if (!toldBefore_ || !toldBefore_->hasSpeed || !runs(toldBefore_->speed) || !toldBefore_->hasTempo || !(stated > 0.0))
        return;
    meterOf(*toldBefore_, numerator, denominator);
    if (numerator != out.host.numerator || denominator != out.host.denominator)
        return;
    out.host.pastPaceFrom = before;
    out.host.earlierPace = (out.host.pastPace > 0.0 ? out.host.pastPace : stated) *
                           tempoOf(toldBefore_->beatsPerMinute, denominator, reading_) * toldBefore_->speed / stated;
}

void Lv2Transport::followPace(const Lv2Position& position, const TimeInfo& count, const TimeInfo& host, bool followed, bool goesOn,
                              std::optional<double> before, std::int64_t since, double stepQuarters, double sampleRate)
{
    const bool anew = watchRate(position, count, goesOn, before, since, sampleRate);
    const double stated = host.tempo * host.speed;
    markMap(followed, anew, anew && placeCount_ > 0 && places_[0].stated, stated);
    // The map is kept in our own frames: a host without time:frame is followed by it as well.
    if (followed && statedBend_ == 0.0 && sampleRate > 0.0)
        paceFromMap(newestSpan(), host.tempo, stated, sampleRate);
    // The cycles the host began since its last position: a host that states its steps cycle by cycle
    // (in cycles of any length) tells one every so many.
    const std::uint64_t cycles = cycle_ - toldCycle_;
    toldCycle_ = cycle_;
    stepCycles_ = 0;
    if (bend_ == 0.0 && statedBend_ != 0.0) {
        bend_ = statedBend_;
        stepCycles_ = lastCycles_ == cycles ? cycles : 0;
        // A host that has told its steps at one cadence and tells nothing when the next is due holds
        // its tempo: the ramp goes on as far as the last step took it.
        const double pace = base_.tempo * base_.speed / 60.0 / sampleRate, reach = pace * pace + 2.0 * bend_ * stepQuarters;
        if (std::llabs(since - lastSince_) <= 1 && reach > 0.0 && stepQuarters > 0.0)
            bendReach_ = std::int64_t(2.0 * stepQuarters / (pace + std::sqrt(reach)));
    }
    lastSince_ = since;
    lastCycles_ = cycles;
}

void Lv2Transport::cycleBegins()
{
    ++cycle_;
    lastCycleFrames_ = cycleFrames_;
    cycleFrames_ = 0;
    // A host that has told its steps every so many cycles and tells nothing at the cycle the next is
    // due (its cycles' lengths may vary) held the tempo of its last step since it told it: unless a
    // step comes at this cycle's start, the count runs at that tempo from that step's place.
    if (stepCycles_ > 0 && cycle_ - toldCycle_ >= stepCycles_) {
        bendReach_ = std::min(bendReach_, framesSince_);
        if (stepMissedAt_ == 0)
            stepMissedAt_ = cycle_;
    }
}

double Lv2Transport::anchorBeatsPerMinute() const
{
    return anchorFrames_ > 0 && anchorBeats_ > 0.0 ? anchorBeats_ / double(anchorFrames_) : anchor_.beatsPerMinute;
}

double Lv2Transport::fitPace(int from, double perFrame, double noise, double& pace, double& change) const
{
    // The spans between the places kept, newest first: from the newest place `from` on to here, and
    // back to the oldest.
    PaceSpans spans{};
    int n = 0;
    for (int i = from; i >= 0; --i) {
        const Place& first = places_[std::size_t(i)];
        const std::int64_t lastAgo = i == from ? 0 : places_[std::size_t(i + 1)].framesAgo;
        const double last = i == from ? base_.ppqPosition : places_[std::size_t(i + 1)].quarters;
        spans[std::size_t(n++)] = {first.quarters, last, double(first.framesAgo - lastAgo)};
    }
    // How seldom the host tells its place is told by its own timeline's frames: faster than 1, a beat
    // takes fewer of ours, yet its places lie as at 1 (slower, ours are the ones the count runs alone).
    const double seldom = double(kMapSpanFrames) / std::max(base_.speed, 1.0);
    const HostPace shown = paceOf(spans, n, base_.ppqPosition, perFrame, noise, seldom, places_[0].stated,
                                  onTicks_ >= 3 ? heldTick() / 2.0 : 0.0);
    pace = shown.pace;
    change = shown.change;
    return shown.noise;
}

void Lv2Transport::markMap(bool running, bool newRun, bool wentOn, double stated)
{
    const auto keep = [&](const MapPoint& point) {
        mapNewest_ = (mapNewest_ + 1) % int(map_.size());
        mapCount_ = std::min(mapCount_ + 1, int(map_.size()));
        map_[std::size_t(mapNewest_)] = point;
    };
    const auto keepPlace = [&](const MapPoint& point) {
        const MapPlace* newest = mapPlaceCount_ > 0 ? &mapPlaces_[std::size_t(mapPlaceNewest_)] : nullptr;
        if (newest && newest->run == point.run && newest->clock == point.clock)
            return;
        mapPlaceNewest_ = (mapPlaceNewest_ + 1) % int(mapPlaces_.size());
        mapPlaceCount_ = std::min(mapPlaceCount_ + 1, int(mapPlaces_.size()));
        mapPlaces_[std::size_t(mapPlaceNewest_)] = {point.clock, point.quarters, point.run};
    };
    if (newRun) {
        // A run ends at its last place: the stretch after the last place a span on (up to a range's
        // wrap, or a new tempo) is the host's map as well.
        const MapPoint* newest = mapCount_ > 0 ? &map_[std::size_t(mapNewest_)] : nullptr;
        if (newest && newest->run == run_ && lastMapped_.run == run_ && lastMapped_.clock != newest->clock)
            keep(lastMapped_);
        if (lastMapped_.run == run_ && mapPlaceCount_ > 0)
            keepPlace(lastMapped_);
        ++run_;
    }
    if (!running)
        return;
    lastMapped_ = {clock_, base_.ppqPosition, stated, run_};
    const MapPlace* newestPlace = mapPlaceCount_ > 0 ? &mapPlaces_[std::size_t(mapPlaceNewest_)] : nullptr;
    if (!newestPlace || newestPlace->run != run_ ||
        double(clock_ - newestPlace->clock) * std::max(base_.speed, 1.0) >= double(kMapPlaceFrames))
        keepPlace(lastMapped_);
    // Spaced by the host's own timeline: faster than 1, a ramp's start would spread over as many more beats.
    const MapPoint* newest = mapCount_ > 0 ? &map_[std::size_t(mapNewest_)] : nullptr;
    if (newest && newest->run == run_ && double(clock_ - newest->clock) * std::max(base_.speed, 1.0) < double(kMapSpanFrames))
        return;
    keep({clock_, base_.ppqPosition, stated, run_, newRun && wentOn});
}

const Lv2Transport::MapPoint& Lv2Transport::mapAt(int k) const
{
    return map_[std::size_t((mapNewest_ - k + int(map_.size())) % int(map_.size()))];
}

const Lv2Transport::MapPlace& Lv2Transport::mapPlaceAt(int k) const
{
    return mapPlaces_[std::size_t((mapPlaceNewest_ - k + int(mapPlaces_.size())) % int(mapPlaces_.size()))];
}

double Lv2Transport::mapSpread(double pace, bool ticked) const
{
    return std::max(4.0 * noise_, ticked ? kQuarterTick : 0.0) + 2.0 * kFramesRanOn * pace;
}

Lv2Transport::MapBend Lv2Transport::bendOf(int k, bool onInto, double sampleRate) const
{
    // How the pace moved across the span that ends at the (k-1)-th newest point (`onInto`: on into the
    // next run): from it to the next of the same run, and from the one before. Where both are known
    // the pace moved only as far as both show it (a ramp may begin or end in either). The span's
    // pace is its middle's; a line through it that runs back past the stated tempo, away from the
    // span's pace, is a ramp that began inside the span: the host ran at its stated tempo before it,
    // and along the line from where the span's quarter notes put its start.
    const MapPoint &a = mapAt(k), &b = mapAt(k - 1);
    MapBend bend;
    bend.frames = double(b.clock - a.clock), bend.pace = (b.quarters - a.quarters) / bend.frames;
    bend.stated = a.stated / 60.0 / sampleRate;
    const double noise = mapSpread(bend.stated) / bend.frames;
    const auto moved = [&](const MapPoint& from, const MapPoint& to, bool after) {
        const double other = double(to.clock - from.clock), otherPace = (to.quarters - from.quarters) / other;
        if (!(std::fabs(otherPace - bend.pace) > 2.0 * (noise + 2.0 * kQuarterTick / other)))
            return 0.0;
        return (after ? otherPace - bend.pace : bend.pace - otherPace) / ((bend.frames + other) / 2.0);
    };
    const bool hasAfter = k >= 2 && mapAt(k - 2).run == b.run && !onInto, hasBefore = k + 1 < mapCount_ && mapAt(k + 1).run == a.run;
    const double after = hasAfter ? moved(b, mapAt(k - 2), true) : 0.0, before = hasBefore ? moved(mapAt(k + 1), a, false) : 0.0;
    bend.change = hasAfter ? after : before;
    if (hasAfter && hasBefore && (after == 0.0 || before == 0.0 || (after > 0.0) != (before > 0.0)))
        bend.change = 0.0;
    if ((bend.paceAt(0.0) - bend.stated) * (bend.pace - bend.stated) < 0.0) {
        const double ramped = 2.0 * (b.quarters - a.quarters - bend.stated * bend.frames) / bend.change;
        bend.began = bend.frames - std::min(std::sqrt(std::max(ramped, 0.0)), bend.frames);
    }
    // After a span the host held its stated tempo over, the places it told inside this one show how
    // long it held it still: the ramp began where a ramp from the stated tempo, run from there to the
    // span's end, lies closest to them (a line through the span's middle would move the pace from its
    // start, too early and too gently).
    if (bend.change != 0.0 && hasBefore) {
        const MapPoint& prior = mapAt(k + 1);
        const auto offAt = [&](const MapPoint& from, std::int64_t clock, double quarters) {
            return quarters - from.quarters - bend.stated * double(clock - from.clock);
        };
        std::array<std::array<double, 2>, 16> inside{};  // frames into the span, and the place's offset there
        int count = 0;
        if (std::fabs(offAt(prior, a.clock, a.quarters)) <= mapSpread(bend.stated))
            for (int j = 0; j < mapPlaceCount_ && count < int(inside.size()); ++j)
                if (const MapPlace& place = mapPlaceAt(j); place.run == a.run && place.clock > a.clock && place.clock < b.clock)
                    inside[std::size_t(count++)] = {double(place.clock - a.clock), offAt(a, place.clock, place.quarters)};
        const double offset = offAt(a, b.clock, b.quarters);
        constexpr int kBeginnings = 128;
        double began = -1.0, least = std::numeric_limits<double>::infinity();
        for (int i = 0; count > 0 && i < kBeginnings; ++i) {
            const double from = bend.frames * double(i) / double(kBeginnings);
            double missed = 0.0;
            for (int j = 0; j < count; ++j) {
                const double share = std::max(inside[std::size_t(j)][0] - from, 0.0) / (bend.frames - from);
                const double off = inside[std::size_t(j)][1] - offset * share * share;
                missed += off * off;
            }
            if (missed < least)
                least = missed, began = from;
        }
        if (began > 0.0) {
            bend.began = began;
            bend.change = 2.0 * offset / ((bend.frames - began) * (bend.frames - began));
        }
    }
    return bend;
}

bool Lv2Transport::mapFrameOf(std::uint64_t run, double quarters, double sampleRate, double& frame) const
{
    // Between the two places told that hold it, at their own pace, bent as the map's span there
    // bends: a ramp that began or ended inside that span bends it only from there.
    for (int j = 1; j < mapPlaceCount_; ++j)
        if (const MapPlace &c = mapPlaceAt(j), &d = mapPlaceAt(j - 1);
            c.run == run && d.run == run && c.quarters <= quarters && quarters <= d.quarters && d.clock > c.clock) {
            MapBend bend;
            bend.frames = double(d.clock - c.clock), bend.pace = (d.quarters - c.quarters) / bend.frames;
            const double middle = double(c.clock + d.clock) / 2.0;
            for (int k = 1; k < mapCount_; ++k)
                if (const MapPoint &a = mapAt(k), &b = mapAt(k - 1);
                    a.run == run && b.run == run && double(a.clock) <= middle && middle <= double(b.clock)) {
                    const MapBend span = bendOf(k, false, sampleRate);
                    bend.change = span.began < 0.0 || middle - double(a.clock) > span.began ? span.change : 0.0;
                    break;
                }
            frame = double(c.clock) + bend.framesTo(quarters - c.quarters);
            return true;
        }
    // Along each span's bend: a steep ramp's pace moves further across a span than the host's
    // rounding and jitter move a place.
    for (int j = 1; j < mapCount_; ++j)
        if (const MapPoint &c = mapAt(j), &d = mapAt(j - 1); c.run == run && d.run == run && c.quarters <= quarters && quarters <= d.quarters) {
            frame = double(c.clock) + bendOf(j, false, sampleRate).framesTo(quarters - c.quarters);
            return true;
        }
    return false;
}

void Lv2Transport::paceFromMap(int from, double tempo, double stated, double sampleRate)
{
    const double here = base_.ppqPosition, statedPace = stated / 60.0 / sampleRate;
    // The newest span of an earlier run that holds this place, at the same stated tempo and speed.
    // The span that holds where the count goes from here: a position a little before a place the
    // earlier run showed (its cycles fell elsewhere) goes on into the span after it.
    const double ahead = std::max(kAgreeQuarters, kAgreeFrames * statedPace);
    for (int k = 1; k < mapCount_; ++k) {
        // A span on into the next run where the host went on from it at a new tempo is the host's
        // map up to there as well.
        const MapPoint &a = mapAt(k), &b = mapAt(k - 1);
        const bool onInto = b.wentOn && b.run == a.run + 1;
        if (a.run == run_ || !(a.run == b.run || onInto) || a.stated != stated || (b.stated != stated && !onInto) ||
            !(a.quarters <= here + ahead && here + ahead < b.quarters))
            continue;
        // What the host's rounding and jitter at both ends leave open is no other pace.
        const double frames = double(b.clock - a.clock), pace = (b.quarters - a.quarters) / frames;
        const double spread = mapSpread(statedPace), noise = spread / frames;
        // Into the next run only along a ramp to the tempo stated there: one the span before showed
        // already (off the stated tempo), and its pace well between the two (a step to it somewhere in
        // the span is no pace of either side).
        if (onInto) {
            const double to = b.stated / 60.0 / sampleRate, quarter = 0.25 * std::fabs(to - statedPace);
            if (!((pace - statedPace) * (to - pace) > 0.0 && std::fabs(pace - statedPace) > quarter && std::fabs(to - pace) > quarter))
                continue;
            const bool ramping = k + 1 < mapCount_ && mapAt(k + 1).run == a.run && [&] {
                const double other = double(a.clock - mapAt(k + 1).clock);
                return std::fabs((a.quarters - mapAt(k + 1).quarters) / other - statedPace) > spread / other;
            }();
            if (!ramping)
                continue;
        }
        // The earlier run is the host's map as it is now only where this run's newest span, where that
        // run holds it too, went as it did: else the host's map changed since, and this run's own
        // places tell its pace.
        bool heldAgainst = false;
        if (from >= 0) {
            const Place& first = places_[std::size_t(from)];
            double f0 = 0.0, f1 = 0.0;
            heldAgainst = mapFrameOf(a.run, first.quarters, sampleRate, f0) && mapFrameOf(a.run, here, sampleRate, f1);
            // Where the host's places lie on no tick and the earlier run held one pace over the spans
            // both lie in, neither a rounding nor a line through a bend moves those frames: only the
            // jitter its places showed and the frames ran on (a ramp begun since shows at once).
            bool plain = onTicks_ == 0 && !onInto;
            for (int j = k; plain && j < mapCount_ && mapAt(j).run == a.run; ++j) {
                plain = bendOf(j, false, sampleRate).change == 0.0;
                if (mapAt(j).quarters <= first.quarters)
                    break;
            }
            if (heldAgainst && std::fabs((f1 - f0) - double(first.framesAgo)) * statedPace > mapSpread(statedPace, !plain))
                return;
        }
        // Where the earlier run holds no span of this one, a pace this run's own places have shown
        // (farther from the map's than their rounding and jitter move it) shows the map changed since.
        const double own = base_.tempo * base_.speed / 60.0 / sampleRate;
        const auto ownShowsOther = [&](double mapPace) {
            if (heldAgainst || base_.tempo == tempo || placeCount_ == 0 || places_[0].framesAgo <= 0)
                return false;
            return std::fabs(own - mapPace) * double(places_[0].framesAgo) > std::max(4.0 * noise_, 4.0 * kQuarterTick) + spread;
        };
        if (std::fabs(pace - statedPace) <= noise) {
            // Nor does it tell the stated tempo from a steady pace the count keeps as near it (a
            // clock's drift, which the places show only over more than a span of the map).
            if (ownShowsOther(statedPace) || (bend_ == 0.0 && std::fabs(own - pace) <= noise))
                return;
            base_.tempo = tempo;  // the host's tempo map runs at its stated tempo here
            bend_ = 0.0;
            return;
        }
        const MapBend bend = bendOf(k, onInto, sampleRate);
        const double into = bend.framesTo(here - a.quarters), paceHere = bend.paceAt(into);
        if (ownShowsOther(paceHere))
            return;
        base_.tempo = paceHere * 60.0 * sampleRate / base_.speed;
        bend_ = bend.change;
        bendFrom_ = bend.began < 0.0 ? 0 : std::int64_t(std::max(bend.began - into, 0.0));
        return;
    }
}

// A new meter, the host's bars from its bar line on, held against the count in the old one.
struct Lv2Transport::MeterChange {
    const Lv2Position& position;
    const TimeInfo& count;
    TimeInfo meter, was;  // the count in the new meter, and in the anchor's
    double sampleRate = 0.0;
    std::int64_t since = 0;
    double length = 0.0, newLength = 0.0;  // of a bar, old and new, in quarter notes
    double oldLine = 0.0;                  // where the old meter's count reaches the bar the position names
    // The host played on into the new meter from its bar line: a count crossed it since the host's
    // last position (its frames running on), or is about to.
    bool lined = false;
    // Told a hair before the next bar's line (the host's jitter), the position names the bar before.
    bool hairBefore = false;
    double fromLine = std::nan("");  // how far past the line the count lies (NaN: it did not cross)

    // How far past that line a count at `place` lies, going `perFrame` quarter notes a frame (below 0:
    // a hair before it); NaN where it did not cross it since the host's last position. A count at or
    // past the next line of a position told a hair before it lies a new bar and as far again past
    // the line of the bar named.
    double crossing(double place, double perFrame) const
    {
        const double agree = std::max(kAgreeQuarters, kAgreeFrames * perFrame), ran = double(since + 1) * perFrame + agree;
        const double past = place - oldLine, pastNext = past - length;
        if (lined && hairBefore && pastNext >= -agree && pastNext <= ran)
            return newLength + pastNext;
        return lined && past >= -agree && past <= ran ? past : std::nan("");
    }
    // The new meter's count as `reading` reads the position, and the bar line of the bar it names.
    // Played into (`past` the line as far as the count crossed it), the new count lies as far from
    // its bar line as the count did from its own: of the places a fraction run on leaves open
    // (meters of halves), that one. Else inside the bar it names: the bar before was the old
    // meter's, and no fraction ran on from it.
    bool newCount(Lv2Reading reading, double past, TimeInfo& read, double& line) const
    {
        read = applyLv2Position(count, position, reading);
        if (!barLineOf(position, meter.numerator, meter.denominator, reading, line))
            return false;
        if (std::isfinite(past))
            quartersOf(position, meter.numerator, meter.denominator, reading, line + (past < 0.0 ? newLength : 0.0) + past,
                       read.ppqPosition);
        else
            quartersOf(position, meter.numerator, meter.denominator, reading, count.ppqPosition, read.ppqPosition, true);
        return true;
    }
};

Lv2Transport::MeterChange Lv2Transport::meterChange(const Lv2Position& position, const TimeInfo& count, bool placed,
                                                    bool framesRanOn, std::int64_t since, double sampleRate) const
{
    MeterChange change{position, count, count, count, sampleRate, since};
    meterOf(position, change.meter.numerator, change.meter.denominator);
    meterOf(anchor_, change.was.numerator, change.was.denominator);
    const TimeInfo &meter = change.meter, &was = change.was;
    change.length = double(was.numerator) * 4.0 / double(was.denominator);
    change.newLength = double(meter.numerator) * 4.0 / double(meter.denominator);
    // A host's bars count on through a change of meter: the bar the position names begins where the
    // old meter's count reaches that bar's line. Elsewhere the new meter came with the host's jump
    // (a range's wrap).
    change.lined = placed && hasAnchor_ && sampleRate > 0.0 && (framesRanOn || !position.hasFrame || !lastFrame_) &&
                   !(was.numerator == meter.numerator && was.denominator == meter.denominator);
    change.oldLine = (position.hasBar ? position.bar : std::floor(position.beat / double(meter.numerator))) * change.length;
    const TimeInfo told = applyLv2Position(count, position, reading_);
    double namedLine = 0.0;
    change.hairBefore = barLineOf(position, meter.numerator, meter.denominator, reading_, namedLine) &&
                        namedLine + change.newLength - told.ppqPosition <= toleranceOf(told, sampleRate);
    change.fromLine = change.crossing(count.ppqPosition, count.tempo * count.speed / 60.0 / sampleRate);
    return change;
}

Lv2Transport::Outcome Lv2Transport::intoMeter(const Lv2Position& position, const TimeInfo& count, bool placed, bool framesRanOn,
                                              std::int64_t since, double sampleRate)
{
    // A new meter is the host's bars from its bar line on: followed as it comes, a new pass where
    // they put the loop elsewhere, from the bar line where the host tells the change only after it
    // (within the frames since its last position, and a frame's rounding).
    Outcome out;
    MeterChange change = meterChange(position, count, placed, framesRanOn, since, sampleRate);
    double barLine = 0.0;
    change.newCount(reading_, change.fromLine, out.host, barLine);
    // Frames that ran on show the host played on; a host without them shows no jump either.
    const bool playedOn = framesRanOn || !position.hasFrame;
    if (std::isfinite(change.fromLine) || (change.lined && playedOn))
        change.fromLine = readingIntoMeter(change, playedOn, framesRanOn, out);
    // Told after the line, the pass begins there: what lies between was passed over (the host's
    // rounding and jitter may put its place a little further than its frames ran).
    const double within = double(since + 1) * out.host.tempo * out.host.speed / 60.0 / sampleRate;
    out.jumped = placed && std::fabs(out.host.ppqPosition - count.ppqPosition) >= toleranceOf(out.host, sampleRate);
    if (out.jumped && std::isfinite(change.fromLine))
        out.host.passFrom = barLineOf(position, change.meter.numerator, change.meter.denominator, reading_, barLine) &&
                                    out.host.ppqPosition - barLine <= within + toleranceOf(out.host, sampleRate)
                                ? barLine
                                : out.host.ppqPosition;
    return out;
}

double Lv2Transport::readingIntoMeter(const MeterChange& change, bool playedOn, bool framesRanOn, Outcome& out)
{
    // Which reading the host counts by: the one whose new count lies as far past its bar line as its
    // old count lies past the old one's. The held one, or the other way of counting a beat's part,
    // as the count crossed the line (which tells how the host counts the new meter's beats where
    // nothing showed it yet: from 4/4 into eighths). Else, where the count is off (read wrongly
    // while the host told nothing since its last position), the host's frames since then show how
    // it counts: the reading whose count from there crosses the line.
    const double nan = std::nan("");
    double best = std::numeric_limits<double>::infinity(), bestFrom = change.fromLine;
    const auto tryReading = [&](Lv2Reading reading, double past) {
        if (!std::isfinite(past))
            return;
        TimeInfo read;
        double line = 0.0;
        const double missed = change.newCount(reading, past, read, line) ? std::fabs(read.ppqPosition - line - past) : nan;
        if (missed < toleranceOf(read, change.sampleRate) && missed + kQuarterTick < best) {
            best = missed, bestFrom = past;
            reading_ = reading;
            out.host = read;
        }
    };
    const auto readings = readingsFrom(reading_);
    tryReading(readings[0], change.fromLine);
    // Without frames the count's crossing shows the fraction only where its positions have shown
    // the count: a guess never shown carries nothing into the new meter, and the held reading,
    // where it fits, stands (as the standard reads it, until a position shows the count).
    if (playedOn && (framesRanOn || confirmed_ || !std::isfinite(best)))
        tryReading(readings[1], change.fromLine);
    const TimeInfo& was = change.was;
    const auto tryCrossing = [&](Lv2Reading reading) {
        double from = 0.0;
        if (!quartersOf(anchor_, was.numerator, was.denominator, reading, nan, from))
            return;
        const double tempo = anchor_.hasTempo && anchor_.beatsPerMinute > 0.0
                                 ? tempoOf(anchorBeatsPerMinute(), was.denominator, reading)
                                 : change.count.tempo;
        const double perFrame = tempo * change.count.speed / 60.0 / change.sampleRate;
        tryReading(reading, change.crossing(from + double(anchorFrames_) * perFrame, perFrame));
    };
    const bool heldFits = std::isfinite(best);
    // The held one first where its positions have shown it: a count run off by a pace it guessed (a
    // leap followed as a ramp) shows no other reading, and one that reads the old meter's tempo alike
    // is no better.
    for (std::size_t i = confirmed_ ? 0 : 2; playedOn && !std::isfinite(best) && i < readings.size(); ++i)
        tryCrossing(readings[i]);
    // Just past a beat line a fraction read in beats and in quarter notes crosses it alike: from a
    // place both read alike, the nearer is the host's, not the first that fits (from places read
    // apart, a clock's drift moves the two as far).
    const Lv2Reading twin{reading_.fraction == kUnitFraction ? kQuarterFraction : kUnitFraction, reading_.tempoNote};
    double fromHeld = 0.0, fromTwin = 0.0;
    if (playedOn && !heldFits && std::isfinite(best) && quartersOf(anchor_, was.numerator, was.denominator, reading_, nan, fromHeld) &&
        quartersOf(anchor_, was.numerator, was.denominator, twin, nan, fromTwin) && std::fabs(fromHeld - fromTwin) < kQuarterTick)
        tryCrossing(twin);
    return bestFrom;
}

// How readings lead to this position from a place the host told before: how far they ran (in
// quarter notes, as the reading counts them), how far off the place they led to it lies, and the
// position's place nearest there.
struct Lv2Transport::Leading {
    const Lv2Transport& transport;
    const Lv2Position& position;
    const TimeInfo& count;
    double sampleRate;
    int numerator, denominator;
    // A host that ramps from the tempo it states moves every reading's count at the pace its
    // positions have shown the count at, where its frames show they ran on (a ramp scales all
    // readings alike); a pace no ramp reaches is the held reading's own error, and shows nothing of
    // the others.
    double ramp = 1.0;
    double tolerance = 0.0;  // of the count
    double fromCount = 0.0;  // how far the position lies from the count
    double span = 0.0, missed = 0.0, led = 0.0;
    PlacesLed reached{};  // every place the last `leads` led to
    bool heldOpen = false;  // the held reading may be given up for another here

    // Whether a host counting as `reading` does may send this position: a bar beat at or past the
    // bar's beats is a fraction run on (Ardour's), which LV2's fraction never is.
    bool sends(Lv2Reading reading) const
    {
        return reading.fraction != kUnitFraction || position.hasBeat || !position.hasBarBeat ||
               position.barBeat < double(numerator) + kQuarterTick;
    }
    // Does `reading` lead from `from` (`frames` ago) to this position at `from`'s tempo? Where a
    // place is open (a fraction run on), some place `from` may mean must lead to one of this. From a
    // place the count led to, only that place: a fraction run on may fit a wrong reading one quarter
    // note over at every other beat.
    bool leads(Lv2Reading reading, const Lv2Position& from, std::int64_t frames, double place = std::nan(""),
               double beatsPerMinute = std::nan(""))
    {
        reached.count = 0;
        if (!sends(reading))
            return false;
        double first = 0.0;
        if (!quartersOf(from, numerator, denominator, reading, std::nan(""), first))
            return false;
        const double stated = std::isfinite(beatsPerMinute) ? beatsPerMinute : from.beatsPerMinute;
        const double tempo = from.hasTempo && from.beatsPerMinute > 0.0 && stated > 0.0
                                 ? tempoOf(stated, denominator, reading) * ramp
                                 : count.tempo;
        const double perFrame = tempo * (from.hasSpeed && runs(from.speed) ? from.speed : 1.0) / 60.0 / sampleRate;
        span = double(frames) * perFrame;
        const double step = std::max(4.0 / double(denominator) - 1.0, 1.0);
        for (double k = 0.0; k < (std::isfinite(place) ? 1.0 : 4.0); k += 1.0) {
            double start = std::isfinite(place) ? place : first, to = 0.0;
            if (!std::isfinite(place))
                quartersOf(from, numerator, denominator, reading, first - k * step, start, true);
            if (quartersOf(position, numerator, denominator, reading, start + span, to, true) &&
                std::fabs(to - (start + span)) < std::max(kAgreeQuarters * scaleOf(reading), kAgreeFrames * perFrame)) {
                if (reached.count == 0) missed = std::fabs(to - (start + span)), led = to;
                if (std::find(reached.at.begin(), reached.at.begin() + reached.count, to) == reached.at.begin() + reached.count)
                    reached.at[std::size_t(reached.count++)] = to;
            }
        }
        return reached.count > 0;
    }
    // Whether `reading` leads on from a place it reached at `from` (`frames` ago); `missed` and `led`
    // as the nearest of them leads.
    bool leadsOn(Lv2Reading reading, const Lv2Position& from, std::int64_t frames, const PlacesLed& places)
    {
        double nearest = std::numeric_limits<double>::infinity(), nearestLed = 0.0;
        for (int i = 0; i < places.count; ++i)
            if (leads(reading, from, frames, places.at[std::size_t(i)]) && missed < nearest)
                nearest = missed, nearestLed = led;
        if (!std::isfinite(nearest))
            return false;
        missed = nearest, led = nearestLed;
        return true;
    }
    // A host that states its tempo anew as it ramps moved on from the anchor at the tempo it stated
    // stretch by stretch: held against that, a comparison runs on through the ramp as long as at one
    // tempo, and tells readings apart as well.
    bool agrees(Lv2Reading reading)
    {
        const Lv2Transport& t = transport;
        return leads(reading, t.anchor_, t.anchorFrames_, reading == t.reading_ && t.anchorSure_ ? t.anchorPlace_ : std::nan(""),
                     t.anchorBeatsPerMinute());
    }
    // Whether `reading`, another than the held one, leads here where the held one is open.
    bool othersLead(Lv2Reading reading);
    // The note a reading counts the tempo in, in this meter.
    int noteOf(Lv2Reading reading) const { return tempoNoteOf(reading, denominator); }
    // How many of `reading`'s quarter notes each of the held reading's spans (never less than one): a
    // tempo read in a longer note runs every span that many times as far, and a host's offset off its
    // stated tempo with it (a ramp it states by its first tempo). So measured, a reading at twice the
    // held one's tempo agrees where the held one does; each in its own quarter notes, the held one at
    // half the host's tempo agreed where the host's own count did not. A slower reading keeps its own.
    double scaleOf(Lv2Reading reading) const { return std::max(1.0, double(noteOf(transport.reading_)) / double(noteOf(reading))); }
    // Of the readings in `order` that part from `likelier` by little just past a beat line, one that
    // puts the place where the frames do, within a few ticks, nearer by more than a tick (each against
    // the nearest before it: two that fit alike are the host's rounding apart): its twin, the other
    // fraction with the same tempo (in beats shorter than a quarter note the fractions read apart by
    // half the fraction); in halves also the same fraction at twice or half the tempo (a quarter-note
    // fraction run on reads the place a quarter note back, where half the tempo leads). In a ramp
    // stated by its first tempo none leads that near, and the likelier one stands. `missOf`: how far a
    // reading misses the place (infinite where it does not fit).
    template <class MissOf>
    Lv2Reading nearest(Lv2Reading likelier, const std::array<Lv2Reading, kReadings>& order, MissOf missOf) const
    {
        Lv2Reading best = likelier;
        double least = missOf(likelier);
        const auto partsByLittle = [&](Lv2Reading reading) {
            if (reading.fraction != likelier.fraction) return denominator != 4 && reading.tempoNote == likelier.tempoNote;
            return denominator < 4 && (noteOf(reading) == 2 * noteOf(likelier) || 2 * noteOf(reading) == noteOf(likelier));
        };
        for (auto it = order.begin() + 1; it != order.end(); ++it)
            if (partsByLittle(*it))
                if (const double miss = missOf(*it); miss <= kFractionFit && miss + kQuarterTick < least)
                    best = *it, least = miss;
        return best;
    }
    // The same place again, after the count has run on further than a host's rounding explains. Not
    // a bar beat a fraction in quarter notes may have run on into (Ardour's 1 in 2/2 is its first half
    // note's second quarter note and its second half note): a host rolling from the one to the other
    // tells it twice.
    bool repeated(const Lv2Position& from, std::int64_t frames) const
    {
        double least = 0.0, most = 0.0;
        const Lv2Reading quarters{kQuarterFraction, 0};
        const bool open = quartersOf(position, numerator, denominator, quarters, -kFarthestHostPosition, least, true) &&
                          quartersOf(position, numerator, denominator, quarters, kFarthestHostPosition, most, true) && least != most;
        return samePlace(from, position) && !open && double(frames) * count.tempo * count.speed / 60.0 / sampleRate >= tolerance;
    }
};

Lv2Transport::Outcome Lv2Transport::playedOn(const Lv2Position& position, const TimeInfo& count, bool framesRanOn,
                                             double sampleRate)
{
    Outcome out;
    TimeInfo meter = count;
    meterOf(position, meter.numerator, meter.denominator);
    out.host = applyLv2Position(count, position, reading_, inBarNamed(meter.denominator));
    Leading lead{*this, position, count, sampleRate, out.host.numerator, out.host.denominator};
    const bool sameTempo = anchor_.hasTempo == position.hasTempo && anchor_.beatsPerMinute == position.beatsPerMinute;
    const bool samePace = sameTempo && anchor_.hasSpeed == position.hasSpeed && anchor_.speed == position.speed;
    const double shown = samePace && framesRanOn && statedTempo_ > 0.0 ? count.tempo / statedTempo_ : 1.0;
    lead.ramp = shown >= 1.0 / kMostRamp && shown <= kMostRamp ? shown : 1.0;
    lead.tolerance = toleranceOf(count, sampleRate);
    lead.fromCount = std::fabs(out.host.ppqPosition - count.ppqPosition);
    std::uint32_t untold = 0;  // candidates this position does not tell from the held reading yet
    if (candidates_ != 0 && !position.hasFrame && tookBackLeap(lead, out, untold))
        return out;
    candidates_ = untold;
    if (lead.agrees(reading_))
        heldLeads(lead, out);
    else if (!otherLineLeads(lead, out))
        otherLeads(lead, framesRanOn, sameTempo, out);
    return out;
}

bool Lv2Transport::otherLineLeads(Leading& lead, Outcome& out)
{
    // A fraction run on into the next half note leaves the place open a quarter note either way (a
    // beat of wholes, three): where the count took the later one (a start's bar beat read by the
    // standard), the host's place lies that far behind it once its fraction turns over, and the
    // held reading leads there from the anchor's other place. The count is read anew on that line
    // (see `receive`), whatever the anchor's place was. Never ahead: a reading at half the host's
    // tempo lags, and the later line fits it at every other beat.
    const double unit = 4.0 / double(lead.denominator);
    if (reading_.fraction != kQuarterFraction || unit <= 1.0 ||
        !lead.leads(reading_, anchor_, anchorFrames_, std::nan(""), anchorBeatsPerMinute()) ||
        !(std::fabs(lead.count.ppqPosition - lead.led - (unit - 1.0)) < lead.tolerance))
        return false;
    out.host.ppqPosition = lead.led;
    out.sure = true;
    return true;
}

bool Lv2Transport::tookBackLeap(Leading& lead, Outcome& out, std::uint32_t& untold)
{
    // Of the readings that fitted one position, those that lead on from it: a second agreement. The
    // held reading may lead on too (readings that part only at a beat of the meter run alike inside
    // it), but it needed the host to seek to just where another reading led: the likelier is the one
    // that needed nothing.
    // The same position told again whole (its place, tempo and speed) sooner than the host's cadence:
    // rolling on, it would have told nothing new; it jumped there again (a range wrapping twice), which
    // parts no reading from another.
    const Lv2Position& p = lead.position;
    const auto order = readingsFrom(reading_);
    const auto ledOn = [&](Lv2Reading reading) { return lead.leadsOn(reading, pending_, pendingFrames_, pendingPlaces_[std::size_t(indexOf(reading))]); };
    const bool again = samePlace(pending_, p) && pending_.hasTempo == p.hasTempo && pending_.beatsPerMinute == p.beatsPerMinute &&
                       pending_.hasSpeed == p.hasSpeed && pending_.speed == p.speed && cycle_ - toldCycle_ < lastCycles_;
    for (const Lv2Reading reading : order)
        if ((candidates_ & bitOf(reading)) != 0 && (again || lead.repeated(pending_, pendingFrames_) || !ledOn(reading)))
            candidates_ &= ~bitOf(reading);
    if (candidates_ == 0)
        return false;
    // The held reading leads on too, nearer than every candidate by more than the host's rounding:
    // this position shows no candidate's pace better than the seek does (a seek into a ramp told
    // every cycle), and the positions after it tell, over the span that confirms a reading. So even
    // for a count not yet confirmed: a host that tells only changes may have landed where another
    // reading leads by chance. Readings at one pace lead on alike and part only at a beat line.
    if (lead.leads(reading_, pending_, pendingFrames_) && lead.span < kConfirmQuarters) {
        const double held = lead.missed;
        if (std::none_of(order.begin(), order.end(), [&](Lv2Reading reading) {
                return (candidates_ & bitOf(reading)) != 0 && ledOn(reading) &&
                       lead.missed <= held + spanRounding();
            })) {
            untold = candidates_;
            return false;
        }
    }
    // No seek after all: the jump taken there is taken back, its pass goes on.
    // Of those, the likeliest whose tempo led there from where the pass began too.
    const auto fits = [&](Lv2Reading reading) { return (candidates_ & bitOf(reading)) != 0; };
    const auto paced = std::find_if(order.begin(), order.end(), [&](Lv2Reading reading) {
        return fits(reading) && pacedSince(lead.position, reading, passStartBeforeLeap_, passStartClockBeforeLeap_, lead.sampleRate);
    });
    // None did, while the held reading leads on too and led here from where the pass began: each led
    // on only from another place the leap's bar beat may mean (a fraction run on), not the one it
    // fitted there; the held one needed no seek.
    if (paced == order.end() && lead.leads(reading_, pending_, pendingFrames_) &&
        pacedSince(lead.position, reading_, passStartBeforeLeap_, passStartClockBeforeLeap_, lead.sampleRate)) {
        candidates_ = 0;
        return false;
    }
    const Lv2Reading likelier = paced != order.end() ? *paced : *std::find_if(order.begin(), order.end(), fits);
    // Nearer, both from the place before the leap and from where the pass began: the leap's own place
    // reads apart as the one after it does, and a pass begun on a beat line reads alike either way.
    // Another than the likelier only where it led there from the pass's start within the host's
    // rounding: over that span a clock's drift runs the host's own reading off as far as the two part,
    // and the other may then lie nearer by chance.
    reading_ = lead.nearest(likelier, order, [&](Lv2Reading reading) {
        if (!fits(reading) || !ledOn(reading))
            return std::numeric_limits<double>::infinity();
        double from = 0.0, led = 0.0, to = 0.0;
        if (ledSince(p, reading, passStartBeforeLeap_, passStartClockBeforeLeap_, lead.sampleRate, from, led) &&
            quartersOf(p, lead.numerator, lead.denominator, reading, from + led, to)) {
            const double sinceStart = std::fabs(to - (from + led));
            return reading == likelier || sinceStart <= spanRounding() ? std::max(lead.missed, sinceStart)
                                                                      : std::numeric_limits<double>::infinity();
        }
        return lead.missed;
    });
    candidates_ = 0;
    out.host = readAnew(lead.position, lead.count, passStartBeforeLeap_, passStartClockBeforeLeap_, lead.sampleRate);
    out.reread = out.tookBack = true;
    return true;
}

std::optional<double> Lv2Transport::twinNear(const Lv2Position& position, const TimeInfo& count, double held, double sampleRate) const
{
    // In a meter whose beat is no quarter note (eighths, halves), a host that tells its place within a
    // block past a beat line sends a fraction whose readings as beats and as quarter notes part by less
    // than that block: within a few ticks, its places there show which it is no closer than that.
    if (4.0 / double(count.denominator) == 1.0 || !(sampleRate > 0.0))
        return std::nullopt;
    const Lv2Reading twin{reading_.fraction == kUnitFraction ? kQuarterFraction : kUnitFraction, reading_.tempoNote};
    double place = 0.0;
    if (!quartersOf(position, count.numerator, count.denominator, twin, held, place))
        return std::nullopt;
    const double block = double(lastPiece()) * count.tempo * count.speed / 60.0 / sampleRate + hostTick();
    return std::fabs(place - held) <= std::min(block, kFractionFit) ? std::optional<double>(place) : std::nullopt;
}

void Lv2Transport::heldLeads(Leading& lead, Outcome& out)
{
    const Lv2Position& position = lead.position;
    if (const std::optional<Lv2Reading> twin =
            twinFits(position, lead.span / lead.ramp, lead.ramp, lead.numerator, lead.denominator, lead.sampleRate)) {
        reading_ = *twin;
        out.host = applyLv2Position(lead.count, position, reading_);
        out.reread = true;
        return;
    }
    // A long agreement, or a new speed, starts the next comparison here.
    out.kept = !(anchor_.hasTempo == position.hasTempo && anchor_.hasSpeed == position.hasSpeed && anchor_.speed == position.speed) ||
               lead.span >= 1.0;
    out.sure = true;
    // A place that a reading counting otherwise also leads to, and reads alike within the host's
    // rounding (a beat line, where both fractions read the same), tells the held one from none.
    const auto others = readingsFrom(reading_);
    Leading other = lead;
    const bool tells = std::none_of(others.begin() + 1, others.end(), [&](Lv2Reading reading) {
        const bool sameCount = lead.noteOf(reading) == lead.noteOf(reading_) &&
                               (reading.fraction == reading_.fraction || lead.denominator == 4 || position.hasBeat);
        return !sameCount && other.agrees(reading) && std::fabs(other.led - lead.led) < kFractionParting;
    });
    confirmed_ = confirmed_ || (lead.span >= kConfirmQuarters && tells);
    const bool oneBeat = !position.hasBeat && anchor_.hasBar == position.hasBar && anchor_.bar == position.bar &&
                         std::floor(anchor_.barBeat) == std::floor(position.barBeat);
    scaleShown_ = scaleShown_ || (confirmed_ && !(oneBeat && std::any_of(others.begin() + 1, others.end(), [&](Lv2Reading reading) {
                                      return reading.fraction != reading_.fraction && lead.noteOf(reading) != lead.noteOf(reading_) &&
                                             other.agrees(reading);
                                  })));
    if (ownCount_ && lead.fromCount >= lead.tolerance) {
        // Positions that agree among themselves for a bar are the host's again: its leap, taken now.
        out.followed = out.jumped = lead.span >= 4.0 * double(lead.numerator) / double(lead.denominator);
        out.kept = out.followed;
    }
}

Lv2Transport::PaceSince Lv2Transport::paceSinceLast(const Outcome& out, double sampleRate) const
{
    // The frames since ran at the last position's speed: a new one holds only from here.
    PaceSince since;
    const double ranAt = base_.transportRunning ? base_.speed : out.host.speed;
    since.stated = double(framesSince_) * out.host.tempo * ranAt / 60.0 / sampleRate;
    since.pace = since.stated > 0.0 ? (out.host.ppqPosition - base_.ppqPosition) / since.stated : 0.0;
    since.ramps = since.pace >= 1.0 / kMostRamp && since.pace <= kMostRamp;
    return since;
}

bool Lv2Transport::Leading::othersLead(Lv2Reading reading)
{
    // A reading that counts this meter as the held one does is no other (a beat count reads either
    // fraction alike).
    const Lv2Reading held = transport.reading_;
    return heldOpen && !((reading.fraction == held.fraction || position.hasBeat) && noteOf(reading) == noteOf(held)) &&
           agrees(reading);
}

void Lv2Transport::otherLeads(Leading& lead, bool framesRanOn, bool sameTempo, Outcome& out)
{
    const Lv2Position& position = lead.position;
    const PaceSince since = paceSinceLast(out, lead.sampleRate);
    // A reading confirmed at length is not given up while the count keeps to the host's positions,
    // nor where they moved on at a pace a ramp reaches: its stated tempo may be a ramp's first. Unless
    // the host sent what no host counting so sends.
    const auto others = readingsFrom(reading_);
    lead.heldOpen = (!confirmed_ || !lead.sends(reading_) || (lead.fromCount >= lead.tolerance && !since.ramps)) &&
                    !lead.repeated(anchor_, anchorFrames_);
    // Of the others that lead here, the likeliest whose tempo led here from where the pass began too.
    auto other = std::find_if(others.begin() + 1, others.end(), [&](Lv2Reading reading) {
        return lead.othersLead(reading) && pacedSince(position, reading, passStart_, passStartClock_, lead.sampleRate);
    });
    if (other == others.end()) other = std::find_if(others.begin() + 1, others.end(), [&](Lv2Reading r) { return lead.othersLead(r); });
    const std::span<const Lv2Reading> leading(other, others.end());
    // Without frames, a place another reading leads to is no seek where the count, at the pace the
    // host's positions showed, is there too: that pace was that reading's.
    const bool countLed = !position.hasFrame && lead.fromCount < lead.tolerance;
    const Lv2Reading nearest = other == others.end() ? reading_ : lead.nearest(*other, others, [&](Lv2Reading reading) {
        return lead.othersLead(reading) ? lead.missed : std::numeric_limits<double>::infinity();
    });
    // (Leaves the place the lead reached, `lead.led`, where the nearest one leads.)
    if (other != others.end()) lead.othersLead(nearest);
    // Nor where the other reading is the held one's twin, leading to where the count is, and no place
    // has parted the two yet (each on a beat line, where both fractions read alike): the held
    // fraction was a guess never shown, and a seek to just where the twin reads the count is none.
    const bool twinLed = !position.hasFrame && other != others.end() && twins_.parted == 0 &&
                         nearest.tempoNote == reading_.tempoNote && nearest.fraction != reading_.fraction &&
                         std::fabs(lead.led - lead.count.ppqPosition) < lead.tolerance;
    if (other != others.end() && (framesRanOn || countLed || twinLed)) {
        readOtherThere(lead, nearest, out);
        if (twinLed && !framesRanOn && !countLed) twinOnItsLine(lead, leading, out);
    } else if (other != others.end() && !position.hasFrame) {
        awaitSeekThatFits(lead, leading, out);
    } else if (const auto paced = !scaleShown_ && lead.heldOpen && !since.ramps ? rampsBy(position, lead.count, lead.sampleRate)
                                                                                : std::nullopt;
               paced && (framesRanOn || alongRampLeap(*paced, lead, sameTempo))) {
        rampTakesItThere(lead, *paced, framesRanOn, out);
    } else if (framesRanOn) {
        // The host played on, its place where the count has it, or moved from the last position at
        // a pace a ramp from its stated tempo reaches: the host's own rate, its stated tempo no
        // measure. Else its positions leapt: played on by the count until they agree with it again.
        out.followed = lead.fromCount < lead.tolerance || since.ramps;
        out.sure = lead.fromCount < lead.tolerance;
    } else {
        noReadingLeads(lead, sameTempo, since, out);
        if (out.jumped && !position.hasFrame) out.rampLeap = paced;
    }
}

void Lv2Transport::rampTakesItThere(const Leading& lead, const RampLeap& paced, bool framesRanOn, Outcome& out)
{
    // Still a guess (or held only inside a beat, where the other fraction at another pace reads
    // alike), its count leapt from beyond what a ramp reaches, and the host's frames ran on: the
    // reading whose count a ramp from its stated tempo takes there (a ramp the host states by its
    // first tempo, no reading's exactly). Without frames, where that reading's ramp also took the
    // host to the last position, taken there as a jump (two such leaps no single seek makes): no
    // jump after all, the pass goes on.
    reading_ = paced.reading;
    if (framesRanOn) {
        out.host = applyLv2Position(lead.count, lead.position, reading_);
    } else {
        out.host = readAnew(lead.position, lead.count, passStartBeforeLeap_, passStartClockBeforeLeap_, lead.sampleRate);
        out.tookBack = true;
        // Its ramp shown: the next position on along it is no seek either (see `noReadingLeads`).
        out.keptPlaces = true, leapPace_ = paced.pace, leapStated_ = paced.stated;
        rampTaken_ = rampLeap_;
    }
    out.reread = true;
}

bool Lv2Transport::alongRampLeap(const RampLeap& leap, const Leading& lead, bool sameTempo) const
{
    return !lead.position.hasFrame && sameTempo && rampLeap_ && rampLeap_->reading == leap.reading && leap.stated > 0.0 &&
           goesOnAlongRamp(rampLeap_->pace, rampLeap_->stated, leap.pace, leap.stated, lead.tolerance / leap.stated);
}

void Lv2Transport::readOtherThere(const Leading& lead, Lv2Reading other, Outcome& out)
{
    // The place it led to: a fraction run on (Ardour's halves) is read there, and held to it, not to
    // the other place it may mean.
    reading_ = other;
    out.host = applyLv2Position(lead.count, lead.position, reading_);
    out.host.ppqPosition = lead.led;
    out.reread = out.sure = true;
}

void Lv2Transport::twinOnItsLine(Leading& lead, std::span<const Lv2Reading> leading, Outcome& out)
{
    // A twin that reads the count only on the line a quarter note back (its fraction run on into the
    // next half note) has its place in mid-beat, where a host that tells its place as its beats begin
    // tells none; a reading at twice the pace that leads to the line the host names is the likelier,
    // the count having lagged behind the host all along. The other readings that lead here stay
    // open, and the next position one of them leads on to, the one taken not, shows it.
    const double place = out.host.ppqPosition;
    double onLine = 0.0;
    if (!quartersOf(lead.position, lead.numerator, lead.denominator, reading_, std::nan(""), onLine) ||
        std::fabs(onLine - place) < lead.tolerance)
        return;
    const auto paced = std::find_if(leading.begin(), leading.end(), [&](Lv2Reading reading) {
        return lead.noteOf(reading) != lead.noteOf(reading_) && lead.othersLead(reading) && std::fabs(lead.led - onLine) < lead.tolerance;
    });
    if (paced != leading.end()) {
        reading_ = *paced;
        out.host = applyLv2Position(lead.count, lead.position, reading_);
        out.host.ppqPosition = onLine;
    }
    candidates_ = 0;
    for (const Lv2Reading reading : leading)
        if (lead.noteOf(reading) != lead.noteOf(reading_) && lead.othersLead(reading))
            candidates_ |= bitOf(reading), pendingPlaces_[std::size_t(indexOf(reading))] = lead.reached;
    pending_ = lead.position;
    pendingFrames_ = 0;
    passBeforeLeap_ = pass_;
    passStartBeforeLeap_ = passStart_;
    passStartClockBeforeLeap_ = passStartClock_;
}

void Lv2Transport::awaitSeekThatFits(Leading& lead, std::span<const Lv2Reading> leading, Outcome& out)
{
    // One position without frames may be a seek that fits: followed as the host's jump, the reading
    // kept until the positions after it show one of those it fits (a host that sends positions only
    // on change may send none for long).
    candidates_ = 0;
    const double behind = out.host.ppqPosition - lead.count.ppqPosition;
    bool lagged = true;  // each reading that leads here puts the host where the held one reads it
    for (const Lv2Reading reading : leading)
        if (lead.agrees(reading))
            candidates_ |= bitOf(reading), pendingPlaces_[std::size_t(indexOf(reading))] = lead.reached,
            lagged = lagged && lead.led >= out.host.ppqPosition - lead.tolerance;
    pending_ = lead.position;
    pendingFrames_ = 0;
    out.jumped = true;
    // Still a guess (or held only inside a beat, where the other fraction at twice the pace reads
    // alike), and behind by no more than a beat of the meter (what a first roll may cost; a count at
    // half the pace of a host that tells its place every second beat lags just that, its rounding
    // on top): it may be the count lagging, and what it has not reached is owed now. A host that
    // tells its place as it rolls (its tempo and speed alike, at its cadence) further apart leaves a
    // count at half its pace further behind, by as far as the count ran since (the instrument owes
    // no more than a beat of it); a host that tells only changes would have told nothing here: a
    // seek. Only where each reading that leads here puts the host where the held one reads it: where
    // one puts it nearer the count (Ardour's halves read as halves), the count may have kept to the
    // host, and what lies between is still ahead of it.
    const std::uint64_t cycles = cycle_ - toldCycle_;
    const bool asItRolls = told_ && statesAlike(*told_, lead.position) && cycles > 0 && (cycles == 1 || cycles == lastCycles_);
    const double ran = asItRolls ? std::max(lead.count.ppqPosition - base_.ppqPosition, 0.0) : 0.0;
    if (!scaleShown_ && behind > 0.0 && behind <= 4.0 / double(lead.denominator) + lead.tolerance + ran && lagged) {
        out.host.leapFrom = lead.count.ppqPosition;
        // But only since the host began the pass (a locate just before), as each reading that leads
        // here places it: back from the leap by as far as that reading led since. The held reading may
        // read that start further back (Ardour's fraction in x/8).
        double most = -1.0;
        for (const Lv2Reading reading : leading) {
            double from = 0.0, led = 0.0;
            if (!lead.agrees(reading)) continue;
            if (!ledSince(lead.position, reading, passStart_, passStartClock_, lead.sampleRate, from, led)) {
                most = -1.0;
                break;
            }
            most = std::max(most, led);
        }
        if (most >= 0.0) out.host.leapFrom = std::max(out.host.leapFrom, out.host.ppqPosition - most);
    }
    // Behind the count, in the first start's pass, where each reading that leads here began it
    // behind where the guess did: the guess never reached what lies from there (Ardour's halves at
    // a tempo in wholes, read by the standard), owed now as when that count is learnt. (A later
    // pass began where the host jumped: its place there was no guess.)
    else if (!confirmed_ && behind < 0.0 && pass_ == 1)
        if (const std::optional<double> began = beganBehindGuess(lead, leading)) out.host.leapFrom = *began;
}

std::optional<double> Lv2Transport::beganBehindGuess(Leading& lead, std::span<const Lv2Reading> leading) const
{
    // Within a beat of the meter of the guess's start and of this place: what a first roll may cost.
    const double beat = 4.0 / double(lead.denominator);
    double from = 0.0, led = 0.0;
    if (!ledSince(lead.position, reading_, passStart_, passStartClock_, lead.sampleRate, from, led))
        return std::nullopt;
    const double guessBegan = lead.count.ppqPosition - led;
    double began = -std::numeric_limits<double>::infinity();
    for (const Lv2Reading reading : leading) {
        if (!lead.agrees(reading))
            continue;
        if (!ledSince(lead.position, reading, passStart_, passStartClock_, lead.sampleRate, from, led) || led > beat)
            return std::nullopt;
        began = std::max(began, lead.led - led);
    }
    if (!(began < guessBegan - lead.tolerance) || guessBegan - began > beat)
        return std::nullopt;
    return began;
}

void Lv2Transport::noReadingLeads(const Leading& lead, bool sameTempo, const PaceSince& since, Outcome& out)
{
    const double stated = since.stated, pace = since.pace;
    const bool ramps = since.ramps;
    // No reading leads here and the host does not say its frames ran on: its jump, unless its
    // place is where the count has it (a ramp it states by its first tempo).
    // A leap that a ramp reaches, told within a beat as such a ramp takes it, may be a seek, or a
    // host without frames playing on in a ramp it states by its first tempo (Ardour tells its
    // place once a beat): followed as its jump, the places kept go on through it. The next
    // position along a ramp from there shows no seek: the jump is taken back, its pass goes on.
    // Along a ramp is where the count leads, or on from the leap's pace (see `goesOnAlongRamp`).
    const double slack = stated > 0.0 ? lead.tolerance / stated : 0.0;
    const bool alongRamp = leapKept_ && sameTempo && ramps && goesOnAlongRamp(leapPace_, leapStated_, pace, stated, slack);
    out.jumped = lead.fromCount >= lead.tolerance && !alongRamp;
    out.sure = !out.jumped;
    out.tookBack = leapKept_ && !out.jumped;
    const bool withinBeat = stated <= kMostRamp * 4.0 / double(lead.denominator);
    // Such a host tells its place as it rolls: every cycle, every so many, or in the cycle each beat
    // begins. A leap told otherwise (after a silence no cadence of its own explains, inside a beat) is a seek.
    const double perFrame = out.host.tempo * out.host.speed / 60.0 / lead.sampleRate;
    const std::uint64_t cycles = cycle_ - toldCycle_;
    const bool asItRolls = cycles <= 1 || cycles == lastCycles_ || onCadence() ||
                           intoBeat(lead.position, lead.denominator, reading_, lead.tolerance) <=
                               kMostRamp * double(lastCycleFrames_ + cycleFrames_) * perFrame + lead.tolerance;
    // The first position after a start or a jump, told no later than the host's cadence as it rolled,
    // shows the pace it went on at from there, however long its span (every Nth long cycle in x/8): no
    // place before it to have leapt from.
    const bool firstAtCadence = passBegan_ && rollCycles_ > 0 && cycles <= rollCycles_;
    out.keptPlaces = out.jumped && !leapKept_ && !lead.position.hasFrame && ramps && ((withinBeat && asItRolls) || firstAtCadence);
    // Ahead of the count, such a ramp's place is where its stated tempo lagged: what the count had
    // not reached went by unheard, and is owed now, late.
    if (out.keptPlaces && lead.count.ppqPosition < out.host.ppqPosition) out.host.leapFrom = lead.count.ppqPosition;
    leapPace_ = pace, leapStated_ = stated;
    if (out.jumped && !out.keptPlaces)
        placeJump(lead.position, lead.count.ppqPosition, lead.sampleRate, out);
}

bool Lv2Transport::pacedSince(const Lv2Position& position, Lv2Reading reading, const std::optional<Lv2Position>& start,
                              double clock, double sampleRate) const
{
    // Nearer that pace than twice or half of it, as far as a ramp moves the tempo each way.
    static const double kNearer = std::sqrt(2.0);
    int numerator = base_.numerator, denominator = base_.denominator;
    meterOf(position, numerator, denominator);
    double from = 0.0, led = 0.0, to = 0.0;
    if (!ledSince(position, reading, start, clock, sampleRate, from, led) ||
        !quartersOf(position, numerator, denominator, reading, from + led, to))
        return true;
    // Over a span too short for a host's rounding to tell them apart, any pace leads alike: only
    // a place further off than that rounding shows none did.
    const double moved = to - from;
    return moved > led / kNearer - kAgreeQuarters && moved < led * kNearer + kAgreeQuarters;
}

bool Lv2Transport::ledSince(const Lv2Position& position, Lv2Reading reading, const std::optional<Lv2Position>& start,
                            double clock, double sampleRate, double& from, double& led) const
{
    if (!start || !start->hasTempo || !(start->beatsPerMinute > 0.0) || !(sampleRate > 0.0) || statedClock_ <= clock)
        return false;
    int numerator = base_.numerator, denominator = base_.denominator;
    meterOf(position, numerator, denominator);
    int startNumerator = numerator, startDenominator = denominator;
    meterOf(*start, startNumerator, startDenominator);
    led = (statedClock_ - clock) * tempoOf(1.0, denominator, reading) / 60.0 / sampleRate;
    return startNumerator == numerator && startDenominator == denominator &&
           quartersOf(*start, numerator, denominator, reading, std::nan(""), from);
}

TimeInfo Lv2Transport::readAnew(const Lv2Position& position, const TimeInfo& count, const std::optional<Lv2Position>& start,
                                double clock, double sampleRate) const
{
    TimeInfo read = applyLv2Position(count, position, reading_);
    // Of the places a fraction run on leaves open, not the one nearest the count read the other way
    // (it ran at another pace), but the one nearest where this reading leads from the pass's start, at
    // the tempi and speeds told since.
    if (double from = 0.0, led = 0.0; ledSince(position, reading_, start, clock, sampleRate, from, led))
        quartersOf(position, read.numerator, read.denominator, reading_, from + led, read.ppqPosition);
    return read;
}

std::optional<Lv2Reading> Lv2Transport::twinFits(const Lv2Position& position, double span, double ramp, int numerator,
                                                  int denominator, double sampleRate)
{
    // Readings that differ only in their fraction part where the host tells its place past a beat,
    // by as much as it is past it: within the agreement of a count that leads, near the beat where a
    // host that tells its place once a beat always is. Its frames tell them apart: how far the held
    // reading's place lies off where the stated tempo over the frames since the anchor puts it,
    // against how far the two readings part there. Where the held reading is the host's, that is the
    // host's rounding alone; where the other is, the held reading's misfit follows the parting.
    const Lv2Reading twin{reading_.fraction == kUnitFraction ? kQuarterFraction : kUnitFraction, reading_.tempoNote};
    const auto heldAgainst = [&](const Lv2Position& start, double led, double& misfit, double& parting) {
        double from = 0.0, to = 0.0, twinFrom = 0.0, twinTo = 0.0;
        if (!quartersOf(start, numerator, denominator, reading_, std::nan(""), from) ||
            !quartersOf(position, numerator, denominator, reading_, from + led, to) ||
            !quartersOf(start, numerator, denominator, twin, std::nan(""), twinFrom) ||
            !quartersOf(position, numerator, denominator, twin, twinFrom + led, twinTo))
            return false;
        misfit = to - (from + led), parting = (to - twinTo) - (from - twinFrom);
        return true;
    };
    // Held against the anchor, or against where the pass began where the readings part further there
    // and its stated tempo led here as either fits: a host that tells its place just past its beat
    // lines sends fractions that grow or shrink by a tick at a time, and against the anchor, read the
    // held way, the readings part by no more than its rounding, however wrong the held one.
    double misfit = 0.0, parting = 0.0, from = 0.0, led = 0.0, startMisfit = 0.0, startParting = 0.0;
    const bool sinceAnchor = heldAgainst(anchor_, span, misfit, parting);
    const bool sinceStart = passStart_ && position.hasTempo && passStart_->beatsPerMinute == position.beatsPerMinute &&
                            ledSince(position, reading_, passStart_, passStartClock_, sampleRate, from, led) &&
                            heldAgainst(*passStart_, led, startMisfit, startParting) &&
                            std::min(std::fabs(startMisfit), std::fabs(startMisfit - startParting)) <= kFractionFit &&
                            (!sinceAnchor || std::fabs(startParting) > std::fabs(parting));
    if (sinceStart)
        misfit = startMisfit, parting = startParting;
    else if (!sinceAnchor)
        return std::nullopt;
    // Where the host moves off its stated tempo (a ramp it states by its first tempo), the held
    // reading's misfit is that pace's lag as well, one way and more each span: beyond a few ticks it
    // tells no fraction, and may match a parting by chance.
    if (std::fabs((sinceStart ? led : span) * (ramp - 1.0)) > kFractionFit)
        return std::nullopt;
    // A span that neither reading fits within a few ticks tells nothing (a ramp, a drift, a place a
    // fraction run on may mean).
    if (std::min(std::fabs(misfit), std::fabs(misfit - parting)) > kFractionFit)
        return std::nullopt;
    // Where they part by less than that, the other's misfit (the held one's lies as far off as they part).
    if (std::fabs(parting) < kFractionParting) {
        twins_.addUnparted(misfit - parting);
        return std::nullopt;
    }
    twins_.addParted(parting, misfit, sinceStart ? led : span, spanRounding());
    if (twins_.oneWayShows(kFractionPositions, spanRounding()))
        return twin;
    if (twins_.parted < kFractionPositions || !twins_.bothWays() || twins_.follows() < kFractionFollows)
        return std::nullopt;
    return twin;
}

std::optional<Lv2Transport::RampLeap> Lv2Transport::rampsBy(const Lv2Position& position, const TimeInfo& count,
                                                              double sampleRate) const
{
    int numerator = count.numerator, denominator = count.denominator;
    meterOf(position, numerator, denominator);
    const double speed = anchor_.hasSpeed && runs(anchor_.speed) ? anchor_.speed : 1.0;
    std::optional<RampLeap> best;
    double nearest = std::log(kMostRamp);
    for (const Lv2Reading reading : readingsFrom(reading_)) {
        double from = 0.0, to = 0.0;
        if (reading == reading_ || !anchor_.hasTempo || !(anchor_.beatsPerMinute > 0.0) ||
            !quartersOf(anchor_, numerator, denominator, reading, std::nan(""), from))
            continue;
        const double ran = double(anchorFrames_) * tempoOf(anchor_.beatsPerMinute, denominator, reading) * speed / 60.0 / sampleRate;
        if (!(ran > 0.0) || !quartersOf(position, numerator, denominator, reading, from + ran, to) || !(to > from))
            continue;
        // How far the pace lies from the stated tempo's, either way: the nearest a ramp reaches.
        if (const double off = std::fabs(std::log((to - from) / ran)); off < nearest)
            nearest = off, best = RampLeap{reading, (to - from) / ran, ran, anchor_, anchorFrames_};
    }
    return best;
}

std::optional<double> Lv2Transport::stopShowsCount(const Lv2Position& position, const TimeInfo& count, double sampleRate)
{
    // Held against the last position at its speed, as though the host rolled on.
    Lv2Position there = position;
    there.speed = anchor_.speed, there.hasSpeed = anchor_.hasSpeed;
    const Outcome on = playedOn(there, count, true, sampleRate);
    return on.reread ? std::optional<double>(on.host.ppqPosition) : std::nullopt;
}

double Lv2Transport::tickOf(std::int64_t grid) const
{
    // The coarsest tick each place lies on: places 5 ticks apart lie on no grid of 2.
    std::int64_t ticks = kMostTicks;
    while (ticks > 1 && (grid == 0 || grid % ticks != 0))
        --ticks;
    return onTicks_ >= 3 ? kQuarterTick * double(ticks) : kQuarterTick;
}

bool Lv2Transport::inBarNamed(int denominator) const
{
    return tempoNoteOf(reading_, denominator) == denominator;
}

double Lv2Transport::hostTick() const
{
    return tickOf(tickGrid_);
}

double Lv2Transport::heldTick() const
{
    return tickOf(heldGrid_);
}

double Lv2Transport::spanRounding() const
{
    return hostTick() + kQuarterTick / 4.0;
}

int Lv2Transport::newestSpan() const
{
    int from = -1;
    for (int i = 0; i < placeCount_; ++i)
        if (places_[std::size_t(i)].framesAgo >= rateSpan_)
            from = i;
    return from;
}

bool Lv2Transport::rampsFrom(double since, double overAll) const
{
    // A ramp the host states by its first tempo runs its positions off that tempo's count more each
    // time, from where it began: since the last position by more than its rounding and jitter have
    // moved one so far, or, over all the places kept, by as much again and the same way. Taken for
    // that noise, each offset would let the next, larger one pass as noise too.
    if (noiseSamples_ == 0)
        return false;
    return std::fabs(since) > 2.0 * std::max(noise_, kQuarterTick) || (since * overAll > 0.0 && std::fabs(overAll) >= std::fabs(since));
}

bool Lv2Transport::watchRate(const Lv2Position& position, const TimeInfo& count, bool goesOn, std::optional<double> before,
                             std::int64_t frames, double sampleRate)
{
    // The places kept lie on one run of the host's timeline at one stated tempo, speed, meter and
    // reading: a new meter's place is read anew, and a wrap without frames may land near where playing
    // on would, so no span across one shows a pace.
    if (!base_.transportRunning || !(sampleRate > 0.0)) {
        if (!goesOn)
            placeCount_ = 0;
        return !goesOn;
    }
    // The tempo stated in quarter notes: a host that counts its tempo in the meter's note tells another
    // number for the same tempo where the meter's note changes, and the same number read in a new
    // meter's note is a new tempo.
    const bool sameTempo = position.hasTempo == watched_.hasTempo &&
                           (!position.hasTempo || std::fabs(statedTempo_ - watchedTempo_) <= kSameStatedTempo * watchedTempo_);
    const bool sameMeter = base_.numerator == watchedNumerator_ && base_.denominator == watchedDenominator_;
    const bool same = goesOn && placeCount_ > 0 && sameTempo && sameMeter && base_.speed == watchedSpeed_ && reading_ == watchedReading_;
    // A new stated tempo or speed where the host played on: it plays at it from here.
    const bool statedHere = goesOn && placeCount_ > 0 && reading_ == watchedReading_ && (!sameTempo || base_.speed != watchedSpeed_);
    // A count read anew keeps the place the host's last position showed, read the new way: the span
    // since shows its pace at once (a ramp it states by its first tempo).
    const bool seeded = !same && before && frames > 0;
    const int reread = seeded ? readPlacesAnew(position, sameMeter, *before, frames, sampleRate) : 0;
    if (!same)
        placeCount_ = reread;
    if (seeded)
        places_[std::size_t(placeCount_++)] = {frames, *before, false, 0.0, {}, false};
    // The places a reading held before read another way lie on another tick.
    const bool newReading = !(reading_ == watchedReading_);
    watched_ = position;
    watchedTempo_ = statedTempo_;
    watchedSpeed_ = base_.speed;
    watchedReading_ = reading_;
    watchedNumerator_ = base_.numerator, watchedDenominator_ = base_.denominator;
    const double perFrame = base_.tempo * base_.speed / 60.0 / sampleRate;
    const std::optional<double> twin = learnTick(position, newReading, perFrame, sampleRate);
    const StrayBounds bounds = strayBounds(count, same, twin, frames, perFrame);
    if (placeCount_ > 0 && places_[0].framesAgo > 0)
        followStray(count, same, bounds, frames, perFrame, sampleRate);
    // Places kept that span apart, the oldest given up for the newest.
    if (placeCount_ > 0 && places_[std::size_t(placeCount_ - 1)].framesAgo < (count.transportRunning ? rateSpan_ : kMostRateSpanFrames))
        return seeded;
    if (placeCount_ == int(places_.size())) {
        std::move(places_.begin() + 1, places_.end(), places_.begin());
        --placeCount_;
    }
    places_[std::size_t(placeCount_++)] = {0, base_.ppqPosition, statedHere, bounds.twinBy, position, true};
    return placeCount_ == 1 || seeded;
}

int Lv2Transport::readPlacesAnew(const Lv2Position& position, bool sameMeter, double before, std::int64_t frames, double sampleRate)
{
    // The places kept before the count read anew on the same run, told at the same stated tempo, speed
    // and meter, and spaced from it as the places kept are: read the new way, they show how that pace
    // moves (a ramp bends on through the count read anew).
    // Not by the twin fraction at the same tempo: it reads each beat line and the pace alike, and the
    // places read again would take on only its scale of their offsets within the beat (a host's
    // rounding halved or doubled), a pace the host never ran. They go, as at any other reading learnt.
    int reread = 0;
    const bool sameSent = position.hasTempo == watched_.hasTempo && position.beatsPerMinute == watched_.beatsPerMinute;
    if (placeCount_ == 0 || !sameSent || !sameMeter || base_.speed != watchedSpeed_ ||
        tempoNoteOf(reading_, base_.denominator) == tempoNoteOf(watchedReading_, base_.denominator))
        return reread;
    const double perFrame = base_.tempo * base_.speed / 60.0 / sampleRate;
    // The newest, leaving room for the last position's.
    for (int i = std::max(placeCount_ + 1 - int(places_.size()), 0); i < placeCount_; ++i) {
        Place place = places_[std::size_t(i)];
        double quarters = 0.0;
        if (place.hasTold && place.framesAgo - frames >= rateSpan_ &&
            quartersOf(place.told, base_.numerator, base_.denominator, reading_, before - double(place.framesAgo - frames) * perFrame,
                       quarters)) {
            place.quarters = quarters, place.twinBy = 0.0;
            places_[std::size_t(reread++)] = place;
        }
    }
    // A jump without frames taken back along a ramp: the place it leapt from lies on that ramp too,
    // the oldest (the places kept before it went with the jump).
    if (rampTaken_ && rampTaken_->reading == reading_ && reread + 2 < int(places_.size())) {
        Place place{frames + rampTaken_->frames, 0.0, false, 0.0, rampTaken_->from, true};
        if (quartersOf(place.told, base_.numerator, base_.denominator, reading_, before - double(rampTaken_->frames) * perFrame,
                       place.quarters)) {
            std::move_backward(places_.begin(), places_.begin() + reread, places_.begin() + reread + 1);
            places_[0] = place;
            ++reread;
        }
    }
    return reread;
}

std::optional<double> Lv2Transport::learnTick(const Lv2Position& position, bool newReading, double perFrame, double sampleRate)
{
    // Places on the tick (a float's rounding off it), three in a row, are a host's that rounds its
    // places so: the longest spans.
    const double ticks = base_.ppqPosition / kQuarterTick;
    onTicks_ = onATick(ticks) ? onTicks_ + 1 : 0;
    heldGrid_ = onTicks_ > 0 ? std::gcd(newReading ? 0 : heldGrid_, std::llabs(std::llround(ticks))) : 0;
    tickGrid_ = onTicks_ > 0 ? std::gcd(tickGrid_, heldGrid_) : 0;
    // The other fraction's place, where it lies on a tick too, counts as well: a fraction in beats of
    // eighths read as quarter notes, or one in quarter notes of halves read as beats, lies on every other
    // tick, and the tick learnt so would be twice the host's, hiding the misfits that tell the two apart
    // (see `twinFits`).
    const std::optional<double> twin = twinNear(position, base_, base_.ppqPosition, sampleRate);
    if (onTicks_ > 0 && twin && onATick(*twin / kQuarterTick))
        tickGrid_ = std::gcd(tickGrid_, std::llabs(std::llround(*twin / kQuarterTick)));
    // In halves it finds the tick only: the doubt it would cast on the pace (up to a cycle's reach)
    // hides a ramp in a short span, one from a locate to the next line.
    const bool doubts = 4.0 / double(base_.denominator) < 1.0;
    // On the tick, the longest spans of the host's own timeline: faster than 1, fewer of our frames.
    rateSpan_ = perFrame > 0.0 && onTicks_ < 3
                    ? std::clamp(std::int64_t(std::min(kRateSpanPerNoise * noise_ / perFrame, double(kMostRateSpanFrames))),
                                 kLeastRateSpanFrames, kMostRateSpanFrames)
                    : std::int64_t(double(kMostRateSpanFrames) / std::max(base_.speed, 1.0));
    return doubts ? twin : std::nullopt;
}

Lv2Transport::StrayBounds Lv2Transport::strayBounds(const TimeInfo& count, bool same, std::optional<double> twin, std::int64_t frames,
                                                    double perFrame) const
{
    // A host whose positions have shown how far off the count they lie (its rounding, its jitter)
    // shows a change of pace beyond a few times that, and never less than the tick it rounds to (a
    // span whose ends were rounded either way lies off by as much); one span alone beyond a few
    // ticks (the tick it rounds to unknown yet), but a tick where its place lies off every tick (it
    // rounds to none) and the span does not begin at a tempo it began to state (there one span
    // reads as a ramp from that tempo, twice as far off as the span). The line its places lie on is
    // fitted by that too: a coarser tick turning over is no ramp. One that tells its place seldom (a
    // span of the map's length among the newest, as the pace's fit takes it) leaves the count to run
    // on long after each position: there the first that lies well beyond what they moved shows it,
    // where they lay off the tick (jitter soon shows how far it reaches; a host's rounding repeats
    // the same few offsets, which may lie far below its most).
    bool seldom = frames >= kMapSpanFrames;
    for (int i = std::max(placeCount_ - 3, 0); i + 1 < placeCount_; ++i)
        seldom = seldom || places_[std::size_t(i)].framesAgo - places_[std::size_t(i + 1)].framesAgo >= kMapSpanFrames;
    const double times = seldom && onTicks_ < 3 ? 2.5 : 4.0;
    // One span alone: twice the most its two rounded ends move it by, the coarsest tick the host may
    // round to, but none coarser than the place that ends it lies on (off that grid, the finest).
    const double ticks = base_.ppqPosition / kQuarterTick;
    const bool finestTick = onATick(ticks) && std::llabs(std::llround(ticks)) % kMostTicks != 0;
    const double oneSpanTicks = 2.0 * (finestTick && placeCount_ == 1 && !places_[0].stated ? 1.0 : double(kMostTicks));
    const double spanTicks = placeCount_ >= 2 || (placeCount_ == 1 && onTicks_ == 0 && !places_[0].stated) ? 1.0 : oneSpanTicks;
    // A place the other fraction would put elsewhere shows the pace no closer than that (see `twinNear`).
    const double twinBy = twin ? *twin - base_.ppqPosition : 0.0, doubt = std::fabs(twinBy);
    // How far its places lie off at this pace: as far as they have, and at a faster pace than they
    // lay off at their jitter further (it strays in frames; its rounding to a tick, as far at any pace).
    const double rounding = onTicks_ >= 3 ? heldTick() : 0.0;
    const double noise = noise_ + jitter_ * std::max(perFrame - jitterPace_, 0.0);
    // A host whose places lie off every tick, three in a row, and have shown how far off the count
    // they lie rounds to none: a tick is no part of its noise, and a span off by a few frames beyond
    // that noise shows a ramp (the span up to a beat from where a ramp began inside it may move only
    // that far, and a beat more at the stated tempo runs off by far more).
    bool roundsToNone = onTicks_ == 0 && noiseSamples_ > 0 && placeCount_ >= 2;
    for (int i = std::max(placeCount_ - 2, 0); roundsToNone && i < placeCount_; ++i)
        roundsToNone = !onATick(places_[std::size_t(i)].quarters / kQuarterTick);
    const double off = std::max(times * noise, roundsToNone ? 0.0 : spanTicks * heldTick()) + 2.0 * perFrame;
    // Where the host rounds to a tick its places have shown and the oldest place kept is no tempo it
    // began to state (there one span reads as a ramp from that tempo): that tick is all its rounding
    // moves a span by, and beyond it only what they lay off besides is jitter, taken a few times, and
    // a few frames at each end at least (a few places may lie within the tick though it strays); a
    // place further off shows another pace at once. So too over many places kept where the newest
    // span alone strays as far (a steep ramp's first span, which a few times a noise that rounding
    // alone made hides); spread over them (a drift), a few times their noise holds. There the tick is
    // the coarsest they lie on (the one held may be finer than the host rounds to now).
    // Counted only while each lies on a tick: an absurd place is on none, and its ticks no number.
    bool keptOnTicks = onATick(ticks);
    std::int64_t keptGrid = keptOnTicks ? std::llabs(std::llround(ticks)) : 0;
    for (int i = 0; keptOnTicks && i < placeCount_; ++i) {
        const double placeTicks = places_[std::size_t(i)].quarters / kQuarterTick;
        keptOnTicks = onATick(placeTicks);
        if (keptOnTicks)
            keptGrid = std::gcd(keptGrid, std::llabs(std::llround(placeTicks)));
    }
    const bool many = placeCount_ > 1;
    const double shownTick = onTicks_ >= 3 && placeCount_ > 0 && !places_[0].stated
                                 ? std::max(heldTick(), many && keptOnTicks ? tickOf(keptGrid) : 0.0)
                                 : 0.0;
    const double jitter = std::max(times * std::max(noise - shownTick, 0.0), 2.0 * kStrayFrames * perFrame);
    const double beyondTick = shownTick + jitter + 2.0 * perFrame;
    const bool newestStrays = !many || (same && count.transportRunning && std::fabs(base_.ppqPosition - count.ppqPosition) > beyondTick);
    const double shows = shownTick > 0.0 && newestStrays ? beyondTick : off;
    return {off, shows, shows + std::max(doubt, placeCount_ > 0 ? std::fabs(places_[0].twinBy) : 0.0), doubt, rounding, twinBy};
}

void Lv2Transport::followStray(const TimeInfo& count, bool same, const StrayBounds& bounds, std::int64_t frames, double perFrame,
                               double sampleRate)
{
    // Where the host's positions have moved at another pace than its stated tempo over all the
    // places kept, beyond what its rounding and jitter explain, its pace is the one to play at:
    // the line the paces since those places lie on, here, and along it on. So too where the count
    // ran at a pace they showed and missed this position as far as they have shown they lie off
    // it: over all the places kept a ramp's gain may cancel what a pace it left (a clock's drift)
    // lost.
    const Place& oldest = places_[0];
    const double strayed = base_.ppqPosition - oldest.quarters - double(oldest.framesAgo) * perFrame;
    // Read the other way at both ends (a host whose fraction the places have not told apart), the
    // places stray by as much more as that moves each: the stray is the lesser of the two.
    const double twinStrayed = strayed + bounds.twinBy - oldest.twinBy;
    const bool missed = same && noise_ > 0.0 && count.transportRunning && count.tempo != base_.tempo &&
                        std::fabs(base_.ppqPosition - count.ppqPosition) > bounds.offOrTwin;
    if (std::min(std::fabs(strayed), std::fabs(twinStrayed)) > bounds.shows || missed) {
        const int from = std::max(newestSpan(), 0);
        double pace = 0.0, change = 0.0;
        // The line through them is fitted within the bound they strayed beyond: within a few times
        // their noise the fit would take what showed the stray for noise. A span it finds off alone
        // within that noise shows no rounding turned over beyond what it holds (within the tick,
        // rounding moves none so far: a ramp's span, taken for noise, would hide the ramp's next).
        const double turned = fitPace(from, perFrame, std::fabs(strayed) > bounds.off ? bounds.off : bounds.shows, pace, change);
        if (turned > bounds.off)
            noise_ = std::max(noise_, turned);
        // No ramp moves its pace by half within as long again as the host took.
        if (std::fabs(change) * double(std::max<std::int64_t>(frames, places_[std::size_t(from)].framesAgo)) > 0.5 * pace)
            change = 0.0;
        if (pace > 0.0) {
            base_.tempo = pace * 60.0 * sampleRate / base_.speed;
            bend_ = change;
        }
    } else if (noiseSamples_ < kNoiseSamples && same && count.transportRunning && count.tempo == base_.tempo &&
               4 * frames <= oldest.framesAgo && !rampsFrom(base_.ppqPosition - count.ppqPosition, strayed)) {
        // The count ran at the stated tempo, which the places kept show: how far the host's first
        // such positions lay off it is its rounding and jitter (a pace it moved at since shows over
        // the places kept, far longer than since the last position, before one lies as far off).
        ++noiseSamples_;
        const double lay = std::fabs(base_.ppqPosition - count.ppqPosition);
        noise_ = std::max(noise_, lay);
        // Jitter scatters each place; a clock's drift (or a rounding that repeats) lays each span
        // off alike. What the lay moves by from one span to the next (half of it: each lay spans
        // two places), beyond the tick it rounds to, is its jitter.
        const double layFrames = (base_.ppqPosition - count.ppqPosition) / perFrame;
        if (lastLay_) {
            if (const double beyond = std::max(0.5 * std::fabs(layFrames - *lastLay_) - bounds.rounding / perFrame, 0.0); beyond > jitter_)
                jitter_ = beyond, jitterPace_ = perFrame;
        }
        lastLay_ = layFrames;
    }
}

}  // namespace platform
