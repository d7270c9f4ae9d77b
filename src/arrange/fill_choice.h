// The choice of a fill: the weights of the eleven kinds for a loop, a bar position and an
// energy, the draw of a kind and the draw of a fill intensity.
#pragma once

#include <array>

#include "model/fill_kind.h"
#include "model/loop.h"
#include "model/rng.h"

namespace km {

struct Style;

// Where a fill goes.
constexpr int kFillAtLoopEnd = 0;
constexpr int kFillInSection = 1;
constexpr int kFillIntroEnd = 2;
constexpr int kFillGrooveEnd = 3;
constexpr int kFillBreakEnd = 4;

using FillKindWeights = std::array<double, kFillKindCount>;

// One weight per kind in kind order, each 0 or more.
FillKindWeights fillKindWeights(const Loop& loop, const Style* style, int position, int energy);

// False without a positive weight (nothing drawn); else one draw and `kind` set.
bool pickFillKind(const Loop& loop, const Style* style, int position, int energy, Rng& rng, int& kind);

// 0 subtle, 1 medium, 2 strong, from the style's table or the default 35/55/10.
int pickFillIntensity(const Style* style, Rng& rng);

}  // namespace km
