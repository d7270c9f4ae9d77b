/*
 * Splits x into a power of two and a remainder near 1, takes detLog of the remainder and adds the
 * exponent's share in base 10. Special values return before the bits are taken apart.
 */
#include "model/det_log10.h"

#include <bit>
#include <cstdint>
#include <limits>

#include "model/det_math.h"

namespace km {

namespace {

constexpr double kLog10Two54 = 18014398509481984.0;  // 2^54
constexpr double kLog10Of2Hi = 0.30102999566361177;
constexpr double kLog10Of2Lo = 3.694239077158931e-13;
constexpr double kInvLn10 = 0.4342944819032518;
constexpr std::uint64_t kExponentMask = 0x7FF0000000000000ull;
constexpr int kExponentBias = 1023;

}  // namespace

double detLog10(double x) {
    if (x != x || x == std::numeric_limits<double>::infinity()) return x + x;
    // Also catches -0.0, which compares equal to 0.
    if (x == 0.0) return -std::numeric_limits<double>::infinity();
    if (x < 0.0) return std::numeric_limits<double>::quiet_NaN();

    int k = 0;
    if (x < std::numeric_limits<double>::min()) {  // subnormal: scale into the normal range first
        x *= kLog10Two54;
        // Takes back the 2^54 scaling.
        k -= 54;
    }
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    k += static_cast<int>((bits & kExponentMask) >> 52) - kExponentBias;
    // Below 1 the remainder lies in [0.5, 1) instead of [1, 2). For 0.75, k = -1 and i = 1 give m
    // = 0.75 and y = 0, so no large terms cancel.
    const int i = k < 0 ? 1 : 0;
    const std::uint64_t exponent = static_cast<std::uint64_t>(kExponentBias - i) << 52;
    const double m = std::bit_cast<double>((bits & ~kExponentMask) | exponent);
    const double y = static_cast<double>(k + i);
    // The large term is added last; regrouping would change the rounding.
    return (y * kLog10Of2Lo + kInvLn10 * detLog(m)) + y * kLog10Of2Hi;
}

}  // namespace km
