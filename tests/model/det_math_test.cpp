#include "model/det_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "det_math_digest.h"
#include "model/rng.h"

namespace km {
namespace {

constexpr std::uint64_t kQuietNaNBits = 0x7FF8000000000000ull;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMinSubnormal = std::numeric_limits<double>::denorm_min();

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }
double fromBits(std::uint64_t b) { return std::bit_cast<double>(b); }

std::string hex(std::uint64_t b) {
    char text[19];
    std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(b));
    return text;
}

// A call and the exact bits it must give.
struct Case {
    const char* what;
    double (*fn)(double);
    double x;
    std::uint64_t expected;
};

void expectBits(const Case& c) {
    EXPECT_EQ(hex(bits(c.fn(c.x))), hex(c.expected)) << c.what << " of " << hex(bits(c.x));
}

TEST(DetMath, LogSpecialValues) {
    const Case cases[] = {
        {"log", detLog, 1.0, 0},                                  // +0
        {"log", detLog, 0.0, bits(-kInf)},
        {"log", detLog, -0.0, bits(-kInf)},
        {"log", detLog, -1.0, kQuietNaNBits},
        {"log", detLog, -kInf, kQuietNaNBits},
        {"log", detLog, -kMinSubnormal, kQuietNaNBits},
        {"log", detLog, fromBits(0xFFF8000000000001ull), kQuietNaNBits},  // negative NaN: the fixed NaN
        {"log", detLog, kInf, bits(kInf)},
        {"log", detLog, kMinSubnormal, 0xC0874385446D71C3ull},  // -744.44...
    };
    for (const Case& c : cases) expectBits(c);
    // A NaN with the sign bit clear comes back as a NaN.
    EXPECT_TRUE(std::isnan(detLog(kNaN)));
}

TEST(DetMath, ExpSpecialValues) {
    const double overflowEdge = fromBits(0x40862E42FEFA39EFull);
    const double underflowEdge = fromBits(0xC0874910D52D3051ull);
    const Case cases[] = {
        {"exp", detExp, 0.0, bits(1.0)},
        {"exp", detExp, -0.0, bits(1.0)},
        {"exp", detExp, 1e-30, bits(1.0)},
        {"exp", detExp, -1e-30, bits(1.0)},
        {"exp", detExp, 710.0, bits(kInf)},
        {"exp", detExp, kInf, bits(kInf)},
        {"exp", detExp, -746.0, 0},  // +0
        {"exp", detExp, -kInf, 0},
        {"exp", detExp, overflowEdge, 0x7FEFFFFFFFFFFF2Aull},
        {"exp", detExp, std::nextafter(overflowEdge, kInf), bits(kInf)},
        {"exp", detExp, underflowEdge, 0x0000000000000001ull},
        {"exp", detExp, std::nextafter(underflowEdge, -kInf), 0},
    };
    for (const Case& c : cases) expectBits(c);
    // A NaN comes back as it is, payload and sign included.
    for (std::uint64_t nan : {std::uint64_t{0x7FF8000000000123}, std::uint64_t{0xFFF8000000000000}, kQuietNaNBits})
        EXPECT_EQ(hex(bits(detExp(fromBits(nan)))), hex(nan));
}

// Values of the classic fdlibm routines, which exp and log reproduce bit for bit.
TEST(DetMath, ExpAndLogMatchTheReferenceRoutinesBitForBit) {
    const Case cases[] = {
        {"exp", detExp, 1.0, 0x4005BF0A8B14576Aull},  // one above the double nearest e, as fdlibm gives it
        {"exp", detExp, -1.0, 0x3FD78B56362CEF38ull},
        {"exp", detExp, 0.5, 0x3FFA61298E1E069Cull},
        {"exp", detExp, 0.6, 0x3FFD27660B11A9EFull},  // one ln2 step: |x| between 0.5 and 1.5 ln2
        {"exp", detExp, -0.6, 0x3FE18FDD6B9604E4ull},
        {"exp", detExp, -0.3, 0x3FE7B4C869C37C05ull},
        {"exp", detExp, 2.5, 0x40285D6FD931E0BBull},
        {"exp", detExp, 100.0, 0x48F3494A9B171BF5ull},
        {"exp", detExp, -100.0, 0x36EA8C1F14E2AF5Dull},
        {"exp", detExp, 709.7, 0x7FED75AE7A50EE14ull},
        {"exp", detExp, -708.5, 0x000E6CF6D08897ACull},  // subnormal result
        {"exp", detExp, -709.5, 0x00054E90C99FB878ull},
        {"exp", detExp, -745.1, 0x0000000000000001ull},
        {"exp", detExp, 1e-8, 0x3FF0000002AF31DCull},
        {"exp", detExp, fromBits(0x3FD62E42FEFA39EFull), 0x3FF6A09E667F3BCCull},  // 0.5 ln2: no reduction
        {"log", detLog, 2.0, 0x3FE62E42FEFA39EFull},
        {"log", detLog, 0.5, 0xBFE62E42FEFA39EFull},
        {"log", detLog, 10.0, 0x40026BB1BBB55516ull},
        {"log", detLog, 0.1, 0xC0026BB1BBB55515ull},
        {"log", detLog, 1.5, 0x3FD9F323ECBF984Cull},
        {"log", detLog, 0.7071, 0xBFD62E6B3842A25Eull},
        {"log", detLog, 300000.0, 0x4029391B79F84ABCull},
        {"log", detLog, 1e-300, 0xC085963447F87FB5ull},
        {"log", detLog, 4.9e-320, 0xC086F9E75A613381ull},  // subnormal argument
        {"log", detLog, std::numeric_limits<double>::max(), 0x40862E42FEFA39EFull},
        {"log", detLog, 1.0000001, 0x3E7AD7F2847B6492ull},
        // |f| < 2^-20: the short series, with and without a power of two
        {"log", detLog, fromBits(0x3FF0000000400000ull), 0x3E0FFFFFFFC00000ull},
        {"log", detLog, fromBits(0x3FEFFFFFFF800000ull), 0xBE10000000200000ull},
        {"log", detLog, 1.0 + 0x1p-40, 0x3D6FFFFFFFFFF000ull},
        {"log", detLog, 2.0 + 0x1p-39, 0x3FE62E42FEFA59EFull},
    };
    for (const Case& c : cases) expectBits(c);
}

TEST(DetMath, SinCosSpecialValues) {
    const Case cases[] = {
        {"sin", detSin, 0.0, 0},
        {"sin", detSin, -0.0, bits(-0.0)},
        {"cos", detCos, 0.0, bits(1.0)},
        {"cos", detCos, -0.0, bits(1.0)},
        {"sin", detSin, 1e-9, bits(1e-9)},
        {"sin", detSin, -1e-9, bits(-1e-9)},
        {"cos", detCos, 1e-9, bits(1.0)},
        {"sin", detSin, kInf, kQuietNaNBits},
        {"sin", detSin, -kInf, kQuietNaNBits},
        {"sin", detSin, kNaN, kQuietNaNBits},
        {"sin", detSin, fromBits(0xFFF0000000000001ull), kQuietNaNBits},
        {"cos", detCos, kNaN, kQuietNaNBits},
        {"cos", detCos, kInf, kQuietNaNBits},
        {"cos", detCos, -kInf, kQuietNaNBits},
    };
    for (const Case& c : cases) expectBits(c);
}

// Values of the classic routines; sine and cosine agree with them wherever the kernel or the
// medium-size reduction decides the result.
TEST(DetMath, SinCosMatchTheReferenceRoutines) {
    const Case cases[] = {
        {"sin", detSin, 1.0, 0x3FEAED548F090CEEull},
        {"cos", detCos, 1.0, 0x3FE14A280FB5068Cull},
        {"sin", detSin, -1.0, 0xBFEAED548F090CEEull},
        {"cos", detCos, -1.0, 0x3FE14A280FB5068Cull},
        {"cos", detCos, 0.2, 0x3FEF5CB49577627Aull},   // |x| < 0.3
        {"cos", detCos, 0.5, 0x3FEC1528065B7D50ull},   // qx from |x|/4
        {"cos", detCos, 0.78, 0x3FE6BFCDBF817BFAull},  // qx = 0.28125
        {"sin", detSin, 2.0, 0x3FED18F6EAD1B446ull},
        {"cos", detCos, 2.0, 0xBFDAA22657537205ull},
        {"sin", detSin, 3.0, 0x3FC210386DB6D55Bull},
        {"cos", detCos, 3.0, 0xBFEFAE04BE85E5D2ull},
        {"sin", detSin, -5.0, 0x3FEEAF81F5E09933ull},
        {"cos", detCos, -5.0, 0x3FD22785706B4AD9ull},
        {"sin", detSin, 20.0, 0x3FED36D8F55D3CE0ull},
        {"cos", detCos, 20.0, 0x3FDA1E043964A83Full},
        {"sin", detSin, 100.0, 0xBFE03425B78C4DB8ull},
        {"sin", detSin, -100.0, 0x3FE03425B78C4DB8ull},
        {"cos", detCos, 100.0, 0x3FEB981DBF665FDFull},
        {"sin", detSin, 1e5, 0x3FA24DAA9C527E96ull},
        {"cos", detCos, 1e5, 0xBFEFFAC3841B3DA7ull},
        {"sin", detSin, 823549.0, 0xBFE3BC41EC71C06Dull},
        {"cos", detCos, 823549.0, 0x3FE930880DDDF826ull},
        // Near multiples of pi/2 the later reduction stages recover the cancelled bits.
        {"sin", detSin, fromBits(0x400921FB54442D18ull), 0x3CA1A62633145C07ull},  // the double nearest pi
        {"cos", detCos, fromBits(0x400921FB54442D18ull), 0xBFF0000000000000ull},
        {"cos", detCos, fromBits(0x3FF921FB54442D18ull), 0x3C91A62633145C07ull},  // just below pi/2
        {"sin", detSin, fromBits(0x3FF921FB54442D18ull), 0x3FF0000000000000ull},
        // pi/4 rounded down is still the kernel's; one the next upper word up is reduced with n = 1
        // (the kernel on x itself would give ...58BC).
        {"sin", detSin, fromBits(0x3FE921FB54442D18ull), 0x3FE6A09E667F3BCCull},
        {"cos", detCos, fromBits(0x3FE921FB54442D18ull), 0x3FE6A09E667F3BCDull},
        {"sin", detSin, fromBits(0x3FE921FC00000002ull), 0x3FE6A09EDFEE58BBull},
        {"cos", detCos, fromBits(0x3FE921FC00000002ull), 0x3FE6A09DED101C52ull},
    };
    for (const Case& c : cases) expectBits(c);
}

// Inside pi/4 the sine kernel always takes its form for a reduced argument with a tail, which
// rounds differently from the short form in a few cases.
TEST(DetMath, SinKernelKeepsTheFormWithATail) {
    const Case cases[] = {
        {"sin", detSin, 0.5, 0x3FDEAEE8744B05F0ull},
        {"sin", detSin, fromBits(0x3FDF3673FC91CD9Cull), 0x3FDDFD71B082DFA2ull},  // the short form: ...A3
        {"sin", detSin, fromBits(0xBFE921E5D6AE7722ull), 0xBFE6A08F3444E6F3ull},  // the short form: ...F2
        {"sin", detSin, 1e-5, 0x3EE4F8B588E1E8A2ull},
    };
    for (const Case& c : cases) expectBits(c);
}

// Beyond 2^19 pi/2 the reduction loses accuracy, and once the quadrant count reaches its cap
// (about 3.37e9) the kernels see arguments far outside their range. Results there only repeat.
TEST(DetMath, LargeArgumentsStayBoundedUntilTheQuadrantCap) {
    for (double x : {823550.0, 1e7, 1e9, 3e9, 3.373e9}) {
        EXPECT_LE(std::fabs(detSin(x)), 1.0) << x;
        EXPECT_LE(std::fabs(detCos(x)), 1.0) << x;
    }
}

TEST(DetMath, HugeArgumentsRepeatWithTheFixedNaN) {
    for (double x : {3.3734e9, 1e10, 1e100, 1e155, 1e300, std::numeric_limits<double>::max()}) {
        for (double (*fn)(double) : {detSin, detCos}) {
            const double r = fn(x);
            EXPECT_EQ(bits(r), bits(fn(x))) << x;
            if (std::isnan(r)) {
                EXPECT_EQ(hex(bits(r)), hex(kQuietNaNBits)) << x;
            }
        }
        EXPECT_EQ(bits(detCos(-x)), bits(detCos(x))) << x;
    }
    // The processor's own NaN would carry a sign bit that differs between machines.
    EXPECT_EQ(hex(bits(detCos(1e300))), hex(kQuietNaNBits));
}

TEST(DetMath, PowSpecialCasesInTheirOrder) {
    struct PowCase {
        double a, b;
        std::uint64_t expected;
    };
    const PowCase cases[] = {
        {kNaN, 0.0, bits(1.0)},  // a zero exponent wins over a NaN base
        {kNaN, -0.0, bits(1.0)},
        {-8.0, 0.0, bits(1.0)},
        {2.0, kNaN, kQuietNaNBits},
        {kNaN, 1.0, kQuietNaNBits},
        {1.0, kNaN, kQuietNaNBits},  // the NaN test comes before a == 1
        {-8.0, 1.0, bits(-8.0)},     // exponents 1 and 2 come before the sign test
        {-0.0, 1.0, bits(-0.0)},
        {-3.0, 2.0, bits(9.0)},
        {-kInf, 2.0, bits(kInf)},
        {-8.0, 3.0, kQuietNaNBits},  // no integer exponents for negative bases
        {-8.0, 1.0 / 3.0, kQuietNaNBits},
        {-kInf, 3.0, kQuietNaNBits},
        {0.0, -1.0, bits(kInf)},
        {-0.0, -1.0, bits(kInf)},
        {0.0, 0.5, 0},
        {-0.0, 3.0, 0},  // +0, not -0
        {1.0, 1e300, bits(1.0)},
        {1.0, -kInf, bits(1.0)},
        {kInf, 0.5, bits(kInf)},
        {kInf, -0.5, 0},
        {2.0, kInf, bits(kInf)},
        {0.5, kInf, 0},
        {0.5, -kInf, bits(kInf)},
        {10.0, 2.0, bits(100.0)},
    };
    for (const PowCase& c : cases)
        EXPECT_EQ(hex(bits(detPow(c.a, c.b))), hex(c.expected)) << "pow(" << c.a << ", " << c.b << ")";
}

// --- accuracy against the platform's long double functions --------------------------------------

// Distance of `got` from `ref` in units of the spacing of doubles at `ref`.
long double ulpError(double got, long double ref) {
    if (std::isinf(ref) || std::isinf(got)) return got == ref ? 0.0L : kInf;
    const long double absRef = std::fabs(ref);
    int exponent = std::numeric_limits<double>::min_exponent - 1;  // subnormal spacing below 2^-1022
    if (absRef >= std::numeric_limits<double>::min()) exponent = std::ilogb(absRef);
    const long double ulp = std::ldexp(1.0L, std::max(exponent - 52, -1074));
    return std::fabs(static_cast<long double>(got) - ref) / ulp;
}

// A double with a random sign and mantissa and an exponent in [minExp, maxExp].
double randomScaled(Rng& rng, int minExp, int maxExp) {
    const std::uint64_t r = rng.next();
    const auto exponent = static_cast<std::uint64_t>(minExp + static_cast<int>(rng.index(maxExp - minExp + 1)) + 1023);
    return fromBits((r & 0x800FFFFFFFFFFFFFull) | (exponent << 52));
}

constexpr int kAccuracySamples = 1000000;
constexpr double kAccurateTrigLimit = 823549.6;  // 2^19 pi/2: the medium-size reduction is exact below

struct Worst {
    long double error = 0;
    double x = 0;
    void note(long double e, double at) {
        if (e > error) {
            error = e;
            x = at;
        }
    }
};

TEST(DetMathAccuracy, ExpWithinOneUlp) {
    Rng rng(deriveStreamSeed(1, "det_math:exp"));
    Worst worst;
    for (int i = 0; i < kAccuracySamples; ++i) {
        const double x = i % 2 ? rng.uniform() * 1454.9 - 745.13 : randomScaled(rng, -40, 9);
        if (!(x < 709.78 && x > -745.13)) continue;
        worst.note(ulpError(detExp(x), std::exp(static_cast<long double>(x))), x);
    }
    EXPECT_LE(worst.error, 1.0L) << "at x = " << hex(bits(worst.x));
}

TEST(DetMathAccuracy, LogWithinOneUlp) {
    Rng rng(deriveStreamSeed(1, "det_math:log"));
    Worst worst;
    for (int i = 0; i < kAccuracySamples; ++i) {
        double x;
        switch (i % 3) {
            case 0: x = fromBits(rng.next() & 0x7FEFFFFFFFFFFFFFull); break;  // every finite exponent
            case 1: x = 1.0 + (rng.uniform() - 0.5) * 0.25; break;           // near 1, where k is 0
            default: x = fromBits(rng.next() & 0x000FFFFFFFFFFFFFull); break;  // subnormal
        }
        if (x == 0.0) continue;
        worst.note(ulpError(detLog(x), std::log(static_cast<long double>(x))), x);
    }
    EXPECT_LE(worst.error, 1.0L) << "at x = " << hex(bits(worst.x));
}

TEST(DetMathAccuracy, SinAndCosWithinOneUlpWhereTheReductionIsExact) {
    Rng rng(deriveStreamSeed(1, "det_math:trig"));
    Worst sinWorst, cosWorst;
    for (int i = 0; i < kAccuracySamples; ++i) {
        const double x = i % 2 ? (rng.uniform() * 2.0 - 1.0) * 10.0 : randomScaled(rng, -30, 19);
        if (!(std::fabs(x) < kAccurateTrigLimit)) continue;
        const long double lx = x;
        sinWorst.note(ulpError(detSin(x), std::sin(lx)), x);
        cosWorst.note(ulpError(detCos(x), std::cos(lx)), x);
    }
    EXPECT_LE(sinWorst.error, 1.0L) << "sin at x = " << hex(bits(sinWorst.x));
    EXPECT_LE(cosWorst.error, 1.0L) << "cos at x = " << hex(bits(cosWorst.x));
}

TEST(DetMathAccuracy, SinAndCosAreOddAndEven) {
    Rng rng(deriveStreamSeed(1, "det_math:symmetry"));
    for (int i = 0; i < 100000; ++i) {
        const double x = randomScaled(rng, -30, 30);
        ASSERT_EQ(bits(detSin(-x)), bits(-detSin(x))) << hex(bits(x));
        ASSERT_EQ(bits(detCos(-x)), bits(detCos(x))) << hex(bits(x));
    }
}

// exp(log(a) * b) carries the rounding of log(a) and of the product into the result: a relative
// error of up to 1.5 units of 2^-53 in y = log(a) * b becomes up to 3 |y| units in the result.
TEST(DetMathAccuracy, PowErrorStaysWithinTheProductsRounding) {
    Rng rng(deriveStreamSeed(1, "det_math:pow"));
    Worst worst;
    for (int i = 0; i < kAccuracySamples; ++i) {
        const double a = rng.uniform() * 50.0;
        const double b = rng.uniform() * 40.0 - 20.0;
        const long double y = std::log(static_cast<long double>(a)) * b;
        if (!(std::fabs(y) < 700.0L) || a == 0.0) continue;
        const long double allowed = 1.0L + 3.0L * std::fabs(y);
        worst.note(ulpError(detPow(a, b), std::exp(y)) / allowed, a);
    }
    EXPECT_LE(worst.error, 1.0L) << "at a = " << worst.x;
}

TEST(DetMathAccuracy, PowTenIsExactAtZeroOneAndTwoAndCloseElsewhere) {
    EXPECT_EQ(detPow10(0.0), 1.0);
    EXPECT_EQ(detPow10(1.0), 10.0);
    EXPECT_EQ(detPow10(2.0), 100.0);
    EXPECT_EQ(detPow10(-0.15), detExp(-0.15 * 2.302585092994046));  // -3 dB as a gain
    for (double x : {-3.0, -0.3, -0.05, 0.5, 1.5, 3.0})
        EXPECT_NEAR(detPow10(x), std::pow(10.0, x), 1e-12 * std::pow(10.0, x)) << x;
}

// --- the same bits at every optimisation level ---------------------------------------------------

test::DetMathFunctions libraryFunctions() { return {detExp, detLog, detSin, detCos, detPow}; }

TEST(DetMathBuilds, UnoptimisedCopyGivesTheSameBits) {
    EXPECT_EQ(hex(test::detMathDigest(libraryFunctions())), hex(test::detMathDigestUnoptimised()));
}

// Pins the results: a change of a constant or of the order of an expression shows up here.
TEST(DetMathBuilds, DigestIsPinned) {
    EXPECT_EQ(hex(test::detMathDigest(libraryFunctions())), hex(0xC0EDE0D13693C99Bull));
}

}  // namespace
}  // namespace km
