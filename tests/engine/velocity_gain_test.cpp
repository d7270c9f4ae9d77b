// The gain of a hit's velocity: (velocity / 127) to the power 1.5.
#include "engine/velocity_gain.h"

#include <gtest/gtest.h>

namespace {

TEST(VelocityGain, ThreeHalvesPowerOfTheVelocitysShare) {
    struct Row {
        int velocity;
        float gain;
    };
    for (const Row row : {Row{127, 1.0f}, Row{100, 0.698706f}, Row{64, 0.357737f}, Row{1, 0.000698706f}, Row{0, 0.0f}})
        EXPECT_NEAR(km::velocityGain(row.velocity), row.gain, 1e-6f) << row.velocity;
}

}  // namespace
