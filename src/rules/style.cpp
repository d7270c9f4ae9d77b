/*
 * Builds one `Style` from its JSON object. `parseStyle` reads the shared settings, then branches
 * on the engine text: the patterns engine gets a list of parts, the profile engine a set of weight
 * tables and event percentages. Both branches read name and tempo first and fill settings last,
 * and any exception abandons the whole style. The rule-pack members keep their defaults here.
 */
#include "rules/style.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace km {

namespace {

constexpr double kAddedLevelMaxPct = 200.0;

// Members read with `memberOrNull` are required: a missing one reads as null and fails on the
// typed read with the JSON library's own text.
double requiredNumber(const Json& object, std::string_view key) { return toNumber(memberOrNull(object, key)); }

void readNameAndTempo(const std::string& key, const Json& object, Style& style) {
    // The rulebook key stands in for a missing name, while the three tempo numbers have no
    // fallback and must be present.
    style.name = textOr(object, "name", key);
    style.description = textOr(object, "style_description", "");
    const Json& tempo = memberOrNull(object, "tempo_bpm");
    style.tempoMin = requiredNumber(tempo, "min");
    style.tempoMax = requiredNumber(tempo, "max");
    style.tempoDefault = requiredNumber(tempo, "default");
}

void readSwingRatio(const Json& swing, Style& style) {
    const Json& ratio = memberOrNull(swing, "ratio_pct");
    // `at` throws when "ratio_pct" is missing or has fewer than two entries, so a swing block
    // cannot come without its range.
    style.swingRatioMinPct = toNumber(ratio.at(0));
    style.swingRatioMaxPct = toNumber(ratio.at(1));
}

void readPatternsEngine(const std::string& key, const Json& object, Style& style) {
    readNameAndTempo(key, object, style);
    // The grid has to be read before the parts and the fill settings: hits are checked against
    // `stepsPerBar`, and the accent curve must have that many values.
    style.stepsPerBar = int32Or(object, "steps_per_bar", style.stepsPerBar);
    style.beatSteps = int32Or(object, "beat_steps", style.beatSteps);
    // Swing is optional for this engine. Without it, activation stays 0 and the ratio range stays
    // 50 to 50; the profile engine requires the block.
    if (const Json* swing = findMember(object, "swing")) {
        style.swingActivationPct = numberOr(*swing, "activation_pct_per_loop", 0.0);
        readSwingRatio(*swing, style);
    }
    for (const Json& part : memberOrNull(object, "parts")) style.parts.push_back(parseStylePart(part, style, key));
    parseFillSettings(object, style);
}

std::map<std::string, WeightMap> readNestedWeights(const Json& object) {
    std::map<std::string, WeightMap> tables;
    for (const auto& [name, table] : object.items()) tables[name] = parseWeightMap(table);
    return tables;
}

// A part level outside what a part may hold would reach the mixer unchecked.
WeightMap readAddedLevels(const std::string& key, const Json& object) {
    // `parseWeightMap` has already dropped members that are not numbers, so only numeric levels
    // reach the range check. Both ends, 0 and 200, are accepted.
    WeightMap levels = parseWeightMap(object);
    for (const auto& [role, level] : levels) {
        // The negated form also refuses a NaN, for which both comparisons are false.
        if (!(level >= 0.0 && level <= kAddedLevelMaxPct)) throw std::runtime_error(key + ": added part level outside 0..200");
    }
    return levels;
}

void readProfileEngine(const std::string& key, const Json& object, Style& style) {
    readNameAndTempo(key, object, style);
    style.lastBarKickFillPct = requiredNumber(memberOrNull(object, "kick"), "last_bar_extra_kick_fill_pct_per_loop");
    const Json& swing = memberOrNull(object, "swing");
    style.swingActivationPct = requiredNumber(swing, "activation_pct_per_loop");
    readSwingRatio(swing, style);
    // The tables from here down may be missing, unlike the single numbers: `parseWeightMap` and
    // `items()` both turn null into an empty table instead of failing.
    style.rolePresencePct = parseWeightMap(memberOrNull(object, "role_presence_pct_per_loop"));
    style.backbeatModeWeights = parseWeightMap(memberOrNull(object, "backbeat_mode_weights_pct_if_present"));
    style.percSlotCountWeights = parseWeightMap(memberOrNull(object, "percussion_slot_count_probability_pct"));
    style.percRoleWeights = parseWeightMap(memberOrNull(object, "percussion_role_choice_weights_pct_if_slot"));
    style.gainPct = parseWeightMap(memberOrNull(object, "gain_pct_relative_to_kick_after_sample_calibration"));
    style.familyWeights = readNestedWeights(memberOrNull(object, "sample_family_weights_pct_if_role_selected"));
    style.rhythmFamilyWeights = readNestedWeights(memberOrNull(object, "midi_rhythm_family_weights_pct_if_role_present"));
    for (const auto& [slot, list] : memberOrNull(object, "percussion_subgroup_eligibility_by_slot").items()) {
        // Taking the reference creates the slot's entry, so a slot with an empty list is still
        // present in the map.
        std::vector<std::string>& groups = style.percSlotGroups[slot];
        for (const Json& group : list) groups.push_back(toText(group));
    }
    const Json& events = memberOrNull(object, "special_events");
    style.backbeatFillPct = requiredNumber(events, "backbeat_fill_any_pct_per_loop");
    style.clapTrapShortFillWeight = requiredNumber(events, "clap_trap_short_weight_if_backbeat_fill");
    style.snareShortTrapFillWeight = requiredNumber(events, "snare_short_trap_weight_if_backbeat_fill");
    style.regularBackbeatFillWeight = requiredNumber(events, "regular_backbeat_fill_weight_if_backbeat_fill");
    style.tambReverbOverlayPct = requiredNumber(events, "perc_high_tamb_reverb_overlay_pct_if_clap_present");
    // This engine does not read "steps_per_bar", so an accent curve is checked against the default
    // of 16 steps.
    parseFillSettings(object, style);
}

}  // namespace

Style parseStyle(const std::string& key, const Json& object) {
    Style style;
    // Set before either branch runs, because `parseFillSettings` takes the prefix of its error
    // messages from `style.id`.
    style.id = key;
    // The member's own default is passed as the fallback, so the defaults live only in the struct.
    // A style without "engine" keeps "house" and takes the profile branch.
    style.engine = textOr(object, "engine", style.engine);
    style.group = textOr(object, "group", style.group);
    style.clapGhostPct = numberOr(object, "clap_ghost_pct", style.clapGhostPct);
    if (const Json* also = findMember(object, "also_groups"); also && also->is_array()) {
        for (const Json& group : *also) {
            // Entries that are not text are skipped here, not reported as faults.
            if (group.is_string()) style.alsoGroups.push_back(group.get<std::string>());
        }
    }
    if (style.engine == kPatternsEngine) {
        readPatternsEngine(key, object, style);
    } else {
        readProfileEngine(key, object, style);
    }
    // Read for both engines, after the branch. A missing member leaves the table empty, but a
    // level out of range fails the style.
    if (const Json* added = findMember(object, "added_part_groups")) style.addedPartGroups = readNestedWeights(*added);
    if (const Json* levels = findMember(object, "added_part_levels")) style.addedPartLevels = readAddedLevels(key, *levels);
    return style;
}

// Names are compared exactly, including case, first with the main family and then with the further
// ones.
bool styleInFamily(const Style& style, const std::string& family) {
    return style.group == family || std::find(style.alsoGroups.begin(), style.alsoGroups.end(), family) != style.alsoGroups.end();
}

}  // namespace km
