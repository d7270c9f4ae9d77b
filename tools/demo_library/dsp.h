// Small deterministic building blocks for synthesizing drum one-shots: noise, oscillators,
// envelopes, filters, saturation and a tiny reverb. Only IEEE arithmetic and the km::det* math,
// so a sound comes out with the same bits on every machine.
#pragma once

#include "model/rng.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace km::synth {

constexpr int kSampleRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kLn1000 = 6.907755278982137;  // -60 dB is a factor of 1000

// Frames in a span of milliseconds at kSampleRate.
std::size_t framesOf(double ms);

// Seconds of frame i.
inline double timeOf(std::size_t i) { return static_cast<double>(i) / kSampleRate; }

// Frequency of a MIDI note (A4 = 69 = 440 Hz) and the nearest MIDI note of a frequency.
double noteHz(int midiNote);
int nearestNote(double hz);

// Frequency ratio of an interval in semitones (12 = one octave up).
double semitoneRatio(double semitones);

// Two sides of a sound while it is being built.
struct StereoBuffer {
    std::vector<double> left;
    std::vector<double> right;

    explicit StereoBuffer(std::size_t frames = 0) : left(frames, 0.0), right(frames, 0.0) {}
    std::size_t frames() const { return left.size(); }
    // Adds a mono signal to both sides, panned by pan (-1 left .. 1 right, equal gain at 0).
    void addMono(const std::vector<double>& mono, double gain, double pan = 0.0, std::size_t offset = 0);
    void add(const StereoBuffer& other, double gain, std::size_t offset = 0);
};

// White noise in [-1, 1) from a seeded stream.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : rng_(seed) {}
    double next() { return rng_.uniform() * 2.0 - 1.0; }
    Rng& rng() { return rng_; }

private:
    Rng rng_;
};

// Exponential decay that falls by 60 dB over t60Ms, one multiply a frame.
class Decay {
public:
    explicit Decay(double t60Ms, double start = 1.0);
    // A decay that falls by a factor e every `ms` (pitch sweeps are set this way).
    static Decay withTimeConstant(double ms) { return Decay(ms * kLn1000); }
    double next() {
        const double v = value_;
        value_ = value_ < 1e-12 ? 0.0 : value_ * factor_;
        return v;
    }

private:
    double value_;
    double factor_;
};

// A fixed-frequency sine by the two-term recurrence: two multiplies a frame, no table.
class Resonator {
public:
    Resonator(double hz, double phase = 0.0);
    double next() {
        const double v = s1_;
        const double s = coef_ * s1_ - s2_;
        s2_ = s1_;
        s1_ = s;
        return v;
    }

private:
    double coef_;
    double s1_;
    double s2_;
};

// A sine whose frequency may change every frame (pitch sweeps, vibrato).
class SweptSine {
public:
    explicit SweptSine(double phase = 0.0) : phase_(phase) {}
    double next(double hz);

private:
    double phase_;  // in cycles, kept in [0, 1)
};

// A naive square wave: the metallic clusters of analogue hats and cowbells use them.
class Square {
public:
    Square(double hz, double phase) : step_(hz / kSampleRate), phase_(phase) {}
    double next() {
        const double v = phase_ < 0.5 ? 1.0 : -1.0;
        phase_ += step_;
        if (phase_ >= 1.0) phase_ -= 1.0;
        return v;
    }

private:
    double step_;
    double phase_;
};

class OnePoleLowpass {
public:
    explicit OnePoleLowpass(double hz);
    double next(double x) {
        y_ += a_ * (x - y_);
        return y_;
    }

private:
    double a_;
    double y_ = 0.0;
};

class OnePoleHighpass {
public:
    explicit OnePoleHighpass(double hz) : low_(hz) {}
    double next(double x) { return x - low_.next(x); }

private:
    OnePoleLowpass low_;
};

// State-variable filter (trapezoidal integration): low, band and high outputs at once.
class Svf {
public:
    struct Out {
        double low, band, high;
    };
    Svf(double hz, double q);
    Out next(double x);
    double lowpass(double x) { return next(x).low; }
    double bandpass(double x) { return next(x).band; }
    double highpass(double x) { return next(x).high; }

private:
    double k_, a1_, a2_, a3_;
    double ic1_ = 0.0, ic2_ = 0.0;
};

// Smooth saturation: close to x for small x, approaching +-1 for large x.
double softClip(double x);

// Drives a signal into softClip and restores the level of small signals.
void saturate(std::vector<double>& x, double drive);

// Coarser amplitude steps and a lower sample rate, for worn, sampled-from-tape colour.
void crush(std::vector<double>& x, int bits, int hold);

// A small room: parallel damped combs into allpasses, a different set for each side.
// Returns the wet signal only, as long as the input plus a tail of t60Ms.
StereoBuffer reverb(const std::vector<double>& mono, double t60Ms, double damping);

// A linear ramp of fadeMs over the end of the buffer, so a cut never clicks.
void fadeOut(StereoBuffer& sound, double fadeMs);

// Drops the tail that stays below -80 dB of the peak and fades out what is left.
void trimTail(StereoBuffer& sound);

// Largest absolute value of either side.
double peakOf(const StereoBuffer& sound);

}  // namespace km::synth
