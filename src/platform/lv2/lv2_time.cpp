#include "platform/lv2/lv2_time.h"

#include <cmath>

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

// The note value of the tempo each reading takes (0: the beat unit).
constexpr double kTempoNotes[kLv2Readings] = {0.0, 4.0, 8.0, 2.0, 16.0, 1.0};
// A host's positions agree with the frames between them within its rounding (a tick either way)
// or jitter (a few frames); readings that differ do so by a beat's leap or a factor of two.
constexpr double kAgreeQuarters = 1.0 / 96.0;
constexpr double kAgreeFrames = 32.0;
// Ardour rounds its fraction to the nearest 1/1920 quarter note.
constexpr double kQuarterTick = 1.0 / 1920.0;

// The meter after `position`, from `current`'s.
void meterOf(const Lv2Position& position, int& numerator, int& denominator)
{
    if (position.hasBeatsPerBar && position.beatsPerBar >= 1.0 && position.beatsPerBar <= 1000.0)
        numerator = int(std::lround(position.beatsPerBar));
    if (position.hasBeatUnit && position.beatUnit >= 1.0 && position.beatUnit <= 256.0)
        denominator = int(std::lround(position.beatUnit));
}

// Where `position` lies in quarter notes as `reading` counts it, in a meter of `numerator` beats
// of `denominator`; false when it tells no place (or one the reading cannot send).
bool quartersOf(const Lv2Position& position, int numerator, int denominator, Lv2Reading reading, double& out)
{
    const double unit = 4.0 / double(denominator);
    double beats = 0.0;
    if (position.hasBeat)
        beats = position.beat;
    else if (position.hasBar)
        beats = position.bar * double(numerator) + (position.hasBarBeat ? position.barBeat : 0.0);
    else
        return false;
    if (reading == kBeatUnit) {
        out = beats * unit;
        return true;
    }
    // Whole beats of the meter, and the fraction in quarter notes: at most a beat's worth.
    const double whole = std::floor(beats), fraction = beats - whole;
    if (unit < 1.0 && fraction >= unit + kQuarterTick / 2.0)
        return false;
    out = whole * unit + fraction;
    return true;
}

double tempoOf(double beatsPerMinute, int denominator, Lv2Reading reading)
{
    return beatsPerMinute * 4.0 / (reading == kBeatUnit ? double(denominator) : kTempoNotes[reading]);
}

}  // namespace

TimeInfo applyLv2Position(const TimeInfo& current, const Lv2Position& position, Lv2Reading reading)
{
    TimeInfo info = current;
    meterOf(position, info.numerator, info.denominator);
    if (position.hasTempo && position.beatsPerMinute > 0.0)
        info.tempo = tempoOf(position.beatsPerMinute, info.denominator, reading);
    quartersOf(position, info.numerator, info.denominator, reading, info.ppqPosition);
    // Faster than any host plays is no transport, as stopped is.
    if (position.hasSpeed)
        info.transportRunning = position.speed > 0.0 && position.speed <= kMostHostSpeed;
    return info;
}

TimeInfo Lv2Transport::now(double sampleRate) const
{
    TimeInfo info = timeInfoAfter(base_, framesSince_, sampleRate);
    info.recounted = recounted_ && framesSince_ == 0;
    return info;
}

void Lv2Transport::receive(const Lv2Position& position, double sampleRate)
{
    const TimeInfo count = now(sampleRate);
    anchorFrames_ += framesSince_;
    TimeInfo meter = count;
    meterOf(position, meter.numerator, meter.denominator);
    const bool halves = meter.denominator < 4;
    if (!learnt_ || halves)
        reading_ = kBeatUnit;
    TimeInfo host = applyLv2Position(count, position, reading_);
    double here = 0.0;
    const bool placed = quartersOf(position, meter.numerator, meter.denominator, kBeatUnit, here);
    bool follow = true, anchor = true, recounted = false;
    if (placed && hasAnchor_ && host.transportRunning && count.transportRunning && !halves && sampleRate > 0.0) {
        TimeInfo was = count;
        meterOf(anchor_, was.numerator, was.denominator);
        const bool sameTempo = anchor_.hasTempo == position.hasTempo && anchor_.beatsPerMinute == position.beatsPerMinute;
        // Does `reading` lead from the anchor to this position at the anchor's tempo?
        double span = 0.0;  // in quarter notes, as `reading` counts them
        const auto agrees = [&](Lv2Reading reading) {
            double from = 0.0, to = 0.0;
            if (!quartersOf(anchor_, was.numerator, was.denominator, reading, from) ||
                !quartersOf(position, meter.numerator, meter.denominator, reading, to))
                return false;
            const double tempo =
                anchor_.hasTempo && anchor_.beatsPerMinute > 0.0 ? tempoOf(anchor_.beatsPerMinute, was.denominator, reading) : count.tempo;
            const double perFrame = tempo / 60.0 / sampleRate;
            span = double(anchorFrames_) * perFrame;
            return std::fabs(to - (from + span)) < std::max(kAgreeQuarters, kAgreeFrames * perFrame);
        };
        const bool framesRanOn =
            position.hasFrame && lastFrame_.has_value() && std::fabs(position.frame - *lastFrame_ - double(framesSince_)) <= 1.0;
        const double tolerance = std::max(kAgreeQuarters, kAgreeFrames * count.tempo / 60.0 / sampleRate);
        if (agrees(reading_)) {
            // A long agreement, or a new tempo, starts the next comparison here.
            anchor = !sameTempo || span >= 1.0;
            if (ownCount_ && std::fabs(host.ppqPosition - count.ppqPosition) >= tolerance) {
                follow = span >= 4.0 * double(meter.numerator) / double(meter.denominator);
                anchor = follow;
            }
        } else {
            int other = 0;
            while (other < kLv2Readings && (other == reading_ || !agrees(Lv2Reading(other))))
                ++other;
            if (other < kLv2Readings && (framesRanOn || !position.hasFrame)) {
                recounted = true;
                reading_ = Lv2Reading(other);
                learnt_ = true;
                host = applyLv2Position(count, position, reading_);
            } else if (framesRanOn) {
                follow = std::fabs(host.ppqPosition - count.ppqPosition) < tolerance;
            }
        }
    }
    ownCount_ = !follow;
    if (!follow)
        host.ppqPosition = count.ppqPosition;  // the host's tempo and meter, the transport's own place
    if (!placed || !host.transportRunning) {
        hasAnchor_ = placed && host.transportRunning;
    } else if (anchor || !hasAnchor_) {
        anchor_ = position;
        anchorFrames_ = 0;
        hasAnchor_ = true;
    }
    lastFrame_.reset();
    if (position.hasFrame)
        lastFrame_ = position.frame;
    base_ = host;
    framesSince_ = 0;
    recounted_ = recounted;
}

}  // namespace platform
