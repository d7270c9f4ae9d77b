/*
 * Measures loops and cuts sounds out of them. mixToMono gives the signal that bandEnergies splits
 * into sixteen rows of mean square per millisecond, and hitSpectrum reads those rows around one
 * onset without going back to the audio. sliceSample stands apart and works on the stereo source.
 * The first two check for a stopped job as they run, so an exception can leave their output partly
 * filled.
 */
#include "analysis/hit_spectra.h"

#include <algorithm>
#include <cmath>

#include "catalog/sound_features.h"
#include "model/det_math.h"
#include "platform/os/job_stop.h"

namespace km {

namespace {

constexpr double kBandLowHz = 40.0;
constexpr double kBandSpanLog = 5.991464547107982;  // ln 400: the centres span 40 Hz x 400
constexpr double kBandQ = 2.0;
constexpr int kPreFirst = 30;  // pre-hit level: frames s-30 .. s-3
constexpr int kPreLast = 3;
constexpr int kAttackFrames = 15;
constexpr int kTailFrames = 30;

float finiteWithin(float x, float limit) {
    // This check comes first because clamping does not remove NaN.
    if (!std::isfinite(x)) return 0.0f;
    return std::clamp(x, -limit, limit);
}

}  // namespace

void mixToMono(std::vector<float>& out, const Sample& sound, std::uint64_t n) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(n, sound.left.size()));
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (i % (1 << 16) == 0) platform::throwIfJobStopped();  // a long loop takes a while
        const float l = sound.left[i];
        const float r = i < sound.right.size() ? sound.right[i] : l;
        out[i] = finiteWithin((l + r) * 0.5f, 4.0f);
    }
}

void bandEnergies(BandEnergies& out, const std::vector<float>& mono, double rate) {
    out.frames = 0;
    out.values.clear();
    const std::uint64_t count = mono.size();
    if (!(rate > 0.0)) return;
    const double framesExact = std::floor(static_cast<double>(count) * 1000.0 / rate);
    if (framesExact <= 0.0) return;
    const auto frames = static_cast<std::int32_t>(framesExact);
    out.frames = frames;
    out.values.assign(static_cast<std::size_t>(frames) * kEnergyBands, 0.0f);
    // Ends are worked out from the start of the signal, so rounding does not add up: at 44100 Hz
    // the first nine frames take 44 samples and the tenth takes 45, ending at 441.
    std::vector<std::uint64_t> frameEnd(static_cast<std::size_t>(frames));
    for (std::int32_t j = 0; j < frames; ++j)
        frameEnd[j] = std::min(static_cast<std::uint64_t>((j + 1) * rate / 1000.0), count);
    for (int b = 0; b < kEnergyBands; ++b) {
        const double centre = kBandLowHz * detExp(((b + 0.5) * 0.0625) * kBandSpanLog);
        // The cap holds the centre below half the rate: at 22050 Hz the top band moves from about
        // 13.3 kHz to 9.9 kHz. One filter runs through the whole signal, so its state carries over
        // between frames.
        BandFilter filter(std::min(centre, 0.45 * rate), kBandQ, rate);
        float* row = out.values.data() + static_cast<std::size_t>(b) * frames;
        std::uint64_t start = 0;
        for (std::int32_t j = 0; j < frames; ++j) {
            if (j % 1000 == 0) platform::throwIfJobStopped();  // a band of a long loop takes a while
            const std::uint64_t end = std::max(frameEnd[j], start);
            double sum = 0.0;
            for (std::uint64_t i = start; i < end; ++i) {
                const double y = filter.process(mono[i]);
                sum += y * y;
            }
            // The mean makes frames of 44 and 45 samples comparable, and the divisor of at least 1
            // covers empty frames at rates below 1000 Hz.
            row[j] = static_cast<float>(sum / static_cast<double>(std::max<std::uint64_t>(end - start, 1)));
            start = end;
        }
    }
}

void hitSpectrum(const BandEnergies& bands, std::int32_t s, bool wrap, HitSpectrum& out, bool attackOnly,
                 HitSpectrumFlags* flags, double* share, const HitSpectrumReading& reading) {
    const std::int64_t g = bands.frames;
    std::array<double, kHitSpectrumBins> base{}, raw{};
    auto frameIndex = [&](std::int64_t i) -> std::int64_t {
        // The remainder keeps the sign of i, hence the second step: with 2000 frames, -5 becomes
        // 1995 and 2010 becomes 10.
        if (wrap && g > 0) i = ((i % g) + g) % g;
        return (i >= 0 && i < g) ? i : -1;
    };
    for (int b = 0; b < kEnergyBands; ++b) {
        const float* row = g > 0 ? bands.band(b) : nullptr;
        double preSum = 0.0;
        int preCount = 0;
        // The two frames right before the onset stay out, so an attack that begins slightly early
        // does not raise the level. Only frames that exist are averaged; with none, as at frame 0
        // without wrapping, the level is 0 and nothing is subtracted.
        for (std::int64_t i = static_cast<std::int64_t>(s) - kPreFirst; i <= static_cast<std::int64_t>(s) - kPreLast; ++i) {
            std::int64_t k = i;
            if (wrap && k < 0) k += g;
            if (k < 0 || k >= g) continue;
            preSum += row[k];
            ++preCount;
        }
        const double pre = preCount > 0 ? preSum / preCount : 0.0;
        double attack = 0.0, tail = 0.0;
        for (int i = 0; i < kAttackFrames; ++i) {
            const std::int64_t k = frameIndex(static_cast<std::int64_t>(s) + i);
            if (k >= 0) attack += row[k];
        }
        for (int i = kAttackFrames; i < kAttackFrames + kTailFrames; ++i) {
            const std::int64_t k = frameIndex(static_cast<std::int64_t>(s) + i);
            if (k >= 0) tail += row[k];
        }
        // The level is scaled to the full length of each part, since raw holds sums and not means.
        base[b] = kAttackFrames * pre;
        raw[b] = attack;
        base[kEnergyBands + b] = attackOnly ? 0.0 : kTailFrames * pre;
        raw[kEnergyBands + b] = attackOnly ? 0.0 : tail;
    }
    double largest = 0.0;
    for (double v : raw) largest = std::max(largest, v);
    const double floor = 0.01 * largest;
    double outSum = 0.0, rawSum = 0.0;
    for (int j = 0; j < kHitSpectrumBins; ++j) {
        bool kept = false;
        out[j] = 0.0f;
        const bool ignored = (j % kEnergyBands) < reading.skipLow || (j >= kEnergyBands && attackOnly);
        // With keep 2.5 and subtract 1.5, a base of 2 above the floor lets a raw sum of 5 through
        // as 2 and turns 4.9 into 0. A base at or below the floor passes anyway, so a kept flag
        // can go with a value of 0.
        if (!ignored && (raw[j] >= reading.keep * base[j] || base[j] <= floor)) {
            out[j] = static_cast<float>(std::max(raw[j] - reading.subtract * base[j], 0.0));
            kept = true;
        }
        if (flags) (*flags)[j] = kept;
        outSum += out[j];
        // Skipped low bands still count here, so they lower the share.
        rawSum += raw[j];
    }
    if (share) *share = rawSum > 0.0 ? outSum / rawSum : 0.0;
}

void sliceSample(Sample& out, const Sample& source, std::uint64_t first, std::uint64_t end) {
    // The result is cleared before the source is read, so the two must be different objects.
    out = Sample{};
    out.sample_rate = source.sample_rate;
    out.channels = 2;
    out.bits = 24;
    end = std::min<std::uint64_t>(end, source.left.size());
    if (first >= end) return;
    const std::size_t n = static_cast<std::size_t>(end - first);
    out.left.assign(source.left.begin() + static_cast<std::ptrdiff_t>(first),
                    source.left.begin() + static_cast<std::ptrdiff_t>(end));
    // A right side that ends before the range does is replaced by the left as a whole.
    if (source.right.size() >= end)
        out.right.assign(source.right.begin() + static_cast<std::ptrdiff_t>(first),
                         source.right.begin() + static_cast<std::ptrdiff_t>(end));
    else
        out.right = out.left;
    const double rate = source.sample_rate;
    // At 44100 Hz the fades take up to 30 and 264 samples. The quarter and third of the length
    // keep them from overlapping in a short sound; below four samples the fade in is empty and its
    // division never runs.
    const std::size_t fadeIn = std::min<std::size_t>(n / 4, static_cast<std::size_t>(std::floor(0.0007 * rate)));
    const std::size_t fadeOut = std::min<std::size_t>(n / 3, static_cast<std::size_t>(std::floor(0.006 * rate)));
    for (std::vector<float>* side : {&out.left, &out.right}) {
        std::vector<float>& x = *side;
        for (float& v : x) v = finiteWithin(v, 1.0f);
        for (std::size_t k = 0; k < fadeIn; ++k) x[k] *= static_cast<float>(k) / static_cast<float>(fadeIn);
        for (std::size_t k = 0; k < fadeOut; ++k) x[n - 1 - k] *= static_cast<float>(k) / static_cast<float>(fadeOut);
    }
    out.length_ms = static_cast<double>(n) * 1000.0 / rate;
    // The measurement follows the fades so that it sees the final samples, and the gain then reads
    // rms.
    out.measure();
    out.gain = levelGain(out.rms);
}

}  // namespace km
