// Finding a part of a loop by id for the part operations, with the message they give when the
// part is not there.
#pragma once

#include <string>

#include "model/loop.h"

namespace km::ops {

// The first part with this id, or null; then `message` (when given) becomes "no track '<id>'".
Track* findTrack(Loop& loop, const std::string& id, std::string* message);

// A copy of the loop without the parts of this id: the context a part's new rhythm is built in.
Loop loopWithoutPart(const Loop& loop, const std::string& id);

}  // namespace km::ops
