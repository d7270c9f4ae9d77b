/*
 * Synthesizes simple drum sounds from decaying sines and filtered noise, separately from the demo
 * library's recipes. otherDrumSound picks a generator by role, measures its output and records how
 * long the sound runs before its main hit. The noise seeds are constants, so each role's audio is
 * built from the same inputs on every call.
 */
#include "support/other_drum_sounds.h"

#include <algorithm>
#include <numbers>
#include <vector>

#include "model/det_math.h"
#include "model/rng.h"
#include "support/one_shot_sounds.h"

namespace kmtest {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

std::vector<float> silence(double seconds) { return std::vector<float>(static_cast<std::size_t>(seconds * kShotRate)); }

double seconds(std::size_t i) { return static_cast<double>(i) / kShotRate; }

// White noise through a one-pole high-pass at `cutHz` (twice for a steeper slope).
std::vector<double> brightNoise(std::size_t n, double cutHz, int poles, std::uint64_t seed) {
    km::Rng rng(seed);
    std::vector<double> x(n);
    for (double& v : x) v = rng.uniform() * 2.0 - 1.0;
    // The one-pole coefficient: a cut of 6000 Hz at 44100 Hz gives exp(-0.855), about 0.43. A
    // higher cut gives a smaller value.
    const double a = km::detExp(-kTwoPi * cutHz / kShotRate);
    // Filters in place, so a second pass works on the first one's output. `prev` must take the
    // input before `v` is overwritten with the result.
    for (int p = 0; p < poles; ++p) {
        double y = 0.0, prev = 0.0;
        for (double& v : x) {
            y = a * (y + v - prev);
            prev = v;
            v = y;
        }
    }
    return x;
}

// A sine falling from 180 Hz to 45 Hz within a few tens of ms, with a short noise click on top.
std::vector<float> kick() {
    std::vector<float> out = silence(0.5);
    const std::vector<double> click = brightNoise(out.size(), 2500.0, 1, 11);
    double phase = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = seconds(i);
        // Starts at 45 + 135 = 180 Hz; after 30 ms the excess has shrunk to 1/e, giving about 95
        // Hz. As the pitch moves, the phase is added up rather than computed from the time.
        const double hz = 45.0 + 135.0 * km::detExp(-t / 0.03);
        phase += kTwoPi * hz / kShotRate;
        // The last factor fades the body in over 2 ms, so it does not begin with a jump.
        const double body = km::detSin(phase) * km::detExp(-t / 0.16) * (t < 0.002 ? t / 0.002 : 1.0);
        // The click fades linearly to zero at 4 ms, so cutting it off there makes no step.
        const double tick = t < 0.004 ? click[i] * (1.0 - t / 0.004) : 0.0;
        out[i] = static_cast<float>(0.85 * body + 0.5 * tick);
    }
    return out;
}

// Bright noise over a two-mode tonal body.
std::vector<float> snare() {
    std::vector<float> out = silence(0.35);
    const std::vector<double> wires = brightNoise(out.size(), 1200.0, 2, 23);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = seconds(i);
        const double body = (km::detSin(kTwoPi * 185.0 * t) + 0.5 * km::detSin(kTwoPi * 330.0 * t)) * km::detExp(-t / 0.05);
        // The noise decays with 100 ms, twice as slowly as the 50 ms body, so the tail is mostly
        // noise.
        out[i] = static_cast<float>(0.45 * body + 0.9 * wires[i] * km::detExp(-t / 0.1));
    }
    return out;
}

// Four noise bursts 9 ms apart, the last ringing out; the hit is the last burst.
constexpr double kClapLead = 0.027;
std::vector<float> clap() {
    std::vector<float> out = silence(0.3);
    const std::vector<double> noise = brightNoise(out.size(), 900.0, 2, 37);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = seconds(i);
        double env = 0.0;
        // Bursts begin at 0, 9, 18 and 27 ms, the last matching kClapLead; changing the spacing or
        // the number of bursts means changing that too. The first three die within a few
        // milliseconds, the fourth decays with 70 ms.
        for (int b = 0; b < 4; ++b) {
            const double since = t - 0.009 * b;
            // Takes the loudest burst instead of a sum, so overlapping bursts do not add up. At 27
            // ms the third is down to about 0.11 while the fourth starts at 1.
            if (since >= 0.0) env = std::max(env, km::detExp(-since / (b == 3 ? 0.07 : 0.004)));
        }
        out[i] = static_cast<float>(1.2 * noise[i] * env);
    }
    return out;
}

// `decay` is the time in seconds to fall to 1/e. The closed hat's 0.15 s is six times its 0.025 s
// decay, so it ends near 0.25 percent; the open hat's 0.7 s ends near 3 percent.
std::vector<float> hat(double decay, double length, std::uint64_t seed) {
    std::vector<float> out = silence(length);
    const std::vector<double> noise = brightNoise(out.size(), 6000.0, 2, seed);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(1.3 * noise[i] * km::detExp(-seconds(i) / decay));
    return out;
}

}  // namespace

km::Sample otherDrumSound(const std::string& role) {
    std::vector<float> pcm;
    double lead = 0.0;
    if (role == "KICK") pcm = kick();
    if (role == "SNARE") pcm = snare();
    if (role == "CLAP") {
        pcm = clap();
        lead = kClapLead;
    }
    if (role == "CLOSED_HAT") pcm = hat(0.025, 0.15, 51);
    if (role == "OPEN_HAT") pcm = hat(0.2, 0.7, 53);
    // A role that matches none of the names above gives a default sample without audio, not an
    // error, so callers have to check for it.
    if (pcm.empty()) return km::Sample{};
    km::Sample sound = measuredSound(std::move(pcm));
    sound.category = role;
    // 27 ms for the clap and 0 for the others. renderPattern starts a voice early by this much,
    // which puts the clap's last burst on the step.
    sound.pre_ms = static_cast<float>(lead * 1000.0);
    return sound;
}

}  // namespace kmtest
