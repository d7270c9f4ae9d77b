/*
 * Checks the weights given to whole BPM values around a style's centre tempo, and the seeded draw
 * made from them. The centre is the style's default tempo or, without one, the middle of its
 * range; a house style centred near 128 gets extra weight there. pickStyleTempo draws from a
 * stream that depends on style id and seed, and keeps the result between 20 and 400.
 */
#include "generator/style_tempo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "rules/style.h"

namespace km {
namespace {

Style houseStyle() {
    Style s;
    s.id = "classic_house";
    s.group = "House";
    s.tempoMin = 120.0;
    s.tempoMax = 128.0;
    s.tempoDefault = 124.0;
    return s;
}

// A centre that is not above 0 is also the middle of the range, so it stays the centre.
Style styleWithCentre(double centre, const std::string& group = "Hip-Hop") {
    Style s;
    s.id = "x";
    s.group = group;
    s.tempoDefault = centre;
    s.tempoMin = centre;
    s.tempoMax = centre;
    return s;
}

double sumOf(const std::vector<TempoWeight>& weights) {
    double sum = 0.0;
    for (const TempoWeight& w : weights) sum += w.weight;
    return sum;
}

TEST(StyleTempo, ClassicHouseWeights) {
    const std::vector<TempoWeight> weights = styleTempoWeights(houseStyle());
    ASSERT_FALSE(weights.empty());
    EXPECT_EQ(weights.front().bpm, 106);
    EXPECT_EQ(weights.back().bpm, 142);
    // The weights are not normalised, they add up to about 16.35 here, so a share needs division
    // by this sum.
    const double sum = sumOf(weights);
    EXPECT_NEAR(sum, 16.353, 0.001);
    // Closeness to the centre is not all that counts: 125 has 9.65 percent against 6.13 for the
    // centre 124.
    const std::map<int, double> percent = {{120, 7.59}, {124, 6.13}, {125, 9.65}, {128, 8.54}, {130, 5.51}};
    for (const TempoWeight& w : weights) {
        const auto it = percent.find(w.bpm);
        if (it != percent.end()) {
            EXPECT_NEAR(100.0 * w.weight / sum, it->second, 0.01) << w.bpm;
        }
    }
}

TEST(StyleTempo, OnlyDanceFamiliesAroundOneTwentyEightFavourIt) {
    const auto weightAt = [](const Style& s, int bpm) {
        for (const TempoWeight& w : styleTempoWeights(s))
            if (w.bpm == bpm) return w.weight;
        // Zero stands for a tempo outside the style's window, so the ratios below may only divide
        // by a tempo inside it.
        return 0.0;
    };
    Style house = houseStyle();
    Style hiphop = house;
    hiphop.group = "Hip-Hop";
    EXPECT_NEAR(weightAt(house, 128) / weightAt(hiphop, 128), 1.8, 1e-12);
    hiphop.alsoGroups = {"House"};
    EXPECT_NEAR(weightAt(hiphop, 128) / weightAt(house, 128), 1.0, 1e-12);
    hiphop.alsoGroups = {"Techno"};  // other further families are not looked at
    EXPECT_LT(weightAt(hiphop, 128), weightAt(house, 128));
    Style slowTechno = styleWithCentre(100.0, "Techno");
    EXPECT_EQ(weightAt(slowTechno, 128), 0.0);  // out of range anyway
    // 128 is inside this window, but a Techno style centred on 140 gets no bonus, so the ratio is
    // 1 rather than 1.8.
    Style fastTechno = styleWithCentre(140.0, "Techno");
    EXPECT_NEAR(weightAt(fastTechno, 128) / weightAt(styleWithCentre(140.0), 128), 1.0, 1e-12);
}

TEST(StyleTempo, CentreFromMinAndMaxWhenNoDefault) {
    Style s = styleWithCentre(0.0);
    s.tempoMin = 100.0;
    s.tempoMax = 140.0;
    const std::vector<TempoWeight> weights = styleTempoWeights(s);
    EXPECT_EQ(weights.front().bpm, 102);
    EXPECT_EQ(weights.back().bpm, 138);
}

TEST(StyleTempo, SameStyleAndSeedSameTempo) {
    const Style s = houseStyle();
    for (std::uint64_t seed : {0ull, 1ull, 42ull, 0xFFFFFFFFFFFFFFFFull}) {
        const float bpm = pickStyleTempo(s, seed);
        EXPECT_EQ(pickStyleTempo(s, seed), bpm);
        EXPECT_EQ(bpm, std::floor(bpm));
        EXPECT_GE(bpm, 106.0f);
        EXPECT_LE(bpm, 142.0f);
    }
    Style other = s;
    // Only the id differs, so the weights are the same and unequal tempos can come only from the
    // stream.
    other.id = "deep_house";  // the stream is the style's own
    int differ = 0;
    for (std::uint64_t seed = 0; seed < 50; ++seed) differ += pickStyleTempo(s, seed) != pickStyleTempo(other, seed);
    EXPECT_GT(differ, 20);
}

TEST(StyleTempo, DrawsFollowTheWeights) {
    const Style s = houseStyle();
    std::map<int, int> counts;
    constexpr int kDraws = 40000;
    // The seeds are fixed, so the counts repeat on each run. For a share of 9.65 percent, 40000
    // draws have a standard error of about 0.15 points; the margin of 0.6 is four times that.
    for (std::uint64_t seed = 0; seed < kDraws; ++seed) ++counts[static_cast<int>(pickStyleTempo(s, seed))];
    EXPECT_NEAR(100.0 * counts[125] / kDraws, 9.65, 0.6);
    EXPECT_NEAR(100.0 * counts[128] / kDraws, 8.54, 0.6);
    EXPECT_NEAR(100.0 * counts[124] / kDraws, 6.13, 0.6);
}

TEST(StyleTempo, AlwaysWithinTwentyToFourHundred) {
    struct Case {
        double centre;
        float expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : {Case{500.0, 400.0f}, Case{0.5, 20.0f}, Case{-50.0, 20.0f}, Case{1e300, 400.0f}, Case{inf, 400.0f},
                          Case{-inf, 20.0f}, Case{std::numeric_limits<double>::quiet_NaN(), 20.0f}}) {
        for (std::uint64_t seed = 0; seed < 20; ++seed) EXPECT_EQ(pickStyleTempo(styleWithCentre(c.centre), seed), c.expected) << c.centre;
    }
    // The sweep includes centres close to a bound, such as 396.9, where faster candidates would
    // lie above 400.
    for (double centre = 10.0; centre < 520.0; centre += 7.3) {
        const float bpm = pickStyleTempo(styleWithCentre(centre), 7);
        EXPECT_GE(bpm, 20.0f) << centre;
        EXPECT_LE(bpm, 400.0f) << centre;
    }
}

}  // namespace
}  // namespace km
