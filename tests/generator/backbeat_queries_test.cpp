/*
 * Checks which part of a loop counts as its backbeat: clap first, then snare, then rim, and a snap
 * only as a last resort in one backbeat mode. `backbeatTrackOf` returns a pointer into the loop's
 * own tracks, or null, and `isBackbeatTrack` answers for a single part.
 */
#include "generator/backbeat_queries.h"

#include <gtest/gtest.h>

#include "model/loop.h"

namespace km {
namespace {

Track part(const std::string& id, Role role) {
    Track t;
    t.id = id;
    t.role = role;
    return t;
}

TEST(BackbeatQueries, ClapBeforeSnareBeforeRim) {
    Loop loop;
    loop.tracks = {part("rim", RoleRim), part("snare", RoleSnare), part("clap", RoleClap)};
    ASSERT_NE(backbeatTrackOf(loop), nullptr);
    EXPECT_EQ(backbeatTrackOf(loop)->id, "clap");
    // Removing the last track uncovers the next choice; the list runs in reverse order of
    // preference, so position cannot explain the result.
    loop.tracks.pop_back();
    EXPECT_EQ(backbeatTrackOf(loop)->id, "snare");
    loop.tracks.pop_back();
    EXPECT_EQ(backbeatTrackOf(loop)->id, "rim");
    for (const Track& t : loop.tracks) EXPECT_TRUE(isBackbeatTrack(loop, t));
}

TEST(BackbeatQueries, SnapOnlyInARimOrSnapLoopWithoutRim) {
    Loop loop;
    loop.backbeat_mode = "rim_or_snap";
    loop.tracks = {part("hat", RoleClosedHat), part("snap2", RoleSnap), part("snap", RoleSnap)};
    ASSERT_NE(backbeatTrackOf(loop), nullptr);
    // Both candidates have the snap role, so the pointer shows that the id "snap" decides, even
    // though "snap2" comes earlier.
    EXPECT_EQ(backbeatTrackOf(loop), &loop.tracks[2]);
    EXPECT_TRUE(isBackbeatTrack(loop, loop.tracks[2]));
    EXPECT_FALSE(isBackbeatTrack(loop, loop.tracks[1]));  // not the part "snap"
    EXPECT_FALSE(isBackbeatTrack(loop, loop.tracks[0]));

    loop.tracks.push_back(part("rim", RoleRim));
    EXPECT_EQ(backbeatTrackOf(loop)->id, "rim");
    EXPECT_FALSE(isBackbeatTrack(loop, loop.tracks[2]));

    loop.tracks.pop_back();
    loop.backbeat_mode = "none";
    EXPECT_EQ(backbeatTrackOf(loop), nullptr);
    EXPECT_FALSE(isBackbeatTrack(loop, loop.tracks[2]));
    loop.backbeat_mode = "Rim_Or_Snap";  // compared exactly
    EXPECT_EQ(backbeatTrackOf(loop), nullptr);
}

TEST(BackbeatQueries, EmptyLoopHasNoBackbeat) {
    Loop loop;
    EXPECT_EQ(backbeatTrackOf(loop), nullptr);
    // Calls the function through a const loop as well.
    const Loop& constLoop = loop;
    EXPECT_EQ(backbeatTrackOf(constLoop), nullptr);
}

}  // namespace
}  // namespace km
