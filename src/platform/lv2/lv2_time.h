// The host's transport from LV2 time:Position objects. Hosts send a position when something
// changes (start, stop, a jump, a new tempo), not every block, so between two objects the
// transport runs on at its tempo.
#pragma once

#include <cstdint>

#include <lv2/atom/atom.h>

#include "platform/lv2/lv2_urids.h"
#include "platform/plugin/time_info.h"

namespace platform {

// The fields of a time:Position the wrapper reads. `beat` is the musical position in beats
// (of `beatUnit`), `bar`/`barBeat` its other form; tempo is in beats per minute.
struct Lv2Position {
    double beatsPerMinute = 0.0;
    double beat = 0.0;
    double bar = 0.0;
    double barBeat = 0.0;
    double beatsPerBar = 4.0;
    double beatUnit = 4.0;
    double speed = 0.0;
    bool hasTempo = false, hasBeat = false, hasBar = false, hasBarBeat = false;
    bool hasBeatsPerBar = false, hasBeatUnit = false, hasSpeed = false;
};

// Reads the fields of one time:Position object; false when the object is not one. Numbers may
// come as float, double, int or long; non-finite ones are ignored.
bool readLv2Position(const LV2_Atom_Object* object, const Lv2Urids& urids, Lv2Position& out);

// The transport after `position` arrived while the transport was `current`. Fields the
// position lacks keep their values; tempo and position are turned from beats of `beatUnit`
// into quarter notes; the transport runs while the speed is above 0 and no more than
// kMostHostSpeed.
TimeInfo applyLv2Position(const TimeInfo& current, const Lv2Position& position);

// Keeps the transport between positions: the last one received and the frames since.
class Lv2Transport {
public:
    TimeInfo now(double sampleRate) const { return timeInfoAfter(base_, framesSince_, sampleRate); }
    void receive(const Lv2Position& position, double sampleRate);
    void advance(std::int64_t frames) { framesSince_ += frames; }

private:
    TimeInfo base_;
    std::int64_t framesSince_ = 0;
};

}  // namespace platform
