/*
 * Checks which sound pickSample chooses for a group and how many random draws it spends on the
 * choice. Each test puts a small catalog into a context and runs the pick with seeded generators,
 * often beside a replica that repeats the expected draws. The number and order of draws are part
 * of the behaviour, since an extra draw would shift whatever is drawn from the same generator
 * next.
 */
#include "generator/sample_choice.h"

#include <gtest/gtest.h>

#include <set>

#include "support/fake_catalog.h"
#include "support/fixture_rulebooks.h"
#include "support/generation_fixtures.h"

namespace km {
namespace {

using kmtest::librarySound;
using kmtest::ownSound;

// The context points at the catalog without owning it, so the two travel together and the shared
// pointer keeps the catalog alive.
struct PickContext {
    std::shared_ptr<Catalog> catalog;
    Ctx ctx;
};

// The default tempo of 124 lies above the 118 BPM limit that the kick test depends on. An own
// share of 0 to 100 sets the percentage of picks that go to the user's sounds.
PickContext pickContext(const Rules& rules, const std::string& style, std::vector<Sample> sounds, int ownShare = -1,
                        double bpm = 124) {
    PickContext s{kmtest::catalogOf(std::move(sounds)), kmtest::contextFor(rules, style)};
    s.ctx.catalog = s.catalog.get();
    s.ctx.own_share = ownShare;
    s.ctx.bpm = bpm;
    return s;
}

// A group without sounds and a group whose only sound is the avoided one both leave nothing to
// pick. The answer is then the avoided id itself, which is empty in the first case.
TEST(PickSample, NoCandidateAnswersTheAvoidedTextWithoutDrawing) {
    const PickContext s =
        pickContext(kmtest::fixtureVariant(), "techno", {librarySound("Clap_Main_1", "Clap_Main", "CLAP")});
    Rng rng(3);
    const Rng before = rng;
    EXPECT_EQ(pickSample(s.ctx, rng, "Clap_Classic", ""), "");
    EXPECT_EQ(pickSample(s.ctx, rng, "Clap_Main", "Clap_Main_1"), "Clap_Main_1");
    EXPECT_EQ(kmtest::drawsBetween(before, rng), 0u);
}

// The kick between the claps shows that the index counts the matching sounds alone, in the order
// they were added.
TEST(PickSample, OneDrawOverTheCandidatesInCatalogOrder) {
    const PickContext s = pickContext(
        kmtest::fixtureVariant(), "techno",
        {librarySound("Clap_Main_1", "Clap_Main", "CLAP"), librarySound("Kick_1", "Kick_House_Deep", "KICK"),
         librarySound("Clap_Main_2", "Clap_Main", "CLAP"), librarySound("Clap_Main_3", "Clap_Main", "CLAP")});
    const char* const ids[] = {"Clap_Main_1", "Clap_Main_2", "Clap_Main_3"};
    for (std::uint64_t seed = 0; seed < 30; ++seed) {
        Rng rng(seed);
        Rng replica(seed);
        EXPECT_EQ(pickSample(s.ctx, rng, "Clap_Main", ""), ids[replica.next() % 3]);
        EXPECT_EQ(kmtest::drawsBetween(Rng(seed), rng), 1u);
    }
    // The avoided sound leaves the list.
    for (std::uint64_t seed = 0; seed < 30; ++seed) {
        Rng rng(seed);
        EXPECT_NE(pickSample(s.ctx, rng, "Clap_Main", "Clap_Main_2"), "Clap_Main_2");
    }
}

TEST(PickSample, OwnShareSplitsWithTwoDraws) {
    std::vector<Sample> sounds{librarySound("Clap_Main_1", "Clap_Main", "CLAP"),
                               librarySound("Clap_Main_2", "Clap_Main", "CLAP"),
                               ownSound("my_clap", "Clap_Main", "CLAP")};
    // At both ends of the range the outcome is fixed, yet the share draw is still made, so the
    // count stays at two.
    for (const int share : {100, 0}) {
        const PickContext s = pickContext(kmtest::fixtureVariant(), "techno", sounds, share);
        for (std::uint64_t seed = 0; seed < 100; ++seed) {
            Rng rng(seed);
            const std::string id = pickSample(s.ctx, rng, "Clap_Main", "");
            EXPECT_EQ(kmtest::drawsBetween(Rng(seed), rng), 2u);
            EXPECT_EQ(id == "my_clap", share == 100) << share << " " << seed;
        }
    }
    // A share of 30 sends about three picks in ten to the user's sound.
    const PickContext s = pickContext(kmtest::fixtureVariant(), "techno", sounds, 30);
    int own = 0;
    for (std::uint64_t seed = 0; seed < 2000; ++seed) {
        Rng rng(seed);
        own += pickSample(s.ctx, rng, "Clap_Main", "") == "my_clap";
    }
    // 30 percent of 2000 is 600 picks, and the tolerance allows 80 either way; the seeds are
    // fixed, so the result repeats from run to run.
    EXPECT_NEAR(own / 2000.0, 0.3, 0.04);
    // The share draw comes first, then the index within the chosen list.
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
        Rng replica(seed);
        // The comparison is strict, so a share of 0 cannot choose the user's sound even when the
        // draw is 0.
        const bool mine = 30.0 > replica.uniform() * 100.0;
        const std::string expected = mine ? "my_clap" : (replica.next() % 2 == 0 ? "Clap_Main_1" : "Clap_Main_2");
        Rng rng(seed);
        EXPECT_EQ(pickSample(s.ctx, rng, "Clap_Main", ""), expected) << seed;
    }
    // Only one kind of candidate: one draw, whatever the share.
    const PickContext onlyLibrary = pickContext(kmtest::fixtureVariant(), "techno", {sounds[0], sounds[1]}, 100);
    Rng rng(8);
    pickSample(onlyLibrary.ctx, rng, "Clap_Main", "");
    EXPECT_EQ(kmtest::drawsBetween(Rng(8), rng), 1u);
}

TEST(PickSample, OwnSoundsStandInWhenOfferedForTheGenre) {
    std::vector<Sample> sounds{librarySound("Closed_Hat_Main_1", "Closed_Hat_Main", "CLOSED_HAT"),
                               ownSound("my_hat", "My_Hats", "CLOSED_HAT", {"techno", "afro_6_8"}),
                               ownSound("my_loose_hat", "My_Hats", "CLOSED_HAT"),  // every genre: no stand-in
                               ownSound("my_clap", "My_Claps", "CLAP", {"techno"})};
    // Collecting the answers of many seeds shows the whole candidate list, including that nothing
    // else gets in.
    std::set<std::string> offered;
    const PickContext techno = pickContext(kmtest::fixtureVariant(), "techno", sounds);
    for (std::uint64_t seed = 0; seed < 100; ++seed) {
        Rng rng(seed);
        offered.insert(pickSample(techno.ctx, rng, "Closed_Hat_Main", ""));
    }
    EXPECT_EQ(offered, (std::set<std::string>{"Closed_Hat_Main_1", "my_hat"}));

    // Not for a loop of another genre.
    const PickContext house = pickContext(kmtest::fixtureVariant(), "classic_house", sounds);
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
        Rng rng(seed);
        EXPECT_EQ(pickSample(house.ctx, rng, "Closed_Hat_Main", ""), "Closed_Hat_Main_1");
    }

    // Under wp2 the characters must agree: a plain hat never stands in for the heavy hats.
    Rng rng(1);
    EXPECT_EQ(pickSample(techno.ctx, rng, "Hat_Closed_Heavy", ""), "");
    // A style outside wp2 takes it there too.
    const PickContext afro = pickContext(kmtest::fixtureVariant(), "afro_6_8", sounds);
    rng = Rng(1);
    EXPECT_EQ(pickSample(afro.ctx, rng, "Hat_Closed_Heavy", ""), "my_hat");
}

// Belonging to the group is not enough: the user's clap is limited to techno, so a classic house
// loop is left with the library clap.
TEST(PickSample, GenreLimitsApplyToTheGroupsOwnSounds) {
    const PickContext s = pickContext(
        kmtest::fixtureVariant(), "classic_house",
        {ownSound("my_clap", "Clap_Main", "CLAP", {"techno"}), librarySound("Clap_Main_1", "Clap_Main", "CLAP")});
    for (std::uint64_t seed = 0; seed < 30; ++seed) {
        Rng rng(seed);
        EXPECT_EQ(pickSample(s.ctx, rng, "Clap_Main", ""), "Clap_Main_1");
    }
}

TEST(PickSample, StandInKicksFollowTheGroupRules) {
    // An own fractured kick may stand in for a house kick only where a fractured four-on-the-floor
    // kick is allowed (118 BPM and slower).
    std::vector<Sample> sounds{ownSound("my_kick", "Kick_Fractured", "KICK", {"classic_house"})};
    for (const auto& [bpm, expected] : {std::pair<double, const char*>{124, ""}, {110, "my_kick"}, {0, ""}}) {
        const PickContext s = pickContext(kmtest::fixtureVariant(), "classic_house", sounds, -1, bpm);
        Rng rng(2);
        EXPECT_EQ(pickSample(s.ctx, rng, "Kick_House_Classic", ""), expected) << bpm;
    }
}

}  // namespace
}  // namespace km
