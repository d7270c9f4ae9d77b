/*
 * Checks that each fill name gives its fixed integer code and that other text is refused.
 */
#include "model/fill_kind.h"

#include <gtest/gtest.h>

namespace km {
namespace {

TEST(FillKind, WordsMapToTheirCodes) {
    const std::pair<const char*, int> words[] = {
        {"snare_roll", 0}, {"tom_run", 1}, {"cymbal_swell", 2}, {"kick_drop", 3}, {"half_time", 4}, {"stutter", 5},
        {"open_hat_lift", 6}, {"clap_flam", 7}, {"clap_run", 8}, {"perc_run", 9}, {"hat_roll", 10}};
    for (const auto& [word, code] : words) {
        // No word maps to -7, so a stored 0 can't be mistaken for an untouched output.
        std::int32_t kind = -7;
        EXPECT_TRUE(fillKindFromName(word, kind)) << word;
        EXPECT_EQ(kind, code);
    }
    // Matching is exact: case and a trailing space count, and a refusal leaves the output as it
    // was.
    for (const char* bad : {"none", "", "Snare_Roll", "snare_roll "}) {
        std::int32_t kind = -7;
        EXPECT_FALSE(fillKindFromName(bad, kind)) << bad;
        EXPECT_EQ(kind, -7);
    }
}

}  // namespace
}  // namespace km
