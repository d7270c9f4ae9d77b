// A fuzzer of host behaviour for the instrument's bundle: a host of our own, drawn from a seed, plays
// its transport through kestomar.lv2 in this process (rates, block lengths, how and how often it
// tells its position, how it counts a beat, meters, tempo steps and ramps, meter changes, speeds,
// stops, seeks, loop ranges, locates, jitter and drift), and what the instrument sends is judged by
// each hit's identity against a continuous run of the same loop by the same bundle
// (support/continuous_run.h).
//
// The host's timeline says where each hit belongs: for each frame it rolls, its place in quarter
// notes as the instrument must read it (its bars counted in the meter in force, so a meter change
// leaps at its bar line) at its real tempo times its speed, whatever tempo it states. The continuous
// run gives each note of the loop its place and its push. A pass runs between the host's own jumps (a
// start elsewhere, a seek, a wrap, a locate); a stop and a start at the same place go on with the
// pass. Each hit of each pass (its pass, the meter changes before it, its repeat of the loop, its
// note of the run) is wanted once: at the frame where the timeline reaches its place, plus its push
// in the timeline's seconds. A note may stray from there, be left out or go out twice only as a row
// of kLimits says: the limits the README states, each with its bound; a replay's trace names the row
// beside each note it let through.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/continuous_run.h"
#include "support/hosted_instrument.h"

namespace kmtest::hostfuzz {

// What a run's host did, for the failure rates per kind of host behaviour. A run has several.
enum Category : int {
    kRate44k,
    kRate48k,
    kRate96k,
    kBlocksFixed,
    kBlocksVarying,
    kBlocksTiny,      // blocks of 32 frames or fewer
    kBlocksLong,      // blocks of 2048 frames or more
    kFirstBeat64,     // a first roll from the start in blocks of 64 frames
    kEveryBlock,      // a position every block
    kOnChange,        // a position only when something changes (its stated tempo included)
    kEveryNth,        // a position every Nth block, and at changes
    kArdourLike,      // a position where a cycle does not go on as the last foretold
    kWithFrames,      // time:frame sent
    kWithoutFrames,
    kWithBeat,        // time:beat sent beside bar and bar beat
    kArdourCount,     // the bar beat's fraction in quarter notes inside the meter's beat
    kTempoOtherNote,  // the tempo in another note value than the meter's
    kEighthsInQuarters,  // x/8 with the tempo in quarter notes
    kHalves,          // 2/2 and 3/2
    kNotStandard,     // a count the standard does not read right
    kTempoStep,
    kTempoDoubleHalf,  // x2 and x1/2 steps
    kRampFollowed,     // a ramp whose stated tempo follows it
    kRampStuck,        // a ramp whose stated tempo stays at its first
    kRampInRange,      // a ramp inside a loop range
    kRampOnChange,     // a ramp told by a host that sends positions only on change
    kRampEveryNth,     // a ramp told by a host that sends a position every Nth block
    kRampArdour64,     // a ramp told as Ardour tells it in cycles of 64 frames: a position a beat
    kRampHolds,        // a ramp that ends inside a block and holds its last tempo
    kLocateIntoRamp,   // a locate to a place inside a ramp of the host's map
    kMeterChange,
    kMeterInBlock,     // a meter change's bar line inside a block, a position there
    kMeterToldLate,    // a meter change's bar line inside a block, told at the next block's start
    kMeterNoteOnly,    // a change of the meter's note alone (3/4-3/8, 6/8-6/4, 2/4-2/2)
    kMeterNoteTwice,   // two changes of the meter's note in a row
    kRangeOverMeter,   // a loop range spanning a meter change
    kMeterAfterLocate,  // a meter change just after a locate
    kHalvesRangeFrameless,  // 2/2 or 3/2 with a loop range, without time:frame
    kSpeedOther,       // a speed other than 1
    kSpeedAboveTwo,    // a speed above 2 (up to 4)
    kSpeedChange,
    kSpeedEveryBlock,
    kStopSamePlace,
    kStopElsewhere,
    kQuickStop,        // a stop of one block and a start at the same place
    kSeek,
    kLoopRange,        // a host's loop range: each wrap cuts a block at the range's end
    kLocateLoop,       // a host that locates back every few quarter notes
    kOnChangeLocateLoop,
    kJustBeforeBeat,   // a start 0.0001 quarter note before a beat
    kLatePosition,     // a position a block late, without time:frame
    kJitter,
    kDrift,
    kTick1920,
    kTick960,
    kPlain,            // rolls only, at one tempo and speed, its count the standard's
    kCategoryCount
};
const char* categoryName(Category category);
// Kinds of behaviour forced into a host together.
using Focus = std::vector<Category>;
// The categories of those names, joined by '+' ("speed every block+without time:frame"); none where
// a name is no category's.
std::optional<Focus> focusNamed(const std::string& names);

// The limits: where a note may stray from its moment, be left out or go out twice, one row each, a
// row of the README's table in its words (which host, what the producer hears, how far, how often).
// Nothing else is let through.
enum LimitId : int {
    kStrict,            // every note: no limit beyond the common bound
    kRounding,
    kJumpEdge,
    kPushAcrossChange,
    kRampInBlock,
    kRampStart,
    kRampUnpinned,
    kDriftUntilShown,
    kPassedOver,
    kLateMeter,
    kFirstRoll,
    kFirstSpanUnread,
    kSecondSpanUnread,
    kFramelessTwice,
    kReadByStandard,
    kHalvesJump,
    kHalvesAtTwice,
    kLimitCount
};
struct Limit {
    LimitId id;
    const char* name;
    const char* host;   // which host
    const char* hears;  // what the producer hears
    const char* much;   // how far
    const char* often;  // how often
};
extern const Limit kLimits[kLimitCount];

// One time:Position the host sends inside a call.
struct Position {
    int offset = 0;
    HostCount count;         // as the host tells it, its speed included (0: stopped)
    double tempo = 0.0;      // stated, quarter notes a minute
    double quarters = 0.0;   // as sent (rounded or a few frames off)
    std::int64_t frame = 0;  // the host's timeline frame
};

// How the host's place moves through part of a call: its tempo changes by `slope` a quarter note
// (a ramp), and `perFrame` (speed / (60 x rate), times the drift) turns a tempo into quarter notes a
// frame.
struct Motion {
    double q0 = 0.0;
    double tempo = 0.0;  // real, quarter notes a minute of the timeline, at q0
    double slope = 0.0;
    double perFrame = 0.0;
    double at(double frames) const;
    double tempoAt(double frames) const;
    // Frames from the first until the place reaches `q` (negative before it; huge where never).
    double framesTo(double q) const;
};

// A stretch of a call along one motion, or standing still.
struct Segment {
    int offset = 0, frames = 0;
    bool rolling = false;
    Motion motion;
    double speed = 1.0;
    double stated = 0.0;  // the tempo the host states here, quarter notes a minute
    bool stuck = false;   // a ramp the host states by its first tempo
    bool known = false;   // a ramp of the host's map it has rolled through before (a range's later pass)
    int pass = 0, piece = 0;
    // The meter changes the run has had: the bars after one are the host's new bars, their hits new
    // ones even where the count leapt back onto places it played.
    int meters = 0;
};

// One call of the instrument's run: its frames, the positions it carries, the truth of its frames,
// and what the host did there.
struct Call {
    std::int64_t frame = 0;  // from the start of the run
    int frames = 0;
    std::vector<Position> positions;
    std::vector<Segment> truth;
    std::string what;
};

// The host's choices for a run, drawn from its seed.
struct Choices {
    double rate = 48000.0;
    int block = 512;     // fixed block; 0: varying
    int blockMost = 4096;  // the longest a varying block
    enum class Positions { EveryBlock, OnChange, EveryNth, Ardour } positions = Positions::EveryBlock;
    int nth = 1;
    bool frames = true, beat = false;
    bool ardourFraction = false;
    int tempoNote = 0;  // 0: the meter's
    int numerator = 4, denominator = 4;
    double tempo = 120.0;  // quarter notes a minute
    double tick = 0.0;     // rounding of the positions, quarter notes
    int jitter = 0;        // frames
    double drift = 0.0;    // frames a second the positions run ahead of the frames
    double speed = 1.0;
    std::vector<bool> tags = std::vector<bool>(kCategoryCount, false);
    std::string describe() const;
};

// A meter change inside a block told only at the next block's start: the instrument cannot know it
// before that.
struct LateMeter {
    std::int64_t barLine = 0, told = 0;
    Segment old;  // the old count's motion, from the call's start, as the instrument runs it on
    std::int64_t oldFrom = 0;
};

// A host's whole run, made from its seed before anything plays.
struct Script {
    std::uint64_t seed = 0;
    Choices choices;
    std::size_t loop = 0;  // which of the loops it plays
    std::vector<Call> calls;
    std::vector<LateMeter> lateMeters;
    std::int64_t frames = 0;
};

// Does a host counting as `c` in a meter of `denominator` read otherwise than the standard?
bool notStandard(const Choices& c, int denominator);

// Draws a host from `seed`; a `focus` makes it a plain host (a position every block with its frames,
// counted as the standard counts, exact, at speed 1, no event) with those kinds of behaviour forced
// into it. `loops` is how many loops there are to play.
Script makeScript(std::uint64_t seed, std::size_t loops, const Focus& focus = {});

// Plays `script` into `host` (a fresh instance at the script's rate); the note-ons it sent.
std::vector<NoteOn> playScript(kmhost::Lv2Host& host, const Script& script);

// A wanted note: its hit's identity, the frames a note of its number may go out in, and whether it
// must; the limit that widened it, let it be left out or sent twice.
struct Window {
    double from = 0.0, to = 0.0, want = 0.0;
    LimitId limit = kStrict;
    double precision = 0.0;  // frames the host's positions may lie off (kRounding)
};
struct Wanted {
    int pass = 0, meters = 0, repeat = 0, hit = 0;
    int reading = 0;  // 2: a second sound of the hit (the first roll's guess, kFramelessTwice)
    int note = 0;
    bool required = true;
    std::vector<Window> windows;
    LimitId limit = kStrict;  // that made it optional
    int matched = -1;  // the index of the sent note that matched it
};

struct Verdict {
    std::vector<Wanted> wanted;
    std::vector<NoteOn> sent;
    std::vector<int> sentMatch;  // per sent note: its wanted, or -1
    std::size_t missing = 0, extra = 0, whileStopped = 0;
    double worst = 0.0;  // the farthest a wanted note's nearest sent one lay, in frames
    double slack = 0.0;
    std::string fault;   // the continuous run could not be read
    // Where the first note that failed lies: its frame, and what the host did just before it (the
    // first roll, a stretch read by the standard, a ramp, a meter change, a wrap, ...).
    std::int64_t firstFault = -1;
    std::string firstFaultNear;
    double firstRollFrom = 0.0, firstRollTo = 0.0, standardFrom = 0.0, standardTo = 0.0;  // the zones of those rows
    bool failed() const { return missing > 0 || extra > 0 || whileStopped > 0 || !fault.empty(); }
};

// Judges what the instrument sent for `script` against `run`, the continuous run of its loop.
Verdict judge(const Script& script, const ContinuousRun& run, const std::vector<NoteOn>& sent);

// One line: the figures of a verdict.
std::string summary(const Verdict& verdict);
// Every call: its frames, the truth, the positions sent, and the notes got against those wanted,
// each with the limit that let it through.
std::string trace(const Script& script, const Verdict& verdict);
// How to play `seed` again alone, with its whole trace.
std::string replayHint(std::uint64_t seed);

// The loops a fuzzer plays and their continuous runs, each run played once a rate, when first
// wanted.
class Loops {
public:
    explicit Loops(std::vector<HostedLoop> loops) : loops_(std::move(loops)) {}
    std::size_t size() const { return loops_.size(); }
    const HostedLoop& operator[](std::size_t i) const { return loops_[i]; }
    const ContinuousRun& run(std::size_t i, double rate);

private:
    std::vector<HostedLoop> loops_;
    std::map<std::pair<std::size_t, double>, ContinuousRun> runs_;
};

// One seed: the host drawn, the instrument opened (LV2_PATH) and played, the verdict.
struct Run {
    Script script;
    Verdict verdict;
    bool opened = false;
};
Run runSeed(std::uint64_t seed, Loops& loops, const Focus& focus = {});

}  // namespace kmtest::hostfuzz
