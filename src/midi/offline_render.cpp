#include "midi/offline_render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "arrange/voice_cut_points.h"
#include "engine/loop_gain.h"
#include "engine/master_effect.h"
#include "engine/processor.h"
#include "engine/reverb.h"
#include "engine/shaped_sound.h"
#include "engine/velocity_gain.h"
#include "model/pump.h"
#include "platform/os/job_stop.h"
#include "platform/os/memory_pages.h"

namespace km {

namespace {

constexpr float kReverbReturn = 1.6f;  // the mix bus's gain on the reverb's output
constexpr int kRideVoices = 3;
constexpr int kRideLimitFromRules = 6;
constexpr double kRideFadeSeconds = 0.08;
constexpr int kShortChokeFromRules = 5;
constexpr double kChokeFadeSeconds = 0.005;
constexpr double kLegacyChokeFadeSeconds = 0.01;
constexpr float kPanPi = 3.1415927f;
constexpr float kPanLawGain = 1.4142135f;  // equal power, unity in the middle
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

std::int64_t nearestFrame(double x) { return std::llround(x); }  // halves away from zero

std::int64_t wrapFrame(std::int64_t frame, std::int64_t n) {
    const std::int64_t m = frame % n;
    return m < 0 ? m + n : m;
}

std::int64_t fadeFrames(double rate, double seconds) { return std::max<std::int64_t>(1, nearestFrame(rate * seconds)); }

std::int32_t toInt32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

bool isAudible(const Track& part, bool anySolo) { return !part.mute && (!anySolo || part.solo); }

// The audio a part plays: its shaped sound, else its catalog sound. Holds what it points into.
struct PartSound {
    std::shared_ptr<const ShapedSound> shaped;
    std::shared_ptr<const Sample> plain;
    const float* left = nullptr;
    const float* right = nullptr;
    std::int64_t frames = 0;
    double rate = 0.0;
};

PartSound partSound(const Track& part, const Catalog& catalog, std::int32_t index) {
    PartSound s;
    if (needsShaping(part)) s.shaped = renderShapedSound(part, catalog);
    if (s.shaped) {
        const ShapedSound& shaped = *s.shaped;
        s.left = shaped.left.data();
        s.right = shaped.right.size() >= shaped.left.size() ? shaped.right.data() : shaped.left.data();
        s.frames = static_cast<std::int64_t>(shaped.left.size());
        s.rate = shaped.rate;
    } else {
        s.plain = catalog.sample(index);
        const Sample& sample = s.plain ? *s.plain : catalog.entries[static_cast<std::size_t>(index)];
        s.left = sample.left.data();
        s.right = sample.rightOrLeft().data();
        s.frames = static_cast<std::int64_t>(sample.left.size());
        s.rate = sample.sample_rate;
    }
    if (!(s.rate > 0.0)) s.frames = 0;
    return s;
}

// One hit as it lands in the loop's timeline. Frames count from the loop's start and may run past
// its end (or, for a start moved forward by a loop, lie a pass later); the stem takes them modulo
// the loop length.
struct HitPlan {
    std::int64_t rawStart = 0;  // onset frame minus the lead
    std::int64_t start = 0;     // rawStart, a loop later when it was negative
    std::int64_t length = 0;    // output frames
    double step = 1.0;          // source frames per output frame
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
    std::int64_t chokeAt = kNever;  // where the hat choke's fade begins
    std::int64_t cutAt = kNever;    // where the ride voice limit's fade begins
};

// The first closed-hat frame strictly after `t`, in t's pass of the loop, else the first one of
// the next pass. `closed` is ascending and not empty.
std::int64_t chokeFrame(std::int64_t t, const std::vector<std::int64_t>& closed, std::int64_t n) {
    const std::int64_t within = wrapFrame(t, n);
    const std::int64_t pass = t - within;
    const auto next = std::upper_bound(closed.begin(), closed.end(), within);
    return next != closed.end() ? pass + *next : pass + n + closed.front();
}

struct Fades {
    std::int64_t choke = 1;
    std::int64_t ride = 1;
};

// The factor of the fades at timeline frame `at`; 0 once either has run out.
float fadeAt(const HitPlan& hit, const Fades& fades, std::int64_t at) {
    float f = 1.0f;
    if (at >= hit.chokeAt) {
        const std::int64_t k = at - hit.chokeAt;
        if (k >= fades.choke) return 0.0f;
        f *= static_cast<float>(fades.choke - k) / static_cast<float>(fades.choke);
    }
    if (at >= hit.cutAt) {
        const std::int64_t k = at - hit.cutAt;
        if (k >= fades.ride) return 0.0f;
        f *= static_cast<float>(fades.ride - k) / static_cast<float>(fades.ride);
    }
    return f;
}

// A part's sound as hits at one playback step read it: output frame i of a hit is sample i here.
// At the sound's own rate that is the sound itself; otherwise it is resampled once for every hit,
// into the render's working memory.
struct StepSound {
    double step = 1.0;
    std::int64_t frames = 0;  // output frames before the read position runs past the sound's end
    bool resampled = false;
    std::size_t offset = 0;   // where its left side starts in the working memory; the right follows
    const float* left = nullptr;
    const float* right = nullptr;
};

// Output frames [from, to) of the sound read at `step`: positions in double, truncated to the
// source frame, the fraction rounded to float, then linear interpolation.
void resampleRun(const PartSound& sound, double step, std::int64_t from, std::int64_t to, float* outLeft, float* outRight) {
    const float* sl = sound.left;
    const float* sr = sound.right;
    const std::int64_t last = sound.frames - 1;
    std::int64_t i = from;
#if defined(__SSE2__)
    if (sound.frames <= std::numeric_limits<std::int32_t>::max()) {
        // Four frames at a time, the same operations lane by lane.
        const __m128d stepV = _mm_set1_pd(step);
        const std::int64_t fastEnd = std::min<std::int64_t>(to, std::numeric_limits<std::int32_t>::max() - 4);
        for (; i + 4 <= fastEnd; i += 4) {
            const auto i0 = static_cast<double>(i);
            const __m128d x01 = _mm_mul_pd(_mm_setr_pd(i0, i0 + 1.0), stepV);
            const __m128d x23 = _mm_mul_pd(_mm_setr_pd(i0 + 2.0, i0 + 3.0), stepV);
            const __m128i j01 = _mm_cvttpd_epi32(x01);
            const __m128i j23 = _mm_cvttpd_epi32(x23);
            const __m128 frac = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(x01, _mm_cvtepi32_pd(j01))),
                                              _mm_cvtpd_ps(_mm_sub_pd(x23, _mm_cvtepi32_pd(j23))));
            alignas(16) std::int32_t j[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(j), _mm_unpacklo_epi64(j01, j23));
            std::int64_t k[4];
            for (int q = 0; q < 4; ++q) k[q] = std::min<std::int64_t>(j[q] + 1, last);
            const __m128 l0 = _mm_setr_ps(sl[j[0]], sl[j[1]], sl[j[2]], sl[j[3]]);
            const __m128 l1 = _mm_setr_ps(sl[k[0]], sl[k[1]], sl[k[2]], sl[k[3]]);
            const __m128 r0 = _mm_setr_ps(sr[j[0]], sr[j[1]], sr[j[2]], sr[j[3]]);
            const __m128 r1 = _mm_setr_ps(sr[k[0]], sr[k[1]], sr[k[2]], sr[k[3]]);
            _mm_storeu_ps(outLeft + (i - from), _mm_add_ps(l0, _mm_mul_ps(_mm_sub_ps(l1, l0), frac)));
            _mm_storeu_ps(outRight + (i - from), _mm_add_ps(r0, _mm_mul_ps(_mm_sub_ps(r1, r0), frac)));
        }
    }
#endif
    for (; i < to; ++i) {
        const double x = static_cast<double>(i) * step;
        const auto j = static_cast<std::int64_t>(x);
        const std::int64_t j2 = std::min(j + 1, last);
        const auto frac = static_cast<float>(x - static_cast<double>(j));
        outLeft[i - from] = sl[j] + (sl[j2] - sl[j]) * frac;
        outRight[i - from] = sr[j] + (sr[j2] - sr[j]) * frac;
    }
}


// Where every hit of a part lands, with its gains and the fades of the hat choke and the ride
// voice limit.
std::vector<HitPlan> planHits(const Loop& loop, const Track& part, const PartSound& sound, double leadFrames,
                              float partLevel, float soundGain, const std::vector<std::int64_t>& closedHats, int rate,
                              std::int64_t n) {
    std::vector<HitPlan> hits;
    hits.reserve(part.notes.size());
    const float pan = std::isfinite(part.pan) ? std::clamp(part.pan, -1.0f, 1.0f) : 0.0f;
    const float angle = (pan + 1.0f) * 0.25f * kPanPi;
    const float panLeft = std::cos(angle);
    const float panRight = std::sin(angle);
    for (const Note& note : part.notes) {
        HitPlan hit;
        const double pitch = note.pitch == 0 ? 1.0 : std::exp2(static_cast<double>(note.pitch) / 12.0);
        hit.step = sound.rate / rate * pitch;
        hit.length = static_cast<std::int64_t>(std::ceil(static_cast<double>(sound.frames) / hit.step));
        const std::int64_t lead = nearestFrame(leadFrames / pitch);
        hit.rawStart = nearestFrame(noteTime(loop, note) * rate) - lead;
        hit.start = hit.rawStart < 0 ? hit.rawStart + n : hit.rawStart;
        const float level = partLevel * velocityGain(note.vel) * soundGain;
        hit.gainLeft = panLeft * level * kPanLawGain;
        hit.gainRight = panRight * level * kPanLawGain;
        if (part.role == RoleOpenHat && !closedHats.empty()) hit.chokeAt = chokeFrame(hit.start + lead, closedHats, n);
        hits.push_back(hit);
    }
    if (part.role == RoleRide && loop.rules_version >= kRideLimitFromRules && !hits.empty()) {
        std::vector<std::int32_t> starts;
        std::vector<std::int32_t> lengths;
        for (const HitPlan& hit : hits) {
            starts.push_back(toInt32(hit.rawStart));
            lengths.push_back(toInt32(hit.length));
        }
        const std::vector<std::int64_t> cuts = renderHitMap(starts, lengths, kRideVoices, toInt32(n));
        for (std::size_t h = 0; h < hits.size(); ++h) {
            if (cuts[h] >= 0) hits[h].cutAt = cuts[h] + (hits[h].start - hits[h].rawStart);
        }
    }
    return hits;
}

// Onset frames of every audible closed hat whose sound is in the catalog, within the loop, ascending.
std::vector<std::int64_t> closedHatFrames(const Loop& loop, const Catalog& catalog, bool anySolo, int rate, std::int64_t n) {
    std::vector<std::int64_t> frames;
    if (!loop.hat_choke) return frames;
    for (const Track& part : loop.tracks) {
        if (part.role != RoleClosedHat || !isAudible(part, anySolo) || catalog.indexOf(part.sample) < 0) continue;
        for (const Note& note : part.notes) frames.push_back(wrapFrame(nearestFrame(noteTime(loop, note) * rate), n));
    }
    std::sort(frames.begin(), frames.end());
    return frames;
}

// Loops over runs of samples, eight at a time where the processor has AVX, else four with SSE;
// every sample gets the same single operations either way.
#if defined(__SSE2__)
[[gnu::target("avx")]] std::size_t addScaledAvx(float* into, const float* from, std::size_t n, float by) {
    const __m256 scaleV = _mm256_set1_ps(by);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(into + i, _mm256_add_ps(_mm256_loadu_ps(into + i), _mm256_mul_ps(_mm256_loadu_ps(from + i), scaleV)));
    return i;
}

[[gnu::target("avx")]] std::size_t returnAvx(float* wet, float* mix, std::size_t n) {
    const __m256 returnV = _mm256_set1_ps(kReverbReturn);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 w = _mm256_mul_ps(_mm256_loadu_ps(wet + i), returnV);
        _mm256_storeu_ps(wet + i, w);
        _mm256_storeu_ps(mix + i, _mm256_add_ps(_mm256_loadu_ps(mix + i), w));
    }
    return i;
}
#endif

void addScaledSide(float* into, const float* from, std::size_t n, float by) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (processorHasAvx()) i = addScaledAvx(into, from, n, by);
    const __m128 scaleV = _mm_set1_ps(by);
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(into + i, _mm_add_ps(_mm_loadu_ps(into + i), _mm_mul_ps(_mm_loadu_ps(from + i), scaleV)));
#endif
    for (; i < n; ++i) into[i] += from[i] * by;
}

// The reverb's wet brought to its return level, and added to the mix.
void returnSide(float* wet, float* mix, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (processorHasAvx()) i = returnAvx(wet, mix, n);
#endif
    for (; i < n; ++i) {
        wet[i] *= kReverbReturn;
        mix[i] += wet[i];
    }
}

void scaleSide(float* v, std::size_t n, float by) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 scaleV = _mm_set1_ps(by);
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(v + i, _mm_mul_ps(_mm_loadu_ps(v + i), scaleV));
#endif
    for (; i < n; ++i) v[i] *= by;
}

float peakOfSide(const float* v, std::size_t n, float peak) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 peaks = _mm_set1_ps(peak);
    // A sample that is not a number leaves the peak as it is, as std::max does.
    for (; i + 4 <= n; i += 4) peaks = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(v + i), magnitude), peaks);
    alignas(16) float four[4];
    _mm_store_ps(four, peaks);
    for (float p : four) peak = std::max(peak, p);
#endif
    for (; i < n; ++i) peak = std::max(peak, std::fabs(v[i]));
    return peak;
}

void scale(StereoBuffer& audio, float by) {
    scaleSide(audio.left.data(), audio.left.size(), by);
    scaleSide(audio.right.data(), audio.right.size(), by);
}

float peakOf(const StereoBuffer& audio) {
    return peakOfSide(audio.right.data(), audio.right.size(), peakOfSide(audio.left.data(), audio.left.size(), 0.0f));
}

// A loud render's stem side: `from` ducked by `gains` (when given) and brought down by `by`,
// written past the cache (a stem is not read again here).
void storeLoudSide(float* into, const float* from, const float* gains, std::size_t count, float by) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (reinterpret_cast<std::uintptr_t>(into) % 16 == 0) {
        const __m128 scaleV = _mm_set1_ps(by);
        for (; i + 4 <= count; i += 4) {
            __m128 v = _mm_loadu_ps(from + i);
            if (gains != nullptr) v = _mm_mul_ps(v, _mm_loadu_ps(gains + i));
            _mm_stream_ps(into + i, _mm_mul_ps(v, scaleV));
        }
        _mm_sfence();
    }
#endif
    for (; i < count; ++i) into[i] = (gains != nullptr ? from[i] * gains[i] : from[i]) * by;
}

// Sized to `n` frames, reusing what the side already holds; its contents are left to the caller.
void sizeSide(std::vector<float>& side, std::size_t n) {
    if (side.capacity() < n) {
        // New memory, mapped in one go rather than a page at a time; nothing old is copied over.
        std::vector<float>().swap(side);
        side.reserve(n);
        platform::prefaultForWriting(side.data(), n * sizeof(float));
    }
    side.resize(n);
}

void sizeBuffer(StereoBuffer& audio, std::int64_t n) {
    sizeSide(audio.left, static_cast<std::size_t>(n));
    sizeSide(audio.right, static_cast<std::size_t>(n));
}

// The stems are made block by block, so a block of a stem is built, ducked, sent, mixed and stored
// while it is in the cache; a stem is written to memory once (twice when the render is loud).
constexpr std::int64_t kBlockFrames = 2048;

// Frames [from, to) of one hit that land at one place in the loop, without a wrap inside.
struct HitRun {
    std::size_t hit = 0;
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::int64_t at = 0;  // the loop frame of `from`
};

struct PlannedHit {
    HitPlan plan;
    const StepSound* sound = nullptr;
    std::int64_t fadeFrom = 0;  // frames from here on carry a fade
};

// Everything needed to make an audible part's stem, block by block.
struct PartRender {
    std::size_t stem = 0;
    PartSound sound;
    std::vector<std::unique_ptr<StepSound>> steps;  // hits point at these
    std::vector<PlannedHit> hits;
    std::vector<HitRun> runs;  // in the order of the hits, so every frame adds them in that order
    const std::vector<float>* globalGains = nullptr;  // global PUMP, when it ducks this part
    std::vector<float> ownGains;                      // the part's own ducking, when it has one
    float send = 0.0f;
};

// The part's sound at `step`; a new resampled one takes its place in the working memory after
// `workingFrames`, which grows by its length (it is made once all places are known).
const StepSound* stepSoundFor(PartRender& part, double step, std::size_t& workingFrames) {
    for (const auto& s : part.steps) {
        if (s->step == step) return s.get();
    }
    auto s = std::make_unique<StepSound>();
    s->step = step;
    // Output frame i reads source frame floor(i x step); a hit ends where that reaches the sound's end.
    std::int64_t end = static_cast<std::int64_t>(std::ceil(static_cast<double>(part.sound.frames) / step));
    while (end > 0 && static_cast<std::int64_t>(static_cast<double>(end - 1) * step) >= part.sound.frames) --end;
    s->frames = end;
    if (step == 1.0) {
        s->left = part.sound.left;
        s->right = part.sound.right;
    } else {
        s->resampled = true;
        s->offset = workingFrames;
        workingFrames += 2 * static_cast<std::size_t>(end);
    }
    part.steps.push_back(std::move(s));
    return part.steps.back().get();
}

void resampleInto(PartRender& part, std::vector<float>& working) {
    for (const auto& s : part.steps) {
        if (!s->resampled) continue;
        float* left = working.data() + s->offset;
        float* right = left + s->frames;
        resampleRun(part.sound, s->step, 0, s->frames, left, right);
        s->left = left;
        s->right = right;
    }
}

void planRuns(PartRender& part, const Fades& fades, std::int64_t n) {
    for (std::size_t h = 0; h < part.hits.size(); ++h) {
        PlannedHit& planned = part.hits[h];
        const HitPlan& hit = planned.plan;
        std::int64_t end = std::min(hit.length, planned.sound->frames);
        if (hit.chokeAt != kNever) end = std::min(end, hit.chokeAt + fades.choke - hit.start);
        if (hit.cutAt != kNever) end = std::min(end, hit.cutAt + fades.ride - hit.start);
        planned.fadeFrom = std::max<std::int64_t>(end, 0);
        if (hit.chokeAt != kNever) planned.fadeFrom = std::min(planned.fadeFrom, std::max<std::int64_t>(0, hit.chokeAt - hit.start));
        if (hit.cutAt != kNever) planned.fadeFrom = std::min(planned.fadeFrom, std::max<std::int64_t>(0, hit.cutAt - hit.start));
        for (std::int64_t i = 0; i < end;) {
            const std::int64_t at = wrapFrame(hit.start + i, n);
            const std::int64_t runEnd = std::min(end, i + (n - at));
            part.runs.push_back({h, i, runEnd, at});
            i = runEnd;
        }
    }
}

// Hit frames [from, to) added at `left`/`right`; faded frames take the fades' factor as well.
void addHitFrames(const PlannedHit& hit, const Fades& fades, std::int64_t from, std::int64_t to, float* left, float* right) {
    const HitPlan& plan = hit.plan;
    const std::int64_t plainEnd = std::clamp(hit.fadeFrom, from, to);
    if (plainEnd > from) {
        const auto count = static_cast<std::size_t>(plainEnd - from);
        addScaledSide(left, hit.sound->left + from, count, plan.gainLeft);
        addScaledSide(right, hit.sound->right + from, count, plan.gainRight);
    }
    for (std::int64_t i = plainEnd; i < to; ++i) {
        const float f = fadeAt(plan, fades, plan.start + i);
        left[i - from] += hit.sound->left[i] * plan.gainLeft * f;
        right[i - from] += hit.sound->right[i] * plan.gainRight * f;
    }
}

// Loop frames [from, to) of the part's stem, before its ducking, into `left` and `right`.
void renderPartBlock(const PartRender& part, const Fades& fades, std::int64_t from, std::int64_t to, float* left, float* right) {
    const auto count = static_cast<std::size_t>(to - from);
    std::fill(left, left + count, 0.0f);
    std::fill(right, right + count, 0.0f);
    for (const HitRun& run : part.runs) {
        const std::int64_t lo = std::max(run.at, from);
        const std::int64_t hi = std::min(run.at + (run.to - run.from), to);
        if (lo >= hi) continue;
        addHitFrames(part.hits[run.hit], fades, run.from + (lo - run.at), run.from + (hi - run.at), left + (lo - from),
                     right + (lo - from));
    }
}

// The part's ducking gains from loop frame `from` on, or null when it is not ducked.
const float* partGains(const PartRender& part, std::int64_t from) {
    const std::vector<float>* gains = part.ownGains.empty() ? part.globalGains : &part.ownGains;
    return gains != nullptr ? gains->data() + from : nullptr;
}

// A part's block side finished in one pass: each frame ducked by `gains` (when given), written to
// the stem past the cache, added to the mix and, times `sendGain`, to `send` (when given); the
// same operations, frame by frame, as separate passes would make.
template <bool Ducked, bool Sent>
std::size_t finishSideSimple(const float* v, const float* gains, float* stem, float* mix, float* send, float sendGain,
                             std::size_t from, std::size_t n) {
    for (std::size_t i = from; i < n; ++i) {
        float x = v[i];
        if constexpr (Ducked) x *= gains[i];
        stem[i] = x;
        mix[i] += x;
        if constexpr (Sent) send[i] += x * sendGain;
    }
    return n;
}

#if defined(__SSE2__)
template <bool Ducked, bool Sent>
[[gnu::target("avx")]] std::size_t finishSideAvx(const float* v, const float* gains, float* stem, float* mix, float* send,
                                                 float sendGain, std::size_t n) {
    if (reinterpret_cast<std::uintptr_t>(stem) % 16 != 0) return 0;
    const __m256 sendV = _mm256_set1_ps(sendGain);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 x = _mm256_loadu_ps(v + i);
        if constexpr (Ducked) x = _mm256_mul_ps(x, _mm256_loadu_ps(gains + i));
        _mm_stream_ps(stem + i, _mm256_castps256_ps128(x));
        _mm_stream_ps(stem + i + 4, _mm256_extractf128_ps(x, 1));
        _mm256_storeu_ps(mix + i, _mm256_add_ps(_mm256_loadu_ps(mix + i), x));
        if constexpr (Sent) _mm256_storeu_ps(send + i, _mm256_add_ps(_mm256_loadu_ps(send + i), _mm256_mul_ps(x, sendV)));
    }
    return i;
}
#endif

template <bool Ducked, bool Sent>
void finishSideAs(const float* v, const float* gains, float* stem, float* mix, float* send, float sendGain, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (processorHasAvx()) i = finishSideAvx<Ducked, Sent>(v, gains, stem, mix, send, sendGain, n);
#endif
    finishSideSimple<Ducked, Sent>(v, gains, stem, mix, send, sendGain, i, n);
}

void finishSide(const float* v, const float* gains, float* stem, float* mix, float* send, float sendGain, std::size_t n) {
    if (gains != nullptr) {
        if (send != nullptr) finishSideAs<true, true>(v, gains, stem, mix, send, sendGain, n);
        else finishSideAs<true, false>(v, gains, stem, mix, send, sendGain, n);
    } else {
        if (send != nullptr) finishSideAs<false, true>(v, gains, stem, mix, send, sendGain, n);
        else finishSideAs<false, false>(v, gains, stem, mix, send, sendGain, n);
    }
}

}  // namespace

bool renderLoopOffline(const Loop& loop, const Catalog& catalog, int rate, OfflineRender& out, std::string& error) {
    out.rate = rate;
    if (!checkOfflineRenderSize(loop, rate, error)) {
        out.mix.left.clear();
        out.mix.right.clear();
        out.stems.clear();
        return false;
    }
    const auto n = static_cast<std::int64_t>(offlineRenderFrames(loop, rate));

    const float loopGain = kickNormalisationGain(loop, catalog);
    const bool anySolo = std::any_of(loop.tracks.begin(), loop.tracks.end(), [](const Track& t) { return t.solo; });
    const bool globalPump = loop.per_part_processing != 1 && loop.sidechain > 0;
    if (globalPump && n > 0) applyGlobalPump(loop, rate, static_cast<std::size_t>(n), out.pump);
    const std::vector<float>& pumpCurve = out.pump;
    const Fades fades{fadeFrames(rate, loop.rules_version >= kShortChokeFromRules ? kChokeFadeSeconds : kLegacyChokeFadeSeconds),
                      fadeFrames(rate, kRideFadeSeconds)};
    const std::vector<std::int64_t> closedHats = n > 0 ? closedHatFrames(loop, catalog, anySolo, rate, n) : std::vector<std::int64_t>{};

    // A stem per part in the catalog; only parts that make a sound are rendered, the rest stay silent.
    std::size_t stemCount = 0;
    std::vector<PartRender> parts;
    bool anySend = false;
    std::size_t workingFrames = 0;
    for (const Track& part : loop.tracks) {
        // A render on a worker (a drag's audio) stops soon when nobody needs it any more.
        platform::throwIfJobStopped();
        const std::int32_t index = catalog.indexOf(part.sample);
        if (index < 0) continue;
        const std::size_t stem = stemCount++;
        if (stemCount > out.stems.size()) out.stems.emplace_back();
        out.stems[stem].name = part.id + "_" + part.sample;
        if (!isAudible(part, anySolo) || n <= 0) continue;
        PartRender render;
        render.stem = stem;
        // Any audible send gives the loop a reverb stem, even one that stays silent.
        render.send = std::isfinite(part.reverb) ? std::clamp(part.reverb, 0.0f, 100.0f) / 100.0f : 0.0f;
        anySend = anySend || render.send > 0.0f;
        render.sound = partSound(part, catalog, index);
        if (render.sound.frames <= 0) continue;
        double lead = partLeadSeconds(part, catalog, render.sound.shaped.get());
        if (!std::isfinite(lead)) lead = 0.0;
        const double leadFrames = static_cast<double>(nearestFrame(lead * rate));
        const float partLevel = part.gain_pct * loopGain / 100.0f;
        const float soundGain = catalog.entries[static_cast<std::size_t>(index)].gain;
        for (const HitPlan& hit : planHits(loop, part, render.sound, leadFrames, partLevel, soundGain, closedHats, rate, n))
            render.hits.push_back({hit, stepSoundFor(render, hit.step, workingFrames), 0});
        planRuns(render, fades, n);
        if (render.runs.empty()) continue;
        if (globalPump) {
            if (part.role != RoleKick && part.role != RoleReverseClap && part.role != RoleReverseHat) render.globalGains = &pumpCurve;
        } else if (isPartDucked(loop, part)) {
            render.ownGains = partDuckCurve(loop, part, rate, static_cast<std::size_t>(n));
        }
        parts.push_back(std::move(render));
    }
    if (anySend) {
        if (stemCount + 1 > out.stems.size()) out.stems.emplace_back();
        out.stems[stemCount++].name = "reverb";
    }
    out.stems.resize(stemCount);
    if (out.working.size() < workingFrames) out.working.resize(workingFrames);
    for (PartRender& part : parts) resampleInto(part, out.working);
    sizeBuffer(out.mix, n);
    for (RenderStem& stem : out.stems) {
        platform::throwIfJobStopped();
        sizeBuffer(stem.audio, n);
    }

    // The mix of the parts, and the reverb's mono input in the reverb stem's left side until the
    // reverb takes it.
    std::vector<float> blockLeft(kBlockFrames);
    std::vector<float> blockRight(kBlockFrames);
    std::vector<float> sendLeft(anySend ? kBlockFrames : 0);
    std::vector<float> sendRight(anySend ? kBlockFrames : 0);
    float* reverbInput = anySend ? out.stems.back().audio.left.data() : nullptr;
    for (std::int64_t from = 0; from < n; from += kBlockFrames) {
        platform::throwIfJobStopped();
        const std::int64_t to = std::min(n, from + kBlockFrames);
        const auto count = static_cast<std::size_t>(to - from);
        float* mixLeft = out.mix.left.data() + from;
        float* mixRight = out.mix.right.data() + from;
        std::fill(mixLeft, mixLeft + count, 0.0f);
        std::fill(mixRight, mixRight + count, 0.0f);
        std::fill(sendLeft.begin(), sendLeft.end(), 0.0f);
        std::fill(sendRight.begin(), sendRight.end(), 0.0f);
        for (const PartRender& part : parts) {
            renderPartBlock(part, fades, from, to, blockLeft.data(), blockRight.data());
            const float* gains = partGains(part, from);
            const bool sent = part.send > 0.0f;
            StereoBuffer& stem = out.stems[part.stem].audio;
            finishSide(blockLeft.data(), gains, stem.left.data() + from, mixLeft, sent ? sendLeft.data() : nullptr, part.send, count);
            finishSide(blockRight.data(), gains, stem.right.data() + from, mixRight, sent ? sendRight.data() : nullptr, part.send,
                       count);
        }
#if defined(__SSE2__)
        _mm_sfence();
#endif
        if (anySend) {
            // The reverb takes the sum of its two sends; that sum with a zero right is the same input.
            for (std::size_t i = 0; i < count; ++i) reverbInput[static_cast<std::size_t>(from) + i] = sendLeft[i] + sendRight[i];
        }
    }

    if (anySend) {
        // The first pass fills the tail the loop's end leaves; the second is the one heard.
        Reverb reverb;
        reverb.resize(rate, loop.room);
        StereoBuffer& wet = out.stems.back().audio;
        const std::vector<float> zeros(kBlockFrames, 0.0f);
        for (int pass = 0; pass < 2; ++pass) {
            for (std::int64_t from = 0; from < n; from += kBlockFrames) {
                platform::throwIfJobStopped();
                const auto count = static_cast<std::size_t>(std::min(n, from + kBlockFrames) - from);
                const auto at = static_cast<std::size_t>(from);
                // The heard pass writes the wet over its own input, which the reverb reads first.
                float* wetLeft = pass == 0 ? blockLeft.data() : wet.left.data() + at;
                float* wetRight = pass == 0 ? blockRight.data() : wet.right.data() + at;
                reverb.processBlock(reverbInput + at, zeros.data(), wetLeft, wetRight, count);
                if (pass == 1) {
                    returnSide(wetLeft, out.mix.left.data() + at, count);
                    returnSide(wetRight, out.mix.right.data() + at, count);
                }
            }
        }
    }

    if (loop.orlo_on && loop.orlo_amount > 0 && n > 0) {
        applyMasterOffline(out.mix.left.data(), out.mix.right.data(), static_cast<std::size_t>(n), rate,
                           static_cast<float>(loop.orlo_amount), true);
    }

    const float peak = peakOf(out.mix);
    const bool bringDown = peak > kOfflinePeak;
    const float by = bringDown ? kOfflinePeak / peak : 1.0f;
    if (bringDown) {
        scale(out.mix, by);
        if (anySend) scale(out.stems.back().audio, by);
    }

    // A loud render's stems are made again, brought down on the way (cheaper than reading them
    // back to scale them).
    std::vector<bool> rendered(out.stems.size(), false);
    for (const PartRender& part : parts) {
        StereoBuffer& stem = out.stems[part.stem].audio;
        rendered[part.stem] = true;
        if (!bringDown) continue;
        for (std::int64_t from = 0; from < n; from += kBlockFrames) {
            platform::throwIfJobStopped();
            const std::int64_t to = std::min(n, from + kBlockFrames);
            const auto count = static_cast<std::size_t>(to - from);
            renderPartBlock(part, fades, from, to, blockLeft.data(), blockRight.data());
            const float* gains = partGains(part, from);
            storeLoudSide(stem.left.data() + from, blockLeft.data(), gains, count, by);
            storeLoudSide(stem.right.data() + from, blockRight.data(), gains, count, by);
        }
    }
    for (std::size_t s = 0; s < out.stems.size(); ++s) {
        if (rendered[s] || (anySend && s + 1 == out.stems.size())) continue;
        std::fill(out.stems[s].audio.left.begin(), out.stems[s].audio.left.end(), 0.0f);
        std::fill(out.stems[s].audio.right.begin(), out.stems[s].audio.right.end(), 0.0f);
    }
    return true;
}

OfflineRender renderLoopOffline(const Loop& loop, const Catalog& catalog, int rate) {
    OfflineRender out;
    std::string error;
    renderLoopOffline(loop, catalog, rate, out, error);
    return out;
}

bool withKeptOfflineRender(const Loop& loop, const Catalog& catalog, int rate,
                           const std::function<bool(const OfflineRender&)>& use, std::string& error) {
    thread_local OfflineRender kept;
    const bool ok = renderLoopOffline(loop, catalog, rate, kept, error) && use(kept);
    std::size_t samples = kept.working.capacity() + kept.mix.left.capacity() + kept.mix.right.capacity();
    for (const RenderStem& stem : kept.stems) samples += stem.audio.left.capacity() + stem.audio.right.capacity();
    if (samples > kKeptRenderSamples) kept = OfflineRender{};
    return ok;
}

}  // namespace km
