// A fuzzer of host behaviour for the instrument's bundle: a host of our own, drawn from a seed, plays
// its transport through kestomar.lv2 in this process (rates, block lengths, how and how often it
// tells its position, how it counts a beat, meters, tempo steps and ramps, meter changes, speeds,
// stops, seeks, loop ranges, locates, jitter and drift), and what the instrument sends is judged by
// each hit's identity against where the host's own timeline puts it.
//
// The truth is the host's timeline: for each frame it rolls, its place in quarter notes as the
// instrument must read it (its bars counted in the meter in force, so a meter change leaps at its
// bar line) at its real tempo times its speed, whatever tempo it states. A pass runs between the
// host's own jumps (a start elsewhere, a seek, a wrap, a locate); a stop and a start at the same
// place go on with the pass. Each hit of each pass (its pass, the meter changes before it, its repeat
// of the loop, its index) is wanted at most once: at the frame where the timeline reaches its beat, plus its nudge in the
// timeline's seconds; at a transport start a hit whose beat lies in the first block but whose
// nudge put it before the start is chased, its note at the start. The allowances (kAllowances) say
// where a note may stray or be missing, and each is named in a replay's trace.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
    kOnChange,        // a position only when something changes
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
    kMeterChange,
    kMeterInBlock,     // a meter change's bar line inside a block, a position there
    kMeterToldLate,    // a meter change's bar line inside a block, told at the next block's start
    kMeterNoteOnly,    // a change of the meter's note alone (3/4-3/8, 6/8-6/4, 2/4-2/2)
    kMeterNoteTwice,   // two changes of the meter's note in a row
    kSpeedOther,       // a speed other than 1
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

// The allowances: where a note may stray from its moment or be left out, one row each, named in a
// replay's trace beside each note it let through. Tighten a row by narrowing it or turning it off.
enum AllowanceId : int {
    kNoAllowance,
    kPositionPrecision,
    kPieceEnd,
    kFirstRoll,
    kOnChangeNotStandard,
    kMeterToldLateRow,
    kNudgeAcrossChange,
    kRampStart,
    kRampEnd,
    kFramelessAgain,
    kAllowanceCount
};
struct Allowance {
    AllowanceId id;
    const char* name;
    bool on;
    const char* what;
};
extern const Allowance kAllowances[kAllowanceCount];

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

// Where a piece of a pass starts or ends, and why.
enum class Edge { Run, TransportStart, Jump, MeterLeap, Stop };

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

// Draws a host from `seed`; a `focus` makes it a plain host (a position every block with its frames,
// counted as the standard counts, exact, at speed 1, no event) with those kinds of behaviour forced
// into it. `loops` is how many loops there are to play.
Script makeScript(std::uint64_t seed, std::size_t loops, const Focus& focus = {});

// Plays `script` into `host` (a fresh instance at the script's rate); the note-ons it sent.
std::vector<NoteOn> playScript(kmhost::Lv2Host& host, const Script& script);

// A wanted note: its hit's identity, its frame, the frames a note of its number may go out in, and
// whether it must; the allowance that widened it or let it be left out.
struct Window {
    double from = 0.0, to = 0.0, want = 0.0;
    AllowanceId allowance = kNoAllowance;
    double precision = 0.0;  // frames the host's positions may lie off (kPositionPrecision)
};
struct Wanted {
    int pass = 0, meters = 0, repeat = 0, hit = 0;
    int note = 0;
    bool required = true;
    std::vector<Window> windows;
    AllowanceId allowance = kNoAllowance;  // that made it optional
    int matched = -1;  // the index of the sent note that matched it
};

struct Verdict {
    std::vector<Wanted> wanted;
    std::vector<NoteOn> sent;
    std::vector<int> sentMatch;  // per sent note: its wanted, or -1 (-2: another of one matched, allowed)
    std::size_t missing = 0, extra = 0, whileStopped = 0;
    double worst = 0.0;  // the farthest a wanted note's nearest sent one lay, in frames
    double slack = 0.0;
    bool failed() const { return missing > 0 || extra > 0 || whileStopped > 0; }
};

// Judges what the instrument sent for `script` playing `loop`.
Verdict judge(const Script& script, const HostedLoop& loop, const std::vector<NoteOn>& sent);

// One line: the figures of a verdict.
std::string summary(const Verdict& verdict);
// Every call: its frames, the truth, the positions sent, and the notes got against those wanted,
// each with the allowance that let it through.
std::string trace(const Script& script, const Verdict& verdict);
// How to play `seed` again alone, with its whole trace.
std::string replayHint(std::uint64_t seed);

// One seed: the host drawn, the instrument opened (LV2_PATH) and played, the verdict.
struct Run {
    Script script;
    Verdict verdict;
    bool opened = false;
};
Run runSeed(std::uint64_t seed, const std::vector<HostedLoop>& loops, const Focus& focus = {});

}  // namespace kmtest::hostfuzz
