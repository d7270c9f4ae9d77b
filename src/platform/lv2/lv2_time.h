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

// Reads the fields of one time:Position object; false when the object is not one. Numbers may
// come as float, double, int or long; non-finite ones are ignored.
bool readLv2Position(const LV2_Atom_Object* object, const Lv2Urids& urids, Lv2Position& out);

// The transport after `position` arrived while the transport was `current`. Fields the
// position lacks keep their values; tempo and position are turned into quarter notes as
// `reading` counts them; the transport runs while the speed is above 0 and no more than
// kMostHostSpeed, at that speed. Where a fraction that runs on past a quarter note leaves the
// place open (meters of halves), the one nearest a running `current` is taken.
TimeInfo applyLv2Position(const TimeInfo& current, const Lv2Position& position, Lv2Reading reading = kBeatUnit);

// Keeps the transport between positions: the last one received and the frames since. It learns
// how the host counts a beat from its positions against the frames between them: while the
// host plays on, the reading it has kept must lead from one position to the next at its tempo;
// when it does not and another reading does, that one is the host's. A host that says in
// time:frame that its frames ran on shows this in one step. Without time:frame one position may
// be a seek or a wrap that fits any reading once, so a reading changes only when the positions
// after that one agree with it again, on their own, across a span where the two readings part:
// two agreements in a row that no single jump can make. Until a reading is learnt the meter's
// note is taken (LV2's). When no reading leads on although the host's frames ran on, its
// positions cannot be reconciled with its frames: the transport plays on by its own count until
// they agree with it again, or have agreed among themselves for a whole bar. A change of meter
// while rolling is followed at once: from there the host's bars, counted in the meter in force,
// decide; a tempo number that stays through a change of the meter's note is in a note of its own.
// A host that does not send its frames jumps where its positions lead.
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
    Lv2Position anchor_;         // a running position the later ones are held against
    std::int64_t anchorFrames_ = 0;  // the frames since it
    double anchorPlace_ = 0.0;       // its place as the reading held took it
    bool anchorSure_ = false;        // a place the count led to (not a start's or a jump's guess)
    bool hasAnchor_ = false;
    // Without frames: the readings (a bit each) that led to `pending_`'s position once, where the
    // held one did not, and the frames since it.
    std::uint32_t candidates_ = 0;
    Lv2Position pending_;
    std::int64_t pendingFrames_ = 0;
    std::optional<double> lastFrame_;  // the last position's time:frame
    double lastBeatsPerMinute_ = 0.0;  // and its tempo, as sent
    bool ownCount_ = false;      // playing on by the transport's own count
    bool recounted_ = false;     // the last position changed the reading
    // Until a host that sends its frames shows how it counts (a position after its start, its
    // frames run on), no hit at or past the meter's next beat is played: a reading may run ahead
    // of the host, and Ardour, sending positions now and then, sends one at each beat. A host
    // silent for longer than the slowest reading takes there sends positions only on change.
    void holdUntilShown(const Lv2Position& position, const TimeInfo& count, const TimeInfo& host, bool framesRanOn,
                        double sampleRate);
    double holdFrom_ = 0.0;
    std::int64_t holdFrames_ = 0;  // from the last position, the frames it holds for
    bool shown_ = false;
};

}  // namespace platform
