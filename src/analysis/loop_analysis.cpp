#include "analysis/loop_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "analysis/hit_detection.h"
#include "analysis/sound_name_parse.h"
#include "analysis/tempo_octave.h"
#include "model/det_math.h"
#include "platform/os/job_stop.h"

namespace km {

namespace {

constexpr int kHopFrames = 256;          // one onset-envelope value per block of frames
constexpr int kFluxHalfWindow = 8;       // the local mean of the flux spans 17 values
constexpr double kMinStrengthSum = 0.000001;
constexpr std::size_t kMinEnvelope = 32;

constexpr float kLowestBpm = 40.0f;
constexpr float kHighestBpm = 240.0f;
constexpr double kTableLowBpm = 50.0;
constexpr double kTableHighBpm = 240.0;
constexpr double kGridLowBpm = 60.0;
constexpr int kGridCount = 281;  // 60.0, 60.5, ... 200.0
constexpr int kBeatTable[] = {4, 8, 12, 16, 24, 32, 48, 64};

constexpr double kWholeBarsBonus = 1.25;
constexpr double kFoldedPenalty = 0.8;
constexpr double kNameHintBonus = 1.5;
constexpr int kMaxFoldSteps = 4;

constexpr int kGrooveMaxShiftMs = 25;

struct Candidate {
    double bpm;
    double score;
    int bars;
};

// Sum of m^2 and of its first difference over one block, weighted towards clicks.
std::vector<float> onsetEnvelope(const Sample& pcm) {
    const std::vector<float>& left = pcm.left;
    const std::vector<float>& right = pcm.right;
    const std::size_t blocks = left.size() / kHopFrames;
    std::vector<float> env(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        if (b % 256 == 0) platform::throwIfJobStopped();  // a long loop takes a while
        double s = 0.0;
        double f = 0.0;
        double prev = 0.0;
        for (std::size_t i = b * kHopFrames; i < (b + 1) * kHopFrames; ++i) {
            const double l = left[i];
            const double r = i < right.size() ? right[i] : left[i];
            double m = 0.5 * (l + r);
            if (!std::isfinite(m)) m = 0.0;
            m = std::clamp(m, -4.0, 4.0);
            s += m * m;
            f += (m - prev) * (m - prev);
            prev = m;
        }
        const double e = (s + 4.0 * f) / kHopFrames;
        env[b] = static_cast<float>(detPow(e, 0.25));
    }
    return env;
}

// The rise of the envelope above its own local average: how strongly a hit starts at each step.
std::vector<float> onsetStrength(const std::vector<float>& env) {
    const std::size_t n = env.size();
    std::vector<float> d(n, 0.0f);
    for (std::size_t k = 1; k < n; ++k) d[k] = std::max(env[k] - env[k - 1], 0.0f);
    std::vector<float> u(n, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t from = i >= kFluxHalfWindow ? i - kFluxHalfWindow : 0;
        const std::size_t to = std::min(n - 1, i + kFluxHalfWindow);
        double sum = 0.0;
        for (std::size_t k = from; k <= to; ++k) sum += d[k];
        const auto mean = static_cast<float>(sum / static_cast<double>(to - from + 1));
        u[i] = std::max(d[i] - mean, 0.0f);
    }
    return u;
}

// Strength at a fractional position, reading past the end from the start again.
double circularAt(const std::vector<float>& u, double p) {
    const std::size_t n = u.size();
    const auto size = static_cast<double>(n);
    // Positions stay below 2n, where one exact subtraction is the floating modulo.
    const double q = p < size ? p : p < 2.0 * size ? p - size : std::fmod(p, size);
    const auto j = static_cast<std::size_t>(std::floor(q));
    const double t = q - static_cast<double>(j);
    return (1.0 - t) * u[j] + t * u[(j + 1) % n];
}

// Strength at a fractional position; nothing before the start or past the last pair.
double linearAt(const std::vector<float>& u, double p) {
    if (p < 0.0) return 0.0;
    const double fj = std::floor(p);
    if (fj + 1.0 >= static_cast<double>(u.size())) return 0.0;
    const auto j = static_cast<std::size_t>(fj);
    const double t = p - fj;
    return (1.0 - t) * u[j] + t * u[j + 1];
}

// Like linearAt, but a position in the last step still reads that step.
double openEndAt(const std::vector<float>& u, double p) {
    const auto j = static_cast<std::size_t>(std::floor(p));
    const double t = p - static_cast<double>(j);
    const double next = j + 1 < u.size() ? u[j + 1] : 0.0;
    return (1.0 - t) * u[j] + t * next;
}

double autocorrelation(const std::vector<float>& u, double lag) {
    double sum = 0.0;
    for (std::size_t i = 0; i < u.size(); ++i) sum += u[i] * circularAt(u, static_cast<double>(i) + lag);
    return sum;
}

// The lag's autocorrelation with its first harmonics, each only while it fits in the loop.
double periodicity(const std::vector<float>& u, double lag) {
    const auto n = static_cast<double>(u.size());
    if (lag < 2.0 || lag >= n) return 0.0;
    double sum = 0.0;
    for (int h = 1; h <= 4; ++h) {
        if (h * lag >= n) break;
        sum += autocorrelation(u, h * lag) / h;
    }
    return sum;
}

// Doubled up to or halved down into lo..hi, at most four times each way.
float foldTempo(float bpm, float lo, float hi) {
    for (int i = 0; i < kMaxFoldSteps && bpm < lo; ++i) bpm *= 2.0f;
    for (int i = 0; i < kMaxFoldSteps && bpm > hi; ++i) bpm *= 0.5f;
    return bpm;
}

std::vector<Candidate> tempoCandidates(double duration) {
    std::vector<Candidate> list;
    for (const int beats : kBeatTable) {
        const double bpm = 60.0 * beats / duration;
        if (bpm >= kTableLowBpm && bpm <= kTableHighBpm) list.push_back({bpm, 0.0, beats / 4});
    }
    for (int k = 0; k < kGridCount; ++k) list.push_back({kGridLowBpm + 0.5 * k, 0.0, 0});
    return list;
}

// The beat offset (in envelope steps, quarter-step resolution) where the hits line up best.
double beatPhase(const std::vector<float>& u, double beat) {
    const auto n = static_cast<double>(u.size());
    double best = 0.0;
    double bestSum = -1.0;
    for (int k = 0; 0.25 * k < beat; ++k) {
        const double p = 0.25 * k;
        double sum = 0.0;
        for (int b = 0; p + b * beat < n; ++b) sum += openEndAt(u, p + b * beat);
        if (sum > bestSum) {
            bestSum = sum;
            best = p;
        }
    }
    return best;
}

struct OffGridHit {
    double f;  // position within an eighth, 0..1
    double u;
};

// Ratio of the 16ths: the delayed off-beat 16th is searched from 0.45 to 0.80.
float swingRatio(const std::vector<float>& u, double mean, double phase, double beat) {
    const double threshold = 2.5 * mean;
    double onGrid = 0.0;
    std::vector<OffGridHit> off;
    for (std::size_t k = 1; k + 1 < u.size(); ++k) {
        if (!(u[k] > threshold && u[k] >= u[k - 1] && u[k] > u[k + 1])) continue;
        const double w = static_cast<double>(u[k - 1]) - 2.0 * u[k] + u[k + 1];
        const double delta = std::fabs(w) > 1e-9 ? 0.5 * (static_cast<double>(u[k - 1]) - u[k + 1]) / w : 0.0;
        const double x = (static_cast<double>(k) + delta - phase) / (0.5 * beat);
        double f = std::fmod(x, 1.0);
        if (f < 0.0) f += 1.0;
        if (f > 0.9 || f < 0.1) {
            onGrid += u[k];
        } else {
            off.push_back({f, u[k]});
        }
    }
    double bestR = 0.5;
    double bestQ = 0.0;
    double straightQ = 0.0;
    // Ratios as hundredths so that 0.53 and 0.50 are the exact doubles the tests compare with.
    for (int hundredths = 45; hundredths <= 80; ++hundredths) {
        const double r = hundredths / 100.0;
        double q = 0.0;
        for (const OffGridHit& hit : off) {
            const double z = (hit.f - r) / 0.03;
            q += hit.u * detExp(-0.5 * z * z);
        }
        if (q > bestQ) {
            bestQ = q;
            bestR = r;
        }
        if (std::fabs(r - 0.5) < 0.005) straightQ = q;
    }
    double offSum = 0.0;
    for (const OffGridHit& hit : off) {
        if (hit.f > 0.4 && hit.f < 0.82) offSum += hit.u;
    }
    if (offSum > 0.12 * onGrid && bestR >= 0.53 && bestQ > 1.3 * straightQ) {
        return static_cast<float>(std::min(std::round(100.0 * bestR) / 100.0, 0.75));
    }
    return 0.5f;
}

// Timing and level of the four 16ths of a beat, repeated over the bar's sixteen steps.
void findGroove(LoopAnalysis& out, const std::vector<float>& u, double phase, double beat, double hop) {
    const auto n = static_cast<double>(u.size());
    const double q16 = 60000.0 / out.bpm * 0.25;
    const double hopMs = hop * 1000.0;
    const double late = (2.0 * out.swing - 1.0) * q16;
    const double slotOffset[4] = {0.0, q16 + late, 2.0 * q16, 3.0 * q16 + late};
    int shift[4] = {-kGrooveMaxShiftMs, -kGrooveMaxShiftMs, -kGrooveMaxShiftMs, -kGrooveMaxShiftMs};
    double sum[4] = {0.0, 0.0, 0.0, 0.0};
    if (n > phase + beat) {
        for (int slot = 0; slot < 4; ++slot) {
            for (int ms = -kGrooveMaxShiftMs; ms <= kGrooveMaxShiftMs; ++ms) {
                const double offset = (ms + slotOffset[slot]) / hopMs;
                double total = 0.0;
                for (int k = 0; phase + k * beat + beat < n; ++k) total += linearAt(u, phase + k * beat + offset);
                if (ms == -kGrooveMaxShiftMs || total > sum[slot]) {
                    sum[slot] = total;
                    shift[slot] = ms;
                }
            }
        }
    }
    double most = 0.0;
    for (double& s : sum) {
        s = std::max(s, 0.0);
        most = std::max(most, s);
    }
    if (!(most > 0.0)) return;
    out.grooveMs.resize(kGrooveSteps);
    out.grooveVel.resize(kGrooveSteps);
    for (int i = 0; i < kGrooveSteps; ++i) {
        const int slot = i % 4;
        const bool weak = slot == 0 || sum[slot] < 0.25 * most;
        out.grooveMs[i] = weak ? 0.0f : static_cast<float>(std::clamp(shift[slot] - shift[0], -25, 25));
        out.grooveVel[i] = static_cast<float>(std::clamp(0.7 + 0.35 * sum[slot] / most, 0.7, 1.05));
    }
}

const char* densityWord(long density) {
    if (density < 36) return "sparse";
    if (density < 65) return "medium";
    return "busy";
}

void writeSummary(LoopAnalysis& out, long density) {
    std::string barsPart;
    if (out.bars > 0) barsPart = ", " + std::to_string(out.bars) + (out.bars == 1 ? " bar" : " bars");
    std::string swingPart = "straight";
    if (out.swing > 0.5f) swingPart = "swing " + std::to_string(std::lroundf(out.swing * 100.0f)) + "%";
    char text[160];
    std::snprintf(text, sizeof text, "%.1f BPM%s, %s, %s", static_cast<double>(out.bpm), barsPart.c_str(),
                  swingPart.c_str(), densityWord(density));
    out.text = text;
}

}  // namespace

void analyseLoopAudio(LoopAnalysis& out, const Sample& pcm, float minBpm, float maxBpm, const std::string& fileName) {
    out = LoopAnalysis{};

    const double rate = pcm.sample_rate > 0 ? pcm.sample_rate : 44100;
    const double duration = static_cast<double>(pcm.left.size()) / rate;
    if (duration < kLoopShortestSeconds) {
        out.text = kLoopTooShortText;
        return;
    }
    if (duration > kLoopLongestSeconds) {
        out.text = kLoopTooLongText;
        return;
    }

    // A range that is not a number searches the whole of 40..240.
    if (!std::isfinite(minBpm)) minBpm = kLowestBpm;
    if (!std::isfinite(maxBpm)) maxBpm = kHighestBpm;
    const float lo = std::max(minBpm, kLowestBpm);
    const float hi = std::max(std::min(maxBpm, kHighestBpm), lo + 1.0f);
    const double hop = kHopFrames / rate;

    const std::vector<float> u = onsetStrength(onsetEnvelope(pcm));
    const std::size_t n = u.size();
    double total = 0.0;
    for (const float v : u) total += v;
    if (n < kMinEnvelope || total <= kMinStrengthSum) {
        out.text = kLoopNoHitsText;
        return;
    }
    // A held tone, noise or one lone hit still has onset strength, and its periodicity would
    // name a tempo: the file needs hits as Loop to kit finds them, enough for a groove.
    const LoopDrums drums = listenToDrums(pcm);
    if (clearHitCount(drums) < kFewestLoopHits) {
        out.text = kLoopNoHitsText;
        return;
    }

    // Tempo: the beat length whose repetitions (and their halves and quarters) line the hits up.
    std::vector<Candidate> candidates = tempoCandidates(duration);
    const float hint = tempoFromName(fileName);
    for (Candidate& c : candidates) {
        platform::throwIfJobStopped();  // the candidates of a long loop take seconds
        const double lag = 60.0 / c.bpm / hop;
        c.score = periodicity(u, lag) + 0.5 * periodicity(u, lag / 2.0) + 0.25 * periodicity(u, lag / 4.0);
        if (c.bars > 0) c.score *= kWholeBarsBonus;
        const auto asFloat = static_cast<float>(c.bpm);
        if (std::fabs(static_cast<double>(foldTempo(asFloat, lo, hi)) - c.bpm) > 0.01) c.score *= kFoldedPenalty;
        if (hint > 0.0f && std::fabs(c.bpm - hint) < 1.0) c.score *= kNameHintBonus;
    }
    const Candidate* best = &candidates.front();
    for (const Candidate& c : candidates) {
        if (c.score > best->score) best = &c;
    }
    // The periodicity above favours half the tempo (a loop repeats at two beats as well as at
    // one), so the drums decide between the winner, its double and its half; a tempo the file's
    // name gives stands.
    double chosen = foldTempo(static_cast<float>(best->bpm), lo, hi);
    if (!(hint > 0.0f && std::fabs(chosen - hint) < 1.0)) chosen = chooseTempoOctave(drums, chosen, lo, hi);
    float bpm = static_cast<float>(std::round(chosen * 10.0) / 10.0);
    if (bpm < lo - 0.5f || bpm > hi + 0.5f) bpm = std::clamp(bpm, lo, hi);
    out.bpm = bpm;

    const double beats = duration * bpm / 60.0;
    const double barCount = beats / 4.0;
    const double wholeBars = std::round(barCount);
    if (std::fabs(barCount - wholeBars) < 0.04 && wholeBars >= 1.0) out.bars = static_cast<std::int32_t>(wholeBars);

    const double beat = 60.0 / bpm / hop;
    platform::throwIfJobStopped();
    const double phase = beatPhase(u, beat);
    const double mean = total / static_cast<double>(n);
    out.swing = swingRatio(u, mean, phase, beat);
    findGroove(out, u, phase, beat, hop);

    long count = 0;
    for (std::size_t k = 1; k + 1 < n; ++k) {
        if (u[k] > 3.0 * mean && u[k] >= u[k - 1] && u[k] > u[k + 1]) ++count;
    }
    const long density = std::lround(static_cast<double>(count) / std::max(beats, 1.0) * 25.0);
    out.energy = static_cast<std::int32_t>(std::clamp(density, 0L, 100L));
    out.ok = true;
    writeSummary(out, density);
}

}  // namespace km
