// Adding a part of any role to a loop, built the way the generator builds a part but on its own
// random streams, so the other parts stay as they are.
#pragma once

#include <cstddef>
#include <string>

#include "model/loop.h"

namespace km {

struct Ctx;

// A loop never holds more parts than this.
constexpr std::size_t kMaxLoopParts = 64;
// Percussion and tom parts share the ids perc1 .. perc31.
constexpr int kMaxPercussionIds = 31;

// The id a new part of `role` gets: "perc" + the first free number for percussion and toms
// (empty when all are taken), else the role's id, then the id + 2, 3, ... until one is free.
std::string newPartId(const Loop& loop, Role role);

namespace ops {

// Appends a part of `role` with its group, sound, level and rhythm chosen by the genre's rules.
// False, with the loop unchanged, when the loop is full, no id is free, or the rules give no
// group or sound for the role. On success `newId` (when given) receives the part's id.
bool addPart(const Ctx& ctx, Loop& loop, Role role, std::string* newId);

// Removes the first part with this id and the reverse parts paired with it; the kick stays.
// False with `message` (when given) set when there is no such part or it is a kick.
bool removePart(Loop& loop, const std::string& id, std::string* message);

}  // namespace ops
}  // namespace km
