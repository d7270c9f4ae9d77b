/*
 * Checks that a style's own fill table replaces the family defaults as a whole, and which default
 * row a family gets.
 */
#include "rules/fill_weights.h"

#include <gtest/gtest.h>

#include "rules/style.h"

namespace km {
namespace {

TEST(FillWeights, StyleTableWinsOverTheFamilyDefault) {
    Style style;
    style.group = "Techno";
    // The zero weight must be kept, and no default names may be merged in.
    style.fillWeights = {{"snare_roll", 0.0}, {"hat_roll", 7.0}};
    EXPECT_EQ(fillWeights(&style), style.fillWeights);
    style.fillWeights.clear();
    const WeightMap defaults = fillWeights(&style);
    EXPECT_EQ(defaults.at("kick_drop"), 22.0);
    EXPECT_EQ(defaults.at("snare_roll"), 12.0);
    EXPECT_EQ(defaults.count("hat_roll"), 0u);
}

TEST(FillWeights, DefaultRowsByFamily) {
    struct Case {
        const char* family;
        double snareRoll;
        double tomRun;
    } cases[] = {{"Trance", 30, 8},          {"Hard Dance", 30, 8},        {"Breaks & Bass", 22, 10},
                 {"Hip-hop & Trap", 10, 8},  {"Latin & Caribbean", 12, 30}, {"South Asia", 12, 30},
                 {"Disco & Funk", 26, 32},   {"House", 24, 10},             {"techno", 24, 10}};
    // Family names match by exact case: "techno" gets the same 24 and 10 as House, while "Techno"
    // above gets 12 for snare_roll.
    for (const Case& c : cases) {
        Style style;
        style.group = c.family;
        const WeightMap weights = defaultFillWeights(&style);
        EXPECT_EQ(weights.at("snare_roll"), c.snareRoll) << c.family;
        EXPECT_EQ(weights.at("tom_run"), c.tomRun) << c.family;
        EXPECT_EQ(weights.size(), 8u);
    }
    // A null style is accepted and gets default weights.
    EXPECT_EQ(fillWeights(nullptr).at("open_hat_lift"), 16.0);
}

}  // namespace
}  // namespace km
