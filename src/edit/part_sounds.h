// The sound of one part: another sound chosen by the genre's rules for the part's hits, or a
// sound the user named. Both leave the part's sound as it was when they fail.
#pragma once

#include <string>

#include "model/loop.h"

namespace km {

struct Ctx;

namespace ops {

// Another sound for the part: a group the rules give the role (under rule pack wp2 one that suits
// the part's hits), then another sound of it. Each call draws from a new stream (the part's
// `sample_gen` counts up). False with a message for a missing or sound-locked part, or when no
// sound suits; a paired reverse part follows a new sound.
bool replaceSample(const Ctx& ctx, Loop& loop, const std::string& id, std::string* message);

// The catalog sound `sampleName` for the part, with its group and category. Neither the sound
// lock nor the rules are asked: the caller decides. False when the part or the sound is missing.
bool setSample(const Ctx& ctx, Loop& loop, const std::string& id, const std::string& sampleName,
               std::string* message);

}  // namespace ops
}  // namespace km
