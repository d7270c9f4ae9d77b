// Reads a project text back into a loop. The text is trusted in nothing: every value is checked,
// clamped or refused, a text nested deeper than kMaxJsonDepth (json_depth.h) is refused, and the
// read is all or nothing.
#pragma once

#include <string>

#include "model/loop.h"

namespace km {

class Rules;

// Replaces `loop` with the loop the text holds and returns true; on failure returns false, leaves
// `loop` untouched and, when `error` is not null, puts the reason into it. Sound names of texts
// from sound library 1 are renamed through the process-wide rulebook.
bool readStateJson(const std::string& text, Loop& loop, std::string* error);

// The same with the rulebook that renames library-1 sound names given.
bool readStateJson(const std::string& text, Loop& loop, std::string* error, const Rules& legacyRules);

}  // namespace km
