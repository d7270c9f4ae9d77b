// Which parts a fill writes on: the first unmuted part of a role, or of the first role of a list
// that has one.
#pragma once

#include <initializer_list>

#include "model/loop.h"

namespace km {

Track* firstUsablePart(Loop& loop, std::initializer_list<Role> roles);
const Track* firstUsablePart(const Loop& loop, std::initializer_list<Role> roles);

// The first part of the role, muted or not.
const Track* firstPartOfRole(const Loop& loop, Role role);

// The first unmuted snare, else clap, else rim.
Track* fillBackbeatPart(Loop& loop);

}  // namespace km
