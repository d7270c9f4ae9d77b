// The state chunk in a state.ttl that lilv wrote: its literal, found by plain search. A regex
// over the chunk's base64 recurses once per character and runs out of stack on a whole project.
#pragma once

#include <string>

namespace kmtest {

// The literal of the "#state>" property as written (in one or three quotes, quotes included),
// or empty when the file has none.
std::string stateLiteral(const std::string& ttl);

// The same literal's base64 text without quotes, spaces and line breaks.
std::string stateChunkText(const std::string& ttl);

}  // namespace kmtest
