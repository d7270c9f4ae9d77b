/*
 * Checks detLog10 against known results, special inputs, the subnormal range and the standard
 * library's logarithm.
 */
#include "model/det_log10.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

TEST(DetLog10, PowersOfTenAndSpecialValues) {
    EXPECT_EQ(km::detLog10(1.0), 0.0);
    EXPECT_NEAR(km::detLog10(10.0), 1.0, 1e-15);
    EXPECT_NEAR(km::detLog10(1000.0), 3.0, 1e-15);
    EXPECT_NEAR(km::detLog10(0.0001), -4.0, 1e-15);
    EXPECT_NEAR(km::detLog10(2.0), 0.30102999566398120, 1e-16);
    EXPECT_NEAR(km::detLog10(0.5), -0.30102999566398120, 1e-16);
    EXPECT_EQ(km::detLog10(0.0), -std::numeric_limits<double>::infinity());
    // Negative zero counts as zero, not as a negative number, which would give NaN.
    EXPECT_EQ(km::detLog10(-0.0), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(km::detLog10(-1.0)));
    EXPECT_TRUE(std::isnan(km::detLog10(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(km::detLog10(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
}

TEST(DetLog10, SubnormalInputsAreScaledFirst) {
    const double tiny = std::numeric_limits<double>::denorm_min();  // 2^-1074
    // log10(2^-1074) is -1074 * log10(2), about -323.3.
    EXPECT_NEAR(km::detLog10(tiny), -1074 * 0.30102999566398120, 1e-12);
    EXPECT_NEAR(km::detLog10(1e-310), -310.0, 1e-12);
}

TEST(DetLog10, StaysCloseToTheLibraryLogarithm) {
    // The allowed error grows with the result; the fixed 1e-16 keeps it above zero near x = 1,
    // where the logarithm vanishes.
    for (double x = 1e-6; x < 1e6; x *= 1.37) EXPECT_NEAR(km::detLog10(x), std::log10(x), 4e-16 * std::fabs(std::log10(x)) + 1e-16) << x;
}

}  // namespace
