/*
 * Turns millisecond, hertz and note settings into per-frame coefficients, and runs the signal code
 * that uses them. The oscillators, envelopes and filters do their exponentials, logs and most
 * sines once, at construction, then step one frame per call, so an object carries its state from
 * frame to frame and a new sound needs a new object. Whole-buffer functions work in place, except
 * the reverb, which builds a new wet buffer. Stereo code takes its length from the left side, so
 * both sides must stay equally long.
 */
#include "demo_library/dsp.h"

#include "model/det_math.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace km::synth {

namespace {
constexpr double kLn2 = 0.6931471805599453;
}

std::size_t framesOf(double ms) {
    // Rounds to the nearest frame: 10 ms is 441. The early zero keeps a negative span from being
    // cast to an unsigned size.
    return ms <= 0.0 ? 0 : static_cast<std::size_t>(ms * 0.001 * kSampleRate + 0.5);
}

double semitoneRatio(double semitones) { return detExp(kLn2 * semitones / 12.0); }

double noteHz(int midiNote) { return 440.0 * semitoneRatio(midiNote - 69); }

int nearestNote(double hz) {
    // Written as a negated test so that NaN also returns 0 and never reaches the logarithm.
    if (!(hz > 0.0)) return 0;
    return static_cast<int>(std::floor(69.0 + 12.0 * detLog(hz / 440.0) / kLn2 + 0.5));
}

void StereoBuffer::addMono(const std::vector<double>& mono, double gain, double pan, std::size_t offset) {
    // Equal-power law approximated by a straight line through (0, 1): small pans keep the level.
    const double l = gain * std::min(1.0, 1.0 - pan);
    const double r = gain * std::min(1.0, 1.0 + pan);
    // An offset at or past the end gives 0 instead of wrapping the unsigned subtraction. The
    // buffer does not grow; whatever runs over its end is dropped.
    const std::size_t n = std::min(mono.size(), frames() > offset ? frames() - offset : 0);
    for (std::size_t i = 0; i < n; ++i) {
        left[offset + i] += mono[i] * l;
        right[offset + i] += mono[i] * r;
    }
}

void StereoBuffer::add(const StereoBuffer& other, double gain, std::size_t offset) {
    const std::size_t n = std::min(other.frames(), frames() > offset ? frames() - offset : 0);
    for (std::size_t i = 0; i < n; ++i) {
        left[offset + i] += other.left[i] * gain;
        right[offset + i] += other.right[i] * gain;
    }
}

Decay::Decay(double t60Ms, double start) : value_(start) {
    // At least one frame, so a zero time divides safely and falls by 1000 in a single step. For
    // 100 ms the factor is applied 4410 times to reach 1/1000.
    const double frames = std::max(1.0, t60Ms * 0.001 * kSampleRate);
    factor_ = detExp(-kLn1000 / frames);
}

Resonator::Resonator(double hz, double phase) {
    const double w = kTwoPi * hz / kSampleRate;
    // Rests on sin(a + w) = 2 cos(w) sin(a) - sin(a - w). The two states must start exactly one
    // step apart, or amplitude and phase come out wrong.
    coef_ = 2.0 * detCos(w);
    s1_ = detSin(phase);
    s2_ = detSin(phase - w);
}

double SweptSine::next(double hz) {
    const double v = detSin(kTwoPi * phase_);
    phase_ += hz / kSampleRate;
    // Subtracting the floor wraps steps of more than one cycle and negative frequencies too.
    phase_ -= std::floor(phase_);
    return v;
}

OnePoleLowpass::OnePoleLowpass(double hz) {
    const double f = std::min(hz, 0.45 * kSampleRate);
    a_ = 1.0 - detExp(-kTwoPi * f / kSampleRate);
}

Svf::Svf(double hz, double q) {
    // The upper limit keeps w below pi/2, where the cosine reaches zero and g, its tangent, blows
    // up.
    const double f = std::clamp(hz, 10.0, 0.45 * kSampleRate);
    const double w = kPi * f / kSampleRate;
    const double g = detSin(w) / detCos(w);
    k_ = 1.0 / std::max(q, 0.05);
    a1_ = 1.0 / (1.0 + g * (g + k_));
    a2_ = g * a1_;
    a3_ = g * a2_;
}

Svf::Out Svf::next(double x) {
    // Both outputs must be computed from the old states before either state is updated.
    const double v3 = x - ic2_;
    const double v1 = a1_ * ic1_ + a2_ * v3;
    const double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
    ic1_ = 2.0 * v1 - ic1_;
    ic2_ = 2.0 * v2 - ic2_;
    return {v2, v1, x - k_ * v1 - v2};
}

double softClip(double x) {
    // Rational stand-in for tanh: exact odd symmetry, smooth, flat beyond |x| = 3.
    if (x >= 3.0) return 1.0;
    if (x <= -3.0) return -1.0;
    const double x2 = x * x;
    // At x = 3 this is 3 * 36 / 108 = 1, so the curve meets the clamps without a jump.
    return x * (27.0 + x2) / (27.0 + 9.0 * x2);
}

void saturate(std::vector<double>& x, double drive) {
    if (drive <= 1.0) return;
    for (double& v : x) v = softClip(v * drive);
}

void crush(std::vector<double>& x, int bits, int hold) {
    // Steps per unit of amplitude: 3 bits give 4, so 0.3 becomes round(1.2) / 4 = 0.25. With bits
    // at 0 only the hold applies.
    const double steps = bits > 0 ? static_cast<double>(1 << (bits - 1)) : 0.0;
    double held = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (hold <= 1 || i % static_cast<std::size_t>(hold) == 0) held = x[i];
        x[i] = steps > 0.0 ? std::round(held * steps) / steps : held;
    }
}

namespace {

// Feedback delay with a one-pole lowpass in its loop, so higher damping makes high frequencies die
// sooner than low ones. The delay must be at least 1, since the line is read before any check.
class Comb {
public:
    Comb(std::size_t delay, double feedback, double damping)
        : line_(delay, 0.0), feedback_(feedback), damping_(damping) {}
    double next(double x) {
        const double out = line_[pos_];
        store_ = out * (1.0 - damping_) + store_ * damping_;
        line_[pos_] = x + store_ * feedback_;
        if (++pos_ == line_.size()) pos_ = 0;
        return out;
    }

private:
    std::vector<double> line_;
    double feedback_, damping_;
    double store_ = 0.0;
    std::size_t pos_ = 0;
};

class Allpass {
public:
    explicit Allpass(std::size_t delay) : line_(delay, 0.0) {}
    double next(double x) {
        const double delayed = line_[pos_];
        line_[pos_] = x + delayed * 0.5;
        if (++pos_ == line_.size()) pos_ = 0;
        return delayed - x;
    }

private:
    std::vector<double> line_;
    std::size_t pos_ = 0;
};

// Delays in frames at 44.1 kHz, mutually prime-ish so the echoes do not line up.
constexpr std::array<std::size_t, 6> kCombDelays{1116, 1188, 1277, 1356, 1422, 1557};
constexpr std::array<std::size_t, 3> kAllpassDelays{556, 441, 341};
constexpr std::size_t kStereoSpread = 23;

std::vector<double> reverbSide(const std::vector<double>& mono, std::size_t frames, double t60Ms,
                               double damping, std::size_t spread) {
    const double t60Frames = std::max(1.0, t60Ms * 0.001 * kSampleRate);
    std::vector<Comb> combs;
    for (std::size_t d : kCombDelays) {
        const std::size_t delay = d + spread;
        // A pass through the loop takes delay frames, so longer combs get less feedback and all
        // share one decay time. With 900 ms (39690 frames) and a delay of 1116, the feedback is
        // about 0.82.
        combs.emplace_back(delay, detExp(-kLn1000 * static_cast<double>(delay) / t60Frames), damping);
    }
    std::vector<Allpass> allpasses;
    for (std::size_t d : kAllpassDelays) allpasses.emplace_back(d + spread);

    std::vector<double> out(frames, 0.0);
    const double inGain = 0.015;
    for (std::size_t i = 0; i < frames; ++i) {
        // Zeros follow the input once it ends, letting the loops ring out over the remaining
        // frames.
        const double x = (i < mono.size() ? mono[i] : 0.0) * inGain;
        double sum = 0.0;
        for (Comb& c : combs) sum += c.next(x);
        for (Allpass& a : allpasses) sum = a.next(sum);
        out[i] = sum;
    }
    return out;
}

}  // namespace

StereoBuffer reverb(const std::vector<double>& mono, double t60Ms, double damping) {
    const std::size_t frames = mono.size() + framesOf(t60Ms);
    StereoBuffer wet;
    wet.left = reverbSide(mono, frames, t60Ms, damping, 0);
    wet.right = reverbSide(mono, frames, t60Ms, damping, kStereoSpread);
    return wet;
}

void fadeOut(StereoBuffer& sound, double fadeMs) {
    const std::size_t n = sound.frames();
    const std::size_t fade = std::min(n, framesOf(fadeMs));
    for (std::size_t i = 0; i < fade; ++i) {
        // Counts back from the end: the last frame gets 0 and the gain rises towards 1 further in.
        const double g = static_cast<double>(i) / static_cast<double>(fade);
        sound.left[n - 1 - i] *= g;
        sound.right[n - 1 - i] *= g;
    }
}

void trimTail(StereoBuffer& sound) {
    // In a silent buffer this is 0, and the strict comparison below then trims nothing.
    const double floor = peakOf(sound) * 1e-4;  // -80 dB
    std::size_t end = sound.frames();
    while (end > 0 && std::abs(sound.left[end - 1]) < floor && std::abs(sound.right[end - 1]) < floor) --end;
    sound.left.resize(end);
    sound.right.resize(end);
    fadeOut(sound, 5.0);
}

double peakOf(const StereoBuffer& sound) {
    double peak = 0.0;
    for (std::size_t i = 0; i < sound.frames(); ++i)
        peak = std::max({peak, std::abs(sound.left[i]), std::abs(sound.right[i])});
    return peak;
}

}  // namespace km::synth
