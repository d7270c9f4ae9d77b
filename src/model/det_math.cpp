#include "model/det_math.h"

#include <bit>
#include <cstdint>
#include <limits>

// The classic freely distributable routines (fdlibm 5.3: exp, log, the sine and cosine kernels
// and the medium-size reduction by pi/2), written against the two 32-bit halves of a double.
// Every expression keeps its order and grouping: regrouping changes the rounding.

namespace km {
namespace {

using Word = std::uint32_t;

constexpr Word hiWord(double x) { return static_cast<Word>(std::bit_cast<std::uint64_t>(x) >> 32); }
constexpr Word loWord(double x) { return static_cast<Word>(std::bit_cast<std::uint64_t>(x)); }
constexpr Word absHiWord(double x) { return hiWord(x) & 0x7FFFFFFFu; }
constexpr double fromWords(Word hi, Word lo) {
    return std::bit_cast<double>((static_cast<std::uint64_t>(hi) << 32) | lo);
}
constexpr double withHiWord(double x, Word hi) { return fromWords(hi, loWord(x)); }
constexpr int biasedExponent(double x) { return static_cast<int>((hiWord(x) >> 20) & 0x7FFu); }

constexpr double kQuietNaN = std::bit_cast<double>(0x7FF8000000000000ull);
constexpr double kInfinity = std::numeric_limits<double>::infinity();

constexpr double kLn2Hi = fromWords(0x3FE62E42, 0xFEE00000);  // 6.93147180369123816490e-01
constexpr double kLn2Lo = fromWords(0x3DEA39EF, 0x35793C76);  // 1.90821492927058770002e-10

// exp
constexpr double kExpOverflow = fromWords(0x40862E42, 0xFEFA39EF);   // 7.09782712893383973096e+02
constexpr double kExpUnderflow = fromWords(0xC0874910, 0xD52D3051);  // -7.45133219101941108420e+02
constexpr double kInvLn2 = fromWords(0x3FF71547, 0x652B82FE);        // 1.44269504088896338700e+00
constexpr double kTwoM1000 = fromWords(0x01700000, 0x00000000);      // 2^-1000
constexpr double kP1 = fromWords(0x3FC55555, 0x5555553E);  //  1.66666666666666019037e-01
constexpr double kP2 = fromWords(0xBF66C16C, 0x16BEBD93);  // -2.77777777770155933842e-03
constexpr double kP3 = fromWords(0x3F11566A, 0xAF25DE2C);  //  6.61375632143793436117e-05
constexpr double kP4 = fromWords(0xBEBBBD41, 0xC5D26BF1);  // -1.65339022054652515390e-06
constexpr double kP5 = fromWords(0x3E663769, 0x72BEA4D0);  //  4.13813679705723846039e-08

// log
constexpr double kTwo54 = fromWords(0x43500000, 0x00000000);  // 2^54
constexpr double kOneThird = 0.33333333333333333;
constexpr double kLg1 = fromWords(0x3FE55555, 0x55555593);  // 6.666666666666735130e-01
constexpr double kLg2 = fromWords(0x3FD99999, 0x9997FA04);  // 3.999999999940941908e-01
constexpr double kLg3 = fromWords(0x3FD24924, 0x94229359);  // 2.857142874366239149e-01
constexpr double kLg4 = fromWords(0x3FCC71C5, 0x1D8E78AF);  // 2.222219843214978396e-01
constexpr double kLg5 = fromWords(0x3FC74664, 0x96CB03DE);  // 1.818357216161805012e-01
constexpr double kLg6 = fromWords(0x3FC39A09, 0xD078C69F);  // 1.531383769920937332e-01
constexpr double kLg7 = fromWords(0x3FC2F112, 0xDF3E5244);  // 1.479819860511658591e-01

// sine and cosine kernels on [-pi/4, pi/4]
constexpr double kS1 = fromWords(0xBFC55555, 0x55555549);  // -1.66666666666666324348e-01
constexpr double kS2 = fromWords(0x3F811111, 0x1110F8A6);  //  8.33333333332248946124e-03
constexpr double kS3 = fromWords(0xBF2A01A0, 0x19C161D5);  // -1.98412698298579493134e-04
constexpr double kS4 = fromWords(0x3EC71DE3, 0x57B1FE7D);  //  2.75573137070700676789e-06
constexpr double kS5 = fromWords(0xBE5AE5E6, 0x8A2B9CEB);  // -2.50507602534068634195e-08
constexpr double kS6 = fromWords(0x3DE5D93A, 0x5ACFD57C);  //  1.58969099521155010221e-10
constexpr double kC1 = fromWords(0x3FA55555, 0x5555554C);  //  4.16666666666666019037e-02
constexpr double kC2 = fromWords(0xBF56C16C, 0x16C15177);  // -1.38888888888741095749e-03
constexpr double kC3 = fromWords(0x3EFA01A0, 0x19CB1590);  //  2.48015872894767294178e-05
constexpr double kC4 = fromWords(0xBE927E4F, 0x809C52AD);  // -2.75573143513906633035e-07
constexpr double kC5 = fromWords(0x3E21EE9E, 0xBDB4B1C4);  //  2.08757232129817482790e-09
constexpr double kC6 = fromWords(0xBDA8FAE9, 0xBE8838D4);  // -1.13596475577881948265e-11

// pi/2 in three pieces of 33 bits, each with the tail that follows it
constexpr double kInvPio2 = fromWords(0x3FE45F30, 0x6DC9C883);  // 6.36619772367581382433e-01
constexpr double kPio2_1 = fromWords(0x3FF921FB, 0x54400000);   // 1.57079632673412561417e+00
constexpr double kPio2_1t = fromWords(0x3DD0B461, 0x1A626331);  // 6.07710050650619224932e-11
constexpr double kPio2_2 = fromWords(0x3DD0B461, 0x1A600000);   // 6.07710050630396597660e-11
constexpr double kPio2_2t = fromWords(0x3BA3198A, 0x2E037073);  // 2.02226624879595063154e-21
constexpr double kPio2_3 = fromWords(0x3BA3198A, 0x2E000000);   // 2.02226624871116645580e-21
constexpr double kPio2_3t = fromWords(0x397B839A, 0x252049C1);  // 8.47842766036889956997e-32
// Quadrant counts stop here; beyond it results stay repeatable but lose accuracy.
constexpr double kMaxQuadrants = 2147483647.0;

// At or above this upper word |x| is infinite or a NaN.
constexpr Word kNonFiniteHi = 0x7FF00000;
// Below this upper word |x| <= pi/4 and sine and cosine need no reduction.
constexpr Word kQuarterPiHi = 0x3FE921FC;

// Below this upper word |x| < 2^-27 and the kernels return their leading term.
constexpr Word kKernelTinyHi = 0x3E400000;

// sin(x + y) for |x + y| <= pi/4, y the tail of a reduced argument (0 when there is none).
double kernelSin(double x, double y) {
    if (absHiWord(x) < kKernelTinyHi) return x;
    const double z = x * x;
    const double v = z * x;
    const double r = kS2 + z * (kS3 + z * (kS4 + z * (kS5 + z * kS6)));
    return x - ((z * (0.5 * y - v * r) - y) - v * kS1);
}

// cos(x + y) for |x + y| <= pi/4.
double kernelCos(double x, double y) {
    const Word ix = absHiWord(x);
    if (ix < kKernelTinyHi) return 1.0;
    const double z = x * x;
    const double r = z * (kC1 + z * (kC2 + z * (kC3 + z * (kC4 + z * (kC5 + z * kC6)))));
    if (ix < 0x3FD33333) return 1.0 - (0.5 * z - (z * r - x * y));  // |x| < 0.3
    // qx = |x|/4 cut to its upper word, or 0.28125 above 0.78125: keeps 1 - qx exact.
    const double qx = ix > 0x3FE90000 ? 0.28125 : fromWords(ix - 0x00200000, 0);
    const double hz = 0.5 * z - qx;
    const double a = 1.0 - qx;
    return a - (hz - (z * r - x * y));
}

// x = n * pi/2 + (y0 + y1), |y0 + y1| <= pi/4 (as long as n did not hit its limit).
struct QuarterTurns {
    double y0;
    double y1;
    int n;
};

QuarterTurns reduceByHalfPi(double x) {
    const double ax = std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) & 0x7FFFFFFFFFFFFFFFull);
    const double u = ax * kInvPio2 + 0.5;
    const double fn = u < kMaxQuadrants ? static_cast<double>(static_cast<int>(u)) : kMaxQuadrants;
    int n = static_cast<int>(fn);

    double r = ax - fn * kPio2_1;
    double w = fn * kPio2_1t;
    double y0 = r - w;
    // Each further stage runs only when cancellation ate the bits the previous one was good for.
    const int j = static_cast<int>(absHiWord(x) >> 20);
    if (j - biasedExponent(y0) > 16) {
        double t = r;
        w = fn * kPio2_2;
        r = t - w;
        w = fn * kPio2_2t - ((t - r) - w);
        y0 = r - w;
        if (j - biasedExponent(y0) >= 50) {
            t = r;
            w = fn * kPio2_3;
            r = t - w;
            w = fn * kPio2_3t - ((t - r) - w);
            y0 = r - w;
        }
    }
    double y1 = (r - y0) - w;
    if (x < 0.0) {
        y0 = -y0;
        y1 = -y1;
        n = -n;
    }
    return {y0, y1, n};
}

// sin(q pi/2 + (y0 + y1)) for the quadrant q taken modulo 4.
double sinInQuadrant(int quadrant, double y0, double y1) {
    double r = 0.0;
    switch (quadrant & 3) {
        case 0: r = kernelSin(y0, y1); break;
        case 1: r = kernelCos(y0, y1); break;
        case 2: r = -kernelSin(y0, y1); break;
        default: r = -kernelCos(y0, y1); break;
    }
    // Past the capped quadrant count the kernels can see arguments far outside their range and
    // make a NaN whose sign bit the processor chooses; give the fixed one on every machine.
    return r == r ? r : kQuietNaN;
}


}  // namespace

double detExp(double x) {
    if (x != x) return x;
    const Word hx = absHiWord(x);
    const bool negative = (hiWord(x) >> 31) != 0;

    if (hx >= 0x40862E42) {  // |x| >= 709.78...
        if (hx >= kNonFiniteHi) return negative ? 0.0 : x;
        if (x > kExpOverflow) return kInfinity;
        if (x < kExpUnderflow) return 0.0;
    }

    // x = k ln2 + (hi - lo), |hi - lo| <= 0.5 ln2
    double hi = 0.0;
    double lo = 0.0;
    int k = 0;
    if (hx > 0x3FD62E42) {      // |x| > 0.5 ln2
        if (hx < 0x3FF0A2B2) {  // |x| < 1.5 ln2
            hi = negative ? x + kLn2Hi : x - kLn2Hi;
            lo = negative ? -kLn2Lo : kLn2Lo;
            k = negative ? -1 : 1;
        } else {
            k = static_cast<int>(kInvLn2 * x + (negative ? -0.5 : 0.5));
            const double t = k;
            hi = x - t * kLn2Hi;  // exact: t * ln2_hi needs few bits
            lo = t * kLn2Lo;
        }
        x = hi - lo;
    } else if (hx < 0x3E300000) {  // |x| < 2^-28
        return 1.0 + x;
    }

    const double t = x * x;
    const double c = x - t * (kP1 + t * (kP2 + t * (kP3 + t * (kP4 + t * kP5))));
    if (k == 0) return 1.0 - ((x * c) / (c - 2.0) - x);
    const double y = 1.0 - ((lo - (x * c) / (2.0 - c)) - hi);
    // Scale by 2^k in the exponent field; unsigned arithmetic wraps like the two's complement sum.
    if (k >= -1021) return withHiWord(y, hiWord(y) + (static_cast<Word>(k) << 20));
    return withHiWord(y, hiWord(y) + (static_cast<Word>(k + 1000) << 20)) * kTwoM1000;
}

double detLog(double x) {
    auto hx = static_cast<std::int32_t>(hiWord(x));
    const Word lx = loWord(x);

    int k = -1023;
    if (hx < 0x00100000) {  // below 2^-1022, zero, negative or a NaN with the sign bit set
        if ((static_cast<Word>(hx & 0x7FFFFFFF) | lx) == 0) return -kInfinity;
        if (hx < 0) return kQuietNaN;
        k -= 54;  // subnormal: scale into the normal range
        x *= kTwo54;
        hx = static_cast<std::int32_t>(hiWord(x));
    }
    if (hx >= static_cast<std::int32_t>(kNonFiniteHi)) return x + x;

    k += hx >> 20;
    const std::int32_t h = hx & 0x000FFFFF;
    const std::int32_t i = (h + 0x95F64) & 0x100000;
    x = withHiWord(x, static_cast<Word>(h | (i ^ 0x3FF00000)));  // x or x/2 into [sqrt(2)/2, sqrt(2))
    k += i >> 20;
    const double f = x - 1.0;
    const double dk = k;

    if (((h + 2) & 0x000FFFFF) < 3) {  // |f| < 2^-20
        if (f == 0.0) return k == 0 ? 0.0 : dk * kLn2Hi + dk * kLn2Lo;
        const double r = f * f * (0.5 - kOneThird * f);
        if (k == 0) return f - r;
        return dk * kLn2Hi - ((r - dk * kLn2Lo) - f);
    }

    const double s = f / (2.0 + f);
    const double z = s * s;
    const double w = z * z;
    const double t1 = w * (kLg2 + w * (kLg4 + w * kLg6));
    const double t2 = z * (kLg1 + w * (kLg3 + w * (kLg5 + w * kLg7)));
    const double r = t2 + t1;
    if (((h - 0x6147A) | (0x6B851 - h)) > 0) {
        const double hfsq = 0.5 * f * f;
        if (k == 0) return f - (hfsq - s * (hfsq + r));
        return dk * kLn2Hi - ((hfsq - (s * (hfsq + r) + dk * kLn2Lo)) - f);
    }
    if (k == 0) return f - s * (f - r);
    return dk * kLn2Hi - ((s * (f - r) - dk * kLn2Lo) - f);
}

double detSin(double x) {
    const Word ix = absHiWord(x);
    if (ix >= kNonFiniteHi) return kQuietNaN;
    if (ix < kQuarterPiHi) return kernelSin(x, 0.0);
    const QuarterTurns q = reduceByHalfPi(x);
    return sinInQuadrant(q.n & 3, q.y0, q.y1);
}

double detCos(double x) {
    const Word ix = absHiWord(x);
    if (ix >= kNonFiniteHi) return kQuietNaN;
    if (ix < kQuarterPiHi) return kernelCos(x, 0.0);
    const QuarterTurns q = reduceByHalfPi(x);
    return sinInQuadrant((q.n & 3) + 1, q.y0, q.y1);  // cos x = sin(x + pi/2)
}

double detPow(double a, double b) {
    // The order of these cases decides the special values; keep it.
    if (b == 0.0) return 1.0;
    if (a != a || b != b) return kQuietNaN;
    if (b == 1.0) return a;
    if (b == 2.0) return a * a;
    if (a < 0.0) return kQuietNaN;
    if (a == 0.0) return b > 0.0 ? 0.0 : kInfinity;
    if (a == 1.0) return 1.0;
    return detExp(detLog(a) * b);
}

double detPow10(double x) {
    constexpr double kLn10 = 2.302585092994046;  // the double nearest to ln 10
    if (x == 0.0) return 1.0;
    if (x == 1.0) return 10.0;
    if (x == 2.0) return 100.0;
    return detExp(x * kLn10);
}

}  // namespace km
