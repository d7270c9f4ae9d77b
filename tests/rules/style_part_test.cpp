/*
 * Tests how style parts, their patterns, weight tables and fill settings are read from JSON.
 * Pattern text goes through readPattern, which supplies a small Style so that the bar length is
 * known, and patternError turns a thrown fault into text that can be compared. Steps are written
 * from 1 and stored from 0. Odd hit values and non-numeric weights are tolerated, but a step
 * outside the bar, a wrong number of bars or a part without patterns throws, with the style and
 * part named in front.
 */
#include "rules/style_part.h"

#include <gtest/gtest.h>

#include "rules/style.h"
#include "support/fixture_rulebooks.h"

namespace km {
namespace {

using kmtest::Json;
using Hits = std::vector<PatternHit>;

// Only the id and the bar length are set. The fill tests rely on the other members keeping their
// defaults, such as -1 for ghostDensityPct.
Style gridOf(std::int32_t steps) {
    Style style;
    style.id = "techno";
    style.stepsPerBar = steps;
    return style;
}

// The last argument is the prefix that the expected fault messages begin with.
Pattern readPattern(const char* text, std::int32_t steps = 16) {
    return parsePattern(Json::parse(text), gridOf(steps), "techno/kick");
}

// Catches std::runtime_error only. Malformed JSON text raises an nlohmann exception of another
// type, which escapes and fails the test instead of being compared as a pattern fault.
std::string patternError(const char* text, std::int32_t steps = 16) {
    try {
        readPattern(text, steps);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

TEST(StylePart, PartsReadAsWrittenWithStepsFromZero) {
    const Style style = parseStyle("techno", kmtest::patternsStyleFixture());
    const StylePart& kick = style.parts[0];
    EXPECT_EQ(kick.role, "kick");
    EXPECT_EQ(kick.category, "KICK");
    EXPECT_DOUBLE_EQ(kick.presence, 100);
    EXPECT_DOUBLE_EQ(kick.gain, 100);
    EXPECT_FALSE(kick.swing);
    EXPECT_TRUE(kick.fixed);
    // Families are ordered by name whatever the text's order.
    EXPECT_EQ(kick.families.begin()->first, "Kick_Techno_Classic");
    ASSERT_EQ(kick.patterns.size(), 2u);
    EXPECT_EQ(kick.patterns[0].name, "four");
    EXPECT_DOUBLE_EQ(kick.patterns[0].weight, 8);
    // The outer braces hold bars and the inner ones hits, so this is a single bar with a hit every
    // four steps.
    EXPECT_EQ(kick.patterns[0].bars, (std::vector<Hits>{{{0, 118}, {4, 118}, {8, 118}, {12, 118}}}));
    EXPECT_EQ(kick.patterns[1].bars[0].back(), (PatternHit{14, 46}));

    const StylePart& clap = style.parts[1];
    EXPECT_DOUBLE_EQ(clap.vary, 0);
    EXPECT_EQ(clap.excludes, "snare");
    EXPECT_EQ(clap.patterns[1].bars, (std::vector<Hits>{{{4, 118}, {13, 110}}, {{4, 118}, {12, 118}}}));

    // A part without the optional keys, and a pattern without name and weight.
    const StylePart& hat = style.parts[2];
    EXPECT_DOUBLE_EQ(hat.presence, 100);
    EXPECT_DOUBLE_EQ(hat.vary, 30);
    EXPECT_DOUBLE_EQ(hat.gain, 30);
    EXPECT_TRUE(hat.swing);
    EXPECT_FALSE(hat.fixed);
    EXPECT_EQ(hat.excludes, "");
    EXPECT_EQ(hat.patterns[1].name, "p");
    EXPECT_DOUBLE_EQ(hat.patterns[1].weight, 1.0);
    EXPECT_EQ(hat.patterns[1].bars[0][0], (PatternHit{2, 100}));
}

TEST(StylePart, HitsAreReadLeniently) {
    // A hit with a step alone takes 100 as its second value. Written step 16 is stored as 15, the
    // last one in a 16-step bar.
    EXPECT_EQ(readPattern(R"({"bars": [[[16]]]})").bars[0], (Hits{{15, 100}}));
    EXPECT_EQ(readPattern(R"({"bars": [[[5, 118, 3]]]})").bars[0], (Hits{{4, 118}}));
    // Fractions are cut, not rounded: 5.9 becomes 5 and is stored as step 4, and 100.7 becomes
    // 100.
    EXPECT_EQ(readPattern(R"({"bars": [[[5.9, 100.7]]]})").bars[0], (Hits{{4, 100}}));
    // A boolean counts as a number here, so true is step 1 and is stored as 0.
    EXPECT_EQ(readPattern(R"({"bars": [[[true, 90]]]})").bars[0], (Hits{{0, 90}}));
    // An empty first bar is kept.
    EXPECT_EQ(readPattern(R"({"bars": [[], [[1, 90]]]})").bars, (std::vector<Hits>{{}, {{0, 90}}}));
}

TEST(StylePart, PatternFaultsNameThePattern) {
    // Written steps run from 1 to the bar length, so both 0 and 17 fail on 16 steps. An object
    // under bars is refused for its type, before its members could count as bars.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"bars": [[[17]]]})", "techno/kick: step outside the bar"},
        {R"({"bars": [[[0, 90]]]})", "techno/kick: step outside the bar"},
        {R"({"bars": []})", "techno/kick: a pattern has 1 or 2 bars"},
        {R"({"bars": [[], [], []]})", "techno/kick: a pattern has 1 or 2 bars"},
        // The step is checked before the bar count.
        {R"({"bars": [[], [], [[99]]]})", "techno/kick: step outside the bar"},
        {R"({"bars": [[[]]]})", "techno/kick: a hit has no step"},
        {R"({"bars": [[5]]})", "techno/kick: a hit is not a list"},
        {R"({"bars": {"a": []}})", "techno/kick: bars is not a list"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(patternError(text), message) << text;
    // The upper bound follows the style's stepsPerBar: on a 12-step grid 13 is refused and 12 is
    // still accepted.
    EXPECT_EQ(patternError(R"({"bars": [[[13]]]})", 12), "techno/kick: step outside the bar");
    EXPECT_EQ(patternError(R"({"bars": [[[12]]]})", 12), "no error");
}

TEST(StylePart, APartWithoutPatternsIsRefused) {
    // This is a copy, so emptying its patterns affects this test only.
    Json part = kmtest::patternsStyleFixture()["parts"][0];
    part["patterns"] = Json::array();
    try {
        // Only the style id is passed in; the reader adds the part's own name to the message.
        parseStylePart(part, gridOf(16), "techno");
        // Reached only when nothing was thrown. FAIL returns from the test, so the handler below
        // cannot mistake it for the expected fault.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "techno/kick: no patterns");
    }
}

TEST(StylePart, WeightTablesKeepNumbersOnly) {
    // Unlike the step of a hit, true is not taken as 1 in a weight table but dropped, as are text
    // and null.
    const WeightMap map = parseWeightMap(Json::parse(R"({"B": 2, "A": 1, "C": "x", "D": true, "E": null, "F": 0.5})"));
    EXPECT_EQ(map, (WeightMap{{"A", 1}, {"B", 2}, {"F", 0.5}}));
    // A value that is not an object gives an empty table rather than a fault.
    EXPECT_TRUE(parseWeightMap(Json::parse("[1, 2]")).empty());
    EXPECT_TRUE(parseWeightMap(Json()).empty());
}

TEST(StylePart, FillSettingsReadAndKeepTheirDefaults) {
    const Style house = parseStyle("classic_house", kmtest::profileStyleFixture());
    EXPECT_EQ(house.fillWeights, (WeightMap{{"clap_run", 20}, {"kick_drop", 10}, {"snare_roll", 30}}));
    EXPECT_EQ(house.fillWeightsLegacy.at("kick_drop"), 5000);  // no range on legacy weights
    EXPECT_DOUBLE_EQ(house.fillP2Bar, 0.25);
    EXPECT_EQ(house.fillIntensity.size(), 3u);
    EXPECT_DOUBLE_EQ(house.ghostDensityPct, 12);
    EXPECT_EQ(house.accentCurvePct.size(), 16u);

    Style style = gridOf(16);
    // A list or a number where a table belongs leaves that table empty, and the remaining settings
    // are still read.
    parseFillSettings(Json::parse(R"({"fill_weights": [1, 2], "fill_intensity": 3, "fill_p2bar": 1})"), style);
    EXPECT_TRUE(style.fillWeights.empty());
    EXPECT_TRUE(style.fillIntensity.empty());
    EXPECT_DOUBLE_EQ(style.fillP2Bar, 1);
    EXPECT_DOUBLE_EQ(style.ghostDensityPct, -1);
}

TEST(StylePart, FillSettingBoundsAreInclusive) {
    Style style = gridOf(16);
    // The values sit on the limits: weights of 0 and 1000, an intensity of 100, a ghost density of
    // 60 and accents of 40 and 130.
    parseFillSettings(Json::parse(R"({"fill_weights": {"snare_roll": 1000, "hat_roll": 0}, "fill_p2bar": 0,
                                      "fill_intensity": {"strong": 100}, "ghost_density_pct": 60,
                                      "accent_curve_pct": [40, 130, 40, 130, 40, 130, 40, 130,
                                                           40, 130, 40, 130, 40, 130, 40, 130]})"),
                      style);
    // Looking the weight up with at() also fails the test if the limit value was dropped instead
    // of stored.
    EXPECT_EQ(style.fillWeights.at("snare_roll"), 1000);
    EXPECT_DOUBLE_EQ(style.fillP2Bar, 0);
    EXPECT_DOUBLE_EQ(style.ghostDensityPct, 60);
}

}  // namespace
}  // namespace km
