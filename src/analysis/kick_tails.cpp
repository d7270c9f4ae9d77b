#include "analysis/kick_tails.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "analysis/hit_spectra.h"
#include "analysis/pad_classes.h"

namespace km {

namespace {

constexpr double kSweepSeconds = 0.25;  // a kick's body sweeps no longer than this after its attack
constexpr double kTailEnergy = 0.5;     // of the kick's energy
constexpr int kBodyBands = 6;           // bands up to about 350 Hz, where a kick's body sweeps
constexpr double kBodyShare = 0.9;      // of the tail's energy
constexpr double kBeforeSeconds = 0.02;  // the level just before a hit
constexpr double kAttackSeconds = 0.03;  // a soft kick may peak 24 ms after its onset
constexpr float kAttackRise = 1.18f;     // of the level just before: a new hit's attack rises above it
// The detected start of a hit can lie a few milliseconds off its true onset; 2 ms late, the
// level "before" already holds the first peak of the attack.
constexpr double kOnsetSearchSeconds = 0.0025;
constexpr double kOnsetSearchStep = 0.00025;
constexpr double kKickPeakSeconds = 0.05;
// An attack that peaks at no more than this share of the kick's peak is the kick's own decay,
// whatever its rise; a soft kick of the same drum at a third of the velocity peaks at about a
// fifth of it or more.
constexpr float kFaintShare = 0.1f;

// The pass's mono signal, read around its end with `wrap`.
struct MonoSignal {
    const std::vector<float>& mono;
    bool wrap;

    // The loudest sample of `count` samples from `first` on (a window shorter than the signal).
    float peak(std::int64_t first, std::int64_t count) const {
        const auto n = static_cast<std::int64_t>(mono.size());
        if (wrap) first = ((first % n) + n) % n;
        float top = 0.0f;
        for (std::int64_t i = first; i < first + count; ++i) {
            const std::int64_t at = wrap && i >= n ? i - n : i;
            if (at >= 0 && at < n) top = std::max(top, std::fabs(mono[static_cast<std::size_t>(at)]));
        }
        return top;
    }
};

// The share of the hit's energy in the kick's body bands, attack and tail alike.
double bodyShare(const LoopKitWorkHit& hit) {
    double body = 0.0, all = 0.0;
    for (int k = 0; k < kHitSpectrumBins; ++k) {
        all += hit.spectrum[k];
        if (k % kEnergyBands < kBodyBands) body += hit.spectrum[k];
    }
    return all > 0.0 ? body / all : 0.0;
}

struct Attack {
    float before = 0.0f;  // the peak of the level just before the onset
    float peak = 0.0f;    // the peak of the attack
};

// The hit's attack from its true onset: of the starts a few milliseconds around the detected
// one, the one from which the level rises most.
Attack attackOf(const LoopKitWorkHit& hit, const MonoSignal& signal, double rate) {
    const auto before = static_cast<std::int64_t>(kBeforeSeconds * rate);
    const auto window = static_cast<std::int64_t>(kAttackSeconds * rate);
    const auto reach = static_cast<std::int64_t>(kOnsetSearchSeconds * rate);
    const auto step = std::max<std::int64_t>(1, static_cast<std::int64_t>(kOnsetSearchStep * rate));
    const auto detected = static_cast<std::int64_t>(hit.position);
    Attack best;
    for (std::int64_t start = detected - reach; start <= detected + reach; start += step) {
        const Attack a{signal.peak(start - before, before), signal.peak(start, window)};
        if (start == detected - reach || a.peak * best.before > best.peak * a.before) best = a;
    }
    return best;
}

bool isTailOf(const LoopKitWorkHit& hit, const LoopKitWorkHit& kick, const MonoSignal& signal, double rate) {
    if (kick.padClass != PadKick) return false;
    auto since = static_cast<std::int64_t>(hit.position) - static_cast<std::int64_t>(kick.position);
    if (signal.wrap && since < 0) since += static_cast<std::int64_t>(signal.mono.size());
    if (since <= 0 || static_cast<double>(since) > kSweepSeconds * rate) return false;
    if (!(hit.energy < kTailEnergy * kick.energy) || bodyShare(hit) < kBodyShare) return false;
    const Attack attack = attackOf(hit, signal, rate);
    const float kickPeak =
        signal.peak(static_cast<std::int64_t>(kick.position), static_cast<std::int64_t>(kKickPeakSeconds * rate));
    return attack.peak <= kFaintShare * kickPeak || attack.peak <= kAttackRise * attack.before;
}

}  // namespace

void dropKickTails(std::vector<LoopKitWorkHit>& hits, const std::vector<float>& mono, double rate, bool wholeBars) {
    if (hits.size() < 2 || mono.empty()) return;
    const MonoSignal signal{mono, wholeBars};
    std::vector<LoopKitWorkHit> kept;
    kept.reserve(hits.size());
    for (LoopKitWorkHit& hit : hits) {
        // The first hit of a whole-bars loop follows the last one around the loop's end.
        const LoopKitWorkHit* before = !kept.empty() ? &kept.back() : wholeBars ? &hits.back() : nullptr;
        if (before && isTailOf(hit, *before, signal, rate)) {
            if (!kept.empty()) kept.back().end = hit.end;
            continue;
        }
        kept.push_back(std::move(hit));
    }
    hits = std::move(kept);
}

}  // namespace km
