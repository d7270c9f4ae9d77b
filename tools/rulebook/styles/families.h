// The styles of each family, one source per family.
#pragma once

#include <vector>

#include "style_def.h"

namespace km::rulebook {

// Declares one factory for each of the thirteen values of Family, in the same order; they return
// their styles by value, which lets the builder functions stay local to the family sources.
std::vector<StyleDef> houseStyles();
std::vector<StyleDef> technoStyles();
std::vector<StyleDef> tranceStyles();
std::vector<StyleDef> hardDanceStyles();
std::vector<StyleDef> breaksBassStyles();
std::vector<StyleDef> hipHopStyles();
std::vector<StyleDef> latinStyles();
std::vector<StyleDef> africaStyles();
std::vector<StyleDef> arabicStyles();
std::vector<StyleDef> southAsiaStyles();
std::vector<StyleDef> discoFunkStyles();
std::vector<StyleDef> popRockStyles();
std::vector<StyleDef> downtempoJazzStyles();

}  // namespace km::rulebook
