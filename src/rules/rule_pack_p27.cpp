/*
 * Reads the p27 pack, checks its ranges and spreads its settings over the styles. Shared values go
 * straight into the p27 rules, while data keyed by style or group waits in a Working object until
 * the per-style pass combines it. That pass marks the styles it covered, and the crash caps and
 * swing overrides read afterwards accept only marked styles. A value outside its range normally
 * throws, so one bad entry stops the whole pack. The styles must already hold their wp3, wp5 and
 * wp6 values when this runs.
 */
#include "rules/rule_pack_p27.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "model/pump_shape.h"
#include "rules/rules.h"

namespace km {

namespace {

constexpr double kMaxRollActiveMs = 250.0;
constexpr double kMinRollActiveMs = 20.0;
constexpr double kMinTailHits = 1.0;
constexpr double kMaxTailHits = 16.0;
constexpr double kMinDuckLengthBeats = 0.05;
// The small margin lets a length of 0.7 pass even when it carries a tiny rounding error.
constexpr double kMaxDuckLengthBeats = 0.700000001;  // 0.7 plus 1e-9
// An exclusive limit, unlike the maximums around it: a floor of exactly 0.5 is refused.
constexpr double kMaxFloorAtKey = 0.5;
constexpr double kMaxPreDipMs = 5.0;
constexpr double kMaxSmoothMs = 10.0;
constexpr double kMaxFallMs = 10.0;
constexpr double kSwingOverrideMaxPct = 75.0;
// Also exclusive. A minimum ratio of 50 fails, while 50.1 is accepted.
constexpr double kSwingOverrideFloorPct = 50.0;
constexpr std::int32_t kMaxVelocity = 127;

[[noreturn]] void failP27(const std::string& message) { throw std::runtime_error("p27: " + message); }

// Both ends are included. NaN gives false, so it fails every check built on this.
bool within(double value, double low, double high) { return value >= low && value <= high; }

using VelocityRange = std::pair<std::int32_t, std::int32_t>;

// Takes the first two elements as low and high; a shorter list fails with the library's error.
// Fractions are cut, so 100.9 reads as 100, and huge numbers saturate and are then refused by
// isVelocityRange.
VelocityRange readVelocityRange(const Json& pair) { return {toInt32(pair.at(0)), toInt32(pair.at(1))}; }

// Requires 1 <= low <= high <= 127. Equal ends are allowed, as in the default drop range of 120 to
// 120.
bool isVelocityRange(const VelocityRange& range) {
    return range.first >= 1 && range.first <= range.second && range.second <= kMaxVelocity;
}

std::set<std::string> readNames(const Json& list) {
    std::set<std::string> names;
    for (const Json& name : list) names.insert(toText(name));
    return names;
}

// What the snare-roll, velocity and kit sections give the per-style pass.
struct Working {
    std::set<std::string> edmGroups;
    std::set<std::string> trapStyles;
    std::map<std::string, double> denseOnly;
    std::map<std::string, WeightMap> ownBanks;
    std::map<std::string, VelocityRange> accents;
    // These two ranges apply when the pack has no crash velocity section. In that case softGroups
    // is empty too, so every covered style gets them.
    VelocityRange swell{112, 123};
    VelocityRange drop{120, 120};
    std::set<std::string> softGroups;
    // Tells a missing section from an empty one. Only when the section exists does a style with
    // hats need an entry in it.
    bool hasKitCharacter = false;
    std::map<std::string, std::pair<std::int32_t, std::int32_t>> kits;
};

void readSnareRoll(const Json& roll, P27Rules& p27, Working& work) {
    p27.edmBanks = parseP27Weights(roll.at("edm_banks"));
    p27.trapBanks = parseP27Weights(roll.at("trap_banks"));
    // The default of 250 sits exactly on the upper limit, so lowering that limit without changing
    // the default would make packs without this key fail.
    p27.maxActiveMs = numberOr(roll, "max_active_ms", 250.0);
    p27.tailHits = numberOr(roll, "tail_hits", 4.0);
    if (!within(p27.maxActiveMs, kMinRollActiveMs, kMaxRollActiveMs) || !within(p27.tailHits, kMinTailHits, kMaxTailHits)) {
        failP27("snare roll lengths");
    }
    work.edmGroups = readNames(roll.at("edm_groups"));
    work.trapStyles = readNames(roll.at("trap_styles"));
    // Dense rolls are keyed by style id and hold a percentage; own banks are keyed by style id as
    // well. Unknown ids are not noticed here but in parseP27, once the style pass is done.
    if (const Json* dense = findMember(roll, "dense_only")) {
        for (const auto& [id, value] : dense->items()) {
            const double pct = toNumber(value);
            work.denseOnly[id] = pct;
            if (!within(pct, 0.0, 100.0)) failP27("dense roll % of " + id);
        }
    }
    if (const Json* own = findMember(roll, "own_banks")) {
        for (const auto& [id, banks] : own->items()) work.ownBanks[id] = parseP27Weights(banks);
    }
}

void readSidechain(const Json& sidechain, P27Rules& p27) {
    // A missing shape reads as empty text and fails in the same way as a wrong one.
    if (textOr(sidechain, "shape", "") != "smooth_v2") failP27("sidechain shape");
    p27.lengthMinBeats = toNumber(sidechain.at("length_min_beats"));
    p27.lengthMaxBeats = toNumber(sidechain.at("length_max_beats"));
    p27.lengthDefaultBeats = toNumber(sidechain.at("length_default_beats"));
    p27.floorAtKey = toNumber(sidechain.at("floor_at_key"));
    p27.preDipMs = toNumber(sidechain.at("pre_dip_ms"));
    p27.fallMs = toNumber(sidechain.at("fall_ms"));
    p27.externalMidiSmoothMs = toNumber(sidechain.at("external_midi_smooth_ms"));
    // The three lengths must be ordered minimum <= default <= maximum inside the allowed span. The
    // times must be above zero, whereas the floor may be zero.
    const bool inRange = p27.lengthMinBeats >= kMinDuckLengthBeats && p27.lengthDefaultBeats >= p27.lengthMinBeats &&
                         p27.lengthMaxBeats >= p27.lengthDefaultBeats && p27.lengthMaxBeats <= kMaxDuckLengthBeats &&
                         p27.floorAtKey >= 0.0 && p27.floorAtKey < kMaxFloorAtKey && p27.preDipMs > 0.0 &&
                         p27.preDipMs <= kMaxPreDipMs && p27.externalMidiSmoothMs > 0.0 &&
                         p27.externalMidiSmoothMs <= kMaxSmoothMs && p27.fallMs > 0.0 && p27.fallMs <= kMaxFallMs;
    if (!inRange) failP27("sidechain out of range");
    // The pump shape is also fixed by constants in the code, and the rulebook has to agree with
    // them. Changing only one side makes loading fail, so both must be edited together. The
    // tolerance for the minimum and default length is 0.001, so a difference of 0.0005 passes; the
    // other values are held much tighter.
    const auto near = [](double value, double code, double tolerance) { return std::fabs(value - code) <= tolerance; };
    const bool matchesCode = near(p27.lengthMinBeats, kDuckLengthMinBeats, 0.001) &&
                             near(p27.lengthMaxBeats, kDuckLengthMaxBeats, 1e-6) &&
                             near(p27.lengthDefaultBeats, kDuckLengthDefaultBeats, 0.001) &&
                             near(p27.floorAtKey, kDuckFloorAtKey, 1e-9) && near(p27.preDipMs, kDuckPreDipMs, 1e-9) &&
                             near(p27.fallMs, kDuckFallMs, 1e-9) &&
                             near(p27.externalMidiSmoothMs, kDuckExternalMidiSmoothMs, 1e-9);
    if (!matchesCode) failP27("sidechain shape differs from the code (Wp5)");
}

void readFrHats(const Json& hats, P27Rules& p27) {
    p27.frLevel = toNumber(hats.at("level"));
    // The amount is a pair of minimum and maximum, which must satisfy 0 <= minimum <= maximum <=
    // 100.
    const Json& amount = hats.at("amount");
    p27.frAmountMin = toNumber(amount.at(0));
    p27.frAmountMax = toNumber(amount.at(1));
    p27.independentHatPct = toNumber(hats.at("independent_hat_pct"));
    p27.layerDb = numberOr(hats, "layer_db", -3.0);
    p27.timingStraight = toNumber(hats.at("timing_straight"));
    p27.timingReference = toNumber(hats.at("timing_reference"));
    // The timing values must satisfy 0 < straight < reference < 1. The level must be above 0 and
    // at most 1, and the layer gain may only lower the sound, by 12 dB at most.
    const bool ok = p27.frLevel > 0.0 && p27.frLevel <= 1.0 && p27.frAmountMin >= 0.0 &&
                    p27.frAmountMin <= p27.frAmountMax && p27.frAmountMax <= 100.0 &&
                    within(p27.independentHatPct, 0.0, 100.0) && p27.timingReference < 1.0 && p27.timingStraight > 0.0 &&
                    p27.timingReference > p27.timingStraight && within(p27.layerDb, -12.0, 0.0);
    if (!ok) failP27("fr_hats out of range");
}

void readOrlo(const Json& orlo, P27Rules& p27) {
    // Out-of-range percentages are pulled to the nearest limit here instead of failing: 140
    // becomes 100 and -5 becomes 0.
    p27.orloNewPct = std::clamp(int32Or(orlo, "new_pct", 25), 0, 100);
    p27.orloNewOn = boolOr(orlo, "new_on", true);
    p27.orloLegacyOn = boolOr(orlo, "legacy_on", false);
    p27.orloAlgo = int32Or(orlo, "algo", 2);
}

void readVelocities(const Json& p27Object, Working& work) {
    // Accent ranges are required and keyed by style group, not by style id. applyToStyle later
    // fails for a covered style whose group has no entry.
    for (const auto& [group, pair] : p27Object.at("accent_velocity").at("groups").items()) {
        const VelocityRange range = readVelocityRange(pair);
        if (!isVelocityRange(range)) failP27("accent velocity " + group);
        work.accents[group] = range;
    }
    // The section is optional, but once it exists all three of its keys must be there.
    if (const Json* crash = findMember(p27Object, "crash_velocity")) {
        work.swell = readVelocityRange(crash->at("swell"));
        work.drop = readVelocityRange(crash->at("drop"));
        work.softGroups = readNames(crash->at("soft_groups"));
        if (!isVelocityRange(work.swell) || !isVelocityRange(work.drop)) failP27("crash velocity");
    }
}

void readKitCharacters(const Json& p27Object, Working& work) {
    const Json* kits = findMember(p27Object, "kit_character");
    if (!kits) return;
    // Set before the entries are read, so that even an empty section makes entries mandatory for
    // styles with hats.
    work.hasKitCharacter = true;
    for (const auto& [id, pair] : kits->items()) {
        const std::int32_t live = toInt32(pair.at(0));
        const std::int32_t disco = toInt32(pair.at(1));
        work.kits[id] = {live, disco};
        if (!within(live, 0, 100) || !within(disco, 0, 100)) failP27("kit character of " + id);
    }
}

// Merges the collected tables into one style. Accents, EDM membership and soft groups are looked
// up by the style's group, whereas trap, dense, own banks and kits go by its id.
void applyToStyle(const std::string& id, Style& style, const P27Rules& p27, const Working& work) {
    P27Style& s = style.p27;
    const auto accent = work.accents.find(style.group);
    if (accent == work.accents.end()) failP27("no accent range for " + style.group);
    s.accentMin = accent->second.first;
    s.accentMax = accent->second.second;
    const bool trap = work.trapStyles.count(id) != 0;
    const auto dense = work.denseOnly.find(id);
    const auto own = work.ownBanks.find(id);
    s.rollEdm = work.edmGroups.count(style.group) != 0;
    // A dense-only style counts as a trap roll even when it is not listed among the trap styles.
    s.rollTrap = trap || dense != work.denseOnly.end();
    // Later settings replace earlier ones.
    if (s.rollEdm) {
        s.rollBanks = p27.edmBanks;
        s.rollPct = 100.0;
    }
    if (trap) {
        s.rollBanks = p27.trapBanks;
        s.rollPct = 100.0;
    }
    // A style in an EDM group with a dense entry of 40 ends with the trap banks at 40 percent, not
    // the EDM banks at 100.
    if (dense != work.denseOnly.end()) {
        s.rollBanks = p27.trapBanks;
        s.rollPct = dense->second;
        s.rollDenseOnly = true;
    }
    // Own banks win over all the cases above and put the chance back to 100. Flags set earlier
    // stay, so a dense entry still leaves rollDenseOnly on.
    if (own != work.ownBanks.end()) {
        s.rollBanks = own->second;
        s.rollPct = 100.0;
    }
    // Soft groups use their accent range for both the swell and the drop crash instead of the
    // shared crash ranges.
    if (work.softGroups.count(style.group) != 0) {
        s.crashSwellMin = s.crashDropMin = s.accentMin;
        s.crashSwellMax = s.crashDropMax = s.accentMax;
    } else {
        s.crashSwellMin = work.swell.first;
        s.crashSwellMax = work.swell.second;
        s.crashDropMin = work.drop.first;
        s.crashDropMax = work.drop.second;
    }
    // Only styles that use these hats need a kit pair. Without the kit section the table is empty,
    // and the style's kit values are left untouched.
    if (style.wp5.frHatsPct > 0.0) {
        const auto kit = work.kits.find(id);
        if (work.hasKitCharacter && kit == work.kits.end()) {
            failP27("no kit character for " + id + " (it has Forward / Reverse Hats)");
        }
        if (kit != work.kits.end()) {
            s.kitLivePct = kit->second.first;
            s.kitDiscoPct = kit->second.second;
        }
    }
    // Marks the style as covered, which coveredStyle tests later. It comes last, after every check
    // in this function has passed.
    s.on = true;
}

// A template because the tables hold different value types; only their keys are compared. It asks
// just whether the style exists, so an entry for a style that p27 does not cover still passes.
template <typename Map>
void checkKnownStyles(const Rules& rules, const Map& map, const std::string& message) {
    for (const auto& entry : map) {
        if (rules.styles.count(entry.first) == 0) failP27(message + entry.first);
    }
}

// A style of these rules that p27 covers, or the unknown-style message.
Style& coveredStyle(Rules& rules, const std::string& id, const std::string& message) {
    const auto found = rules.styles.find(id);
    // The mark is set by applyToStyle, so calling this before the per-style pass would refuse
    // every style not marked already.
    if (found == rules.styles.end() || !found->second.p27.on) failP27(message + id);
    return found->second;
}

void readCrashCaps(const Json& p27Object, Rules& rules) {
    for (const auto& [id, value] : p27Object.at("crash_cap").at("styles").items()) {
        Style& style = coveredStyle(rules, id, "crash cap of an unknown style ");
        const double cap = toNumber(value);
        // A cap may only lower the chance stored by wp3: with a chance of 30, a cap of 20 passes
        // and 35 fails. The negated form also refuses NaN.
        if (!(cap >= 0.0 && cap <= style.wp3.crashP4Pct)) failP27("crash cap of " + id + " raises its chance");
        style.p27.crashCap = cap;
    }
}

void readSwingOverrides(const Json& p27Object, Rules& rules) {
    for (const auto& [id, triple] : p27Object.at("swing_override").items()) {
        P27Style& s = coveredStyle(rules, id, "swing of an unknown style ").p27;
        // The three elements are the activation chance, the minimum ratio and the maximum ratio.
        // For example 60, 54, 58 passes, but 60, 58, 54 fails because the ratios are reversed.
        s.swingOverrideActivationPct = toNumber(triple.at(0));
        s.swingOverrideRatioMinPct = toNumber(triple.at(1));
        s.swingOverrideRatioMaxPct = toNumber(triple.at(2));
        const bool ok = within(s.swingOverrideActivationPct, 0.0, 100.0) && s.swingOverrideRatioMaxPct <= kSwingOverrideMaxPct &&
                        s.swingOverrideRatioMinPct > kSwingOverrideFloorPct &&
                        s.swingOverrideRatioMaxPct >= s.swingOverrideRatioMinPct;
        if (!ok) failP27("swing of " + id);
        // Switched on only after the values have passed the check.
        s.swingOverride = true;
    }
}

void readInactiveProfiles(const Json& p27Object, Rules& rules) {
    for (const auto& item : p27Object.at("inactive_profiles").items()) {
        const std::string& name = item.key();
        const Json& object = item.value();
        InactiveProfile profile;
        profile.name = name;
        profile.templateName = textOr(object, "template", "");
        profile.active = boolOr(object, "active", false);
        // A profile may be active only if some style carries its name. The search goes through the
        // style names because the map is keyed by id. Active profiles are added to the same list,
        // with their flag set.
        if (profile.active) {
            const bool hasStyle = std::any_of(rules.styles.begin(), rules.styles.end(),
                                              [&name](const auto& entry) { return entry.second.name == name; });
            if (!hasStyle) failP27(name + " is active without MIDI rules");
        }
        rules.p27.inactiveProfiles.push_back(std::move(profile));
    }
}

}  // namespace

// Checks each weight on its own against 0 to 100; the sum is not tested, so a table need not add
// up to 100.
WeightMap parseP27Weights(const Json& object) {
    WeightMap table;
    for (const auto& [bank, value] : object.items()) {
        const double weight = toNumber(value);
        if (!within(weight, 0.0, 100.0)) failP27("weight " + bank);
        table[bank] = weight;
    }
    return table;
}

void parseP27(Rules& rules, const Json& p27Object) {
    P27Rules& p27 = rules.p27;
    Working work;
    p27.rulesVersion = int32Or(p27Object, "rules_version", 8);
    readSnareRoll(p27Object.at("snare_roll"), p27, work);
    readSidechain(p27Object.at("sidechain"), p27);
    readFrHats(p27Object.at("fr_hats"), p27);
    readOrlo(p27Object.at("orlo"), p27);
    readVelocities(p27Object, work);
    readKitCharacters(p27Object, work);
    // Sections are read in full before this loop, since one style draws on several of them. Styles
    // without wp6 data are passed over and stay unmarked by this pass.
    for (auto& [id, style] : rules.styles) {
        if (style.wp6.present) applyToStyle(id, style, p27, work);
    }
    checkKnownStyles(rules, work.kits, "kit character of an unknown style ");
    checkKnownStyles(rules, work.ownBanks, "snare roll banks of an unknown style ");
    checkKnownStyles(rules, work.denseOnly, "dense roll of an unknown style ");
    // These two must follow the loop above because they look up styles by the mark it sets.
    readCrashCaps(p27Object, rules);
    readSwingOverrides(p27Object, rules);
    readInactiveProfiles(p27Object, rules);
    // Set at the very end, so an exception in any section above skips it.
    p27.loaded = true;
}

}  // namespace km
