// Reads a project text back into a loop. The text is trusted in nothing: every value is checked,
// clamped or refused, a text nested deeper than kMaxJsonDepth (json_depth.h) or longer than
// kMaxProjectTextBytes is refused, and the read is all or nothing.
#pragma once

#include <cstddef>
#include <string>

#include "model/loop.h"

namespace km {

class Rules;

// The longest project text read. The largest the program writes is 2.51 MB: 64 parts with a note on
// every step of four bars of 32 (and of bars 3 and 4 again), every optional key and the longest
// names, far beyond what a generated loop holds; a longer text is refused unparsed, as any text
// that cannot be read. Reading takes memory in proportion to the text (up to some 30 times it for
// a text that is one long array of numbers), so the bound also bounds what a restore may take.
constexpr std::size_t kMaxProjectTextBytes = std::size_t(8) << 20;

// Replaces `loop` with the loop the text holds and returns true; on failure returns false, leaves
// `loop` untouched and, when `error` is not null, puts the reason into it. Sound names of texts
// from sound library 1 are renamed through the process-wide rulebook.
bool readStateJson(const std::string& text, Loop& loop, std::string* error);

// The same with the rulebook that renames library-1 sound names given.
bool readStateJson(const std::string& text, Loop& loop, std::string* error, const Rules& legacyRules);

}  // namespace km
