// How deep a JSON text from outside (a saved state, a kit, a list or index on disk, a manifest)
// may nest its arrays and objects. The JSON library copies and writes a value by recursion, a
// stack frame or more a level, and a host may call us on a thread of 512 KB: a text nested tens
// of thousands deep would end the host's process. Our own documents nest five levels at most (a
// project's note, in a part's notes, in its parts); a copy at the bound takes some 10 KB of stack.
#pragma once

#include <string_view>

namespace km {

constexpr int kMaxJsonDepth = 64;

// Whether no array or object of `text` lies deeper than kMaxJsonDepth (the outermost is level 1).
// Brackets inside strings do not count. Measured without parsing: a text that is no JSON is
// measured as far as a parser would read it, and refused by the parser after that.
bool withinJsonDepth(std::string_view text);

}  // namespace km
