// The fill generator: writes one fill of a kind into one bar of an arranged copy of a loop,
// every random decision drawn from the caller's stream in a fixed order.
#pragma once

#include "model/loop.h"
#include "model/rng.h"
#include "rules/rulebook.h"

namespace km {

// Intensity of a fill written from the loop's energy: 0 below 35, 1 up to 69, 2 from 70.
int fillIntensityOfEnergy(int energy);

// Loops of rules version 2 or lower take the legacy figure; the rest the generator at the
// intensity of `energy`, without a take.
void writeFill(Loop& loop, int kind, int start, int energy, Rng& rng, const Rules& book = km::rules());

// Writes the fill of `kind` into the bar starting at `start` at intensity 0..2. `take` marks a
// bar fill with a take of its own. A bar outside the loop or a kind without its part leaves the
// loop untouched.
void generateFill(Loop& loop, int kind, int start, int intensity, Rng& rng, bool take,
                  const Rules& book = km::rules());

// The first kick part (muted or not) hits every beat of the bar.
bool kickOnEveryBeat(const Loop& loop);

// Removes from..to-1 of every closed-hat part that is not MIDI-locked.
void clearClosedHats(std::vector<Track>& parts, int from, int to);

}  // namespace km
