#include "platform/lv2/lv2_time.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include <lv2/atom/util.h>
#include <lv2/time/time.h>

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
// Ardour rounds its fraction to the nearest 1/1920 quarter note.
constexpr double kQuarterTick = 1.0 / 1920.0;

// The readings in the order they are tried when `held` no longer leads: first the other fraction
// (a fraction that runs on past a quarter note looks like a faster tempo between two beats), then
// the other tempo notes with Ardour's fraction, then with LV2's. Inside one beat of eighths a
// fraction read wrongly looks like a tempo twice or half as fast: a host whose tempo is not in
// the meter's note is taken to count as Ardour does until a position past a beat shows otherwise.
std::array<Lv2Reading, kReadings> readingsFrom(Lv2Reading held)
{
    std::array<Lv2Reading, kReadings> out;
    int n = 0;
    out[std::size_t(n++)] = held;
    out[std::size_t(n++)] = {held.fraction == kUnitFraction ? kQuarterFraction : kUnitFraction, held.tempoNote};
    for (const Lv2Fraction fraction : {kQuarterFraction, kUnitFraction})
        for (const int note : kTempoNotes)
            if (note != held.tempoNote)
                out[std::size_t(n++)] = {fraction, note};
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
// mean, the one nearest `near` (when it is a number).
bool quartersOf(const Lv2Position& position, int numerator, int denominator, Lv2Reading reading, double near, double& out)
{
    const double unit = 4.0 / double(denominator);
    double beats = 0.0;
    if (position.hasBeat)
        beats = position.beat;
    else if (position.hasBar)
        beats = position.bar * double(numerator) + (position.hasBarBeat ? position.barBeat : 0.0);
    else
        return false;
    if (reading.fraction == kUnitFraction) {
        out = beats * unit;
        return true;
    }
    // Whole beats of the meter, and the fraction in quarter notes: at most a beat's worth.
    const double whole = std::floor(beats), fraction = beats - whole;
    if (unit < 1.0 && fraction >= unit + kQuarterTick / 2.0)
        return false;
    out = whole * unit + fraction;
    // Each whole beat the fraction ran on into moves the reading on by a beat less a quarter.
    if (unit > 1.0 && std::isfinite(near))
        for (double k = 1.0; k < unit && k <= whole; k += 1.0)
            if (const double other = whole * unit + fraction - k * (unit - 1.0); std::fabs(other - near) < std::fabs(out - near))
                out = other;
    return true;
}

double tempoOf(double beatsPerMinute, int denominator, Lv2Reading reading)
{
    return beatsPerMinute * 4.0 / double(reading.tempoNote == 0 ? denominator : reading.tempoNote);
}

std::uint32_t bitOf(Lv2Reading reading)
{
    const int note = int(std::find(std::begin(kTempoNotes), std::end(kTempoNotes), reading.tempoNote) - std::begin(kTempoNotes));
    return std::uint32_t(1) << (int(reading.fraction) * int(std::size(kTempoNotes)) + note);
}

bool runs(double speed)
{
    return speed > 0.0 && speed <= kMostHostSpeed;  // faster than any host plays is no transport
}

}  // namespace

TimeInfo applyLv2Position(const TimeInfo& current, const Lv2Position& position, Lv2Reading reading)
{
    TimeInfo info = current;
    meterOf(position, info.numerator, info.denominator);
    if (position.hasTempo && position.beatsPerMinute > 0.0)
        info.tempo = tempoOf(position.beatsPerMinute, info.denominator, reading);
    const double near = current.transportRunning ? current.ppqPosition : std::nan("");
    quartersOf(position, info.numerator, info.denominator, reading, near, info.ppqPosition);
    if (position.hasSpeed) {
        info.transportRunning = runs(position.speed);
        info.speed = info.transportRunning ? position.speed : 1.0;
    }
    return info;
}

TimeInfo Lv2Transport::now(double sampleRate) const
{
    TimeInfo info = timeInfoAfter(base_, framesSince_, sampleRate);
    info.recounted = recounted_ && framesSince_ == 0;
    info.holdFrom = info.transportRunning && framesSince_ < holdFrames_ ? holdFrom_ : TimeInfo{}.holdFrom;
    return info;
}

void Lv2Transport::receive(const Lv2Position& position, double sampleRate)
{
    const TimeInfo count = now(sampleRate);
    anchorFrames_ += framesSince_;
    pendingFrames_ += framesSince_;
    TimeInfo meter = count;
    meterOf(position, meter.numerator, meter.denominator);
    const bool framesRanOn =
        position.hasFrame && lastFrame_.has_value() && std::fabs(position.frame - *lastFrame_ - double(framesSince_)) <= 1.0;
    // A new meter changes no tempo: a host whose tempo number stays through a change of the
    // meter's note counts its tempo in a note of its own (as Ardour does), one whose number moves
    // with the note counts in the meter's (as LV2 defines).
    if (framesRanOn && count.transportRunning && position.hasTempo && lastBeatsPerMinute_ > 0.0 &&
        meter.denominator != count.denominator) {
        if (reading_.tempoNote == 0 && position.beatsPerMinute == lastBeatsPerMinute_)
            reading_ = {kQuarterFraction, count.denominator};
        else if (reading_.tempoNote != 0 &&
                 position.beatsPerMinute == lastBeatsPerMinute_ * double(meter.denominator) / double(count.denominator))
            reading_ = kBeatUnit;
    }
    TimeInfo host = applyLv2Position(count, position, reading_);
    double here = 0.0;
    const bool placed = quartersOf(position, meter.numerator, meter.denominator, kBeatUnit, 0.0, here);
    bool follow = true, anchor = true, recounted = false, sure = false;
    TimeInfo was = count;
    meterOf(anchor_, was.numerator, was.denominator);
    const bool sameMeter = was.numerator == meter.numerator && was.denominator == meter.denominator;
    bool keepCandidates = false;
    // A new meter is the host's bars from its bar line on: followed as it comes.
    if (placed && hasAnchor_ && host.transportRunning && count.transportRunning && sameMeter && sampleRate > 0.0) {
        const bool sameTempo = anchor_.hasTempo == position.hasTempo && anchor_.beatsPerMinute == position.beatsPerMinute;
        // Does `reading` lead from `from` (`frames` ago) to this position at `from`'s tempo? Where
        // a place is open (a fraction run on), some place `from` may mean must lead to one of this.
        double span = 0.0;  // in quarter notes, as `reading` counts them
        // From a place the count led to, only that place: a fraction run on may fit a wrong reading
        // one quarter note over at every other beat.
        const auto leads = [&](Lv2Reading reading, const Lv2Position& from, std::int64_t frames, double place = std::nan("")) {
            double first = 0.0;
            if (!quartersOf(from, was.numerator, was.denominator, reading, std::nan(""), first))
                return false;
            const double tempo =
                from.hasTempo && from.beatsPerMinute > 0.0 ? tempoOf(from.beatsPerMinute, was.denominator, reading) : count.tempo;
            const double perFrame = tempo * (from.hasSpeed && runs(from.speed) ? from.speed : 1.0) / 60.0 / sampleRate;
            span = double(frames) * perFrame;
            const double step = std::max(4.0 / double(was.denominator) - 1.0, 1.0);
            for (double k = 0.0; k < (std::isfinite(place) ? 1.0 : 4.0); k += 1.0) {
                double start = std::isfinite(place) ? place : first, to = 0.0;
                if (!std::isfinite(place))
                    quartersOf(from, was.numerator, was.denominator, reading, first - k * step, start);
                if (quartersOf(position, meter.numerator, meter.denominator, reading, start + span, to) &&
                    std::fabs(to - (start + span)) < std::max(kAgreeQuarters, kAgreeFrames * perFrame))
                    return true;
            }
            return false;
        };
        const auto agrees = [&](Lv2Reading reading) {
            return leads(reading, anchor_, anchorFrames_, reading == reading_ && anchorSure_ ? anchorPlace_ : std::nan(""));
        };
        const double tolerance = std::max(kAgreeQuarters, kAgreeFrames * count.tempo * count.speed / 60.0 / sampleRate);
        if (candidates_ != 0 && !position.hasFrame) {
            // Of the readings that fitted one position, those that lead on from it: a second
            // agreement, taken once the held reading no longer shares it.
            const bool held = leads(reading_, pending_, pendingFrames_);
            for (const Lv2Reading reading : readingsFrom(reading_))
                if ((candidates_ & bitOf(reading)) != 0 && !leads(reading, pending_, pendingFrames_))
                    candidates_ &= ~bitOf(reading);
            if (held) {
                keepCandidates = true;
            } else if (candidates_ != 0) {
                recounted = true;
                reading_ = *std::find_if(readingsFrom(reading_).begin(), readingsFrom(reading_).end(),
                                         [&](Lv2Reading reading) { return (candidates_ & bitOf(reading)) != 0; });
                host = applyLv2Position(count, position, reading_);
            }
        }
        if (recounted) {
        } else if (agrees(reading_)) {
            // A long agreement, or a new tempo, starts the next comparison here.
            anchor = !sameTempo || span >= 1.0;
            sure = true;
            if (ownCount_ && std::fabs(host.ppqPosition - count.ppqPosition) >= tolerance) {
                follow = span >= 4.0 * double(meter.numerator) / double(meter.denominator);
                anchor = follow;
            }
        } else {
            const auto others = readingsFrom(reading_);
            // A reading that counts this meter as the held one does is no other.
            const auto noteOf = [&](Lv2Reading reading) { return reading.tempoNote == 0 ? was.denominator : reading.tempoNote; };
            const auto other = std::find_if(others.begin() + 1, others.end(), [&](Lv2Reading reading) {
                return !(reading.fraction == reading_.fraction && noteOf(reading) == noteOf(reading_)) && agrees(reading);
            });
            if (other != others.end() && framesRanOn) {
                recounted = true;
                reading_ = *other;
                host = applyLv2Position(count, position, reading_);
            } else if (other != others.end() && !position.hasFrame) {
                // One position without frames may be a seek that fits: followed as the host's
                // jump, the reading kept until the positions after it show one of those it fits.
                candidates_ = 0;
                for (auto it = other; it != others.end(); ++it)
                    if (agrees(*it))
                        candidates_ |= bitOf(*it);
                pending_ = position;
                pendingFrames_ = 0;
                keepCandidates = true;
            } else if (framesRanOn) {
                follow = std::fabs(host.ppqPosition - count.ppqPosition) < tolerance;
            }
        }
    }
    if (!keepCandidates)
        candidates_ = 0;
    ownCount_ = !follow;
    if (!follow)
        host.ppqPosition = count.ppqPosition;  // the host's tempo and meter, the transport's own place
    if (!placed || !host.transportRunning) {
        hasAnchor_ = placed && host.transportRunning;
    } else if (anchor || !hasAnchor_) {
        anchor_ = position;
        anchorPlace_ = host.ppqPosition;
        anchorSure_ = sure && follow;
        anchorFrames_ = 0;
        hasAnchor_ = true;
    }
    holdUntilShown(position, count, host, framesRanOn, sampleRate);
    lastFrame_.reset();
    if (position.hasFrame)
        lastFrame_ = position.frame;
    if (position.hasTempo)
        lastBeatsPerMinute_ = position.beatsPerMinute;
    base_ = host;
    framesSince_ = 0;
    recounted_ = recounted;
}

void Lv2Transport::holdUntilShown(const Lv2Position& position, const TimeInfo& count, const TimeInfo& host, bool framesRanOn,
                                  double sampleRate)
{
    const bool silent = holdFrames_ > 0 && framesSince_ >= holdFrames_;  // positions only on change
    if ((framesRanOn && count.transportRunning) || silent)
        shown_ = true;
    holdFrames_ = 0;
    if (shown_ || !position.hasFrame || !host.transportRunning || (count.transportRunning && framesRanOn) ||
        !(host.tempo > 0.0) || !(sampleRate > 0.0))
        return;
    // A start or a jump: held at the meter's next beat until the host's next position.
    const double beat = 4.0 / double(host.denominator);
    holdFrom_ = (std::floor(host.ppqPosition / beat + 1e-9) + 1.0) * beat;
    const double beatsPerMinute = host.tempo * double(reading_.tempoNote == 0 ? host.denominator : reading_.tempoNote) / 4.0;
    double least = host.tempo;
    for (const int note : kTempoNotes)
        least = std::min(least, tempoOf(beatsPerMinute, host.denominator, {kQuarterFraction, note}));
    const double frames = (holdFrom_ - host.ppqPosition + beat / 8.0) * 60.0 * sampleRate / (least * host.speed);
    holdFrames_ = std::int64_t(std::min(frames, 1e12));
}

}  // namespace platform
