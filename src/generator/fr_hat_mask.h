// The pattern of a forward/reverse hat pair over two bars of 16 steps: which eighth notes the
// forward hat plays and which sixteenths in between the reverse hat plays.
#pragma once

#include <array>
#include <cstdint>

#include "model/rng.h"

namespace km {

class Rules;

// Slot i is forward step 2i and reverse step 2i + 1; slots 0..7 are bar 1, 8..15 bar 2.
constexpr int kFrSlots = 16;
constexpr int kFrSlotsPerBar = 8;
using FrMask = std::array<std::uint8_t, kFrSlots>;

enum FrMaskKind : int {
    FrMaskContinuous = 0,
    FrMaskPhraseGaps = 1,
    FrMaskStaggered = 2,
    FrMaskSparse = 3,
};
constexpr int kFrMaskKinds = 4;

// The kind's name in a forward hat's rhythm name ("fr_pair_" + name + "+acc").
extern const char* const kFrMaskKindNames[kFrMaskKinds];

// Draws a kind by the rulebook's wp5 mask weights and fills both masks; returns the kind.
int frHatMask(const Rules& rules, Rng& rng, FrMask& forward, FrMask& reverse);

}  // namespace km
