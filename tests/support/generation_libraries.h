// Sound libraries for whole-loop generation tests: the demo libraries and a sparse library with
// the user's own sounds, each loaded once per test program; catalogs without audio built from a
// rulebook's inventory; and the check of a generated loop against the record's ranges.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "generator/ctx.h"
#include "model/loop.h"
#include "rules/rules.h"

namespace kmtest {

// The demo library of that version (2 or 3), loaded with the shipped rules.
const km::Catalog& demoCatalog(std::int32_t libraryVersion);

// The demo library 3 grown to `sounds` entries: its measured sounds again and again under new ids,
// so that every group holds many sounds, as in a large library of one-shots. Made once a size.
std::shared_ptr<const km::Catalog> grownDemoCatalog(std::int32_t sounds);

// A library-3 folder with one sound a group but no percussion, toms, rides or snaps, and a My
// Sounds folder of the user's own sounds: one limited to "techno", one offered in no genre.
const km::Catalog& sparseLibraryWithMySounds();

// A context for a shipped style over a catalog, with the rules of the catalog's edition.
km::Ctx shippedContext(const km::Catalog& catalog, const std::string& styleId, int ownShare = -1);

// A catalog without audio of `perGroup` sounds ("<group>_<n>", n from 1) of every inventory group
// of `rules` that `keepGroup` accepts (all without one), as a library of that version.
std::shared_ptr<km::Catalog> inventoryCatalog(const km::Rules& rules, std::int32_t libraryVersion, int perGroup,
                                              const std::function<bool(const std::string&)>& keepGroup = {});

// What in a generated loop lies outside the ranges of the loop record, or names a sound the
// catalog does not hold; empty when all is well.
std::vector<std::string> loopRangeProblems(const km::Loop& loop, const km::Catalog& catalog);

}  // namespace kmtest
