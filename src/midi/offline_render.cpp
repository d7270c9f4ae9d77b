#include "midi/offline_render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "arrange/voice_cut_points.h"
#include "engine/loop_gain.h"
#include "engine/master_effect.h"
#include "engine/reverb.h"
#include "engine/shaped_sound.h"
#include "engine/velocity_gain.h"
#include "model/pump.h"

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

// Adds output frames [from, to) of the hit into the stem at `pos` onwards (no wrap inside).
// Without fades the factor 1 is left out; the products are the same.
template <bool kFaded, bool kSameRate>
void addRun(const PartSound& sound, const HitPlan& hit, const Fades& fades, std::int64_t from, std::int64_t to,
            float* outLeft, float* outRight) {
    const float* sl = sound.left;
    const float* sr = sound.right;
    const std::int64_t last = sound.frames - 1;
    std::int64_t i = from;
#if defined(__SSE2__)
    if (!kFaded && !kSameRate && sound.frames <= std::numeric_limits<std::int32_t>::max()) {
        // Four frames at a time: the same operations lane by lane (positions in double, truncated
        // to the source frame, the fraction rounded to float).
        const __m128d step = _mm_set1_pd(hit.step);
        const __m128 gainLeft = _mm_set1_ps(hit.gainLeft);
        const __m128 gainRight = _mm_set1_ps(hit.gainRight);
        const std::int64_t fastEnd = std::min<std::int64_t>(to, std::numeric_limits<std::int32_t>::max() - 4);
        for (; i + 4 <= fastEnd; i += 4) {
            const auto i0 = static_cast<double>(i);
            const __m128d x01 = _mm_mul_pd(_mm_setr_pd(i0, i0 + 1.0), step);
            const __m128d x23 = _mm_mul_pd(_mm_setr_pd(i0 + 2.0, i0 + 3.0), step);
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
            const __m128 l = _mm_add_ps(l0, _mm_mul_ps(_mm_sub_ps(l1, l0), frac));
            const __m128 r = _mm_add_ps(r0, _mm_mul_ps(_mm_sub_ps(r1, r0), frac));
            float* dl = outLeft + (i - from);
            float* dr = outRight + (i - from);
            _mm_storeu_ps(dl, _mm_add_ps(_mm_loadu_ps(dl), _mm_mul_ps(l, gainLeft)));
            _mm_storeu_ps(dr, _mm_add_ps(_mm_loadu_ps(dr), _mm_mul_ps(r, gainRight)));
        }
    }
    if (!kFaded && kSameRate) {
        const __m128 gainLeft = _mm_set1_ps(hit.gainLeft);
        const __m128 gainRight = _mm_set1_ps(hit.gainRight);
        for (; i + 4 <= to; i += 4) {
            float* dl = outLeft + (i - from);
            float* dr = outRight + (i - from);
            _mm_storeu_ps(dl, _mm_add_ps(_mm_loadu_ps(dl), _mm_mul_ps(_mm_loadu_ps(sl + i), gainLeft)));
            _mm_storeu_ps(dr, _mm_add_ps(_mm_loadu_ps(dr), _mm_mul_ps(_mm_loadu_ps(sr + i), gainRight)));
        }
    }
#endif
    for (; i < to; ++i) {
        float l;
        float r;
        if constexpr (kSameRate) {
            l = sl[i];
            r = sr[i];
        } else {
            const double x = static_cast<double>(i) * hit.step;
            const auto j = static_cast<std::int64_t>(x);
            const std::int64_t j2 = std::min(j + 1, last);
            const auto frac = static_cast<float>(x - static_cast<double>(j));
            l = sl[j] + (sl[j2] - sl[j]) * frac;
            r = sr[j] + (sr[j2] - sr[j]) * frac;
        }
        float* dl = outLeft + (i - from);
        float* dr = outRight + (i - from);
        if constexpr (kFaded) {
            const float f = fadeAt(hit, fades, hit.start + i);
            *dl += l * hit.gainLeft * f;
            *dr += r * hit.gainRight * f;
        } else {
            *dl += l * hit.gainLeft;
            *dr += r * hit.gainRight;
        }
    }
}

void addHit(const PartSound& sound, const HitPlan& hit, const Fades& fades, StereoBuffer& stem, std::int64_t n) {
    std::int64_t end = hit.length;
    // Output frame i reads source frame floor(i x step); the hit ends where that reaches the sound's end.
    while (end > 0 && static_cast<std::int64_t>(static_cast<double>(end - 1) * hit.step) >= sound.frames) --end;
    if (hit.chokeAt != kNever) end = std::min(end, hit.chokeAt + fades.choke - hit.start);
    if (hit.cutAt != kNever) end = std::min(end, hit.cutAt + fades.ride - hit.start);
    std::int64_t fadeFrom = std::max<std::int64_t>(end, 0);
    if (hit.chokeAt != kNever) fadeFrom = std::min(fadeFrom, std::max<std::int64_t>(0, hit.chokeAt - hit.start));
    if (hit.cutAt != kNever) fadeFrom = std::min(fadeFrom, std::max<std::int64_t>(0, hit.cutAt - hit.start));
    const bool sameRate = hit.step == 1.0;

    for (std::int64_t i = 0; i < end;) {
        const std::int64_t pos = wrapFrame(hit.start + i, n);
        const std::int64_t runEnd = std::min(end, i + (n - pos));
        float* l = stem.left.data() + pos;
        float* r = stem.right.data() + pos;
        const std::int64_t plainEnd = std::min(runEnd, std::max(i, fadeFrom));
        if (plainEnd > i) {
            if (sameRate) {
                addRun<false, true>(sound, hit, fades, i, plainEnd, l, r);
            } else {
                addRun<false, false>(sound, hit, fades, i, plainEnd, l, r);
            }
        }
        if (runEnd > plainEnd) {
            const std::int64_t offset = plainEnd - i;
            if (sameRate) {
                addRun<true, true>(sound, hit, fades, plainEnd, runEnd, l + offset, r + offset);
            } else {
                addRun<true, false>(sound, hit, fades, plainEnd, runEnd, l + offset, r + offset);
            }
        }
        i = runEnd;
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

// Whole-buffer loops, four samples at a time where the processor has SSE; every sample gets the
// same single operation either way.
void multiplyBy(StereoBuffer& audio, const std::vector<float>& gains) {
    float* l = audio.left.data();
    float* r = audio.right.data();
    const float* g = gains.data();
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= gains.size(); i += 4) {
        const __m128 gain = _mm_loadu_ps(g + i);
        _mm_storeu_ps(l + i, _mm_mul_ps(_mm_loadu_ps(l + i), gain));
        _mm_storeu_ps(r + i, _mm_mul_ps(_mm_loadu_ps(r + i), gain));
    }
#endif
    for (; i < gains.size(); ++i) {
        l[i] *= g[i];
        r[i] *= g[i];
    }
}

void addScaledSide(float* into, const float* from, std::size_t n, float by) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 scaleV = _mm_set1_ps(by);
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(into + i, _mm_add_ps(_mm_loadu_ps(into + i), _mm_mul_ps(_mm_loadu_ps(from + i), scaleV)));
#endif
    for (; i < n; ++i) into[i] += from[i] * by;
}

void addSide(float* into, const float* from, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(into + i, _mm_add_ps(_mm_loadu_ps(into + i), _mm_loadu_ps(from + i)));
#endif
    for (; i < n; ++i) into[i] += from[i];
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

void addScaled(StereoBuffer& into, const StereoBuffer& from, float by) {
    addScaledSide(into.left.data(), from.left.data(), from.left.size(), by);
    addScaledSide(into.right.data(), from.right.data(), from.right.size(), by);
}

void addInto(StereoBuffer& into, const StereoBuffer& from) {
    addSide(into.left.data(), from.left.data(), from.left.size());
    addSide(into.right.data(), from.right.data(), from.right.size());
}

void scale(StereoBuffer& audio, float by) {
    scaleSide(audio.left.data(), audio.left.size(), by);
    scaleSide(audio.right.data(), audio.right.size(), by);
}

float peakOf(const StereoBuffer& audio) {
    return peakOfSide(audio.right.data(), audio.right.size(), peakOfSide(audio.left.data(), audio.left.size(), 0.0f));
}

StereoBuffer silence(std::int64_t n) {
    const auto frames = static_cast<std::size_t>(n);
    return {std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
}

}  // namespace

bool renderLoopOffline(const Loop& loop, const Catalog& catalog, int rate, OfflineRender& out, std::string& error) {
    out = OfflineRender{};
    out.rate = rate;
    if (!checkOfflineRenderSize(loop, rate, error)) return false;
    const auto n = static_cast<std::int64_t>(offlineRenderFrames(loop, rate));
    out.mix = silence(n);

    const float loopGain = kickNormalisationGain(loop, catalog);
    const bool anySolo = std::any_of(loop.tracks.begin(), loop.tracks.end(), [](const Track& t) { return t.solo; });
    const bool globalPump = loop.per_part_processing != 1 && loop.sidechain > 0;
    const std::vector<float> pumpCurve = globalPump && n > 0 ? applyGlobalPump(loop, rate, static_cast<std::size_t>(n))
                                                             : std::vector<float>{};
    const Fades fades{fadeFrames(rate, loop.rules_version >= kShortChokeFromRules ? kChokeFadeSeconds : kLegacyChokeFadeSeconds),
                      fadeFrames(rate, kRideFadeSeconds)};
    const std::vector<std::int64_t> closedHats = n > 0 ? closedHatFrames(loop, catalog, anySolo, rate, n) : std::vector<std::int64_t>{};

    StereoBuffer reverbIn;
    for (const Track& part : loop.tracks) {
        const std::int32_t index = catalog.indexOf(part.sample);
        if (index < 0) continue;
        RenderStem stem{part.id + "_" + part.sample, silence(n)};
        const bool audible = isAudible(part, anySolo);
        if (audible && n > 0) {
            const PartSound sound = partSound(part, catalog, index);
            if (sound.frames > 0) {
                double lead = partLeadSeconds(part, catalog, sound.shaped.get());
                if (!std::isfinite(lead)) lead = 0.0;
                const double leadFrames = static_cast<double>(nearestFrame(lead * rate));
                const float partLevel = part.gain_pct * loopGain / 100.0f;
                const float soundGain = catalog.entries[static_cast<std::size_t>(index)].gain;
                for (const HitPlan& hit : planHits(loop, part, sound, leadFrames, partLevel, soundGain, closedHats, rate, n))
                    addHit(sound, hit, fades, stem.audio, n);
            }
            if (globalPump) {
                if (part.role != RoleKick && part.role != RoleReverseClap && part.role != RoleReverseHat)
                    multiplyBy(stem.audio, pumpCurve);
            } else if (isPartDucked(loop, part)) {
                multiplyBy(stem.audio, partDuckCurve(loop, part, rate, static_cast<std::size_t>(n)));
            }
            const float send = std::isfinite(part.reverb) ? std::clamp(part.reverb, 0.0f, 100.0f) / 100.0f : 0.0f;
            if (send > 0.0f) {
                if (reverbIn.left.empty()) reverbIn = silence(n);
                addScaled(reverbIn, stem.audio, send);
            }
        }
        out.stems.push_back(std::move(stem));
    }

    if (!reverbIn.left.empty()) {
        // The first pass fills the tail the loop's end leaves; the second is the one heard.
        Reverb reverb;
        reverb.resize(rate, loop.room);
        RenderStem wet{"reverb", silence(n)};
        const auto frames = static_cast<std::size_t>(n);
        for (int pass = 0; pass < 2; ++pass) {
            reverb.processBlock(reverbIn.left.data(), reverbIn.right.data(), wet.audio.left.data(), wet.audio.right.data(), frames);
        }
        scale(wet.audio, kReverbReturn);
        out.stems.push_back(std::move(wet));
    }

    for (const RenderStem& stem : out.stems) addInto(out.mix, stem.audio);
    if (loop.orlo_on && loop.orlo_amount > 0 && n > 0) {
        applyMasterOffline(out.mix.left.data(), out.mix.right.data(), static_cast<std::size_t>(n), rate,
                           static_cast<float>(loop.orlo_amount), true);
    }

    const float peak = peakOf(out.mix);
    if (peak > kOfflinePeak) {
        const float by = kOfflinePeak / peak;
        scale(out.mix, by);
        for (RenderStem& stem : out.stems) scale(stem.audio, by);
    }
    return true;
}

OfflineRender renderLoopOffline(const Loop& loop, const Catalog& catalog, int rate) {
    OfflineRender out;
    std::string error;
    renderLoopOffline(loop, catalog, rate, out, error);
    return out;
}

}  // namespace km
