// The whole rulebook as the program embeds it.
#pragma once

#include <string>

#include "dsl.h"

namespace km::rulebook {

// The rulebook document; throws std::runtime_error when a source breaks one of its own rules
// (a step string that does not fit its grid, a style missing from the order, ...).
Json buildRulebook();

// The text of resources/rules.json: the document laid out by `layoutJson`, ending in a newline.
std::string rulebookText();

// JSON laid out for reading and diffing: objects one member a line, indented by two spaces; an
// array of numbers and texts, or of such arrays (the hits of a bar), stays on one line.
std::string layoutJson(const Json& value);

}  // namespace km::rulebook
