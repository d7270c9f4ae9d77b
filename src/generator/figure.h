// The figure: a named rhythm of one part, as every rhythm builder returns it, its one-bar working
// form (the motif) and the hit-list operations all builders share. Nothing here starts a stream:
// the caller's stream is drawn in the order stated, so equal streams give equal hits.
#pragma once

#include <string>
#include <vector>

#include "model/loop.h"
#include "model/rng.h"

namespace km {

struct Ctx;

// Steps 0-based over the whole loop; the name becomes the part's "rhythm".
struct Figure {
    std::string name;
    std::vector<Note> hits;

    Figure() = default;
    Figure(std::string name_, std::vector<Note> hits_) : name(std::move(name_)), hits(std::move(hits_)) {}
    Figure(const Figure&) = default;
    Figure& operator=(const Figure&) = default;
    // A moved-from figure is empty: no name, no hits.
    Figure(Figure&& other) noexcept;
    Figure& operator=(Figure&& other) noexcept;
    ~Figure() = default;
};

struct ScoredFigure {
    double score = 0.0;
    Figure figure;
};

// One (step, velocity) pair of a 16-step bar.
struct MotifHit {
    int step = 0;
    int vel = 0;

    bool operator==(const MotifHit&) const = default;
};
using Motif = std::vector<MotifHit>;

constexpr int kFigureBarSteps = 16;
constexpr int kMinVelocity = 1;
constexpr int kMaxVelocity = 127;

// A generated hit: the given step, velocity and swing flag, every other field at its default.
Note makeHit(int step, int vel, bool swing);

// Sorted by step (stable); of several hits on one step the first in the list stays.
void sortUniqueHits(std::vector<Note>& hits);

// base + a uniform offset in -spread..spread, rounded half away from zero, kept in 1..127. One draw.
int jitterVelocity(double base, Rng& rng, double spread);

// The motif over two 16-step bars, bar 2 repeating bar 1; no draws.
std::vector<Note> expandTwoBars(const Motif& motif, bool swingOnOdd);

// Maybe (chance percent) adds one hit at a candidate step + 16, or removes one off-quarter hit of
// bar 2. Draws: the chance; then the branch; then an index where the branch has something to pick.
void varyBarTwo(std::vector<Note>& hits, Rng& rng, double chancePct, const std::vector<int>& candidateSteps,
                int velocity);

// The rulebook's percussion rhythm family as one bar: one draw per step for its velocity.
// An unknown family gives an empty motif and no draws.
Motif familyMotif(const Ctx& ctx, double velocityScale, Rng& rng, const std::string& family);

}  // namespace km
