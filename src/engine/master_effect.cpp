#include "engine/master_effect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "engine/processor.h"

namespace km {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kButterworthQFactor = 0.70710678;  // sin(w) x this is alpha at Q = 1/sqrt(2)
constexpr double kMinRate = 8000.0;
constexpr double kMaxRate = 768000.0;
constexpr double kCutoffLimit = 0.499;  // of the rate
constexpr double kOutputLowpassHz = 22000.0;
constexpr double kWidenerSeconds = 0.00023;

constexpr float kShaperKnee = 0.33554618f;
constexpr float kShaperScale = 512.0f;  // table entries per unit of input
constexpr float kSubDrive = 2.7473564f;
constexpr float kSubReturn = 0.39810717f;
constexpr float kDriveLog = 1.3815511f;  // 10^(0.6 a) = exp(a x this)
constexpr float kMidMakeupSlope = 0.96615f;
constexpr float kMidMakeup = 1.4125375f;
constexpr float kHighDrive = 1.9952623f;
constexpr float kHighReturn = 0.63095737f;
constexpr float kLowEnhance = 2.7f;
constexpr float kLimiterCeiling = 0.37016043f;
constexpr float kLimiterExponent = 0.95f;
constexpr float kLimiterMakeup = 1.99494f;
constexpr float kSnapDistance = 1e-5f;
constexpr float kEnvelopeFloor = 1e-20f;

enum class Kind { HighPass, LowPass, AllPass };

Biquad section(Kind kind, double hz, double rate) {
    const double f = std::min(hz, kCutoffLimit * rate);
    const double w = 2.0 * kPi * f / rate;
    const double cw = std::cos(w);
    const double alpha = std::sin(w) * kButterworthQFactor;
    const double a0 = 1.0 + alpha;
    Biquad b;
    b.a1 = -2.0 * cw / a0;
    b.a2 = (1.0 - alpha) / a0;
    switch (kind) {
        case Kind::HighPass:
            b.b0 = b.b2 = (1.0 + cw) / 2.0 / a0;
            b.b1 = -2.0 * b.b0;
            break;
        case Kind::LowPass:
            b.b0 = b.b2 = (1.0 - cw) / 2.0 / a0;
            b.b1 = 2.0 * b.b0;
            break;
        case Kind::AllPass:
            b.b0 = b.a2;
            b.b1 = b.a1;
            b.b2 = 1.0;
            break;
    }
    b.pairCoefficients();
    return b;
}

// A 4th-order Linkwitz-Riley band: the high-pass and low-pass pair twice.
std::array<Biquad, 4> band(double lowHz, double highHz, double rate) {
    const Biquad hp = section(Kind::HighPass, lowHz, rate);
    const Biquad lp = section(Kind::LowPass, highHz, rate);
    return {hp, lp, hp, lp};
}

template <std::size_t N>
std::array<Biquad, N> allpasses(const std::array<double, N>& hz, double rate) {
    std::array<Biquad, N> out;
    for (std::size_t i = 0; i < N; ++i) out[i] = section(Kind::AllPass, hz[i], rate);
    return out;
}

template <std::size_t N>
float chain(std::array<Biquad, N>& sections, int channel, float x) {
    for (Biquad& s : sections) x = s.step(channel, x);
    return x;
}

// Sections in series, both channels at once; a few independent chains are stepped in turn so
// the processor can overlap them. Each channel sees exactly the arithmetic of Biquad::step.
struct ChainJob {
    Biquad* sections;
    std::size_t count;
    const float* in;  // two values, left and right
    float* out;       // may be the same as `in`
};

template <std::size_t N>
ChainJob job(std::array<Biquad, N>& sections, const float* in, float* out) {
    return {sections.data(), N, in, out};
}

#if defined(__SSE2__)
[[gnu::always_inline]] inline __m128d stepPair(Biquad& b, __m128d x) {
    const __m128d tiny = _mm_set1_pd(1e-20);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    const __m128d y = _mm_add_pd(_mm_mul_pd(_mm_load_pd(b.pairs[0]), x), _mm_loadu_pd(b.s1));
    __m128d n1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(_mm_load_pd(b.pairs[1]), x), _mm_mul_pd(_mm_load_pd(b.pairs[3]), y)),
                            _mm_loadu_pd(b.s2));
    __m128d n2 = _mm_sub_pd(_mm_mul_pd(_mm_load_pd(b.pairs[2]), x), _mm_mul_pd(_mm_load_pd(b.pairs[4]), y));
    n1 = _mm_andnot_pd(_mm_cmplt_pd(_mm_and_pd(n1, magnitude), tiny), n1);
    n2 = _mm_andnot_pd(_mm_cmplt_pd(_mm_and_pd(n2, magnitude), tiny), n2);
    _mm_storeu_pd(b.s1, n1);
    _mm_storeu_pd(b.s2, n2);
    return _mm_cvtps_pd(_mm_cvtpd_ps(y));  // passed on as float
}

// stepPair with the states held in registers.
[[gnu::always_inline]] inline __m128d stepPairHeld(const Biquad& b, __m128d& s1, __m128d& s2, __m128d x) {
    const __m128d tiny = _mm_set1_pd(1e-20);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    const __m128d y = _mm_add_pd(_mm_mul_pd(_mm_load_pd(b.pairs[0]), x), s1);
    const __m128d n1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(_mm_load_pd(b.pairs[1]), x), _mm_mul_pd(_mm_load_pd(b.pairs[3]), y)), s2);
    const __m128d n2 = _mm_sub_pd(_mm_mul_pd(_mm_load_pd(b.pairs[2]), x), _mm_mul_pd(_mm_load_pd(b.pairs[4]), y));
    s1 = _mm_andnot_pd(_mm_cmplt_pd(_mm_and_pd(n1, magnitude), tiny), n1);
    s2 = _mm_andnot_pd(_mm_cmplt_pd(_mm_and_pd(n2, magnitude), tiny), n2);
    return _mm_cvtps_pd(_mm_cvtpd_ps(y));  // passed on as float
}
#endif

template <std::size_t J>
[[gnu::always_inline]] inline void runChains(const std::array<ChainJob, J>& jobs) {
#if defined(__SSE2__)
    __m128d x[J];
    std::size_t longest = 0;
    for (std::size_t j = 0; j < J; ++j) {
        x[j] = _mm_cvtps_pd(_mm_setr_ps(jobs[j].in[0], jobs[j].in[1], 0.0f, 0.0f));
        longest = std::max(longest, jobs[j].count);
    }
    // Unrolled whole: the section counts are constants, so no test of them is left at run time.
#pragma GCC unroll 8
    for (std::size_t k = 0; k < longest; ++k) {
#pragma GCC unroll 8
        for (std::size_t j = 0; j < J; ++j) {
            if (k < jobs[j].count) x[j] = stepPair(jobs[j].sections[k], x[j]);
        }
    }
    for (std::size_t j = 0; j < J; ++j) {
        float both[4];
        _mm_storeu_ps(both, _mm_cvtpd_ps(x[j]));
        jobs[j].out[0] = both[0];
        jobs[j].out[1] = both[1];
    }
#else
    float values[J][2];
    for (std::size_t j = 0; j < J; ++j) {
        for (int c = 0; c < 2; ++c) {
            float v = jobs[j].in[c];
            for (std::size_t k = 0; k < jobs[j].count; ++k) v = jobs[j].sections[k].step(c, v);
            values[j][c] = v;
        }
    }
    for (std::size_t j = 0; j < J; ++j) {
        jobs[j].out[0] = values[j][0];
        jobs[j].out[1] = values[j][1];
    }
#endif
}

// Block processing: every section runs over a whole block of frames, and the sections of a chain
// are staggered by one frame each (section k works on frame t - k while section 0 takes frame t),
// so no step waits for the one before it. Each frame still sees exactly the arithmetic of
// Biquad::step, section after section, in the same order.
constexpr std::size_t kBlock = 64;
constexpr std::size_t kMaxChain = 8;

// A block of stereo values: frame i's left at [i][0], right at [i][1].
using PairBlock = float[kBlock][2];

struct BlockJob {
    Biquad* sections;
    std::size_t count;
    const PairBlock* in;
    PairBlock* out;  // may be `in`: a frame is read before it is written
};

template <std::size_t N>
BlockJob blockJob(std::array<Biquad, N>& sections, const PairBlock& in, PairBlock& out) {
    static_assert(N <= kMaxChain);
    return {sections.data(), N, &in, &out};
}

#if defined(__SSE2__)
[[gnu::always_inline]] inline __m128d loadPair(const float* p) {
    return _mm_cvtps_pd(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p)));
}
[[gnu::always_inline]] inline void storePair(float* p, __m128d v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(p), _mm_cvtpd_ps(v));
}

// One step of the staggered blocks: section k of every chain on frame t - k, the last section
// first so that each reads what the section before it made one step earlier.
template <bool kEdge, std::size_t J>
[[gnu::always_inline]] inline void staggeredStep(const std::array<BlockJob, J>& jobs, __m128d (&s1)[J][kMaxChain],
                                                 __m128d (&s2)[J][kMaxChain], __m128d (&carry)[J][kMaxChain],
                                                 std::size_t t, std::size_t frames) {
#pragma GCC unroll 8
    for (std::size_t j = 0; j < J; ++j) {
#pragma GCC unroll 8
        for (std::size_t back = 0; back < kMaxChain; ++back) {
            if (back >= jobs[j].count) continue;
            const std::size_t k = jobs[j].count - 1 - back;
            if (kEdge && (t < k || t - k >= frames)) continue;
            const std::size_t frame = t - k;
            const __m128d x = k == 0 ? loadPair((*jobs[j].in)[frame]) : carry[j][k - 1];
            carry[j][k] = stepPairHeld(jobs[j].sections[k], s1[j][k], s2[j][k], x);
            if (back == 0) storePair((*jobs[j].out)[frame], carry[j][k]);
        }
    }
}

// The states are held in registers (as far as there are enough) for the block.
template <std::size_t J>
[[gnu::always_inline]] inline void runBlocks(const std::array<BlockJob, J>& jobs, std::size_t frames) {
    __m128d s1[J][kMaxChain];
    __m128d s2[J][kMaxChain];
    __m128d carry[J][kMaxChain];
    std::size_t longest = 0;
#pragma GCC unroll 8
    for (std::size_t j = 0; j < J; ++j) {
        longest = std::max(longest, jobs[j].count);
#pragma GCC unroll 8
        for (std::size_t k = 0; k < kMaxChain; ++k) {
            if (k >= jobs[j].count) continue;
            s1[j][k] = _mm_loadu_pd(jobs[j].sections[k].s1);
            s2[j][k] = _mm_loadu_pd(jobs[j].sections[k].s2);
            carry[j][k] = _mm_setzero_pd();
        }
    }
    const std::size_t steps = frames + longest - 1;
    const std::size_t whole = std::max(longest - 1, frames);
    std::size_t t = 0;
    for (; t < longest - 1 && t < steps; ++t) staggeredStep<true>(jobs, s1, s2, carry, t, frames);
    for (; t < whole; ++t) staggeredStep<false>(jobs, s1, s2, carry, t, frames);
    for (; t < steps; ++t) staggeredStep<true>(jobs, s1, s2, carry, t, frames);
#pragma GCC unroll 8
    for (std::size_t j = 0; j < J; ++j) {
#pragma GCC unroll 8
        for (std::size_t k = 0; k < kMaxChain; ++k) {
            if (k >= jobs[j].count) continue;
            _mm_storeu_pd(jobs[j].sections[k].s1, s1[j][k]);
            _mm_storeu_pd(jobs[j].sections[k].s2, s2[j][k]);
        }
    }
}

// Where the processor has AVX, two chains run side by side in four lanes (the first chain's left
// and right, then the second's): the same steps in every lane, half the instructions. A job's
// chains have the same length, known when compiled, so the states live in registers for the
// block and go back to the sections after it.
struct QuadJob {
    Biquad* first;
    Biquad* second;
    const PairBlock* inFirst;
    const PairBlock* inSecond;
    PairBlock* outFirst;
    PairBlock* outSecond;
};

struct QuadCoefficients {
    alignas(32) double c[5][4];
};

// A quad job's shape: its sections, how many of them the second chain has (the rest pass its
// result on unchanged: b0 = 1, the others 0), and how many frames it starts late, so that it may
// take what another job of the same loop gave that many frames before.
struct QuadShape {
    std::size_t length;
    std::size_t secondLength;
    std::size_t delay;
};

template <std::size_t J>
using ChainLengths = std::array<QuadShape, J>;

template <std::size_t J>
constexpr bool shapesFit(const ChainLengths<J>& shapes) {
    for (const QuadShape& q : shapes) {
        if (q.secondLength > q.length || q.length == 0 || q.length > kMaxChain) return false;
    }
    return true;
}

[[gnu::target("avx"), gnu::always_inline]] inline __m256d stepQuad(const QuadCoefficients& q, __m256d& s1, __m256d& s2,
                                                                   __m256d x) {
    const __m256d tiny = _mm256_set1_pd(1e-20);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
    const __m256d y = _mm256_add_pd(_mm256_mul_pd(_mm256_load_pd(q.c[0]), x), s1);
    __m256d n1 = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(_mm256_load_pd(q.c[1]), x), _mm256_mul_pd(_mm256_load_pd(q.c[3]), y)), s2);
    __m256d n2 = _mm256_sub_pd(_mm256_mul_pd(_mm256_load_pd(q.c[2]), x), _mm256_mul_pd(_mm256_load_pd(q.c[4]), y));
    s1 = _mm256_andnot_pd(_mm256_cmp_pd(_mm256_and_pd(n1, magnitude), tiny, _CMP_LT_OS), n1);
    s2 = _mm256_andnot_pd(_mm256_cmp_pd(_mm256_and_pd(n2, magnitude), tiny, _CMP_LT_OS), n2);
    return _mm256_cvtps_pd(_mm256_cvtpd_ps(y));  // passed on as float
}

template <bool kEdge, std::size_t J, ChainLengths<J> kLength>
[[gnu::target("avx"), gnu::always_inline]] inline void staggeredQuadStep(const std::array<QuadJob, J>& jobs,
                                                                         const QuadCoefficients (&coefficients)[J][kMaxChain],
                                                                         __m256d (&s1)[J][kMaxChain], __m256d (&s2)[J][kMaxChain],
                                                                         __m256d (&carry)[J][kMaxChain], std::size_t t,
                                                                         std::size_t frames) {
#pragma GCC unroll 8
    for (std::size_t j = 0; j < J; ++j) {
#pragma GCC unroll 8
        for (std::size_t back = 0; back < kMaxChain; ++back) {
            if (back >= kLength[j].length) continue;
            const std::size_t k = kLength[j].length - 1 - back;
            const std::size_t late = kLength[j].delay + k;
            if (kEdge && (t < late || t - late >= frames)) continue;
            const std::size_t frame = t - late;
            __m256d x;
            if (k == 0) {
                const __m128 both = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>((*jobs[j].inFirst)[frame])),
                                                 reinterpret_cast<const __m64*>((*jobs[j].inSecond)[frame]));
                x = _mm256_cvtps_pd(both);
            } else {
                x = carry[j][k - 1];
            }
            carry[j][k] = stepQuad(coefficients[j][k], s1[j][k], s2[j][k], x);
            if (back == 0) {
                const __m128 both = _mm256_cvtpd_ps(carry[j][k]);
                _mm_storel_pi(reinterpret_cast<__m64*>((*jobs[j].outFirst)[frame]), both);
                _mm_storeh_pi(reinterpret_cast<__m64*>((*jobs[j].outSecond)[frame]), both);
            }
        }
    }
}

template <std::size_t J, ChainLengths<J> kLength>
[[gnu::target("avx"), gnu::always_inline]] inline void quadBlocks(const std::array<QuadJob, J>& jobs, std::size_t frames) {
    QuadCoefficients coefficients[J][kMaxChain];
    __m256d s1[J][kMaxChain];
    __m256d s2[J][kMaxChain];
    __m256d carry[J][kMaxChain];
    static_assert(J <= 8 && shapesFit(kLength));
    std::size_t deepest = 0;
    const Biquad pass;  // b0 = 1, the rest 0, no state
#pragma GCC unroll 8
    for (std::size_t j = 0; j < J; ++j) {
        deepest = std::max(deepest, kLength[j].delay + kLength[j].length - 1);
#pragma GCC unroll 8
        for (std::size_t k = 0; k < kMaxChain; ++k) {
            if (k >= kLength[j].length) continue;
            const Biquad& a = jobs[j].first[k];
            const Biquad& b = k < kLength[j].secondLength ? jobs[j].second[k] : pass;
            for (int i = 0; i < 5; ++i) {
                coefficients[j][k].c[i][0] = a.pairs[i][0];
                coefficients[j][k].c[i][1] = a.pairs[i][1];
                coefficients[j][k].c[i][2] = b.pairs[i][0];
                coefficients[j][k].c[i][3] = b.pairs[i][1];
            }
            s1[j][k] = _mm256_setr_pd(a.s1[0], a.s1[1], b.s1[0], b.s1[1]);
            s2[j][k] = _mm256_setr_pd(a.s2[0], a.s2[1], b.s2[0], b.s2[1]);
            carry[j][k] = _mm256_setzero_pd();
        }
    }
    const std::size_t steps = frames + deepest;
    const std::size_t whole = std::max(deepest, frames);
    std::size_t t = 0;
    for (; t < deepest && t < steps; ++t) staggeredQuadStep<true, J, kLength>(jobs, coefficients, s1, s2, carry, t, frames);
    for (; t < whole; ++t) staggeredQuadStep<false, J, kLength>(jobs, coefficients, s1, s2, carry, t, frames);
    for (; t < steps; ++t) staggeredQuadStep<true, J, kLength>(jobs, coefficients, s1, s2, carry, t, frames);
#pragma GCC unroll 8
    for (std::size_t j = 0; j < J; ++j) {
#pragma GCC unroll 8
        for (std::size_t k = 0; k < kMaxChain; ++k) {
            if (k >= kLength[j].length) continue;
            alignas(32) double a[4];
            alignas(32) double b[4];
            _mm256_store_pd(a, s1[j][k]);
            _mm256_store_pd(b, s2[j][k]);
            jobs[j].first[k].s1[0] = a[0];
            jobs[j].first[k].s1[1] = a[1];
            jobs[j].first[k].s2[0] = b[0];
            jobs[j].first[k].s2[1] = b[1];
            if (k >= kLength[j].secondLength) continue;  // a section that only passed values on
            jobs[j].second[k].s1[0] = a[2];
            jobs[j].second[k].s1[1] = a[3];
            jobs[j].second[k].s2[0] = b[2];
            jobs[j].second[k].s2[1] = b[3];
        }
    }
}

// The same code built twice: AVX-512 brings twice the registers, enough to hold every state.
template <std::size_t J, ChainLengths<J> kLength>
[[gnu::target("avx")]] void runQuadsAvx(const std::array<QuadJob, J>& jobs, std::size_t frames) {
    quadBlocks<J, kLength>(jobs, frames);
}

template <std::size_t J, ChainLengths<J> kLength>
[[gnu::target("avx512f,avx512vl")]] void runQuadsAvx512(const std::array<QuadJob, J>& jobs, std::size_t frames) {
    quadBlocks<J, kLength>(jobs, frames);
}

template <std::size_t J, ChainLengths<J> kLength>
void runQuads(bool wide, const std::array<QuadJob, J>& jobs, std::size_t frames) {
    if (wide) {
        runQuadsAvx512<J, kLength>(jobs, frames);
    } else {
        runQuadsAvx<J, kLength>(jobs, frames);
    }
}
#else
template <std::size_t J>
void runBlocks(const std::array<BlockJob, J>& jobs, std::size_t frames) {
    for (const BlockJob& job : jobs) {
        for (std::size_t i = 0; i < frames; ++i) {
            for (int c = 0; c < 2; ++c) {
                float v = (*job.in)[i][c];
                for (std::size_t k = 0; k < job.count; ++k) v = job.sections[k].step(c, v);
                (*job.out)[i][c] = v;
            }
        }
    }
}
#endif

template <std::size_t N>
void clearStates(std::array<Biquad, N>& sections) {
    for (Biquad& s : sections) s.clearState();
}

float clampedAmount(double amount) { return std::isfinite(amount) ? static_cast<float>(std::clamp(amount, 0.0, 1.0)) : 0.0f; }

// Filter states, shaper memory, widener, envelopes and tail measure back to zero.
void clearRunningState(MasterDsp& d) {
    clearStates(d.subBand);
    clearStates(d.midBand);
    clearStates(d.highBand);
    clearStates(d.midReband);
    clearStates(d.subComp);
    clearStates(d.midCompA);
    clearStates(d.midCompB);
    clearStates(d.highComp);
    clearStates(d.dryChain);
    clearStates(d.lowEnhancer);
    clearStates(d.outputFilter);
    d.previousHigh[0] = d.previousHigh[1] = 0.0f;
    d.widener.fill(0.0f);
    d.widenerPos = 0;
    d.fastEnvelope = 0.0f;
    d.slowEnvelope = 0.0f;
    d.tailMeasure = 0.0f;
    d.limiterGain = 1.0f;
}

void restart(MasterDsp& d, double amount, bool active) {
    clearRunningState(d);
    d.smoothedAmount = clampedAmount(amount);
    d.smoothedMix = active && d.smoothedAmount > 0.0f ? 1.0f : 0.0f;
}

float onePole(double rate, double ms) { return static_cast<float>(1.0 - std::exp(-1000.0 / (rate * ms))); }

// Near its target a float one-pole can stall a little short of the snap distance (the step is
// below half a unit of the last place); a step that no longer moves the value snaps as well.
float smoothToward(float value, float target, float coefficient) {
    const float next = value + (target - value) * coefficient;
    return next == value || std::fabs(target - next) < kSnapDistance ? target : next;
}

// The effect's amount from a percent: 0 when not a number, 1 above 100.
double amountFromPercent(float percent) {
    if (!std::isfinite(percent)) return 0.0;
    if (percent > 100.0f) return 1.0;
    return std::max(percent, 0.0f) / 100.0;
}

}  // namespace

namespace {

// e^x for 0 <= x < 19, the range tanh needs: x = k ln 2 + r with |r| <= ln 2 / 2, Taylor series
// of e^r to r^12, scaled by 2^k. Within a few units in the last place of a double, far inside
// the float that tanh is rounded to. The scalar and the paired form do the same operations, so
// both give the same bits.
constexpr double kLog2e = 1.4426950408889634;
constexpr double kLn2High = 6.93147180369123816490e-01;  // low bits zero: k x this is exact
constexpr double kLn2Low = 1.90821492927058770002e-10;
constexpr double kExpSeries[13] = {1.0 / 479001600.0, 1.0 / 39916800.0, 1.0 / 3628800.0, 1.0 / 362880.0, 1.0 / 40320.0,
                                   1.0 / 5040.0,      1.0 / 720.0,      1.0 / 120.0,      1.0 / 24.0,     1.0 / 6.0,
                                   0.5,               1.0,              1.0};
// Odd series of tanh up to x^19 near zero, where 1 - 2 / (e^2a + 1) would cancel.
constexpr double kTanhSeries[9] = {-443861162.0 / 1856156927625.0, 6404582.0 / 10854718875.0, -929569.0 / 638512875.0,
                                   21844.0 / 6081075.0,            -1382.0 / 155925.0,        62.0 / 2835.0,
                                   -17.0 / 315.0,                  2.0 / 15.0,                -1.0 / 3.0};
constexpr double kTanhSeriesEnd = 0.55;
constexpr double kTanhOne = 9.1;  // from here tanh rounds to 1 in float

#if defined(__SSE2__)
__m128d expPair(__m128d x) {
    const __m128i k = _mm_cvtpd_epi32(_mm_mul_pd(x, _mm_set1_pd(kLog2e)));  // nearest, ties to even
    const __m128d kd = _mm_cvtepi32_pd(k);
    const __m128d r = _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(kd, _mm_set1_pd(kLn2High))), _mm_mul_pd(kd, _mm_set1_pd(kLn2Low)));
    __m128d p = _mm_set1_pd(kExpSeries[0]);
    for (int i = 1; i < 13; ++i) p = _mm_add_pd(_mm_mul_pd(p, r), _mm_set1_pd(kExpSeries[i]));
    const __m128i biased = _mm_slli_epi64(_mm_add_epi64(_mm_unpacklo_epi32(k, _mm_setzero_si128()), _mm_set1_epi64x(1023)), 52);
    return _mm_mul_pd(p, _mm_castsi128_pd(biased));
}

double tanhExp(double x) { return _mm_cvtsd_f64(expPair(_mm_set1_pd(x))); }

// tanh of two floats (as doubles), the same operations as masterTanh.
__m128 tanhPair(__m128d x) {
    const __m128d a = _mm_andnot_pd(_mm_set1_pd(-0.0), x);
    const __m128d a2 = _mm_mul_pd(a, a);
    __m128d p = _mm_set1_pd(kTanhSeries[0]);
    for (int i = 1; i < 9; ++i) p = _mm_add_pd(_mm_mul_pd(p, a2), _mm_set1_pd(kTanhSeries[i]));
    const __m128d series = _mm_add_pd(a, _mm_mul_pd(_mm_mul_pd(a, a2), p));
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d e = expPair(_mm_min_pd(_mm_add_pd(a, a), _mm_set1_pd(2.0 * kTanhOne)));
    const __m128d rational = _mm_sub_pd(one, _mm_div_pd(_mm_set1_pd(2.0), _mm_add_pd(e, one)));
    const __m128d small = _mm_cmplt_pd(a, _mm_set1_pd(kTanhSeriesEnd));
    const __m128d middle = _mm_cmplt_pd(a, _mm_set1_pd(kTanhOne));
    __m128d t = _mm_or_pd(_mm_and_pd(small, series), _mm_andnot_pd(small, _mm_or_pd(_mm_and_pd(middle, rational), _mm_andnot_pd(middle, one))));
    const __m128d negative = _mm_cmplt_pd(x, _mm_setzero_pd());
    t = _mm_or_pd(_mm_and_pd(negative, _mm_xor_pd(t, _mm_set1_pd(-0.0))), _mm_andnot_pd(negative, t));
    const __m128d notNumber = _mm_cmpunord_pd(x, x);
    return _mm_cvtpd_ps(_mm_or_pd(_mm_and_pd(notNumber, x), _mm_andnot_pd(notNumber, t)));
}
#else
double tanhExp(double x) {
    const double k = std::nearbyint(x * kLog2e);
    const double r = (x - k * kLn2High) - k * kLn2Low;
    double p = kExpSeries[0];
    for (int i = 1; i < 13; ++i) p = p * r + kExpSeries[i];
    return std::ldexp(p, static_cast<int>(k));
}
#endif

}  // namespace

namespace {

// sin of floats, worked in double: x = k pi + r with |r| <= pi / 2 (pi in two parts, the first
// with its low bits zero so k times it is exact while |k| < 2^15), the odd Taylor series of
// sin r to r^21, the sign flipped for odd k. Within one unit in the last place of the float
// result. Written once on lanes of doubles; a single value runs in a lane of two, so every path
// gives the same bits. Beyond kSinLimit, and for what is not a number, the library's sinf.
using DoubleLanes2 = double __attribute__((vector_size(16)));
using LaneBits2 = long long __attribute__((vector_size(16)));
using DoubleLanes4 = double __attribute__((vector_size(32)));
using LaneBits4 = long long __attribute__((vector_size(32)));
using FloatLanes2 = float __attribute__((vector_size(8)));
using FloatLanes4 = float __attribute__((vector_size(16)));
using DoubleLanes8 = double __attribute__((vector_size(64)));
using LaneBits8 = long long __attribute__((vector_size(64)));
using FloatLanes8 = float __attribute__((vector_size(32)));

constexpr double kInvPi = 0.31830988618379067154;
constexpr double kPiHigh = 3.14159265346825122833;   // 0x1.921fb544p+1
constexpr double kPiLow = 1.21542010130123844986e-10;
constexpr double kRoundShift = 6755399441055744.0;  // 1.5 x 2^52: adding it rounds to a whole number
constexpr double kSinSeries[10] = {1.9572941063391263e-20, -8.22063524662433e-18, 2.8114572543455206e-15,
                                   -7.647163731819816e-13,  1.6059043836821613e-10, -2.505210838544172e-08,
                                   2.7557319223985893e-06,  -0.0001984126984126984, 0.008333333333333333,
                                   -0.16666666666666666};
constexpr float kSinLimit = 32768.0f;

// In place, so no vector of four doubles is passed by value where AVX may be missing.
template <class V, class Bits>
[[gnu::always_inline]] inline void sinLanes(V& x) {
    const V shifted = x * kInvPi + kRoundShift;
    const V k = shifted - kRoundShift;
    const V r = (x - k * kPiHigh) - k * kPiLow;
    const V r2 = r * r;
    V p = V{} + kSinSeries[0];
#pragma GCC unroll 10
    for (int i = 1; i < 10; ++i) p = p * r2 + kSinSeries[i];
    const V s = r + r * r2 * p;
    // A cast between vectors of one size keeps the bits.
    const Bits odd = ((Bits)shifted & 1) << 63;
    x = (V)((Bits)s ^ odd);
}

bool sinInRange(float x) { return std::fabs(x) <= kSinLimit; }

// A kernel on lanes of doubles over `count` floats, as many lanes at a time as fit; returns how
// many it did.
template <class V, class Floats, class Kernel>
[[gnu::always_inline]] inline std::size_t overLanes(const float* in, float* out, std::size_t count, Kernel kernel) {
    constexpr std::size_t kLanes = sizeof(Floats) / sizeof(float);
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        Floats f;
        std::memcpy(&f, in + i, sizeof f);
        V x = __builtin_convertvector(f, V);
        kernel(x);
        f = __builtin_convertvector(x, Floats);
        std::memcpy(out + i, &f, sizeof f);
    }
    return i;
}

// masterSin over `count` floats.
template <class V, class Bits, class Floats>
[[gnu::always_inline]] inline void sinBlockLanes(const float* in, float* out, std::size_t count) {
    std::size_t i =
        overLanes<V, Floats>(in, out, count, [](V& x) __attribute__((always_inline)) { sinLanes<V, Bits>(x); });
    for (; i < count; ++i) {
        DoubleLanes2 x = {static_cast<double>(in[i]), 0.0};
        sinLanes<DoubleLanes2, LaneBits2>(x);
        out[i] = static_cast<float>(x[0]);
    }
    for (i = 0; i < count; ++i) {
        if (!sinInRange(in[i])) out[i] = std::sin(in[i]);
    }
}

#if defined(__SSE2__)
[[gnu::target("avx")]] void sinBlockAvx(const float* in, float* out, std::size_t count) {
    sinBlockLanes<DoubleLanes4, LaneBits4, FloatLanes4>(in, out, count);
}

[[gnu::target("avx512f")]] void sinBlockAvx512(const float* in, float* out, std::size_t count) {
    sinBlockLanes<DoubleLanes8, LaneBits8, FloatLanes8>(in, out, count);
}
#endif

void sinBlock(const float* in, float* out, std::size_t count) {
#if defined(__SSE2__)
    if (processorHasAvx512()) {
        sinBlockAvx512(in, out, count);
        return;
    }
    if (processorHasAvx()) {
        sinBlockAvx(in, out, count);
        return;
    }
#endif
    sinBlockLanes<DoubleLanes2, LaneBits2, FloatLanes2>(in, out, count);
}

}  // namespace

float masterSin(float x) {
    if (!sinInRange(x)) return std::sin(x);
    DoubleLanes2 v = {static_cast<double>(x), 0.0};
    sinLanes<DoubleLanes2, LaneBits2>(v);
    return static_cast<float>(v[0]);
}

float masterTanh(float x) {
    // Worked in double, so the float result is off by at most one unit in the last place.
    const double a = std::fabs(static_cast<double>(x));
    double t;
    if (a < kTanhSeriesEnd) {
        const double a2 = a * a;
        double p = kTanhSeries[0];
        for (int i = 1; i < 9; ++i) p = p * a2 + kTanhSeries[i];
        t = a + a * a2 * p;
    } else if (a < kTanhOne) {
        const double e = tanhExp(a + a);
        t = 1.0 - 2.0 / (e + 1.0);
    } else if (a >= kTanhOne) {
        t = 1.0;
    } else {
        return x;  // not a number
    }
    return static_cast<float>(x < 0.0f ? -t : t);
}

namespace {

#if defined(__SSE2__)
// tanhPair on lanes of doubles, the same operations in the same order (the whole number of
// the exponent by adding 1.5 x 2^52, which rounds as the conversion does), so any width gives
// tanhPair's bits.
template <class V, class Bits>
[[gnu::always_inline]] inline void tanhLanes(V& x) {
    const V a = x < 0.0 ? -x : x;
    const V a2 = a * a;
    V p = V{} + kTanhSeries[0];
#pragma GCC unroll 9
    for (int i = 1; i < 9; ++i) p = p * a2 + kTanhSeries[i];
    const V series = a + a * a2 * p;
    const V twice = a + a;
    const V e0 = twice < 2.0 * kTanhOne ? twice : V{} + 2.0 * kTanhOne;
    const V shifted = e0 * kLog2e + kRoundShift;
    const V k = shifted - kRoundShift;
    const V r = (e0 - k * kLn2High) - k * kLn2Low;
    V q = V{} + kExpSeries[0];
#pragma GCC unroll 13
    for (int i = 1; i < 13; ++i) q = q * r + kExpSeries[i];
    const Bits scale = ((Bits)shifted - (Bits)(V{} + kRoundShift) + 1023) << 52;
    const V e = q * (V)scale;
    const V rational = 1.0 - 2.0 / (e + 1.0);
    const V t = a < kTanhSeriesEnd ? series : (a < kTanhOne ? rational : V{} + 1.0);
    const V signed_ = x < 0.0 ? -t : t;
    x = x != x ? x : signed_;
}

[[gnu::target("avx")]] std::size_t tanhBlockAvx(const float* in, float* out, std::size_t count) {
    // The kernel is inlined here, so it is built for AVX.
    return overLanes<DoubleLanes4, FloatLanes4>(in, out, count, [](DoubleLanes4& x) __attribute__((always_inline)) {
        tanhLanes<DoubleLanes4, LaneBits4>(x);
    });
}

[[gnu::target("avx512f")]] std::size_t tanhBlockAvx512(const float* in, float* out, std::size_t count) {
    return overLanes<DoubleLanes8, FloatLanes8>(in, out, count, [](DoubleLanes8& x) __attribute__((always_inline)) {
        tanhLanes<DoubleLanes8, LaneBits8>(x);
    });
}
#endif

// masterTanh over `count` values, a few at a time.
void tanhBlock(const float* in, float* out, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (processorHasAvx512()) {
        i = tanhBlockAvx512(in, out, count);
    } else if (processorHasAvx()) {
        i = tanhBlockAvx(in, out, count);
    }
    for (; i + 2 <= count; i += 2) {
        const __m128 pair = (tanhPair(_mm_cvtps_pd(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(in + i)))));
        _mm_storel_pi(reinterpret_cast<__m64*>(out + i), pair);
    }
#endif
    for (; i < count; ++i) out[i] = masterTanh(in[i]);
}

}  // namespace

float masterDrive(float amount) { return std::exp(amount * kDriveLog); }

float masterWidenerWeight(float amount) { return amount <= 0.3f ? amount / 3.0f : 0.1f + (amount - 0.3f) * 0.05f / 0.7f; }

float biquadCascade4(std::array<Biquad, 4>& sections, int channel, float x) { return chain(sections, channel, x); }

void MasterEffect::design(MasterDsp& d, double rate, double amount, bool active) {
    // Designed for the rate the effect runs at, so every band stays where it belongs.
    const double r = std::isfinite(rate) ? std::clamp(rate, kMinRate, kMaxRate) : 44100.0;
    d.subBand = band(30.0, 90.0, r);
    d.midBand = band(125.0, 1500.0, r);
    d.highBand = band(2500.0, 16000.0, r);
    d.midReband = d.midBand;
    d.subComp = allpasses<2>({30.0, 90.0}, r);
    d.midCompA = allpasses<4>({125.0, 1500.0, 125.0, 1500.0}, r);
    d.midCompB = allpasses<2>({125.0, 1500.0}, r);
    d.highComp = allpasses<2>({2500.0, 16000.0}, r);
    d.dryChain = allpasses<8>({30.0, 90.0, 125.0, 1500.0, 125.0, 1500.0, 2500.0, 16000.0}, r);
    d.lowEnhancer = {section(Kind::HighPass, 45.0, r), section(Kind::LowPass, 105.0, r)};
    d.outputFilter = {section(Kind::HighPass, 30.0, r), section(Kind::LowPass, std::min(kOutputLowpassHz, kCutoffLimit * r), r)};
    for (std::size_t i = 0; i < kMasterShaperSize; ++i) {
        const double x = static_cast<double>(i) / kShaperScale;
        d.shaper[i] = static_cast<float>(kShaperKnee * std::tanh(x / kShaperKnee));
    }
    d.fastRelease = static_cast<float>(std::exp(-1000.0 / (r * 12.0)));
    d.slowRelease = static_cast<float>(std::exp(-1000.0 / (r * 100.0)));
    d.envelopeSmoothing = onePole(r, 3.0);
    d.limiterAttack = onePole(r, 3.0);
    d.limiterRelease = onePole(r, 50.0);
    d.paramSmoothing = onePole(r, 8.0);
    d.widenerDelay = static_cast<std::size_t>(std::clamp<long>(std::lround(r * kWidenerSeconds), 1, kMasterWidenerRing - 1));
    restart(d, amount, active);
}

MasterEffect::MasterEffect() : state_(std::make_unique<MasterDsp>()) {
    tailLength_ = static_cast<std::uint64_t>(std::ceil(sampleRate_ * kMasterTailSeconds));
    design(*state_, sampleRate_, amount_, false);
    tailCount_ = tailLength_;
}

MasterEffect::~MasterEffect() { freeState(); }

void MasterEffect::freeState() { state_.reset(); }

void MasterEffect::setSampleRate(double rate) {
    sampleRate_ = rate >= kMinRate && rate <= kMaxRate ? rate : kMasterDefaultRate;
    tailLength_ = static_cast<std::uint64_t>(std::ceil(sampleRate_ * kMasterTailSeconds));
    if (state_) design(*state_, sampleRate_, amount_, activeByAmount());
    tailCount_ = activeByAmount() ? 0 : tailLength_;
}

void MasterEffect::reset() {
    if (state_) restart(*state_, amount_, activeByAmount());
    tailCount_ = activeByAmount() ? 0 : tailLength_;
}

void MasterEffect::setAmount(float percent) {
    const double a = amountFromPercent(percent);
    if (!(a > 0.0) && amount_ > 0.0) tailCount_ = 0;
    amount_ = a;
}

void MasterEffect::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    if (!enabled) tailCount_ = 0;
    enabled_ = enabled;
}

void MasterEffect::process(double* left, double* right, std::size_t frames) {
    if (!state_ || left == nullptr) return;
    float chunkLeft[kMasterChunkFrames];
    float chunkRight[kMasterChunkFrames];
    float inLeft[kMasterChunkFrames];
    float inRight[kMasterChunkFrames];
    for (std::size_t done = 0; done < frames;) {
        const std::size_t count = std::min(kMasterChunkFrames, frames - done);
        for (std::size_t i = 0; i < count; ++i) {
            inLeft[i] = chunkLeft[i] = static_cast<float>(left[done + i]);
            if (right != nullptr) inRight[i] = chunkRight[i] = static_cast<float>(right[done + i]);
        }
        const bool active = activeByAmount();
        masterProcess(*state_, chunkLeft, right != nullptr ? chunkRight : chunkLeft, count, static_cast<float>(amount_), active);
        tailCount_ = active ? 0 : std::min(tailCount_ + count, tailLength_);
        // Only frames the effect changed are written back, so a dry frame keeps its double value.
        for (std::size_t i = 0; i < count; ++i) {
            if (!(chunkLeft[i] == inLeft[i])) left[done + i] = chunkLeft[i];
            if (right != nullptr && !(chunkRight[i] == inRight[i])) right[done + i] = chunkRight[i];
        }
        done += count;
    }
}

namespace {

// The dry signal's fast and slow peak envelopes; returns the tail measure, near 0 on a hit and
// rising toward 1 in the decay after it.
float envelopeStep(MasterDsp& d, const float dry[2]) {
    const float m = std::max(std::fabs(dry[0]), std::fabs(dry[1]));
    d.fastEnvelope = std::max(d.fastEnvelope * d.fastRelease, m);
    d.slowEnvelope = std::max(d.slowEnvelope * d.slowRelease, m);
    if (d.fastEnvelope < kEnvelopeFloor) d.fastEnvelope = 0.0f;
    if (d.slowEnvelope < kEnvelopeFloor) d.slowEnvelope = 0.0f;
    d.tailMeasure += ((d.slowEnvelope - d.fastEnvelope) / (d.slowEnvelope + 1e-6f) - d.tailMeasure) * d.envelopeSmoothing;
    return d.tailMeasure;
}

// The derived values of an amount, kept while it holds still.
void deriveFor(MasterDsp& d, float a) {
    if (a == d.derivedFor) return;
    d.derivedFor = a;
    d.drive = masterDrive(a);
    d.midMakeup = ((a * kMidMakeupSlope + 1.0f) * kMidMakeup) / d.drive;
    d.widenerWeight = masterWidenerWeight(a);
}

// Flat loops over a block's values, four floats at a time (the same operations in each lane as
// one float alone), the rest one by one. A kernel is written once for both: `T` is a float or
// four of them.
using FloatQuad = float __attribute__((vector_size(16)));
using FloatQuadBits = int __attribute__((vector_size(16)));

template <class T>
[[gnu::always_inline]] inline T loadFloats(const float* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
[[gnu::always_inline]] inline void storeFloats(float* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

[[gnu::always_inline]] inline float magnitudeOf(float x) { return std::fabs(x); }
[[gnu::always_inline]] inline FloatQuad magnitudeOf(FloatQuad x) { return (FloatQuad)((FloatQuadBits)x & 0x7fffffff); }

template <class Kernel>
[[gnu::always_inline]] inline void overFloats(std::size_t count, Kernel kernel) {
    std::size_t j = 0;
    for (; j + 4 <= count; j += 4) kernel.template operator()<FloatQuad>(j);
    for (; j < count; ++j) kernel.template operator()<float>(j);
}

// The sub band driven into the saturation: tanh of this, times kSubReturn, is its shaped value.
template <class T>
[[gnu::always_inline]] inline T subDriven(T lo) {
    const T v = lo * kSubDrive;
    return v * (1.0f + 0.06f * magnitudeOf(v) / (magnitudeOf(v) + 1.0f));
}

float midShaperInput(const MasterDsp& d, float mid) {
    const float z = d.drive * mid;
    // Written so that a value that is not a number lands on the table's end, never outside it.
    const float scaled = std::fabs(z) * kShaperScale;
    const float s = scaled < static_cast<float>(kMasterShaperSize - 2) ? scaled : static_cast<float>(kMasterShaperSize - 2);
    const auto k = static_cast<std::size_t>(s);
    const float magnitude = d.shaper[k] + (d.shaper[k + 1] - d.shaper[k]) * (s - static_cast<float>(k));
    return (z < 0.0f ? -magnitude : magnitude) * d.midMakeup;
}

// The high band through a band-limited sine; `previous` is the channel's last driven value.
float highShapedValue(float hi, float& previous) {
    const float x1 = hi * kHighDrive;
    const float x0 = previous;
    previous = x1;
    const float dh = (x1 - x0) / 2.0f;
    const float mean = (x0 + x1) / 2.0f;
    const float sinc = std::fabs(dh) >= 0.001f ? masterSin(dh) / dh : 1.0f - dh * dh / 6.0f;
    return (masterSin(mean) * sinc + x1 - mean) * kHighReturn;
}

// highShapedValue over a block, the sines of all frames at once; in mono the right side stays
// zero and keeps its previous value.
void highShapedBlock(const PairBlock& hi, PairBlock& shaped, float previous[2], std::size_t frames, bool stereo) {
    if (frames == 0) return;
    const std::size_t n = 2 * frames;
    float driven[2 + 2 * kBlock];  // the frame before the block, then the block
    float mean[2 * kBlock] = {};  // zeroed only to quiet a false warning of some builds
    float half[2 * kBlock] = {};
    float sinMean[2 * kBlock];
    float sinHalf[2 * kBlock];
    driven[0] = previous[0];
    driven[1] = previous[1];
    const float* flat = &hi[0][0];
    overFloats(n, [&]<class T>(std::size_t j) { storeFloats(driven + j + 2, loadFloats<T>(flat + j) * kHighDrive); });
    overFloats(n, [&]<class T>(std::size_t j) {
        const T x0 = loadFloats<T>(driven + j);
        const T x1 = loadFloats<T>(driven + j + 2);
        storeFloats(half + j, (x1 - x0) / 2.0f);
        storeFloats(mean + j, (x0 + x1) / 2.0f);
    });
    sinBlock(mean, sinMean, n);
    sinBlock(half, sinHalf, n);
    float* out = &shaped[0][0];
    overFloats(n, [&]<class T>(std::size_t j) {
        const T dh = loadFloats<T>(half + j);
        // Both sides worked, one kept: a quotient by a tiny or zero step is thrown away.
        const T sinc = magnitudeOf(dh) >= 0.001f ? loadFloats<T>(sinHalf + j) / dh : 1.0f - dh * dh / 6.0f;
        storeFloats(out + j, (loadFloats<T>(sinMean + j) * sinc + loadFloats<T>(driven + j + 2) - loadFloats<T>(mean + j)) * kHighReturn);
    });
    previous[0] = driven[n];
    if (stereo) previous[1] = driven[n + 1];
    if (!stereo) {
        for (std::size_t i = 0; i < frames; ++i) shaped[i][1] = 0.0f;
    }
}

// The widener's side signal for one frame (stereo only): the ring takes the high band's mid.
float widenerSide(MasterDsp& d, const float highShaped[2], float weight) {
    const float mono = (highShaped[0] + highShaped[1]) / 2.0f;
    const float delayed = d.widener[(d.widenerPos + kMasterWidenerRing - d.widenerDelay) % kMasterWidenerRing];
    d.widener[d.widenerPos] = mono;
    d.widenerPos = (d.widenerPos + 1) % kMasterWidenerRing;
    return (mono - delayed) * weight * 0.5f;
}

// The limiter's gain for one frame of the output filter's result.
float limiterTarget(const float y[2]) {
    const float peak = std::max(std::fabs(y[0]), std::fabs(y[1]));
    return peak > kLimiterCeiling ? std::pow(kLimiterCeiling / peak, kLimiterExponent) : 1.0f;
}

float limiterFollow(MasterDsp& d, float target) {
    d.limiterGain += (target - d.limiterGain) * (d.limiterGain <= target ? d.limiterRelease : d.limiterAttack);
    return d.limiterGain * kLimiterMakeup;
}

float limiterStep(MasterDsp& d, const float y[2]) { return limiterFollow(d, limiterTarget(y)); }

// What the output sum takes besides the rest after its last allpasses.
struct TailInputs {
    const PairBlock* low;
    const float* tail;
    const PairBlock* highShaped;
    const PairBlock* hi;
    const float* side;
    bool stereo;
};


#if defined(__SSE2__)
// The high compensation, the output sum with the widener and the output filter in one pass,
// staggered like the other chains: at step t the compensation takes frame t and t - 1, the sum
// frame t - 1, the output filter frames t - 2 and t - 3. `enhanced` holds each frame's low
// enhancer term, the first of the sum.
struct TailState {
    __m128d s1[4];
    __m128d s2[4];
    __m128d carry[3];
};

template <bool kEdge>
[[gnu::always_inline]] inline void tailStep(const MasterDsp& d, const PairBlock& rest, PairBlock& y, const TailInputs& in,
                                            const PairBlock& enhanced, TailState& st, std::size_t t, std::size_t frames) {
    const auto valid = [&](std::size_t back) { return !kEdge || (t >= back && t - back < frames); };
    if (valid(3)) storePair(y[t - 3], stepPairHeld(d.outputFilter[1], st.s1[3], st.s2[3], st.carry[2]));
    if (valid(2)) st.carry[2] = stepPairHeld(d.outputFilter[0], st.s1[2], st.s2[2], st.carry[1]);
    if (valid(1)) {
        const std::size_t i = t - 1;
        const auto pair = [](const PairBlock& b, std::size_t f) {
            return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(b[f]));
        };
        const __m128 r = _mm_cvtpd_ps(stepPairHeld(d.highComp[1], st.s1[1], st.s2[1], st.carry[0]));
        __m128 sum = _mm_sub_ps(_mm_add_ps(_mm_add_ps(pair(enhanced, i), r), pair(*in.highShaped, i)), pair(*in.hi, i));
        if (in.stereo) sum = _mm_add_ps(sum, _mm_setr_ps(in.side[i], -in.side[i], 0.0f, 0.0f));
        st.carry[1] = _mm_cvtps_pd(sum);
    }
    if (valid(0)) st.carry[0] = stepPairHeld(d.highComp[0], st.s1[0], st.s2[0], loadPair(rest[t]));
}

void runTail(MasterDsp& d, const PairBlock& rest, PairBlock& y, const TailInputs& in, std::size_t frames) {
    alignas(16) PairBlock enhanced;
    for (std::size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < 2; ++c) enhanced[i][c] = (*in.low)[i][c] * kLowEnhance * in.tail[i];
    }
    Biquad* const sections[4] = {&d.highComp[0], &d.highComp[1], &d.outputFilter[0], &d.outputFilter[1]};
    TailState st;
    for (int k = 0; k < 4; ++k) {
        st.s1[k] = _mm_loadu_pd(sections[k]->s1);
        st.s2[k] = _mm_loadu_pd(sections[k]->s2);
    }
    for (__m128d& c : st.carry) c = _mm_setzero_pd();
    constexpr std::size_t kDepth = 3;
    const std::size_t steps = frames + kDepth;
    std::size_t t = 0;
    for (; t < kDepth && t < steps; ++t) tailStep<true>(d, rest, y, in, enhanced, st, t, frames);
    for (; t < frames; ++t) tailStep<false>(d, rest, y, in, enhanced, st, t, frames);
    for (; t < steps; ++t) tailStep<true>(d, rest, y, in, enhanced, st, t, frames);
    for (int k = 0; k < 4; ++k) {
        _mm_storeu_pd(sections[k]->s1, st.s1[k]);
        _mm_storeu_pd(sections[k]->s2, st.s2[k]);
    }
}
#else
float outputSum(const TailInputs& in, float rest, std::size_t i, int c) {
    return (*in.low)[i][c] * kLowEnhance * in.tail[i] + rest + (*in.highShaped)[i][c] - (*in.hi)[i][c];
}

void runTail(MasterDsp& d, PairBlock& rest, PairBlock& y, const TailInputs& in, std::size_t frames) {
    runBlocks<1>({blockJob(d.highComp, rest, rest)}, frames);
    for (std::size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < 2; ++c) y[i][c] = outputSum(in, rest[i][c], i, c);
        if (in.stereo) {
            y[i][0] += in.side[i];
            y[i][1] -= in.side[i];
        }
    }
    runBlocks<1>({blockJob(d.outputFilter, y, y)}, frames);
}
#endif


// Up to kBlock frames of masterProcess, stage by stage over the block. Returns the first frame
// whose result is not finite (it and the frames after it are left as they came in, the state
// past it is spent), or `frames` when all went well.
std::size_t processBlock(MasterDsp& d, float* left, float* right, std::size_t frames, float amountTarget,
                         float mixTarget) {
    const bool stereo = right != nullptr;
    const int channels = stereo ? 2 : 1;
    alignas(16) PairBlock in;
    alignas(16) PairBlock dry;
    alignas(16) PairBlock lo;
    alignas(16) PairBlock rest;
    alignas(16) PairBlock mid;
    alignas(16) PairBlock hi;
    alignas(16) PairBlock midIn;
    alignas(16) PairBlock midShaped;
    alignas(16) PairBlock midAligned;
    alignas(16) PairBlock low;
    alignas(16) PairBlock highShaped;
    float mix[kBlock];
    float amount[kBlock];
    float tail[kBlock];
    float side[kBlock];
    float widenerWeight[kBlock];

    if (d.smoothedMix == mixTarget && d.smoothedAmount == amountTarget) {
        // Settled, as they mostly are: a value at its target stays there.
        std::fill(mix, mix + frames, mixTarget);
        std::fill(amount, amount + frames, amountTarget);
    } else {
        for (std::size_t i = 0; i < frames; ++i) {
            d.smoothedMix = smoothToward(d.smoothedMix, mixTarget, d.paramSmoothing);
            d.smoothedAmount = smoothToward(d.smoothedAmount, amountTarget, d.paramSmoothing);
            mix[i] = d.smoothedMix;
            amount[i] = d.smoothedAmount;
        }
    }
    for (std::size_t i = 0; i < frames; ++i) {
        if (!std::isfinite(left[i])) left[i] = 0.0f;
        if (stereo && !std::isfinite(right[i])) right[i] = 0.0f;
        // A mono call feeds the right side zeros, which stay zeros all the way.
        in[i][0] = left[i];
        in[i][1] = stereo ? right[i] : 0.0f;
    }

#if defined(__SSE2__)
    const bool quads = processorHasAvx();
    const bool wide = quads && processorHasAvx512();
#else
    const bool quads = false;
#endif
    if (quads) {
#if defined(__SSE2__)
        // The dry chain's first half beside the high band.
        alignas(16) PairBlock dryHalf;
        // The dry chain's second half four frames behind its first, beside the sub compensation.
        constexpr ChainLengths<3> kShapes{QuadShape{4, 4, 0}, QuadShape{4, 4, 0}, QuadShape{4, 2, 4}};
        runQuads<3, kShapes>(wide, {QuadJob{d.subBand.data(), d.midBand.data(), &in, &in, &lo, &mid},
                                    QuadJob{d.highBand.data(), d.dryChain.data(), &in, &in, &hi, &dryHalf},
                                    QuadJob{d.dryChain.data() + 4, d.subComp.data(), &dryHalf, &in, &dry, &rest}},
                             frames);
#endif
    } else {
        runBlocks<5>({blockJob(d.dryChain, in, dry), blockJob(d.subBand, in, lo), blockJob(d.subComp, in, rest),
                      blockJob(d.midBand, in, mid), blockJob(d.highBand, in, hi)},
                     frames);
    }

    // The sub band's saturation, the whole block at once.
    float driven[2 * kBlock];
    float shaped[2 * kBlock];
    // In mono the right side is zeros here and stays zeros.
    const float* const loFlat = &lo[0][0];
    float* const restFlat = &rest[0][0];
    overFloats(2 * frames, [&]<class T>(std::size_t j) { storeFloats(driven + j, subDriven(loadFloats<T>(loFlat + j))); });
    tanhBlock(driven, shaped, 2 * frames);
    overFloats(2 * frames, [&]<class T>(std::size_t j) {
        storeFloats(restFlat + j, loadFloats<T>(restFlat + j) + loadFloats<T>(shaped + j) * kSubReturn - loadFloats<T>(loFlat + j));
    });

    // The envelopes' short chains from frame to frame beside the shaper's independent work.
    float fast = d.fastEnvelope;
    float slow = d.slowEnvelope;
    float measure = d.tailMeasure;
    const float fastRelease = d.fastRelease;
    const float slowRelease = d.slowRelease;
    const float envelopeSmoothing = d.envelopeSmoothing;
    for (std::size_t i = 0; i < frames; ++i) {
        const float m = std::max(std::fabs(dry[i][0]), std::fabs(dry[i][1]));
        fast = std::max(fast * fastRelease, m);
        slow = std::max(slow * slowRelease, m);
        if (fast < kEnvelopeFloor) fast = 0.0f;
        if (slow < kEnvelopeFloor) slow = 0.0f;
        measure += ((slow - fast) / (slow + 1e-6f) - measure) * envelopeSmoothing;
        tail[i] = measure;
        deriveFor(d, amount[i]);
        widenerWeight[i] = d.widenerWeight;
        midIn[i][1] = 0.0f;
        for (int c = 0; c < channels; ++c) midIn[i][c] = midShaperInput(d, mid[i][c]);
    }
    d.fastEnvelope = fast;
    d.slowEnvelope = slow;
    d.tailMeasure = measure;
    highShapedBlock(hi, highShaped, d.previousHigh, frames, stereo);
    for (std::size_t i = 0; i < frames; ++i) side[i] = stereo ? widenerSide(d, highShaped[i], widenerWeight[i]) : 0.0f;

    if (quads) {
#if defined(__SSE2__)
        runQuads<2, ChainLengths<2>{QuadShape{4, 4, 0}, QuadShape{2, 2, 0}}>(wide, {QuadJob{d.midReband.data(), d.midCompA.data(), &midIn, &rest, &midShaped, &rest},
                                                  QuadJob{d.midCompB.data(), d.lowEnhancer.data(), &mid, &dry, &midAligned, &low}},
                                           frames);
#endif
    } else {
        runBlocks<4>({blockJob(d.midReband, midIn, midShaped), blockJob(d.midCompA, rest, rest),
                      blockJob(d.midCompB, mid, midAligned), blockJob(d.lowEnhancer, dry, low)},
                     frames);
    }
    for (std::size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < 2; ++c) rest[i][c] = midShaped[i][c] + rest[i][c] - midAligned[i][c];
    }
    PairBlock& y = midShaped;  // no longer needed
    const TailInputs tailInputs{&low, tail, &highShaped, &hi, side, stereo};
    runTail(d, rest, y, tailInputs, frames);

    float gain[kBlock];
    for (std::size_t i = 0; i < frames; ++i) gain[i] = limiterTarget(y[i]);
    for (std::size_t i = 0; i < frames; ++i) gain[i] = limiterFollow(d, gain[i]);
    for (std::size_t i = 0; i < frames; ++i) {
        const float g = gain[i];
        const float a = amount[i];
        const float outLeft = a * (y[i][0] * g - dry[i][0]) + dry[i][0];
        const float outRight = a * (y[i][1] * g - dry[i][1]) + dry[i][1];
        if (!std::isfinite(outLeft) || (stereo && !std::isfinite(outRight))) return i;
        if (mix[i] != 0.0f) {
            left[i] = left[i] + (outLeft - left[i]) * mix[i];
            if (stereo) right[i] = right[i] + (outRight - right[i]) * mix[i];
        }
    }
    return frames;
}

}  // namespace

void masterProcess(MasterDsp& d, float* left, float* right, std::size_t frames, float amount, bool active) {
    float* const stereoRight = right != nullptr && right != left ? right : nullptr;
    const float amountTarget = clampedAmount(amount);
    const float mixTarget = active && amountTarget > 0.0f ? 1.0f : 0.0f;
    for (std::size_t done = 0; done < frames;) {
        const std::size_t count = std::min(kBlock, frames - done);
        const std::size_t good =
            processBlock(d, left + done, stereoRight != nullptr ? stereoRight + done : nullptr, count, amountTarget, mixTarget);
        done += good;
        if (good == count) continue;
        // Start again from silence and fade back in; the frame that failed stays dry.
        clearRunningState(d);
        d.smoothedAmount = amountTarget;
        d.smoothedMix = 0.0f;
        ++d.errorCount;
        ++done;
    }
}

void masterProcessBands(MasterDsp& d, float out[2], float left, float right, bool stereo, float a) {
    // Both channels go through every section together; a mono call feeds the right one zeros,
    // which stay zeros all the way, so the left's results are the same either way.
    const int channels = stereo ? 2 : 1;
    const float in[2] = {left, stereo ? right : 0.0f};

    float dry[2];
    float lo[2];
    float rest[2];
    float mid[2];
    float hi[2];
    runChains<5>({job(d.dryChain, in, dry), job(d.subBand, in, lo), job(d.subComp, in, rest), job(d.midBand, in, mid),
                  job(d.highBand, in, hi)});

    envelopeStep(d, dry);

    deriveFor(d, a);

    // Sub band, saturated; mid band through the shaper table, then band-limited again.
    float midIn[2] = {0.0f, 0.0f};
    for (int c = 0; c < channels; ++c) {
        rest[c] = rest[c] + masterTanh(subDriven(lo[c])) * kSubReturn - lo[c];
        midIn[c] = midShaperInput(d, mid[c]);
    }
    float midShaped[2];
    float midAligned[2];
    float low[2];
    runChains<4>({job(d.midReband, midIn, midShaped), job(d.midCompA, rest, rest), job(d.midCompB, mid, midAligned),
                  job(d.lowEnhancer, dry, low)});
    for (int c = 0; c < 2; ++c) rest[c] = midShaped[c] + rest[c] - midAligned[c];

    // High band, shaped with a band-limited sine.
    float highShaped[2] = {0.0f, 0.0f};
    for (int c = 0; c < channels; ++c) highShaped[c] = highShapedValue(hi[c], d.previousHigh[c]);

    float y[2];
    runChains<1>({job(d.highComp, rest, rest)});
    for (int c = 0; c < 2; ++c) y[c] = low[c] * kLowEnhance * d.tailMeasure + rest[c] + highShaped[c] - hi[c];

    if (stereo) {
        const float sideValue = widenerSide(d, highShaped, d.widenerWeight);
        y[0] += sideValue;
        y[1] -= sideValue;
    }

    runChains<1>({job(d.outputFilter, y, y)});
    const float g = limiterStep(d, y);

    out[0] = a * (y[0] * g - dry[0]) + dry[0];
    out[1] = a * (y[1] * g - dry[1]) + dry[1];
}

void applyMasterOffline(float* left, float* right, std::size_t frames, double sampleRate, float percent, bool warmUp) {
    if (frames == 0 || left == nullptr || !(percent > 0.0f)) return;
    auto dsp = std::make_unique<MasterDsp>();
    MasterEffect::design(*dsp, kMasterDefaultRate, 0.0, false);
    const double a = amountFromPercent(percent);
    const double rate = sampleRate >= kMinRate && sampleRate <= kMaxRate ? sampleRate : kMasterDefaultRate;
    MasterEffect::design(*dsp, rate, a, a > 0.0);
    const float amount = static_cast<float>(a);
    if (warmUp) {
        // Only the loop's last stretch: the effect forgets what came before it (its longest memory,
        // the slow envelope, falls by e^-10 a second), so earlier frames would move the state by
        // less than float rounding. Chunk by chunk through copies on the stack.
        const auto needed = static_cast<std::size_t>(std::ceil(rate * kMasterWarmUpSeconds));
        float copyLeft[kMasterChunkFrames];
        float copyRight[kMasterChunkFrames];
        for (std::size_t done = frames > needed ? frames - needed : 0; done < frames;) {
            const std::size_t count = std::min(kMasterChunkFrames, frames - done);
            std::copy(left + done, left + done + count, copyLeft);
            if (right != nullptr) std::copy(right + done, right + done + count, copyRight);
            masterProcess(*dsp, copyLeft, right != nullptr ? copyRight : copyLeft, count, amount, a > 0.0);
            done += count;
        }
    }
    masterProcess(*dsp, left, right, frames, amount, a > 0.0);
}

}  // namespace km
