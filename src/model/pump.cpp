#include "model/pump.h"

#include <algorithm>
#include <cmath>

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

// The preset's gain at normalised time x: flat before the start, back at 1 from x = 1.
double presetGainAt(const CurvePoint* points, int count, double x) {
    if (x <= 0.0) return points[0].y;
    if (x >= 1.0) return 1.0;
    for (int i = 1; i < count; ++i) {
        const double x1 = points[i].x;
        if (x1 < x) continue;
        const double x0 = points[i - 1].x;
        if (x1 == x0) return points[i].y;
        const double y0 = points[i - 1].y;
        const double y1 = points[i].y;
        return y0 + (x - x0) / (x1 - x0) * (y1 - y0);
    }
    return 1.0;
}

double presetGain(int curve, double x) {
    int count = 0;
    const CurvePoint* points = sidechainCurvePreset(curve, count);
    return presetGainAt(points, count, x);
}

// Gain from a preset value g at the given depth: g above 1 leaves the sound alone.
float curveGain(double g, float depth) {
    const double d = g > 1.0 ? 0.0 : 1.0 - std::max(0.0, g);
    return static_cast<float>(1.0 - d * clamp01(depth));
}

double curveReleaseBeats(float release) {
    return release > kMaxCurveReleaseBeats ? 1.0 : static_cast<double>(std::max(kMinCurveReleaseBeats, release));
}

double durationReleaseBeats(float release) {
    return static_cast<double>(std::clamp(release, kDuckLengthMinBeats, kDuckLengthMaxBeats));
}

// Envelope of the duck-length shape `since` seconds after its trigger (1 = full level).
double duckLengthEnvelope(double since, double release, int curve) {
    if (!(since >= 0.0 && since < release && release > 0.0)) return 1.0;
    const double attack = std::min(kAttackShareOfRelease * release, kDuckFallMs / 1000.0);
    if (since < attack) return (0.5 * detCos(since * kPi / attack) + 0.5) * kDuckFloorAtKey;
    double x = (since - attack) / (release - attack);
    if (curve == kCurveTight)
        x = 1.0 - (1.0 - x) * (1.0 - x);
    else if (curve == kCurvePump)
        x = x * x;
    x = clamp01(x);
    return x * x * x * (x * (6.0 * x - 15.0) + 10.0);
}

}  // namespace

// The curve shape's gain at p between its triggers, with the release in beats and the pre-dip
// length already worked out.
static float curveGainBetween(double prev, double next, double p, float depth, double release,
                              const CurvePoint* points, int count, double preDip) {
    double g = presetGainAt(points, count, (p - prev) / release);
    if (next - p < preDip) g = std::min(g, (next - p) / preDip);
    return curveGain(g, depth);
}

// The gain at p between its triggers; shared by the one-position and the per-frame form.
static float syncedGainBetween(double prev, double next, double p, float depth, float releaseBeats, int curve,
                               double secondsPerBeat, int shape) {
    if (shape == 1)
        return duckShape((p - prev) * secondsPerBeat, (next - p) * secondsPerBeat, depth,
                         durationReleaseBeats(releaseBeats) * secondsPerBeat, curve);
    int count = 0;
    const CurvePoint* points = sidechainCurvePreset(curve, count);
    return curveGainBetween(prev, next, p, depth, curveReleaseBeats(releaseBeats), points, count,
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

void syncedDuckGains(const double* triggers, std::size_t count, double loopBeats, double start, double perFrame,
                     int frames, float depth, float releaseBeats, int curve, double secondsPerBeat, int shape,
                     float* out) {
    if (!(loopBeats > 0.0) || count == 0 || !(depth > 0.0f) || !(secondsPerBeat > 0.0)) {
        std::fill(out, out + std::max(frames, 0), 1.0f);
        return;
    }
    // base: the loop start (a whole number of loops, exact) below the last position. While a
    // position lies within one loop of it, position - base is exact and equals the remainder.
    double base = -1.0;
    std::size_t above = 0;  // first trigger above p
    const double* end = triggers + count;
    // From `flatFrom` beats after a trigger until the dip before the next one the gain is exactly 1
    // (the curve is back at x >= 1; the duck-length envelope has ended).
    const double flatFrom = shape == 1 ? durationReleaseBeats(releaseBeats) : curveReleaseBeats(releaseBeats);
    const double preDip = kPreDipSeconds / secondsPerBeat;
    const double preDuckSeconds = kDuckPreDipMs / 1000.0;
    int pointCount = 0;
    const CurvePoint* points = sidechainCurvePreset(curve, pointCount);
    for (int f = 0; f < frames; ++f) {
        const double position = start + f * perFrame;
        if (!std::isfinite(position)) {
            out[f] = 1.0f;
            continue;
        }
        double p = position - base;
        if (!(base >= 0.0 && p >= 0.0 && p < loopBeats)) {
            p = std::fmod(position, loopBeats);
            if (p < 0.0) {
                p += loopBeats;
                base = -1.0;
            } else {
                base = position - p;
            }
            above = static_cast<std::size_t>(std::upper_bound(triggers, end, p) - triggers);
        } else {
            if (above > 0 && triggers[above - 1] > p)
                above = static_cast<std::size_t>(std::upper_bound(triggers, end, p) - triggers);
            while (above < count && triggers[above] <= p) ++above;
        }
        const double next = above != count ? triggers[above] : triggers[0] + loopBeats;
        const double prev = above != 0 ? triggers[above - 1] : triggers[count - 1] - loopBeats;
        const bool beforeDip = shape == 1 ? (next - p) * secondsPerBeat >= preDuckSeconds : next - p >= preDip;
        if (p - prev >= flatFrom && beforeDip)
            out[f] = 1.0f;
        else if (shape == 1)
            out[f] = syncedGainBetween(prev, next, p, depth, releaseBeats, curve, secondsPerBeat, shape);
        else
            out[f] = curveGainBetween(prev, next, p, depth, flatFrom, points, pointCount, preDip);
    }
}

float duckShape(double sinceSeconds, double untilSeconds, float depth, double releaseSeconds, int curve) {
    const double c = clamp01(depth);
    const double e = duckLengthEnvelope(sinceSeconds, releaseSeconds, curve);
    double gain = 1.0 - (1.0 - e) * c;
    const double preDuck = kDuckPreDipMs / 1000.0;
    if (untilSeconds < preDuck) {
        const double u = 1.0 - std::max(untilSeconds, 0.0) / preDuck;
        const double w = u * u * (3.0 - 2.0 * u);
        gain += ((1.0 - (1.0 - kDuckFloorAtKey) * c) - gain) * w;
    }
    return static_cast<float>(clamp01(gain));
}

float triggeredDuckGain(double sinceBeats, float depth, float releaseBeats, int curve, int shape,
                        double secondsPerBeat) {
    if (sinceBeats < 0.0 || !(depth > 0.0f)) return 1.0f;
    if (shape == 1) {
        const double spb = secondsPerBeat > 0.0 ? secondsPerBeat : 0.5;
        const double e = duckLengthEnvelope(sinceBeats * spb, durationReleaseBeats(releaseBeats) * spb, curve);
        return static_cast<float>(clamp01(1.0 - (1.0 - e) * clamp01(depth)));
    }
    return curveGain(presetGain(curve, sinceBeats / curveReleaseBeats(releaseBeats)), depth);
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
    for (std::size_t i = 0; i < frames; ++i) {
        const double position = static_cast<double>(i) / sampleRate * bpm / 60.0;
        gains[i] = syncedDuckGain(triggers.data(), triggers.size(), length, position, depth, part.pump.release,
                                  part.pump.curve, 60.0 / bpm, part.pump.shape);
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

float globalPumpGain(double position, const double* kicks, std::size_t count, double length,
                     double secondsPerUnit, float amountPct, double stepSeconds) {
    if (!(secondsPerUnit > 0.0) || !(length > 0.0) || count == 0 || !(amountPct > 0.0f)) return 1.0f;
    const double q = wrapIntoLoop(position, length);
    const double* end = kicks + count;
    const double* above = std::upper_bound(kicks, end, q);
    const double prev = above != kicks ? *(above - 1) : kicks[count - 1] - length;
    const double dt = std::max(q - prev, 0.0) * secondsPerUnit;
    const double depth = std::min(amountPct, 100.0f) / 100.0 * kGlobalDepthAtFull;
    const double envelope =
        dt < kGlobalRiseSeconds
            ? dt / kGlobalRiseSeconds
            : detExp(-3.0 * (dt - kGlobalRiseSeconds) / std::max(kGlobalDecaySteps * stepSeconds, kGlobalMinDecaySeconds));
    return static_cast<float>(1.0 - depth * clamp01(envelope));
}

std::vector<float> applyGlobalPump(const Loop& loop, double sampleRate, std::size_t frames) {
    std::vector<float> gains(frames, 1.0f);
    if (!(sampleRate > 0.0) || loop.sidechain <= 0 || !(loop.bpm > 0.0f)) return gains;
    const double bpm = loop.bpm;
    const double length = loopLengthBeats(loop) * 60.0 / bpm;
    std::vector<double> kicks = kickTimes(loop);
    for (double& kick : kicks) kick = wrapIntoLoop(kick, length);
    std::sort(kicks.begin(), kicks.end());
    if (kicks.empty()) return gains;
    const double stepSeconds = 60000.0 / bpm * 0.25 / 1000.0;
    for (std::size_t i = 0; i < frames; ++i)
        gains[i] = globalPumpGain(static_cast<double>(i) / sampleRate, kicks.data(), kicks.size(), length, 1.0,
                                  static_cast<float>(loop.sidechain), stepSeconds);
    return gains;
}

}  // namespace km
