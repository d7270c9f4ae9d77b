// The parsed genre rulebook: sound inventory, scan rules, old sound ids, rhythm families, styles
// and, in the base rules, the library-3 variant that alone carries the rule packs. A value type,
// read-only once built; `km::rules()` (rulebook.h) hands out the process-wide one.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "rules/rule_pack_p27.h"
#include "rules/rule_pack_wp2.h"
#include "rules/rule_packs_wp3_wp5_wp6.h"
#include "rules/style.h"
#include "rules/style_part.h"

namespace km {

// One entry of "percussion_rhythm_families".
struct RhythmFamily {
    std::vector<std::int32_t> steps;  // from 0
    std::vector<std::int32_t> velocities;
    std::string role;
};

// One folder of the library-3 tree.
struct FolderRule {
    std::string bank;                           // empty for folders split by prefix
    std::map<std::string, std::string> prefixes;  // lower-case name prefix to group
};

// A library-2 sound kept in the legacy folder of library 3.
struct LegacySound {
    std::string category;
    std::string bank;
    std::string home;
};

class Rules {
public:
    Rules();
    Rules(const Rules&) = default;
    Rules(Rules&&) = default;
    Rules& operator=(const Rules&) = default;
    Rules& operator=(Rules&&) = default;
    ~Rules() = default;

    // The style stored under exactly `id`, or null.
    const Style* findStyle(const std::string& id) const;
    // The genre families in the order the styles first name them (each style's family, then its
    // further families), walking the styles in text order.
    std::vector<std::string> families() const;
    // The inventory category that lists `group`, or the empty text.
    std::string categoryOfGroup(const std::string& group) const;
    // Every group of every category, sorted byte for byte.
    std::vector<std::string> allGroups() const;
    // `bank` when these rules' inventory knows it; otherwise throws the wp2 unknown-bank message.
    std::string checkBankName(const std::string& bank, const std::string& context) const;

    // Sound ids and banks across library versions (sound_ids.cpp).
    std::string mapBank(const std::string& bank) const;
    std::string convertSoundId(const std::string& name, std::int32_t from, std::int32_t to) const;
    std::string legacyId(const std::string& name, std::int32_t from) const;

    std::string schemaVersion;
    std::int32_t inventoryExpectedTotal = 0;
    std::map<std::string, std::map<std::string, std::int32_t>> inventory;  // category to group counts
    std::map<std::string, RhythmFamily> rhythmFamilies;
    std::map<std::string, Style> styles;
    std::vector<std::string> styleOrder;  // style ids in text order
    std::int32_t libraryVersion = 1;
    std::map<std::string, std::string> groupFolders;
    std::map<std::string, std::string> folderBanks;
    std::map<std::string, std::string> nameAliases;
    std::vector<std::string> ignoredFolders;
    std::map<std::string, std::string> legacyIds;  // version-1 sound id to version-2 sound id
    std::shared_ptr<const Rules> library3;         // the library-3 variant; null inside it
    // Library-3 data: defaults in the base rules.
    std::string libraryLabel = "2.0";
    std::string markerFile = "library.json";
    std::string legacyFolder = "Legacy";
    std::map<std::string, FolderRule> library3Folders;
    std::map<std::string, LegacySound> legacySounds;
    std::map<std::string, std::string> ids2To3;
    std::map<std::string, std::string> ids3To2;
    std::set<std::string> namesWithOtherAudioIn2;
    std::map<std::string, WeightMap> bankMap2To3;
    std::map<std::string, std::map<std::string, std::string>> rulebookBanks;
    std::map<std::string, std::string> bankLabels;
    std::set<std::string> specialOnlyGroups;
    std::int32_t legacyHiddenTotal = 0;
    // Rule packs: only the library-3 variant reads them.
    Wp2Global wp2;
    Wp3Global wp3;
    Wp5Global wp5;
    Wp6Global wp6;
    P27Rules p27;
    // One-shot guard tables of the library-3 variant.
    std::set<std::string> tonalBanks;
    std::set<std::string> bodyKickBanks;
    std::set<std::string> clipBanks;
    std::map<std::string, double> maxLengthMs;
};

}  // namespace km
