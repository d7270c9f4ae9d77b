/*
 * Filters one category's catalog entries, thins them to the requested count, measures the
 * survivors and stretches both coordinates over that set. Because scaling comes last and uses the
 * set's own lowest and highest value, a coordinate has meaning only beside the other points of the
 * same call: another genre or count can move the same sound.
 */
#include "analysis/sound_map.h"

#include <algorithm>

#include "catalog/catalog.h"
#include "model/det_log10.h"
#include "model/det_math.h"

namespace km {

namespace {

constexpr double kLn10 = 2.302585092994046;
constexpr double kLastBandIndex = 8.0;
constexpr double kShortestAudibleMs = 5.0;
constexpr float kFlatRange = 0.000001f;

// 10^b with the shortcuts of the deterministic power: exactly 1, 10 and 100 for 0, 1 and 2.
double bandWeight(double b) {
    if (b == 0.0) return 1.0;
    if (b == 1.0) return 10.0;
    if (b == 2.0) return 100.0;
    return detExp(b * kLn10);
}

// Scales one coordinate of every point to 0..1; all equal gives 0.5.
void scale(std::vector<SoundMapPoint>& points, float SoundMapPoint::*coordinate) {
    float low = 1e9f, high = -1e9f;
    for (const SoundMapPoint& p : points) {
        low = std::min(low, p.*coordinate);
        high = std::max(high, p.*coordinate);
    }
    const float range = high - low;
    // The range test keeps a single point, or a set of near-equal ones, from being divided by
    // almost nothing; such points land in the middle.
    for (SoundMapPoint& p : points) p.*coordinate = range > kFlatRange ? (p.*coordinate - low) / range : 0.5f;
}

}  // namespace

bool hasSoundAudio(const Sample& entry) { return !entry.left.empty() || entry.frames > 0; }

float soundBrightness(const SoundFeatures& features) {
    double sum = 0.0, centroid = 0.0;
    for (std::size_t i = 0; i < kBandShareCount; ++i) {
        const double w = bandWeight(features.values[kFeatureBandShares + i]);
        sum += w;
        centroid += static_cast<double>(i) * w;
    }
    // Written as a negation so that a NaN sum also gives 0.
    if (!(sum > 0.0)) return 0.0f;
    return static_cast<float>(std::clamp(centroid / sum / kLastBandIndex, 0.0, 1.0));
}

std::vector<SoundMapPoint> soundMapPoints(const Catalog& catalog, const std::string& category,
                                          const std::string& genre, std::size_t n) {
    std::vector<const Sample*> candidates;
    for (const std::int32_t index : catalog.samplesOfCategory(category)) {
        const Sample& entry = catalog.entries[static_cast<std::size_t>(index)];
        if (!entry.has_folder_group && entry.allowsGenre(genre) && hasSoundAudio(entry)) candidates.push_back(&entry);
    }
    if (n > 0 && candidates.size() > n) {
        std::vector<const Sample*> kept;
        kept.reserve(n);
        // Integer steps through the list keep catalog order without repeats: 10 candidates with n
        // = 4 give indices 0, 2, 5 and 7.
        for (std::size_t i = 0; i < n; ++i) kept.push_back(candidates[i * candidates.size() / n]);
        candidates = std::move(kept);
    }
    std::vector<SoundMapPoint> points;
    points.reserve(candidates.size());
    for (const Sample* entry : candidates) {
        SoundMapPoint p;
        p.id = entry->id;
        p.x = soundBrightness(soundFeatures(*entry));
        // Equal ratios of length take equal distances, so 50 to 500 ms spans as much as 500 to
        // 5000 ms. The 5 ms floor keeps the logarithm's argument positive.
        p.y = static_cast<float>(detLog10(std::max(entry->end_ms - entry->attack_ms, kShortestAudibleMs)));
        p.fromMySounds = entry->own_sound;
        points.push_back(std::move(p));
    }
    scale(points, &SoundMapPoint::x);
    scale(points, &SoundMapPoint::y);
    return points;
}

}  // namespace km
