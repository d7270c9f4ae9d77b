// The project text: the one persisted form of a loop, as one JSON object whose keys always stand
// in the same order, so the same loop always gives the same bytes.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/loop.h"
#include "rules/json_read.h"

namespace km {

// The loop as project text, dumped with `indent` spaces per level (0: a member or element a line
// and no indent, the form kept in the host's project; 2: exported "project.json"; below 0: one line,
// for a save that the form with its lines would take past what a restore reads). Never throws:
// bytes that are not valid UTF-8 are written as U+FFFD.
std::string writeStateJson(const Loop& loop, int indent);

// Appends one note object per note of [first, last) to `array` (null becomes an empty array).
void writeNotesJson(Json& array, std::vector<Note>::const_iterator first,
                    std::vector<Note>::const_iterator last);

}  // namespace km
