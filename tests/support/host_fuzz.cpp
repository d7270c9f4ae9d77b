#include "support/host_fuzz.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <tuple>
#include <utility>

#include "model/rng.h"

namespace kmtest::hostfuzz {

namespace {

constexpr const char* kCategoryNames[kCategoryCount] = {
    "rate 44.1 kHz", "rate 48 kHz", "rate 96 kHz", "blocks fixed", "blocks varying", "blocks of 32 or fewer",
    "blocks of 2048 or more", "first beat in blocks of 64", "positions every block", "positions on change",
    "positions every Nth block", "positions as Ardour", "with time:frame", "without time:frame", "with time:beat",
    "fraction in quarters (Ardour)", "tempo in another note", "x/8, tempo in quarters", "2/2 and 3/2",
    "not the standard's count", "tempo steps", "tempo x2 and x1/2", "ramp, stated tempo follows",
    "ramp, stated tempo stuck", "ramp inside a loop range", "meter change", "meter change inside a block",
    "meter change told a block late", "change of the meter's note", "two changes of the meter's note",
    "speed other than 1", "speed change", "speed every block", "stop, start at the same place",
    "stop, start elsewhere", "quick stop and start at the same place", "seek", "loop range", "locate loop",
    "on change, locate loop", "start 0.0001 before a beat", "jitter", "drift", "rounded to 1/1920",
    "rounded to 1/960", "plain"};

constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

const Allowance kAllowances[kAllowanceCount] = {
    {kNoAllowance, "", true, ""},
    {kPositionPrecision, "position-precision", true,
     "the slack grows by what the host's positions cannot tell: half its tick (the rounding it was drawn with, or "
     "Ardour's 1/1920 quarter) in frames at the tempo and speed there, and its jitter"},
    {kPieceEnd, "piece-end", true,
     "a note within the slack of where a piece of a pass ends (a jump, a stop, a meter change's bar line) or begins "
     "by a jump may fall either side or be missing; at a stop that the transport starts again from, going on with the "
     "pass, it must go out once: at its moment, or where the transport starts again"},
    {kFirstRoll, "first-roll", true,
     "in an instance's first roll, until the host has shown its count (with time:frame the first position past the "
     "meter's first beat after the start whose frames ran on, without it the second), a host not counting as the "
     "standard: notes within a beat of the meter after that position (and two blocks) may be early, late or missing, "
     "never twice; a jump before that begins the wait again; where the roll stops or jumps before, the hits a count four "
     "times as fast reached may go out, and so may the hits of the beat before a start or a jump (a wrong count may "
     "read it there)"},
    {kOnChangeNotStandard, "on-change-not-standard", true,
     "a host that sends positions only on change and does not count as the standard cannot show its count: only "
     "never twice (as its count or the standard's reading) and never while stopped"},
    {kMeterToldLateRow, "meter-told-late", true,
     "a meter change whose bar line falls inside a block, told at the next block's start: the new count's notes "
     "before that start may be late until it (missing where their sound is over by then), the old count's may go "
     "out, never twice"},
    {kNudgeAcrossChange, "nudge-across-change", true,
     "a hit nudged across a change of the host's pace (a tempo step, a speed change) lies where its nudge in the "
     "timeline's seconds puts it, or where the pace at its beat does: the instrument knows one pace when it decides"},
    {kRampStart, "ramp-start", true,
     "where a ramp begins that the host states by its first tempo, no position has shown its pace yet: until a count "
     "at the pace where it began runs off it by four times the host's rounding and jitter, then in that block and the "
     "two after, and until positions over two spans of 4096 frames, and three positions, have shown how its pace "
     "moves, a note may lie as far off as that count runs off it"},
    {kRampEnd, "ramp-end", true,
     "where a ramp ends between two positions, the count runs on along its line until positions show the steady "
     "pace: as for a ramp's start, a note may lie as far off as a count running on along the ramp's line runs off it"},
    {kFramelessAgain, "frameless-again", true,
     "a host without time:frame that does not count as the standard: the one position that first fits another "
     "reading may be a seek, and is followed as the host's jump, so a note the count sent early may sound again "
     "(within a beat of the meter of a note of its number that matched, not at the same moment)"},
};

const char* categoryName(Category category) { return kCategoryNames[category]; }

std::optional<Focus> focusNamed(const std::string& names) {
    Focus focus;
    std::size_t from = 0;
    while (from <= names.size()) {
        const std::size_t to = std::min(names.find('+', from), names.size());
        const std::string name = names.substr(from, to - from);
        const auto* found = std::find(std::begin(kCategoryNames), std::end(kCategoryNames), name);
        if (found == std::end(kCategoryNames)) return std::nullopt;
        focus.push_back(Category(found - std::begin(kCategoryNames)));
        from = to + 1;
    }
    return focus;
}

double Motion::at(double frames) const {
    if (std::fabs(slope) < 1e-12) return q0 + tempo * perFrame * frames;
    return q0 + (tempo * std::exp(slope * perFrame * frames) - tempo) / slope;
}

double Motion::tempoAt(double frames) const {
    if (std::fabs(slope) < 1e-12) return tempo;
    return tempo * std::exp(slope * perFrame * frames);
}

double Motion::framesTo(double q) const {
    if (perFrame <= 0.0 || tempo <= 0.0) return 1e18;
    if (std::fabs(slope) < 1e-12) return (q - q0) / (tempo * perFrame);
    const double x = 1.0 + slope * (q - q0) / tempo;
    if (x <= 0.0) return slope < 0.0 ? 1e18 : -1e18;
    return std::log(x) / (slope * perFrame);
}

std::string Choices::describe() const {
    std::ostringstream s;
    static const char* policies[] = {"every block", "on change", "every Nth block", "as Ardour"};
    s << rate / 1000.0 << " kHz, blocks " << (block > 0 ? std::to_string(block) : "1-" + std::to_string(blockMost))
      << ", positions " << policies[int(positions)];
    if (positions == Positions::EveryNth) s << " (" << nth << ")";
    s << (frames ? ", time:frame" : ", no time:frame") << (beat ? ", time:beat" : "") << ", " << numerator << "/"
      << denominator << ", fraction " << (ardourFraction ? "in quarters" : "in beats") << ", tempo in "
      << (tempoNote == 0 ? "the meter's note" : "1/" + std::to_string(tempoNote)) << ", " << tempo << " q/min";
    if (tick > 0.0) s << ", rounded to 1/" << std::lround(1.0 / tick);
    if (jitter > 0) s << ", jitter " << jitter;
    if (drift != 0.0) s << ", drift " << drift << " frames/s";
    if (speed != 1.0) s << ", speed " << speed;
    s << "; ";
    bool first = true;
    for (int c = 0; c < kCategoryCount; ++c)
        if (tags[std::size_t(c)]) s << (first ? "" : ", ") << kCategoryNames[c], first = false;
    return s.str();
}

namespace {

const std::pair<int, int> kMeters[] = {{4, 4}, {3, 4}, {5, 4}, {2, 4}, {6, 8}, {9, 8},
                                       {12, 8}, {7, 8}, {3, 8}, {5, 8}, {2, 2}, {3, 2}};
// Meters whose note alone changes, both ways.
const std::pair<std::pair<int, int>, std::pair<int, int>> kNoteChanges[] = {
    {{3, 4}, {3, 8}}, {{6, 8}, {6, 4}}, {{2, 4}, {2, 2}}};
const double kSpeeds[] = {0.25, 0.5, 1.0, 2.0};

// Does a host counting as `c` in a meter of `denominator` read otherwise than the standard?
bool notStandard(const Choices& c, int denominator) {
    return (c.ardourFraction && denominator != 4) || (c.tempoNote != 0 && c.tempoNote != denominator);
}

double pick(km::Rng& rng, double from, double to) { return from + (to - from) * rng.uniform(); }

// The host: its transport as it runs block by block, written into a script's calls.
class Host {
public:
    Host(Choices& choices, km::Rng& rng, Script& out) : c_(choices), rng_(rng), out_(out) {
        tempo_ = stated_ = c_.tempo;
        speed_ = c_.speed;
        num_ = c_.numerator, den_ = c_.denominator;
        const double framesPerQuarter = c_.rate * 60.0 / c_.tempo;
        // Long enough for a few bars and events, short enough that a run costs little.
        const double meanBlock = c_.block > 0 ? c_.block : c_.blockMost / 4.0;
        maxFrames_ = std::int64_t(std::min(pick(rng_, 24.0, 56.0) * framesPerQuarter, 4000.0 * meanBlock));
        maxFrames_ = std::max<std::int64_t>(maxFrames_, std::int64_t(3.0 * framesPerQuarter));
        maxFrames_ = std::min<std::int64_t>(maxFrames_, std::int64_t(40.0 * c_.rate));
    }

    bool room() const { return out_.frames < maxFrames_; }
    double q() const { return q_; }
    double barLength() const { return num_ * 4.0 / den_; }
    int numerator() const { return num_; }
    int denominator() const { return den_; }
    double tempo() const { return tempo_; }
    double speed() const { return speed_; }
    bool rolling() const { return rolling_; }
    void tag(Category c) { c_.tags[std::size_t(c)] = true; }

    // Blocks stopped where the transport stands.
    void stopped(int blocks) {
        if (rolling_) {
            rolling_ = false;
            changed_ = true;
        }
        for (int i = 0; i < blocks; ++i) call("stopped");
    }
    // The transport starts at `q` (a jump unless it is where it stopped).
    void start(double q, const char* what) {
        if (first_ || q != q_) timeline_ = std::floor(q * c_.rate * 60.0 / c_.tempo);
        if (!first_ && q != q_) ++pass_;
        ++piece_;
        first_ = false;
        q_ = q;
        rolling_ = true;
        changed_ = true;
        what_ = what;
    }
    // A jump while rolling, at the next block's start.
    void jump(double q, const char* what) {
        q_ = q;
        ++pass_, ++piece_;
        timeline_ = std::floor(q * c_.rate * 60.0 / c_.tempo);
        changed_ = true;
        what_ = what;
    }
    void tempoStep(double tempo) {
        tempo_ = stated_ = tempo;
        slope_ = 0.0, rampEnd_ = kInf;
        changed_ = true;
        what_ = "tempo step";
    }
    void ramp(double to, double quarters, bool stuck) {
        slope_ = (to - tempo_) / quarters;
        rampEnd_ = q_ + quarters;
        stuck_ = stuck;
        stated_ = tempo_;
        changed_ = true;
        what_ = stuck ? "ramp (stated tempo stuck)" : "ramp";
    }
    bool ramping() const { return rampEnd_ < kInf; }
    void setSpeed(double speed, const char* what) {
        if (speed != speed_) changed_ = true;
        speed_ = speed;
        what_ = what;
    }
    void speedEveryBlock(bool on) { speedEveryBlock_ = on; }
    // A meter change at the next bar line: told at the bar line inside its block, or at the next
    // block's start.
    void meterAtNextBar(int numerator, int denominator, bool inside) {
        pendingMeter_ = {numerator, denominator};
        meterInside_ = inside;
    }
    // A loop range: each time the host reaches `to` it goes on from `from`, cutting its block there.
    // A ramp of `rampOver` quarter notes from `rampAt` to `rampTo` inside it, from the range's
    // tempo at each pass.
    void range(double from, double to, int passes, double rampAt = kInf, double rampTo = 0.0, double rampOver = 0.0,
               bool stuck = false) {
        range_ = {from, to, passes, tempo_, rampAt, rampTo, rampOver, stuck};
    }
    void locateLoop(double from, double to, int passes) { locate_ = {from, to, passes}; }

    // Rolls on until the host has played `quarters` quarter notes of its timeline, or the run is long
    // enough.
    void roll(double quarters) {
        double played = 0.0;
        while (played < quarters && room()) played += call("");
    }
    // Rolls until the pending meter change, the range or the locate loop is done.
    void rollThrough() {
        for (int guard = 0; (pendingMeter_ || range_ || locate_) && room() && guard < 200000; ++guard) call("");
    }

    // Rolls on to `seconds` before the next beat (quarter note; after it, when negative), the last
    // block cut short to end there, as a host stops at a frame inside its cycle.
    void rollToNearBeat(double seconds) {
        for (int guard = 0; rolling_ && room() && guard < 200000; ++guard) {
            const Motion m = motionNow();
            const double beat = std::floor(q_ + 1e-9) + 1.0;
            const double end = std::floor(m.framesTo(beat) - seconds * c_.rate / speed_);
            const int frames = nextBlock();
            if (end >= 1.0 && end <= frames) {
                step(int(end), "");
                return;
            }
            step(frames, "");
        }
    }

    int nextBlock() {
        if (c_.block > 0) return c_.block;
        const double u = rng_.uniform();
        return std::max(1, int(std::exp(u * std::log(double(c_.blockMost)))));
    }

    // One call of the host; the quarter notes its timeline played.
    double call(const char* what) { return step(nextBlock(), what); }

    double played() const { return played_; }

private:
    struct Range {
        double from, to;
        int passes;
        double tempo;  // at each pass's start
        double rampAt, rampTo, rampOver;
        bool stuck;
    };
    struct Locate {
        double from, to;
        int passes;
    };

    // A call of `frames` frames (less where a range's end cuts it, the rest then a call of its own).
    double step(int frames, const char* what) {
        std::string whatNow = what_.empty() ? what : what_;
        what_.clear();
        // Events at the block's start.
        if (rolling_ && locate_ && q_ >= locate_->to) {
            jump(locate_->from, "locate");
            what_.clear();
            whatNow = "locate back";
            if (--locate_->passes <= 0) locate_.reset();
        }
        if (rolling_ && speedEveryBlock_) {
            const double s = kSpeeds[rng_.index(4)];
            if (s != speed_) changed_ = true;
            speed_ = s;
        }
        if (rolling_ && ramping() && q_ >= rampEnd_) {
            slope_ = 0.0, rampEnd_ = kInf, stated_ = tempo_;
            changed_ = true;
        }
        if (rolling_ && range_ && (wrapNext_ || q_ >= range_->to ||
                                   std::floor(motionNow().framesTo(range_->to) + 1e-9) <= 0.0))
            wrap(whatNow);
        wrapNext_ = false;
        if (rolling_ && range_ && range_->rampAt < kInf && q_ >= range_->rampAt && !ramping() && tempo_ == range_->tempo) {
            ramp(range_->rampTo, range_->rampOver, range_->stuck);
            whatNow += whatNow.empty() ? what_ : ", " + what_;
            what_.clear();
        }
        if (rolling_ && ramping() && !stuck_) stated_ = tempo_;
        if (lateMeterTold_) {
            out_.lateMeters.back().told = out_.frames;
            lateMeterTold_ = false;
        }
        // A meter change whose bar line is the block's start.
        double barLine = 0.0;
        if (rolling_ && pendingMeter_) {
            barLine = std::ceil(q_ / barLength() - 1e-9) * barLength();
            if (std::ceil(motionNow().framesTo(barLine) - 1e-9) <= 0.0) {
                changeMeter(barLine, q_);
                whatNow += whatNow.empty() ? "meter change" : ", meter change";
            }
        }
        const Motion motion = motionNow();
        int cut = frames;
        // A range's end inside the block: the block ends at the last frame before it.
        if (rolling_ && range_) {
            const double k = std::floor(motion.framesTo(range_->to) + 1e-9);
            if (k < frames) cut = std::max(1, int(k)), wrapNext_ = true;
        }
        // A meter change's bar line inside the block.
        int barAt = -1;
        if (rolling_ && pendingMeter_) {
            barLine = std::ceil(q_ / barLength() - 1e-9) * barLength();
            const double k = std::ceil(motion.framesTo(barLine) - 1e-9);
            if (k > 0.0 && k < cut) barAt = int(k);
        }
        Call call;
        call.frame = out_.frames;
        call.frames = cut;
        call.what = whatNow;
        const double played = fill(call, motion, barAt, barLine);
        out_.calls.push_back(std::move(call));
        if (cut < frames) return played + step(frames - cut, "");
        return played;
    }

    void wrap(std::string& what) {
        // The range starts at the sample at or before its beat.
        jump(range_->from - rng_.uniform() * tempo_ / (60.0 * c_.rate), "wrap");
        what_.clear();
        what = "wrap";
        if (range_->rampAt < kInf) {
            tempo_ = stated_ = range_->tempo;
            slope_ = 0.0, rampEnd_ = kInf;
        }
        if (--range_->passes <= 0) range_.reset();
    }

    Motion motionNow() const {
        Motion m;
        m.q0 = q_;
        m.tempo = tempo_;
        m.slope = slope_;
        m.perFrame = rolling_ ? speed_ * (1.0 + c_.drift / c_.rate) / (60.0 * c_.rate) : 0.0;
        return m;
    }

    void changeMeter(double barLine, double at) {
        const double bar = std::round(barLine / barLength());
        num_ = pendingMeter_->first, den_ = pendingMeter_->second;
        q_ = bar * barLength() + (at - barLine);
        pendingMeter_.reset();
        ++piece_, ++meters_;
        changed_ = true;
    }

    // Whether the call's start carries a position.
    bool positionAtStart(const Motion& m, int frames) {
        bool send = changed_ || firstCall_;
        const int index = callIndex_++;
        switch (c_.positions) {
        case Choices::Positions::EveryBlock: send = true; break;
        case Choices::Positions::OnChange: break;
        case Choices::Positions::EveryNth: send = send || (rolling_ && index % c_.nth == 0); break;
        case Choices::Positions::Ardour:
            if (rolling_) {
                const double unit = 4.0 / den_;
                const double beats = std::round(m.q0 * 1920.0) / 1920.0;
                const double whole = std::floor(beats / unit + 1e-9);
                // Ardour tells its place where the cycle does not start where the last one's tempo
                // led, and a tempo it states anew (a ramp that states its steps).
                send = send || std::llround(timeline_) != nextStart_ || std::rint(100.0 * whole) != std::rint(100.0 * nextBeat_) ||
                       std::rint(1000.0 * stated_) != std::rint(1000.0 * lastStated_);
                lastStated_ = stated_;
                const int note = c_.tempoNote == 0 ? den_ : c_.tempoNote;
                nextStart_ = std::llround(timeline_ + frames * speed_);
                nextBeat_ = whole + double(frames) * stated_ * note / 4.0 / (60.0 * c_.rate);
            }
            break;
        }
        firstCall_ = false;
        changed_ = false;
        return send;
    }

    // The position at `offset` into the call, `into` frames into `m`.
    Position positionAt(const Motion& m, int offset, double stated, int into) {
        Position p;
        p.offset = offset;
        p.count = {num_, den_, c_.ardourFraction, c_.tempoNote, c_.frames, rolling_ ? speed_ : 0.0, c_.beat};
        p.tempo = stated;
        double q = m.q0;
        if (rolling_) {
            const int j = c_.jitter > 0 ? int(rng_.index(std::uint64_t(2 * c_.jitter + 1))) - c_.jitter : 0;
            q = std::max(0.0, m.at(double(into + j)));
        }
        if (c_.tick > 0.0) q = std::round(q / c_.tick) * c_.tick;
        p.quarters = q;
        p.frame = std::llround(timeline_ + double(offset) * (rolling_ ? speed_ : 0.0));
        return p;
    }

    // Writes the call's positions and truth and moves the host on; the quarter notes played.
    double fill(Call& call, Motion motion, int barAt, double barLine) {
        if (positionAtStart(motion, call.frames)) call.positions.push_back(positionAt(motion, 0, stated_, 0));
        const auto segment = [&](int offset, int frames, const Motion& m) {
            Segment s;
            s.offset = offset, s.frames = frames, s.rolling = rolling_, s.motion = m, s.speed = speed_;
            s.pass = pass_, s.piece = piece_, s.meters = meters_;
            call.truth.push_back(s);
        };
        double played = 0.0;
        if (!rolling_) {
            segment(0, call.frames, motion);
        } else if (barAt < 0) {
            segment(0, call.frames, motion);
            played = motion.at(call.frames) - motion.q0;
            tempo_ = motion.tempoAt(call.frames);
            q_ = motion.at(call.frames);
        } else {
            segment(0, barAt, motion);
            const double at = motion.at(barAt);
            const bool inside = meterInside_;
            Segment old = call.truth.back();
            old.frames = call.frames;
            changeMeter(barLine, at);
            Motion after = motion;
            after.q0 = q_;
            after.tempo = motion.tempoAt(barAt);
            segment(barAt, call.frames - barAt, after);
            tag(inside ? kMeterInBlock : kMeterToldLate);
            if (inside) {
                call.positions.push_back(positionAt(after, barAt, stuck_ && ramping() ? stated_ : after.tempo, 0));
                changed_ = false;
                call.what += call.what.empty() ? "meter change in the block" : ", meter change in the block";
            } else {
                out_.lateMeters.push_back({call.frame + barAt, 0, old, call.frame});
                lateMeterTold_ = true;
                call.what += call.what.empty() ? "meter change in the block, told late" : ", meter change, told late";
            }
            played = (at - motion.q0) + (after.at(call.frames - barAt) - after.q0);
            tempo_ = after.tempoAt(call.frames - barAt);
            q_ = after.at(call.frames - barAt);
        }
        if (rolling_ && !stuck_) stated_ = ramping() ? stated_ : tempo_;
        timeline_ += double(call.frames) * (rolling_ ? speed_ : 0.0);
        out_.frames += call.frames;
        played_ += played;
        return played;
    }

    Choices& c_;
    km::Rng& rng_;
    Script& out_;
    std::int64_t maxFrames_ = 0;
    bool rolling_ = false, first_ = true, firstCall_ = true, changed_ = true;
    double q_ = 0.0, tempo_ = 120.0, slope_ = 0.0, rampEnd_ = kInf, stated_ = 120.0, speed_ = 1.0;
    bool stuck_ = false, speedEveryBlock_ = false;
    int num_ = 4, den_ = 4;
    double timeline_ = 0.0, played_ = 0.0;
    int pass_ = 0, piece_ = 0, meters_ = 0;
    int callIndex_ = 0;
    std::int64_t nextStart_ = -1;
    double nextBeat_ = 0.0;
    double lastStated_ = 0.0;  // the tempo the last cycle stated
    std::optional<std::pair<int, int>> pendingMeter_;
    bool meterInside_ = true, lateMeterTold_ = false, wrapNext_ = false;
    std::optional<Range> range_;
    std::optional<Locate> locate_;
    std::string what_;
};

// The host's choices from `rng`, `focus` forced.
Choices drawChoices(km::Rng& rng, const Focus& focus) {
    Choices c;
    const double rates[] = {44100.0, 48000.0, 96000.0};
    c.rate = rates[rng.index(3)];
    const int common[] = {64, 128, 256, 512, 1024, 2048, 4096};
    const double b = rng.uniform();
    if (b < 0.45) c.block = common[rng.index(7)];
    else if (b < 0.7) c.block = std::max(1, int(std::exp(rng.uniform() * std::log(4096.0))));
    else c.block = 0, c.blockMost = common[rng.index(7)];
    const double p = rng.uniform();
    c.positions = p < 0.35   ? Choices::Positions::EveryBlock
                  : p < 0.55 ? Choices::Positions::OnChange
                  : p < 0.7  ? Choices::Positions::EveryNth
                             : Choices::Positions::Ardour;
    c.nth = 2 + int(rng.index(7));
    c.frames = rng.chance(70.0);
    const auto meter = kMeters[rng.index(std::size(kMeters))];
    c.numerator = meter.first, c.denominator = meter.second;
    const double count = rng.uniform();
    if (count < 0.45) {
        c.ardourFraction = false, c.tempoNote = 0;  // the standard's
    } else if (count < 0.8) {
        const int notes[] = {4, 4, 4, 8, 2, 16, 1};  // Ardour: quarters by default
        c.ardourFraction = true, c.tempoNote = notes[rng.index(7)];
    } else {
        c.ardourFraction = false, c.tempoNote = 4;  // a JACK timebase master's
    }
    c.beat = !c.ardourFraction && rng.chance(25.0);
    c.tempo = std::round(pick(rng, 40.0, 240.0) * 10.0) / 10.0;
    const double t = rng.uniform();
    c.tick = t < 0.5 ? 0.0 : t < 0.75 ? 1.0 / 1920.0 : 1.0 / 960.0;
    c.jitter = rng.chance(25.0) ? 1 + int(rng.index(8)) : 0;
    c.drift = rng.chance(20.0) ? (rng.chance(50.0) ? 1.0 : -1.0) * pick(rng, 1.0, 100.0) : 0.0;
    c.speed = rng.chance(70.0) ? 1.0 : kSpeeds[rng.index(4)];

    if (!focus.empty()) {
        // The rest as plain as a host comes: a position every block with its frames, counted as
        // the standard counts, exact, at speed 1; the focus alone adds to it.
        c.positions = Choices::Positions::EveryBlock;
        c.frames = true, c.beat = false, c.ardourFraction = false, c.tempoNote = 0;
        c.tick = 0.0, c.jitter = 0, c.drift = 0.0, c.speed = 1.0;
    }
    for (const Category forced : focus) {
        switch (forced) {
        case kRate44k: c.rate = 44100.0; break;
        case kRate48k: c.rate = 48000.0; break;
        case kRate96k: c.rate = 96000.0; break;
        case kBlocksFixed: if (c.block == 0) c.block = 512; break;
        case kBlocksVarying: c.block = 0; break;
        case kBlocksTiny: c.block = 1 + int(rng.index(32)); break;
        case kBlocksLong: c.block = 2048 + int(rng.index(2049)); break;
        case kFirstBeat64:
            c.block = 64, c.rate = 44100.0;
            c.positions = Choices::Positions::Ardour, c.ardourFraction = true, c.tempoNote = 4;
            break;
        case kEveryBlock: c.positions = Choices::Positions::EveryBlock; break;
        case kOnChange:
        case kOnChangeLocateLoop: c.positions = Choices::Positions::OnChange; break;
        case kEveryNth: c.positions = Choices::Positions::EveryNth; break;
        case kArdourLike: c.positions = Choices::Positions::Ardour, c.ardourFraction = true, c.tempoNote = 4; break;
        case kWithFrames: c.frames = true; break;
        case kWithoutFrames: c.frames = false; break;
        case kWithBeat: c.beat = true, c.ardourFraction = false; break;
        case kArdourCount: c.ardourFraction = true, c.beat = false; break;
        case kTempoOtherNote: if (c.tempoNote == 0 || c.tempoNote == c.denominator) c.tempoNote = c.denominator == 4 ? 8 : 4; break;
        case kEighthsInQuarters: {
            const std::pair<int, int> eighths[] = {{6, 8}, {9, 8}, {12, 8}, {7, 8}, {3, 8}, {5, 8}};
            const auto m = eighths[rng.index(6)];
            c.numerator = m.first, c.denominator = m.second, c.tempoNote = 4;
            break;
        }
        case kHalves: c.numerator = rng.chance(50.0) ? 2 : 3, c.denominator = 2; break;
        case kNotStandard: if (!notStandard(c, c.denominator)) c.ardourFraction = true, c.tempoNote = c.denominator == 8 ? 4 : 8; break;
        case kSpeedOther: {
            const double speeds[] = {0.25, 0.5, 2.0};
            c.speed = speeds[rng.index(3)];
            break;
        }
        case kJitter: c.jitter = 1 + int(rng.index(8)); break;
        case kDrift: c.drift = (rng.chance(50.0) ? 1.0 : -1.0) * pick(rng, 1.0, 100.0); break;
        case kTick1920: c.tick = 1.0 / 1920.0; break;
        case kTick960: c.tick = 1.0 / 960.0; break;
        case kPlain:
            c.ardourFraction = false, c.tempoNote = 0, c.jitter = 0, c.drift = 0.0, c.speed = 1.0;
            break;
        default: break;
        }
    }
    // A host that tells its position only on change tells it exactly: nothing between its
    // positions would show jitter or drift.
    if (c.positions == Choices::Positions::OnChange) c.jitter = 0, c.drift = 0.0;
    return c;
}

}  // namespace

Script makeScript(std::uint64_t seed, std::size_t loops, const Focus& focus) {
    km::Rng rng(km::deriveStreamSeed(seed, "host fuzz"));
    Script script;
    script.seed = seed;
    script.choices = drawChoices(rng, focus);
    script.loop = loops > 0 ? std::size_t(rng.index(loops)) : 0;
    Choices& c = script.choices;
    Host host(c, rng, script);
    const auto has = [&](Category k) { return std::find(focus.begin(), focus.end(), k) != focus.end(); };
    const bool everyBlockLike =
        c.positions == Choices::Positions::EveryBlock || c.positions == Choices::Positions::Ardour;

    // A few blocks stopped, then the first start: from the start, a bar, anywhere, or just before a beat.
    host.stopped(int(rng.index(3)));
    const double bar = host.barLength();
    double from = 0.0;
    const double s = rng.uniform();
    if (has(kJustBeforeBeat) || (focus.empty() && s < 0.12)) {
        from = std::floor(pick(rng, 1.0, 12.0)) - 0.0001;
        host.tag(kJustBeforeBeat);
    } else if (!has(kFirstBeat64) && s < 0.3) {
        from = std::floor(pick(rng, 0.0, 4.0)) * bar;
    } else if (!has(kFirstBeat64) && s < 0.4) {
        from = std::round(pick(rng, 0.0, 16.0) * 64.0) / 64.0;
    }
    if (from == 0.0 && c.block == 64) host.tag(kFirstBeat64);
    host.start(from, "start");
    host.roll(pick(rng, 1.0, 5.0));

    // The events, between rolls.
    enum Kind { Step, Ramp, Meter, Speed, SpeedEvery, StopSame, StopElsewhere, Quick, Seek, RangeLoop, Locate, Kinds };
    std::vector<Kind> kinds;
    const int events = int(rng.index(6));
    for (int e = 0; e < events; ++e) kinds.push_back(Kind(rng.index(Kinds)));
    // The focus's events alone.
    if (!focus.empty()) kinds.clear();
    for (const Category forced : focus) {
        switch (forced) {
        case kTempoStep:
        case kTempoDoubleHalf: kinds.push_back(Step); break;
        case kRampFollowed:
        case kRampStuck: kinds.push_back(Ramp); break;
        case kRampInRange:
        case kLoopRange: kinds.push_back(RangeLoop); break;
        case kMeterChange:
        case kMeterInBlock:
        case kMeterToldLate:
        case kMeterNoteOnly:
        case kMeterNoteTwice: kinds.push_back(Meter); break;
        case kSpeedChange: kinds.push_back(Speed); break;
        case kSpeedEveryBlock: kinds.push_back(SpeedEvery); break;
        case kStopSamePlace: kinds.push_back(StopSame); break;
        case kStopElsewhere: kinds.push_back(StopElsewhere); break;
        case kQuickStop: kinds.push_back(Quick); break;
        case kSeek: kinds.push_back(Seek); break;
        case kLocateLoop:
        case kOnChangeLocateLoop: kinds.push_back(Locate); break;
        default: break;
        }
    }
    const auto clampTempo = [](double t) { return std::clamp(t, 40.0, 240.0); };
    for (std::size_t e = 0; e < kinds.size() && host.room(); ++e) {
        const bool forced = !focus.empty();
        switch (kinds[e]) {
        case Step: {
            const double t = host.tempo();
            double to = clampTempo(std::round(pick(rng, 40.0, 240.0)));
            if (has(kTempoDoubleHalf) || rng.chance(50.0)) {
                to = t <= 120.0 && (t < 80.0 || rng.chance(50.0)) ? 2.0 * t : 0.5 * t;
                host.tag(kTempoDoubleHalf);
            }
            host.tempoStep(to);
            host.tag(kTempoStep);
            host.roll(pick(rng, 1.0, 6.0));
            break;
        }
        case Ramp: {
            if (!everyBlockLike) break;
            const double to = clampTempo(host.tempo() * pick(rng, 0.6, 1.5));
            const bool stuck = has(kRampStuck) || (!has(kRampFollowed) && rng.chance(50.0));
            const double over = pick(rng, 2.0, 10.0);
            host.ramp(to, over, stuck);
            host.tag(stuck ? kRampStuck : kRampFollowed);
            host.roll(over + pick(rng, 0.5, 3.0));
            break;
        }
        case Meter: {
            const bool inside = has(kMeterInBlock) || (!has(kMeterToldLate) && rng.chance(50.0));
            const bool twice = has(kMeterNoteTwice) || (!forced && rng.chance(20.0));
            const bool noteOnly = twice || has(kMeterNoteOnly) || rng.chance(40.0);
            const auto here = [&] { return std::pair{host.numerator(), host.denominator()}; };
            std::pair<int, int> to = kMeters[rng.index(std::size(kMeters))];
            if (noteOnly) {
                const auto pair = kNoteChanges[rng.index(3)];
                if (here() != pair.first && here() != pair.second) {
                    host.meterAtNextBar(pair.first.first, pair.first.second, inside);
                    host.rollThrough();
                    host.roll(pick(rng, 0.0, 2.0));
                }
                to = here() == pair.first ? pair.second : pair.first;
                host.tag(kMeterNoteOnly);
            }
            const std::pair<int, int> back = here();
            host.meterAtNextBar(to.first, to.second, inside);
            host.tag(kMeterChange);
            host.rollThrough();
            if (twice) {
                host.meterAtNextBar(back.first, back.second, inside);
                host.tag(kMeterNoteTwice);
                host.rollThrough();
            }
            host.roll(pick(rng, 1.0, 6.0));
            break;
        }
        case Speed: {
            double s2 = kSpeeds[rng.index(4)];
            if (s2 == host.speed()) s2 = s2 == 1.0 ? 0.5 : 1.0;
            host.setSpeed(s2, "speed change");
            host.tag(kSpeedChange);
            host.roll(pick(rng, 1.0, 6.0));
            break;
        }
        case SpeedEvery:
            host.speedEveryBlock(true);
            host.tag(kSpeedEveryBlock);
            host.tag(kSpeedChange);
            host.roll(pick(rng, 1.0, 4.0));
            host.speedEveryBlock(false);
            break;
        case StopSame:
        case StopElsewhere:
        case Quick: {
            // Half the stops at the same place come a few milliseconds before a beat, where a hit
            // pushed early has gone out and its beat not yet come, or a little after one, where a hit
            // on the beat may wait for the block after the last one rolled.
            if (kinds[e] != StopElsewhere && rng.chance(50.0)) host.rollToNearBeat(pick(rng, -0.0007, 0.006));
            const double at = host.q();
            host.stopped(kinds[e] == Quick ? 1 : 1 + int(rng.index(12)));
            if (kinds[e] == StopElsewhere) {
                double to = std::round(pick(rng, 0.0, 24.0) * 4.0) / 4.0;
                if (rng.chance(30.0)) {
                    to = std::floor(pick(rng, 1.0, 24.0)) - 0.0001;
                    host.tag(kJustBeforeBeat);
                }
                if (to == at) to += 1.0;
                host.start(to, "start elsewhere");
                host.tag(kStopElsewhere);
            } else {
                host.start(at, kinds[e] == Quick ? "quick start at the same place" : "start at the same place");
                host.tag(kinds[e] == Quick ? kQuickStop : kStopSamePlace);
            }
            host.roll(pick(rng, 1.0, 6.0));
            break;
        }
        case Seek: {
            double to = rng.chance(50.0) ? std::floor(pick(rng, 0.0, 6.0)) * host.barLength() : pick(rng, 0.0, 24.0);
            if (std::fabs(to - host.q()) < 0.01) to += 2.0;
            host.jump(to, "seek");
            host.tag(kSeek);
            host.roll(pick(rng, 1.0, 6.0));
            break;
        }
        case RangeLoop: {
            const double from2 = std::ceil(host.q()) + std::floor(pick(rng, 0.0, 3.0));
            const double lengths[] = {4.0, 5.0, 8.0, 12.0, 6.5, 3.0};
            const double length = rng.chance(50.0) ? host.barLength() * double(1 + rng.index(2)) : lengths[rng.index(6)];
            const int passes = 2 + int(rng.index(4));
            if ((has(kRampInRange) || (!forced && rng.chance(30.0))) && everyBlockLike) {
                // Over two quarter notes at least, as a session's tempo markers lie.
                const double at = from2 + length * pick(rng, 0.1, 0.4);
                const double over = std::max(2.0, length * pick(rng, 0.2, 0.5));
                const bool stuck = rng.chance(60.0);
                host.range(from2, from2 + length, passes, at, clampTempo(host.tempo() * pick(rng, 0.65, 1.5)), over, stuck);
                host.tag(kRampInRange);
                host.tag(stuck ? kRampStuck : kRampFollowed);
            } else {
                host.range(from2, from2 + length, passes);
            }
            host.tag(kLoopRange);
            host.rollThrough();
            host.roll(pick(rng, 0.5, 3.0));
            break;
        }
        case Locate: {
            const double from2 = std::floor(host.q() / host.barLength()) * host.barLength();
            const double length = host.barLength() * double(1 + rng.index(2));
            host.locateLoop(from2, from2 + length, 2 + int(rng.index(4)));
            host.tag(kLocateLoop);
            if (c.positions == Choices::Positions::OnChange) host.tag(kOnChangeLocateLoop);
            host.rollThrough();
            host.roll(pick(rng, 0.5, 3.0));
            break;
        }
        default: break;
        }
    }
    // At least a few bars in all.
    host.roll(std::max(pick(rng, 0.5, 4.0), 12.0 - host.played()));
    host.stopped(2);

    // The choices' own categories.
    host.tag(c.rate == 44100.0 ? kRate44k : c.rate == 48000.0 ? kRate48k : kRate96k);
    host.tag(c.block > 0 ? kBlocksFixed : kBlocksVarying);
    if (c.block > 0 && c.block <= 32) host.tag(kBlocksTiny);
    if (c.block >= 2048) host.tag(kBlocksLong);
    static const Category policies[] = {kEveryBlock, kOnChange, kEveryNth, kArdourLike};
    host.tag(policies[int(c.positions)]);
    host.tag(c.frames ? kWithFrames : kWithoutFrames);
    if (c.beat) host.tag(kWithBeat);
    if (c.ardourFraction) host.tag(kArdourCount);
    if (c.tempoNote != 0 && c.tempoNote != c.denominator) host.tag(kTempoOtherNote);
    if (c.denominator == 8 && c.tempoNote == 4) host.tag(kEighthsInQuarters);
    if (c.denominator == 2) host.tag(kHalves);
    if (notStandard(c, c.denominator)) host.tag(kNotStandard);
    if (c.speed != 1.0) host.tag(kSpeedOther);
    if (c.jitter > 0) host.tag(kJitter);
    if (c.drift != 0.0) host.tag(kDrift);
    if (c.tick == 1.0 / 1920.0) host.tag(kTick1920);
    if (c.tick == 1.0 / 960.0) host.tag(kTick960);
    bool plain = !notStandard(c, c.denominator) && c.speed == 1.0 && c.jitter == 0 && c.drift == 0.0;
    for (const Category k : {kTempoStep, kRampFollowed, kRampStuck, kMeterChange, kSpeedChange, kStopSamePlace,
                             kStopElsewhere, kQuickStop, kSeek, kLoopRange, kLocateLoop})
        plain = plain && !c.tags[std::size_t(k)];
    if (plain) host.tag(kPlain);
    return script;
}

std::vector<NoteOn> playScript(kmhost::Lv2Host& host, const Script& script) {
    NoteOns out;
    std::vector<std::vector<std::uint8_t>> atoms;
    std::vector<kmhost::Lv2Host::RawEvent> events;
    for (const Call& call : script.calls) {
        atoms.clear();
        events.clear();
        for (const Position& p : call.positions) atoms.push_back(countedPosition(host, p.count, p.tempo, p.quarters, p.frame));
        for (std::size_t i = 0; i < call.positions.size(); ++i)
            events.push_back({std::uint32_t(call.positions[i].offset), {}, nullptr, atoms[i].data()});
        host.runBlock(call.frames, events, out, call.frame);
    }
    return out.notes;
}

namespace {

// A piece of a pass: frames the host's timeline ran on without a jump, a stop or a meter's leap.
struct Piece {
    int pass = 0, id = 0, meters = 0;
    std::int64_t from = 0, to = 0;
    Edge starts = Edge::Run, ends = Edge::Run;
    std::int64_t firstCallEnd = 0;
    std::vector<std::pair<std::int64_t, Segment>> segments;  // with their frames from the run's start
};

std::vector<Piece> piecesOf(const Script& script) {
    std::vector<Piece> pieces;
    bool lastRolling = false;
    int lastPass = -1;
    for (const Call& call : script.calls)
        for (const Segment& s : call.truth) {
            const std::int64_t at = call.frame + s.offset;
            if (!s.rolling) {
                if (lastRolling) pieces.back().ends = Edge::Stop;
                lastRolling = false;
                continue;
            }
            if (!lastRolling || pieces.back().id != s.piece) {
                Edge starts = !lastRolling ? Edge::TransportStart : s.pass != lastPass ? Edge::Jump : Edge::MeterLeap;
                if (lastRolling) pieces.back().ends = starts;
                Piece p;
                p.pass = s.pass, p.id = s.piece, p.meters = s.meters, p.from = at, p.starts = starts;
                p.firstCallEnd = call.frame + call.frames;
                pieces.push_back(p);
            }
            pieces.back().segments.emplace_back(at, s);
            pieces.back().to = at + s.frames;
            lastRolling = true;
            lastPass = s.pass;
        }
    return pieces;
}

// The frame where `piece`'s timeline reaches `q` (extrapolated past its ends), and the segment there.
// The quarter note where a piece ends.
double endQ(const Piece& piece) {
    const Segment& last = piece.segments.back().second;
    return last.motion.at(last.frames);
}

std::pair<double, const Segment*> frameOf(const Piece& piece, double q) {
    const auto* chosen = &piece.segments.front();
    for (const auto& entry : piece.segments) {
        const Segment& s = entry.second;
        if (q >= s.motion.q0) chosen = &entry;
        if (q < s.motion.at(s.frames)) break;
    }
    return {double(chosen->first) + chosen->second.motion.framesTo(q), &chosen->second};
}

// The frame `seconds` of the timeline after `frame` (before it, when negative): the timeline runs
// the speed times the frames, segment by segment.
double frameAfterSeconds(const Piece& piece, double frame, double seconds, double rate) {
    std::size_t k = 0;
    while (k + 1 < piece.segments.size() && frame >= double(piece.segments[k + 1].first)) ++k;
    for (double left = seconds;;) {
        const auto& [at, s] = piece.segments[k];
        const double speed = std::max(s.speed, 1e-9);
        if (left >= 0.0) {
            const double avail = (double(at + s.frames) - frame) * speed / rate;
            if (left <= avail || k + 1 == piece.segments.size()) return frame + left * rate / speed;
            left -= avail, frame = double(at + s.frames), ++k;
        } else {
            const double avail = (frame - double(at)) * speed / rate;
            if (-left <= avail || k == 0) return frame + left * rate / speed;
            left += avail, frame = double(at), --k;
        }
    }
}

double qAtFrame(const Piece& piece, double frame) {
    for (const auto& [at, s] : piece.segments)
        if (frame < double(at + s.frames)) return s.motion.at(std::max(0.0, frame - double(at)));
    const auto& [at, s] = piece.segments.back();
    return s.motion.at(frame - double(at));
}

// A hit's identity: its pass, the meter changes before it, its repeat of the loop, its index.
using Identity = std::tuple<int, int, int, int>;

struct Placement {
    Identity id;
    int note = 0;
    Window window;
    bool required = true;
    AllowanceId allowance = kNoAllowance;
};

// The moment of each hit of `loop` about `piece`, by its identity.
template <typename Each>
void eachHit(const HostedLoop& loop, const Piece& piece, double rate, Each&& each) {
    const double qa = piece.segments.front().second.motion.q0;
    const auto& last = piece.segments.back().second;
    const double qb = last.motion.at(last.frames);
    const double length = loop.length;
    for (double r = std::floor((qa - 1.0) / length); r <= std::floor((qb + 1.0) / length); r += 1.0)
        for (std::size_t i = 0; i < loop.hits.size(); ++i) {
            const km::HitEvent& hit = loop.hits[i];
            const double beat = hit.beat + r * length;
            if (hit.midiVelocity == 0 || beat < 0.0) continue;
            const auto [frame, segment] = frameOf(piece, beat);
            if (std::fabs(frame) > 1e15) continue;
            const double nudge = double(hit.offsetSeconds) + double(hit.leadSeconds);
            const Motion& m = segment->motion;
            const double tempo = std::max(0.0, m.tempo + m.slope * (beat - m.q0));
            const double perFrame = tempo * m.perFrame;
            // A nudge is the timeline's seconds: its moment is that far on from its beat, wherever the
            // speed takes the timeline. The pace at the beat puts it elsewhere across a change.
            const double moment = nudge == 0.0 ? frame : frameAfterSeconds(piece, frame, nudge, rate);
            const double atBeatsPace = nudge == 0.0 ? frame : frameOf(piece, beat + nudge * tempo / 60.0).first;
            each(Identity{piece.pass, piece.meters, int(r), int(i)}, hit, beat, moment, perFrame,
                 std::fabs(atBeatsPace - moment));
        }
}

bool allowed(AllowanceId id) { return kAllowances[id].on; }

}  // namespace

Verdict judge(const Script& script, const HostedLoop& loop, const std::vector<NoteOn>& sent) {
    const Choices& c = script.choices;
    const double rate = c.rate;
    Verdict v;
    v.slack = rate / 1500.0 + 2.0;
    const double slack = v.slack;
    const std::vector<Piece> pieces = piecesOf(script);
    std::vector<Placement> placements;
    // What the host's positions cannot tell, in frames where a quarter note takes `perFrame`.
    const double tick = std::max(c.tick, c.ardourFraction ? 1.0 / 1920.0 : 0.0);
    const auto precision = [&](double perFrame) {
        return allowed(kPositionPrecision) && perFrame > 0.0 ? double(c.jitter) + 0.5 * tick / perFrame : 0.0;
    };
    const auto place = [&](const Identity& id, int note, double want, bool required, AllowanceId a,
                           double perFrame, double across = 0.0) {
        const bool wider = across > 1.0 && a == kNoAllowance && allowed(kNudgeAcrossChange);
        const double spread = slack + precision(perFrame) + (wider ? across : 0.0);
        if (wider) a = kNudgeAcrossChange;
        placements.push_back({id, note, {want - spread, want + spread, want, a, spread - slack}, required, a});
    };
    const auto soft = [](Edge e) { return e != Edge::TransportStart; };
    // How long a hit's sound lasts, in the host's frames.
    const auto soundFrames = [&](const km::HitEvent& hit) { return hit.rate > 0.0 ? double(hit.frames) / hit.rate * rate : 0.0; };
    // A meter change whose bars keep the place goes on as a continuous run: a hit on or after its bar
    // line nudged early across it sounds once, where its nudge puts it, as the new count's.
    const auto keepsPlace = [&](std::size_t k) {
        return k < pieces.size() && k > 0 && pieces[k].starts == Edge::MeterLeap &&
               std::fabs(pieces[k].segments.front().second.motion.q0 - endQ(pieces[k - 1])) < 1e-4;  // a frame's rounding
    };
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const Piece& piece = pieces[k];
        const double fa = double(piece.from), fb = double(piece.to);
        const double qa = piece.segments.front().second.motion.q0;
        const double qFirst = qAtFrame(piece, double(std::min(piece.firstCallEnd, piece.to)));
        const bool continuous = keepsPlace(k), goesOn = keepsPlace(k + 1);
        const double qNext = goesOn ? pieces[k + 1].segments.front().second.motion.q0 : 0.0;
        // A stop the transport starts again from, the pass going on: what the stop's end left
        // undecided is owed to the start.
        const bool resumed = k + 1 < pieces.size() && piece.ends == Edge::Stop && pieces[k + 1].starts == Edge::TransportStart &&
                             pieces[k + 1].pass == piece.pass &&
                             std::fabs(pieces[k + 1].segments.front().second.motion.q0 - endQ(piece)) < 1e-9;
        const double resumedAt = resumed ? double(pieces[k + 1].from) : 0.0;
        eachHit(loop, piece, rate, [&](const auto& id, const km::HitEvent& hit, double beat, double moment, double perFrame, double across) {
            if (goesOn && beat >= qNext - 1e-4) return;  // the next count's (a frame's rounding)
            const int note = hit.midiNote;
            // How near an end a note may fall either side of it: the slack, and what the host's
            // positions cannot tell. At a transport start only the latter: where the host says it
            // starts may lie that far either side of where it does.
            const double prec = precision(perFrame), near = slack + prec;
            const bool start = piece.starts == Edge::TransportStart;
            const bool nearStart = soft(piece.starts) ? moment - fa < near : moment - fa < prec;
            const bool nearEnd = fb - moment <= near;
            const AllowanceId startAllowance = start ? kPositionPrecision : kPieceEnd;
            if (moment >= fa && moment < fb && nearEnd && !nearStart && resumed && allowed(kPieceEnd)) {
                place(id, note, moment, false, kPieceEnd, perFrame, across);
                place(id, note, resumedAt, true, kNoAllowance, perFrame);
            } else if (moment >= fa && moment < fb) {
                const AllowanceId edge = nearStart ? startAllowance : nearEnd ? kPieceEnd : kNoAllowance;
                const bool free = edge != kNoAllowance && allowed(edge);
                place(id, note, moment, !free, free ? edge : kNoAllowance, perFrame, across);
            } else if (start && moment < fa && beat >= qa && beat < qFirst) {
                // Chased; where its beat lies within what the host's position cannot tell of the
                // start, the instrument cannot tell it from one before.
                const bool free = (beat - qa) / std::max(perFrame, 1e-12) < prec && allowed(kPositionPrecision);
                place(id, note, fa, !free, free ? kPositionPrecision : kNoAllowance, perFrame);
            } else if (continuous && moment < fa && beat >= qa - 1e-4) {
                const bool free = fa - moment < near && allowed(kPieceEnd);
                place(id, note, moment, !free, free ? kPieceEnd : kNoAllowance, perFrame, across);
            } else if (piece.starts == Edge::MeterLeap && moment < fa && beat >= qa - 1e-4) {  // a frame's rounding
                // Passed over by the new count: sent at once where its sound still lies ahead.
                place(id, note, fa, moment + soundFrames(hit) > fa, kNoAllowance, perFrame);
            } else if (start && beat < qa && (qa - beat) / std::max(perFrame, 1e-12) < prec && allowed(kPositionPrecision)) {
                place(id, note, std::max(moment, fa), false, kPositionPrecision, perFrame);
            } else if (allowed(kPieceEnd) &&
                       ((moment >= fb && moment < fb + near) || (soft(piece.starts) && moment < fa && moment >= fa - near))) {
                place(id, note, moment, false, kPieceEnd, perFrame);
            }
        });
    }
    // A ramp stated by its first tempo shows its pace from the positions after it begins: up to
    // there a note lies where a count at the starting pace puts it, or as far off as that.
    // Where one ends, the count runs on along its line until positions show the steady pace.
    for (const bool ends : {false, true})
        for (const Piece& piece : pieces)
            for (std::size_t k = 0; k < piece.segments.size(); ++k) {
                if (!allowed(ends ? kRampEnd : kRampStart)) continue;
                const auto& [at, seg] = piece.segments[k];
                const bool begins = seg.motion.slope != 0.0 && (k == 0 || piece.segments[k - 1].second.motion.slope == 0.0);
                const bool after = k > 0 && seg.motion.slope == 0.0 && piece.segments[k - 1].second.motion.slope != 0.0;
                if (ends ? !after : !begins) continue;
                // The line a count runs along from where the ramp began or ended, and its pace there.
                const Motion& line = ends ? piece.segments[k - 1].second.motion : seg.motion;
                const double pace = ends ? line.tempo + line.slope * (seg.motion.q0 - line.q0) : seg.motion.tempo;
                const AllowanceId row = ends ? kRampEnd : kRampStart;
                const auto offAt = [&](double frame) {
                    const double q = qAtFrame(piece, frame);
                    return std::fabs(line.tempo + line.slope * (q - line.q0) - pace) / pace * (frame - double(at));
                };
                // The host's rounding and jitter hide the change until a count at the old pace runs
                // off by more than four times what they blur (so the instrument tells a pace from
                // noise); from there, three blocks, past two spans of the 4096 frames the instrument
                // measures a pace over, and until the third position since (a host that sends one a beat).
                const double blur = 4.0 * precision(pace * seg.motion.perFrame) + 2.0;
                std::int64_t until = at, shown = -1;
                int calls = 0, positions = 0;
                for (const Call& call : script.calls) {
                    if (call.frame + call.frames <= at) continue;
                    if (shown < 0 && (offAt(double(call.frame + call.frames)) > blur || call.frame + call.frames >= piece.to))
                        shown = std::max<std::int64_t>(call.frame, at);
                    if (shown < 0 || calls < 3 || call.frame < shown + 2 * 4096 || positions < 3) until = call.frame + call.frames;
                    if (shown >= 0) ++calls, positions += int(call.positions.size());
                }
                for (Placement& p : placements)
                    if (p.window.want >= double(at) && p.window.want < double(until)) {
                        const double off = offAt(p.window.want);
                        if (off < 1.0) continue;
                        p.window.from -= off, p.window.to += off;
                        if (p.window.allowance == kNoAllowance) p.window.allowance = row;
                        if (p.allowance == kNoAllowance) p.allowance = row;
                    }
            }
    // A meter change told a block late: the new count's notes up to where it was told may be late
    // till then, and the old count's may go out.
    if (allowed(kMeterToldLateRow))
        for (const LateMeter& late : script.lateMeters) {
            for (Placement& p : placements)
                if (p.window.want >= double(late.barLine) - 1.0 && p.window.want < double(late.told)) {  // a frame's rounding
                    p.window.to = std::max(p.window.to, double(late.told) + slack);
                    p.window.allowance = kMeterToldLateRow;
                    const km::HitEvent& hit = loop.hits[std::size_t(std::get<3>(p.id))];
                    if (p.window.want + soundFrames(hit) < double(late.told)) p.required = false, p.allowance = kMeterToldLateRow;
                }
            Piece old;
            old.segments.emplace_back(late.oldFrom, late.old);
            old.pass = late.old.pass, old.meters = late.old.meters;
            eachHit(loop, old, rate, [&](const auto& id, const km::HitEvent& hit, double, double moment, double perFrame, double) {
                if (moment >= double(late.barLine) - slack && moment < double(late.told) + slack)
                    place(id, hit.midiNote, moment, false, kMeterToldLateRow, perFrame);
            });
        }
    // A host on change that does not count as the standard: its count or the standard's reading of
    // its positions, from each position on.
    bool anyNotStandard = notStandard(c, c.denominator);
    for (const Call& call : script.calls)
        for (const Position& p : call.positions) anyNotStandard = anyNotStandard || notStandard(c, p.count.denominator);
    const bool onChangeNotStandard =
        c.positions == Choices::Positions::OnChange && anyNotStandard && allowed(kOnChangeNotStandard);
    if (onChangeNotStandard) {
        for (std::size_t k = 0; k < script.calls.size(); ++k)
            for (std::size_t j = 0; j < script.calls[k].positions.size(); ++j) {
                const Position& p = script.calls[k].positions[j];
                if (p.count.speed <= 0.0) continue;
                const std::int64_t at = script.calls[k].frame + p.offset;
                // Where the next position or a stop is.
                std::int64_t until = script.frames;
                bool found = false;
                for (std::size_t k2 = k; k2 < script.calls.size() && !found; ++k2)
                    for (std::size_t j2 = k2 == k ? j + 1 : 0; j2 < script.calls[k2].positions.size() && !found; ++j2)
                        until = script.calls[k2].frame + script.calls[k2].positions[j2].offset, found = true;
                int pass = 0, meters = 0;
                for (const Segment& s : script.calls[k].truth)
                    if (s.offset <= p.offset) pass = s.pass, meters = s.meters;
                const double unit = 4.0 / p.count.denominator;
                const double q = std::floor(p.quarters / unit + 1e-9) * unit +
                                 (p.count.ardourFraction ? (p.quarters - std::floor(p.quarters / unit + 1e-9) * unit) * unit
                                                         : p.quarters - std::floor(p.quarters / unit + 1e-9) * unit);
                Piece standard;
                standard.pass = pass, standard.meters = meters;
                Segment s;
                s.rolling = true, s.frames = int(until - at), s.speed = p.count.speed, s.pass = pass;
                const int note = p.count.tempoNote == 0 ? p.count.denominator : p.count.tempoNote;
                s.motion = {q, p.tempo * note / p.count.denominator, 0.0, p.count.speed / (60.0 * rate)};
                standard.segments.emplace_back(at, s);
                eachHit(loop, standard, rate, [&](const auto& id, const km::HitEvent& hit, double, double moment, double perFrame, double) {
                    if (moment >= double(at) && moment < double(until))
                        place(id, hit.midiNote, moment, false, kOnChangeNotStandard, perFrame);
                });
            }
    }
    if (onChangeNotStandard)
        for (Placement& p : placements) p.required = false, p.allowance = kOnChangeNotStandard;
    // Each identity wanted once: a placement after one it must have adds nothing; one after an
    // optional one is another place for it.
    std::stable_sort(placements.begin(), placements.end(),
                     [](const Placement& a, const Placement& b) { return a.window.want < b.window.want; });
    std::map<Identity, std::size_t> byId;
    for (const Placement& p : placements) {
        const auto found = byId.find(p.id);
        if (found == byId.end()) {
            byId.emplace(p.id, v.wanted.size());
            Wanted w;
            std::tie(w.pass, w.meters, w.repeat, w.hit) = p.id;
            w.note = p.note, w.required = p.required, w.allowance = p.allowance;
            w.windows.push_back(p.window);
            v.wanted.push_back(w);
            continue;
        }
        Wanted& w = v.wanted[found->second];
        if (w.required) continue;
        w.windows.push_back(p.window);
        w.required = p.required;
        if (p.required) w.allowance = kNoAllowance;
    }
    // The first roll of a host not counting as the standard, until it has shown its count.
    if (allowed(kFirstRoll) && notStandard(c, c.denominator) && !onChangeNotStandard) {
        std::int64_t start = -1, shown = -1;
        double shownQ = 0.0, startQ = 0.0;
        int shownBlock = 0;  // the block that showed it: a wrong count ran on through the one before
        int ranOn = 0, lastPass = -1;
        bool stoppedSince = true;
        int unitDen = c.denominator;
        // Readings that differ only inside a beat of the meter part at its first beat: a position
        // shows the count once it lies past that beat.
        const auto pastFirstBeat = [&](double q, int den) {
            const double unit = 4.0 / den;
            return q >= (std::floor(startQ / unit + 1e-9) + 1.0) * unit - 1e-9;
        };
        for (const Call& call : script.calls) {
            for (const Position& p : call.positions) {
                const Segment* seg = nullptr;
                for (const Segment& s : call.truth)
                    if (s.offset <= p.offset) seg = &s;
                if (!seg || !seg->rolling) {
                    stoppedSince = true;
                    continue;
                }
                if (start < 0) start = call.frame + p.offset;
                // A jump before the count shows begins again: its first beat line shows it.
                if (seg->pass != lastPass) startQ = seg->motion.at(p.offset - seg->offset), ranOn = 0;
                if (!stoppedSince && seg->pass == lastPass && pastFirstBeat(seg->motion.at(p.offset - seg->offset), p.count.denominator) &&
                    ++ranOn == (c.frames ? 1 : 2)) {
                    shown = call.frame + p.offset;
                    shownQ = seg->motion.at(p.offset - seg->offset);
                    unitDen = p.count.denominator;
                    shownBlock = call.frames;
                }
                stoppedSince = false;
                lastPass = seg->pass;
            }
            for (const Segment& s : call.truth)
                if (!s.rolling) stoppedSince = true;
            if (shown >= 0) break;
        }
        double zoneEnd = double(script.frames);
        if (shown >= 0) {
            const double unit = 4.0 / unitDen;
            const double next = shownQ + unit;
            for (std::size_t i = 0; i < pieces.size(); ++i)
                if (pieces[i].from <= shown && shown < pieces[i].to) {
                    // A stop and a start that go on with the pass go on with the zone.
                    std::size_t k = i;
                    while (k + 1 < pieces.size() && pieces[k + 1].pass == pieces[k].pass &&
                           pieces[k + 1].starts == Edge::TransportStart && endQ(pieces[k]) <= next)
                        ++k;
                    zoneEnd = std::min(double(pieces[k].to), frameOf(pieces[k], next).first + 2.0 * shownBlock);
                }
        }
        if (start >= 0)
            for (Wanted& w : v.wanted)
                for (Window& win : w.windows)
                    if (win.want >= double(start) && win.want < zoneEnd) {
                        win.from = std::min(win.from, double(start));
                        win.to = std::max(win.to, zoneEnd + slack);
                        win.allowance = kFirstRoll;
                        w.required = false, w.allowance = kFirstRoll;
                    }
        // A wrong count runs ahead (up to four times the pace) of a first roll that stops or jumps
        // before showing it: the hits it reached that the host never did may have gone out, once.
        for (const Piece& piece : pieces)
            if (start >= 0 && start < piece.to && double(piece.from) < zoneEnd && double(piece.to) < zoneEnd) {
                Piece on = piece;
                const std::int64_t reach = 3 * (piece.to - std::max(start, piece.from));
                on.segments.back().second.frames += int(std::min<std::int64_t>(reach, 1 << 30));
                eachHit(loop, on, rate, [&](const auto& id, const km::HitEvent& hit, double, double moment, double, double) {
                    if (moment < double(piece.to) || moment >= double(piece.to + reach) || byId.count(id)) return;
                    byId.emplace(id, v.wanted.size());
                    Wanted w;
                    std::tie(w.pass, w.meters, w.repeat, w.hit) = id;
                    w.note = hit.midiNote, w.required = false, w.allowance = kFirstRoll;
                    Window win;
                    win.from = double(start), win.to = double(piece.to) + slack, win.want = moment, win.allowance = kFirstRoll;
                    w.windows.push_back(win);
                    v.wanted.push_back(w);
                });
            }
        // A wrong count may read the start up to a beat of the meter back: the hits it reached
        // there, which the host's pass never had, may have gone out, once.
        for (const Piece& piece : pieces)
            if (start >= 0 && start < piece.to && double(piece.from) < zoneEnd) {
                const double qa = piece.segments.front().second.motion.q0, unit = 4.0 / c.denominator;
                for (double r = std::floor((qa - unit) / loop.length); r <= std::floor(qa / loop.length); r += 1.0)
                    for (std::size_t i = 0; i < loop.hits.size(); ++i) {
                        const km::HitEvent& hit = loop.hits[i];
                        const double beat = hit.beat + r * loop.length;
                        const Identity id{piece.pass, piece.meters, int(r), int(i)};
                        if (hit.midiVelocity == 0 || beat < 0.0 || beat < qa - unit || beat >= qa || byId.count(id)) continue;
                        byId.emplace(id, v.wanted.size());
                        Wanted w;
                        std::tie(w.pass, w.meters, w.repeat, w.hit) = id;
                        w.note = hit.midiNote, w.required = false, w.allowance = kFirstRoll;
                        Window win;
                        win.from = double(start), win.to = zoneEnd + slack, win.want = double(start), win.allowance = kFirstRoll;
                        w.windows.push_back(win);
                        v.wanted.push_back(w);
                    }
            }
    }
    // Each sent note matches a wanted note of its number whose window holds it: as many as can be of
    // those that must go out, then of the others (a match found later never undoes one made, only
    // moves it to another note it fits), each trying the notes nearest its place first.
    v.sent = sent;
    std::stable_sort(v.sent.begin(), v.sent.end(), [](const NoteOn& a, const NoteOn& b) { return a.frame < b.frame; });
    v.sentMatch.assign(v.sent.size(), -1);
    std::vector<std::vector<int>> fits(v.wanted.size());  // per wanted note, the sent ones it fits, nearest first
    for (std::size_t i = 0; i < v.wanted.size(); ++i) {
        const Wanted& w = v.wanted[i];
        for (std::size_t s = 0; s < v.sent.size(); ++s) {
            const double f = double(v.sent[s].frame);
            if (v.sent[s].note == w.note &&
                std::any_of(w.windows.begin(), w.windows.end(), [&](const Window& win) { return f >= win.from && f <= win.to; }))
                fits[i].push_back(int(s));
        }
        const double want = w.windows.empty() ? 0.0 : w.windows.front().want;
        std::stable_sort(fits[i].begin(), fits[i].end(), [&](int a, int b) {
            return std::fabs(double(v.sent[std::size_t(a)].frame) - want) < std::fabs(double(v.sent[std::size_t(b)].frame) - want);
        });
    }
    std::vector<char> seen;
    const std::function<bool(int)> match = [&](int i) {
        for (const int s : fits[std::size_t(i)]) {
            if (seen[std::size_t(s)]) continue;
            seen[std::size_t(s)] = 1;
            if (v.sentMatch[std::size_t(s)] < 0 || match(v.sentMatch[std::size_t(s)])) {
                v.sentMatch[std::size_t(s)] = i, v.wanted[std::size_t(i)].matched = s;
                return true;
            }
        }
        return false;
    };
    for (const bool required : {true, false})
        for (std::size_t i = 0; i < v.wanted.size(); ++i)
            if (v.wanted[i].required == required) {
                seen.assign(v.sent.size(), 0);
                match(int(i));
            }
    // Note-ons while the host stands.
    for (const NoteOn& n : v.sent)
        for (const Call& call : script.calls)
            if (n.frame >= call.frame && n.frame < call.frame + call.frames) {
                for (const Segment& s : call.truth)
                    if (n.frame >= call.frame + s.offset && n.frame < call.frame + s.offset + s.frames && !s.rolling)
                        ++v.whileStopped;
                break;
            }
    // A host without frames that counts unlike the standard: a note sent again near one of its number.
    bool framelessNotStandard = !c.frames && notStandard(c, c.denominator);
    for (const Call& call : script.calls)
        for (const Position& p : call.positions) framelessNotStandard = framelessNotStandard || (!c.frames && notStandard(c, p.count.denominator));
    if (framelessNotStandard && allowed(kFramelessAgain)) {
        const double beat = rate * 60.0 / c.tempo * 4.0 / std::max(c.denominator, 1);
        for (std::size_t s2 = 0; s2 < v.sent.size(); ++s2) {
            if (v.sentMatch[s2] != -1) continue;
            bool near = false, same = false;
            for (std::size_t m = 0; m < v.sent.size(); ++m) {
                if (m == s2 || v.sent[m].note != v.sent[s2].note) continue;
                const double apart = std::fabs(double(v.sent[m].frame - v.sent[s2].frame));
                same = same || apart <= slack;
                near = near || (v.sentMatch[m] >= 0 && apart <= beat);
            }
            if (near && !same) v.sentMatch[s2] = -2;
        }
    }
    // A host on change that does not count as the standard: only never twice. A note sent again
    // within the slack of one of its number, where the loop has no two so near, is a double.
    if (onChangeNotStandard) {
        std::map<int, double> closest;  // the loop's nearest two hits of a note, in quarter notes
        for (std::size_t i = 0; i < loop.hits.size(); ++i)
            for (std::size_t j = i + 1; j < loop.hits.size(); ++j)
                if (loop.hits[i].midiNote == loop.hits[j].midiNote) {
                    const double apart = std::fabs(loop.hits[i].beat - loop.hits[j].beat);
                    const auto it = closest.find(loop.hits[i].midiNote);
                    closest[loop.hits[i].midiNote] = it == closest.end() ? apart : std::min(it->second, apart);
                }
        const double quarter = rate * 60.0 / c.tempo;
        for (std::size_t s2 = 0; s2 < v.sent.size(); ++s2) {
            if (v.sentMatch[s2] == -1) v.sentMatch[s2] = -2;
            for (std::size_t m = 0; m < s2; ++m) {
                const int note = v.sent[s2].note;
                const auto near = closest.find(note);
                const double loopApart = near == closest.end() ? kInf : near->second * quarter;
                if (v.sent[m].note == note && double(v.sent[s2].frame - v.sent[m].frame) <= std::min(slack, loopApart / 2.0))
                    v.sentMatch[s2] = -1;
            }
        }
    }
    for (const int m : v.sentMatch) v.extra += m == -1 ? 1 : 0;
    const double quarter = rate * 60.0 / c.tempo;
    for (const Wanted& w : v.wanted) {
        if (!w.required) continue;
        if (w.matched < 0) ++v.missing;
        double nearest = kInf;
        for (const NoteOn& n : v.sent)
            if (n.note == w.note)
                for (const Window& win : w.windows)
                    nearest = std::min(nearest, std::fabs(double(n.frame) - win.want));
        if (nearest < quarter) v.worst = std::max(v.worst, nearest);
    }
    return v;
}

std::string summary(const Verdict& v) {
    std::size_t wanted = 0;
    for (const Wanted& w : v.wanted) wanted += w.required ? 1 : 0;
    char line[256];
    std::snprintf(line, sizeof line, "%zu extra, %zu missing of %zu wanted (%zu more allowed), %zu while stopped, %zu sent, worst %.0f frames off (slack %.0f)",
                  v.extra, v.missing, wanted, v.wanted.size() - wanted, v.whileStopped, v.sent.size(), v.worst, v.slack);
    return line;
}

std::string replayHint(std::uint64_t seed) {
    return "replay: KM_HOST_FUZZ_SEED=" + std::to_string(seed) +
           " build/release/tests/km_tests_plugin --gtest_filter=HostFuzz.* (prints every block)";
}

std::string trace(const Script& script, const Verdict& v) {
    std::ostringstream out;
    out << "seed " << script.seed << ": " << script.choices.describe() << "\n";
    for (const Allowance& a : kAllowances)
        if (a.id != kNoAllowance) out << "  allowance " << a.name << (a.on ? "" : " (off)") << ": " << a.what << "\n";
    char buf[400];
    for (std::size_t k = 0; k < script.calls.size(); ++k) {
        const Call& call = script.calls[k];
        out << "#" << k << " frames " << call.frame << "+" << call.frames;
        for (const Segment& s : call.truth) {
            if (!s.rolling) {
                out << " | stopped";
                continue;
            }
            std::snprintf(buf, sizeof buf, " | @%d pass %d piece %d q %.5f..%.5f tempo %.3f speed %g", s.offset, s.pass, s.piece,
                          s.motion.q0, s.motion.at(s.frames), s.motion.tempo, s.speed);
            out << buf;
        }
        if (!call.what.empty()) out << " (" << call.what << ")";
        out << "\n";
        for (const Position& p : call.positions) {
            std::snprintf(buf, sizeof buf, "    position @%d: q %.6f in %d/%d, tempo %.3f q/min sent in 1/%d, speed %g%s%s\n", p.offset,
                          p.quarters, p.count.numerator, p.count.denominator, p.tempo,
                          p.count.tempoNote == 0 ? p.count.denominator : p.count.tempoNote, p.count.speed,
                          p.count.frames ? (", frame " + std::to_string(p.frame)).c_str() : "", p.count.ardourFraction ? ", fraction in quarters" : "");
            out << buf;
        }
        const auto in = [&](double f) { return f >= double(call.frame) && f < double(call.frame + call.frames); };
        for (const Wanted& w : v.wanted) {
            const Window& first = w.windows.front();
            if (!in(first.want)) continue;
            std::snprintf(buf, sizeof buf, "    want %d at %.0f (pass %d, meter %d, repeat %d, hit %d)%s", w.note, first.want,
                          w.pass, w.meters, w.repeat, w.hit, w.required ? "" : " may be left out");
            out << buf;
            for (std::size_t i = 1; i < w.windows.size(); ++i) out << " or at " << std::llround(w.windows[i].want);
            if (w.matched >= 0) {
                const NoteOn& n = v.sent[std::size_t(w.matched)];
                const Window* by = &first;
                for (const Window& win : w.windows)
                    if (double(n.frame) >= win.from && double(n.frame) <= win.to) by = &win;
                out << ": got " << n.frame << " (" << std::showpos << std::llround(double(n.frame) - by->want) << std::noshowpos
                    << ")";
                if (by->allowance != kNoAllowance) out << " by " << kAllowances[by->allowance].name;
                else if (std::fabs(double(n.frame) - by->want) > v.slack) out << " by " << kAllowances[kPositionPrecision].name;
            } else {
                out << (w.required ? ": MISSING" : ": not sent");
                if (w.allowance != kNoAllowance) out << " (" << kAllowances[w.allowance].name << ")";
            }
            out << "\n";
        }
        for (std::size_t s = 0; s < v.sent.size(); ++s)
            if (in(double(v.sent[s].frame)) && v.sentMatch[s] == -1)
                out << "    got " << v.sent[s].note << " at " << v.sent[s].frame << ": EXTRA (twice, or no hit's)\n";
                else if (in(double(v.sent[s].frame)) && v.sentMatch[s] == -2)
                out << "    got " << v.sent[s].note << " at " << v.sent[s].frame << ": no hit's, allowed (never twice only)\n";
    }
    out << summary(v) << "\n";
    return out.str();
}

Run runSeed(std::uint64_t seed, const std::vector<HostedLoop>& loops, const Focus& focus) {
    Run run;
    run.script = makeScript(seed, loops.size(), focus);
    auto host = openInstrument(4096, loops[run.script.loop].chunk, run.script.choices.rate);
    if (!host) return run;
    run.opened = true;
    const std::vector<NoteOn> sent = playScript(*host, run.script);
    run.verdict = judge(run.script, loops[run.script.loop], sent);
    return run;
}

}  // namespace kmtest::hostfuzz
