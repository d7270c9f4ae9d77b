/*
 * Turns a Loop to kit result into a fixed row of numbers, reduces them to signed bytes, runs the
 * model on them and turns its outputs into ranked genres and families. The caller's work buffers
 * hold every stage, so one set must not serve two guesses at once. A thread has to be counted in
 * through enterMlWorker before it may guess. Each refusal returns with an error text before `ok`
 * is set.
 */
#include "analysis/genre_guess.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "model/det_math.h"
#include "rules/rules.h"
#include "rules/style.h"

namespace km {

namespace {

// A depth and not a flag, so nested enter and leave pairs on one thread balance out. Each thread
// has its own count.
thread_local std::int32_t mlWorkerDepth = 0;

// Each class has 24 slots but only the first 16 are used; the rest stay 0. The velocities repeat
// the layout 96 slots on, so class 2 at step 4 has its hits in slot 52 and its velocity in slot
// 148.
constexpr int kClassStride = 24;
constexpr int kVelocityBase = 96;
constexpr int kStepsInBar = 16;

float tempoFeature(float tempo) {
    // A tempo that isn't finite counts as 120, which gives a feature of 0.
    double t = std::isfinite(tempo) ? static_cast<double>(tempo) : 120.0;
    t = std::clamp(t, 40.0, 240.0);
    const double l = detLog(t / 120.0);
    // The two factors add up to 1 / ln 2, so this is log2(t / 120): 60 BPM gives -1 and 240 gives
    // 1.
    return static_cast<float>(l * 1.4426950216293335 + l * 1.9259629911266175e-8);
}

bool usableStyle(const Style* style) { return style != nullptr && style->stepsPerBar == kStepsInBar; }

}  // namespace

void enterMlWorker() { ++mlWorkerDepth; }
void leaveMlWorker() { --mlWorkerDepth; }
bool onMlWorker() { return mlWorkerDepth > 0; }

void loopFeatures(const LoopKitResult& result, float* out) {
    std::fill(out, out + kGenreInputs, 0.0f);
    std::array<std::array<std::int32_t, kClassStride>, kPadClassCount> hits{};
    std::array<std::array<std::int64_t, kClassStride>, kPadClassCount> velocitySums{};
    std::vector<std::int32_t> seen;
    for (const LoopKitSound& sound : result.sounds) {
        if (!sound.problem.empty() || sound.padClass < 0 || sound.padClass >= kPadClassCount) continue;
        const auto c = static_cast<std::size_t>(sound.padClass);
        // Steps and velocities are read in pairs, so the shorter list sets the count.
        const std::size_t n = std::min(sound.steps.size(), sound.velocities.size());
        seen.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const std::int32_t step = sound.steps[i];
            // A repeated step counts once per sound, with its first velocity. Two sounds of one
            // class on the same step both count.
            if (step < 0 || std::find(seen.begin(), seen.end(), step) != seen.end()) continue;
            seen.push_back(step);
            // All bars are folded onto one: step 18 lands in column 2.
            const auto s = static_cast<std::size_t>(step % kStepsInBar);
            hits[c][s] += 1;
            velocitySums[c][s] += sound.velocities[i];
        }
    }
    const float bars = result.bars >= 2 ? static_cast<float>(result.bars) : 1.0f;
    for (std::size_t c = 0; c < kPadClassCount; ++c) {
        for (std::size_t s = 0; s < kStepsInBar; ++s) {
            if (hits[c][s] == 0) continue;
            const std::size_t at = c * kClassStride + s;
            // The share of bars with a hit here: 2 hits in 4 bars give 0.5. The cap is needed
            // because several sounds of a class can add up to more hits than bars.
            out[at] = std::min(1.0f, static_cast<float>(hits[c][s]) / bars);
            out[kVelocityBase + at] =
                static_cast<float>(velocitySums[c][s]) / static_cast<float>(hits[c][s]) / 127.0f;
        }
    }
    const float t = tempoFeature(result.tempoBpm);
    // Slots not written from here on keep the 0 of the fill at the top. Swing is centred, so 0.5
    // gives 0 and 0.75 gives 1.
    out[193] = 1.0f;
    out[197] = t;
    out[198] = t * t;
    out[199] = 1.0f;
    out[200] = std::isfinite(result.swing) ? (result.swing - 0.5f) * 4.0f : 0.0f;
    for (int i = 201; i < kGenreInputs; ++i) out[i] = 1.0f;
}

void quantiseGenreFeatures(const float* features, std::int8_t* input) {
    for (int i = 0; i < kGenreInputs; ++i) {
        float x = features[i] / kGenreInputScale;
        // Must come before the clamp, which lets NaN through; converting NaN to an integer is
        // undefined.
        if (std::isnan(x)) x = 0.0f;
        x = std::clamp(x, -127.0f, 127.0f);
        // Rounds halves away from zero, as the cast cuts towards it: 2.3 gives 2 and -2.5 gives
        // -3. The clamp keeps results within -127..127.
        x += x < 0.0f ? -0.5f : 0.5f;
        input[i] = static_cast<std::int8_t>(static_cast<int>(x));
    }
}

void guessLoopGenres(GenreModelWork& work, GenreGuess& out, const LoopKitResult& result, const Rules& rules) {
    out = GenreGuess{};
    if (!onMlWorker()) {
        out.error = "not on an ML worker thread";
        return;
    }
    const GenreModel& model = genreModel();
    if (!model.ok) {
        out.error = "model check failed: " + model.error;
        return;
    }
    if (!result.ok || result.sounds.empty()) {
        out.error = "no usable Loop to kit result";
        return;
    }
    loopFeatures(result, work.features.data());
    quantiseGenreFeatures(work.features.data(), work.input.data());
    runGenreModel(genreLayers(), work.input.data(), work.logits.data(), work.hidden1.data(), work.hidden2.data());

    std::array<bool, kGenreOutputs> usable{};
    int usableCount = 0;
    double mx = -1e300;
    for (std::size_t i = 0; i < kGenreOutputs; ++i) {
        // Genres the rulebook lacks, or whose bar isn't 16 steps, take no part: they get
        // probability 0 and the others share the whole.
        usable[i] = usableStyle(rules.findStyle(genreLabels[i].genre));
        if (!usable[i]) continue;
        ++usableCount;
        mx = std::max(mx, static_cast<double>(work.logits[i]) * static_cast<double>(kGenreOutputScale));
    }
    if (usableCount == 0) {
        out.error = "no genre of the model is in the rulebook";
        return;
    }
    double sum = 0.0;
    double sum95 = 0.0;
    for (std::size_t i = 0; i < kGenreOutputs; ++i) {
        work.p[i] = 0.0f;
        work.p95[i] = 0.0f;
        if (!usable[i]) continue;
        // Subtracting the largest usable output keeps the exponents at or below 0, so nothing
        // overflows and both sums are at least 1.
        const double z = static_cast<double>(work.logits[i]) * static_cast<double>(kGenreOutputScale) - mx;
        work.p[i] = static_cast<float>(detExp(z / static_cast<double>(kGenreTemperature)));
        // The same outputs under a second temperature; these values serve the families only.
        work.p95[i] = static_cast<float>(detExp(z / static_cast<double>(kGenreFamilyTemperature)));
        sum += work.p[i];
        sum95 += work.p95[i];
    }
    for (std::size_t i = 0; i < kGenreOutputs; ++i) {
        work.p[i] = static_cast<float>(work.p[i] / sum);
        work.p95[i] = static_cast<float>(work.p95[i] / sum95);
    }

    std::array<int, 3> best{-1, -1, -1};
    int bestCount = 0;
    for (int k = 0; k < 3; ++k) {
        int pick = -1;
        for (int i = 0; i < kGenreOutputs; ++i) {
            if (!usable[static_cast<std::size_t>(i)] || std::find(best.begin(), best.end(), i) != best.end()) continue;
            // Strictly greater, so equal probabilities keep the earlier label.
            if (pick < 0 || work.p[static_cast<std::size_t>(i)] > work.p[static_cast<std::size_t>(pick)]) pick = i;
        }
        if (pick < 0) break;
        best[static_cast<std::size_t>(k)] = pick;
        ++bestCount;
    }

    std::map<std::string, double> totals;  // ascending byte order of the names
    for (std::size_t i = 0; i < kGenreOutputs; ++i) totals[genreLabels[i].family] += work.p95[i];
    std::vector<std::pair<std::string, double>> families(totals.begin(), totals.end());
    // Stable, so families with equal totals stay in name order.
    std::stable_sort(families.begin(), families.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    for (std::size_t k = 0; k < families.size() && k < 3; ++k) {
        // The first family is listed however weak it is; the second and third must reach the
        // floor.
        if (k > 0 && families[k].second < static_cast<double>(kGenreFamilyFloor)) break;
        out.families.push_back({families[k].first, std::max<std::int32_t>(1, static_cast<std::int32_t>(
                                                                                  std::lround(families[k].second * 100.0)))});
    }

    // Confidence rests on what the up to three picked genres hold together, not on the first
    // alone.
    float held = 0.0f;
    for (int k = 0; k < bestCount; ++k) held += work.p[static_cast<std::size_t>(best[static_cast<std::size_t>(k)])];
    out.confident = held >= kGenreConfidence;
    for (int k = 0; k < bestCount; ++k) {
        const auto i = static_cast<std::size_t>(best[static_cast<std::size_t>(k)]);
        const Style* style = rules.findStyle(genreLabels[i].genre);
        // `style` can't be null, as only labels that passed usableStyle were picked. A share that
        // rounds to 0 % is shown as 1.
        out.genres.push_back({style->id, style->name,
                              std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lroundf(work.p[i] * 100.0f)))});
    }
    out.ok = true;
}

}  // namespace km
