#include "analysis/sound_map.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "catalog/catalog.h"

namespace {

// Stored features with every band share at `bands` except band `loud` at 0.
km::SoundFeatures bandShares(float bands, std::size_t loud) {
    km::SoundFeatures f;
    for (std::size_t i = 0; i < km::kBandShareCount; ++i) f.values[i] = i == loud ? 0.0f : bands;
    return f;
}

// A released catalog entry of `category` whose lowest band holds `low` and highest `high`,
// audible for `audibleMs`.
km::Sample mapEntry(const std::string& id, const std::string& category, float low, float high, double audibleMs) {
    km::Sample s;
    s.id = id;
    s.category = category;
    s.pcm_released = true;
    s.frames = 1000;
    s.features.assign(km::kSoundFeatureCount, -4.0f);
    s.features[0] = low;
    s.features[8] = high;
    s.attack_ms = 2.0;
    s.end_ms = 2.0 + audibleMs;
    return s;
}

TEST(SoundMap, Brightness) {
    EXPECT_FLOAT_EQ(km::soundBrightness(bandShares(0.0f, 0)), 0.5f);  // equal bands: the middle band
    EXPECT_LT(km::soundBrightness(bandShares(-4.0f, 0)), 0.001f);
    EXPECT_GT(km::soundBrightness(bandShares(-4.0f, 8)), 0.999f);
    // Exactly 100 and 10 for shares of 2 and 1.
    km::SoundFeatures f = bandShares(-300.0f, 9);
    f.values[0] = 2.0f;
    f.values[1] = 1.0f;
    EXPECT_FLOAT_EQ(km::soundBrightness(f), static_cast<float>(10.0 / 110.0 / 8.0));
    f.values[4] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(km::soundBrightness(f), 0.0f);
    EXPECT_EQ(km::soundBrightness(bandShares(-std::numeric_limits<float>::infinity(), 9)), 0.0f);
}

TEST(SoundMap, CandidatesAndScaling) {
    km::Catalog catalog;
    catalog.entries = {
        mapEntry("dark_short", "KICK", 0.0f, -4.0f, 10.0),
        mapEntry("snare", "SNARE", 0.0f, -4.0f, 10.0),
        mapEntry("bright_long", "KICK", -4.0f, 0.0f, 1000.0),
        mapEntry("middle", "KICK", -1.0f, -1.0f, 100.0),
        mapEntry("no_audio", "KICK", 0.0f, 0.0f, 10.0),
        mapEntry("hidden", "KICK", 0.0f, 0.0f, 10.0),
        mapEntry("elsewhere", "KICK", 0.0f, 0.0f, 10.0),
        mapEntry("mine", "KICK", -2.0f, -2.0f, 100.0),
    };
    catalog.entries[4].frames = 0;
    catalog.entries[5].has_folder_group = true;
    catalog.entries[6].genres = {"techno"};
    catalog.entries[6].genres_only = true;
    catalog.entries[7].own_sound = true;

    const std::vector<km::SoundMapPoint> points = km::soundMapPoints(catalog, "KICK", "house", 0);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0].id, "dark_short");
    EXPECT_EQ(points[1].id, "bright_long");
    EXPECT_EQ(points[2].id, "middle");
    EXPECT_EQ(points[3].id, "mine");
    EXPECT_FLOAT_EQ(points[0].x, 0.0f);
    EXPECT_FLOAT_EQ(points[0].y, 0.0f);
    EXPECT_FLOAT_EQ(points[1].x, 1.0f);
    EXPECT_FLOAT_EQ(points[1].y, 1.0f);
    EXPECT_FLOAT_EQ(points[2].y, 0.5f);  // log10 of 10, 100 and 1000 ms
    EXPECT_TRUE(points[3].fromMySounds);
    EXPECT_FALSE(points[0].fromMySounds);

    EXPECT_EQ(km::soundMapPoints(catalog, "KICK", "techno", 0).size(), 5u);
    catalog.finishIndex();  // the loader's lookups give the same points
    const std::vector<km::SoundMapPoint> indexed = km::soundMapPoints(catalog, "KICK", "house", 0);
    ASSERT_EQ(indexed.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(indexed[i].id, points[i].id);
        EXPECT_EQ(indexed[i].x, points[i].x);
    }
    EXPECT_TRUE(km::soundMapPoints(catalog, "kick", "house", 0).empty());  // exact category text

    // A single point, and points of equal brightness and length, sit in the middle.
    const std::vector<km::SoundMapPoint> one = km::soundMapPoints(catalog, "SNARE", "house", 0);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].x, 0.5f);
    EXPECT_EQ(one[0].y, 0.5f);
}

TEST(SoundMap, ShortSoundsAndEvenThinning) {
    km::Catalog catalog;
    for (int i = 0; i < 1000; ++i)
        catalog.entries.push_back(mapEntry(std::to_string(i), "TOM", -4.0f, -4.0f, static_cast<double>(i) - 500.0));
    const std::vector<km::SoundMapPoint> thinned = km::soundMapPoints(catalog, "TOM", "", 600);
    ASSERT_EQ(thinned.size(), 600u);
    const char* expected[] = {"0", "1", "3", "5", "6"};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(thinned[i].id, expected[i]);
    EXPECT_EQ(thinned.back().id, "998");
    // Ends not later than the attack count as 5 ms: every such point shares the lowest place.
    EXPECT_EQ(thinned[0].y, 0.0f);
    EXPECT_EQ(thinned[300].y, 0.0f);  // entry 500: 0 ms
    EXPECT_GT(thinned[304].y, 0.0f);  // entry 506: 6 ms
    for (const km::SoundMapPoint& p : thinned) EXPECT_EQ(p.x, 0.5f);  // all equally bright
}

}  // namespace
