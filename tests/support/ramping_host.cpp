/*
 * Simulates a host's transport over a tempo map and works out in which played frame each beat
 * falls. The maps turn frames into quarter notes, and a numeric search gives the inverse where no
 * formula does. Starting, rolling, looping and stopping all go through play(), which records one
 * cycle, decides whether it tells a position, and moves the timeline. moments() then reads the
 * recorded cycles against the same map, so it covers only what has been played so far.
 */
#include "support/ramping_host.h"

#include <algorithm>
#include <cmath>

namespace kmtest {

namespace {

// The point where `grows` (a function that only grows) reaches `target`, from 0 on.
double reachOf(const std::function<double(double)>& grows, double target) {
    if (target <= grows(0.0)) return 0.0;
    // The upper bound doubles until it passes the target, so `grows` has to reach it at some
    // point. With grows(x) = x and target 5 the bracket ends as 4 to 8.
    double lo = 0.0, hi = 1.0;
    while (grows(hi) < target) lo = hi, hi *= 2.0;
    // The tolerance is absolute below 1 and relative above it; the count bounds the halving where
    // doubles can't get that close.
    for (int i = 0; i < 200 && hi - lo > 1e-9 * std::max(1.0, hi); ++i) {
        const double mid = 0.5 * (lo + hi);
        (grows(mid) < target ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

}  // namespace

double TempoMap::frameOf(double quarter) const { return reachOf(quarters, quarter); }

TempoMap ardourRampMap(double rate, double tempo, const ArdourRamp& ramp) {
    ArdourSession session;
    session.rate = rate;
    session.beatsPerMinute = tempo;
    session.ramps = {ramp};
    const auto frameOfQuarter = [session](double q) { return ardourFrameOf(session, q); };
    // Ardour's formula gives the frame of a quarter, so the map's `quarters` is itself a search,
    // and frameOf() on this map runs one search inside another.
    return {[frameOfQuarter](double frame) { return reachOf(frameOfQuarter, frame); },
            [tempo, ramp](double q) { return q < ramp.first ? tempo : q < ramp.last ? ramp.from : ramp.to; }};
}

TempoMap masterRampMap(double rate, int cycle, int first, int cycles, double from, double to) {
    // The ramp's first cycle still has `from`, and `to` comes only after its last: 120 to 180 over
    // 3 cycles gives 120, 140, 160, then 180.
    const auto tempoOf = [=](long k) {
        return k < first ? from : k >= first + cycles ? to : from + (to - from) * double(k - first) / cycles;
    };
    // The quarter note where cycle k begins: the cycles before it, each at its tempo.
    const auto startOf = [=](long k) {
        const double before = double(std::min<long>(k, first)), ramp = double(std::clamp<long>(k - first, 0, cycles));
        const double after = double(std::max<long>(k - first - cycles, 0));
        // The ramp's tempos are summed as an arithmetic series: three cycles from 120 towards 180
        // give 360 + 60 * 3 * 2 / 6 = 420, which is 120 + 140 + 160.
        const double tempos = before * from + ramp * from + (to - from) * ramp * (ramp - 1.0) / (2.0 * cycles) + after * to;
        return tempos * cycle / 60.0 / rate;
    };
    return {[=](double frame) {
                const long k = long(std::floor(frame / cycle));
                return startOf(k) + (frame - double(k) * cycle) * tempoOf(k) / 60.0 / rate;
            },
            [=](double q) {
                // The small margin keeps a quarter that rounding left just short of a cycle's
                // start in that cycle.
                long lo = 0, hi = 1;  // the cycle holding q: the last that begins at or before it
                while (startOf(hi) <= q + 1e-9) lo = hi, hi *= 2;
                while (hi - lo > 1) (startOf((lo + hi) / 2) <= q + 1e-9 ? lo : hi) = (lo + hi) / 2;
                return tempoOf(lo);
            }};
}

void RampingHost::startAt(double quarter) {
    timeline_ = std::floor(map_.frameOf(quarter));
    rolling_ = true;
    changed_ = true;
    ++pass_;
}

void RampingHost::rollTo(double quarter) {
    const double end = std::floor(map_.frameOf(quarter));
    while (timeline_ < end) play(framesTo(end), true);
}

void RampingHost::loop(double from, double to, int passes) {
    const double start = std::floor(map_.frameOf(from)), end = std::floor(map_.frameOf(to));
    for (int p = 0; p < passes; ++p) {
        while (timeline_ < end) play(framesTo(end), true);
        // The jump goes to `start` itself, dropping any overshoot, and follows the last pass too.
        timeline_ = start;
        changed_ = true;
        ++pass_;
    }
}

void RampingHost::stopAndStart(int frames) {
    rolling_ = false;
    // Set here so the first stopped cycle tells, and again below because play() clears it. With
    // cycles of 1024, 2500 frames are played as 1024, 1024 and 452, and the timeline stays put.
    changed_ = true;
    for (int left = frames; left > 0; left -= kind_.cycle) play(std::min(left, kind_.cycle), false);
    rolling_ = true;
    changed_ = true;
}

int RampingHost::framesTo(double end) const {
    // Rounding up makes sure `end` is reached, though other speeds may pass it slightly: 100
    // frames left at speed 1.5 take 67, which cover 100.5.
    return int(std::min<double>(kind_.cycle, std::ceil((end - timeline_) / speed_)));
}

double RampingHost::placeTold(double jitter) const {
    const double q = std::max(0.0, map_.quarters(timeline_ + jitter));
    return kind_.tick > 0.0 ? std::round(q / kind_.tick) * kind_.tick : q;
}

// Advances the cycle count and the foretold beat, so it must run exactly once for each rolling
// cycle.
bool RampingHost::tells(int frames, double stated) {
    // Exact comparison works because play() computes `nextStart_` and the new timeline by the same
    // sum; only a jump makes them differ.
    bool send = changed_ || timeline_ != nextStart_ || stated != lastStated_;
    switch (kind_.telling) {
    case Telling::EveryCycle: send = true; break;
    case Telling::EveryNth: send = send || count_ % kind_.nth == 0; break;
    case Telling::OnChange: break;
    case Telling::AsArdour: {
        // Ardour foretells the next cycle's whole beat at its stated tempo, to 1/100 of a beat (at any
        // speed, as though it played at 1).
        const double whole = std::floor(placeTold() + 1e-9);
        // At 120 and 48000 frames a second, 64 frames foretell 0.0027 beats on, which rounds to no
        // hundredth, so only a new whole beat tells. 1024 frames foretell 0.043, which rounds to 4
        // hundredths, so every cycle tells.
        send = send || std::rint(100.0 * whole) != std::rint(100.0 * nextBeat_);
        nextBeat_ = whole + double(frames) * stated / 60.0 / kind_.rate;
        break;
    }
    }
    ++count_;
    return send;
}

void RampingHost::play(int frames, bool rolling) {
    HostCycle c;
    c.frames = frames;
    c.rolling = rolling;
    c.pass = pass_;
    c.timeline = timeline_;
    c.speed = speed_;
    const int j = rolling && kind_.jitter > 0 ? int(rng_.index(std::uint64_t(2 * kind_.jitter + 1))) - kind_.jitter : 0;
    c.quarters = placeTold(double(j));
    // The tempo is looked up at the place without jitter, so jitter can't make it seem to change.
    c.beatsPerMinute = float(map_.stated(placeTold()));
    c.timelineFrame = timeline_;
    // Stopped, the host tells where it stopped once, and nothing more.
    c.told = rolling ? tells(frames, c.beatsPerMinute) : changed_;
    changed_ = false;
    lastStated_ = c.beatsPerMinute;
    if (rolling) {
        nextStart_ = timeline_ + frames * speed_;
        timeline_ += frames * speed_;
    }
    cycles_.push_back(c);
}

std::vector<HostMoment> RampingHost::moments(const std::vector<double>& beats, double length) const {
    std::vector<HostMoment> out;
    double played = 0.0;
    for (const HostCycle& c : cycles_) {
        if (c.rolling) {
            // The cycle's span includes its start but not its end, so a beat on the border of two
            // cycles counts once. `beats` should lie from 0 up to `length`, as the search starts
            // at the repeat holding `q0`.
            const double q0 = map_.quarters(c.timeline), q1 = map_.quarters(c.timeline + c.frames * c.speed);
            for (double r = std::floor(q0 / length); r * length < q1; r += 1.0)
                for (const double beat : beats) {
                    const double q = r * length + beat;
                    if (q < q0 || q >= q1) continue;
                    // The searched frame can be off by a rounding error, so it is held within the
                    // cycle.
                    const double at = std::clamp(map_.frameOf(q), c.timeline, c.timeline + c.frames * c.speed);
                    out.push_back({q, c.pass, played + (at - c.timeline) / c.speed});
                }
        }
        // Stopped cycles count as well, since played frames run on while the timeline stands.
        played += c.frames;
    }
    return out;
}

}  // namespace kmtest
