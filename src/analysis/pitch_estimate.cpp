/*
 * Finds the pitch of a one-shot by autocorrelation and turns a frequency into a note name.
 * estimatePitchHz cuts a window after the attack, mixes it to mono, averages it down to a lower
 * rate, removes the mean and takes the first strong peak of correlation() over the allowed lags. A
 * test that fails on the way gives 0, which pitchNoteName turns into an empty string.
 */
#include "analysis/pitch_estimate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "model/det_math.h"

namespace km {

namespace {

constexpr double kInvLn2Hi = 1.4426950216293335;
constexpr double kInvLn2Lo = 1.9259629911266175e-08;
constexpr double kPitchLowestRate = 8000.0;
constexpr double kAnalysedRate = 11025.0;
constexpr double kFromSeconds = 0.04;       // after the attack
constexpr double kToSeconds = 0.28;
constexpr double kShortestSeconds = 0.06;
constexpr double kHighestHz = 900.0;
constexpr double kLowestHz = 30.0;
constexpr double kPitchPeriodicEnough = 0.6;
constexpr double kPitchNearBest = 0.9;           // the first peak this close to the best is the period
constexpr double kQuietEnergy = 1e-9;

constexpr std::array<const char*, 12> kPitchClassNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                          "F#", "G",  "G#", "A",  "A#", "B"};

// Normalised autocorrelation of v at lag k over the pairs that fit.
double correlation(const std::vector<float>& v, std::size_t k) {
    double cross = 0.0, head = 0.0, tail = 0.0;
    for (std::size_t j = 0; j + k < v.size(); ++j) {
        const double x = v[j];
        const double y = v[j + k];
        cross += x * y;
        head += x * x;
        tail += y * y;
    }
    // A silent head or tail would divide by zero; the negated form sends NaN the same way.
    if (!(head > 0.0) || !(tail > 0.0)) return 0.0;
    return cross / std::sqrt(head * tail);
}

}  // namespace

double pitchLog2(double x) {
    const double ln = detLog(x);
    return ln * kInvLn2Hi + ln * kInvLn2Lo;
}

float estimatePitchHz(const Sample& sample) {
    const std::vector<float>& left = sample.left;
    const std::vector<float>& right = sample.rightOrLeft();
    const double r = static_cast<double>(sample.sample_rate);
    if (left.empty() || r < kPitchLowestRate) return 0.0f;
    const std::size_t n = left.size();

    const auto frames = [&](double seconds) { return static_cast<std::size_t>(seconds * r); };
    const auto a = static_cast<std::size_t>(sample.attack_ms * r / 1000.0);
    const std::size_t s = a + frames(kFromSeconds);
    const std::size_t e = std::min(a + frames(kToSeconds), n);
    // Also catches an attack so late that s lies past the end, since e is cut to n. At 48000 Hz
    // the sound must last about 4800 frames beyond the attack.
    if (!(s + frames(kShortestSeconds) < e)) return 0.0f;

    // Down to about 11 kHz by averaging blocks of D frames.
    const std::size_t d = std::max<std::size_t>(1, static_cast<std::size_t>(r / kAnalysedRate));
    // The lags are counted at this rate, not at 11025: 48000 Hz gives d = 4 and 12000 Hz.
    const double rate = r / static_cast<double>(d);
    std::vector<float> v;
    v.reserve((e - s) / d);
    for (std::size_t p = s; p + d <= e; p += d) {
        float sum = 0.0f;
        for (std::size_t i = p; i < p + d; ++i) sum += (left[i] + right[i]) * 0.5f;
        v.push_back(sum / static_cast<float>(d));
    }
    if (v.empty()) return 0.0f;
    double total = 0.0;
    for (const float x : v) total += x;
    const auto mean = static_cast<float>(total / static_cast<double>(v.size()));
    double energy = 0.0;
    for (float& x : v) {
        // A constant offset would correlate at every lag and pass for a periodic sound.
        x -= mean;
        energy += static_cast<double>(x) * x;
    }

    std::size_t lo = static_cast<std::size_t>(rate / kHighestHz);
    if (lo < 3) lo = 2;
    // At 11025 Hz the lags run from 12 to 367. A short window lowers the upper end, so that at
    // least half the samples still form pairs.
    const std::size_t hi = std::min(static_cast<std::size_t>(rate / kLowestHz), v.size() / 2);
    if (lo >= hi || energy <= kQuietEnergy) return 0.0f;

    std::vector<double> c(hi + 1, 0.0);
    double best = -1.0;
    for (std::size_t k = lo; k <= hi; ++k) {
        c[k] = correlation(v, k);
        best = std::max(best, c[k]);
    }
    if (best < kPitchPeriodicEnough) return 0.0f;

    // Multiples of the period correlate about as well as the period itself, so taking the overall
    // best could answer an octave too low. The peak is tested at i + 1, which keeps i + 2 within
    // c.
    for (std::size_t i = lo; i + 1 < hi; ++i) {
        if (!(c[i + 1] >= kPitchNearBest * best && c[i + 1] >= c[i] && c[i + 1] >= c[i + 2])) continue;
        // The top of a parabola through the three points refines the lag. Values 0.90, 1.00, 0.94
        // give a curve of -0.16 and a shift of 0.125, so lag 100 at 11025 Hz reads 110.11 Hz.
        const double curve = c[i] - 2.0 * c[i + 1] + c[i + 2];
        double shift = std::fabs(curve) > 1e-12 ? (c[i] - c[i + 2]) * 0.5 / curve : 0.0;
        shift = std::clamp(shift, -0.5, 0.5);
        return static_cast<float>(rate / (static_cast<double>(i + 1) + shift));
    }
    return 0.0f;
}

std::string pitchNoteName(float hz) {
    if (!(hz > 0.0f)) return {};
    // 261.63 Hz rounds to note 60, which is class 0 and octave 60 / 12 - 1, "C4". The range is
    // tested before the cast to int, so infinity never reaches it.
    const double note = std::round(12.0 * pitchLog2(static_cast<double>(hz) / 440.0) + 69.0);
    if (!(note >= 0.0 && note <= 127.0)) return {};
    const int m = static_cast<int>(note);
    return std::string(kPitchClassNames[static_cast<std::size_t>(m % 12)]) + std::to_string(m / 12 - 1);
}

}  // namespace km
