/*
 * Derives a sound's measures from its two sides and turns an RMS into a playback gain. One pass
 * finds the peak over both sides; the rest is taken from their mono mix, with the attack and end
 * levels set relative to that peak. The attack frame also fixes where the brightness window
 * starts, so it must be found first. Silent audio or a sample rate of 0 or less stops the work
 * after the peak.
 */
#include "catalog/sample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "model/det_log10.h"
#include "model/det_math.h"

namespace km {

namespace {

constexpr double kRmsWindowSeconds = 0.03;
constexpr double kBrightnessWindowSeconds = 0.1;
constexpr double kShortestBrightnessSeconds = 0.001;
constexpr float kAttackShareOfPeak = 0.1f;
constexpr float kEndShareOfPeak = 0.001f;
constexpr double kTwoPiTimes150Hz = 942.477796076937;  // pole of the 150 Hz low-pass, as written

// Largest mean square over a sliding window; the first steps average what they have seen.
double loudestMeanSquare(const std::vector<float>& mono, std::size_t window) {
    double sum = 0.0;
    double best = 0.0;
    for (std::size_t k = 0; k < mono.size(); ++k) {
        const double in = mono[k];
        sum += in * in;
        if (k >= window) {
            const double out = mono[k - window];
            sum -= out * out;
        }
        // Adding and subtracting can leave the sum slightly below zero by rounding, and the caller
        // takes a square root, so it is held at 0.
        const double meanSquare = std::max(0.0, sum) / static_cast<double>(std::min(k + 1, window));
        best = std::max(best, meanSquare);
    }
    return best;
}

double lowBandShare(const std::vector<float>& mono, double rate) {
    const double pole = detExp(-kTwoPiTimes150Hz / rate);
    double y = 0.0;
    double lowEnergy = 0.0;
    double energy = 0.0;
    for (float value : mono) {
        const double x = value;
        // One-pole low-pass starting from rest: y moves towards the input by the share 1 - pole at
        // each frame.
        y = y + (x - y) * (1.0 - pole);
        lowEnergy += y * y;
        energy += x * x;
    }
    return energy > 0.0 ? lowEnergy / energy : 0.0;
}

double zeroCrossingBrightness(const std::vector<float>& mono, std::size_t attack, double rate) {
    const std::size_t n = mono.size();
    const auto window = static_cast<std::size_t>(std::floor(kBrightnessWindowSeconds * rate));
    const std::size_t end = std::min(attack + window, n);
    std::size_t crossings = 0;
    for (std::size_t k = attack + 1; k < end; ++k) {
        if ((mono[k - 1] >= 0.0f) != (mono[k] >= 0.0f)) ++crossings;
    }
    double seconds = static_cast<double>(end > attack ? end - attack : 0) / rate;
    // The 1 ms floor keeps an attack at the very end of the sound from causing a division by zero.
    // With 100 crossings in 0.1 s the result is log10(1001), about 3.0.
    if (seconds < kShortestBrightnessSeconds) seconds = kShortestBrightnessSeconds;
    return detLog10(static_cast<double>(crossings) / seconds + 1.0);
}

}  // namespace

void Sample::measure() {
    const std::size_t n = left.size();
    if (n == 0) {
        peak = 0.0f;
        return;
    }
    const std::vector<float>& other = rightOrLeft();

    float largest = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        largest = std::max({largest, std::fabs(left[i]), std::fabs(other[i])});
    }
    peak = largest;
    if (!(peak > 0.0f) || sample_rate <= 0) return;

    std::vector<float> mono(n);
    for (std::size_t i = 0; i < n; ++i) mono[i] = (left[i] + other[i]) * 0.5f;
    const double rate = static_cast<double>(sample_rate);

    const auto window = std::max<std::size_t>(1, static_cast<std::size_t>(kRmsWindowSeconds * rate));
    rms = static_cast<float>(std::sqrt(loudestMeanSquare(mono, window)));

    const float attackLevel = kAttackShareOfPeak * peak;
    // The peak comes from the single sides, so a mix whose sides cancel may never reach the level;
    // attack then ends at n, the full length.
    std::size_t attack = 0;
    while (attack < n && !(std::fabs(mono[attack]) >= attackLevel)) ++attack;
    attack_ms = static_cast<double>(attack) * 1000.0 / rate;

    const float endLevel = kEndShareOfPeak * peak;
    std::size_t end = n;
    while (end > 0 && std::fabs(mono[end - 1]) < endLevel) --end;
    end_ms = static_cast<double>(end) * 1000.0 / rate;

    low_ratio = static_cast<float>(lowBandShare(mono, rate));
    brightness = static_cast<float>(zeroCrossingBrightness(mono, attack, rate));
}

float levelGain(float rms) {
    // The negated test lets NaN give 1 as well. An RMS of 0.05 gives 4, while 0.001 would give 200
    // and is held at 20.
    if (!(rms > kLevelSilentRms)) return 1.0f;
    const float g = kLevelTargetRms / rms;
    return std::min(kLevelGainMax, std::max(kLevelGainMin, g));
}

}  // namespace km
