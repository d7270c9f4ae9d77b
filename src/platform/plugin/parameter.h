// One parameter of a plug-in: its declaration and its current value. The value is read and
// written from the user-interface thread and the audio thread (host automation), so it is an
// atomic; the declaration never changes after construction.
#pragma once

#include <atomic>

#include "platform/plugin/plugin_config.h"

namespace platform {

class Parameter {
public:
    explicit Parameter(ParamSpec spec);

    const ParamSpec& spec() const { return spec_; }
    const std::string& name() const { return spec_.name; }

    double value() const { return value_.load(std::memory_order_relaxed); }
    bool boolValue() const { return value() >= 0.5; }
    // Clamped into the range; rounded to the step only when the parameter is stepped. A value
    // that is not a number leaves the parameter as it was.
    void set(double value);
    void setToDefault() { set(spec_.defaultValue); }

    // The value's place in the range, 0..1.
    double normalized() const { return toNormalized(value()); }
    void setNormalized(double normalized) { set(fromNormalized(normalized)); }
    double toNormalized(double value) const;
    double fromNormalized(double normalized) const;  // NaN stays NaN (and sets nothing)

    // The value as it is set: clamped, and rounded when stepped (the input when not a number).
    double constrain(double value) const;

private:
    ParamSpec spec_;
    std::atomic<double> value_;
};

}  // namespace platform
