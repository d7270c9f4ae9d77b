// Rule pack p27 (rules version 8): snare rolls, crash caps, accent and crash velocities, the PUMP
// envelope check, forward/reverse hat settings, kit characters, swing overrides, ORLO defaults and
// the profiles that have sound plans but no MIDI rules yet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rules/json_read.h"
#include "rules/style_part.h"

namespace km {

class Rules;

struct InactiveProfile {
    std::string name;
    std::string templateName;
    bool active = false;
};

struct P27Rules {
    bool loaded = false;
    std::int32_t rulesVersion = 8;
    WeightMap edmBanks;
    WeightMap trapBanks;
    double maxActiveMs = 250.0;
    double tailHits = 4.0;
    double lengthMinBeats = 1.0 / 6.0;
    double lengthMaxBeats = 0.7;
    double lengthDefaultBeats = 0.45;
    double floorAtKey = 0.05;
    double preDipMs = 2.5;
    double fallMs = 3.0;
    double externalMidiSmoothMs = 2.0;
    double frLevel = 0.8;
    double frAmountMin = 50.0;
    double frAmountMax = 100.0;
    double independentHatPct = 50.0;
    double timingStraight = 0.5;
    double timingReference = 0.8;
    double layerDb = -3.0;
    std::int32_t orloNewPct = 25;
    std::int32_t orloAlgo = 2;
    bool orloNewOn = true;
    bool orloLegacyOn = false;
    std::vector<InactiveProfile> inactiveProfiles;
};

struct P27Style {
    bool on = false;
    std::int32_t accentMin = 112;
    std::int32_t accentMax = 112;
    double crashCap = -1.0;  // negative: no cap
    bool rollEdm = false;
    bool rollTrap = false;
    WeightMap rollBanks;     // empty: no roll
    double rollPct = 0.0;
    bool rollDenseOnly = false;
    std::int32_t crashSwellMin = 112;
    std::int32_t crashSwellMax = 123;
    std::int32_t crashDropMin = 120;
    std::int32_t crashDropMax = 120;
    std::int32_t kitLivePct = -1;  // negative: no kit character
    std::int32_t kitDiscoPct = 0;
    bool swingOverride = false;
    double swingOverrideActivationPct = 0.0;
    double swingOverrideRatioMinPct = 50.0;
    double swingOverrideRatioMaxPct = 50.0;
};

// Reads the "p27" object into `rules.p27` and the styles wp6 covers; throws on the first fault.
void parseP27(Rules& rules, const Json& p27);

// A bank-to-weight object with every weight within 0..100.
WeightMap parseP27Weights(const Json& object);

}  // namespace km
