// Making a new loop for a genre and a seed: the entry that routes a style to its engine, and the
// entry for a loop made from nothing, which adds the feel and finishing passes of a new variation.
#pragma once

#include <cstdint>

#include "model/loop.h"

namespace km {

struct Ctx;

// The loop of the context's genre for the seed. A tempo of 0 or less (or not a number) lets the
// style choose; any other is kept within 20..400 BPM. The same context, seed, tempo and catalog
// always give the same loop. Never fails: parts without sounds become warnings. A context without
// rules or style gives a default loop; one without a catalog plays as an empty library.
Loop generateBase(const Ctx& ctx, std::uint64_t seed, float bpm);

// `generateBase`, then the swing and master effect of a new variation and the forward/reverse hat
// and snare-roll passes.
Loop generateLoop(const Ctx& ctx, std::uint64_t seed, float bpm);

}  // namespace km
