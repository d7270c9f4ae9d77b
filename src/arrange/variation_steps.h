// The arrangement's variations of a rendered loop, part by part, without changing its pattern:
// energy shaping, feel, groove template, detail (rolls, flams, ghosts) and a part's own swing.
#pragma once

#include <cstdint>
#include <string>

#include "model/loop.h"
#include "model/rng.h"

namespace km {

// Values the arrangement fixes before its variation steps run.
struct VariationValues {
    int energy = 50;              // clamped 0..100
    int feel = 0;                 // clamped 0..100
    std::uint64_t baseSeed = 0;
    int beat = 4;                 // max(1, beat_steps)
    int total = 32;               // steps of the arranged loop
    double stepMs = 0.0;          // 60000 / bpm / 4
    int rulesVersion = 1;         // of the loop as the user edited it
};

VariationValues variationValues(const Loop& input, const Loop& arranged);

// Nearest integer, halves away from zero; 0 for NaN or a value outside the 32-bit range.
int roundHalfAway(double value);
// roundHalfAway clamped to a MIDI velocity 1..127.
int roundVelocity(double value);

// From rules version 5 every hit and every added step draws from a stream of its own, so one
// more hit never moves another hit's draws.
Rng hitStream(std::uint64_t baseSeed, const std::string& partTag, int step, float nudgeMs);
Rng addedStepStream(std::uint64_t baseSeed, const std::string& partTagWithSuffix, int step);

void applyEnergyStep(Loop& loop, const VariationValues& values);
void applyFeelStep(Loop& loop, const VariationValues& values);
void applyGrooveStep(Loop& loop);
void applyDetailStep(Loop& loop, const VariationValues& values);
void applyPartSwingStep(Loop& loop, const VariationValues& values);

}  // namespace km
