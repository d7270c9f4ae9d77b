/*
 * Fits each hit's spectrum as a non-negative sum of templates and reads its pad classes from the
 * shares. decomposeLoopHits() solves with the library first, takes the loudest clear hits as
 * further templates, solves again with both sets and only then drops hits. The second solve
 * rebuilds the class results from nothing, so the first one matters only for choosing templates.
 * soundsLikeMusic() needs the residuals this leaves in the hits.
 */
#include "analysis/hit_decomposition.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "analysis/pad_classes.h"

namespace km {

namespace {

constexpr int kMaxRounds = 150;
constexpr double kNormFloor = 1e-30;
constexpr double kSettled = 1e-9;
// The share of the weighted fit a class needs to be flagged, by class index. The four add up to
// 0.69, below 1, so a fit with a positive total always flags at least one class.
constexpr std::array<double, kPadClassCount> kFlagShare = {0.15, 0.25, 0.04, 0.25};
constexpr int kLoopTemplatesPerClass = 6;
constexpr double kSameTemplateCosine = 0.995;

// One hit against every template, on its valid bins only (invalid bins weigh 0 and add nothing).
struct HitSolver {
    std::vector<int> bins;       // valid bins
    std::vector<double> weighted;  // templates x bins, weighted
    std::vector<std::size_t> active;  // templates with a norm
    std::vector<double> norms;
    std::vector<double> activation;
    std::vector<double> r;

    void solve(const std::vector<HitSpectrum>& templates, const std::vector<std::int32_t>& classes,
               LoopKitWorkHit& hit) {
        hit.classEnergy = {};
        hit.classWeight = {};
        hit.classFlags = {};
        hit.padClass = -1;
        if (hit.energy <= 0.0) return;
        const HitSpectrum& x = hit.spectrum;
        double largest = 0.0;
        for (float v : x) largest = std::max(largest, static_cast<double>(v));
        const double floorW = 0.003 * largest;
        bins.clear();
        std::array<double, kHitSpectrumBins> w{};
        for (int k = 0; k < kHitSpectrumBins; ++k) {
            if (!hit.binValid[k]) continue;
            // Dividing by the bin's own level makes the fit care about relative error. With a
            // largest bin of 1, a bin of 0.01 weighs 1 / 0.013, about 77, and enters the fit as
            // 0.77 beside 0.997 for the largest. The floor keeps near-silent bins from counting as
            // much.
            w[k] = 1.0 / (floorW + x[k] + 1e-20);
            bins.push_back(k);
        }
        const std::size_t nb = bins.size();
        const std::size_t nt = templates.size();
        weighted.assign(nt * nb, 0.0);
        norms.assign(nt, 0.0);
        active.clear();
        for (std::size_t j = 0; j < nt; ++j) {
            double norm = 0.0;
            double* a = weighted.data() + j * nb;
            for (std::size_t i = 0; i < nb; ++i) {
                a[i] = templates[j][bins[i]] * w[bins[i]];
                norm += a[i] * a[i];
            }
            norms[j] = norm;
            // Templates with nothing in the valid bins stay out, as the update below divides by
            // the norm.
            if (norm > kNormFloor) active.push_back(j);
        }
        r.assign(nb, 0.0);
        double target = 0.0;
        for (std::size_t i = 0; i < nb; ++i) {
            r[i] = w[bins[i]] * x[bins[i]];
            target += r[i] * r[i];
        }
        activation.assign(nt, 0.0);
        for (int round = 0; round < kMaxRounds; ++round) {
            double change = 0.0;
            for (std::size_t j : active) {
                const double* a = weighted.data() + j * nb;
                double dot = 0.0;
                for (std::size_t i = 0; i < nb; ++i) dot += a[i] * r[i];
                // Coordinate descent: the best value for this template with the others held fixed,
                // cut off at 0. From 0.2 with a step of -0.5 it becomes 0, and r gets back 0.2
                // times the template. Updating r at once lets the next template see only what is
                // still unexplained.
                const double next = std::max(0.0, activation[j] + dot / norms[j]);
                if (next == activation[j]) continue;
                const double delta = next - activation[j];
                for (std::size_t i = 0; i < nb; ++i) r[i] -= delta * a[i];
                change += std::fabs(delta) * std::sqrt(norms[j]);
                activation[j] = next;
            }
            if (change < kSettled) break;
        }
        double left = 0.0;
        for (double v : r) left += v * v;
        hit.residual = target > 0.0 ? std::sqrt(left / target) : 1.0;
        double total = 0.0;
        for (std::size_t j = 0; j < nt; ++j) {
            if (!(activation[j] > 0.0)) continue;
            const std::int32_t c = classes[j];
            // A template without a valid class still took part in the fit and lowered the
            // residual, but its share goes to no class.
            if (c < 0 || c >= kPadClassCount) continue;
            double rawSum = 0.0, weightedSum = 0.0;
            const double* a = weighted.data() + j * nb;
            for (std::size_t i = 0; i < nb; ++i) {
                rawSum += templates[j][bins[i]];
                weightedSum += a[i];
            }
            hit.classEnergy[c] += activation[j] * rawSum;
            hit.classWeight[c] += activation[j] * weightedSum;
            total += activation[j] * weightedSum;
        }
        if (!(total > 0.0)) return;
        // Flags compare weighted shares, while the main class is the flagged one with the most
        // unweighted energy, so the two can rank classes differently.
        for (int c = 0; c < kPadClassCount; ++c) hit.classFlags[c] = hit.classWeight[c] / total >= kFlagShare[c];
        for (int c = 0; c < kPadClassCount; ++c)
            if (hit.classFlags[c] && (hit.padClass < 0 || hit.classEnergy[c] > hit.classEnergy[hit.padClass]))
                hit.padClass = c;
        // Comes after the return above, so a relaxed hit that no template explains stays without a
        // class.
        if (hit.relaxed) {
            hit.classFlags = {false, false, true, false};
            hit.padClass = PadCymbal;
            hit.classEnergy[PadCymbal] = std::max(hit.energy, hit.classEnergy[PadCymbal]);
        }
    }
};

// The small term turns a silent spectrum's 0 / 0 into 0.
double cosine(const HitSpectrum& a, const HitSpectrum& b) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int k = 0; k < kHitSpectrumBins; ++k) {
        ab += a[k] * b[k];
        aa += a[k] * a[k];
        bb += b[k] * b[k];
    }
    return ab / std::sqrt(aa * bb + 1e-30);
}

}  // namespace

void decomposeHitSpectra(const std::vector<HitSpectrum>& templates, std::vector<LoopKitWorkHit>& hits,
                         const std::vector<std::int32_t>& padClasses) {
    HitSolver solver;
    for (LoopKitWorkHit& hit : hits) solver.solve(templates, padClasses, hit);
}

void decomposeLoopHits(std::vector<LoopKitWorkHit>& hits, const std::vector<SpectrumTemplate>& library,
                       double maxEnergy) {
    std::vector<HitSpectrum> templates;
    std::vector<std::int32_t> classes;
    templates.reserve(library.size());
    for (const SpectrumTemplate& t : library) {
        templates.push_back(t.spectrum);
        classes.push_back(t.padClass);
    }
    decomposeHitSpectra(templates, hits, classes);

    // Sorting indices leaves the hits in their own order while the loudest get first claim on the
    // template slots.
    std::vector<std::size_t> byEnergy(hits.size());
    std::iota(byEnergy.begin(), byEnergy.end(), std::size_t{0});
    std::stable_sort(byEnergy.begin(), byEnergy.end(),
                     [&](std::size_t a, std::size_t b) { return hits[a].energy > hits[b].energy; });
    std::vector<HitSpectrum> fromLoop;
    std::array<int, kPadClassCount> takenPerClass{};
    for (std::size_t i : byEnergy) {
        const LoopKitWorkHit& hit = hits[i];
        const int flagged = static_cast<int>(std::count(hit.classFlags.begin(), hit.classFlags.end(), true));
        if (flagged != 1 || hit.padClass < 0 || hit.residual > 0.5 || hit.energy < 0.003 * maxEnergy) continue;
        // Indexing by padClass relies on the line above having turned away -1.
        if (takenPerClass[hit.padClass] >= kLoopTemplatesPerClass || hit.shortGap) continue;
        if (std::count(hit.binValid.begin(), hit.binValid.end(), false) > 2) continue;
        double sum = 0.0;
        for (float v : hit.spectrum) sum += v;
        HitSpectrum normalised{};
        // Scaled to a sum of 1, so level plays no part: bins of 2 and 6 become 0.25 and 0.75.
        for (int k = 0; k < kHitSpectrumBins; ++k) normalised[k] = static_cast<float>(hit.spectrum[k] / sum);
        if (std::any_of(fromLoop.begin(), fromLoop.end(),
                        [&](const HitSpectrum& t) { return cosine(normalised, t) > kSameTemplateCosine; }))
            continue;
        fromLoop.push_back(normalised);
        templates.push_back(normalised);
        classes.push_back(hit.padClass);
        ++takenPerClass[hit.padClass];
    }
    if (!fromLoop.empty()) decomposeHitSpectra(templates, hits, classes);

    // Removal has to wait until here because byEnergy holds indices into `hits`.
    std::erase_if(hits, [&](const LoopKitWorkHit& hit) { return hit.padClass < 0 || hit.energy < 0.0002 * maxEnergy; });
}

bool soundsLikeMusic(const std::vector<LoopKitWorkHit>& hits, double& residual, double& transientShare) {
    double weights = 0.0, res = 0.0, share = 0.0;
    for (const LoopKitWorkHit& hit : hits) {
        // The square root tempers loud hits: 100 times the energy counts 10 times as much.
        const double s = std::sqrt(std::max(hit.energy, 0.0));
        weights += s;
        res += s * std::min(hit.residual, 1.0);
        share += s * hit.transientShare;
    }
    residual = weights > 0.0 ? res / weights : 1.0;
    transientShare = weights > 0.0 ? share / weights : 0.0;
    // The last test catches hits that are middling on both counts: residual 0.4 and share 0.3 pass
    // the first two but give 0.8 + 0.7 = 1.5. Without hits the defaults 1 and 0 answer true.
    return residual > 0.45 || transientShare < 0.2 || 2.0 * residual + (1.0 - transientShare) > 1.4;
}

}  // namespace km
