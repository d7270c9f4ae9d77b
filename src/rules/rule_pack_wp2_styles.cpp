// The per-style half of rule pack wp2: one entry of the pack's "styles" object.
#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "rules/rule_pack_wp2.h"
#include "rules/rules.h"

namespace km {

namespace {

constexpr std::int32_t kEarCandySlotMax = 2;

// Marked noreturn because callers dereference the pointer or iterator straight after the check
// that ends here.
[[noreturn]] void failWp2(const std::string& message) { throw std::runtime_error("wp2: " + message); }

// The result points into `style.parts`, so it must not be kept across an append to that list. Null
// means that no part has this id.
StylePart* findPart(Style& style, const std::string& partId) {
    for (StylePart& part : style.parts) {
        if (part.id == partId) return &part;
    }
    return nullptr;
}

// For entries that may only refine an existing part: an unknown id is an error here, not a null to
// handle.
StylePart& requirePart(Style& style, const std::string& id, const std::string& partId) {
    StylePart* part = findPart(style, partId);
    if (!part) failWp2(id + " has no part " + partId);
    return *part;
}

// Blocks missing from the entry leave the style's present values alone. "add_parts" is read before
// "parts" and "part_patterns", so those two may refine a part that the same entry adds; moving it
// down would make them fail with "has no part".
void readWeightsAndParts(const Rules& rules, const std::string& id, const Json& entry, Style& style) {
    if (const Json* families = findMember(entry, "families")) {
        // Family weights are accepted only for the "house" engine; other styles carry their
        // weights on their parts.
        if (style.engine != "house") failWp2(id + " families for a patterns genre");
        for (const auto& [category, weights] : families->items()) {
            // Replaces the whole weight map of the category; banks not listed in the pack are
            // dropped, not merged in.
            style.familyWeights[category] = checkWeights(rules, weights, id + "/" + category);
        }
    }
    if (const Json* slots = findMember(entry, "slots")) {
        for (const auto& [slot, weights] : slots->items()) style.wp2.slots[slot] = checkWeights(rules, weights, id + "/" + slot);
    }
    if (const Json* rim = findMember(entry, "rim")) style.wp2.rim = checkWeights(rules, *rim, id + "/rim");
    if (const Json* added = findMember(entry, "add_parts")) {
        for (const Json& element : *added) {
            StylePart part = parseStylePart(element, style, id);
            // Searches the parts the style already had as well as those appended earlier in this
            // loop, so ids stay unique and findPart has one possible answer.
            if (findPart(style, part.id)) failWp2(id + " adds part " + part.id + " twice");
            style.parts.push_back(std::move(part));
        }
    }
    if (const Json* parts = findMember(entry, "parts")) {
        for (const auto& [partId, weights] : parts->items()) {
            StylePart& part = requirePart(style, id, partId);
            part.families = checkWeights(rules, weights, id + "/" + partId);
        }
    }
    if (const Json* added = findMember(entry, "added_part_groups")) {
        for (const auto& [role, weights] : added->items()) {
            style.addedPartGroups[role] = checkWeights(rules, weights, id + "/added/" + role);
        }
    }
    if (const Json* partPatterns = findMember(entry, "part_patterns")) {
        for (const auto& [partId, patterns] : partPatterns->items()) {
            StylePart& part = requirePart(style, id, partId);
            const std::string prefix = id + "/" + partId;
            // The listed patterns replace the part's own instead of extending them. This has to be
            // finished before readBackbeatParts, whose "outside" indices count positions in the
            // new list.
            part.patterns.clear();
            for (const Json& pattern : patterns) part.patterns.push_back(parsePattern(pattern, style, prefix));
            // A part the generator can draw from must keep at least one rhythm.
            if (part.patterns.empty()) throw std::runtime_error(prefix + ": no patterns");
        }
    }
}

// "part_special" is optional, but "ear_candy" must be there, even if it is empty.
void readSpecials(const Rules& rules, const std::string& id, const Json& entry, Wp2Style& wp2) {
    if (const Json* specials = findMember(entry, "part_special")) {
        for (const auto& [name, object] : specials->items()) {
            Wp2PartSpecial special;
            special.role = toText(object.at("role"));
            special.bank = rules.checkBankName(toText(object.at("bank")), id);
            special.pct = toNumber(object.at("pct"));
            wp2.partSpecial[name] = std::move(special);
        }
    }
    for (const auto& [name, object] : entry.at("ear_candy").items()) {
        Wp2EarCandy candy;
        candy.name = name;
        candy.bank = rules.checkBankName(toText(object.at("bank")), id);
        // The field's own initial value, "perc_mid", serves as the fallback role.
        candy.role = textOr(object, "role", candy.role);
        candy.pct = toNumber(object.at("pct"));
        const Json& gain = object.at("gain");
        candy.gainLo = toNumber(gain.at(0));
        candy.gainHi = toNumber(gain.at(1));
        wp2.earCandy.push_back(std::move(candy));
    }
    // Puts the list in the rank order other code may rely on: "clave" (3) comes before "mid_sweet"
    // (4). Two unlisted names both rank 6, so "bongo" comes before "triangle" by name.
    std::stable_sort(wp2.earCandy.begin(), wp2.earCandy.end(), [](const Wp2EarCandy& a, const Wp2EarCandy& b) {
        const std::int32_t rankA = earCandyRank(a.name);
        const std::int32_t rankB = earCandyRank(b.name);
        return rankA != rankB ? rankA < rankB : a.name < b.name;
    });
    wp2.earCandyMax = int32Or(entry, "ear_candy_max", 1);
    // An out-of-range slot is pulled in, not refused: 5 is stored as 2 and -1 as 0.
    wp2.earCandySlot = std::clamp(int32Or(entry, "ear_candy_slot", 0), 0, kEarCandySlotMax);
}

void readBackbeat(const Json& backbeat, Wp2Style& wp2) {
    wp2.backbeat = true;
    wp2.backbeatPresence = numberOr(backbeat, "presence", -1.0);
    wp2.backbeatModes = parseWeightMap(backbeat.at("modes"));
    // The layer gains belong to this map: once it is given, "snare_layer_gain" becomes mandatory.
    // Without it the gains keep their initial 35..55 and 50.
    if (const Json* layer = findMember(backbeat, "layer_if_clap")) {
        wp2.layerIfClap = parseWeightMap(*layer);
        const Json& gain = backbeat.at("snare_layer_gain");
        wp2.snareLayerGainLo = toNumber(gain.at(0));
        wp2.snareLayerGainHi = toNumber(gain.at(1));
        wp2.snapLayerGain = numberOr(backbeat, "snap_layer_gain", 50.0);
    }
    wp2.clapLayerIfSnare = numberOr(backbeat, "clap_layer_if_snare", -1.0);
}

// Runs whether or not the entry has a "backbeat" object, and needs the final part list and
// patterns from readWeightsAndParts.
void readBackbeatParts(const std::string& id, const Json& entry, Style& style) {
    if (const Json* parts = findMember(entry, "backbeat_parts")) {
        for (const auto& [mode, partIdJson] : parts->items()) {
            const std::string partId = toText(partIdJson);
            if (!findPart(style, partId)) failWp2(id + " backbeat part " + partId);
            style.wp2.backbeatParts[mode] = partId;
        }
    }
    if (const Json* shared = findMember(entry, "backbeat_shared")) {
        for (const auto& [partId, object] : shared->items()) {
            const StylePart* part = findPart(style, partId);
            if (!part) failWp2(id + " shares no part " + partId);
            const std::string prefix = id + "/" + partId;
            Wp2SharedBackbeat backbeat;
            for (const Json& pattern : object.at("patterns")) backbeat.patterns.push_back(parsePattern(pattern, style, prefix));
            for (const Json& index : object.at("outside")) {
                const std::int32_t n = toInt32(index);
                // The index must point at one of the part's current patterns: with three patterns,
                // 0 to 2 pass while 3 and -1 are refused.
                if (n < 0 || static_cast<std::size_t>(n) >= part->patterns.size()) failWp2(prefix + " rhythm " + std::to_string(n));
                backbeat.outside.push_back(n);
            }
            // The shared backbeat needs at least one pattern, whereas "outside" may be empty.
            if (backbeat.patterns.empty()) failWp2(prefix + " without a 2-and-4");
            style.wp2.backbeatShared[partId] = std::move(backbeat);
        }
    }
}

}  // namespace

// The style must already exist in `rules.styles`, since this only refines it. The parts are
// settled first and the backbeat read last, because the backbeat refers to parts by id and to
// their patterns by index.
void parseWp2Style(Rules& rules, const std::string& id, const Json& entry) {
    const auto found = rules.styles.find(id);
    if (found == rules.styles.end()) failWp2("unknown style " + id);
    Style& style = found->second;
    Wp2Style& wp2 = style.wp2;
    wp2.present = true;
    wp2.profile = textOr(entry, "profile", "");
    wp2.templateName = textOr(entry, "template", "");
    // Guards against an entry filed under the wrong id: the profile it names must equal the stored
    // style's name.
    if (wp2.profile != style.name) failWp2(id + " is not the profile " + wp2.profile);
    for (const Json& bank : entry.at("forbidden")) wp2.forbidden.insert(rules.checkBankName(toText(bank), id));
    readWeightsAndParts(rules, id, entry, style);
    readSpecials(rules, id, entry, wp2);
    wp2.lowPercAfricanPct = numberOr(entry, "low_perc_african_pct", 0.0);
    wp2.rimshotPercPct = numberOr(entry, "rimshot_perc_pct", 0.0);
    wp2.rimshotPercBanks = checkWeights(rules, entry.at("rimshot_perc_banks"), id + "/rimshot_perc");
    // Falls back to the style's current value, so an entry without this key changes nothing.
    style.tambReverbOverlayPct = numberOr(entry, "tamb_reverb_pct", style.tambReverbOverlayPct);
    wp2.heavySnareUnderClapPct = numberOr(entry, "heavy_snare_under_clap_pct", 0.0);
    wp2.snareLayers = checkWeights(rules, entry.at("snare_layers"), id + "/snare_layers");
    wp2.shakerMode = parseWeightMap(entry.at("shaker_mode"));
    wp2.shakerOpenPatterns = textOr(entry, "shaker_open_patterns", "open");
    // Looks in the table filled by the global half. The fallback name "open" is checked as well,
    // so the table needs that set whenever a style names no other.
    if (rules.wp2.shakerPatterns.count(wp2.shakerOpenPatterns) == 0) failWp2(id + " unknown shaker patterns");
    wp2.rideGain = numberOr(entry, "ride_gain", 1.0);
    wp2.clapOnKickPct = numberOr(entry, "clap_on_kick_pct", 0.0);
    if (const Json* backbeat = findMember(entry, "backbeat")) readBackbeat(*backbeat, wp2);
    readBackbeatParts(id, entry, style);
}

}  // namespace km
