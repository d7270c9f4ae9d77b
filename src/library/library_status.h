// What the plug-in tells about its installed catalog: the one-line library status of the library
// button, the rulebook that fits the catalog, and the check of a loaded project against it, which
// converts the project's sound references and says in the status line when sounds are missing.
#pragma once

#include <string>

namespace km {

class Catalog;
class Rules;
struct Loop;

// "Loading library...", "No library", "No sounds found in this folder" or
// "120 sounds + 5 yours, 2 unreadable". `catalog` may be null (none installed).
std::string libraryStatusText(const Catalog* catalog, bool loading);

// The rulebook of the installed catalog, else the process-wide one.
const Rules& currentRules(const Catalog* catalog);

// Converts the loop's sound references to the catalog; when main sounds are missing, sets
// `statusText` to say how many and why, else leaves it as it was. Nothing without a catalog.
void checkProjectSounds(Loop& loop, const Catalog* catalog, std::string& statusText);

}  // namespace km
