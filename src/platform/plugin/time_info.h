// The host's transport as a plug-in sees it at the start of a block.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace platform {

struct TimeInfo {
    // Quarter notes a minute the host's timeline moves at: its tempo, or the rate its positions show
    // against its frames where that tempo disagrees (a ramp stated by its first tempo); 0: none given.
    double tempo = 0.0;
    double ppqPosition = 0.0;    // musical position in quarter notes
    int numerator = 4;           // time signature
    int denominator = 4;
    bool transportRunning = false;
    // How fast the host plays its timeline: the quarter notes a minute of `tempo` pass this many
    // times as fast in the frames (varispeed). Hits keep their place on the timeline.
    double speed = 1.0;
    // Which pass of the host's timeline this is: it changes whenever the host itself jumps (a
    // seek, a range's wrap, a start elsewhere, its bars counted anew in a new meter). A count read
    // anew, and a stop and a start at the same place, keep it: what sounded in a pass never sounds
    // again in it. A jump the next position shows was none (a leap without time:frame that fits
    // another reading) is taken back: the pass before, one less, goes on.
    std::uint64_t pass = 0;
    // Where the host's pass began, where its count began anew (a new meter's bar line, which the
    // host may tell only after it: Ardour tells one at the next cycle), and where a count read
    // another way places the pass's start: nothing before it was passed over. Infinite otherwise.
    double passFrom = std::numeric_limits<double>::infinity();
    // A leap without time:frame that another reading of the host's count leads to is followed as
    // the host's jump, but may be that count: where the count held had got to, behind the leap's
    // target, or, where that count began the pass behind where the held one's guess did, where it
    // began. What lies from there to the leap's target went by unheard if so. Infinite otherwise.
    double leapFrom = std::numeric_limits<double>::infinity();
    // Which reading of the host's count this is: it changes where the count is read anew (another
    // way of counting learnt from the host's positions). The leap there is the count's, not the
    // host's rounding.
    std::uint64_t reading = 0;
    // How far the host's positions may lie off its timeline, in quarter notes: half the tick it
    // rounds them to, where its positions show one; 0 otherwise.
    double rounding = 0.0;
    // Where the count was read anew: the quarter notes a minute of the frames (a tempo times a speed)
    // at which the host went from its position before to this one, as the reading now held reads both,
    // so how long ago what the count passed over went by. 0: not shown (taken as the tempo at the
    // speed the host rolled at before).
    double pastPace = 0.0;
    // Where that pace began (the host's last position, read the same way), and the pace the host
    // went at before it, in the ratio it stated the two: what lies behind went by at that one.
    // -infinity and 0: pastPace throughout. Told with no pace shown too, where the last step was
    // too short to move the host's place.
    double pastPaceFrom = -std::numeric_limits<double>::infinity();
    double earlierPace = 0.0;
    // Where the count was read anew: the host's position there told the tempo, speed and meter of
    // the one before, only another place. A host that tells its transport only when it changes
    // would have told nothing there: this one tells its place as it rolls.
    bool toldPlaceOnly = false;
    // Where `tempo` is the pace the host's positions show instead of the tempo it states, that
    // stated tempo in quarter notes a minute, as the count reads it; 0 otherwise.
    double statedTempo = 0.0;

    // A beat of the meter, in quarter notes.
    double meterBeat() const { return 4.0 / double(std::max(denominator, 1)); }

    bool operator==(const TimeInfo&) const = default;
};

// A transport no music uses counts as none: a tempo outside these quarter notes a minute, a
// position farther than this from the start in quarter notes, or a host's speed above this many
// times the normal one. Past them a block's work would grow with the values, or a step of one loop
// would no longer move a position.
constexpr double kLeastHostTempo = 1.0;
constexpr double kMostHostTempo = 10000.0;
constexpr double kFarthestHostPosition = 1e9;
constexpr double kMostHostSpeed = 100.0;

// `info`, or no transport at all (stopped, no tempo) when its tempo (0: none given) or its
// position is one no music uses.
TimeInfo usableTransport(const TimeInfo& info);

// The transport `frames` frames after `start`: a running transport with a tempo moves on at
// that tempo and speed, a stopped one stays. Every host side computes later positions with this one
// expression, so that they agree to the bit.
TimeInfo timeInfoAfter(const TimeInfo& start, std::int64_t frames, double sampleRate);

// Sample rates outside what any audio interface runs at are brought into 8000..768000 Hz; one
// that is not a number becomes 44100 Hz.
double clampSampleRate(double sampleRate);

}  // namespace platform
