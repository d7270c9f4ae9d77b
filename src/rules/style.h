// One genre of the rulebook: its name and family, engine, grid, tempo range, swing, the tables of
// the profile engine or the parts of the patterns engine, fill settings and rule-pack settings.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rules/json_read.h"
#include "rules/rule_pack_p27.h"
#include "rules/rule_pack_wp2.h"
#include "rules/rule_packs_wp3_wp5_wp6.h"
#include "rules/style_part.h"

namespace km {

// The engine text that selects the patterns branch; any other text is the profile engine.
inline constexpr const char* kPatternsEngine = "patterns";

struct Style {
    std::string id;
    std::string name;
    std::string description;
    P27Style p27;
    Wp2Style wp2;
    Wp3Style wp3;
    Wp5Style wp5;
    Wp6Style wp6;
    std::string engine = "house";
    std::string group = "House";  // the family
    std::vector<std::string> alsoGroups;
    double clapGhostPct = 0.0;
    std::int32_t stepsPerBar = 16;
    std::int32_t beatSteps = 4;
    std::vector<StylePart> parts;
    double tempoMin = 120.0;
    double tempoMax = 128.0;
    double tempoDefault = 124.0;
    double lastBarKickFillPct = 0.0;
    double swingActivationPct = 0.0;
    double swingRatioMinPct = 50.0;
    double swingRatioMaxPct = 50.0;
    // Profile engine tables.
    WeightMap rolePresencePct;
    WeightMap backbeatModeWeights;
    WeightMap percSlotCountWeights;
    WeightMap percRoleWeights;
    WeightMap gainPct;
    std::map<std::string, WeightMap> familyWeights;        // category to sample group weights
    std::map<std::string, WeightMap> rhythmFamilyWeights;  // role to rhythm family weights
    std::map<std::string, std::vector<std::string>> percSlotGroups;
    double backbeatFillPct = 0.0;
    double clapTrapShortFillWeight = 0.0;
    double snareShortTrapFillWeight = 0.0;
    double regularBackbeatFillWeight = 0.0;
    double tambReverbOverlayPct = 0.0;
    // Fill settings (both engines).
    WeightMap fillWeights;
    WeightMap fillWeightsLegacy;
    double fillP2Bar = 0.2;
    WeightMap fillIntensity;
    double ghostDensityPct = -1.0;  // negative: not given
    std::vector<double> accentCurvePct;
    // Groups for a part the user adds in a role the style never makes: role id -> groups.
    std::map<std::string, WeightMap> addedPartGroups;
    // The level of such a part: role id -> level %.
    WeightMap addedPartLevels;
};

// Builds the style stored under `key` of the rulebook's "styles"; throws on the first fault.
Style parseStyle(const std::string& key, const Json& object);

// True when the style's family is `family` or one of its further families is.
bool styleInFamily(const Style& style, const std::string& family);

}  // namespace km
