/*
 * Builds the library-3 rules by copying the base rules, replacing the tables that differ, and then
 * letting the rule packs add their data. All steps write into the same Rules object, and later
 * steps read what earlier ones stored: the bank map must be loaded before the styles are
 * converted, and the converted styles are checked before any pack is parsed. Errors surface as
 * exceptions, either from the JSON library or as runtime errors that name the offending group.
 */
#include "rules/library3.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "rules/rule_pack_p27.h"
#include "rules/rule_pack_wp2.h"
#include "rules/rule_packs_wp3_wp5_wp6.h"
#include "rules/sound_ids.h"

namespace km {

namespace {

// Upper limit for one guard length, 12 seconds, itself still allowed.
constexpr double kMaxGuardLengthMs = 12000.0;

[[noreturn]] void failLibrary3(const std::string& message) { throw std::runtime_error(message); }

// The defaults here replace whatever the copy of the base rules held, so a missing key never falls
// back to the base value.
void readScalars(const Json& library3, Rules& variant) {
    variant.libraryVersion = int32Or(library3, "version", 3);
    variant.libraryLabel = textOr(library3, "label", "3.0");
    variant.markerFile = textOr(library3, "marker_file", "library.json");
    variant.legacyFolder = textOr(library3, "legacy_folder", "Legacy");
    variant.inventoryExpectedTotal = int32Or(library3, "expected_total", 0);
    variant.legacyHiddenTotal = int32Or(library3, "legacy_hidden_total", 0);
}

void readLibrary3Inventory(const Json& library3, Rules& variant) {
    // The copy brought the base inventory along; without the clear, its groups would remain next
    // to the new ones.
    variant.inventory.clear();
    for (const auto& [category, object] : library3.at("inventory").items()) {
        for (const auto& [group, count] : object.at("groups").items()) variant.inventory[category][group] = toInt32(count);
    }
}

void readFolders(const Json& library3, Rules& variant) {
    for (const auto& [path, object] : library3.at("folders").items()) {
        FolderRule rule;
        rule.bank = textOr(object, "bank", "");
        if (const Json* prefixes = findMember(object, "prefixes")) {
            for (const auto& [prefix, group] : prefixes->items()) rule.prefixes[prefix] = toText(group);
        }
        // Entries are stored under the normalized path, so two paths that normalize to the same
        // key leave only the later rule.
        variant.library3Folders[normalizeFolderKey(path)] = std::move(rule);
    }
}

// Fills the lookup tables between the two library versions. The bank map read here is what
// convertStyles needs afterwards. Tables read through at() must exist in the section, while those
// read through findMember may be absent.
void readNameTables(const Json& library3, Rules& variant) {
    for (const auto& [alias, group] : library3.at("name_aliases").items()) variant.nameAliases[alias] = toText(group);
    if (const Json* ignored = findMember(library3, "ignored_folders")) {
        for (const Json& folder : *ignored) variant.ignoredFolders.push_back(toText(folder));
    }
    variant.specialOnlyGroups.clear();
    for (const Json& group : library3.at("special_only")) variant.specialOnlyGroups.insert(toText(group));
    for (const auto& [bank, targets] : library3.at("bank_map_2_to_3").items()) {
        variant.bankMap2To3[bank] = parseWeightMap(targets);
    }
    for (const auto& [id2, id3Json] : library3.at("ids_2_to_3").items()) {
        const std::string id3 = toText(id3Json);
        // Several version-2 ids may share one version-3 id: with a to x and then b to x, both
        // forward entries stay, but the way back from x gives b.
        variant.ids2To3[id2] = id3;
        variant.ids3To2[id3] = id2;  // the later of two version-2 names wins
    }
    for (const Json& name : library3.at("names_with_other_audio_in_2")) variant.namesWithOtherAudioIn2.insert(toText(name));
    for (const auto& [name, object] : library3.at("legacy").items()) {
        LegacySound sound;
        // The category is required for a legacy sound; bank and home read as empty text when
        // missing.
        sound.category = toText(object.at("category"));
        sound.bank = textOr(object, "bank", "");
        sound.home = textOr(object, "home", "");
        variant.legacySounds[name] = std::move(sound);
    }
    if (const Json* banks = findMember(library3, "rulebook_banks")) {
        for (const auto& [role, aliases] : banks->items()) {
            for (const auto& [alias, group] : aliases.items()) variant.rulebookBanks[role][alias] = toText(group);
        }
    }
    if (const Json* labels = findMember(library3, "labels")) {
        for (const auto& [group, label] : labels->items()) variant.bankLabels[group] = toText(label);
    }
}

void readOneShotGuard(const Json& library3, Rules& variant) {
    const Json* guard = findMember(library3, "one_shot_guard");
    // A missing section, or one that is no object, leaves the guard tables as they were copied
    // from the base.
    if (!guard || !guard->is_object()) return;
    readGuardBanks(*guard, variant, "tonal_banks", variant.tonalBanks);
    readGuardBanks(*guard, variant, "body_kick_banks", variant.bodyKickBanks);
    readGuardBanks(*guard, variant, "clip_banks", variant.clipBanks);
    if (const Json* lengths = findMember(*guard, "max_length_ms")) {
        for (const auto& [group, value] : lengths->items()) {
            if (variant.categoryOfGroup(group).empty()) failLibrary3("library3 guard: bad length for " + group);
            const double ms = toNumber(value);
            // Written as a negated range so that NaN fails as well. 0 is refused and 12000 passes.
            if (!(ms > 0.0 && ms <= kMaxGuardLengthMs)) failLibrary3("library3 guard: bad length for " + group);
            variant.maxLengthMs[group] = ms;
        }
    }
}

// Moves a list of groups to library-3 names, ignoring the shares. Each target is kept once, at its
// first position: if A maps to X and Y, and B maps to Y, then the list A, B becomes X, Y. A group
// without a map entry keeps its name.
std::vector<std::string> mapSlotGroups(const Rules& rules, const std::vector<std::string>& groups) {
    std::vector<std::string> mapped;
    const auto add = [&mapped](const std::string& group) {
        if (std::find(mapped.begin(), mapped.end(), group) == mapped.end()) mapped.push_back(group);
    };
    for (const std::string& group : groups) {
        const auto it = rules.bankMap2To3.find(group);
        if (it == rules.bankMap2To3.end()) {
            add(group);
            continue;
        }
        for (const auto& target : it->second) add(target.first);
    }
    return mapped;
}

// Must run once per variant. On a second run, a converted group whose name is also a key of the
// bank map would be moved again.
void convertStyles(Rules& variant) {
    for (auto& [id, style] : variant.styles) {
        for (auto& [category, weights] : style.familyWeights) weights = mapBankWeights(variant, weights);
        for (StylePart& part : style.parts) part.families = mapBankWeights(variant, part.families);
        for (auto& [slot, groups] : style.percSlotGroups) groups = mapSlotGroups(variant, groups);
    }
}

// Runs after the conversion, so a group that the bank map missed or sent to an unknown name stops
// loading here. An empty category is the sign of an unknown group.
void checkStyleGroups(const Rules& variant) {
    for (const auto& [styleId, style] : variant.styles) {
        const std::string& id = styleId;  // a plain reference, so older compilers can capture it
        const auto check = [&](const WeightMap& weights) {
            for (const auto& entry : weights) {
                if (variant.categoryOfGroup(entry.first).empty()) failLibrary3("library3: " + id + " names " + entry.first);
            }
        };
        for (const auto& entry : style.familyWeights) check(entry.second);
        for (const StylePart& part : style.parts) check(part.families);
    }
}

// The packs form a chain: each is read only when the one before it was.
void readRulePacks(const Json& root, Rules& variant) {
    // A pack of the wrong JSON type is treated like a missing one: the chain ends there without an
    // error.
    const auto pack = [&root](const char* key) -> const Json* {
        const Json* object = findMember(root, key);
        return object && object->is_object() ? object : nullptr;
    };
    const Json* wp2 = pack("wp2");
    if (!wp2) return;
    parseWp2(variant, *wp2);
    const Json* wp3 = pack("wp3");
    // Two conditions guard each further step: the previous parser must have marked its pack
    // present, and the next object must exist. The order matters because p27 reads style values
    // kept under wp3, wp5 and wp6.
    if (!variant.wp2.present || !wp3) return;
    parseWp3(variant, *wp3);
    const Json* wp5 = pack("wp5");
    if (!variant.wp3.present || !wp5) return;
    parseWp5(variant, *wp5);
    const Json* wp6 = pack("wp6");
    if (!variant.wp5.present || !wp6) return;
    parseWp6(variant, *wp6);
    const Json* p27 = pack("p27");
    if (!variant.wp6.present || !p27) return;
    parseP27(variant, *p27);
}

}  // namespace

// Splits each weight over its targets and sums what lands on the same one. With A at 60 mapped
// half to X and half to Y, and B at 40 mapped fully to X, the result is X 70 and Y 30. The total
// stays the same only when the shares of a group add up to 1.
WeightMap mapBankWeights(const Rules& rules, const WeightMap& weights) {
    WeightMap mapped;
    for (const auto& [group, weight] : weights) {
        const auto it = rules.bankMap2To3.find(group);
        if (it == rules.bankMap2To3.end()) {
            mapped[group] += weight;
            continue;
        }
        for (const auto& [target, share] : it->second) mapped[target] += weight * share;
    }
    return mapped;
}

// Adds to the set without clearing it, so entries already there remain. A missing list changes
// nothing.
void readGuardBanks(const Json& guard, const Rules& rules, const std::string& key, std::set<std::string>& into) {
    const Json* list = findMember(guard, key);
    if (!list) return;
    for (const Json& element : *list) {
        const std::string group = toText(element);
        if (rules.categoryOfGroup(group).empty()) failLibrary3("library3 guard: unknown bank " + group);
        into.insert(group);
    }
}

void parseLibrary3AndPacks(Rules& variant, const Rules& base, const Json& library3, const Json& root) {
    variant = base;
    // Drops the library-3 rules that the copy may have carried over from the base, so the variant
    // does not hold another variant inside it.
    variant.library3.reset();
    readScalars(library3, variant);
    readLibrary3Inventory(library3, variant);
    // These tables describe base folders and names. They are emptied before the readers run
    // because those only add entries, and leftovers from the base would otherwise mix with
    // library-3 data.
    variant.groupFolders.clear();
    variant.folderBanks.clear();
    variant.nameAliases.clear();
    variant.ignoredFolders.clear();
    readFolders(library3, variant);
    readNameTables(library3, variant);
    readOneShotGuard(library3, variant);
    convertStyles(variant);
    checkStyleGroups(variant);
    // The packs come last since they build on finished styles. An exception here or earlier leaves
    // the variant partly filled, so the caller must not use it after a failure.
    readRulePacks(root, variant);
}

}  // namespace km
