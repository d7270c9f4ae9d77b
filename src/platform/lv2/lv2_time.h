// The host's transport from LV2 time:Position objects. Hosts send a position when something
// changes (start, stop, a jump, a new tempo), not every block, so between two objects the
// transport runs on at its tempo.
#pragma once

#include <cstdint>
#include <optional>

#include <lv2/atom/atom.h>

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

// How a host counts a beat in a meter whose note is not a quarter. By LV2's definition the tempo
// and the beat's fraction are in beats of `beatUnit` (kBeatUnit). Ardour 7 sends the fraction in
// quarter notes (1/1920 of a quarter a tick, inside the meter's beat) and the tempo in the note
// value of its tempo, which it does not send: quarters, eighths, halves, sixteenths or wholes.
// In meters of quarters the first two read alike.
enum Lv2Reading : int {
    kBeatUnit,
    kQuarterTempoQuarters,
    kQuarterTempoEighths,
    kQuarterTempoHalves,
    kQuarterTempoSixteenths,
    kQuarterTempoWholes,
    kLv2Readings
};

// Reads the fields of one time:Position object; false when the object is not one. Numbers may
// come as float, double, int or long; non-finite ones are ignored.
bool readLv2Position(const LV2_Atom_Object* object, const Lv2Urids& urids, Lv2Position& out);

// The transport after `position` arrived while the transport was `current`. Fields the
// position lacks keep their values; tempo and position are turned into quarter notes as
// `reading` counts them; the transport runs while the speed is above 0 and no more than
// kMostHostSpeed.
TimeInfo applyLv2Position(const TimeInfo& current, const Lv2Position& position, Lv2Reading reading = kBeatUnit);

// Keeps the transport between positions: the last one received and the frames since. It learns
// how the host counts a beat from its positions against the frames between them: while the
// host plays on, the reading it has kept must lead from one position to the next at its tempo;
// when it does not and another reading does, that one is the host's. When none does although
// the host's frames ran on (it says so in time:frame), its positions cannot be reconciled with
// its frames: the transport plays on by its own count until the host's positions agree with it
// again, or have agreed among themselves for a whole bar. A host that does not send its frames
// jumps where its positions lead. In meters of halves (2/2, 3/2) nothing is learnt: LV2's
// reading stands (Ardour's beats there run on into the next half note, and no reading of its
// positions places its quarter notes).
class Lv2Transport {
public:
    TimeInfo now(double sampleRate) const;
    void receive(const Lv2Position& position, double sampleRate);
    void advance(std::int64_t frames) { framesSince_ += frames; }
    Lv2Reading reading() const { return reading_; }

private:
    TimeInfo base_;
    std::int64_t framesSince_ = 0;
    Lv2Reading reading_ = kBeatUnit;
    bool learnt_ = false;        // a position showed the reading; until then it follows the meter
    Lv2Position anchor_;         // a running position the later ones are held against
    std::int64_t anchorFrames_ = 0;  // the frames since it
    bool hasAnchor_ = false;
    std::optional<double> lastFrame_;  // the last position's time:frame
    bool ownCount_ = false;      // playing on by the transport's own count
    bool recounted_ = false;     // the last position changed the reading
};

}  // namespace platform
