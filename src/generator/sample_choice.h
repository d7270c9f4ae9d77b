// The sound file of a part once its group is known: one sample of the group that the genre may
// use, with a controlled share of the user's own sounds standing in for library sounds.
#pragma once

#include <string>

#include "model/loop.h"
#include "model/rng.h"

namespace km {

struct Ctx;

// A sample id of `group` (or an own sound of its category offered only in listed genres), never
// `avoid`. With no candidate the answer is `avoid` and nothing is drawn; otherwise one draw, or
// two when the own-sounds share splits own and library candidates.
std::string pickSample(const Ctx& ctx, Rng& rng, const std::string& group, const std::string& avoid);

// True when a part of the loop plays this sample text (an empty text matches an empty one).
bool sampleInUse(const Loop& loop, const std::string& sample);

// `sample`, or, while another part of the loop plays it, a new pick of the group avoiding it:
// at most eight re-picks, and the eighth stands untested.
std::string repickWhileInUse(const Ctx& ctx, Rng& rng, const Loop& loop, const std::string& group, std::string sample);

}  // namespace km
