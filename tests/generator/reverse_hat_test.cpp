// The pieces of a forward/reverse hat pair that the editing commands call on their own: the
// audible length of the forward hat and the reset of a reverse hat's PUMP setting.
#include "generator/reverse_hat.h"

#include <gtest/gtest.h>

#include "model/pump_shape.h"
#include "support/pack_world.h"

namespace km {
namespace {

TEST(ForwardLengthMs, DecayCountsWithinFiveToHundredPercent) {
    kmtest::PackWorld world;
    world.addSound("hat_a", "Hat_Closed_Basic", 40.0);
    const std::pair<float, double> cases[] = {
        {100.0f, 40.0}, {50.0f, 20.0}, {150.0f, 40.0}, {2.0f, 2.0}, {0.0f, 2.0}, {-30.0f, 2.0},
    };
    Track hat;
    hat.sample = "hat_a";
    for (const auto& [decay, expected] : cases) {
        hat.decay_pct = decay;
        EXPECT_DOUBLE_EQ(forwardLengthMs(world.ctx(), hat), expected) << decay;
    }
    hat.sample = "not_in_the_catalog";
    EXPECT_DOUBLE_EQ(forwardLengthMs(world.ctx(), hat), 0.0);
}

// A reverse hat whose partner is missing or no closed hat ducks smoothly for a third of a beat
// and does not pair; the amount comes from the p27 range, its ends rounded half away from zero.
TEST(FrPairAmount, PartnerDecidesThePairingAndTheRangeTheAmount) {
    kmtest::PackWorld world;
    world.addSound("hat_a", "Hat_Closed_Basic", 40.0);
    world.rules.p27.frAmountMin = 49.5;
    world.rules.p27.frAmountMax = 49.5;
    Loop loop = kmtest::packLoop(world);

    struct Case {
        const char* parent;
        float forwardMs;
        bool paired;
    };
    const Case cases[] = {
        {"", 40.0f, false},
        {"gone", 40.0f, false},
        {"clap", 40.0f, false},
        {"closed_hat", 0.0f, false},
        {"closed_hat", 40.0f, true},
    };
    for (const Case& c : cases) {
        Track reverse;
        reverse.id = "reverse_hat";
        reverse.role = RoleReverseHat;
        reverse.parent = c.parent;
        reverse.rev_fwd_ms = c.forwardMs;
        const PumpSettings s = frPairAmount(world.ctx(), loop, reverse);
        SCOPED_TRACE(std::string(c.parent) + " " + std::to_string(c.forwardMs));
        EXPECT_TRUE(s.on);
        EXPECT_EQ(s.shape, 1);
        EXPECT_FLOAT_EQ(s.amount, 50.0f);
        EXPECT_EQ(s.pair, c.paired);
        EXPECT_FALSE(s.lock || s.user);
        // The style has no "closed_hat" sidechain entry: the fallback duck, paired or not.
        EXPECT_EQ(s.curve, kCurveSmooth);
        EXPECT_FLOAT_EQ(s.release, 1.0f / 3.0f);
    }

    // A range given the wrong way round answers its lower end.
    world.rules.p27.frAmountMin = 70.0;
    world.rules.p27.frAmountMax = 60.0;
    Track reverse;
    reverse.role = RoleReverseHat;
    reverse.parent = "closed_hat";
    EXPECT_FLOAT_EQ(frPairAmount(world.ctx(), loop, reverse).amount, 70.0f);
}

}  // namespace
}  // namespace km
