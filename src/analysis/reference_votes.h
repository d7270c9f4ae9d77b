// Typing a sound by its nearest known sounds: the reference set (sounds of known category and
// group, with the per-feature mean and spread that make the 39 features comparable), the
// distance of two feature records and the k-nearest-neighbour vote for groups.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "catalog/sound_features.h"

namespace km {

// Neighbours a group vote asks for.
constexpr std::size_t kVoteNeighbours = 5;

struct ReferenceSound {
    SoundFeatures features;
    std::string category;  // filtered on
    std::string group;     // voted for
};

using FeatureVector = std::array<float, kSoundFeatureCount>;

// The features in their order with every NaN or infinity as 0.
FeatureVector finiteFeatureVector(const SoundFeatures& features);

// Built once, read-only afterwards; any number of threads may vote at once.
class SoundReferenceSet {
public:
    SoundReferenceSet() = default;
    // Takes the list over (the caller's list is left empty). With fewer than two references the
    // mean stays 0 and the spread 1.
    explicit SoundReferenceSet(std::vector<ReferenceSound>&& references);

    // Squared distance with every feature difference divided by its spread; not square-rooted.
    double distance(const SoundFeatures& a, const SoundFeatures& b) const;

    const std::vector<ReferenceSound>& references() const { return references_; }
    const FeatureVector& mean() const { return mean_; }
    const FeatureVector& spread() const { return spread_; }
    bool empty() const { return references_.empty(); }

private:
    double distance(const FeatureVector& a, const FeatureVector& b) const;

    std::vector<ReferenceSound> references_;
    std::vector<FeatureVector> vectors_;  // finite vectors of the references, computed once
    FeatureVector mean_{};
    FeatureVector spread_{};
    friend double nearestReferenceSounds(const SoundReferenceSet&, const SoundFeatures&,
                                         const std::vector<std::string>*, std::map<std::string, double>&,
                                         std::size_t);
};

// Adds 1 / (distance + 0.25) for each of the k nearest references (the earlier of equal
// distances first) to its group's score, and returns the weight added. With a filter, only
// references of one of its categories count (an empty filter lets none through).
double nearestReferenceSounds(const SoundReferenceSet& set, const SoundFeatures& query,
                              const std::vector<std::string>* categoryFilter, std::map<std::string, double>& scores,
                              std::size_t k);

// The 5-nearest vote, restricted to one category unless `category` is empty.
double voteReferenceGroups(const SoundReferenceSet& set, const SoundFeatures& query, const std::string& category,
                           std::map<std::string, double>& scores);

}  // namespace km
