// The five rule packs: their global settings here, their per-style values from the style
// definitions of the family sources.
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>

#include "sections.h"

namespace km::rulebook {

namespace {

// Where a part names no library-3 groups of its own, its library-2 groups carry over: renamed
// banks by the bank map, and the larger banks of library 3 share the weight of the old ones.
const std::vector<std::pair<const char*, Weights>>& carryOver() {
    // Each row's shares add up to 1, so a split keeps the group's weight until rounding. A name
    // may appear on both sides, as Closed_Hat_Main does, because carriedOver looks up input names
    // only and never looks up its own results.
    static const std::vector<std::pair<const char*, Weights>> table = {
        {"Closed_Hat_Main", weights("Hat_Closed_Basic 0.5, Closed_Hat_Main 0.5")},
        {"Closed_Hat_Clean", weights("Hat_Closed_Basic 0.6, Closed_Hat_Clean 0.4")},
        {"Snare_Main", weights("Snare_Dance_Main 0.7, Snare_Dance_Tight 0.3")},
        {"Perc_High", weights("Perc_High_Main 0.6, Perc_High_Organic 0.4")},
        {"Perc_Low", weights("Perc_Low_Main 0.6, Perc_Low_Organic 0.4")},
        {"Perc_Wood", weights("Perc_Wood 0.7, Perc_Wood_Organic 0.3")},
        {"Shaker_Shell_Soft", weights("Shaker_Shell_Soft_Open 0.6, Shaker_Shell_Soft_Fast 0.4")},
    };
    return table;
}

}  // namespace

// Splits each group by its shares and adds up what lands on the same target. For Closed_Hat_Main
// 30 and Closed_Hat_Clean 20, Hat_Closed_Basic gets 15 + 12 = 27, Closed_Hat_Main 15 and
// Closed_Hat_Clean 8.
Weights carriedOver(const Weights& library2) {
    Weights out;
    // Merges by name with a linear search, so a target reached from several groups appears once,
    // at the place where it was first added.
    auto add = [&](const std::string& group, double weight) {
        for (auto& [name, w] : out) {
            if (name == group) {
                w += weight;
                return;
            }
        }
        out.emplace_back(group, weight);
    };
    for (const auto& [group, weight] : library2) {
        // Points into one of the two tables, which are returned by reference and outlive this
        // call. Null means no row has been found yet.
        const Weights* shares = nullptr;
        for (const auto& [from, to] : carryOver()) {
            if (group == from) shares = &to;
        }
        // The bank map is asked only when the carry-over table has no row for the group, so a row
        // in that table overrides the map.
        if (!shares) {
            for (const auto& [from, to] : bankMap2To3()) {
                if (group == from) shares = &to;
            }
        }
        // A group in neither table keeps its name and its full weight.
        if (!shares) {
            add(group, weight);
            continue;
        }
        for (const auto& [to, share] : *shares) add(to, weight * share);
    }
    // Rounding comes after merging, so fractions from several groups add up first. The floor of 1
    // keeps a small share from vanishing, which can raise the total: Perc_High 1 splits into 0.6
    // and 0.4 and ends as 1 and 1. A weight of 0 also becomes 1.
    for (auto& [name, w] : out) w = std::max(1.0, std::round(w));
    return out;
}

namespace {

// The name is the key, so of two entries with the same name only the later one would remain.
Json earCandyJson(const std::vector<EarCandy>& entries) {
    Json out = Json::object();
    for (const EarCandy& e : entries) {
        out[e.name] = Json{{"bank", e.bank}, {"role", e.role}, {"pct", num(e.pct)},
                           {"gain", Json::array({num(e.gainLo), num(e.gainHi)})}};
    }
    return out;
}

Json patternsJson(const std::vector<Pattern>& patterns) {
    // Starting from an explicit array makes an empty pattern list come out as [] and not as null.
    Json out = Json::array();
    for (const Pattern& p : patterns) out.push_back(toJson(p));
    return out;
}

// Profile styles write weights per category and slot, other styles write weights per part id, and
// the rest is common to both. Most optional blocks leave their key out when the style gives
// nothing, while part_special and ear_candy are written even when empty.
Json wp2Entry(const StyleDef& style) {
    const Wp2Def& w = style.wp2;
    Json out;
    out["profile"] = style.name;
    out["template"] = w.templateName;
    out["forbidden"] = w.forbidden;
    if (style.profile) {
        Json families = Json::object();
        // The categories come from the style's library-2 tables. A category named only in the wp2
        // families is therefore not written.
        for (const auto& [category, table] : style.tables.familyWeights) {
            const Weights* given = nullptr;
            for (const auto& [c, t] : w.families) {
                if (c == category) given = &t;
            }
            // Library-3 weights given by the style are used as they stand, without the rounding
            // and the floor of 1 that carriedOver applies.
            families[category] = toJson(given ? *given : carriedOver(table));
        }
        out["families"] = std::move(families);
        Json slots = Json::object();
        for (const auto& [slot, table] : w.slots) slots[slot] = toJson(table);
        out["slots"] = std::move(slots);
        out["rim"] = toJson(w.rim);
    }
    if (!w.addParts.empty()) {
        Json parts = Json::array();
        // An added part without library-3 groups passes its `families` on unchanged, unlike the
        // style's own parts below, which go through carriedOver. Its groups must therefore already
        // be named as the pack should show them.
        for (const Part& p : w.addParts) parts.push_back(toJson(p, p.families3.empty() ? p.families : p.families3));
        out["add_parts"] = std::move(parts);
    }
    if (!style.profile) {
        Json parts = Json::object();
        // Only the group weights are written here, under the part's id, so ids must be unique
        // within a style or a later part replaces an earlier one.
        for (const Part& p : style.parts) parts[p.id] = toJson(p.families3.empty() ? carriedOver(p.families) : p.families3);
        out["parts"] = std::move(parts);
    }
    if (!style.addedGroups3.empty()) {
        Json added = Json::object();
        for (const auto& [role, table] : style.addedGroups3) added[role] = toJson(table);
        out["added_part_groups"] = std::move(added);
    }
    if (!w.partPatterns.empty()) {
        Json partPatterns = Json::object();
        for (const auto& [id, patterns] : w.partPatterns) partPatterns[id] = patternsJson(patterns);
        out["part_patterns"] = std::move(partPatterns);
    }
    Json special = Json::object();
    // Keyed by part, so a part can hold one special entry; a second one for the same part would
    // replace the first.
    for (const PartSpecial& s : w.partSpecial) special[s.part] = Json{{"role", s.role}, {"bank", s.bank}, {"pct", num(s.pct)}};
    out["part_special"] = std::move(special);
    out["ear_candy"] = earCandyJson(w.earCandy);
    out["ear_candy_max"] = w.earCandyMax;
    // Slot 0 stands for no slot given, so the key is left out.
    if (w.earCandySlot != 0) out["ear_candy_slot"] = w.earCandySlot;
    out["low_perc_african_pct"] = num(w.lowPercAfricanPct);
    out["rimshot_perc_pct"] = num(w.rimshotPercPct);
    out["rimshot_perc_banks"] = toJson(w.rimshotPercBanks);
    // This percentage lives in the profile tables, so a style without a profile gets 0 whatever
    // its tables hold.
    out["tamb_reverb_pct"] = num(style.profile ? style.tables.tambReverbOverlayPct : 0);
    out["heavy_snare_under_clap_pct"] = num(w.heavySnareUnderClapPct);
    out["snare_layers"] = toJson(w.snareLayers);
    out["shaker_mode"] = toJson(w.shakerMode);
    out["shaker_open_patterns"] = w.shakerOpenPatterns;
    out["ride_gain"] = num(w.rideGain);
    out["clap_on_kick_pct"] = num(w.clapOnKickPct);
    // The `given` flag decides this block, not its contents: a backbeat with default values is
    // still written once the flag is set.
    if (w.backbeat.given) {
        const Backbeat& b = w.backbeat;
        Json backbeat;
        // A negative presence means it is derived from the candidates, and the missing key carries
        // that. A presence of 0 is a real value and is written.
        if (b.presence >= 0) backbeat["presence"] = num(b.presence);
        backbeat["modes"] = toJson(b.modes);
        // The two layer gains go with the layer table. Without that table they are dropped, even
        // if the style changed them from their defaults.
        if (!b.layerIfClap.empty()) {
            backbeat["layer_if_clap"] = toJson(b.layerIfClap);
            backbeat["snare_layer_gain"] = Json::array({num(b.snareLayerGainLo), num(b.snareLayerGainHi)});
            backbeat["snap_layer_gain"] = num(b.snapLayerGain);
        }
        if (b.clapLayerIfSnare >= 0) backbeat["clap_layer_if_snare"] = num(b.clapLayerIfSnare);
        out["backbeat"] = std::move(backbeat);
    }
    // Maps a backbeat mode to the id of one part, so each mode can name a single part.
    if (!w.backbeatParts.empty()) {
        Json parts = Json::object();
        for (const auto& [mode, id] : w.backbeatParts) parts[mode] = id;
        out["backbeat_parts"] = std::move(parts);
    }
    if (!w.backbeatShared.empty()) {
        Json shared = Json::object();
        for (const SharedBackbeat& s : w.backbeatShared) {
            // `outside` holds indexes into the part's own pattern list, so reordering or removing
            // patterns of that part shifts their meaning.
            shared[s.part] = Json{{"patterns", patternsJson(s.patterns)}, {"outside", s.outside}};
        }
        out["backbeat_shared"] = std::move(shared);
    }
    // A style without notes gets its description as a list of one text, so the value is an array
    // in both cases.
    out["notes"] = w.notes.empty() ? std::vector<std::string>{style.description} : w.notes;
    return out;
}

// Wraps the per-style function of a pack: each listed style becomes one member under its id. The
// packs wp2 to wp6 share it, so they all cover the same styles.
Json styles(const std::vector<const StyleDef*>& listed, Json (*entry)(const StyleDef&)) {
    Json out = Json::object();
    for (const StyleDef* style : listed) out[style->id] = entry(*style);
    return out;
}

Json wp3Entry(const StyleDef& style) {
    const Wp3Def& w = style.wp3;
    Json crash{{"p4", num(w.p4)}, {"p2", num(w.p2)}, {"whitelist", w.whitelist}, {"second", num(w.second)}};
    // The gain belongs to the bank rule, so both keys are present or both are missing. A gain set
    // without banks does not reach the text.
    if (!w.banks.empty()) {
        crash["banks"] = toJson(w.banks);
        crash["gain"] = num(w.gain);
    }
    return Json{{"profile", style.name}, {"crash", std::move(crash)}, {"hat_choke", w.liveKit ? "live_kit" : "off"}};
}

Json wp5Entry(const StyleDef& style) {
    const Wp5Def& w = style.wp5;
    Json roles = Json::object();
    // Position carries the meaning here: chance, then lowest and highest amount, all in percent.
    for (const auto& [role, pump] : w.roles) roles[role] = Json::array({num(pump[0]), num(pump[1]), num(pump[2])});
    Json reverseClap = Json::array();
    // The first number is the chance and the other four are variant weights. The default 0, 75,
    // 10, 10, 5 gives a chance of 0 while its weights still add up to 100.
    for (const double v : w.reverseClap) reverseClap.push_back(num(v));
    return Json{
        {"profile", style.name},
        {"sidechain",
         {{"mode", w.mode}, {"release", Json::array({num(w.releaseMin), num(w.releaseMax)})}, {"roles", std::move(roles)}}},
        {"reverse_clap", std::move(reverseClap)},
        {"fr_hats", num(w.frHatsPct)},
    };
}

Json wp6Entry(const StyleDef& style) {
    Json out{{"profile", style.name}};
    // Without swing the entry holds the profile name alone, so the default range of 50 to 50 is
    // never written as if it had been chosen.
    if (style.wp6.swing) {
        out["swing"] = Json::array({num(style.wp6.chancePct), num(style.wp6.minPct), num(style.wp6.maxPct)});
    }
    return out;
}

}  // namespace

Json wp2Section(const std::vector<const StyleDef*>& listed) {
    // In these braces, a list made up only of pairs that start with a text becomes an object, and
    // other lists become arrays. The clave hits are steps counted from 1 over two bars of sixteen:
    // 1, 7, 13, then 5, 9. The rumba form moves the third hit from 13 to 15.
    Json global{
        {"rules_version", 4},
        {"kick_exclusive", {{"Kick_Hardstyle", "hardstyle"}, {"Kick_BigRoom", "house_bigroom"}}},
        {"fractured", {{"bank", "Kick_Fractured"}, {"max_bpm_four_on_floor", 118}}},
        {"shaker_patterns",
         {{"fast", toJson(weights("alternating_16 40, syncopated_16 30, eighths 25, short_fill 5"))},
          {"open", toJson(weights("offbeat4 45, offbeat2 20, sparse_syncopated 20, spaced_3step 10, phrase_accent 5"))},
          {"open_afro_organic",
           toJson(weights("offbeat4 35, offbeat2 15, sparse_syncopated 20, spaced_3step 25, phrase_accent 5"))}}},
        {"shaker_open_min_gap_steps", 2},
        {"shaker_open_max_per_bar", 6},
        {"closed_heavy", {{"bank", "Hat_Closed_Heavy"}, {"max_per_bar", 4}}},
        {"mid_sweet_max_per_2_bars", 3},
        {"no_roll_snare_banks", {"Snare_Blooming", "Snare_Garage", "Snare_Heavy"}},
        {"special_only_new_sound",
         {"Kick_World_African", "Perc_Cowbell_Main", "Perc_Cowbell_Phonk", "Perc_Glass", "Perc_High_Bell",
          "Perc_High_Clave", "Perc_Mids_Sweet"}},
        {"clave",
         {{"son_3_2", Json::array({Json::array({1, 7, 13}), Json::array({5, 9})})},
          {"rumba_3_2", Json::array({Json::array({1, 7, 15}), Json::array({5, 9})})},
          {"structural_son_pct", 80},
          {"decorative_quote_pct", 25}}},
        {"tom_contour", toJson(weights("HHMMLL 45, HMLL 30, HHMLL 15, MHML 10"))},
        {"tom_contour_velocity", {82, 72, 87, 76, 94, 104}},
    };
    // The rules version stands here and inside `global`, with the same value 4 in both places.
    return Json{{"schema", "kestomar.wp2.v1"}, {"rules_version", 4}, {"global", std::move(global)},
                {"styles", styles(listed, wp2Entry)}};
}

Json wp3Section(const std::vector<const StyleDef*>& listed) {
    return Json{{"schema", "kestomar.wp3.v1"}, {"rules_version", 5}, {"global", {{"live_kit_fade_ms", 5}}},
                {"styles", styles(listed, wp3Entry)}};
}

// Each curve is a list of [x, y] points with x rising from 0 to 1. All three start flat at 0 and
// end flat at 1, but reach 1 at different points: tight at 0.38, smooth at 0.55 and pump at 0.72.
Json wp5Section(const std::vector<const StyleDef*>& listed) {
    // The curves must equal the PUMP engine's own presets; the reader checks them point by point.
    Json curves{
        {"tight", {{0, 0}, {0.06, 0}, {0.22, 0.72}, {0.38, 1}, {1, 1}}},
        {"smooth", {{0, 0}, {0.08, 0}, {0.28, 0.45}, {0.55, 1}, {1, 1}}},
        {"pump", {{0, 0}, {0.12, 0}, {0.4, 0.32}, {0.72, 1}, {1, 1}}},
    };
    // The cap is written as 50.0, a floating-point number that keeps its decimal in the text,
    // unlike the whole numbers around it. It lies above the gain range of 30 to 45. The four mask
    // weights add up to 100.
    Json global{
        {"curve_presets", std::move(curves)},
        {"phase_range", {-0.25, 0.25}},
        {"reverse_clap_gain_pct", {30, 45}},
        {"reverse_clap_gain_cap_pct", 50.0},
        {"fr_masks", {{"continuous", 40}, {"phrase_gaps", 35}, {"staggered_gaps", 20}, {"sparse", 5}}},
        {"fr_same_file_pct", 85},
    };
    return Json{{"schema", "kestomar.wp5.v1"}, {"rules_version", 6}, {"global", std::move(global)},
                {"styles", styles(listed, wp5Entry)}};
}

Json wp6Section(const std::vector<const StyleDef*>& listed) {
    // The 25 for orlo_new_pct appears again as new_pct under orlo in p27Section, so a change to
    // one leaves the other behind.
    Json global{
        {"swing_distribution", "triangular_center"},
        {"swing_lock_default", false},
        {"tempo_new_variation", "a new variation keeps the loop's tempo unless it follows the style"},
        {"orlo_new_pct", 25},
        {"orlo_legacy_pct", 0},
        {"orlo_smoothing_ms", 20},
    };
    return Json{{"schema", "kestomar.wp6.v1"}, {"rules_version", 7}, {"global", std::move(global)},
                {"styles", styles(listed, wp6Entry)}};
}

// Unlike the other packs, this one has no entry per style. Caps, kits and swings are separate
// tables that name only the styles giving a value, so a missing id means the style has no such
// setting.
Json p27Section(const std::vector<const StyleDef*>& listed) {
    Json caps = Json::object();
    Json kits = Json::object();
    Json swings = Json::object();
    for (const StyleDef* style : listed) {
        // Only a negative cap means none; a cap of 0 is kept.
        if (style->crashCap >= 0) {
            // A cap may equal the chance but not exceed it: with p4 at 20, a cap of 20 passes and
            // 25 throws. The exception stops the build before main opens its output, so the
            // existing rulebook stays as it was.
            if (style->crashCap > style->wp3.p4) throw std::runtime_error(style->id + ": crash cap above its chance");
            caps[style->id] = num(style->crashCap);
        }
        // The first number alone decides whether the pair is written, so a style with 0 percent
        // live still gets an entry.
        if (style->kitCharacter[0] >= 0) kits[style->id] = Json::array({style->kitCharacter[0], style->kitCharacter[1]});
        if (!style->swingOverride.empty()) {
            Json s = Json::array();
            for (const double v : style->swingOverride) s.push_back(num(v));
            swings[style->id] = std::move(s);
        }
    }
    Json accents = Json::object();
    const std::vector<std::tuple<const char*, int, int>> accentRanges = {
        {"House", 104, 114},           {"Techno", 106, 118},          {"Trance", 108, 120},
        {"Hard Dance", 112, 124},      {"Breaks & Bass", 104, 118},   {"Hip-hop & Trap", 96, 110},
        {"Latin & Caribbean", 98, 112}, {"Africa", 98, 112},          {"Arabic & Turkish", 96, 108},
        {"South Asia", 100, 112},      {"Disco & Funk", 100, 114},    {"Pop & Rock", 108, 122},
        {"Downtempo & Jazz", 88, 104},
    };
    // Keyed by family name, spelled as in the styles' `family` field. The table covers the same
    // thirteen families that the packs are listed by, so a new or renamed family needs its row
    // changed here too.
    for (const auto& [group, lo, hi] : accentRanges) accents[group] = Json::array({lo, hi});

    // Planned genres with bank rules but no rhythms yet; none of them is active.
    const std::vector<std::pair<const char*, const char*>> inactive = {
        {"Future Bass", "bass"},       {"Melodic Dubstep", "bass"}, {"Brostep", "bass"},
        {"Riddim", "bass"},            {"Tearout", "bass"},         {"EDM Trap", "bass"},
        {"Midtempo", "bass"},          {"Future Garage", "chill"},  {"Chillstep", "chill"},
        {"Indie / Acoustic Pop", "acoustic"}, {"Retrowave", "retro"}, {"Sovietwave", "retro"},
        {"Experimental Hardcore Hip-hop", "hiphop"}, {"Mambo", "world"},
    };
    // These genres are keyed by display name and kept in an object of their own. They have no
    // StyleDef here, so they get no entry in the per-style tables.
    Json profiles = Json::object();
    for (const auto& [name, templ] : inactive) {
        profiles[name] = Json{{"active", false}, {"midi_rules", "not implemented"}, {"template", templ}};
    }

    // Family names recur in edm_groups and soft_groups and have to follow any renaming. The double
    // braces around phonk make an object with one member; single braces would make a plain
    // two-element array.
    return Json{
        {"schema", "kestomar.p27.v1"},
        {"rules_version", 8},
        {"snare_roll",
         {{"edm_groups", {"House", "Techno", "Trance", "Hard Dance"}},
          {"edm_banks", toJson(weights("Snare_Dance_Tight 60, Snare_Dance_Main 30, Snare_Rimshot 10"))},
          {"trap_styles", Json::array({"trap", "drill"})},
          {"trap_banks", toJson(weights("Snare_Trap_Short 100"))},
          {"dense_only", {{"phonk", 30}}},
          {"own_banks",
           {{"dnb", toJson(weights("Snare_DnB_Main 75, Snare_DnB_Light 15"))},
            {"dubstep", toJson(weights("Snare_BassHeavy 70, Snare_Dance_Tight 10, Snare_DnB_Main 5"))}}},
          {"max_active_ms", 250},
          {"tail_hits", 4}}},
        {"crash_cap", {{"status", "caps lower the four-bar crash chance of rule pack wp3, never raise it"}, {"styles", caps}}},
        {"accent_velocity", {{"status", "phrase accents by style family"}, {"groups", std::move(accents)}}},
        {"crash_velocity",
         {{"swell", {112, 123}}, {"drop", {115, 125}}, {"soft_groups", {"Hip-hop & Trap", "Arabic & Turkish", "Downtempo & Jazz"}}}},
        {"sidechain",
         {{"shape", "smooth_v2"},
          {"length_min_beats", 0.1667},
          {"length_max_beats", 0.7},
          {"length_default_beats", 0.1667},
          {"floor_at_key", 0.05},
          {"pre_dip_ms", 2.5},
          {"fall_ms", 3.0},
          {"external_midi_smooth_ms", 2.0}}},
        {"fr_hats",
         {{"level", 0.8},
          {"amount", {50, 100}},
          {"independent_hat_pct", 50},
          {"timing_straight", 0.5},
          {"timing_reference", 0.8},
          {"layer_db", -3.0}}},
        {"kit_character", std::move(kits)},
        {"swing_override", std::move(swings)},
        {"orlo", {{"new_pct", 25}, {"new_on", true}, {"legacy_on", false}, {"algo", 2}}},
        {"inactive_profiles", std::move(profiles)},
    };
}

}  // namespace km::rulebook
