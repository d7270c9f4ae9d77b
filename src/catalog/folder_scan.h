// One sound folder into entries of a catalog under construction: the library folder (with its
// links file, ignored folders and the group rules of its edition) or the user's My Sounds (the
// file name alone decides). Every accepted file is read, measured, given its level gain and
// released again; whatever cannot be used becomes a text in one of the catalog's lists, so a
// bad file never stops a load.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "rules/rules.h"

namespace km {

enum class ScanKind { library, mySounds };

// Every regular file under `folder` at any depth (links to files included, folders behind links
// not entered, folders without access skipped); a walk error ends the walk quietly.
std::vector<std::filesystem::path> walkSoundFolder(const std::filesystem::path& folder);

// `bankNames`: every group of the rulebook's inventory, sorted; `rules`: the base rules or their
// library-3 variant, as chosen for the library.
void scanSoundFolder(Catalog& catalog, const std::filesystem::path& folder, const std::vector<std::string>& bankNames,
                     const Rules& rules, ScanKind kind);

}  // namespace km
