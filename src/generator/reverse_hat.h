// A forward/reverse hat pair: the hits its masks give each hat, the audible length of the
// forward hat's sound, and the PUMP setting the pair shares.
#pragma once

#include <vector>

#include "generator/fr_hat_mask.h"
#include "model/loop.h"

namespace km {

struct Ctx;

// Where a reverse hat peaks within an eighth note: halfway, or late.
constexpr double kReverseHatStraightTiming = 0.5;
constexpr double kReverseHatLateTiming = 0.8;
// A reverse hat sounds at least this long and peaks this much before its moment.
constexpr double kShortestReverseHatMs = 25.0;
constexpr double kReverseHatPeakMarginMs = 6.0;
// A part's decay setting counts within these bounds.
constexpr float kDecayPctMin = 5.0f;
constexpr float kDecayPctMax = 100.0f;

constexpr int kForwardHatEvenVelocity = 96;
constexpr int kForwardHatOddVelocity = 104;
constexpr int kReverseHatVelocity = 100;

// A forward hit on step 2i for each set slot i: 96 on even slots, 104 on odd ones.
std::vector<Note> forwardHatHits(const FrMask& forward);
// A reverse hit on step 2i + 1 for each set slot i.
std::vector<Note> reverseHatHits(const FrMask& reverse);

// How long the part's sound is audible, in ms, after its decay setting; 0 when its sound is not
// in the catalog.
double forwardLengthMs(const Ctx& ctx, const Track& part);

// The PUMP setting of a reverse hat: duck-length shaped, its amount drawn from the p27 range,
// shared with its forward hat when they pair.
PumpSettings frPairAmount(const Ctx& ctx, const Loop& loop, const Track& reverseHat);

// Half away from zero to one decimal, as levels and lengths of these parts are kept.
double roundToTenth(double value);

}  // namespace km
