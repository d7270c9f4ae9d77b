/*
 * Reads the pack's "global" object into `rules.wp2`, then passes each entry of "styles" to
 * parseWp2Style; the weight, clave and rank helpers serve both halves. The global half has to come
 * first, because the style half looks up shaker pattern names in it. Faults are thrown as they are
 * met, so values read before one stay in `rules`.
 */
#include "rules/rule_pack_wp2.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "rules/rules.h"

namespace km {

namespace {

constexpr double kMaxBankWeight = 100.0001;
constexpr std::size_t kClaveBars = 2;

// Keys fetched with `at` are mandatory and throw when missing, while those read through textOr,
// numberOr and int32Or fall back to the value given here. Bank names are stored as checkBankName
// returns them.
void readGlobal(Rules& rules, const Json& global) {
    Wp2Global& wp2 = rules.wp2;
    for (const auto& [bank, styleId] : global.at("kick_exclusive").items()) {
        const std::string style = toText(styleId);
        wp2.kickExclusive[rules.checkBankName(bank, "kick_exclusive")] = style;
    }
    const Json& fractured = global.at("fractured");
    wp2.fracturedBank = rules.checkBankName(textOr(fractured, "bank", "Kick_Fractured"), "fractured");
    wp2.fracturedMaxBpmFourOnFloor = numberOr(fractured, "max_bpm_four_on_floor", 118.0);
    for (const auto& [name, figures] : global.at("shaker_patterns").items()) wp2.shakerPatterns[name] = parseWeightMap(figures);
    wp2.shakerOpenMinGapSteps = int32Or(global, "shaker_open_min_gap_steps", 2);
    wp2.shakerOpenMaxPerBar = int32Or(global, "shaker_open_max_per_bar", 6);
    const Json& closedHeavy = global.at("closed_heavy");
    wp2.closedHeavyBank = rules.checkBankName(textOr(closedHeavy, "bank", "Hat_Closed_Heavy"), "closed_heavy");
    wp2.closedHeavyMaxPerBar = int32Or(closedHeavy, "max_per_bar", 4);
    wp2.midSweetMaxPer2Bars = int32Or(global, "mid_sweet_max_per_2_bars", 3);
    for (const Json& bank : global.at("no_roll_snare_banks")) {
        wp2.noRollSnareBanks.insert(rules.checkBankName(toText(bank), "no_roll"));
    }
    for (const Json& bank : global.at("special_only_new_sound")) {
        wp2.specialOnlyNewSound.insert(rules.checkBankName(toText(bank), "special"));
    }
    const Json& clave = global.at("clave");
    wp2.claveSon32 = parseClave(clave.at("son_3_2"));
    wp2.claveRumba32 = parseClave(clave.at("rumba_3_2"));
    wp2.structuralSonPct = numberOr(clave, "structural_son_pct", 80.0);
    wp2.decorativeQuotePct = numberOr(clave, "decorative_quote_pct", 25.0);
    wp2.tomContour = parseWeightMap(global.at("tom_contour"));
    // Velocities are appended in pack order, so reading into a `Rules` that already holds some
    // would lengthen the list.
    for (const Json& velocity : global.at("tom_contour_velocity")) wp2.tomContourVelocity.push_back(toInt32(velocity));
}

}  // namespace

void parseWp2(Rules& rules, const Json& wp2) {
    const Json& global = wp2.at("global");
    rules.wp2.present = true;
    rules.wp2.rulesVersion = int32Or(wp2, "rules_version", 4);
    readGlobal(rules, global);
    for (const auto& [id, entry] : wp2.at("styles").items()) parseWp2Style(rules, id, entry);
}

WeightMap checkWeights(const Rules& rules, const Json& value, const std::string& context) {
    const WeightMap weights = parseWeightMap(value);
    for (const auto& [bank, weight] : weights) {
        rules.checkBankName(bank, context);
        // The test is written as a negated range so that NaN, which fails every comparison, is
        // refused too. A weight of 100.00005 still passes, 100.001 does not.
        if (!(weight >= 0.0 && weight <= kMaxBankWeight)) throw std::runtime_error("wp2: " + context + " weight out of range");
    }
    return weights;
}

std::vector<std::vector<std::int32_t>> parseClave(const Json& bars) {
    std::vector<std::vector<std::int32_t>> clave;
    for (const Json& bar : bars) {
        std::vector<std::int32_t> steps;
        // Steps 1, 4 and 7 in the pack become 0, 3 and 6.
        for (const Json& step : bar) steps.push_back(toZeroBasedStep(step));
        clave.push_back(std::move(steps));
    }
    // Counted after conversion, so a step that cannot be converted is reported before a wrong
    // number of bars.
    if (clave.size() != kClaveBars) throw std::runtime_error("wp2: a clave has two bars");
    return clave;
}

std::int32_t earCandyRank(const std::string& name) {
    static const char* const kRanked[] = {"cowbell_main", "glass", "high_bell", "clave", "mid_sweet", "cowbell_phonk"};
    for (std::int32_t rank = 0; rank < static_cast<std::int32_t>(std::size(kRanked)); ++rank) {
        if (name == kRanked[rank]) return rank;
    }
    // Unlisted names share the rank after the last listed one; the sort in readSpecials then
    // orders them by name.
    return static_cast<std::int32_t>(std::size(kRanked));
}

}  // namespace km
