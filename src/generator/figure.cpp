/*
 * Holds the basic operations on hit lists and motifs. familyMotif turns a rulebook family into one
 * bar, expandTwoBars lays a motif over two, and varyBarTwo edits hits from step 16 on. Random
 * choices draw from the caller's stream, and since the number of draws depends on the branch
 * taken, adding or reordering one changes what follows on that stream. Computed velocities pass
 * through one clamp, while velocities handed in are used as given.
 */
#include "generator/figure.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "generator/ctx.h"
#include "rules/rules.h"

namespace km {

namespace {
constexpr double kAddHitPct = 55.0;
constexpr int kQuarterSteps = 4;
constexpr std::size_t kFewestHitsToThin = 3;
constexpr double kFamilyVelocitySpread = 5.0;
constexpr int kMissingFamilyVelocity = 64;  // a family listing fewer velocities than steps

int clampVelocity(double v) {
    // 0.4 rounds to 0 and is lifted to 1; 127.6 rounds to 128 and is cut to 127.
    const double rounded = std::round(v);  // halves away from zero
    return static_cast<int>(std::clamp(rounded, static_cast<double>(kMinVelocity), static_cast<double>(kMaxVelocity)));
}

bool hasStep(const std::vector<Note>& hits, int step) {
    return std::any_of(hits.begin(), hits.end(), [step](const Note& n) { return n.step == step; });
}
}  // namespace

// std::exchange empties the source explicitly, since a plain move leaves a string's content
// unspecified.
Figure::Figure(Figure&& other) noexcept
    : name(std::exchange(other.name, {})), hits(std::exchange(other.hits, {})) {}

Figure& Figure::operator=(Figure&& other) noexcept {
    if (this != &other) {
        name = std::exchange(other.name, {});
        hits = std::exchange(other.hits, {});
    }
    return *this;
}

Note makeHit(int step, int vel, bool swing) {
    Note hit;
    hit.step = step;
    hit.vel = vel;
    hit.swing = swing;
    return hit;
}

void sortUniqueHits(std::vector<Note>& hits) {
    // std::unique drops only neighbours, so the sort has to run first. Velocities 90 and 60 on one
    // step, in that order, leave 90.
    sortNotesByStep(hits.begin(), hits.end());
    const auto sameStep = [](const Note& a, const Note& b) { return a.step == b.step; };
    const auto end = std::unique(hits.begin(), hits.end(), sameStep);
    hits.erase(end, hits.end());
}

int jitterVelocity(double base, Rng& rng, double spread) {
    const double u = rng.uniform();
    // With base 80 and spread 5, a u of 0.75 gives 80 + 7.5 - 5 = 82.5, rounded to 83.
    return clampVelocity(base + (u * 2.0 * spread - spread));
}

std::vector<Note> expandTwoBars(const Motif& motif, bool swingOnOdd) {
    std::vector<Note> hits;
    hits.reserve(motif.size() * 2);
    for (int bar = 0; bar < 2; ++bar) {
        for (const MotifHit& pair : motif) {
            // The bar length is even, so a step keeps its parity in bar 2: motif step 3 gives 3
            // and 19, both swung when swingOnOdd is set.
            hits.push_back(makeHit(pair.step + kFigureBarSteps * bar, pair.vel, swingOnOdd && pair.step % 2 != 0));
        }
    }
    return hits;
}

void varyBarTwo(std::vector<Note>& hits, Rng& rng, double chancePct, const std::vector<int>& candidateSteps,
                int velocity) {
    if (!rng.chance(chancePct)) return;
    // With chancePct 40 an addition is tried in about 22 percent of calls and a removal in about
    // 18.
    if (rng.uniform() * 100.0 < kAddHitPct) {
        if (candidateSteps.empty()) return;  // an odd meter leaves nothing to add (decision D10)
        const int step = candidateSteps[rng.index(candidateSteps.size())] + kFigureBarSteps;
        if (!hasStep(hits, step)) hits.push_back(makeHit(step, velocity, step % 2 != 0));
        return;
    }
    std::vector<std::size_t> offQuarter;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        // Keeps list indices, as the erase needs them; hits on 16, 20, 24 and 28 are left out and
        // so stay.
        if (hits[i].step >= kFigureBarSteps && hits[i].step % kQuarterSteps != 0) offQuarter.push_back(i);
    }
    // Too few such hits end the call before the index draw, so a removal leaves at least two.
    if (offQuarter.size() < kFewestHitsToThin) return;
    const std::size_t victim = offQuarter[rng.index(offQuarter.size())];
    hits.erase(hits.begin() + static_cast<std::ptrdiff_t>(victim));
}

Motif familyMotif(const Ctx& ctx, double velocityScale, Rng& rng, const std::string& family) {
    Motif motif;
    const auto found = ctx.rules->rhythmFamilies.find(family);
    if (found == ctx.rules->rhythmFamilies.end()) return motif;
    const RhythmFamily& rhythm = found->second;
    for (std::size_t i = 0; i < rhythm.steps.size(); ++i) {
        const double u = rng.uniform();
        const int pattern = i < rhythm.velocities.size() ? rhythm.velocities[i] : kMissingFamilyVelocity;
        // The scale applies to the listed velocity, not to the spread: 80 at 0.9 is 72, and a u of
        // 0.8 adds 3, giving 75.
        const double velocity = u * (2.0 * kFamilyVelocitySpread) - kFamilyVelocitySpread + pattern * velocityScale;
        motif.push_back({rhythm.steps[i], clampVelocity(velocity)});
    }
    return motif;
}

}  // namespace km
