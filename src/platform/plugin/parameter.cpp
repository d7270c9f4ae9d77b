/*
 * Holds one value in an atomic, kept within the range and steps of its spec, and maps between
 * plain and 0..1 values. The mapping does not snap to steps; set() does that when it stores.
 */
#include "platform/plugin/parameter.h"

#include <algorithm>
#include <cmath>

namespace platform {

Parameter::Parameter(ParamSpec spec) : spec_(std::move(spec)), value_(0.0)
{
    // Written as a negation so that a NaN bound is caught as well.
    if (!(spec_.max >= spec_.min))
        spec_.max = spec_.min;
    value_.store(constrain(spec_.defaultValue), std::memory_order_relaxed);
}

double Parameter::constrain(double value) const
{
    if (std::isnan(value))
        return value;
    double v = std::clamp(value, spec_.min, spec_.max);
    if (spec_.stepped && spec_.step > 0.0) {
        v = spec_.min + std::round((v - spec_.min) / spec_.step) * spec_.step;
        // Rounding can pass the top: from 0 to 1 in steps of 0.6, 1 rounds to two steps, 1.2, and
        // is brought back to 1.
        v = std::clamp(v, spec_.min, spec_.max);
    }
    return v;
}

void Parameter::set(double value)
{
    if (std::isnan(value))
        return;
    value_.store(constrain(value), std::memory_order_relaxed);
}

double Parameter::toNormalized(double value) const
{
    const double range = spec_.max - spec_.min;
    if (!(range > 0.0))
        return 0.0;
    return std::clamp((value - spec_.min) / range, 0.0, 1.0);
}

double Parameter::fromNormalized(double normalized) const
{
    if (std::isnan(normalized))
        return normalized;
    return spec_.min + std::clamp(normalized, 0.0, 1.0) * (spec_.max - spec_.min);
}

}  // namespace platform
