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
    }
    return true;
}

TimeInfo applyLv2Position(const TimeInfo& current, const Lv2Position& position)
{
    TimeInfo info = current;
    if (position.hasBeatsPerBar && position.beatsPerBar >= 1.0 && position.beatsPerBar <= 1000.0)
        info.numerator = int(std::lround(position.beatsPerBar));
    if (position.hasBeatUnit && position.beatUnit >= 1.0 && position.beatUnit <= 256.0)
        info.denominator = int(std::lround(position.beatUnit));
    // Beats of the beat unit to quarter notes.
    const double quarters = 4.0 / double(info.denominator);
    if (position.hasTempo && position.beatsPerMinute > 0.0)
        info.tempo = position.beatsPerMinute * quarters;
    if (position.hasBeat)
        info.ppqPosition = position.beat * quarters;
    else if (position.hasBar)
        info.ppqPosition = (position.bar * double(info.numerator) + (position.hasBarBeat ? position.barBeat : 0.0)) * quarters;
    // Faster than any host plays is no transport, as stopped is.
    if (position.hasSpeed)
        info.transportRunning = position.speed > 0.0 && position.speed <= kMostHostSpeed;
    return info;
}

void Lv2Transport::receive(const Lv2Position& position, double sampleRate)
{
    base_ = applyLv2Position(now(sampleRate), position);
    framesSince_ = 0;
}

}  // namespace platform
