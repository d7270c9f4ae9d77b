// A new loop for the current genre from a new seed that keeps what the user locked in the loop it
// replaces: locked rhythms keep their hits, locked sounds their sound. Also the hat-choke setting
// as the new-loop commands carry it over.
#pragma once

#include <cstdint>

#include "model/loop.h"

namespace km {

struct Ctx;

namespace ops {

// The context's genre, generated from `seed` at `previous`'s tempo and tempo flags, with the
// locked parts of `previous` merged in, refitted under rule pack wp2, and the finishing passes
// run over the result. A locked part the new loop lacks is appended while the loop has room for
// it (64 parts). The same context, previous loop and seed give the same loop. Never fails.
Loop regenerateKeepingLocks(const Ctx& ctx, const Loop& previous, std::uint64_t seed);

// The hat choke a new loop keeps: the user's choice of `previous` when it has one; otherwise
// loops of rules version 4 or lower take `previous`'s, newer ones keep their generated choke.
void carryHatChoke(Loop& target, const Loop& previous);

}  // namespace ops
}  // namespace km
