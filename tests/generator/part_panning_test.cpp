/*
 * Checks the stereo position that placePartPans gives each part of a loop. Parts start at a pan of
 * 0.9, which no rule here produces, so an untouched part is easy to tell from a placed one. The
 * expected values are worked out again from panDrawsOf, which reads the part's own stream, and
 * compared exactly. Order in the track list matters just for percussion and toms, which take sides
 * in turn.
 */
#include "generator/part_panning.h"

#include <gtest/gtest.h>

#include "model/loop.h"
#include "model/rng.h"

namespace km {
namespace {

Track pannedPart(const std::string& id, Role role) {
    Track part;
    part.id = id;
    part.role = role;
    part.pan = 0.9f;  // every placed part moves off this
    return part;
}

Loop panFixtureLoop() {
    Loop loop;
    loop.genre = "deep_house";
    loop.seed = 4242;
    return loop;
}

struct PanDraws {
    double u1;
    double u2;
};

// The stream is named after the part's id, so each part has its own draws whatever other parts the
// loop holds. u1 must be taken before u2, since swapping them would change both values.
PanDraws panDrawsOf(const Loop& loop, const std::string& id) {
    Rng rng = loopStream(loop, id + ":pan");
    const double u1 = rng.uniform();
    return {u1, rng.uniform()};
}

TEST(PartPanning, EachRoleByItsRule) {
    Loop loop = panFixtureLoop();
    for (const Role role : {RoleKick, RoleClap, RoleSnare, RoleRim, RolePercLow, RoleClapFill, RoleSnareFill, RoleClosedHat,
                            RoleOpenHat, RoleRide, RoleCrash, RoleSnap, RoleTambOverlay, RoleShaker}) {
        loop.tracks.push_back(pannedPart(roleId(role), role));
    }
    placePartPans(loop);
    for (const Track& part : loop.tracks) {
        const auto [u1, u2] = panDrawsOf(loop, part.id);
        // Negative pans are left and positive ones right, so a u1 of 0.3 puts the part on the
        // right and 0.7 on the left.
        const double side = u1 * 100.0 < 50.0 ? 1.0 : -1.0;
        double want = 0.0;
        switch (part.role) {
            case RoleClosedHat: want = u1 * 0.12 + 0.08; break;
            case RoleOpenHat: want = -(u1 * 0.13 + 0.05); break;
            case RoleRide: want = u1 * 0.15 + 0.15; break;
            case RoleCrash: want = -(u1 * 0.15 + 0.1); break;
            case RoleSnap:
            // u1 has already picked the side, so the width comes from u2: 0.05 up to 0.2 here, and
            // 0.2 up to 0.4 for shakers.
            case RoleTambOverlay: want = side * (u2 * 0.15 + 0.05); break;
            case RoleShaker: want = side * (u2 * 0.2 + 0.2); break;
            default: want = 0.0; break;
        }
        // Exact equality holds only if both sides compute in double and narrow to float once, at
        // the end.
        EXPECT_EQ(part.pan, static_cast<float>(want)) << part.id;
    }
}

TEST(PartPanning, PercussionAndTomsAlternateSidesInPartOrder) {
    Loop loop = panFixtureLoop();
    loop.tracks = {pannedPart("perc1", RolePercMid), pannedPart("kick", RoleKick), pannedPart("tom", RoleTom),
                   pannedPart("perc2", RolePercHigh), pannedPart("perc3", RolePercLow)};
    placePartPans(loop);
    // perc1 is first and goes left, the kick is skipped, the tom is second and goes right, and
    // perc2 is third and goes left again.
    EXPECT_EQ(loop.tracks[0].pan, static_cast<float>(-(panDrawsOf(loop, "perc1").u1 * 0.3 + 0.2)));
    EXPECT_EQ(loop.tracks[2].pan, static_cast<float>(panDrawsOf(loop, "tom").u1 * 0.15 + 0.2));
    EXPECT_EQ(loop.tracks[3].pan, static_cast<float>(-(panDrawsOf(loop, "perc2").u1 * 0.3 + 0.2)));
    EXPECT_EQ(loop.tracks[4].pan, 0.0f);  // low percussion stays centred and does not count
}

TEST(PartPanning, TheUsersPanStaysAndDoesNotCountInTheAlternation) {
    Loop loop = panFixtureLoop();
    loop.tracks = {pannedPart("perc1", RolePercMid), pannedPart("perc2", RolePercMid)};
    loop.tracks[0].pan_user = true;
    placePartPans(loop);
    EXPECT_EQ(loop.tracks[0].pan, 0.9f);
    // Had the user's part counted, perc2 would be second and go right.
    EXPECT_LT(loop.tracks[1].pan, 0.0f);  // the first one placed goes left
}

TEST(PartPanning, ReversePartsFollowTheirParent) {
    Loop loop = panFixtureLoop();
    Track reverse = pannedPart("hat_rev", RoleReverseHat);
    reverse.parent = "closed_hat";
    Track orphan = pannedPart("clap_rev", RoleReverseClap);
    orphan.parent = "no_such_part";
    Track unparented = pannedPart("rev", RoleReverseHat);
    loop.tracks = {pannedPart("closed_hat", RoleClosedHat), reverse, orphan, unparented};
    placePartPans(loop);
    EXPECT_EQ(loop.tracks[1].pan, loop.tracks[0].pan);
    // Needed beside the equality above, which would also hold if neither part had been moved from
    // 0.9.
    EXPECT_NE(loop.tracks[1].pan, 0.9f);
    // A reverse part whose parent is not in the loop, or that names none, keeps the pan it had.
    EXPECT_EQ(loop.tracks[2].pan, 0.9f);
    EXPECT_EQ(loop.tracks[3].pan, 0.9f);
}

TEST(PartPanning, TheSamePansOnASecondRun) {
    Loop loop = panFixtureLoop();
    loop.tracks = {pannedPart("closed_hat", RoleClosedHat), pannedPart("perc1", RolePercMid),
                   pannedPart("shaker", RoleShaker), pannedPart("tom", RoleTom)};
    placePartPans(loop);
    const Loop once = loop;
    // Pans come from the seed and part ids, not from the previous pan, so a second run must not
    // shift anything.
    placePartPans(loop);
    EXPECT_EQ(loop, once);
}

}  // namespace
}  // namespace km
