/*
 * Turns band energies per millisecond into hits with sample positions. onsetStrength fills an
 * OnsetRow through onsetRise and derives the threshold from the row's own spread. detectHits picks
 * the peaks that reach it, moves them back to earlier onsets and passes the list to
 * refineHitStarts, which sorts it and searches the mono signal. Frames count milliseconds and
 * positions count samples, so signal, rate and bands must come from the same audio.
 */
#include "analysis/hit_detection.h"

#include <algorithm>
#include <cmath>

#include "model/det_log10.h"

namespace km {

namespace {

constexpr int kSumFrames = 4;    // smoothing of the band energies
constexpr int kLookBack = 25;    // frames an onset may move back from its peak
constexpr float kOnsetShare = 0.45f;

}  // namespace

void onsetRise(const BandEnergies& bands, int firstBand, int lastBand, bool wholeBars, std::vector<float>& rise) {
    const std::int32_t f = bands.frames;
    rise.assign(static_cast<std::size_t>(std::max(f, 0)), 0.0f);
    if (f <= 0) return;
    const int count = lastBand - firstBand + 1;
    std::vector<float> smooth(static_cast<std::size_t>(f) * static_cast<std::size_t>(std::max(count, 0)));
    for (int b = firstBand; b <= lastBand; ++b) {
        const float* e = bands.band(b);
        double peak4 = 0.0;
        for (std::int32_t j = 0; j + kSumFrames <= f; ++j) {
            const double sum = static_cast<double>(e[j]) + e[j + 1] + e[j + 2] + e[j + 3];
            peak4 = std::max(peak4, sum);
        }
        // The share of the loudest sum limits what near silence can add: a band rising from
        // nothing to its peak gains about 4.5, which is log10(1 / 3e-5). The tiny constant keeps
        // the logarithm finite in a silent band.
        const double floor = 1e-14 + 3e-5 * peak4;
        float* row = smooth.data() + static_cast<std::size_t>(b - firstBand) * f;
        for (std::int32_t j = 0; j < f; ++j) {
            double sum = 0.0;
            for (int k = 0; k < kSumFrames; ++k) {
                std::int32_t i = j + k;
                if (i >= f) {
                    if (!wholeBars) continue;
                    i %= f;
                }
                sum += e[i];
            }
            row[j] = static_cast<float>(detLog10(sum + floor));
        }
    }
    // A smoothed value covers frames j to j + 3, so j - 4 is the nearest one that shares no frame
    // with it. Without wrapping, the first five frames lack that history and keep a rise of 0.
    for (std::int32_t j = wholeBars ? 0 : 5; j < f; ++j) {
        double sum = 0.0;
        const std::int32_t j4 = ((j - 4) % f + f) % f;
        const std::int32_t j5 = ((j - 5) % f + f) % f;
        for (int b = 0; b < count; ++b) {
            const float* row = smooth.data() + static_cast<std::size_t>(b) * f;
            const float up = row[j] - std::max(row[j4], row[j5]);
            sum += std::max(0.0f, up);
        }
        rise[j] = static_cast<float>(sum);
    }
}

void onsetStrength(const BandEnergies& bands, bool wholeBars, OnsetRow& onsets) {
    onsetRise(bands, 0, kEnergyBands - 1, wholeBars, onsets.strength);
    onsets.threshold = 1.0f;
    const std::int32_t f = bands.frames;
    if (f <= 0) return;
    std::vector<float> sorted = onsets.strength;
    std::sort(sorted.begin(), sorted.end());
    const float median = sorted[static_cast<std::size_t>(f / 2)];
    const float top = sorted.back();
    for (std::int32_t j = 0; j < f; ++j) sorted[j] = std::fabs(onsets.strength[j] - median);
    std::sort(sorted.begin(), sorted.end());
    const float mad = sorted[static_cast<std::size_t>(f / 2)];
    // With a median of 0.2, a spread of 0.1 and a top of 20 the three limits are 1.2, 2.4 and 1,
    // so the threshold is 2.4.
    onsets.threshold = std::max({median + 6.0f * mad + 0.4f, 0.12f * top, 1.0f});
}

std::vector<LoopKitWorkHit> detectHits(const OnsetRow& onsets, double stepSeconds, const std::vector<float>& mono,
                                       double rate) {
    const std::vector<float>& o = onsets.strength;
    const auto f = static_cast<std::int32_t>(o.size());
    const int w = std::clamp(static_cast<int>(stepSeconds * 1000.0 * 0.4), 15, 40);
    std::vector<LoopKitWorkHit> hits;
    for (std::int32_t k = 0; k < f; ++k) {
        if (!(o[k] >= onsets.threshold)) continue;
        // Of equal values the earliest wins, so a flat top gives one hit.
        bool peak = true;
        for (std::int32_t l = std::max(0, k - w); l <= std::min(k + w, f - 1) && peak; ++l)
            if (o[l] > o[k] || (l < k && o[l] == o[k])) peak = false;
        if (!peak) continue;
        std::int32_t onset = k;
        // The walk goes backwards and overwrites, so the earliest strong local maximum stays: for
        // a peak of 10 at frame 100, a bump of 5 at frame 90 passes 4.5 and becomes the onset. The
        // strength is still the peak's.
        for (std::int32_t m = k - 1; m >= std::max(0, k - kLookBack); --m) {
            const float before = o[m > 0 ? m - 1 : 0];
            const float after = o[m + 1];
            if (o[m] >= kOnsetShare * o[k] && o[m] >= before && o[m] >= after) onset = m;
        }
        LoopKitWorkHit hit;
        hit.frame = onset;
        hit.strength = o[k];
        hits.push_back(hit);
    }
    refineHitStarts(hits, mono, rate);
    return hits;
}

void refineHitStarts(std::vector<LoopKitWorkHit>& hits, const std::vector<float>& mono, double rate) {
    // Moving onsets back can put a later peak's hit on or before an earlier one, and the loop
    // below needs frame order to start each search after the previous hit.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const LoopKitWorkHit& a, const LoopKitWorkHit& b) { return a.frame < b.frame; });
    const auto u = static_cast<std::uint64_t>(std::floor(rate / 1000.0));
    const std::uint64_t n = mono.size();
    for (std::size_t i = 0; i < hits.size(); ++i) {
        LoopKitWorkHit& hit = hits[i];
        // The exact rate avoids drift: at 44100 Hz frame 1000 is sample 44100, where 44 whole
        // samples per millisecond would give 44000.
        const auto c = static_cast<std::uint64_t>(std::floor(hit.frame * rate / 1000.0));
        std::uint64_t a = c < 8 * u ? 0 : c - 8 * u;
        if (i > 0) a = std::max(a, hits[i - 1].position + 5 * u);
        const std::uint64_t z = std::min(c + 20 * u, n);
        if (a < z) {
            float peak = -1.0f;
            std::uint64_t p = a;
            for (std::uint64_t s = a; s < z; ++s) {
                const float m = std::fabs(mono[s]);
                if (m > peak) {
                    peak = m;
                    p = s;
                }
            }
            float noise = 0.0f;
            for (std::uint64_t s = a; s < std::min(a + u, z); ++s) noise = std::max(noise, std::fabs(mono[s]));
            // The start is the first sample to reach twice the level of the window's first
            // millisecond or a tenth of its peak, whichever is higher. If even the peak stays
            // below that, the start remains at the peak.
            const float level = std::max(2.0f * noise, 0.1f * peak);
            std::uint64_t start = p;
            for (std::uint64_t s = a; s <= p; ++s) {
                if (std::fabs(mono[s]) >= level) {
                    start = s;
                    break;
                }
            }
            // The position leaves a millisecond of lead, while the time marks the start itself.
            hit.position = start < u ? 0 : start - u;
            hit.timeSec = static_cast<double>(start) / rate;
        } else {
            // With no samples left to search, the hit stays at its frame time, held inside the
            // signal.
            hit.position = n > 0 ? std::min(c, n - 1) : 0;
            hit.timeSec = static_cast<double>(hit.position) / rate;
        }
    }
}

}  // namespace km
