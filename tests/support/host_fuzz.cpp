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
    "ramp, stated tempo stuck", "ramp inside a loop range", "ramp, positions on change", "ramp, positions every Nth block",
    "ramp, Ardour in blocks of 64", "ramp ends in a block and holds", "locate into a ramp", "meter change",
    "meter change inside a block", "meter change told a block late", "change of the meter's note",
    "two changes of the meter's note", "loop range over a meter change", "meter change just after a locate",
    "2/2 or 3/2, loop range, no time:frame", "speed other than 1", "speed above 2", "speed change", "speed every block",
    "stop, start at the same place", "stop, start elsewhere", "quick stop and start at the same place", "seek",
    "loop range", "locate loop", "on change, locate loop", "start 0.0001 before a beat", "a position a block late",
    "jitter", "drift", "rounded to 1/1920", "rounded to 1/960", "plain"};

constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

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

bool notStandard(const Choices& c, int denominator) {
    return (c.ardourFraction && denominator != 4) || (c.tempoNote != 0 && c.tempoNote != denominator);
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
// Speeds up to the fastest a host plays as a shuttle.
const double kSpeeds[] = {0.25, 0.5, 1.0, 2.0, 4.0};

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
        const bool elsewhere = q != q_;
        q_ = q;
        if (elsewhere) intoMap();
        rolling_ = true;
        changed_ = true;
        what_ = what;
    }
    // A jump while rolling, at the next block's start.
    void jump(double q, const char* what) {
        q_ = q;
        intoMap();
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
    // The host's map holds a ramp from `from` (at `first` quarter notes a minute) to `to` (at `last`),
    // and the host now stands at a place inside it: its tempo is the map's there, and a host that
    // states a ramp by its first tempo states that one.
    void insideRamp(double from, double to, double first, double last, bool stuck) {
        slope_ = (last - first) / (to - from);
        tempo_ = first + slope_ * (q_ - from);
        rampEnd_ = to;
        stuck_ = stuck;
        stated_ = stuck ? first : tempo_;
        changed_ = true;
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
        range_ = Range{from, to, passes, tempo_, rampAt, rampTo, rampOver, stuck, std::nullopt, std::nullopt};
        mapRamp_.reset();
    }
    // A loop range over a meter change: from `from` in the meter in force, over the bar line
    // `barLine` where the meter becomes `meter`, to `to` in the new meter's count.
    void rangeOverMeter(double from, double barLine, double to, std::pair<int, int> meter, bool inside, int passes) {
        range_ = Range{from, to, passes, tempo_, kInf, 0.0, 0.0, false, std::nullopt, std::nullopt};
        mapRamp_.reset();
        range_->meterFrom = {num_, den_};
        range_->meterTo = meter;
        range_->barLine = barLine;
        range_->inside = inside;
        pendingMeter_ = meter, pendingBarLine_ = barLine, meterInside_ = inside;
    }
    void locateLoop(double from, double to, int passes) { locate_ = Locate{from, to, passes}; }
    // The next position the host sends carries the place of the call before.
    void latePosition() { late_ = true; }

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
        std::optional<std::pair<int, int>> meterFrom, meterTo;  // a meter change inside it
        double barLine = 0.0;
        bool inside = true;
        int pass = 0;
    };
    struct Locate {
        double from, to;
        int passes;
    };
    // A ramp of the host's map inside a range's places, from its range's tempo (`first`) to `last`.
    struct MapRamp {
        double from, to, at, over, first, last;
        bool stuck;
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
            const double s = kSpeeds[rng_.index(std::size(kSpeeds))];
            if (s != speed_) changed_ = true;
            speed_ = s;
        }
        if (rolling_ && ramping() && q_ >= rampEnd_) endRamp();
        if (rolling_ && rangeEnds() && (wrapNext_ || q_ >= range_->to ||
                                        std::floor(motionNow().framesTo(range_->to) + 1e-9) <= 0.0))
            wrap(whatNow);
        wrapNext_ = false;
        // A ramp of the host's map begins at its place, the same in every pass: here if the host stands
        // there, else inside the block.
        const std::optional<MapRamp> mapped = rampOfMap();
        const bool beforeRamp = rolling_ && mapped && !ramping() && tempo_ == mapped->first && q_ < mapped->at + mapped->over;
        if (beforeRamp && std::ceil(motionNow().framesTo(mapped->at) - 1e-9) <= 0.0) {
            beginRamp(*mapped);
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
            barLine = nextBarLine();
            if (std::ceil(motionNow().framesTo(barLine) - 1e-9) <= 0.0) {
                changeMeter(barLine, q_);
                whatNow += whatNow.empty() ? "meter change" : ", meter change";
            }
        }
        const Motion motion = motionNow();
        int cut = frames;
        // A range's end inside the block: the block ends at the last frame before it.
        if (rolling_ && rangeEnds()) {
            const double k = std::floor(motion.framesTo(range_->to) + 1e-9);
            if (k < frames) cut = std::max(1, int(k)), wrapNext_ = true;
        }
        // A meter change's bar line inside the block, or else where a ramp ends.
        int barAt = -1, rampEndAt = -1;
        if (rolling_ && pendingMeter_) {
            barLine = nextBarLine();
            const double k = std::ceil(motion.framesTo(barLine) - 1e-9);
            if (k > 0.0 && k < cut) barAt = int(k);
        }
        if (rolling_ && ramping() && barAt < 0) {
            const double k = std::ceil(motion.framesTo(rampEnd_) - 1e-9);
            if (k > 0.0 && k < cut) rampEndAt = int(k);
        }
        int rampAt = -1;
        if (beforeRamp && !ramping() && barAt < 0) {
            const double k = std::ceil(motion.framesTo(mapped->at) - 1e-9);
            if (k > 0.0 && k < cut) rampAt = int(k);
        }
        Call call;
        call.frame = out_.frames;
        call.frames = cut;
        call.what = whatNow;
        const double played = fill(call, motion, barAt, barLine, rampEndAt, rampAt >= 0 ? &*mapped : nullptr, rampAt);
        out_.calls.push_back(std::move(call));
        if (cut < frames) return played + step(frames - cut, "");
        return played;
    }

    // A range over a meter change ends in the new meter's count: not before its bar line.
    bool rangeEnds() const { return range_ && !(range_->meterFrom && pendingMeter_); }

    double nextBarLine() const {
        return pendingBarLine_ ? *pendingBarLine_ : std::ceil(q_ / barLength() - 1e-9) * barLength();
    }

    void endRamp() {
        slope_ = 0.0, rampEnd_ = kInf;
        // Where the ramp ends the map holds its last tempo: a host that stated the first states it.
        if (stuck_) changed_ = true;
        stated_ = tempo_, stuck_ = false, known_ = false;
    }

    void wrap(std::string& what) {
        // The range starts at the sample at or before its beat.
        jump(range_->from - rng_.uniform() * tempo_ / (60.0 * c_.rate), "wrap");
        what_.clear();
        what = "wrap";
        if (range_->rampAt < kInf) {
            tempo_ = stated_ = range_->tempo;
            slope_ = 0.0, rampEnd_ = kInf, stuck_ = false, known_ = false;
        }
        if (range_->meterFrom) {
            // Back before the bar line, in the meter before it, which changes there again.
            num_ = range_->meterFrom->first, den_ = range_->meterFrom->second;
            ++meters_;
            pendingMeter_ = range_->meterTo, pendingBarLine_ = range_->barLine, meterInside_ = range_->inside;
        }
        ++range_->pass;
        if (--range_->passes <= 0) {
            mapRamp_ = rampOfMap();
            range_.reset();
        }
    }

    // The ramp of the host's map ahead: the range's while it loops, else the last range's.
    std::optional<MapRamp> rampOfMap() const {
        if (!range_) return mapRamp_;
        if (range_->rampAt == kInf) return std::nullopt;
        return MapRamp{range_->from, range_->to, range_->rampAt, range_->rampOver, range_->tempo, range_->rampTo, range_->stuck};
    }
    // The host reaches that ramp at its place; a range's first pass rolls through it unknown.
    void beginRamp(const MapRamp& m) {
        insideRamp(m.at, m.at + m.over, m.first, m.last, m.stuck);
        known_ = !range_ || range_->pass > 0;
        what_ = m.stuck ? "ramp (stated tempo stuck)" : "ramp";
    }

    // A start elsewhere or a jump into the places of a range the host looped with a ramp inside, once
    // it loops no more: its map still holds the ramp there (and the range's tempo before it, the
    // ramp's last after it), as a host's tempo map does.
    void intoMap() {
        if (range_ || !mapRamp_ || q_ < mapRamp_->from || q_ >= mapRamp_->to) return;
        const MapRamp& m = *mapRamp_;
        if (q_ >= m.at && q_ < m.at + m.over) {
            insideRamp(m.at, m.at + m.over, m.first, m.last, m.stuck);
            known_ = true;
            return;
        }
        slope_ = 0.0, rampEnd_ = kInf, stuck_ = false, known_ = false;
        tempo_ = stated_ = q_ < m.at ? m.first : m.last;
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
        pendingBarLine_.reset();
        ++piece_, ++meters_;
        changed_ = true;
    }

    // Whether the call's start carries a position.
    bool positionAtStart(const Motion& m, int frames) {
        // What a host that tells changes tells: a start or stop, a jump, a new tempo (a ramp it states
        // as it goes changes it every block), speed or meter.
        bool send = changed_ || firstCall_ || (rolling_ && stated_ != lastStated_);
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
                send = send || std::llround(timeline_) != nextStart_ || std::rint(100.0 * whole) != std::rint(100.0 * nextBeat_);
                const int note = c_.tempoNote == 0 ? den_ : c_.tempoNote;
                nextStart_ = std::llround(timeline_ + frames * speed_);
                nextBeat_ = whole + double(frames) * stated_ * note / 4.0 / (60.0 * c_.rate);
            }
            break;
        }
        firstCall_ = false;
        changed_ = false;
        if (send) lastStated_ = stated_;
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
    // `ramp`: the ramp of the host's map, which the host reaches at frame `rampAt`.
    double fill(Call& call, Motion motion, int barAt, double barLine, int rampEndAt, const MapRamp* ramp, int rampAt) {
        if (positionAtStart(motion, call.frames)) {
            Position p = positionAt(motion, 0, stated_, 0);
            // A host that sends a position a block late: the last call's place, as it was.
            if (late_ && rolling_ && lastPosition_ && lastPosition_->count.speed > 0.0) {
                p = *lastPosition_;
                call.what += call.what.empty() ? "a position a block late" : ", a position a block late";
                late_ = false;
                tag(kLatePosition);
            }
            lastPosition_ = p;
            call.positions.push_back(p);
        }
        const auto segment = [&](int offset, int frames, const Motion& m) {
            Segment s;
            s.offset = offset, s.frames = frames, s.rolling = rolling_, s.motion = m, s.speed = speed_;
            s.stated = stated_, s.stuck = stuck_ && ramping(), s.known = known_;
            s.pass = pass_, s.piece = piece_, s.meters = meters_;
            call.truth.push_back(s);
        };
        double played = 0.0;
        if (!rolling_) {
            segment(0, call.frames, motion);
        } else if (ramp) {
            // Its tempo is the map's from there, told at the next block; held from the ramp's end if
            // that lies inside the block too.
            segment(0, rampAt, motion);
            q_ = motion.at(rampAt);
            beginRamp(*ramp);
            call.what += call.what.empty() ? what_ : ", " + what_;
            what_.clear();
            const Motion on = motionNow();
            const int rest = call.frames - rampAt;
            const double k = std::ceil(on.framesTo(rampEnd_) - 1e-9);
            const int ends = k > 0.0 && k < rest ? int(k) : rest;
            segment(rampAt, ends, on);
            q_ = on.at(ends), tempo_ = on.tempoAt(ends);
            if (ends < rest) {
                Motion held = on;
                held.q0 = q_, held.tempo = tempo_, held.slope = 0.0;
                endRamp();
                segment(rampAt + ends, rest - ends, held);
                tag(kRampHolds);
                q_ = held.at(rest - ends);
            }
            for (Segment& s : call.truth) s.stated = call.truth.front().stated;
            played = q_ - motion.q0;
        } else if (rampEndAt >= 0) {
            // The ramp ends inside the block and the host holds its last tempo from there.
            segment(0, rampEndAt, motion);
            Motion after = motion;
            after.q0 = motion.at(rampEndAt);
            after.tempo = motion.tempoAt(rampEndAt);
            after.slope = 0.0;
            tempo_ = after.tempo;
            endRamp();
            segment(rampEndAt, call.frames - rampEndAt, after);
            call.truth.back().stated = call.truth.front().stated;  // told at the next block
            tag(kRampHolds);
            played = after.at(call.frames - rampEndAt) - motion.q0;
            q_ = after.at(call.frames - rampEndAt);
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
        if (rolling_ && speed_ > 2.0) tag(kSpeedAboveTwo);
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
    double lastStated_ = 0.0;
    bool stuck_ = false, known_ = false, speedEveryBlock_ = false, late_ = false;
    int num_ = 4, den_ = 4;
    double timeline_ = 0.0, played_ = 0.0;
    int pass_ = 0, piece_ = 0, meters_ = 0;
    int callIndex_ = 0;
    std::int64_t nextStart_ = -1;
    double nextBeat_ = 0.0;
    std::optional<std::pair<int, int>> pendingMeter_;
    std::optional<double> pendingBarLine_;  // where the pending meter change lies, else the next bar line
    bool meterInside_ = true, lateMeterTold_ = false, wrapNext_ = false;
    std::optional<Range> range_;
    // The ramp of the last range looped with one inside.
    std::optional<MapRamp> mapRamp_;
    std::optional<Locate> locate_;
    std::optional<Position> lastPosition_;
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
    // Ardour in cycles of 64 frames tells its place once a beat.
    if (c.positions == Choices::Positions::Ardour && rng.chance(25.0)) c.block = 64;
    c.frames = rng.chance(70.0);
    const auto meter = kMeters[rng.index(std::size(kMeters))];
    c.numerator = meter.first, c.denominator = meter.second;
    // Halves without time:frame, whose loop ranges a position alone cannot tell from another count.
    if (rng.chance(6.0)) c.numerator = rng.chance(50.0) ? 2 : 3, c.denominator = 2, c.frames = false;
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
    c.speed = rng.chance(70.0) ? 1.0 : kSpeeds[rng.index(std::size(kSpeeds))];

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
            const double speeds[] = {0.25, 0.5, 2.0, 4.0};
            c.speed = speeds[rng.index(std::size(speeds))];
            break;
        }
        case kSpeedAboveTwo: c.speed = 4.0; break;
        case kRampOnChange: c.positions = Choices::Positions::OnChange; break;
        case kRampEveryNth: c.positions = Choices::Positions::EveryNth; break;
        case kRampArdour64:
            c.block = 64, c.positions = Choices::Positions::Ardour, c.ardourFraction = true, c.tempoNote = 4;
            break;
        case kHalvesRangeFrameless: c.numerator = rng.chance(50.0) ? 2 : 3, c.denominator = 2, c.frames = false; break;
        case kLatePosition: c.frames = false; break;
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
    const auto clampTempo = [](double t) { return std::clamp(t, 40.0, 240.0); };
    // A ramp of the host's kind: one that tells its place only on change must state the ramp as it
    // goes (a JACK master's), or nothing would ever show it.
    const bool onChange = c.positions == Choices::Positions::OnChange;
    const auto rampKind = [&](bool stuck) {
        host.tag(stuck ? kRampStuck : kRampFollowed);
        if (onChange) host.tag(kRampOnChange);
        if (c.positions == Choices::Positions::EveryNth) host.tag(kRampEveryNth);
        if (c.positions == Choices::Positions::Ardour && c.block == 64) host.tag(kRampArdour64);
    };
    const auto drawStuck = [&] {
        return !onChange && (has(kRampStuck) || (!has(kRampFollowed) && rng.chance(50.0)));
    };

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
    // A first start located inside a ramp of the host's map.
    if (has(kLocateIntoRamp) ? rng.chance(50.0) : focus.empty() && rng.chance(8.0)) {
        const bool stuck = drawStuck();
        const double rampFrom = std::max(0.0, from - pick(rng, 0.5, 4.0)), rampTo = from + pick(rng, 1.0, 8.0);
        host.insideRamp(rampFrom, rampTo, host.tempo(), clampTempo(host.tempo() * pick(rng, 0.6, 1.6)), stuck);
        host.tag(kLocateIntoRamp);
        rampKind(stuck);
        host.roll(rampTo - from + pick(rng, 0.5, 4.0));
    }
    host.roll(pick(rng, 1.0, 5.0));

    // The events, between rolls.
    enum Kind {
        Step, Ramp, Meter, Speed, SpeedEvery, StopSame, StopElsewhere, Quick, Seek, RangeLoop, Locate, RampLocate,
        RangeMeter, MeterLocate, LatePosition, Kinds
    };
    std::vector<Kind> kinds;
    const int events = int(rng.index(6));
    for (int e = 0; e < events; ++e) kinds.push_back(Kind(rng.index(Kinds)));
    // Halves without time:frame meet a loop range more often than not.
    if (c.denominator == 2 && !c.frames && rng.chance(60.0)) kinds.push_back(RangeLoop);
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
        case kRampOnChange:
        case kRampEveryNth:
        case kRampArdour64:
        case kRampHolds: kinds.push_back(Ramp); break;
        case kLocateIntoRamp: kinds.push_back(RampLocate); break;
        case kRangeOverMeter: kinds.push_back(RangeMeter); break;
        case kMeterAfterLocate: kinds.push_back(MeterLocate); break;
        case kHalvesRangeFrameless: kinds.push_back(RangeLoop); break;
        case kLatePosition: kinds.push_back(LatePosition); break;
        default: break;
        }
    }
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
            const double to = clampTempo(host.tempo() * pick(rng, 0.6, 1.5));
            const bool stuck = drawStuck();
            const double over = pick(rng, 2.0, 10.0);
            host.ramp(to, over, stuck);
            rampKind(stuck);
            // It ends, and the host holds its last tempo a while.
            host.roll(over + pick(rng, 0.5, 8.0));
            break;
        }
        case RampLocate: {
            // A ramp of the host's map somewhere, and a locate to a place inside it.
            const double rampFrom = std::floor(pick(rng, 0.0, 24.0)), rampTo = rampFrom + pick(rng, 2.0, 10.0);
            const double to = rampFrom + (rampTo - rampFrom) * pick(rng, 0.1, 0.9);
            const bool stuck = drawStuck();
            host.jump(to, "locate into a ramp");
            host.insideRamp(rampFrom, rampTo, host.tempo(), clampTempo(host.tempo() * pick(rng, 0.6, 1.6)), stuck);
            host.tag(kLocateIntoRamp);
            rampKind(stuck);
            host.roll(rampTo - to + pick(rng, 0.5, 6.0));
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
            double s2 = kSpeeds[rng.index(std::size(kSpeeds))];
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
            double rampEnd = 0.0;
            if (has(kRampInRange) || (!forced && rng.chance(30.0))) {
                // Over two quarter notes at least, as a session's tempo markers lie.
                const double at = from2 + length * pick(rng, 0.1, 0.4);
                const double over = std::max(2.0, length * pick(rng, 0.2, 0.5));
                rampEnd = at + over;
                const bool stuck = !onChange && rng.chance(60.0);
                host.range(from2, from2 + length, passes, at, clampTempo(host.tempo() * pick(rng, 0.65, 1.5)), over, stuck);
                host.tag(kRampInRange);
                rampKind(stuck);
            } else {
                host.range(from2, from2 + length, passes);
            }
            host.tag(kLoopRange);
            if (c.denominator == 2 && !c.frames) host.tag(kHalvesRangeFrameless);
            host.rollThrough();
            // The pass after the last plays the map's ramp, and rolls on past its end before the next
            // event, as after every ramp.
            host.roll(std::max(0.0, rampEnd - host.q()) + pick(rng, 0.5, 3.0));
            break;
        }
        case RangeMeter: {
            // A range from before a bar line where the meter changes to after it, in the new count.
            const double bar = host.barLength();
            const double from2 = std::ceil(host.q()) + std::floor(pick(rng, 0.0, 3.0));
            const double barLine = (std::floor(from2 / bar + 1e-9) + 1.0) * bar;
            std::pair<int, int> to = kMeters[rng.index(std::size(kMeters))];
            if (to == std::pair{host.numerator(), host.denominator()}) to = to.first == 9 ? std::pair{4, 4} : std::pair{9, 8};
            const double newBar = to.first * 4.0 / to.second;
            const double end = std::round(barLine / bar) * newBar + std::max(1.0, newBar * double(1 + rng.index(2)) - pick(rng, 0.0, 2.0));
            host.rangeOverMeter(from2, barLine, end, to, rng.chance(50.0), 2 + int(rng.index(4)));
            host.tag(kRangeOverMeter);
            host.tag(kLoopRange);
            host.tag(kMeterChange);
            host.rollThrough();
            host.roll(pick(rng, 0.5, 3.0));
            break;
        }
        case MeterLocate: {
            // A locate to just before a bar line where the meter changes.
            const double bar = host.barLength();
            const double barLine = (std::floor(host.q() / bar + 1e-9) + 1.0 + double(rng.index(4))) * bar;
            std::pair<int, int> to = kMeters[rng.index(std::size(kMeters))];
            if (to == std::pair{host.numerator(), host.denominator()}) to = to.first == 9 ? std::pair{4, 4} : std::pair{9, 8};
            host.jump(barLine - pick(rng, 0.02, 0.6), "locate before a meter change");
            host.meterAtNextBar(to.first, to.second, rng.chance(50.0));
            host.tag(kMeterAfterLocate);
            host.tag(kMeterChange);
            host.rollThrough();
            host.roll(pick(rng, 1.0, 6.0));
            break;
        }
        case LatePosition:
            // A host without time:frame that sends one position a block late.
            if (c.frames || c.positions != Choices::Positions::EveryBlock) break;
            host.latePosition();
            host.roll(pick(rng, 1.0, 4.0));
            break;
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
    if (c.speed > 2.0) host.tag(kSpeedAboveTwo);
    if (c.jitter > 0) host.tag(kJitter);
    if (c.drift != 0.0) host.tag(kDrift);
    if (c.tick == 1.0 / 1920.0) host.tag(kTick1920);
    if (c.tick == 1.0 / 960.0) host.tag(kTick960);
    bool plain = !notStandard(c, c.denominator) && c.speed == 1.0 && c.jitter == 0 && c.drift == 0.0;
    for (const Category k : {kTempoStep, kRampFollowed, kRampStuck, kMeterChange, kSpeedChange, kStopSamePlace,
                             kStopElsewhere, kQuickStop, kSeek, kLoopRange, kLocateLoop, kLocateIntoRamp, kLatePosition})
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


const ContinuousRun& Loops::run(std::size_t i, double rate) {
    const auto key = std::pair{i, rate};
    auto found = runs_.find(key);
    if (found == runs_.end()) found = runs_.emplace(key, continuousRun(loops_[i], rate)).first;
    return found->second;
}

Run runSeed(std::uint64_t seed, Loops& loops, const Focus& focus) {
    Run run;
    run.script = makeScript(seed, loops.size(), focus);
    const double rate = run.script.choices.rate;
    const ContinuousRun& truth = loops.run(run.script.loop, rate);
    auto host = openInstrument(4096, loops[run.script.loop].chunk, rate);
    if (!host) return run;
    run.opened = true;
    const std::vector<NoteOn> sent = playScript(*host, run.script);
    run.verdict = judge(run.script, truth, sent);
    return run;
}

}  // namespace kmtest::hostfuzz
