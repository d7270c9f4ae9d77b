// Where each sound of an offline render would lose its voice under a voice limit, so the render
// can end it there the way the live engine's voice stealing does.
#pragma once

#include <cstdint>
#include <vector>

namespace km {

// For sound i (starting at starts[i], lengths[i] frames long) the frame at which a later sound
// takes its voice, or -1. The oldest sounding voice goes first. With `period` above 0 the
// timeline repeats, so sounds near its start see the tails of the pass before and sounds near its
// end the next pass; a cut point may then lie past the period. Frames are summed in 64 bits, so
// long songs at high sample rates cannot overflow.
std::vector<std::int64_t> renderHitMap(const std::vector<std::int32_t>& starts, const std::vector<std::int32_t>& lengths,
                                       int voiceLimit, int period);

}  // namespace km
