/*
 * Scans the candidates once and keeps the one with the smallest feature distance to the given
 * sound. Ids are resolved through the catalog, and those it does not hold are skipped.
 */
#include "analysis/nearest_sound.h"

#include <cmath>

#include "catalog/sound_features.h"
#include "catalog/catalog.h"

namespace km {

namespace {

// Weights of the noisiness and decay differences beside the nine band shares.
constexpr double kZeroCrossingWeight = 0.5;
constexpr double kDecayWeight = 0.3;
constexpr float kNoCandidateYet = 1e30f;

// A weighted Euclidean distance, with the weights on the squares. With equal band shares, a
// zero-crossing difference of 0.2 and a decay difference of 0.1 give sqrt(0.5 * 0.04 + 0.3 *
// 0.01), about 0.15.
float featureDistance(const SoundFeatures& q, const SoundFeatures& c) {
    auto squared = [&](std::size_t i) {
        const double d = static_cast<double>(q.values[i] - c.values[i]);
        return d * d;
    };
    double sum = 0.0;
    for (std::size_t i = kFeatureBandShares; i < kFeatureBandShares + kBandShareCount; ++i) sum += squared(i);
    sum += kZeroCrossingWeight * squared(kFeatureZeroCrossings);
    sum += kDecayWeight * squared(kFeatureDecayLength);
    return static_cast<float>(std::sqrt(sum));
}

}  // namespace

std::string nearestSoundByFeatures(const Catalog& catalog, const std::string& soundId,
                                   const std::vector<std::string>& candidateIds) {
    const std::int32_t reference = catalog.indexOf(soundId);
    SoundFeatures wanted;
    if (reference >= 0) wanted = soundFeatures(catalog.entries[static_cast<std::size_t>(reference)]);

    std::string best;
    float bestDistance = kNoCandidateYet;
    for (const std::string& id : candidateIds) {
        const std::int32_t index = catalog.indexOf(id);
        if (index < 0) continue;
        // Tested after the index, so the id returned is one the catalog holds.
        if (reference < 0) return id;
        const float distance = featureDistance(wanted, soundFeatures(catalog.entries[static_cast<std::size_t>(index)]));
        // The strict comparison keeps the earlier of equals. The given sound is not excluded, so a
        // caller wanting a different one must leave it out of the candidates.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = id;
        }
    }
    return best;
}

}  // namespace km
