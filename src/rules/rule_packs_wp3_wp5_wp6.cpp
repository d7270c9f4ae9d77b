/*
 * Loads three packs that build on one another. Each style entry passes through packStyle, which
 * demands the previous pack's data for that style, so the calls must run parseWp2, parseWp3,
 * parseWp5, parseWp6. A style is marked present only once its entry has been read, and the pack
 * itself only after all its styles. Contradictory chances and ranges throw, while several global
 * settings are clamped into range instead.
 */
#include "rules/rule_packs_wp3_wp5_wp6.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "model/pump_shape.h"
#include "rules/rules.h"

namespace km {

namespace {

// Leaves room for rounding between the decimal numbers in the pack and the engine's stored points.
constexpr double kCurveTolerance = 1e-6;
constexpr double kReverseClapGainCapLimit = 50.0001;
constexpr std::size_t kReverseClapValues = 5;  // chance, then four variant weights

[[noreturn]] void failPacks(const std::string& message) { throw std::runtime_error(message); }

// Both ends are included. NaN gives false, so callers that negate the result refuse it.
bool inRange(double value, double low, double high) { return value >= low && value <= high; }

// The prologue every per-style entry of wp3, wp5 and wp6 shares: a known style that already
// has the previous pack's data and whose profile is its name.
template <typename PreviousPresent>
Style& packStyle(Rules& rules, const std::string& prefix, const std::string& id, const Json& entry,
                 const char* previousPack, PreviousPresent previousPresent) {
    const auto found = rules.styles.find(id);
    if (found == rules.styles.end()) failPacks(prefix + "unknown style " + id);
    Style& style = found->second;
    // The caller supplies the test because each pack keeps its flag in a different member of the
    // style.
    if (!previousPresent(style)) failPacks(prefix + id + " has no " + previousPack + " data");
    const std::string profile = textOr(entry, "profile", "");
    if (profile != style.name) failPacks(prefix + id + " is not the profile " + profile);
    // Refers to the style stored in `rules.styles`, so callers write their fields straight into
    // it.
    return style;
}

// Stores nothing: it only confirms that the pack and sidechainCurvePreset agree on the curves. The
// position of a name in the list is the preset index passed to that function, so the order must
// match it.
void checkCurvePresets(const Json& presets) {
    const char* const names[] = {"tight", "smooth", "pump"};
    for (int index = 0; index < 3; ++index) {
        const std::string name = names[index];
        const Json& points = presets.at(name);
        int count = 0;
        const CurvePoint* engine = sidechainCurvePreset(index, count);
        const auto mismatch = [&] { failPacks("wp5: curve " + name + " is not the engine's"); };
        // The point count is settled first, which keeps every index in the loop below inside both
        // lists.
        if (!points.is_array() || points.size() != static_cast<std::size_t>(count)) mismatch();
        for (int i = 0; i < count; ++i) {
            const Json& point = points.at(static_cast<std::size_t>(i));
            const double x = toNumber(point.at(0));
            const double y = toNumber(point.at(1));
            // Negated comparisons make a NaN coordinate count as a mismatch.
            if (!(std::fabs(x - static_cast<double>(engine[i].x)) <= kCurveTolerance) ||
                !(std::fabs(y - static_cast<double>(engine[i].y)) <= kCurveTolerance)) {
                mismatch();
            }
        }
    }
}

void readWp5Global(const Json& global, Wp5Global& wp5) {
    checkCurvePresets(global.at("curve_presets"));
    const Json& gain = global.at("reverse_clap_gain_pct");
    wp5.reverseClapGainMinPct = toNumber(gain.at(0));
    wp5.reverseClapGainMaxPct = toNumber(gain.at(1));
    wp5.reverseClapGainCapPct = numberOr(global, "reverse_clap_gain_cap_pct", 50.0);
    // Enforces 0 <= minimum <= maximum <= cap <= 50.0001. Gains of 30 and 45 under a cap of 50
    // pass; a maximum of 55 under the same cap is refused.
    if (!(wp5.reverseClapGainMinPct >= 0.0 && wp5.reverseClapGainMinPct <= wp5.reverseClapGainMaxPct &&
          wp5.reverseClapGainCapPct <= kReverseClapGainCapLimit && wp5.reverseClapGainMaxPct <= wp5.reverseClapGainCapPct)) {
        failPacks("wp5: reverse clap gain out of range");
    }
    const Json& masks = global.at("fr_masks");
    wp5.maskContinuousPct = toNumber(masks.at("continuous"));
    wp5.maskPhraseGapsPct = toNumber(masks.at("phrase_gaps"));
    wp5.maskStaggeredGapsPct = toNumber(masks.at("staggered_gaps"));
    wp5.maskSparsePct = toNumber(masks.at("sparse"));
    // Clamped, not refused: 120 is stored as 100.
    wp5.sameFilePct = std::clamp(numberOr(global, "fr_same_file_pct", 85.0), 0.0, 100.0);
}

bool isSidechainMode(const std::string& mode) {
    return mode == "off" || mode == "beat" || mode == "kick" || mode == "auto";
}

void readWp5Style(const std::string& id, const Json& entry, Wp5Style& wp5) {
    const Json& sidechain = entry.at("sidechain");
    wp5.sidechainMode = textOr(sidechain, "mode", "off");
    if (!isSidechainMode(wp5.sidechainMode)) failPacks("wp5: " + id + " sidechain mode " + wp5.sidechainMode);
    const Json& release = sidechain.at("release");
    wp5.releaseMin = toNumber(release.at(0));
    wp5.releaseMax = toNumber(release.at(1));
    // Enforces 0.1 <= minimum <= maximum <= 1.0, so 0.25 to 0.6 passes and 0.05 to 0.6 throws.
    if (!(wp5.releaseMax <= 1.0 && wp5.releaseMin >= 0.1 && wp5.releaseMax >= wp5.releaseMin)) {
        failPacks("wp5: " + id + " release out of range");
    }
    // Each role maps to a chance, a lowest amount and a highest amount. For example, 80, 20, 40 is
    // accepted, while 80, 40, 20 throws because the amounts are reversed.
    for (const auto& [role, triple] : sidechain.at("roles").items()) {
        RolePump pump;
        pump.chancePct = toNumber(triple.at(0));
        pump.amountMinPct = toNumber(triple.at(1));
        pump.amountMaxPct = toNumber(triple.at(2));
        if (!(inRange(pump.chancePct, 0.0, 100.0) && pump.amountMinPct >= 0.0 && pump.amountMinPct <= pump.amountMaxPct &&
              pump.amountMaxPct <= 100.0)) {
            failPacks("wp5: " + id + " role " + role + " out of range");
        }
        wp5.roles[role] = pump;
    }
    // Asking for the last expected element makes a short list throw before any of its numbers is
    // stored.
    const Json& reverseClap = entry.at("reverse_clap");
    (void)reverseClap.at(kReverseClapValues - 1);  // at least five numbers
    wp5.reverseClapChancePct = toNumber(reverseClap.at(0));
    // Offset by one because element 0 is the chance: 20, 75, 10, 10, 5 gives a chance of 20 and
    // weights 75, 10, 10 and 5.
    for (std::size_t i = 0; i < wp5.reverseClapWeights.size(); ++i) wp5.reverseClapWeights[i] = toNumber(reverseClap.at(i + 1));
    wp5.frHatsPct = numberOr(entry, "fr_hats", 0.0);
    if (!inRange(wp5.reverseClapChancePct, 0.0, 100.0) || !inRange(wp5.frHatsPct, 0.0, 100.0)) {
        failPacks("wp5: " + id + " chance out of range");
    }
}

}  // namespace

double checkCrashChance(const Json& crash, const std::string& styleId, const std::string& key) {
    const double chance = numberOr(crash, key, 0.0);
    if (!inRange(chance, 0.0, 100.0)) failPacks("wp3: " + styleId + " crash " + key + " out of range");
    return chance;
}

void parseWp3(Rules& rules, const Json& wp3) {
    rules.wp3.rulesVersion = int32Or(wp3, "rules_version", 5);
    const Json& global = wp3.at("global");
    rules.wp3.liveKitFadeMs = std::clamp(numberOr(global, "live_kit_fade_ms", 5.0), 2.0, 8.0);
    for (const auto& [id, entry] : wp3.at("styles").items()) {
        Style& style = packStyle(rules, "wp3: ", id, entry, "WP2", [](const Style& s) { return s.wp2.present; });
        Wp3Style& crash = style.wp3;
        const Json& object = entry.at("crash");
        crash.crashP4Pct = checkCrashChance(object, id, "p4");
        crash.crashP2Pct = checkCrashChance(object, id, "p2");
        crash.crashSecondPct = checkCrashChance(object, id, "second");
        crash.crashWhitelist = boolOr(object, "whitelist", false);
        // A style outside the whitelist may have only the "p4" chance; a "p2" or "second" above
        // zero needs the whitelist flag.
        if (!crash.crashWhitelist && (crash.crashP2Pct > 0.0 || crash.crashSecondPct > 0.0)) {
            failPacks("wp3: " + id + " 2-bar crash outside the whitelist");
        }
        // Equal chances pass; a "p2" of 50 with a "p4" of 40 does not.
        if (crash.crashP2Pct > crash.crashP4Pct) failPacks("wp3: " + id + " 2-bar crash chance above the 4-bar one");
        if (const Json* banks = findMember(object, "banks")) {
            crash.crashBanks = parseWeightMap(*banks);
            for (const auto& entryBank : crash.crashBanks) {
                // Every name must belong to the CRASH category, so a bank of another category
                // cannot slip into the crash weights.
                if (rules.categoryOfGroup(entryBank.first) != "CRASH") {
                    failPacks("wp3: " + id + " names " + entryBank.first + " as a crash bank");
                }
            }
            // "gain" is read only along with "banks"; without them the initial 30 stays. Values
            // are clamped, so 250 becomes 200.
            crash.crashGainPct = std::clamp(numberOr(object, "gain", 30.0), 0.0, 200.0);
        }
        const std::string choke = textOr(entry, "hat_choke", "off");
        // Only two words are accepted and a missing key counts as "off", so a misspelt word throws
        // instead of quietly switching the choke off.
        if (choke == "live_kit") {
            crash.hatChokeLiveKit = true;
        } else if (choke == "off") {
            crash.hatChokeLiveKit = false;
        } else {
            failPacks("wp3: " + id + " hat_choke " + choke);
        }
        // Set last because parseWp5 takes this flag as proof that the whole entry was read and
        // accepted.
        crash.present = true;
    }
    rules.wp3.present = true;
}

void parseWp5(Rules& rules, const Json& wp5) {
    rules.wp5.rulesVersion = int32Or(wp5, "rules_version", 6);
    // Read before the styles, so a curve or gain fault stops the pack before it changes any style.
    readWp5Global(wp5.at("global"), rules.wp5);
    for (const auto& [id, entry] : wp5.at("styles").items()) {
        Style& style = packStyle(rules, "wp5: ", id, entry, "WP3", [](const Style& s) { return s.wp3.present; });
        readWp5Style(id, entry, style.wp5);
        style.wp5.present = true;
    }
    rules.wp5.present = true;
}

void parseWp6(Rules& rules, const Json& wp6) {
    rules.wp6.rulesVersion = int32Or(wp6, "rules_version", 7);
    const Json& global = wp6.at("global");
    rules.wp6.orloNewPct = std::clamp(int32Or(global, "orlo_new_pct", 25), 0, 100);
    rules.wp6.orloLegacyPct = std::clamp(int32Or(global, "orlo_legacy_pct", 0), 0, 100);
    rules.wp6.orloSmoothingMs = std::clamp(numberOr(global, "orlo_smoothing_ms", 20.0), 1.0, 100.0);
    // Nothing is stored here. The pack must name this one distribution, and a missing key is
    // refused like a wrong one.
    if (textOr(global, "swing_distribution", "") != "triangular_center") failPacks("wp6: swing distribution");
    for (const auto& [id, entry] : wp6.at("styles").items()) {
        Style& style = packStyle(rules, "wp6: ", id, entry, "WP5", [](const Style& s) { return s.wp5.present; });
        Wp6Style& swing = style.wp6;
        // Swing is optional. Without it the chance stays 0 and the range 50..50, yet the style is
        // still marked present below.
        if (const Json* triple = findMember(entry, "swing")) {
            swing.swingChancePct = toNumber(triple->at(0));
            swing.swingMinPct = toNumber(triple->at(1));
            swing.swingMaxPct = toNumber(triple->at(2));
            // Enforces 50 <= minimum <= maximum <= 75 and a chance within 0..100: 60, 52, 58
            // passes, while 60, 48, 58 throws.
            if (!(inRange(swing.swingChancePct, 0.0, 100.0) && swing.swingMaxPct <= 75.0 && swing.swingMinPct >= 50.0 &&
                  swing.swingMaxPct >= swing.swingMinPct)) {
                failPacks("wp6: " + id + " swing out of range");
            }
        }
        swing.present = true;
    }
    rules.wp6.present = true;
}

}  // namespace km
