// Humanizing: a small, reproducible timing offset on grid-exact hits, so that parts sound played.
#pragma once

#include <string>

#include "model/role.h"

namespace km {

struct Loop;

// Roles whose every hit gets an offset (hats, shakers, percussion, toms); other roles offset only
// their swung hits, if any.
bool nudgesEveryHit(Role role);

// Offsets (nudge_ms) drawn in -4..4 ms on each part's own stream (part id + ":human:" + midi_gen).
// An empty `partId` covers every part, else only the part with exactly that id. Locked parts,
// parts of the roles that keep strict time (kick, crash, tamb layer, reverse parts) and hits that
// already carry an offset are left alone, so a second call changes nothing.
void humanizeTracks(Loop& loop, const std::string& partId);

}  // namespace km
