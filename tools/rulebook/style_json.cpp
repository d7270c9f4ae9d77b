// One style object of "styles", from its definition. Every bar is checked against the style's
// grid here, so a pattern that does not fit never reaches the text.
#include <stdexcept>
#include <string>

#include "sections.h"

namespace km::rulebook {

namespace {

// The order here is data. addFills pairs entry i with weight i, and the first eight names also
// serve the legacy weights, so a new kind can only go at the end, and the array size and the loop
// bound of 11 must grow with it.
const char* const kFillKinds[11] = {
    "snare_roll", "tom_run",       "cymbal_swell", "kick_drop", "half_time", "stutter",
    "open_hat_lift", "clap_flam", "clap_run",     "perc_run",  "hat_roll",
};

// The lowest and highest velocity a written pattern may use.
constexpr int kQuietest = 46;
constexpr int kLoudest = 118;

// Stops at the first fault by throwing. The message starts with a path of style id, part and
// pattern name, such as "gqom/clap/late", so the faulty text can be found in the style's
// definition.
void checkPattern(const StyleDef& style, const std::string& where, const Pattern& p) {
    const std::string at = style.id + "/" + where + "/" + p.name;
    // An empty bar list has to be refused here, because the loop below would run zero times and
    // let it pass.
    if (p.bars.empty() || p.bars.size() > 2) throw std::runtime_error(at + ": a pattern has 1 or 2 bars");
    for (const Bar& b : p.bars) {
        // A width of 0 skips the comparison with the grid, and such a bar is then held only by the
        // step check on its hits. An 18-step bar in a 16-step style throws.
        if (b.width != 0 && b.width != style.stepsPerBar) {
            throw std::runtime_error(at + ": written for " + std::to_string(b.width) + " steps, the grid has " +
                                     std::to_string(style.stepsPerBar));
        }
        for (const Hit& h : b.hits) {
            // Steps count from 1, so a 16-step bar takes 1 to 16, and 0 is an error.
            if (h.step < 1 || h.step > style.stepsPerBar) throw std::runtime_error(at + ": step outside the bar");
            // Both ends are allowed: 46 and 118 pass, 45 and 119 throw.
            if (h.velocity < kQuietest || h.velocity > kLoudest) throw std::runtime_error(at + ": velocity out of range");
        }
    }
}

// Starting from Json::object() keeps the result an object even when there are no tables.
Json namedWeights(const NamedWeights& tables) {
    Json out = Json::object();
    for (const auto& [name, table] : tables) out[name] = toJson(table);
    return out;
}

void addFills(const StyleDef& style, Json& out) {
    const Fills& f = style.fills;
    // Without this flag no fill key is written, and the length checks below do not run either.
    if (!f.given) return;
    Json weights = Json::object();
    for (int i = 0; i < 11; ++i) weights[kFillKinds[i]] = num(f.weights[static_cast<std::size_t>(i)]);
    out["fill_weights"] = std::move(weights);
    if (!f.legacyWeights.empty()) {
        // The loop reads indices 0 to 7, so a shorter list would be read past its end.
        if (f.legacyWeights.size() != 8) throw std::runtime_error(style.id + ": legacy fill weights cover eight kinds");
        Json legacy = Json::object();
        for (std::size_t i = 0; i < 8; ++i) legacy[kFillKinds[i]] = num(f.legacyWeights[i]);
        out["fill_weights_legacy"] = std::move(legacy);
    }
    out["fill_intensity"] = Json{{"subtle", num(f.intensity[0])}, {"medium", num(f.intensity[1])}, {"strong", num(f.intensity[2])}};
    out["fill_p2bar"] = num(f.p2bar);
    // A negative value means "leave the key out", while 0 is a real density and is written.
    if (f.ghostDensityPct >= 0) out["ghost_density_pct"] = num(f.ghostDensityPct);
    if (!f.accentCurvePct.empty()) {
        // On the 18-step bar of turkish_9_8 the curve needs 18 values. An empty curve is allowed
        // and just leaves the key out.
        if (static_cast<int>(f.accentCurvePct.size()) != style.stepsPerBar) {
            throw std::runtime_error(style.id + ": accent curve needs one value per step");
        }
        Json curve = Json::array();
        for (const double v : f.accentCurvePct) curve.push_back(num(v));
        out["accent_curve_pct"] = std::move(curve);
    }
}

Json tempoJson(const StyleDef& style) {
    return Json{{"min", num(style.tempo.min)}, {"max", num(style.tempo.max)}, {"default", num(style.tempo.def)}};
}

Json swingJson(const StyleDef& style) {
    return Json{{"activation_pct_per_loop", num(style.swing.activationPct)},
                {"ratio_pct", Json::array({num(style.swing.ratioLoPct), num(style.swing.ratioHiPct)})}};
}

// Builds the entry from the style's tables and never looks at style.parts.
Json profileStyle(const StyleDef& style) {
    const ProfileTables& t = style.tables;
    Json out;
    out["name"] = style.name;
    out["group"] = style.family;
    out["style_description"] = style.description;
    out["tempo_bpm"] = tempoJson(style);
    out["kick"] = Json{{"last_bar_extra_kick_fill_pct_per_loop", num(t.kickFillPct)}};
    out["swing"] = swingJson(style);
    out["role_presence_pct_per_loop"] = toJson(t.presence);
    out["backbeat_mode_weights_pct_if_present"] = toJson(t.backbeatModes);
    out["percussion_slot_count_probability_pct"] = toJson(t.slotCounts);
    out["percussion_role_choice_weights_pct_if_slot"] = toJson(t.slotRoles);
    out["gain_pct_relative_to_kick_after_sample_calibration"] = toJson(t.gains);
    out["sample_family_weights_pct_if_role_selected"] = namedWeights(t.familyWeights);
    out["midi_rhythm_family_weights_pct_if_role_present"] = namedWeights(t.rhythmWeights);
    Json eligibility = Json::object();
    for (const auto& [slot, groups] : t.eligibility) eligibility[slot] = groups;
    out["percussion_subgroup_eligibility_by_slot"] = std::move(eligibility);
    out["special_events"] = Json{
        {"backbeat_fill_any_pct_per_loop", num(t.backbeatFillPct)},
        {"clap_trap_short_weight_if_backbeat_fill", num(t.clapTrapShortFillWeight)},
        {"snare_short_trap_weight_if_backbeat_fill", num(t.snareShortTrapFillWeight)},
        {"regular_backbeat_fill_weight_if_backbeat_fill", num(t.regularBackbeatFillWeight)},
        {"perc_high_tamb_reverb_overlay_pct_if_clap_present", num(t.tambReverbOverlayPct)},
    };
    // This output carries no steps_per_bar or beat_steps, so a different grid could not be
    // expressed and is refused.
    if (style.stepsPerBar != 16 || style.beatSteps != 4) throw std::runtime_error(style.id + ": profile styles have 16 steps of 4");
    addFills(style, out);
    return out;
}

// Writes the grid into the entry, unlike profileStyle, so bars of 18, 20 or 24 steps are possible
// here. Optional keys appear only when their source is set.
Json patternsStyle(const StyleDef& style) {
    Json out;
    out["name"] = style.name;
    out["group"] = style.family;
    if (!style.alsoGroups.empty()) out["also_groups"] = style.alsoGroups;
    out["engine"] = "patterns";
    out["style_description"] = style.description;
    out["tempo_bpm"] = tempoJson(style);
    out["steps_per_bar"] = style.stepsPerBar;
    out["beat_steps"] = style.beatSteps;
    out["swing"] = swingJson(style);
    if (style.clapGhostPct >= 0) out["clap_ghost_pct"] = num(style.clapGhostPct);
    Json parts = Json::array();
    for (const Part& p : style.parts) {
        if (p.patterns.empty()) throw std::runtime_error(style.id + "/" + p.id + ": no patterns");
        // All patterns of a part are checked before the part is turned into JSON, so one bad bar
        // stops the whole style.
        for (const Pattern& pattern : p.patterns) checkPattern(style, p.id, pattern);
        parts.push_back(toJson(p, p.families));
    }
    out["parts"] = std::move(parts);
    if (!style.addedGroups.empty()) out["added_part_groups"] = namedWeights(style.addedGroups);
    if (!style.addedLevels.empty()) out["added_part_levels"] = toJson(style.addedLevels);
    addFills(style, out);
    return out;
}

}  // namespace

// The entry point for one style. It checks the tempo and the wp2 patterns itself because neither
// builder below reads them; the patterns in style.parts are left to patternsStyle.
Json styleSection(const StyleDef& style) {
    // The default may equal either end, and the two tests together also prove that min is not
    // above max.
    if (style.tempo.min > style.tempo.def || style.tempo.def > style.tempo.max) {
        throw std::runtime_error(style.id + ": default tempo outside its range");
    }
    for (const Part& p : style.wp2.addParts) {
        for (const Pattern& pattern : p.patterns) checkPattern(style, p.id, pattern);
    }
    for (const auto& [partId, patterns] : style.wp2.partPatterns) {
        for (const Pattern& pattern : patterns) checkPattern(style, partId, pattern);
    }
    for (const SharedBackbeat& shared : style.wp2.backbeatShared) {
        for (const Pattern& pattern : shared.patterns) checkPattern(style, shared.part, pattern);
    }
    return style.profile ? profileStyle(style) : patternsStyle(style);
}

}  // namespace km::rulebook
