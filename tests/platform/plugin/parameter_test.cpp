/*
 * Checks how a parameter turns what it is given into the value it holds. Each test builds a
 * Parameter from a ParamSpec, writes through set or setNormalized, and reads back through value or
 * normalized. The tests share no state.
 */
#include "platform/plugin/parameter.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using platform::Parameter;
using platform::ParamSpec;

TEST(Parameter, SetClampsIntoTheRangeAndRoundsOnlyStepped)
{
    const Parameter volume(ParamSpec::makeDouble("Volume", 0.0, -60.0, 6.0, 0.1, "dB"));
    const Parameter stepped(ParamSpec::makeDouble("Steps", 0.0, 0.0, 100.0, 1.0, "%", true));
    const Parameter output(ParamSpec::makeBool("Output", true, "", "Off", "On"));
    struct Row {
        const Parameter& param;
        double in;
        double out;
    };
    const Row rows[] = {
        {volume, 3.14159, 3.14159},  // not stepped: kept as it is
        {volume, -80.0, -60.0},
        {volume, 7.0, 6.0},
        {stepped, 37.6, 38.0},
        {stepped, 37.4, 37.0},
        {stepped, 150.0, 100.0},
        {output, 0.4, 0.0},
        {output, 0.6, 1.0},
        {output, -3.0, 0.0},
    };
    for (const Row& row : rows) {
        // A fresh parameter for each row, since the table's are const and rows share them.
        Parameter p = Parameter(row.param.spec());
        p.set(row.in);
        EXPECT_DOUBLE_EQ(p.value(), row.out) << p.name() << " set to " << row.in;
    }
}

TEST(Parameter, DefaultsAreConstrainedAndNotANumberChangesNothing)
{
    Parameter p(ParamSpec::makeDouble("ORLO", 250.0, 0.0, 100.0, 1.0, "%"));
    EXPECT_DOUBLE_EQ(p.value(), 100.0);
    // 25 is neither an end of the range nor the constrained default, so a NaN that clamped or
    // reset the value would show.
    p.set(25.0);
    p.set(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(p.value(), 25.0);
    p.setNormalized(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(p.value(), 25.0);
}

TEST(Parameter, NormalizedValueIsThePlaceInTheRange)
{
    Parameter orlo(ParamSpec::makeDouble("ORLO", 0.0, 0.0, 100.0, 1.0, "%"));
    orlo.set(25.0);
    EXPECT_DOUBLE_EQ(orlo.normalized(), 0.25);
    Parameter volume(ParamSpec::makeDouble("Volume", 0.0, -60.0, 6.0, 0.1, "dB"));
    // 0 dB lies 60 above the bottom of a range 66 wide.
    EXPECT_DOUBLE_EQ(volume.normalized(), 60.0 / 66.0);
    volume.setNormalized(1.5);
    EXPECT_DOUBLE_EQ(volume.value(), 6.0);
    volume.setNormalized(0.5);
    // -60 + 0.5 * 66 = -27.
    EXPECT_DOUBLE_EQ(volume.value(), -27.0);
    // A range of one value has every value at 0.
    Parameter flat(ParamSpec::makeDouble("Flat", 1.0, 1.0, 1.0, 0.0, ""));
    // The width is 0 here, so a plain division would give 0/0, not a number.
    EXPECT_DOUBLE_EQ(flat.normalized(), 0.0);
}

}  // namespace
