// The world kick of the wp2 rule pack: a low African drum as an extra low percussion part under
// the kick, playing the world motif of its sound. `km::Ctx::addWorldKick` (model/ctx.h) is
// defined here; only the profile engine calls it.
#pragma once

namespace km {

inline constexpr const char* kWorldKickPartId = "low_world";

}  // namespace km
