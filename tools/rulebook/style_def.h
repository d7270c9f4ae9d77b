// What one genre of the rulebook is made of, as the family sources write it: its grid, tempo,
// swing and parts (or the profile tables of the house profile engine), its fill settings and its
// values in the five rule packs.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "dsl.h"

namespace km::rulebook {

struct Tempo {
    double min;
    double max;
    double def;
};

struct Swing {
    double activationPct;
    double ratioLoPct;
    double ratioHiPct;
};

// Fill settings; weights are in fill-kind order: snare_roll, tom_run, cymbal_swell, kick_drop,
// half_time, stutter, open_hat_lift, clap_flam, clap_run, perc_run, hat_roll.
struct Fills {
    bool given = true;
    std::array<double, 11> weights{};
    std::array<double, 3> intensity{35, 55, 10};  // subtle, medium, strong
    double p2bar = 0.2;
    double ghostDensityPct = -1;  // not given
    std::vector<double> accentCurvePct;
    std::vector<double> legacyWeights;  // the first eight kinds, for loops of old rules versions
};

using NamedWeights = std::vector<std::pair<std::string, Weights>>;

// The tables of a house-profile style.
struct ProfileTables {
    double kickFillPct = 0;
    Weights presence;
    Weights backbeatModes;
    Weights slotCounts;
    Weights slotRoles;
    Weights gains;
    NamedWeights familyWeights;  // category -> group weights
    NamedWeights rhythmWeights;  // closed_hat, open_hat, shaker -> figure weights
    std::vector<std::pair<std::string, std::vector<std::string>>> eligibility;
    double backbeatFillPct = 0;
    double clapTrapShortFillWeight = 0;
    double snareShortTrapFillWeight = 0;
    double regularBackbeatFillWeight = 0;
    double tambReverbOverlayPct = 0;
};

struct EarCandy {
    std::string name;
    std::string bank;
    std::string role;
    double pct;
    double gainLo;
    double gainHi;
};

struct PartSpecial {
    std::string part;
    std::string role;
    std::string bank;
    double pct;
};

struct Backbeat {
    bool given = false;
    double presence = -1;  // -1: derived from the candidates' presences
    Weights modes;
    Weights layerIfClap;
    double snareLayerGainLo = 35;
    double snareLayerGainHi = 55;
    double snapLayerGain = 50;
    double clapLayerIfSnare = -1;
};

struct SharedBackbeat {
    std::string part;
    std::vector<Pattern> patterns;
    std::vector<int> outside;  // indexes of the part's own patterns kept outside the mode
};

// Rule pack wp2: the library-3 bank rules of a style.
struct Wp2Def {
    std::string templateName;
    std::vector<std::string> forbidden;
    NamedWeights families;  // profile styles: library-3 weights per category
    NamedWeights slots;     // profile styles: library-3 weights per percussion slot
    Weights rim;            // profile styles
    std::vector<Part> addParts;
    std::vector<std::pair<std::string, std::vector<Pattern>>> partPatterns;
    std::vector<PartSpecial> partSpecial;
    std::vector<EarCandy> earCandy;
    int earCandyMax = 1;
    int earCandySlot = 0;
    double lowPercAfricanPct = 0;
    double rimshotPercPct = 0;
    Weights rimshotPercBanks;
    double heavySnareUnderClapPct = 0;
    Weights snareLayers;
    Weights shakerMode;
    std::string shakerOpenPatterns = "open";
    double rideGain = 1;
    double clapOnKickPct = 0;
    Backbeat backbeat;
    std::vector<std::pair<std::string, std::string>> backbeatParts;
    std::vector<SharedBackbeat> backbeatShared;
    std::vector<std::string> notes;
};

// Rule pack wp3: crashes and the live-kit hat choke.
struct Wp3Def {
    double p4 = 0;
    double p2 = 0;
    double second = 0;
    bool whitelist = false;
    Weights banks;  // empty: the crash bank rule of the style is not given
    double gain = 30;
    bool liveKit = false;
};

using RolePump = std::array<double, 3>;  // chance %, amount min %, amount max %

// Rule pack wp5: per-part PUMP defaults, reverse clap and forward/reverse hats.
struct Wp5Def {
    std::string mode = "off";
    double releaseMin = 0.25;
    double releaseMax = 0.6;
    std::vector<std::pair<std::string, RolePump>> roles;
    std::array<double, 5> reverseClap{0, 75, 10, 10, 5};  // chance %, four variant weights
    double frHatsPct = 0;
};

// Rule pack wp6: the swing of new variations.
struct Wp6Def {
    bool swing = false;
    double chancePct = 0;
    double minPct = 50;
    double maxPct = 50;
};

struct StyleDef {
    std::string id;
    std::string name;
    std::string family;
    std::vector<std::string> alsoGroups;
    bool profile = false;
    int stepsPerBar = 16;
    int beatSteps = 4;
    Tempo tempo{120, 128, 124};
    Swing swing{0, 50, 50};
    double clapGhostPct = -1;  // not given
    std::string description;
    std::vector<Part> parts;
    ProfileTables tables;
    Fills fills;

    bool packs = true;  // listed by rule packs wp2 to wp6 and p27
    Wp2Def wp2;
    Wp3Def wp3;
    Wp5Def wp5;
    Wp6Def wp6;
    double crashCap = -1;                // p27 cap of the four-bar crash; -1: none
    std::array<int, 2> kitCharacter{-1, 0};  // p27 live % and disco %; -1: none
    std::vector<double> swingOverride;   // p27 activation %, lowest and highest ratio %; empty: none

    // Groups for a part the user adds in a role the style never makes: role id -> groups of
    // library 2 and of library 3 (rule pack wp2). Derived from the family (giveAddedPartGroups).
    NamedWeights addedGroups;
    NamedWeights addedGroups3;
    // The level of such a part: role id -> level % (giveAddedPartGroups).
    Weights addedLevels;
};

}  // namespace km::rulebook
