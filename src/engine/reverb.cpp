/*
 * Mixes two sends to mono, feeds eight damped combs per side and passes each side's sum through
 * four allpasses in series. The lines, their positions and the comb states hold the whole tail;
 * the single-frame and block paths both continue from them, so calls to the two can be
 * interleaved. The block path cuts its input into runs in which no comb wraps, then works on
 * several frames at once, keeping the order of additions so that the results match the
 * single-frame path bit for bit. Until `resize` has run, both paths give silence.
 */
#include "engine/reverb.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "engine/processor.h"

namespace km {

namespace {

constexpr std::array<int, kReverbCombs> kCombTunings = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<int, kReverbAllpasses> kAllpassTunings = {556, 441, 341, 225};
constexpr double kTuningRate = 44100.0;
constexpr std::int32_t kReverbMinRate = 8000;
constexpr std::int32_t kReverbMaxRate = 768000;
constexpr float kInputGain = 0.015f;
constexpr float kAllpassFeedback = 0.5f;
// Decaying values below this are flushed so the tail never turns denormal.
constexpr float kFlushBelow = 1e-15f;

float flushed(float v) { return std::fabs(v) < kFlushBelow ? 0.0f : v; }

// Fractions are cut off: tuning 1116 at 48000 Hz scales to 1214.69 and gives 1214 frames. The
// floor of 1 keeps the wrap tests valid, since they compare an already advanced position with the
// length and a length of 0 would never match.
std::size_t tunedLength(int tuning, double scale) {
    return std::max<std::size_t>(1, static_cast<std::size_t>(tuning * scale));
}

}  // namespace

void Reverb::resize(std::int32_t sampleRate, std::int32_t roomPct) {
    const std::int32_t rate = sampleRate <= 0 ? kReverbDefaultRate : std::clamp(sampleRate, kReverbMinRate, kReverbMaxRate);
    const double scale = rate / kTuningRate;
    for (int k = 0; k < kReverbCombs; ++k) {
        lines_[static_cast<std::size_t>(k)].assign(tunedLength(kCombTunings[static_cast<std::size_t>(k)], scale), 0.0f);
        lines_[static_cast<std::size_t>(k + kReverbCombs)].assign(
            tunedLength(kCombTunings[static_cast<std::size_t>(k)] + kReverbStereoSpread, scale), 0.0f);
    }
    const std::size_t firstAllpass = 2 * kReverbCombs;
    for (int k = 0; k < kReverbAllpasses; ++k) {
        lines_[firstAllpass + static_cast<std::size_t>(k)].assign(
            tunedLength(kAllpassTunings[static_cast<std::size_t>(k)], scale), 0.0f);
        lines_[firstAllpass + static_cast<std::size_t>(k + kReverbAllpasses)].assign(
            tunedLength(kAllpassTunings[static_cast<std::size_t>(k)] + kReverbStereoSpread, scale), 0.0f);
    }
    // Taken only after the lines have their final size, since assign may move a vector's storage
    // and leave an earlier pointer dangling.
    for (std::size_t k = 0; k < kLines; ++k) {
        data_[k] = lines_[k].data();
        length_[k] = lines_[k].size();
    }
    setSize(roomPct);
    clear();
}

void Reverb::setSize(std::int32_t roomPct) {
    const float p = static_cast<float>(std::clamp(roomPct, 0, 100)) / 100.0f;
    feedback_ = 0.27f * p + 0.7f;
    damping_ = 0.4f - 0.2f * p;
}

// Positions may restart at 0 because a line full of zeros sounds the same from any position.
// Sizes, feedback and damping stay as they are.
void Reverb::clear() {
    for (std::vector<float>& line : lines_) std::fill(line.begin(), line.end(), 0.0f);
    combState_.fill(0.0f);
    index_.fill(0);
}

void Reverb::process(float sendLeft, float sendRight, float& wetLeft, float& wetRight) {
    wetLeft = 0.0f;
    wetRight = 0.0f;
    if (lines_[0].empty()) return;
    float input = (sendLeft + sendRight) * kInputGain;
    // One bad sample would otherwise ring in the lines until the next clear.
    if (!std::isfinite(input)) input = 0.0f;

    const float damping = damping_;
    const float keep = 1.0f - damping;
    float sums[2] = {0.0f, 0.0f};
    const float feedback = feedback_;
    for (std::size_t side = 0; side < 2; ++side) {
        // Combs run in parallel on the same input. The value leaving the line is added to the sum
        // undamped; the one-pole low-pass in combState_ shapes only what is fed back, and its
        // weights, damping and 1 - damping, add up to 1, so a steady level passes it unchanged.
        for (std::size_t k = side * kReverbCombs; k < (side + 1) * kReverbCombs; ++k) {
            float* line = data_[k];
            std::uint64_t at = index_[k];
            const float y = line[at];
            const float state = flushed(damping * combState_[k] + keep * y);
            combState_[k] = state;
            line[at] = flushed(state * feedback + input);
            index_[k] = ++at == length_[k] ? 0 : at;
            sums[side] += y;
        }
    }
    float out[2];
    for (std::size_t side = 0; side < 2; ++side) {
        float x = sums[side];
        // Here the output of one allpass is the input of the next. Both the stored value and the
        // output use the old `y`: x = 1 and y = 0.5 store 1.25 and pass on -0.5.
        for (std::size_t k = 0; k < kReverbAllpasses; ++k) {
            const std::size_t n = 2 * kReverbCombs + side * kReverbAllpasses + k;
            float* line = data_[n];
            std::uint64_t at = index_[n];
            const float y = line[at];
            line[at] = flushed(kAllpassFeedback * y + x);
            index_[n] = ++at == length_[n] ? 0 : at;
            x = y - x;
        }
        out[side] = x;
    }
    wetLeft = out[0];
    wetRight = out[1];
}

namespace {

// Upper bound of a run, and so the size of the stack buffers that processRun fills.
constexpr std::size_t kRunFrames = 64;

#if defined(__SSE2__)
// Rows of eight lanes turned so that lane j of row f becomes lane f of row j.
[[gnu::target("avx")]] inline void transpose8(__m256* r) {
    // Three steps: unpacking interleaves pairs of rows, shuffling joins pairs into fours, and the
    // last step joins 128-bit halves, 0x20 taking the low ones and 0x31 the high ones. Row 0 thus
    // ends as lane 0 of rows 0 to 7, and row 4 as lane 4. Applying it twice restores the rows,
    // which combsAvx uses to get back to line order.
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]);
    const __m256 t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]);
    const __m256 t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]);
    const __m256 t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]);
    const __m256 t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 s0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    r[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
    r[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
    r[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
    r[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
    r[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
    r[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
    r[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
    r[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}

// Vector form of `flushed`: the mask clears the sign bit, and lanes whose magnitude is below the
// threshold are zeroed. The ordered comparison is false for NaN, so NaN passes through as it does
// in the scalar form.
[[gnu::target("avx")]] inline __m256 flushed8(__m256 v) {
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    return _mm256_andnot_ps(_mm256_cmp_ps(_mm256_and_ps(v, magnitude), _mm256_set1_ps(kFlushBelow), _CMP_LT_OS), v);
}

// The combs eight frames at a time where the processor has AVX: a side's eight combs in one
// register, each lane taking the steps of the four-wide loop in processRun. Returns the frames done.
[[gnu::target("avx")]] std::size_t combsAvx(float* const* at, const float* input, float* state, float damping,
                                            float feedback, float* sumsLeft, float* sumsRight, std::size_t frames) {
    const __m256 dampingV = _mm256_set1_ps(damping);
    const __m256 keepV = _mm256_set1_ps(1.0f - damping);
    const __m256 feedbackV = _mm256_set1_ps(feedback);
    __m256 states[2] = {_mm256_loadu_ps(state), _mm256_loadu_ps(state + 8)};
    float* sums[2] = {sumsLeft, sumsRight};
    std::size_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        // Both sides' rows at once, so that their two chains of frames overlap.
        __m256 rows[2][8];
#pragma GCC unroll 2
        for (std::size_t side = 0; side < 2; ++side) {
#pragma GCC unroll 8
            // Loaded by line: lane f of row j is frame i + f of comb j. Adding the rows before the
            // transpose sums eight frames at once, comb 0 first and comb 7 last; float addition
            // rounds at each step, so another order could change the bits.
            for (std::size_t j = 0; j < 8; ++j) rows[side][j] = _mm256_loadu_ps(at[8 * side + j] + i);
            __m256 sum = _mm256_setzero_ps();
#pragma GCC unroll 8
            for (std::size_t j = 0; j < 8; ++j) sum = _mm256_add_ps(sum, rows[side][j]);
            _mm256_storeu_ps(sums[side] + i, sum);
            transpose8(rows[side]);
        }
#pragma GCC unroll 8
        // Frames go strictly in order, because each state builds on the one of the frame before.
        // The value to write replaces the value read in `rows`, whose sum is already stored.
        for (std::size_t f = 0; f < 8; ++f) {
            const __m256 in = _mm256_broadcast_ss(input + i + f);
#pragma GCC unroll 2
            for (std::size_t side = 0; side < 2; ++side) {
                states[side] = flushed8(_mm256_add_ps(_mm256_mul_ps(dampingV, states[side]), _mm256_mul_ps(keepV, rows[side][f])));
                rows[side][f] = flushed8(_mm256_add_ps(_mm256_mul_ps(states[side], feedbackV), in));
            }
        }
#pragma GCC unroll 2
        for (std::size_t side = 0; side < 2; ++side) {
            transpose8(rows[side]);
#pragma GCC unroll 8
            for (std::size_t j = 0; j < 8; ++j) _mm256_storeu_ps(at[8 * side + j] + i, rows[side][j]);
        }
    }
    // Handed back so that the caller's narrower loops go on from the last frame done here.
    _mm256_storeu_ps(state, states[0]);
    _mm256_storeu_ps(state + 8, states[1]);
    return i;
}

// Frames of one allpass, eight at a time where the processor has AVX. Returns the frames done.
[[gnu::target("avx")]] std::size_t allpassAvx(float* line, float* x, std::size_t frames) {
    const __m256 halfV = _mm256_set1_ps(kAllpassFeedback);
    std::size_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        const __m256 y = _mm256_loadu_ps(line + i);
        const __m256 xv = _mm256_loadu_ps(x + i);
        _mm256_storeu_ps(line + i, flushed8(_mm256_add_ps(_mm256_mul_ps(halfV, y), xv)));
        _mm256_storeu_ps(x + i, _mm256_sub_ps(y, xv));
    }
    return i;
}
#endif

// Frames of one allpass, frame by frame, in a stretch that ends before its line wraps: then no
// frame reads what another writes, so several go at once.
void allpassStretch(float* line, float* x, std::size_t frames, bool avx) {
    // One counter runs through the loops, each taking what the wider one left: with AVX, a stretch
    // of 15 frames goes as 8, 4 and 3.
    std::size_t i = 0;
#if defined(__SSE2__)
    if (avx) i = allpassAvx(line, x, frames);
    const __m128 halfV = _mm_set1_ps(kAllpassFeedback);
    const __m128 tiny = _mm_set1_ps(kFlushBelow);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    for (; i + 4 <= frames; i += 4) {
        const __m128 y = _mm_loadu_ps(line + i);
        const __m128 xv = _mm_loadu_ps(x + i);
        const __m128 v = _mm_add_ps(_mm_mul_ps(halfV, y), xv);
        _mm_storeu_ps(line + i, _mm_andnot_ps(_mm_cmplt_ps(_mm_and_ps(v, magnitude), tiny), v));
        _mm_storeu_ps(x + i, _mm_sub_ps(y, xv));
    }
#else
    (void)avx;
#endif
    for (; i < frames; ++i) {
        const float y = line[i];
        line[i] = flushed(kAllpassFeedback * y + x[i]);
        x[i] = y - x[i];
    }
}

}  // namespace

void Reverb::processBlock(const float* sendLeft, const float* sendRight, float* wetLeft, float* wetRight,
                          std::size_t frames) {
    if (lines_[0].empty()) {
        std::fill(wetLeft, wetLeft + frames, 0.0f);
        std::fill(wetRight, wetRight + frames, 0.0f);
        return;
    }
    for (std::size_t done = 0; done < frames;) {
        // A run ends before any comb line wraps, so within it every comb is read and written at
        // consecutive positions, each read before it is written; the allpasses split it further.
        std::size_t run = std::min(kRunFrames, frames - done);
        // Positions are below their lengths here, so a run has at least one frame and the outer
        // loop ends. A comb 1116 frames long standing at 1100 cuts the run to 16.
        for (std::size_t k = 0; k < 2 * kReverbCombs; ++k) run = std::min<std::size_t>(run, length_[k] - index_[k]);
        processRun(sendLeft + done, sendRight + done, wetLeft + done, wetRight + done, run);
        done += run;
    }
}

void Reverb::processRun(const float* sendLeft, const float* sendRight, float* wetLeft, float* wetRight, std::size_t frames) {
    // The run's sends are all mixed into this buffer before the first wet value is written at the
    // end, which is what allows wet and send to share memory.
    float input[kRunFrames];
    std::size_t first = 0;
#if defined(__SSE2__)
    {
        // What the loop below does, four frames at a time: a value that is not finite becomes 0.
        const __m128 gainV = _mm_set1_ps(kInputGain);
        const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        // Infinity is not below infinity and NaN compares false, so the mask zeroes both and keeps
        // finite values as they are.
        for (; first + 4 <= frames; first += 4) {
            const __m128 v = _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(sendLeft + first), _mm_loadu_ps(sendRight + first)), gainV);
            _mm_storeu_ps(input + first, _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(v, magnitude), infinity), v));
        }
    }
#endif
    for (std::size_t i = first; i < frames; ++i) {
        const float v = (sendLeft[i] + sendRight[i]) * kInputGain;
        input[i] = std::isfinite(v) ? v : 0.0f;
    }

    // The combs: each frame's value read from every line, the damped state written back; the
    // sixteen states run side by side (a comb is read one line length after it was written).
    float* at[2 * kReverbCombs];
    for (std::size_t k = 0; k < 2 * kReverbCombs; ++k) at[k] = data_[k] + index_[k];
    float sums[2][kRunFrames];
    const float damping = damping_;
    const float keep = 1.0f - damping;
    const float feedback = feedback_;
    float state[2 * kReverbCombs];
    std::copy(combState_.begin(), combState_.end(), state);
    const bool avx = processorHasAvx();
#if defined(__SSE2__)
    // With AVX a run of 23 frames is split into 16 frames here, 4 in the next loop and 3 one at a
    // time; without it, into 20 and 3. The states must be loaded after this call, since it
    // advances them in `state`.
    std::size_t i = avx ? combsAvx(at, input, state, damping, feedback, sums[0], sums[1], frames) : 0;
    const __m128 dampingV = _mm_set1_ps(damping);
    const __m128 keepV = _mm_set1_ps(keep);
    const __m128 feedbackV = _mm_set1_ps(feedback);
    const __m128 tiny = _mm_set1_ps(kFlushBelow);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const auto flushedV = [&](__m128 v) { return _mm_andnot_ps(_mm_cmplt_ps(_mm_and_ps(v, magnitude), tiny), v); };
    __m128 states[4];
    for (std::size_t g = 0; g < 4; ++g) states[g] = _mm_loadu_ps(state + 4 * g);
    // Four frames at a time: each line's four values are read and written whole, turned so that
    // a register holds four combs of one frame; the steps are the frame-by-frame ones below.
    for (; i + 4 <= frames; i += 4) {
        __m128 sumsV[2] = {_mm_setzero_ps(), _mm_setzero_ps()};
#pragma GCC unroll 4
        // Groups 0 and 1 hold the left combs and 2 and 3 the right ones, hence g / 2 as the side;
        // rising g keeps the sums in comb order 0 to 7.
        for (std::size_t g = 0; g < 4; ++g) {
            __m128 rows[4];
#pragma GCC unroll 4
            for (std::size_t j = 0; j < 4; ++j) rows[j] = _mm_loadu_ps(at[4 * g + j] + i);
            // The sums add the combs in their order, four frames side by side.
#pragma GCC unroll 4
            for (std::size_t j = 0; j < 4; ++j) sumsV[g / 2] = _mm_add_ps(sumsV[g / 2], rows[j]);
            _MM_TRANSPOSE4_PS(rows[0], rows[1], rows[2], rows[3]);
#pragma GCC unroll 4
            for (std::size_t f = 0; f < 4; ++f) {
                states[g] = flushedV(_mm_add_ps(_mm_mul_ps(dampingV, states[g]), _mm_mul_ps(keepV, rows[f])));
                rows[f] = flushedV(_mm_add_ps(_mm_mul_ps(states[g], feedbackV), _mm_set1_ps(input[i + f])));
            }
            _MM_TRANSPOSE4_PS(rows[0], rows[1], rows[2], rows[3]);
#pragma GCC unroll 4
            for (std::size_t j = 0; j < 4; ++j) _mm_storeu_ps(at[4 * g + j] + i, rows[j]);
        }
        _mm_storeu_ps(sums[0] + i, sumsV[0]);
        _mm_storeu_ps(sums[1] + i, sumsV[1]);
    }
    for (; i < frames; ++i) {
        float y[2 * kReverbCombs];
#pragma GCC unroll 16
        // Read in full before any line is written, because the sums further down need the old
        // values.
        for (std::size_t k = 0; k < 2 * kReverbCombs; ++k) y[k] = at[k][i];
        const __m128 in = _mm_set1_ps(input[i]);
#pragma GCC unroll 4
        for (std::size_t g = 0; g < 4; ++g) {
            const __m128 yv = _mm_setr_ps(y[4 * g], y[4 * g + 1], y[4 * g + 2], y[4 * g + 3]);
            states[g] = flushedV(_mm_add_ps(_mm_mul_ps(dampingV, states[g]), _mm_mul_ps(keepV, yv)));
            // _mm_store_ps requires 16-byte alignment. The four lanes go to four different lines,
            // so they are stored one by one.
            alignas(16) float written[4];
            _mm_store_ps(written, flushedV(_mm_add_ps(_mm_mul_ps(states[g], feedbackV), in)));
#pragma GCC unroll 4
            for (std::size_t j = 0; j < 4; ++j) at[4 * g + j][i] = written[j];
        }
#pragma GCC unroll 2
        for (std::size_t side = 0; side < 2; ++side) {
            float sum = 0.0f;
#pragma GCC unroll 8
            for (std::size_t k = side * kReverbCombs; k < (side + 1) * kReverbCombs; ++k) sum += y[k];
            sums[side][i] = sum;
        }
    }
    for (std::size_t g = 0; g < 4; ++g) _mm_storeu_ps(state + 4 * g, states[g]);
#else
    for (std::size_t i = 0; i < frames; ++i) {
        float y[2 * kReverbCombs];
        for (std::size_t k = 0; k < 2 * kReverbCombs; ++k) y[k] = at[k][i];
        for (std::size_t k = 0; k < 2 * kReverbCombs; ++k) {
            state[k] = flushed(damping * state[k] + keep * y[k]);
            at[k][i] = flushed(state[k] * feedback + input[i]);
        }
        for (std::size_t side = 0; side < 2; ++side) {
            float sum = 0.0f;
            for (std::size_t k = side * kReverbCombs; k < (side + 1) * kReverbCombs; ++k) sum += y[k];
            sums[side][i] = sum;
        }
    }
#endif
    std::copy(state, state + 2 * kReverbCombs, combState_.begin());

    // The allpasses in series, each in stretches that end where its line wraps.
    float* wet[2] = {wetLeft, wetRight};
    for (std::size_t side = 0; side < 2; ++side) {
        // `x` is input and output at once: each allpass overwrites the sums with its result for
        // the next.
        float* x = sums[side];
        for (std::size_t a = 0; a < kReverbAllpasses; ++a) {
            const std::size_t n = 2 * kReverbCombs + side * kReverbAllpasses + a;
            for (std::size_t done = 0; done < frames;) {
                // An allpass line can be shorter than a run and wrap more than once: at 8000 Hz
                // the shortest has 40 frames, and 64 frames starting at position 30 go as 10, 40
                // and 14.
                const std::size_t stretch = std::min<std::size_t>(frames - done, length_[n] - index_[n]);
                allpassStretch(data_[n] + index_[n], x + done, stretch, avx);
                done += stretch;
                index_[n] += stretch;
                if (index_[n] == length_[n]) index_[n] = 0;
            }
        }
        std::copy(x, x + frames, wet[side]);
    }
    // The run was cut to fit, so a position can reach its length but not pass it, and a test for
    // equality is enough.
    for (std::size_t k = 0; k < 2 * kReverbCombs; ++k) {
        index_[k] += frames;
        if (index_[k] == length_[k]) index_[k] = 0;
    }
}

}  // namespace km
