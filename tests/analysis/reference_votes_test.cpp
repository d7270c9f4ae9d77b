#include "analysis/reference_votes.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

// Features with `first` in feature 0, `second` in feature 1 and 0 elsewhere.
km::SoundFeatures voteFeatures(float first, float second = 0.0f) {
    km::SoundFeatures f;
    f.values[0] = first;
    f.values[1] = second;
    return f;
}

km::ReferenceSound voteRef(float first, const char* category, const char* group, float second = 0.0f) {
    return {voteFeatures(first, second), category, group};
}

TEST(ReferenceVotes, MeanAndPopulationSpread) {
    std::vector<km::ReferenceSound> list = {voteRef(1.0f, "KICK", "A"), voteRef(3.0f, "KICK", "B")};
    const km::SoundReferenceSet set(std::move(list));
    EXPECT_TRUE(list.empty());  // taken over
    EXPECT_EQ(set.references().size(), 2u);
    EXPECT_FLOAT_EQ(set.mean()[0], 2.0f);
    EXPECT_FLOAT_EQ(set.spread()[0], 1.0f);  // divided by n, not n - 1
    EXPECT_FLOAT_EQ(set.spread()[5], 0.0001f);  // equal in every reference
    // A difference in a feature that never varies dominates the distance.
    km::SoundFeatures other = voteFeatures(2.0f);
    other.values[5] = 0.001f;
    EXPECT_NEAR(set.distance(voteFeatures(0.0f), other), 4.0 + 100.0, 1e-3);
}

TEST(ReferenceVotes, OneReferenceMeasuresPlainSquares) {
    std::vector<km::ReferenceSound> list = {voteRef(5.0f, "KICK", "A")};
    const km::SoundReferenceSet set(std::move(list));
    EXPECT_EQ(set.mean()[0], 0.0f);
    EXPECT_EQ(set.spread()[0], 1.0f);
    EXPECT_DOUBLE_EQ(set.distance(voteFeatures(1.0f, 2.0f), voteFeatures(4.0f, -2.0f)), 9.0 + 16.0);
    // Not finite counts as 0 on either side.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_DOUBLE_EQ(set.distance(voteFeatures(nan, std::numeric_limits<float>::infinity()), voteFeatures(3.0f)), 9.0);
    const km::FeatureVector v = km::finiteFeatureVector(voteFeatures(-std::numeric_limits<float>::infinity(), 2.0f));
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], 2.0f);
}

TEST(ReferenceVotes, NearestNeighboursVoteForTheirGroups) {
    std::vector<km::ReferenceSound> list = {
        voteRef(0.0f, "KICK", "Kick_A"), voteRef(1.0f, "KICK", "Kick_B"), voteRef(1.0f, "SNARE", "Snare_A"),
        voteRef(2.0f, "KICK", "Kick_A"), voteRef(3.0f, "CLAP", "Clap_A"), voteRef(9.0f, "KICK", "Kick_C"),
    };
    const km::SoundReferenceSet set(std::move(list));
    const double s = set.spread()[0];
    auto weight = [&](double d) { return 1.0 / ((d / s) * (d / s) + 0.25); };

    std::map<std::string, double> scores;
    const double total = km::voteReferenceGroups(set, voteFeatures(1.0f), "", scores);
    // The five nearest: 1 (twice), 0, 2, 3; the far one at 9 stays out.
    EXPECT_NEAR(scores["Kick_B"], 4.0, 1e-6);
    EXPECT_NEAR(scores["Snare_A"], 4.0, 1e-6);
    EXPECT_NEAR(scores["Kick_A"], 2.0 * weight(1.0), 1e-6);
    EXPECT_NEAR(scores["Clap_A"], weight(2.0), 1e-6);
    EXPECT_EQ(scores.count("Kick_C"), 0u);
    EXPECT_NEAR(total, 8.0 + 2.0 * weight(1.0) + weight(2.0), 1e-6);  // distances are single precision

    std::map<std::string, double> kicks;
    km::voteReferenceGroups(set, voteFeatures(1.0f), "KICK", kicks);
    EXPECT_EQ(kicks.size(), 3u);  // all four kick references, in three groups
    EXPECT_EQ(kicks.count("Snare_A"), 0u);

    // Equal distances at the k-th place: the earlier reference counts.
    std::map<std::string, double> one;
    km::nearestReferenceSounds(set, voteFeatures(1.0f), nullptr, one, 1);
    EXPECT_EQ(one.size(), 1u);
    EXPECT_EQ(one.count("Kick_B"), 1u);
    std::map<std::string, double> edge;
    km::nearestReferenceSounds(set, voteFeatures(0.5f), nullptr, edge, 1);  // 0 and 1 are both 0.5 away
    EXPECT_EQ(edge.count("Kick_A"), 1u);
}

TEST(ReferenceVotes, NothingToVoteWith) {
    std::map<std::string, double> scores = {{"kept", 1.0}};
    const km::SoundReferenceSet empty;
    EXPECT_EQ(km::voteReferenceGroups(empty, voteFeatures(0.0f), "", scores), 0.0);
    std::vector<km::ReferenceSound> list = {voteRef(0.0f, "KICK", "A"), voteRef(1.0f, "KICK", "B")};
    const km::SoundReferenceSet set(std::move(list));
    EXPECT_EQ(km::voteReferenceGroups(set, voteFeatures(0.0f), "TOM", scores), 0.0);
    const std::vector<std::string> noCategories;
    EXPECT_EQ(km::nearestReferenceSounds(set, voteFeatures(0.0f), &noCategories, scores, 5), 0.0);
    EXPECT_EQ(km::nearestReferenceSounds(set, voteFeatures(0.0f), nullptr, scores, 0), 0.0);
    EXPECT_EQ(scores, (std::map<std::string, double>{{"kept", 1.0}}));
    // More neighbours asked than there are: all of them vote, weights at most 4.
    std::map<std::string, double> all;
    EXPECT_NEAR(km::nearestReferenceSounds(set, voteFeatures(0.0f), nullptr, all, 50), 4.0 + 1.0 / (4.0 + 0.25), 1e-6);
}

}  // namespace
