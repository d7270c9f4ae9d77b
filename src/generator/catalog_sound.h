// The catalog entry a part's sound reference names, for the generator steps that read its fields.
#pragma once

#include <string>

namespace km {

struct Ctx;
struct Sample;

// The first entry of the context's catalog with exactly this id; null when there is none (or no
// catalog).
const Sample* catalogSound(const Ctx& ctx, const std::string& id);

}  // namespace km
