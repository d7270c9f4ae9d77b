#include "analysis/nearest_sound.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "catalog/sound_features.h"
#include "catalog/catalog.h"

namespace {

// A released entry whose stored features put `bands` in the first band share, `noise` in the
// zero-crossing rate, `decay` in the decay length and `other` in every later feature.
km::Sample featureEntry(const std::string& id, float bands, float noise = 0.0f, float decay = 0.0f, float other = 0.0f) {
    km::Sample sound;
    sound.id = id;
    sound.pcm_released = true;
    sound.features.assign(km::kSoundFeatureCount, 0.0f);
    std::fill(sound.features.begin() + km::kFeaturePeakFrame, sound.features.end(), other);
    sound.features[0] = bands;
    sound.features[km::kFeatureZeroCrossings] = noise;
    sound.features[km::kFeatureDecayLength] = decay;
    return sound;
}

TEST(NearestSoundByFeatures, PicksTheNearestHeldCandidate) {
    km::Catalog catalog;
    catalog.entries = {featureEntry("ref", 0.0f), featureEntry("far", 3.0f), featureEntry("near", 1.0f), featureEntry("tie", 1.0f),
                       featureEntry("noisy", 0.0f, 1.5f), featureEntry("long", 0.0f, 0.0f, 1.9f), featureEntry("odd", 0.0f, 0.0f, 0.0f, 9.0f)};
    EXPECT_EQ(km::nearestSoundByFeatures(catalog, "ref", {"far", "near", "tie"}), "near");
    EXPECT_EQ(km::nearestSoundByFeatures(catalog, "ref", {"far", "tie", "near"}), "tie");  // the first of equals
    EXPECT_EQ(km::nearestSoundByFeatures(catalog, "ref", {"missing", "far"}), "far");
    // The zero-crossing rate counts half and the decay 0.3 of a band share: sqrt(0.5 x 2.25)
    // = 1.06 and sqrt(0.3 x 3.61) = 1.04 against 1 for "near".
    EXPECT_EQ(km::nearestSoundByFeatures(catalog, "ref", {"noisy", "near"}), "near");
    EXPECT_EQ(km::nearestSoundByFeatures(catalog, "ref", {"long", "near"}), "near");
    EXPECT_EQ(km::nearestSoundByFeatures(catalog, "ref", {"noisy", "long"}), "long");
    // Features past the decay length are not compared.
    EXPECT_EQ(km::nearestSoundByFeatures(catalog, "ref", {"near", "odd"}), "odd");
}

TEST(NearestSoundByFeatures, WithoutTheReferenceOrCandidates) {
    km::Catalog catalog;
    catalog.entries = {featureEntry("a", 1.0f), featureEntry("b", 0.0f)};
    EXPECT_EQ(km::nearestSoundByFeatures(catalog, "unknown", {"missing", "b", "a"}), "b");
    EXPECT_EQ(km::nearestSoundByFeatures(catalog, "a", {"missing"}), "");
    EXPECT_EQ(km::nearestSoundByFeatures(catalog, "a", {}), "");
}

}  // namespace
