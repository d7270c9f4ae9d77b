// Rule packs wp3 (crashes, hat choke), wp5 (per-part PUMP defaults, reverse clap, forward/reverse
// hats) and wp6 (swing of new variations, ORLO defaults). Each needs the previous pack per style.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "rules/json_read.h"
#include "rules/style_part.h"

namespace km {

class Rules;

struct Wp3Global {
    bool present = false;
    std::int32_t rulesVersion = 5;
    double liveKitFadeMs = 5.0;  // 2..8
};

struct Wp5Global {
    bool present = false;
    std::int32_t rulesVersion = 6;
    double reverseClapGainMinPct = 30.0;
    double reverseClapGainMaxPct = 45.0;
    double reverseClapGainCapPct = 50.0;
    double maskContinuousPct = 40.0;
    double maskPhraseGapsPct = 35.0;
    double maskStaggeredGapsPct = 20.0;
    double maskSparsePct = 5.0;
    double sameFilePct = 85.0;  // 0..100
};

struct Wp6Global {
    bool present = false;
    std::int32_t rulesVersion = 7;
    std::int32_t orloNewPct = 25;      // 0..100
    std::int32_t orloLegacyPct = 0;    // 0..100
    double orloSmoothingMs = 20.0;     // 1..100
};

struct Wp3Style {
    bool present = false;
    double crashP4Pct = 0.0;
    double crashP2Pct = 0.0;
    double crashSecondPct = 0.0;
    bool crashWhitelist = false;
    WeightMap crashBanks;
    double crashGainPct = 30.0;
    bool hatChokeLiveKit = false;
};

// PUMP default of the parts of one role.
struct RolePump {
    double chancePct = 0.0;
    double amountMinPct = 0.0;
    double amountMaxPct = 0.0;
};

struct Wp5Style {
    bool present = false;
    std::string sidechainMode = "off";  // "off", "beat", "kick" or "auto"
    double releaseMin = 0.25;
    double releaseMax = 0.6;
    std::map<std::string, RolePump> roles;
    double reverseClapChancePct = 0.0;
    std::array<double, 4> reverseClapWeights{75.0, 10.0, 10.0, 5.0};
    double frHatsPct = 0.0;
};

struct Wp6Style {
    bool present = false;
    double swingChancePct = 0.0;
    double swingMinPct = 50.0;
    double swingMaxPct = 50.0;
};

void parseWp3(Rules& rules, const Json& wp3);
void parseWp5(Rules& rules, const Json& wp5);
void parseWp6(Rules& rules, const Json& wp6);

// The chance under `key` of a wp3 "crash" object (0 when absent), refused outside 0..100.
double checkCrashChance(const Json& crash, const std::string& styleId, const std::string& key);

}  // namespace km
