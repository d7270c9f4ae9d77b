/*
 * Turns one sound's audio into its list of values in several passes over the mono mix, all
 * starting at the attack frame: band energies with zero crossings, a level envelope, then three
 * spectra. Each pass fills its own slots of one result, so an early return leaves the slots not
 * yet reached at zero. The filters carry state from frame to frame, so each bank is built anew for
 * a call and fed in time order.
 */
#include "catalog/sound_features.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "model/det_log10.h"
#include "model/det_math.h"

namespace km {

namespace {

constexpr double kTwoPi = 6.28318530717958;
constexpr double kPi = 3.14159265358979;
// Keeps a centre below half the rate, where sin(w) in the filter would reach 0. At 22050 Hz the
// 12000 Hz band moves down to 9922.5 Hz.
constexpr double kHighestCentreShare = 0.45;  // of the sample rate
constexpr std::array<double, kBandShareCount> kBandCentresHz = {60, 120, 250, 500, 1000, 2000, 4000, 8000, 12000};
constexpr double kBandQ = 1.2;
constexpr double kAnalysedSeconds = 0.5;
constexpr double kEnvelopeFrameSeconds = 0.01;
constexpr double kEnvelopeSeconds = 0.6;
constexpr std::size_t kFallFrames = 10;  // 100 ms after the loudest frame
// The same value as log10(0 + 0.0001), so silence reads like a sound that has died away
// completely.
constexpr double kFallOfSilence = -4.0;
constexpr double kShortestDecayMs = 5.0;

// Sixteen bands spread evenly over the logarithmic range 40 Hz .. 16 kHz.
constexpr std::size_t kSpectrumBands = 16;
constexpr double kSpectrumLowestHz = 40.0;
constexpr double kLnOf400 = 5.991464547107982;  // ln(16000 / 40)
constexpr double kSpectrumQ = 2.0;
// Window k runs from edge k up to edge k + 1, so neighbours share an edge and no frame counts
// twice.
constexpr std::array<double, 4> kWindowEdgesSeconds = {0.0, 0.025, 0.12, 0.5};
constexpr std::size_t kSpectrumWindows = 3;
constexpr std::size_t kCoefficients = 8;

// The added half puts the centre in the middle of its band, and 0.0625 is 1/16: band 0 lies near
// 48.2 Hz and band 15 near 13268 Hz.
double spectrumCentreHz(std::size_t band) {
    // 400^x for x strictly between 0 and 1.
    return kSpectrumLowestHz * detExp((static_cast<double>(band) + 0.5) * 0.0625 * kLnOf400);
}

}  // namespace

// Every coefficient is divided by 1 + alpha, so process needs no further scaling. A larger q makes
// alpha smaller and the band narrower; the centre must lie between 0 and half the rate.
BandFilter::BandFilter(double centreHz, double q, double sampleRate) {
    const double w = (centreHz * kTwoPi) / sampleRate;
    const double alpha = detSin(w) / (2.0 * q);
    const double norm = 1.0 + alpha;
    b0 = alpha / norm;
    b1 = 0.0;
    b2 = -alpha / norm;
    a1 = -2.0 * detCos(w) / norm;
    a2 = (1.0 - alpha) / norm;
}

double BandFilter::process(double x) {
    const double y = b0 * x + z1;
    // Needs z2 from the previous frame, so it must run before z2 is overwritten.
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
}

SoundFeatures soundFeatures(const Sample& sample) {
    SoundFeatures result;
    auto& f = result.values;
    if (sample.left.empty()) {
        if (sample.features.size() == kSoundFeatureCount) std::copy(sample.features.begin(), sample.features.end(), f.begin());
        return result;
    }
    if (sample.sample_rate <= 0) return result;

    const std::vector<float>& left = sample.left;
    const std::vector<float>& right = sample.rightOrLeft();
    const std::size_t n = left.size();
    const double rate = static_cast<double>(sample.sample_rate);
    auto mono = [&](std::size_t i) { return static_cast<double>((left[i] + right[i]) * 0.5f); };
    auto framesAfter = [&](double seconds) { return static_cast<std::size_t>(seconds * rate); };

    // The cast drops the fraction: 12.5 ms at 44100 Hz is 551.25, so frame 551.
    const auto attackFrame = static_cast<std::size_t>(sample.attack_ms * rate / 1000.0);
    const std::size_t a = std::min(n, attackFrame);
    const std::size_t e = std::min(a + framesAfter(kAnalysedSeconds), n);
    // Past this point a equals attackFrame and at least one frame lies in a .. e.
    if (attackFrame >= e) return result;

    // Nine bands, the signal energy and the zero crossings over the first half second.
    std::vector<BandFilter> bands;
    for (const double centre : kBandCentresHz) bands.emplace_back(std::min(kHighestCentreShare * rate, centre), kBandQ, rate);
    std::array<double, kBandShareCount> energy{};
    double signal = 0.0;
    std::int64_t crossings = 0;
    // Starting as true makes a negative first frame count as one crossing.
    bool previousNonNegative = true;
    for (std::size_t i = a; i < e; ++i) {
        const double x = mono(i);
        for (std::size_t k = 0; k < kBandShareCount; ++k) {
            const double y = bands[k].process(x);
            energy[k] += y * y;
        }
        signal += x * x;
        const bool nonNegative = x >= 0.0;
        if (nonNegative != previousNonNegative) ++crossings;
        previousNonNegative = nonNegative;
    }
    // Written as a negation so that a NaN sum returns here too, not only silence.
    if (!(signal > 0.0)) return result;

    double bandSum = 0.0;
    for (const double value : energy) bandSum += value;
    // Keeps the division below defined when the bands pass nothing.
    bandSum = std::max(bandSum, 1e-12);
    for (std::size_t k = 0; k < kBandShareCount; ++k)
        f[kFeatureBandShares + k] = static_cast<float>(detLog10(energy[k] / bandSum + 0.0001));
    const double seconds = std::max(static_cast<double>(e - a) / rate, 0.001);
    // Adding 1 makes a sound without crossings give 0; 1000 crossings in half a second give
    // log10(2001), about 3.3.
    f[kFeatureZeroCrossings] = static_cast<float>(detLog10(static_cast<double>(crossings) / seconds + 1.0));
    f[kFeatureDecayLength] = static_cast<float>(detLog10(std::max(sample.end_ms - sample.attack_ms, kShortestDecayMs)));

    // Level envelope in 10 ms frames over 600 ms.
    const std::size_t frameLength = std::max<std::size_t>(framesAfter(kEnvelopeFrameSeconds), 1);
    const std::size_t limit = std::min(a + framesAfter(kEnvelopeSeconds), n);
    std::vector<float> levels;
    // Only whole frames count and a shorter rest is dropped. At 44100 Hz a frame is 441 samples,
    // which gives at most 60 levels.
    for (std::size_t start = a; start + frameLength <= limit; start += frameLength) {
        double sum = 0.0;
        for (std::size_t i = start; i < start + frameLength; ++i) sum += mono(i) * mono(i);
        levels.push_back(static_cast<float>(std::sqrt(sum / static_cast<double>(frameLength))));
    }
    std::size_t loudest = 0;
    float loudestLevel = 0.0f;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        // The strict comparison keeps the earliest of equally loud frames.
        if (levels[k] > loudestLevel) {
            loudestLevel = levels[k];
            loudest = k;
        }
    }
    f[kFeaturePeakFrame] = static_cast<float>(static_cast<double>(loudest) / 10.0);
    if (loudestLevel > 0.0f) {
        // A sound that ends sooner counts as silent there: with 60 levels and the loudest at 55,
        // index 65 does not exist and later is 0.
        const double later = loudest + kFallFrames < levels.size() ? levels[loudest + kFallFrames] : 0.0;
        f[kFeatureFall] = static_cast<float>(detLog10(later / static_cast<double>(loudestLevel) + 0.0001));
    } else {
        f[kFeatureFall] = static_cast<float>(kFallOfSilence);
    }

    // Sixteen-band spectra of three windows after the attack, filters running on across them.
    std::vector<BandFilter> spectrum;
    for (std::size_t m = 0; m < kSpectrumBands; ++m)
        spectrum.emplace_back(std::min(kHighestCentreShare * rate, spectrumCentreHz(m)), kSpectrumQ, rate);
    std::array<std::array<double, kSpectrumBands>, kSpectrumWindows> power{};
    for (std::size_t k = 0; k < kSpectrumWindows; ++k) {
        const std::size_t from = std::min(a + framesAfter(kWindowEdgesSeconds[k]), n);
        const std::size_t to = std::min(a + framesAfter(kWindowEdgesSeconds[k + 1]), n);
        for (std::size_t i = from; i < to; ++i) {
            const double x = mono(i);
            for (std::size_t m = 0; m < kSpectrumBands; ++m) {
                const double y = spectrum[m].process(x);
                power[k][m] += y * y;
            }
        }
        // Turns the sum into mean power, so that the 25 ms window compares with the 380 ms one. A
        // window past the end keeps power 0 and is divided by 1.
        const double length = static_cast<double>(std::max<std::size_t>(1, to > from ? to - from : 0));
        for (double& value : power[k]) value /= length;
    }
    double total = 0.0;
    for (const auto& window : power)
        for (const double value : window) total += value;
    // On this return the first thirteen values stay filled and only the spectral ones are 0.
    if (!(total > 0.0) || !std::isfinite(total)) return result;

    std::array<double, kSpectrumWindows> windowShare{};
    for (std::size_t k = 0; k < kSpectrumWindows; ++k) {
        std::array<double, kSpectrumBands> logShare{};
        double windowSum = 0.0;
        for (std::size_t m = 0; m < kSpectrumBands; ++m) {
            // The total spans all three windows, so a quiet window stays low in every band; 1e-6
            // sets the floor at -6.
            logShare[m] = detLog10(power[k][m] / total + 1e-6);
            windowSum += power[k][m];
        }
        windowShare[k] = detLog10(windowSum / total + 1e-9);
        // A cosine transform of the 16 logarithms that keeps the 8 slowest shapes. Coefficient 0
        // is their mean; a flat spectrum leaves the others at 0 but for rounding.
        for (std::size_t j = 0; j < kCoefficients; ++j) {
            double sum = 0.0;
            for (std::size_t m = 0; m < kSpectrumBands; ++m)
                sum += logShare[m] * detCos(((static_cast<double>(m) + 0.5) * (static_cast<double>(j) * kPi)) * 0.0625);
            f[kFeatureSpectra + kCoefficients * k + j] = static_cast<float>(sum / 16.0);
        }
    }
    // A difference of logarithms is a ratio: a tenth of the first window's mean power gives about
    // -1.
    f[kFeatureSecondWindowShare] = static_cast<float>(windowShare[1] - windowShare[0]);
    f[kFeatureThirdWindowShare] = static_cast<float>(windowShare[2] - windowShare[0]);
    return result;
}

}  // namespace km
