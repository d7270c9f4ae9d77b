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
constexpr double kAttackSeconds = 0.02;
constexpr float kAttackRise = 1.15f;    // of the level just before: a new hit's attack rises above it

// The loudest sample of `count` samples from `first` on, read around the end with `wrap`.
float peakOf(const std::vector<float>& mono, std::int64_t first, std::int64_t count, bool wrap) {
    const auto n = static_cast<std::int64_t>(mono.size());
    float peak = 0.0f;
    for (std::int64_t i = first; i < first + count; ++i) {
        std::int64_t at = i;
        if (wrap) at = ((at % n) + n) % n;
        if (at >= 0 && at < n) peak = std::max(peak, std::fabs(mono[static_cast<std::size_t>(at)]));
    }
    return peak;
}

// The share of the hit's energy in the kick's body bands, attack and tail alike.
double bodyShare(const LoopKitWorkHit& hit) {
    double body = 0.0, all = 0.0;
    for (int k = 0; k < kHitSpectrumBins; ++k) {
        all += hit.spectrum[k];
        if (k % kEnergyBands < kBodyBands) body += hit.spectrum[k];
    }
    return all > 0.0 ? body / all : 0.0;
}

bool isTailOf(const LoopKitWorkHit& hit, const LoopKitWorkHit& kick, const std::vector<float>& mono, double rate,
              bool wrap) {
    if (kick.padClass != PadKick) return false;
    auto since = static_cast<std::int64_t>(hit.position) - static_cast<std::int64_t>(kick.position);
    if (wrap && since < 0) since += static_cast<std::int64_t>(mono.size());
    if (since <= 0 || static_cast<double>(since) > kSweepSeconds * rate) return false;
    if (!(hit.energy < kTailEnergy * kick.energy) || bodyShare(hit) < kBodyShare) return false;
    const auto window = static_cast<std::int64_t>(kAttackSeconds * rate);
    const auto start = static_cast<std::int64_t>(hit.position);
    return peakOf(mono, start, window, wrap) <= kAttackRise * peakOf(mono, start - window, window, wrap);
}

}  // namespace

void dropKickTails(std::vector<LoopKitWorkHit>& hits, const std::vector<float>& mono, double rate, bool wholeBars) {
    if (hits.size() < 2 || mono.empty()) return;
    std::vector<LoopKitWorkHit> kept;
    kept.reserve(hits.size());
    for (LoopKitWorkHit& hit : hits) {
        // The first hit of a whole-bars loop follows the last one around the loop's end.
        const LoopKitWorkHit* before = !kept.empty() ? &kept.back() : wholeBars ? &hits.back() : nullptr;
        if (before && isTailOf(hit, *before, mono, rate, wholeBars)) {
            if (!kept.empty()) kept.back().end = hit.end;
            continue;
        }
        kept.push_back(std::move(hit));
    }
    hits = std::move(kept);
}

}  // namespace km
