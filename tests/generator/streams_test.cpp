#include "generator/streams.h"

#include <gtest/gtest.h>

#include "model/loop.h"

namespace km {
namespace {

// First outputs of each recipe for seed 42 and "techno", worked out apart from this code.
TEST(Streams, RecipesGiveKnownFirstDraws) {
    EXPECT_EQ(mainStream(42, "techno").next(), 0x7284af7433cebe0dull);
    EXPECT_EQ(patternsBackbeatStream(42, "techno").next(), 0xd42fdbc2773d10a5ull);
    EXPECT_EQ(tempoStream(42, "techno").next(), 0x28fc71940882bfe1ull);
    EXPECT_EQ(variationSwingStream(42).next(), 0xebfbafddea37b8b2ull);
}

TEST(Streams, NamedStreamIsTheLoopsStreamOfThatTag) {
    Loop loop;
    loop.genre = "techno";
    loop.seed = 9001;
    Rng named = namedStream(loopSeed(loop), "kick:sample:0");
    Rng fromLoop = loopStream(loop, "kick:sample:0");
    EXPECT_EQ(named.next(), fromLoop.next());
    // A stream started afresh repeats; another tag does not.
    EXPECT_EQ(namedStream(loopSeed(loop), "kick:sample:0").next(), loopStream(loop, "kick:sample:0").next());
    EXPECT_NE(namedStream(loopSeed(loop), "kick:midi:0").next(), loopStream(loop, "kick:sample:0").next());
}

}  // namespace
}  // namespace km
