#include "platform/lv2/lv2_pace.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace platform {

namespace {

// A line through paces at places, each weighed by how little the host's rounding moves it (the
// square of its frames: least squares), and the spans it holds.
struct PaceLine {
    PaceSpans points{};
    int count = 0;
    double weights = 0.0, meanPlace = 0.0, meanPace = 0.0, spread = 0.0, together = 0.0;

    void add(const PaceSpan& span)
    {
        points[std::size_t(count++)] = span;
        const double w = span.frames * span.frames, place = span.middle(), pace = span.pace();
        weights += w;
        const double dPlace = place - meanPlace;
        meanPlace += w / weights * dPlace;
        const double dPace = pace - meanPace;
        meanPace += w / weights * dPace;
        spread += w * dPlace * (place - meanPlace);
        together += w * dPlace * (pace - meanPace);
    }
    // A point where the pace was `pace`, held as firmly as a span of `frames`.
    void addPoint(double place, double pace, double frames) { add({place - pace * frames / 2.0, place + pace * frames / 2.0, frames, true}); }
    double slope() const { return spread > 0.0 ? together / spread : 0.0; }
    double at(double place) const { return meanPace + slope() * (place - meanPlace); }
};

// The frames a pace that is a line in its place (`slope` a quarter note) takes over `quarters` from
// `from` to `to`.
double framesAlong(double from, double to, double slope, double quarters)
{
    return std::fabs(slope) * quarters < 1e-9 * from ? quarters / from : std::log(to / from) / slope;
}

// Where a ramp from `stated` that began inside `older` (the span before `newer`, on from it) began,
// and its slope, where both spans' frames fit one: the spans before showed the stated tempo, and
// `older` left it only at its end. None where no place inside `older` fits (the ramp began before).
struct RampInside {
    double began = 0.0, slope = 0.0;
};
std::optional<RampInside> rampBeganInside(const PaceSpan& older, const PaceSpan& newer, double stated)
{
    // The slope that takes `older` from a ramp begun at `b`: the stated tempo up to there, the ramp on
    // to its end. The frames along a ramp fall as its slope grows.
    const auto slopeFrom = [&](double b) -> std::optional<double> {
        const double rampFrames = older.frames - (b - older.first) / stated, quarters = older.last - b;
        if (!(rampFrames > 0.0) || !(quarters > 0.0))
            return std::nullopt;
        const auto frames = [&](double s) { return framesAlong(stated, stated + s * quarters, s, quarters); };
        double lo = 0.0, hi = 0.0;
        if (rampFrames < quarters / stated) {
            hi = stated / quarters;
            for (int k = 0; k < 64 && frames(hi) > rampFrames; ++k)
                hi *= 2.0;
        } else {
            lo = -stated / quarters * (1.0 - 1e-12);
        }
        for (int k = 0; k < 60; ++k) {
            const double mid = (lo + hi) / 2.0;
            (frames(mid) > rampFrames ? lo : hi) = mid;
        }
        return (lo + hi) / 2.0;
    };
    // How many more frames `newer` took than that ramp takes over it.
    const auto misfit = [&](double b) -> std::optional<double> {
        const auto s = slopeFrom(b);
        if (!s)
            return std::nullopt;
        // A ramp down so steep that it stops inside `newer` never takes it.
        const double from = stated + *s * (newer.first - b), to = stated + *s * (newer.last - b);
        if (!(from > 0.0) || !(to > 0.0))
            return -std::numeric_limits<double>::infinity();
        return newer.frames - framesAlong(from, to, *s, newer.last - newer.first);
    };
    double lo = older.first, hi = std::min(older.last, older.first + stated * older.frames);
    const double edge = 1e-9 * (hi - lo);
    const auto atLo = misfit(lo + edge), atHi = misfit(hi - edge);
    if (!(hi > lo) || !atLo || !atHi || (*atLo > 0.0) == (*atHi > 0.0))
        return std::nullopt;
    const bool loAbove = *atLo > 0.0;
    for (int k = 0; k < 60; ++k) {
        const double mid = (lo + hi) / 2.0;
        const auto there = misfit(mid);
        if (!there)
            return std::nullopt;
        ((*there > 0.0) == loAbove ? lo : hi) = mid;
    }
    const double began = (lo + hi) / 2.0;
    const auto slope = slopeFrom(began);
    if (!slope)
        return std::nullopt;
    return RampInside{began, *slope};
}

class PaceFit {
public:
    PaceFit(const PaceSpans& spans, int count, double stated, double noise, double seldom, bool begunAtStated)
        : spans_(spans), n_(count), stated_(stated), noise_(noise), seldom_(seldom), begunAtStated_(begunAtStated) {}

    // Off by more than the host's rounding and jitter tell, over the span's frames.
    bool off(const PaceSpan& span, double pace) const { return std::fabs(span.pace() - pace) * span.frames > noise_; }

    // A span off alone, those on both sides of it on one pace, tells no pace: the host's rounding or
    // jitter turned over there. How far off such spans lay.
    double dropTurnedOver()
    {
        double shown = 0.0;
        for (int j = 1; j + 1 < n_;) {
            const PaceSpan &newer = spans_[std::size_t(j - 1)], &span = spans_[std::size_t(j)], &older = spans_[std::size_t(j + 1)];
            const double between = (newer.last - newer.first + older.last - older.first) / (newer.frames + older.frames);
            if (off(newer, older.pace()) || off(older, newer.pace()) || !off(span, between)) {
                ++j;
                continue;
            }
            shown = std::max(shown, std::fabs(span.pace() - between) * span.frames);
            std::move(spans_.begin() + j + 1, spans_.begin() + n_, spans_.begin() + j);
            --n_;
        }
        return shown;
    }

    // The line through the longest run of the newest spans from `start` on that one line fits within
    // the host's rounding and jitter: the spans before lie before a ramp that began since, and so do
    // those that showed the stated tempo. The spans it holds.
    int lineFrom(int start, PaceLine& line) const
    {
        int held = n_ - start;
        while (held > 2 && !fitsOneLine(start, held))
            --held;
        const PaceSpan& newest = spans_[std::size_t(start)];
        // A span within the noise of both the stated tempo and the newest's pace, nearer the latter,
        // showed the newest's pace as well as a short span can (a clock's drift), not the stated tempo.
        const auto onNewestPace = [&](int j) {
            const double pace = spans_[std::size_t(j)].pace();
            return !off(spans_[std::size_t(j)], newest.pace()) && std::fabs(pace - newest.pace()) < std::fabs(pace - stated_);
        };
        int steady = n_;  // from here on, back to `shownTo`, the spans showed the stated tempo
        int shownTo = n_;
        while (off(newest, stated_) && steady > start + 1 && !off(spans_[std::size_t(steady - 1)], stated_) && !onNewestPace(steady - 1))
            --steady;
        // The oldest span may lie off the stated tempo where the spans since showed it (a place the
        // host told before its rounding and jitter were known): the run of them nearest the newest,
        // back to it. A run with older spans off it before shows no stated tempo kept: a ramp under
        // way, through a span too short to move beyond the noise.
        if (steady == n_ && off(newest, stated_)) {
            int from = start + 1;
            while (from < n_ && off(spans_[std::size_t(from)], stated_))
                ++from;
            int to = from;
            while (to < n_ && !off(spans_[std::size_t(to)], stated_) && !onNewestPace(to))
                ++to;
            if (to > from && to + 1 >= n_)
                steady = from, shownTo = to;
        }
        // A host whose frames run apart from its tempo (a clock's drift) kept a pace of its own before
        // the ramp: where it tells its place seldom, two spans or more on one pace and the newest off
        // it and off any line through them all (a gentle ramp's spans lie on one), the ramp leaves
        // from that pace.
        double kept = stated_;
        if (steady == n_ && held < n_ - start && tellsSeldom(start) && off(newest, stated_) && start + 1 < n_) {
            const double pace = spans_[std::size_t(start + 1)].pace();
            int to = start + 1;
            while (to < n_ && !off(spans_[std::size_t(to)], pace))
                ++to;
            double quarters = 0.0, frames = 0.0;
            for (int j = start + 1; j < to; ++j)
                quarters += spans_[std::size_t(j)].last - spans_[std::size_t(j)].first, frames += spans_[std::size_t(j)].frames;
            if (to >= start + 3 && off(newest, quarters / frames))
                kept = quarters / frames, steady = start + 1, shownTo = to;
        }
        held = std::min(held, steady - start);
        // A host that tells its place often whose newest span left the stated tempo the spans before
        // showed by far more than its rounding and jitter move a span: no rounding turned over there,
        // but a ramp that began since, or in the span before, within the noise of that tempo. The
        // newest span's mean pace alone lags such a ramp by half the span.
        const bool leftOften = held == 1 && steady < n_ && !nextComesLate(start) && std::fabs(newest.pace() - kept) * newest.frames > 4.0 * noise_;
        // A ramp from the stated tempo that began inside the span before the newest, where the host
        // tells its place seldom (or often, that span within the noise): that span left the stated
        // tempo the spans before it kept only towards its end, and a line through both spans' middles
        // runs far below the ramp. The ramp from where both spans' frames put its start.
        // So too where that span is a short one a position told between split off (where the host's map
        // changed): the ramp's first frames in it lie within the noise of the stated tempo.
        const bool splitBefore = held == 1 && steady == start + 1 && start + 1 < n_ && nextComesLate(start) &&
                                 2.0 * spans_[std::size_t(start + 1)].frames <= spans_[std::size_t(start)].frames;
        if (((held == 2 && steady == start + 2 && nextComesLate(start)) || (leftOften && steady == start + 1) || splitBefore) &&
            steady < n_ && kept == stated_) {
            const PaceSpan &newer = spans_[std::size_t(start)], &older = spans_[std::size_t(start + 1)];
            if ((newer.pace() - stated_) * (older.pace() - stated_) > 0.0)
                if (const auto ramp = rampBeganInside(older, newer, stated_)) {
                    line.addPoint(ramp->began, stated_, newer.frames);
                    line.addPoint(newer.last, stated_ + ramp->slope * (newer.last - ramp->began), newer.frames);
                    return 2;
                }
        }
        // A host that states a ramp by its first tempo played at that tempo where the ramp began:
        // where its next span comes late (it tells its place seldom, or every so many long cycles)
        // and the newest span alone left the stated tempo, that the spans before showed, or clearly,
        // that it began to state there (its frames may run apart from any tempo it states), the line
        // starts there from it (of the spans that showed the stated tempo, the ramp's first may be:
        // see rampBegins).
        const double leftBy = steady < n_ ? 1.0 : 2.0;
        const bool anchored =
            leftOften || (held == 1 && nextComesLate(start) && std::fabs(newest.pace() - kept) * newest.frames > leftBy * noise_);
        if (anchored && steady < n_)
            held = rampBegins(start, steady, shownTo, kept) - start;
        for (int j = start; j < start + held; ++j)
            line.add(spans_[std::size_t(j)]);
        if (anchored) {
            if (steady < n_)
                line.addPoint(spans_[std::size_t(start + held)].last, kept, spans_[std::size_t(start + held)].frames);
            else if (start + 1 == n_ && begunAtStated_)
                line.addPoint(newest.first, stated_, newest.frames);
        }
        return held;
    }

    // The line that holds where the host goes from here: the newest spans', but where the host tells
    // its place often and the newest span alone lies off the line of those before it, the next span
    // shows whether its pace changed or its rounding turned over; until then the line before holds.
    // A span off by far more than its rounding and jitter move it shows a change of pace at once; so
    // does one whose next comes late (waiting for it plays a long span at the old pace), and one that
    // goes on leaving the stated tempo as the spans before it did (a ramp under way).
    PaceLine line() const
    {
        PaceLine line, before;
        lineFrom(0, line);
        if (!nextComesLate(0) && n_ >= 3 && !leavesStated() && lineFrom(1, before) >= 2 &&
            off(spans_[0], before.at(spans_[0].middle())) &&
            std::fabs(spans_[0].pace() - before.at(spans_[0].middle())) * spans_[0].frames <= 4.0 * noise_)
            return before;
        return line;
    }

    const PaceSpan& newest() const { return spans_[0]; }

private:
    // Where a gentle ramp began: each of its first spans may lie within the host's rounding of the
    // stated tempo, but together they lie on a line from it. Of the places from `steady` (the newest
    // the spans before showed the stated tempo up to) back to `shownTo`, the one from which the
    // stated tempo (or the pace `kept` before the ramp) and then a line from it fit the spans since
    // `start` best (the spans before that place are the ramp's).
    int rampBegins(int start, int steady, int shownTo, double kept) const
    {
        int best = steady;
        double bestMisfit = std::numeric_limits<double>::infinity();
        for (int b = steady; b < shownTo; ++b) {
            const double from = spans_[std::size_t(b)].last;
            double along = 0.0, across = 0.0;
            for (int j = start; j < b; ++j) {
                const PaceSpan& span = spans_[std::size_t(j)];
                const double w = span.frames * span.frames, d = span.middle() - from;
                along += w * (span.pace() - kept) * d, across += w * d * d;
            }
            const double slope = across > 0.0 ? along / across : 0.0;
            double misfit = 0.0;
            for (int j = start; j < shownTo; ++j) {
                const PaceSpan& span = spans_[std::size_t(j)];
                const double model = kept + (j < b ? slope * (span.middle() - from) : 0.0);
                misfit += span.frames * span.frames * (span.pace() - model) * (span.pace() - model);
            }
            if (misfit < bestMisfit)
                best = b, bestMisfit = misfit;
        }
        return best;
    }

    // The newest three spans lie off the stated tempo one way, each further than the one before it:
    // a ramp leaving that tempo, not the host's rounding or jitter turning over, nor a small jump.
    bool leavesStated() const
    {
        const double way = spans_[0].pace() - stated_;
        double was = 0.0;
        for (int j = 2; j >= 0; --j) {
            const double by = spans_[std::size_t(j)].pace() - stated_;
            if (by * way <= 0.0 || std::fabs(by) <= std::fabs(was))
                return false;
            was = by;
        }
        return true;
    }

    // The host tells its place seldom (a position a beat) where the span from `start` is long, or one
    // of the two before it: a position it sent between (where a ramp began) splits a span, and the
    // next still comes late.
    bool tellsSeldom(int start) const
    {
        for (int j = start; j < std::min(start + 3, n_); ++j)
            if (spans_[std::size_t(j)].frames >= seldom_)
                return true;
        return false;
    }

    // The host's next span comes late (half a seldom host's span or more) where the span from `start`
    // is that long, or one of the two before it: a span split by a position sent between (where a
    // ramp began) is no host's that tells its place often.
    bool nextComesLate(int start) const
    {
        for (int j = start; j < std::min(start + 3, n_); ++j)
            if (spans_[std::size_t(j)].frames >= seldom_ / 2.0)
                return true;
        return false;
    }

    bool fitsOneLine(int start, int count) const
    {
        PaceLine tried;
        for (int j = start; j < start + count; ++j)
            tried.add(spans_[std::size_t(j)]);
        for (int j = start; j < start + count; ++j)
            if (off(spans_[std::size_t(j)], tried.at(spans_[std::size_t(j)].middle())))
                return false;
        return true;
    }

    PaceSpans spans_;
    int n_;
    double stated_, noise_, seldom_;
    bool begunAtStated_;
};

// The line through the paces `line`'s spans had at their middles, where the pace moves by `slope` (a
// frame, along the place): such a pace spends more of a span's frames at its slower end, so its mean
// pace lies below its middle's (by the square of how far the pace moves across it).
PaceLine throughMiddles(const PaceLine& line, double slope)
{
    PaceLine out;
    for (int k = 0; k < line.count; ++k) {
        const PaceSpan& span = line.points[std::size_t(k)];
        const double half = slope * span.frames / 2.0;  // along the line the pace grows by e^(2 half) across the span
        const double pace = span.pinned || std::fabs(half) < 1e-6 ? span.pace() : span.pace() * half / std::tanh(half);
        out.add({span.middle() - pace * span.frames / 2.0, span.middle() + pace * span.frames / 2.0, span.frames, span.pinned});
    }
    return out;
}

// The spans from which on a line's slope, however slight, is surer than their mean pace.
constexpr int kSureSlopeSpans = 4;

// A slope that moves the pace across the line's points by less than the host's rounding and jitter
// tell, or than the points lie off it (twice), is none: they lie on one pace. Two spans that share a
// rounded end part by up to four times its rounding, whatever the spans' length.
bool steady(const PaceLine& line, double noise, double rounding)
{
    double misfit = 0.0, least = line.points[0].middle(), most = least, frames = 0.0;
    for (int k = 0; k < line.count; ++k) {
        const PaceSpan& point = line.points[std::size_t(k)];
        misfit = std::max(misfit, std::fabs(point.pace() - line.at(point.middle())) * point.frames);
        least = std::min(least, point.middle()), most = std::max(most, point.middle());
        frames += point.frames / line.count;
    }
    return std::fabs(line.slope()) * (most - least) * frames <= std::max({noise, 4.0 * rounding, 2.0 * misfit});
}

}  // namespace

HostPace paceOf(PaceSpans spans, int count, double here, double stated, double noise, double seldom, bool begunAtStated,
                double rounding)
{
    PaceFit fit(spans, count, stated, noise, seldom, begunAtStated);
    HostPace out;
    out.noise = fit.dropTurnedOver();
    const PaceLine means = fit.line();
    const bool flat = steady(means, noise, rounding);
    // The spans' slope moves where their means lie, and that the slope: a few rounds settle both.
    PaceLine line = means;
    for (int k = 0; k < 3 && !flat; ++k)
        line = throughMiddles(means, line.slope());
    // A slope too slight to bend the pace within a span still moves it over the many spans a line
    // holds: their mean lies half of them behind here. A line through a few spans is no surer than
    // their mean.
    out.pace = flat && line.count < kSureSlopeSpans ? line.meanPace : line.at(here);
    out.change = flat ? 0.0 : line.slope() * out.pace;
    const double newest = fit.newest().pace();
    // A line run on far beyond the paces it was fitted through is none a ramp takes.
    if (!(out.pace > newest / kMostRamp && out.pace < newest * kMostRamp))
        out.pace = newest, out.change = 0.0;
    return out;
}

}  // namespace platform
