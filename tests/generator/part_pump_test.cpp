#include "generator/part_pump.h"

#include <cmath>

#include <gtest/gtest.h>

#include "model/pump.h"
#include "model/rng.h"
#include "support/pack_world.h"

namespace km {
namespace {

using kmtest::PackWorld;

double pumpTri(double u) { return u < 0.5 ? std::sqrt(u / 2.0) : 1.0 - std::sqrt((1.0 - u) / 2.0); }

struct PumpDraws {
    double u1, u2, u3, u4;
};

PumpDraws pumpDrawsOf(const Loop& loop, const Track& t) {
    Rng rng(deriveStreamSeed(loopSeed(loop), t.id + ":wp5:proc"));
    PumpDraws d{};
    d.u1 = rng.uniform();
    d.u2 = rng.uniform();
    d.u3 = rng.uniform();
    d.u4 = rng.uniform();
    return d;
}

int drawnCurve(double spacing, double u4) {
    const double tight = spacing < 0.75 ? 0.6 : spacing < 1.5 ? 0.25 : 0.1;
    const double smooth = spacing < 0.75 ? 0.3 : spacing < 1.5 ? 0.5 : 0.3;
    return u4 < tight ? 0 : u4 < tight + smooth ? 1 : 2;
}

class PartPumpTest : public ::testing::Test {
protected:
    PartPumpTest() {
        world.style.wp5.sidechainMode = "beat";
        world.style.wp5.releaseMin = 0.25;
        world.style.wp5.releaseMax = 0.6;
        world.style.wp5.roles["closed_hat"] = {70.0, 40.0, 80.0};
        world.style.wp5.roles["shaker_open"] = {100.0, 20.0, 20.0};
        world.style.wp5.roles["non_backbeat_snare"] = {100.0, 30.0, 50.0};
        world.style.wp5.roles["clap"] = {100.0, 30.0, 50.0};
        loop = kmtest::packLoop(world);
        loop.rules_version = 7;
    }

    PumpSettings pumpOf(const Track& t) { return partPump(world.ctx(), loop, t, loopSeed(loop)); }

    PackWorld world;
    Loop loop;
};

TEST_F(PartPumpTest, WithoutWp5APartKeepsItsSettings) {
    world.style.wp5.present = false;
    Track hat = loop.tracks[2];
    hat.pump.on = true;
    hat.pump.amount = 33.0f;
    hat.pump.lock = true;
    EXPECT_EQ(pumpOf(hat), hat.pump);
}

TEST_F(PartPumpTest, PartsWithoutARoleEntryAreOff) {
    const PumpSettings off;
    EXPECT_EQ(pumpOf(loop.tracks[1]), off);  // a clap never ducks by default, whatever the table says
    EXPECT_EQ(pumpOf(loop.tracks[0]), off);
    EXPECT_EQ(pumpOf(kmtest::partWithHits("ride", RoleRide, {0})), off);  // no "ride" entry
    EXPECT_EQ(pumpOf(kmtest::partWithHits("rev", RoleReverseHat, {1})), off);
    world.style.wp5.sidechainMode = "off";
    EXPECT_EQ(pumpOf(loop.tracks[2]), off);
    EXPECT_FLOAT_EQ(off.release, 0.45f);
}

TEST_F(PartPumpTest, OnlyASnapOffTheBackbeatCountsAsNonBackbeatSnare) {
    EXPECT_EQ(pumpOf(kmtest::partWithHits("snare", RoleSnare, {4})), PumpSettings{});
    const PumpSettings snap = pumpOf(kmtest::partWithHits("snap", RoleSnap, {4}));
    EXPECT_TRUE(snap.on);
    EXPECT_GE(snap.amount, 30.0f);
    EXPECT_LE(snap.amount, 50.0f);
}

TEST_F(PartPumpTest, ShakerEntryFollowsTheSoundsShakerKind) {
    Track shaker = kmtest::partWithHits("shaker", RoleShaker, {2, 6});
    shaker.sample = "shaker_open_1";
    world.addSound("shaker_open_1", "Shaker_Sandy_Open", 120.0).shaker_kind = 2;
    const PumpSettings open = pumpOf(shaker);
    EXPECT_TRUE(open.on);
    EXPECT_EQ(open.amount, 20.0f);
    world.catalog.entries.back().shaker_kind = 1;
    EXPECT_EQ(pumpOf(shaker), PumpSettings{});  // "shaker_fast" has no entry
}

// Amount, release and curve from the part's own stream, in the order u1 on, u2 amount,
// u3 release, u4 curve; beat triggers every beat and a hat on the off-beat eighths, so no curve
// needs fitting to the rhythm.
TEST_F(PartPumpTest, CurveShapeDefaultsFollowThePartsStream) {
    int on = 0;
    for (int n = 0; n < 40; ++n) {
        Track hat = loop.tracks[2];
        hat.id = "hat" + std::to_string(n);
        const PumpDraws d = pumpDrawsOf(loop, hat);
        const PumpSettings s = pumpOf(hat);
        EXPECT_EQ(s.on, d.u1 * 100.0 < 70.0) << hat.id;
        on += s.on;
        EXPECT_EQ(s.mode, 0);
        EXPECT_EQ(s.amount, static_cast<float>(std::round(40.0 + 40.0 * pumpTri(d.u2))));
        const double release = 0.25 + 0.35 * pumpTri(d.u3);
        EXPECT_FLOAT_EQ(s.release, static_cast<float>(std::round(100.0 * std::min(0.9, release)) / 100.0));
        EXPECT_EQ(s.curve, drawnCurve(1.0, d.u4)) << hat.id;
        EXPECT_EQ(s.shape, 0);
        EXPECT_EQ(s.phase, 0.0f);
        EXPECT_FALSE(s.lock || s.user || s.pair);
        EXPECT_EQ(pumpOf(hat), s);  // the same part and seed, the same settings
    }
    EXPECT_GT(on, 10);
    EXPECT_LT(on, 40);
}

TEST_F(PartPumpTest, SlowCurvesGiveWayWhenTheNextHitComesEarly) {
    // Hits on every sixteenth: the nearest hit after a beat trigger is a quarter beat away.
    world.style.wp5.releaseMin = 0.5;
    world.style.wp5.releaseMax = 0.5;
    Track hat = kmtest::partWithHits("x", RoleClosedHat, {});
    for (int step = 0; step < 32; ++step) hat.notes.emplace_back(step, 100, false, 0.0f);
    bool sawSmooth = false, sawPump = false;
    for (int n = 0; n < 60; ++n) {
        hat.id = "hat" + std::to_string(n);
        const int drawn = drawnCurve(1.0, pumpDrawsOf(loop, hat).u4);
        // Release 0.5: smooth returns at 0.275 and pump at 0.36, both after the hit at 0.25, and
        // 0.55 x 0.5 > 0.25 too: every curve ends tight.
        EXPECT_EQ(pumpOf(hat).curve, kCurveTight) << hat.id;
        sawSmooth = sawSmooth || drawn == 1;
        sawPump = sawPump || drawn == 2;
    }
    EXPECT_TRUE(sawSmooth && sawPump);

    // Hits a third of a beat behind the trigger: pump (returns at 0.36) becomes smooth
    // (0.275 <= 0.333), smooth stays.
    hat.notes.clear();
    for (int beat = 0; beat < 8; ++beat) hat.notes.emplace_back(beat * 4 + 1, 100, true, 0.0f);
    loop.swing_ratio = 0.5f + 1.0f / 6.0f;  // a swung first sixteenth sits a third of a beat late
    for (int n = 0; n < 60; ++n) {
        hat.id = "hat" + std::to_string(n);
        const int drawn = drawnCurve(1.0, pumpDrawsOf(loop, hat).u4);
        EXPECT_EQ(pumpOf(hat).curve, drawn == 2 ? 1 : drawn) << hat.id;
    }
}

TEST_F(PartPumpTest, KickModeSpacesByTheClosestKicks) {
    world.style.wp5.sidechainMode = "auto";
    EXPECT_EQ(pumpOf(loop.tracks[2]).mode, 0);  // four on the floor: beat triggers
    loop.tracks[0].notes = {Note(0, 100, false, 0.0f), Note(2, 100, false, 0.0f), Note(16, 100, false, 0.0f)};
    world.style.wp5.releaseMin = 0.9;
    world.style.wp5.releaseMax = 0.9;
    for (int n = 0; n < 30; ++n) {
        Track hat = loop.tracks[2];
        hat.id = "hat" + std::to_string(n);
        const PumpSettings s = pumpOf(hat);
        EXPECT_EQ(s.mode, 1);
        // Closest kicks are half a beat apart: the duck lasts at most 0.45 beats.
        EXPECT_FLOAT_EQ(s.release, 0.45f);
        const int drawn = drawnCurve(0.5, pumpDrawsOf(loop, hat).u4);
        if (drawn == kCurveTight) {
            EXPECT_EQ(s.curve, kCurveTight);
        }
    }
    world.style.wp5.sidechainMode = "kick";
    loop.tracks[0].notes = {Note(4, 100, false, 0.0f)};
    EXPECT_FLOAT_EQ(pumpOf(loop.tracks[2]).release, 0.9f);  // one kick: spacing is the loop
    loop.tracks[0].notes.clear();
    EXPECT_FLOAT_EQ(pumpOf(loop.tracks[2]).release, 0.9f);  // no kick: a beat
}

TEST_F(PartPumpTest, DuckLengthFormUnderP27) {
    loop.rules_version = 8;
    struct Case {
        double release;
        float expected;
    } cases[] = {{0.1, 0.17f}, {0.3, 0.3f}, {0.95, 0.7f}, {0.444, 0.44f}};
    for (const Case& c : cases) {
        world.style.wp5.releaseMin = c.release;
        world.style.wp5.releaseMax = c.release;
        const PumpSettings s = pumpOf(loop.tracks[2]);
        EXPECT_EQ(s.shape, 1);
        EXPECT_FLOAT_EQ(s.release, c.expected) << c.release;
        EXPECT_EQ(s.curve, drawnCurve(1.0, pumpDrawsOf(loop, loop.tracks[2]).u4));
    }
    world.style.p27.on = false;
    EXPECT_EQ(pumpOf(loop.tracks[2]).shape, 0);
}

}  // namespace
}  // namespace km
