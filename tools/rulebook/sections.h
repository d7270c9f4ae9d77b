// The sections of the rulebook text, each made by its own source.
#pragma once

#include <vector>

#include "style_def.h"

namespace km::rulebook {

// One sound category with its groups and their sound counts.
struct Category {
    const char* name;
    Weights groups;
};

// The library-2 inventory and the library-3 inventory, categories in text order.
const std::vector<Category>& library2Inventory();
const std::vector<Category>& library3Inventory();

// Library version 2: sounds, folders, old ids and the percussion rhythm families.
Json inventorySection(const std::vector<Category>& inventory);
Json scanRulesSection();
Json legacyIdsSection();
Json patternEngineSection();

// The "library3" object.
Json library3Section();

// The library-3 groups a library-2 group became, with their shares.
const std::vector<std::pair<const char*, Weights>>& bankMap2To3();

// The library-3 groups of a part that names only library-2 ones: renamed banks by the bank map,
// the larger banks of library 3 sharing the weight of the old ones.
Weights carriedOver(const Weights& library2);

// Gives every style groups and a level for the roles of the add-part menu it makes no part of
// itself (`StyleDef::addedGroups`, `StyleDef::addedLevels`), taken from the styles of its family
// that do.
void giveAddedPartGroups(std::vector<StyleDef>& styles);

// Every style in the order of the rulebook text.
std::vector<StyleDef> allStyles();

// A style object of "styles".
Json styleSection(const StyleDef& style);

// The rule packs over the styles they list, in the order they list them.
Json wp2Section(const std::vector<const StyleDef*>& listed);
Json wp3Section(const std::vector<const StyleDef*>& listed);
Json wp5Section(const std::vector<const StyleDef*>& listed);
Json wp6Section(const std::vector<const StyleDef*>& listed);
Json p27Section(const std::vector<const StyleDef*>& listed);

}  // namespace km::rulebook
