/*
 * Turns JSON values into plain C++ values, leaving errors to the JSON library. The converters look
 * at a single value; the keyed reads find a member first and then hand it to a converter through
 * the shared readOr template. Nothing is cached apart from one static null value, so the calls
 * need no set order. References and pointers handed out for found members point into the caller's
 * document and last only as long as it stays alive and unchanged.
 */
#include "rules/json_read.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace km {

namespace {

// Both int32 limits fit a double exactly, so comparisons against them lose nothing to rounding.
constexpr double kInt32Min = static_cast<double>(std::numeric_limits<std::int32_t>::min());
constexpr double kInt32Max = static_cast<double>(std::numeric_limits<std::int32_t>::max());

// The library's own error for using a value of this type as an object.
[[noreturn]] void failAsObject(const Json& value, std::string_view key) {
    // An empty value of the same type is enough to raise the matching error. Null must not get
    // here, because operator[] would turn it into an object instead of throwing.
    Json probe(value.type());
    probe[std::string(key)];
    throw std::logic_error("unreachable");  // operator[] above always throws for non-objects
}

// value() on a non-object throws the library's error; this only runs for non-objects.
[[noreturn]] void failValueOnNonObject(const Json& object, std::string_view key) {
    (void)object.value(std::string(key), 0);
    throw std::logic_error("unreachable");
}

}  // namespace

std::int32_t toInt32(const Json& value) {
    switch (value.type()) {
        case Json::value_t::boolean:
            return value.get<bool>() ? 1 : 0;
        case Json::value_t::number_integer: {
            const std::int64_t v = value.get<std::int64_t>();
            if (v < static_cast<std::int64_t>(kInt32Min)) return std::numeric_limits<std::int32_t>::min();
            if (v > static_cast<std::int64_t>(kInt32Max)) return std::numeric_limits<std::int32_t>::max();
            return static_cast<std::int32_t>(v);
        }
        case Json::value_t::number_unsigned: {
            const std::uint64_t v = value.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(kInt32Max)) return std::numeric_limits<std::int32_t>::max();
            return static_cast<std::int32_t>(v);
        }
        // Truncation comes before the range test, so 2147483647.9 becomes 2147483647 and -0.5
        // becomes 0. The negated comparison also catches NaN, which gives the minimum; casting NaN
        // would be undefined behaviour.
        case Json::value_t::number_float: {
            const double v = std::trunc(value.get<double>());
            if (!(v >= kInt32Min)) return std::numeric_limits<std::int32_t>::min();
            if (v > kInt32Max) return std::numeric_limits<std::int32_t>::max();
            return static_cast<std::int32_t>(v);
        }
        default:
            return value.get<std::int32_t>();  // throws the library's type error
    }
}

std::int32_t toZeroBasedStep(const Json& value) {
    const std::int32_t step = toInt32(value);
    // The minimum is returned as it is because subtracting 1 would overflow. Otherwise 1 gives 0,
    // and 0 gives -1.
    return step == std::numeric_limits<std::int32_t>::min() ? step : step - 1;
}

double toNumber(const Json& value) { return value.get<double>(); }

std::string toText(const Json& value) { return value.get<std::string>(); }

bool toBool(const Json& value) { return value.get<bool>(); }

const Json& memberOrNull(const Json& object, std::string_view key) {
    // Static, so the returned reference stays valid after the call.
    static const Json kNull;
    if (object.is_null()) return kNull;
    if (!object.is_object()) failAsObject(object, key);
    const auto it = object.find(key);
    return it == object.end() ? kNull : *it;
}

const Json* findMember(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool hasMember(const Json& object, std::string_view key) { return findMember(object, key) != nullptr; }

namespace {

// The library's value-or-default read: absent gives the fallback, present is converted.
template <typename T, typename Convert>
T readOr(const Json& object, std::string_view key, T fallback, Convert convert) {
    // Null fails here too, unlike in memberOrNull. A member explicitly set to null counts as
    // present, so it goes to the converter and throws rather than giving the fallback.
    if (!object.is_object()) failValueOnNonObject(object, key);
    const Json* member = findMember(object, key);
    return member ? convert(*member) : fallback;
}

}  // namespace

std::int32_t int32Or(const Json& object, std::string_view key, std::int32_t fallback) {
    return readOr(object, key, fallback, toInt32);
}

double numberOr(const Json& object, std::string_view key, double fallback) { return readOr(object, key, fallback, toNumber); }

std::string textOr(const Json& object, std::string_view key, const std::string& fallback) {
    return readOr(object, key, fallback, toText);
}

bool boolOr(const Json& object, std::string_view key, bool fallback) { return readOr(object, key, fallback, toBool); }

}  // namespace km
