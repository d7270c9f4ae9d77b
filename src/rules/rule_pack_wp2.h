// Rule pack wp2: library-3 bank rules (rules version 4). A global half in `Rules::wp2` and a
// per-style half in `Style::wp2`; the per-style half also refines the style's weights and parts.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "rules/json_read.h"
#include "rules/style_part.h"

namespace km {

class Rules;

struct Wp2Global {
    bool present = false;
    std::int32_t rulesVersion = 4;
    std::map<std::string, std::string> kickExclusive;  // kick bank to the style it is exclusive to
    std::string fracturedBank = "Kick_Fractured";
    double fracturedMaxBpmFourOnFloor = 118.0;
    std::map<std::string, WeightMap> shakerPatterns;   // set name to figure weights
    std::int32_t shakerOpenMinGapSteps = 2;
    std::int32_t shakerOpenMaxPerBar = 6;
    std::int32_t closedHeavyMaxPerBar = 4;
    std::int32_t midSweetMaxPer2Bars = 3;
    std::string closedHeavyBank = "Hat_Closed_Heavy";
    std::set<std::string> noRollSnareBanks;
    std::set<std::string> specialOnlyNewSound;
    std::vector<std::vector<std::int32_t>> claveSon32;    // two bars of 0-based steps
    std::vector<std::vector<std::int32_t>> claveRumba32;  // two bars of 0-based steps
    double structuralSonPct = 80.0;
    double decorativeQuotePct = 25.0;
    WeightMap tomContour;                                 // contour names of H, M and L
    std::vector<std::int32_t> tomContourVelocity;
};

struct Wp2PartSpecial {
    std::string role;
    std::string bank;
    double pct = 0.0;
};

struct Wp2EarCandy {
    std::string name;
    std::string bank;
    std::string role = "perc_mid";
    double pct = 0.0;
    double gainLo = 0.0;
    double gainHi = 0.0;
};

// A part that plays a backbeat mode: its patterns in that mode and its own patterns kept outside it.
struct Wp2SharedBackbeat {
    std::vector<Pattern> patterns;
    std::vector<std::int32_t> outside;  // 0-based indices into the part's own patterns
};

struct Wp2Style {
    bool present = false;
    std::string profile;
    std::string templateName;
    std::set<std::string> forbidden;
    std::map<std::string, WeightMap> slots;
    WeightMap rim;
    std::map<std::string, Wp2PartSpecial> partSpecial;
    std::vector<Wp2EarCandy> earCandy;  // in rank order
    std::int32_t earCandyMax = 1;
    std::int32_t earCandySlot = 0;
    double lowPercAfricanPct = 0.0;
    double rimshotPercPct = 0.0;
    double heavySnareUnderClapPct = 0.0;
    double rideGain = 1.0;
    double clapOnKickPct = 0.0;
    WeightMap rimshotPercBanks;
    WeightMap snareLayers;
    WeightMap shakerMode;
    std::string shakerOpenPatterns = "open";
    bool backbeat = false;
    double backbeatPresence = -1.0;
    double snareLayerGainLo = 35.0;
    double snareLayerGainHi = 55.0;
    double snapLayerGain = 50.0;
    double clapLayerIfSnare = -1.0;
    WeightMap backbeatModes;
    WeightMap layerIfClap;
    std::map<std::string, std::string> backbeatParts;  // backbeat mode to part id
    std::map<std::string, Wp2SharedBackbeat> backbeatShared;
};

// Reads the "wp2" object into `rules.wp2` and into the styles it names; throws on the first fault.
void parseWp2(Rules& rules, const Json& wp2);

// The per-style half: one entry of the pack's "styles" into the style stored under `id`.
void parseWp2Style(Rules& rules, const std::string& id, const Json& entry);

// A bank-to-weight object, every bank known to `rules` and every weight within 0..100.0001.
WeightMap checkWeights(const Rules& rules, const Json& value, const std::string& context);

// Two bars of 1-based steps, stored from 0.
std::vector<std::vector<std::int32_t>> parseClave(const Json& bars);

// Order of ear-candy entries: "cowbell_main" 0 .. "cowbell_phonk" 5, any other name 6.
std::int32_t earCandyRank(const std::string& name);

}  // namespace km
