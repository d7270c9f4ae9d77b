/*
 * Scores sample groups by the references nearest to a sound in feature space. The constructor
 * works out each feature's spread and stores cleaned vectors in the order of the references, so
 * one index serves both lists. nearestReferenceSounds ranks the distances and adds weights to the
 * caller's score map without clearing it, so several queries can be summed in one map.
 */
#include "analysis/reference_votes.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace km {

namespace {

// Floor for a feature that is the same in all references, where distance() would otherwise divide
// by zero.
constexpr float kSmallestSpread = 0.0001f;
constexpr double kDistanceOffset = 0.25;  // a reference at distance 0 weighs 4

}  // namespace

FeatureVector finiteFeatureVector(const SoundFeatures& features) {
    FeatureVector v = features.values;
    for (float& x : v)
        if (!std::isfinite(x)) x = 0.0f;
    return v;
}

SoundReferenceSet::SoundReferenceSet(std::vector<ReferenceSound>&& references)
    : references_(std::move(references)) {
    // A moved-from vector is only sure to be valid, not empty, so the clear keeps the header's
    // promise.
    references.clear();
    mean_.fill(0.0f);
    spread_.fill(1.0f);
    vectors_.reserve(references_.size());
    for (const ReferenceSound& r : references_) vectors_.push_back(finiteFeatureVector(r.features));
    // The vectors are filled before this return, so a single reference can still be voted for,
    // with its differences unscaled.
    if (references_.size() < 2) return;
    const auto n = static_cast<float>(references_.size());
    for (std::size_t i = 0; i < kSoundFeatureCount; ++i) {
        float sum = 0.0f;
        for (const FeatureVector& v : vectors_) sum += v[i];
        mean_[i] = sum / n;
        float squares = 0.0f;
        for (const FeatureVector& v : vectors_) {
            const float d = v[i] - mean_[i];
            squares += d * d;
        }
        spread_[i] = std::max(std::sqrt(squares / n), kSmallestSpread);
    }
}

double SoundReferenceSet::distance(const FeatureVector& a, const FeatureVector& b) const {
    double sum = 0.0;
    for (std::size_t i = 0; i < kSoundFeatureCount; ++i) {
        // The mean cancels out of a difference, so only the spread is applied. Vectors two spreads
        // apart in one feature and equal in the rest are at distance 4.
        const double q = (a[i] - b[i]) / spread_[i];
        sum += q * q;
    }
    return sum;
}

double SoundReferenceSet::distance(const SoundFeatures& a, const SoundFeatures& b) const {
    return distance(finiteFeatureVector(a), finiteFeatureVector(b));
}

double nearestReferenceSounds(const SoundReferenceSet& set, const SoundFeatures& query,
                              const std::vector<std::string>* categoryFilter, std::map<std::string, double>& scores,
                              std::size_t k) {
    const FeatureVector q = finiteFeatureVector(query);
    std::vector<std::pair<double, std::size_t>> pairs;
    pairs.reserve(set.references_.size());
    for (std::size_t r = 0; r < set.references_.size(); ++r) {
        if (categoryFilter != nullptr &&
            std::find(categoryFilter->begin(), categoryFilter->end(), set.references_[r].category) ==
                categoryFilter->end())
            continue;
        pairs.emplace_back(set.distance(set.vectors_[r], q), r);
    }
    const std::size_t kept = std::min(k, pairs.size());
    // Pairs compare by distance, then position: the earlier of equal distances comes first.
    std::partial_sort(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(kept), pairs.end());
    double total = 0.0;
    for (std::size_t i = 0; i < kept; ++i) {
        // Distance 0 adds 4, 0.75 adds 1 and 3.75 adds 0.25. Several fairly near references of one
        // group can therefore outweigh a single closer one. The total stays 0 when nothing passed
        // the filter.
        const double weight = 1.0 / (pairs[i].first + kDistanceOffset);
        scores[set.references_[pairs[i].second].group] += weight;
        total += weight;
    }
    return total;
}

double voteReferenceGroups(const SoundReferenceSet& set, const SoundFeatures& query, const std::string& category,
                           std::map<std::string, double>& scores) {
    if (category.empty()) return nearestReferenceSounds(set, query, nullptr, scores, kVoteNeighbours);
    const std::vector<std::string> filter = {category};
    return nearestReferenceSounds(set, query, &filter, scores, kVoteNeighbours);
}

}  // namespace km
