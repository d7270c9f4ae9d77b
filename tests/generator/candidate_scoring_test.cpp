#include "generator/candidate_scoring.h"

#include <gtest/gtest.h>

#include "generator/figure.h"
#include "support/fake_catalog.h"
#include "support/fixture_rulebooks.h"
#include "support/generation_fixtures.h"

namespace km {
namespace {

using kmtest::partWithHits;

constexpr double kStepMs = 60000.0 / 124.0 * 0.25;

Loop twoBarLoop() {
    Loop loop;
    loop.bars = 2;
    loop.steps_per_bar = 16;
    loop.beat_steps = 4;
    return loop;
}

std::vector<Note> candidateOn(std::initializer_list<int> steps) { return partWithHits("x", RolePercMid, steps).notes; }

class CandidateScoring : public ::testing::Test {
protected:
    CandidateScoring() : catalog_(kmtest::catalogOf({})), ctx_(kmtest::contextFor(kmtest::fixtureVariant(), "techno")) {
        ctx_.catalog = catalog_.get();
    }

    double score(const Loop& loop, const Track& part, const std::vector<Note>& hits) const {
        return scorePatternCandidate(ctx_, loop, part, hits, kStepMs);
    }

    std::shared_ptr<Catalog> catalog_;
    Ctx ctx_;
};

TEST_F(CandidateScoring, EmptyCandidateScoresZero) {
    EXPECT_EQ(score(twoBarLoop(), partWithHits("perc1", RolePercMid, {}), {}), 0.0);
}

TEST_F(CandidateScoring, TermsOfAnEmptyLoop) {
    // Alone in the loop, 4 off-beat mid hits in 2 bars: spacing 0.5 + 0.3 + 0.2, full crowd,
    // 2 a bar is in range, no sound to ring: the largest score.
    const Track part = partWithHits("perc1", RolePercMid, {});
    EXPECT_DOUBLE_EQ(score(twoBarLoop(), part, candidateOn({3, 11, 19, 27})), 1.0);
    // On the beat: the off term goes.
    EXPECT_DOUBLE_EQ(score(twoBarLoop(), part, candidateOn({0, 8, 16, 24})), 0.4 * 0.8 + 0.25 + 0.2 + 0.15);
}

TEST_F(CandidateScoring, DoublingAnotherPartInOrder) {
    Loop loop = twoBarLoop();
    loop.tracks.push_back(partWithHits("hat", RoleClosedHat, {2, 6, 10, 14, 40}));  // 40 is past the loop
    const Track part = partWithHits("perc1", RolePercHigh, {});
    const double doubled = score(loop, part, candidateOn({2, 6, 10, 14}));
    const double reordered = score(loop, part, candidateOn({6, 2, 10, 14}));
    // Every hit clashes with the high-band hat and none is free; the doubling cuts spacing to a fifth.
    const double spacingPlain = 0.5 * 0.0 + 0.3 * 0.0 + 0.2 * 1.0;
    const double rest = 0.25 * 1.0 + 0.2 * 1.0 + 0.15;
    EXPECT_DOUBLE_EQ(reordered, 0.4 * spacingPlain + rest);
    EXPECT_DOUBLE_EQ(doubled, 0.4 * spacingPlain * 0.2 + rest);
    // The part itself (same id) is not another part.
    loop.tracks.push_back(partWithHits("perc1", RolePercHigh, {2, 6, 10, 14}));
    EXPECT_DOUBLE_EQ(score(loop, part, candidateOn({2, 6, 10, 14})), doubled);
}

TEST_F(CandidateScoring, CrowdedBand) {
    Loop loop = twoBarLoop();
    loop.tracks.push_back(
        partWithHits("snare", RoleSnare, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31}));
    const Track part = partWithHits("perc1", RolePercMid, {});
    // Mid band: 16 + 4 hits against a budget of 18; all four candidate hits are free and off-beat.
    const double crowd = 1.0 - 2.0 / 18.0;
    EXPECT_DOUBLE_EQ(score(loop, part, candidateOn({2, 10, 18, 26})), 0.4 * 1.0 + 0.25 * crowd + 0.2 + 0.15);
}

TEST_F(CandidateScoring, DensityByRoleAndGroup) {
    // Alone in the loop with off-beat hits and no sound to ring, only the density term varies:
    // score = 0.4 + 0.25 + 0.2 x density + 0.15.
    struct Case {
        Role role;
        const char* group;
        const char* rhythm;
        std::vector<Note> hits;
        double density;
    };
    const Case cases[] = {
        {RolePercMid, "Perc_Mids_Sweet", "", candidateOn({3, 19}), 1.0},
        {RolePercMid, "Perc_Mids_Sweet", "", candidateOn({3, 11, 19}), 0.2},
        {RolePercHigh, "Perc_High_Main", "ear_candy", candidateOn({3, 11, 19}), 0.2},
        {RolePercHigh, "Perc_High_Main", "ear_candy+acc", candidateOn({3, 19}), 1.0},
        {RolePercMid, "Perc_Wood", "", candidateOn({3, 19}), 1.0},  // 1 a bar is enough for wood
        {RolePercMid, "Perc_Main", "", candidateOn({3, 19}), 0.4},  // 1 a bar is too few
        {RolePercMid, "Perc_Main", "", candidateOn({1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25}), 0.4},  // 6.5 a bar
        {RoleTom, "", "", candidateOn({1, 3, 5, 7, 9, 11, 13}), 0.4},  // 3.5 a bar, over 3
        {RoleTom, "", "", candidateOn({1, 3, 5, 7, 9, 11}), 1.0},
        {RolePercLow, "", "", candidateOn({3}), 0.4},  // half a hit a bar
        {RoleClosedHat, "", "", candidateOn({1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23}), 1.0},
    };
    for (const Case& c : cases) {
        Track part = partWithHits("p", c.role, {});
        part.group = c.group;
        part.rhythm = c.rhythm;
        EXPECT_DOUBLE_EQ(score(twoBarLoop(), part, c.hits), 0.4 + 0.25 + 0.2 * c.density + 0.15)
            << roleId(c.role) << " " << c.group << " " << c.hits.size();
    }
}

TEST_F(CandidateScoring, SoundTail) {
    Sample ringing = kmtest::librarySound("Perc_Long_1", "Perc_Long", "PERC");
    ringing.end_ms = 1000.0;
    catalog_->entries.push_back(ringing);
    Track part = partWithHits("perc1", RolePercMid, {});
    part.sample = "Perc_Long_1";
    const Loop loop = twoBarLoop();
    // Gap of 8 steps: 8 x 121 ms x 1.5 rings out.
    EXPECT_DOUBLE_EQ(score(loop, part, candidateOn({3, 11, 19, 27})), 1.0);
    // Gap of 2 steps: D = 2 x step x 1.5, tail = 0.15 x D / 1000.
    EXPECT_DOUBLE_EQ(score(loop, part, candidateOn({3, 5, 19, 27})), 0.85 + 0.15 * (2 * kStepMs * 1.5 / 1000.0));
    // Two hits on one step count as a gap of one; D / C is then below the floor of 0.2.
    ASSERT_LT(kStepMs * 1.5 / 1000.0, 0.2);
    EXPECT_DOUBLE_EQ(score(loop, part, candidateOn({3, 3, 19, 27})), 0.85 + 0.15 * 0.2);
    // One hit: the gap is the whole loop.
    EXPECT_DOUBLE_EQ(score(loop, part, candidateOn({3})), 0.4 + 0.25 + 0.2 * 0.4 + 0.15);
}

TEST_F(CandidateScoring, OddMetersAndHitsOutsideTheLoop) {
    Loop loop;
    loop.bars = 1;
    loop.steps_per_bar = 24;
    loop.beat_steps = 6;
    const Track part = partWithHits("perc1", RolePercMid, {});
    // Steps 6 and 18 are beats of a 6-step beat; 30 is outside the loop and counts only in n.
    const double s = score(loop, part, candidateOn({6, 9, 18, 30}));
    const double spacing = 0.5 + 0.3 * 3.0 / 4.0 + 0.2 * 1.0 / 4.0;
    EXPECT_DOUBLE_EQ(s, 0.4 * spacing + 0.25 + 0.2 * 1.0 + 0.15);
}

}  // namespace
}  // namespace km
