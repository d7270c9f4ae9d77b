#include "model/pump.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/det_math.h"

namespace km {

namespace {

constexpr double kPi = 3.141592653589793;
// Beat-mode triggers stop this short of the loop end so the end itself is never a second trigger.
constexpr double kTriggerEndGuard = 1e-9;
// The phase of a synced duck is kept within a sixteenth either way.
constexpr float kMaxPhaseBeats = 0.25f;
// Curve-shape releases run from a tenth of a beat up to one beat.
constexpr float kMinCurveReleaseBeats = 0.1f;
constexpr float kMaxCurveReleaseBeats = 1.0f;
// A synced duck dips to silence over the last millisecond before its trigger.
constexpr double kPreDipSeconds = 0.001;
// Duck-length attack: a tenth of the release, at most 3 ms.
constexpr double kAttackShareOfRelease = 0.1;
// Global PUMP: depth at full amount, rise time and the decay that follows.
constexpr double kGlobalDepthAtFull = 0.85;
constexpr double kGlobalRiseSeconds = 0.004;
constexpr double kGlobalDecaySteps = 2.2;
constexpr double kGlobalMinDecaySeconds = 0.03;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// The piece of a preset between two of its points.
struct Piece {
    double x0;
    double y0;
    double width;  // x1 - x0
    double rise;   // y1 - y0
};

inline Piece pieceOf(const CurvePoint& from, const CurvePoint& to) {
    const double x0 = from.x;
    const double y0 = from.y;
    return {x0, y0, static_cast<double>(to.x) - x0, static_cast<double>(to.y) - y0};
}

// The preset's gain at x on the piece (x0 < x <= x1).
inline double pieceGainAt(const Piece& piece, double x) { return piece.y0 + (x - piece.x0) / piece.width * piece.rise; }

// The point that ends the preset's piece holding x in (0, 1): the first from the second on at or
// after x; `count` when there is none.
inline int pieceEndAt(const CurvePoint* points, int count, double x) {
    int i = 1;
    while (i < count && points[i].x < x) ++i;
    return i;
}

// The preset's gain at normalised time x: flat before the start, back at 1 from x = 1.
inline double presetGainAt(const CurvePoint* points, int count, double x) {
    if (x <= 0.0) return points[0].y;
    if (x >= 1.0) return 1.0;
    const int i = pieceEndAt(points, count, x);
    if (i == count) return 1.0;
    if (points[i].x == points[i - 1].x) return points[i].y;
    return pieceGainAt(pieceOf(points[i - 1], points[i]), x);
}

double presetGain(int curve, double x) {
    int count = 0;
    const CurvePoint* points = sidechainCurvePreset(curve, count);
    return presetGainAt(points, count, x);
}

// Gain from a preset value g at the depth clamped to 0..1: g above 1 leaves the sound alone.
inline float curveGain(double g, double clampedDepth) {
    const double d = g > 1.0 ? 0.0 : 1.0 - std::max(0.0, g);
    return static_cast<float>(1.0 - d * clampedDepth);
}

double curveReleaseBeats(float release) {
    return release > kMaxCurveReleaseBeats ? 1.0 : static_cast<double>(std::max(kMinCurveReleaseBeats, release));
}

double durationReleaseBeats(float release) {
    return static_cast<double>(std::clamp(release, kDuckLengthMinBeats, kDuckLengthMaxBeats));
}

// The duck-length shape of one release (seconds) and curve, with what follows from them.
struct DuckLength {
    double release;
    double attack;
    double recovery;  // release - attack
    int curve;
};

inline DuckLength duckLength(double release, int curve) {
    const double attack = std::min(kAttackShareOfRelease * release, kDuckFallMs / 1000.0);
    return {release, attack, release - attack, curve};
}

// The envelope after the attack, `since` seconds after the trigger (attack <= since < release).
inline double recoveryEnvelope(const DuckLength& shape, double since) {
    double x = (since - shape.attack) / shape.recovery;
    const int curve = shape.curve;
    if (curve == kCurveTight)
        x = 1.0 - (1.0 - x) * (1.0 - x);
    else if (curve == kCurvePump)
        x = x * x;
    x = clamp01(x);
    return x * x * x * (x * (6.0 * x - 15.0) + 10.0);
}

// Envelope of the duck-length shape `since` seconds after its trigger (1 = full level).
inline double duckLengthEnvelope(const DuckLength& shape, double since) {
    if (!(since >= 0.0 && since < shape.release && shape.release > 0.0)) return 1.0;
    if (since < shape.attack) return (0.5 * detCos(since * kPi / shape.attack) + 0.5) * kDuckFloorAtKey;
    return recoveryEnvelope(shape, since);
}

// The duck-length gain `since` seconds after a trigger and `until` seconds before the next one.
inline float duckLengthGain(const DuckLength& shape, double since, double until, double clampedDepth) {
    const double e = duckLengthEnvelope(shape, since);
    double gain = 1.0 - (1.0 - e) * clampedDepth;
    const double preDuck = kDuckPreDipMs / 1000.0;
    if (until < preDuck) {
        const double u = 1.0 - std::max(until, 0.0) / preDuck;
        const double w = u * u * (3.0 - 2.0 * u);
        gain += ((1.0 - (1.0 - kDuckFloorAtKey) * clampedDepth) - gain) * w;
    }
    return static_cast<float>(clamp01(gain));
}

}  // namespace

// The curve shape's gain at p between its triggers, with the release in beats and the pre-dip
// length already worked out.
static inline float curveGainBetween(double prev, double next, double p, double clampedDepth, double release,
                              const CurvePoint* points, int count, double preDip) {
    double g = presetGainAt(points, count, (p - prev) / release);
    if (next - p < preDip) g = std::min(g, (next - p) / preDip);
    return curveGain(g, clampedDepth);
}

// The gain at p between its triggers; shared by the one-position and the per-frame form.
static float syncedGainBetween(double prev, double next, double p, float depth, float releaseBeats, int curve,
                               double secondsPerBeat, int shape) {
    if (shape == 1)
        return duckShape((p - prev) * secondsPerBeat, (next - p) * secondsPerBeat, depth,
                         durationReleaseBeats(releaseBeats) * secondsPerBeat, curve);
    int count = 0;
    const CurvePoint* points = sidechainCurvePreset(curve, count);
    return curveGainBetween(prev, next, p, clamp01(depth), curveReleaseBeats(releaseBeats), points, count,
                            kPreDipSeconds / secondsPerBeat);
}

double wrapIntoLoop(double position, double loopBeats) {
    return std::fmod(std::fmod(position, loopBeats) + loopBeats, loopBeats);
}

double hitPositionBeats(const Loop& loop, const Note& note) {
    double p = note.step * 0.25;
    p += static_cast<double>(loop.bpm) * static_cast<double>(note.nudge_ms) / 1000.0 / 60.0;
    if (note.step % 2 != 0 && note.swing) p += (2.0 * static_cast<double>(loop.swing_ratio) - 1.0) * 0.25;
    return p;
}

double loopLengthBeats(const Loop& loop) { return static_cast<double>(loop.steps_per_bar) * loop.bars * 0.25; }

float partDuckDepth(const Loop& loop, const Track& part) {
    const float amount = part.pump.amount;
    const float a = amount > 100.0f ? 1.0f : std::max(0.0f, amount) / 100.0f;
    const float scale = static_cast<float>(std::clamp(loop.processing_scale, 0, 100));
    return scale * a / 100.0f;
}

bool isPartDucked(const Loop& loop, const Track& part) {
    return loop.per_part_processing == 1 && part.pump.on && part.role != RoleKick && partDuckDepth(loop, part) > 0.0f;
}

std::vector<double> kickStepTimes(const Loop& loop) {
    std::vector<double> kicks;
    const double length = loopLengthBeats(loop);
    if (!(length > 0.0)) return kicks;
    for (const Track& part : loop.tracks) {
        if (part.role != RoleKick || part.mute) continue;
        for (const Note& note : part.notes) kicks.push_back(wrapIntoLoop(hitPositionBeats(loop, note), length));
    }
    std::sort(kicks.begin(), kicks.end());
    return kicks;
}

std::vector<double> duckTriggerTimes(const PumpSettings& settings, const std::vector<double>& kicks, double loopBeats) {
    std::vector<double> triggers;
    if (!(loopBeats > 0.0)) return triggers;
    const double offset =
        settings.shape == 1 ? 0.0 : static_cast<double>(std::clamp(settings.phase, -kMaxPhaseBeats, kMaxPhaseBeats));
    if (settings.mode == 1) {
        for (double kick : kicks) triggers.push_back(wrapIntoLoop(kick + offset, loopBeats));
    } else {
        for (int beat = 0; beat < loopBeats - kTriggerEndGuard; ++beat)
            triggers.push_back(wrapIntoLoop(beat + offset, loopBeats));
    }
    std::sort(triggers.begin(), triggers.end());
    return triggers;
}

float syncedDuckGain(const double* triggers, std::size_t count, double loopBeats, double position, float depth,
                     float releaseBeats, int curve, double secondsPerBeat, int shape) {
    if (!std::isfinite(position) || !(loopBeats > 0.0) || count == 0 || !(depth > 0.0f) || !(secondsPerBeat > 0.0))
        return 1.0f;
    double p = std::fmod(position, loopBeats);
    if (p < 0.0) p += loopBeats;
    const double* end = triggers + count;
    const double* above = std::upper_bound(triggers, end, p);
    const double next = above != end ? *above : triggers[0] + loopBeats;
    const double prev = above != triggers ? *(above - 1) : triggers[count - 1] - loopBeats;
    return syncedGainBetween(prev, next, p, depth, releaseBeats, curve, secondsPerBeat, shape);
}

namespace {

// What a lane's gain needs that stays the same over a block of frames.
struct LaneShape {
    double secondsPerBeat;
    int shape;
    double flatFrom;        // beats after a trigger from which the shape is back at 1
    double preDip;          // curve: beats of the dip before a trigger
    double releaseSeconds;  // duck length
    double flatX;           // curve: above this normalised time the preset gives exactly 1
    double clampedDepth;
    DuckLength duck;
    const CurvePoint* points;
    int pointCount;
};

LaneShape laneShape(float depth, float releaseBeats, int curve, double secondsPerBeat, int shape) {
    LaneShape s{};
    s.secondsPerBeat = secondsPerBeat;
    s.shape = shape;
    s.flatFrom = shape == 1 ? durationReleaseBeats(releaseBeats) : curveReleaseBeats(releaseBeats);
    s.preDip = kPreDipSeconds / secondsPerBeat;
    s.releaseSeconds = durationReleaseBeats(releaseBeats) * secondsPerBeat;
    s.clampedDepth = clamp01(depth);
    s.duck = duckLength(s.releaseSeconds, curve);
    s.points = sidechainCurvePreset(curve, s.pointCount);
    // Between two points that both sit at 1 the interpolation is 1 + t x 0, exactly 1.
    int j = s.pointCount;
    while (j > 1 && s.points[j - 1].y == 1.0f && s.points[j - 2].y == 1.0f) --j;
    s.flatX = j < s.pointCount ? static_cast<double>(s.points[j - 1].x) : 1.0;
    return s;
}

// True when the gain at p is exactly 1 (the duck is over and the next dip has not started).
// Within one pair of triggers, false, then true, then false again as p grows.
inline bool isFlatAt(const LaneShape& s, double prev, double next, double p) {
    if (s.shape == 1)
        return (p - prev) * s.secondsPerBeat >= s.releaseSeconds &&
               (next - p) * s.secondsPerBeat >= kDuckPreDipMs / 1000.0;
    const double x = (p - prev) / s.flatFrom;
    return (x >= 1.0 || x > s.flatX) && next - p >= s.preDip;
}

// The part of isFlatAt that turns false as p grows: the next dip has not started.
inline bool isBeforeDip(const LaneShape& s, double next, double p) {
    if (s.shape == 1) return (next - p) * s.secondsPerBeat >= kDuckPreDipMs / 1000.0;
    return next - p >= s.preDip;
}

inline float laneGainAt(const LaneShape& s, double prev, double next, double p) {
    if (s.shape == 1)
        return duckLengthGain(s.duck, (p - prev) * s.secondsPerBeat, (next - p) * s.secondsPerBeat, s.clampedDepth);
    return curveGainBetween(prev, next, p, s.clampedDepth, s.flatFrom, s.points, s.pointCount, s.preDip);
}

// The last frame g in [from, to] where `holds` is true, given that it is true at `from` and, once
// false, stays false.
template <class Holds>
int lastWhere(int from, int to, Holds holds) {
    if (holds(to)) return to;
    int lo = from;
    int hi = to;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        (holds(mid) ? lo : hi) = mid;
    }
    return lo;
}

// From frame f, the frames of a duck that one formula covers (after the attack and before the
// next dip; for a curve, within one piece of the preset), written at once; returns the frame after
// them, or f when frame f is not such a frame. `at` gives a frame's position in the loop.
template <class At>
int plainDuckRun(const LaneShape& s, double prev, double next, double segmentEnd, At at, int f, int frames,
                 float* out) {
    const double c = s.clampedDepth;
    const double p0 = at(f);
    if (s.shape == 1) {
        const DuckLength duck = s.duck;  // a copy, which the writes to out cannot touch
        const double spb = s.secondsPerBeat;
        const auto plain = [&](double p) {
            const double since = (p - prev) * spb;
            return p < segmentEnd && since >= duck.attack && since < duck.release &&
                   (next - p) * spb >= kDuckPreDipMs / 1000.0;
        };
        if (!plain(p0)) return f;
        const int last = lastWhere(f, frames - 1, [&](int g) { return plain(at(g)); });
        for (int g = f; g <= last; ++g) {
            const double e = recoveryEnvelope(duck, (at(g) - prev) * spb);
            out[g] = static_cast<float>(clamp01(1.0 - (1.0 - e) * c));
        }
        return last + 1;
    }
    const double release = s.flatFrom;
    const double x = (p0 - prev) / release;
    if (!(x > 0.0 && x < 1.0 && p0 < segmentEnd && next - p0 >= s.preDip)) return f;
    const int i = pieceEndAt(s.points, s.pointCount, x);
    if (i == s.pointCount || s.points[i].x == s.points[i - 1].x) return f;
    const Piece piece = pieceOf(s.points[i - 1], s.points[i]);
    const double pieceEnd = s.points[i].x;
    const auto plain = [&](double p) {
        const double xp = (p - prev) / release;
        return p < segmentEnd && next - p >= s.preDip && xp < 1.0 && xp <= pieceEnd;
    };
    const int last = lastWhere(f, frames - 1, [&](int g) { return plain(at(g)); });
    for (int g = f; g <= last; ++g) out[g] = curveGain(pieceGainAt(piece, (at(g) - prev) / release), c);
    return last + 1;
}

// The lane's gain at position(f) for f < frames, as syncedDuckGain gives it. When `rising` (every
// position finite and none below the one before) the gain is worked out in runs: a run where it
// is 1 is filled, a duck is written a formula's run at a time.
template <class Position>
void syncedDuckRun(Position position, int frames, bool rising, const double* triggers, std::size_t count,
                   double loopBeats, const LaneShape& s, float* out) {
    // base: the loop start (a whole number of loops, exact) below the last position. While a
    // position lies within one loop of it, position - base is exact and equals the remainder.
    double base = -1.0;
    std::size_t above = 0;  // first trigger above p
    const double* end = triggers + count;
    for (int f = 0; f < frames;) {
        const double here = position(f);
        if (!std::isfinite(here)) {
            out[f++] = 1.0f;
            continue;
        }
        double p = here - base;
        if (!(base >= 0.0 && p >= 0.0 && p < loopBeats)) {
            p = std::fmod(here, loopBeats);
            if (p < 0.0) {
                p += loopBeats;
                base = -1.0;
            } else {
                base = here - p;
            }
            above = static_cast<std::size_t>(std::upper_bound(triggers, end, p) - triggers);
        } else {
            if (above > 0 && triggers[above - 1] > p)
                above = static_cast<std::size_t>(std::upper_bound(triggers, end, p) - triggers);
            while (above < count && triggers[above] <= p) ++above;
        }
        const double next = above != count ? triggers[above] : triggers[0] + loopBeats;
        const double prev = above != 0 ? triggers[above - 1] : triggers[count - 1] - loopBeats;
        const bool flat = isFlatAt(s, prev, next, p);
        if (!rising || base < 0.0) {
            // A position before the loop start is reduced afresh at every frame.
            out[f++] = flat ? 1.0f : laneGainAt(s, prev, next, p);
            continue;
        }
        // Frames keep this pair of triggers and this base while p < segmentEnd.
        const double segmentEnd = std::min(next, loopBeats);
        const auto at = [&](int g) { return position(g) - base; };
        if (flat) {
            // The last frame of the flat run: the flat frames that follow f form one run.
            const auto stillFlat = [&](int g) {
                const double q = at(g);
                return q < segmentEnd && isBeforeDip(s, next, q);
            };
            const int last = lastWhere(f, frames - 1, stillFlat);
            std::fill(out + f, out + last + 1, 1.0f);
            f = last + 1;
            continue;
        }
        // A duck until the pair of triggers changes or the flat part starts: the runs one formula
        // covers at once, the frames between them (attack, dip) one by one.
        while (true) {
            const int plainEnd = plainDuckRun(s, prev, next, segmentEnd, at, f, frames, out);
            if (plainEnd > f)
                f = plainEnd;
            else
                out[f++] = laneGainAt(s, prev, next, p);
            if (f >= frames) break;
            p = at(f);
            if (!(p < segmentEnd) || isFlatAt(s, prev, next, p)) break;
        }
    }
}

}  // namespace

void syncedDuckGains(const double* triggers, std::size_t count, double loopBeats, double start, double perFrame,
                     int frames, float depth, float releaseBeats, int curve, double secondsPerBeat, int shape,
                     float* out) {
    if (!(loopBeats > 0.0) || count == 0 || !(depth > 0.0f) || !(secondsPerBeat > 0.0)) {
        std::fill(out, out + std::max(frames, 0), 1.0f);
        return;
    }
    const bool rising = frames > 0 && perFrame > 0.0 && std::isfinite(start) &&
                        std::isfinite(start + (frames - 1) * perFrame);
    syncedDuckRun([&](int f) { return start + f * perFrame; }, frames, rising, triggers, count, loopBeats,
                  laneShape(depth, releaseBeats, curve, secondsPerBeat, shape), out);
}

float duckShape(double sinceSeconds, double untilSeconds, float depth, double releaseSeconds, int curve) {
    return duckLengthGain(duckLength(releaseSeconds, curve), sinceSeconds, untilSeconds, clamp01(depth));
}

float triggeredDuckGain(double sinceBeats, float depth, float releaseBeats, int curve, int shape,
                        double secondsPerBeat) {
    if (sinceBeats < 0.0 || !(depth > 0.0f)) return 1.0f;
    if (shape == 1) {
        const double spb = secondsPerBeat > 0.0 ? secondsPerBeat : 0.5;
        const double e = duckLengthEnvelope(duckLength(durationReleaseBeats(releaseBeats) * spb, curve), sinceBeats * spb);
        return static_cast<float>(clamp01(1.0 - (1.0 - e) * clamp01(depth)));
    }
    return curveGain(presetGain(curve, sinceBeats / curveReleaseBeats(releaseBeats)), clamp01(depth));
}

std::vector<float> partDuckCurve(const Loop& loop, const Track& part, double sampleRate, std::size_t frames) {
    std::vector<float> gains(frames, 1.0f);
    if (loop.per_part_processing != 1 || !part.pump.on || part.role == RoleKick || !(sampleRate > 0.0) ||
        !(loop.bpm > 0.0f))
        return gains;
    const float depth = partDuckDepth(loop, part);
    if (!(depth > 0.0f)) return gains;
    const double length = loopLengthBeats(loop);
    const std::vector<double> triggers = duckTriggerTimes(part.pump, kickStepTimes(loop), length);
    if (triggers.empty()) return gains;
    const double bpm = loop.bpm;
    const LaneShape shape = laneShape(depth, part.pump.release, part.pump.curve, 60.0 / bpm, part.pump.shape);
    // In pieces that an int counts; each starts its search afresh, which leaves the values alone.
    constexpr std::size_t kPiece = std::size_t{1} << 24;
    for (std::size_t from = 0; from < frames; from += kPiece) {
        const auto count = static_cast<int>(std::min(kPiece, frames - from));
        const auto position = [&](int f) { return static_cast<double>(from + static_cast<std::size_t>(f)) / sampleRate * bpm / 60.0; };
        syncedDuckRun(position, count, std::isfinite(position(count - 1)), triggers.data(), triggers.size(), length,
                      shape, gains.data() + from);
    }
    return gains;
}

std::vector<double> kickTimes(const Loop& loop) {
    std::vector<double> kicks;
    for (const Track& part : loop.tracks) {
        if (part.role != RoleKick || part.mute) continue;
        for (const Note& note : part.notes) kicks.push_back(noteTime(loop, note));
    }
    std::sort(kicks.begin(), kicks.end());
    return kicks;
}

namespace {

double globalDepth(float amountPct) { return std::min(amountPct, 100.0f) / 100.0 * kGlobalDepthAtFull; }

double globalDecaySeconds(double stepSeconds) {
    return std::max(kGlobalDecaySteps * stepSeconds, kGlobalMinDecaySeconds);
}

// wrapIntoLoop for positions that mostly rise, with the same values and mostly without its two
// remainders: the first remainder is position - base while that lies in [0, length) and base is
// exactly a whole number of lengths (checked when it is set); the second, of r + length with r in
// [0, length), is that sum less one length (exact), or 0 where the sum rounds up to two lengths.
struct LoopWrap {
    double length;
    double base = -1.0;  // below 0: none

    double operator()(double position) {
        double r = position - base;
        if (!(base >= 0.0 && r >= 0.0 && r < length)) {
            if (!(position >= 0.0)) return wrapIntoLoop(position, length);
            r = std::fmod(position, length);
            const double b = position - r;
            // b is exact (so r = position - b stays exact) when the error of the difference is 0.
            base = -r - (b - position) == 0.0 ? b : -1.0;
        }
        const double s = r + length;
        return s < 2.0 * length ? s - length : 0.0;
    }
};

// globalPumpGain at position(i) for i < frames, positions `frameSeconds` apart (in seconds) and at
// most `reach` units from 0. Between kicks the decay is e^x with x falling by the same step each
// frame: it is carried from frame to frame by one product, from a detExp anchor renewed every
// kAnchorFrames. Where the product lies so close to the rounding point of the float gain that it
// and detExp could round apart, detExp decides, so every value equals globalPumpGain's.
constexpr int kAnchorFrames = 256;
template <class Position>
void globalPumpRun(Position position, std::size_t frames, double frameSeconds, double reach, const double* kicks,
                   std::size_t count, double length, double secondsPerUnit, float amountPct, double stepSeconds,
                   float* out) {
    if (!(secondsPerUnit > 0.0) || !(length > 0.0) || count == 0 || !(amountPct > 0.0f)) {
        std::fill(out, out + frames, 1.0f);
        return;
    }
    const double depth = globalDepth(amountPct);
    const double decay = globalDecaySeconds(stepSeconds);
    const double stepX = -3.0 * frameSeconds / decay;
    const double ratio = detExp(stepX);
    // How far the product can be from detExp, relative to e: x at any frame is off its exact value
    // by a few units in the last place of the seconds it comes from (position, cycle) scaled by
    // 3 / decay, and of x itself (|x| < 746 where e^x is not 0); each product adds a few more.
    constexpr double kEps = std::numeric_limits<double>::epsilon();
    const double secondsReach = (std::fabs(reach) + 4.0 * length) * secondsPerUnit;
    const double xError = 2.0 * kEps * (3.0 / decay * secondsReach + 2.0 * 746.0);
    const double relativeMargin =
        4.0 * (2.0 * xError + 2.0 * kEps + kAnchorFrames * kEps * (3.0 * std::fabs(stepX) + 2.0));
    constexpr double kAbsoluteMargin = 1e-15;  // the two roundings of 1 - depth x e
    const bool carried = std::isfinite(relativeMargin) && relativeMargin < 1e-6 && ratio <= 1.0;
    std::size_t above = 0;  // first kick above q
    LoopWrap wrap{length};
    int sinceAnchor = kAnchorFrames;
    double anchorPrev = 0.0;
    double lastDt = 0.0;
    double e = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double p = position(i);
        if (!std::isfinite(p)) {
            out[i] = globalPumpGain(p, kicks, count, length, secondsPerUnit, amountPct, stepSeconds);
            sinceAnchor = kAnchorFrames;
            continue;
        }
        const double q = wrap(p);
        if (above > 0 && kicks[above - 1] > q)
            above = static_cast<std::size_t>(std::upper_bound(kicks, kicks + count, q) - kicks);
        while (above < count && kicks[above] <= q) ++above;
        const double prev = above != 0 ? kicks[above - 1] : kicks[count - 1] - length;
        const double dt = std::max(q - prev, 0.0) * secondsPerUnit;
        if (dt < kGlobalRiseSeconds) {
            out[i] = static_cast<float>(1.0 - depth * clamp01(dt / kGlobalRiseSeconds));
            sinceAnchor = kAnchorFrames;
            continue;
        }
        if (carried && sinceAnchor < kAnchorFrames && prev == anchorPrev && dt >= lastDt) {
            e *= ratio;
            ++sinceAnchor;
            lastDt = dt;
            const double y = 1.0 - depth * e;
            const double margin = depth * e * relativeMargin + kAbsoluteMargin;
            const auto low = static_cast<float>(y - margin);
            if (low == static_cast<float>(y + margin)) {
                out[i] = low;
                continue;
            }
        }
        e = detExp(-3.0 * (dt - kGlobalRiseSeconds) / decay);
        sinceAnchor = 0;
        anchorPrev = prev;
        lastDt = dt;
        out[i] = static_cast<float>(1.0 - depth * clamp01(e));
    }
}

}  // namespace

float globalPumpGain(double position, const double* kicks, std::size_t count, double length,
                     double secondsPerUnit, float amountPct, double stepSeconds) {
    if (!(secondsPerUnit > 0.0) || !(length > 0.0) || count == 0 || !(amountPct > 0.0f)) return 1.0f;
    const double q = wrapIntoLoop(position, length);
    const double* end = kicks + count;
    const double* above = std::upper_bound(kicks, end, q);
    const double prev = above != kicks ? *(above - 1) : kicks[count - 1] - length;
    const double dt = std::max(q - prev, 0.0) * secondsPerUnit;
    const double depth = globalDepth(amountPct);
    const double envelope = dt < kGlobalRiseSeconds
                                ? dt / kGlobalRiseSeconds
                                : detExp(-3.0 * (dt - kGlobalRiseSeconds) / globalDecaySeconds(stepSeconds));
    return static_cast<float>(1.0 - depth * clamp01(envelope));
}

void globalPumpGains(double start, double perFrame, int frames, const double* kicks, std::size_t count, double length,
                     double secondsPerUnit, float amountPct, double stepSeconds, float* out) {
    if (frames <= 0) return;
    const double reach = std::max(std::fabs(start), std::fabs(start + frames * perFrame));
    globalPumpRun([&](std::size_t f) { return start + static_cast<int>(f) * perFrame; },
                  static_cast<std::size_t>(frames), perFrame * secondsPerUnit, reach, kicks, count, length,
                  secondsPerUnit, amountPct, stepSeconds, out);
}

void applyGlobalPump(const Loop& loop, double sampleRate, std::size_t frames, std::vector<float>& gains) {
    gains.resize(frames);
    if (!(sampleRate > 0.0) || loop.sidechain <= 0 || !(loop.bpm > 0.0f)) {
        std::fill(gains.begin(), gains.end(), 1.0f);
        return;
    }
    const double bpm = loop.bpm;
    const double length = loopLengthBeats(loop) * 60.0 / bpm;
    std::vector<double> kicks = kickTimes(loop);
    for (double& kick : kicks) kick = wrapIntoLoop(kick, length);
    std::sort(kicks.begin(), kicks.end());
    // No kicks: globalPumpRun fills the gains with 1.
    const double stepSeconds = 60000.0 / bpm * 0.25 / 1000.0;
    globalPumpRun([&](std::size_t i) { return static_cast<double>(i) / sampleRate; }, frames, 1.0 / sampleRate,
                  static_cast<double>(frames) / sampleRate, kicks.data(), kicks.size(), length, 1.0,
                  static_cast<float>(loop.sidechain), stepSeconds, gains.data());
}

std::vector<float> applyGlobalPump(const Loop& loop, double sampleRate, std::size_t frames) {
    std::vector<float> gains;
    applyGlobalPump(loop, sampleRate, frames, gains);
    return gains;
}

}  // namespace km
