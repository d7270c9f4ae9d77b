// The snare-roll part of rule pack p27: a part that plays the snare rolls of fills on a short
// snare sound chosen for rolling. Added once by a finishing pass; its sound can be chosen again.
#pragma once

#include <string>

#include "model/loop.h"
#include "model/rng.h"

namespace km {

struct Ctx;

inline constexpr const char* kSnareRollId = "snare_roll";

// The finishing pass: adds the snare-roll part when p27 applies and the loop's rules version is 8.
void snareRollPass(const Ctx& ctx, Loop& loop);

// Adds the part when every condition holds: p27, the style's banks and chance, no part with the
// id yet, a positive snare-roll fill weight, a backbeat part to take level and pan from, and a
// sound short enough to roll.
void addSnareRoll(const Ctx& ctx, Loop& loop);

// A roll sound from the style's snare-roll banks, never `currentSample` nor one another part
// plays; true with both outputs written when one was found.
bool chooseRollSound(const Ctx& ctx, const Loop& loop, Rng& rng, const std::string& currentSample,
                     std::string& group, std::string& sample);

// Gives the snare-roll part another roll sound; false (nothing changed) when none fits.
bool replaceRollSample(const Ctx& ctx, Loop& loop, const std::string& id);

bool isSnareRollPart(const Loop& loop, const Track& part);

// The shown loop's part at `index` is a snare-roll part without hits that the current loop does
// not fill either: the editor leaves it out.
bool rollTrackEmpty(const Loop& current, const Loop& shown, std::size_t index);

}  // namespace km
