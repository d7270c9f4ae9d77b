/*
 * Draws a whole tempo around a style's centre and settles which tempo a loop has when it replaces
 * another or changes its automatic mode. Candidates are weighted by a bell curve with bonuses,
 * then one is drawn in proportion to its weight. Host following comes before the tempo lock, and
 * the lock before a new draw.
 */
#include "generator/style_tempo.h"

#include <algorithm>
#include <cmath>

#include "generator/streams.h"
#include "model/tempo.h"
#include "model/det_math.h"
#include "rules/style.h"

namespace km {

namespace {

constexpr double kRangeLow = 0.85;    // of the centre tempo
constexpr double kRangeHigh = 1.15;
constexpr double kBellWidth = 0.045;  // of the centre tempo
constexpr double kWeightFloor = 0.002;
constexpr double kDanceTempoBonus = 1.8;
constexpr double kRoundTempoBonus = 1.6;
constexpr int kDanceTempo = 128;
constexpr double kDanceCentreMin = 118.0;
constexpr double kDanceCentreMax = 138.0;
// The loop tempo range, in double for the weights.
constexpr double kLowestBpm = kMinBpm;
constexpr double kHighestBpm = kMaxBpm;

double centreTempo(const Style& style) {
    // Without a default the middle of the range is used: 80 and 100 give 90.
    return style.tempoDefault > 0.0 ? style.tempoDefault : (style.tempoMin + style.tempoMax) * 0.5;
}

// Four-on-the-floor dance styles around 128 get an extra pull toward it.
bool favoursDanceTempo(const Style& style, double centre) {
    const bool family = style.group == "House" || style.group == "Techno" || style.group == "Trance" ||
                        std::find(style.alsoGroups.begin(), style.alsoGroups.end(), "House") != style.alsoGroups.end();
    return family && centre >= kDanceCentreMin && centre <= kDanceCentreMax;
}

float clampedTempo(double bpm) { return static_cast<float>(std::clamp(bpm, kLowestBpm, kHighestBpm)); }

// Halves away from zero; a centre out of every range still gives a tempo within 20..400.
float roundedCentre(double centre) {
    // NaN has to be caught first, since clamp would hand it through.
    if (std::isnan(centre)) return static_cast<float>(kLowestBpm);
    return clampedTempo(std::round(std::clamp(centre, -kHighestBpm, 2.0 * kHighestBpm)));
}

}  // namespace

std::vector<TempoWeight> styleTempoWeights(const Style& style) {
    const double b = centreTempo(style);
    std::vector<TempoWeight> weights;
    // Beyond these bounds every candidate clamps to the same tempo; the range would be huge.
    if (!(b * kRangeHigh > kLowestBpm && b * kRangeLow < kHighestBpm)) return weights;
    // Rounding inward keeps the candidates inside the range: a centre of 90 gives 76.5 to 103.5,
    // so 77 to 103. Near the tempo limits a candidate may still lie outside 20..400 and is clamped
    // when picked.
    const int lo = static_cast<int>(std::ceil(kRangeLow * b));
    const int hi = static_cast<int>(std::floor(kRangeHigh * b));
    const bool favoured = favoursDanceTempo(style, b);
    for (int i = lo; i <= hi; ++i) {
        // Distance from the centre in units of 4.5 percent of it. For a centre of 100, tempo 109
        // gives z = 2 and a weight of about 0.135 + 0.002; the small floor keeps the outer tempos
        // possible.
        const double z = (i - b) / (b * kBellWidth);
        double w = detExp((z * -0.5) * z) + kWeightFloor;
        if (favoured && i == kDanceTempo)
            w *= kDanceTempoBonus;
        else if (i % 5 == 0)
            w *= kRoundTempoBonus;
        weights.push_back({i, w});
    }
    return weights;
}

float pickStyleTempo(const Style& style, std::uint64_t seed) {
    const double b = centreTempo(style);
    const std::vector<TempoWeight> weights = styleTempoWeights(style);
    if (weights.empty()) return roundedCentre(b);
    double sum = 0.0;
    for (const TempoWeight& w : weights) sum += w.weight;
    if (!(sum > 0.0)) return roundedCentre(b);

    Rng rng = tempoStream(seed, style.id);
    // Walks down the list until the drawn amount is used up. With weights 1 and 3 and t = 2.5, the
    // first leaves 1.5 and the second goes below zero, so the second is taken.
    double t = sum * rng.uniform();
    for (const TempoWeight& w : weights) {
        t -= w.weight;
        if (t <= 0.0) return clampedTempo(w.bpm);
    }
    // Rounding in the subtractions can leave a tiny rest above zero; the last candidate then takes
    // it.
    return clampedTempo(weights.back().bpm);
}

void carryTempo(const Loop& oldLoop, Loop& newLoop, const Style* style, std::uint64_t seed, double hostBpm) {
    newLoop.bpm_host = oldLoop.bpm_host;
    newLoop.bpm_local = oldLoop.bpm_local;
    newLoop.bpm_lock = oldLoop.bpm_lock;
    newLoop.bpm_auto = oldLoop.bpm_auto;
    if (oldLoop.bpm_host) {
        newLoop.bpm = hostBpm > 0.0 ? hostTempo(hostBpm) : oldLoop.bpm;
        // With the lock on, the automatic flag copied above stands.
        if (!oldLoop.bpm_lock) newLoop.bpm_auto = true;
    } else if (oldLoop.bpm_lock) {
        newLoop.bpm = oldLoop.bpm;
        newLoop.bpm_auto = false;
    } else {
        if (style != nullptr) newLoop.bpm = pickStyleTempo(*style, seed);
        newLoop.bpm_auto = true;
    }
}

void setAutoTempo(Loop& loop, bool on, const Style* style, std::uint64_t seed) {
    if (!on) {
        loop.bpm_auto = false;
        return;
    }
    // Automatic tempo and the lock exclude each other here, so switching on releases the lock.
    loop.bpm_auto = true;
    loop.bpm_lock = false;
    if (style != nullptr && !loop.bpm_host) loop.bpm = pickStyleTempo(*style, seed);
}

}  // namespace km
