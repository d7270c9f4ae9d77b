// The last stage of Loop to kit: each role record becomes a found sound with one example cut
// out of the loop, sounds that are no drum hits get their problem, every kept hit becomes a
// result hit with the sounds of further pad classes layered on it, each sound gets its steps and
// velocities, and sounds that only shadow another or repeat a library sound are marked.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/loop_kit_records.h"
#include "analysis/loop_kit_reference.h"
#include "analysis/sound_clusters.h"

namespace km {

// The sound of `padClass` with the most hits (the first on ties); when there is none, a
// placeholder of that class is appended (no audio, not offered) and its index returned.
std::int32_t strongestRoleSound(LoopKitResult& result, const LoopKitRef& ref, std::int32_t padClass);

// Fills the result's sounds and hits from the role records; `loop` is the pass's working copy.
void buildFoundSounds(LoopKitResult& result, const std::vector<LoopKitRoleRecord>& records,
                      const std::vector<LoopKitWorkHit>& hits, const Sample& loop, const LoopKitRef& ref);

}  // namespace km
