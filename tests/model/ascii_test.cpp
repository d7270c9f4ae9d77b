/*
 * Checks that lower-casing and suffix matching treat A to Z alone as letters with a case.
 */
#include "model/ascii.h"

#include <gtest/gtest.h>

namespace km {
namespace {

TEST(Ascii, LowersOnlyAsciiLetters) {
    EXPECT_EQ(lowerAscii("Kick_World.WAV"), "kick_world.wav");
    EXPECT_EQ(lowerAscii("ÄÖ Å @[`{"), "ÄÖ Å @[`{");  // UTF-8 bytes and the neighbours of A-Z stay
    EXPECT_EQ(lowerAscii(""), "");
}

TEST(Ascii, EndsWithInAnyCase) {
    EXPECT_TRUE(endsWithIgnoringAsciiCase("a.WaV", ".wav"));
    EXPECT_TRUE(endsWithIgnoringAsciiCase(".wav", ".wav"));
    // A text shorter than the suffix cannot match, even when it equals the suffix's tail.
    EXPECT_FALSE(endsWithIgnoringAsciiCase("wav", ".wav"));
    EXPECT_FALSE(endsWithIgnoringAsciiCase("a.wave", ".wav"));
}

}  // namespace
}  // namespace km
