/*
 * Keeps a small rulebook as JSON texts and puts it together in two sizes: a base of common
 * sections with three styles, and a full one with the library3, wp and p27 sections added. A
 * section can also be parsed by itself. Tests change a document with mutated and turn it into
 * rules with readRulebook, which goes through text again. The full rulebook is read once and
 * shared by fixtureBase and fixtureVariant, while fixtureVariantWith keeps one reading for each
 * set of edits it has been asked for.
 */
#include "fixture_rulebooks.h"

#include <map>
#include <mutex>

#include "rules/rulebook.h"

namespace kmtest {

namespace {

// A malformed fixture throws here, so a slip in the texts below stops the test at once.
Json parse(const char* text) { return Json::parse(text); }

// The style with the "house" engine. Its weights need not add up to 100: the percussion slot
// counts do (10, 45, 35, 10), but SHAKER has a single 40 and PERC has 20 and 5. A text note sits
// among the gain numbers, so a reader has to cope with a value that is no number. The legacy fill
// weights give kick_drop 5000 against 10 in fill_weights, which makes it plain which table was
// used. The accent curve repeats its first eight values except for the last, 85 in place of 80, so
// a curve cut to half its length shows.
const char* const kProfileStyle = R"json({
  "id": "classic_house",
  "name": "Classic / Chicago House",
  "group": "House",
  "engine": "house",
  "style_description": "Four on the floor with a swung shuffle.",
  "tempo_bpm": {"min": 118, "max": 130, "default": 124},
  "kick": {"mode": "four_on_floor", "last_bar_extra_kick_fill_pct_per_loop": 15},
  "swing": {"activation_pct_per_loop": 55, "ratio_pct": [53, 60], "affects": ["closed_hat"]},
  "role_presence_pct_per_loop": {"kick": 100, "backbeat": 98, "closed_hat": 92, "open_hat": 83, "shaker": 58},
  "backbeat_mode_weights_pct_if_present": {"clap": 65, "snare": 15, "clap_snare_layer": 10, "rim_or_snap": 10},
  "percussion_slot_count_probability_pct": {"0": 10, "1": 45, "2": 35, "3": 10},
  "percussion_role_choice_weights_pct_if_slot": {"low": 15, "mid": 44, "high": 31, "tom": 10},
  "gain_pct_relative_to_kick_after_sample_calibration": {"kick": 100, "clap": 58, "closed_hat": 27, "note": "after calibration"},
  "sample_family_weights_pct_if_role_selected": {
    "KICK": {"Kick_House_Classic": 70, "Kick_House_Deep": 30},
    "CLAP": {"Clap_Main": 60, "Clap_Classic": 40},
    "OPEN_HAT": {"Open_Hat_Main": 60, "Open_Hat_Clean": 40},
    "SHAKER": {"Shaker_Shell_Soft": 40},
    "PERC": {"Perc_High": 20, "Perc_High_Main": 5}
  },
  "midi_rhythm_family_weights_pct_if_role_present": {
    "closed_hat": {"eighth_all": 45, "offbeat_eighths": 25},
    "shaker": {"shuffled_sixteenth": 40}
  },
  "percussion_subgroup_eligibility_by_slot": {
    "low": ["Perc_Low"],
    "high": ["Perc_High", "Perc_High_Main"],
    "reserved_special_only": ["Perc_High_Tamb_Reverb"]
  },
  "special_events": {
    "backbeat_fill_any_pct_per_loop": 18,
    "clap_trap_short_weight_if_backbeat_fill": 7,
    "snare_short_trap_weight_if_backbeat_fill": 6,
    "regular_backbeat_fill_weight_if_backbeat_fill": 18,
    "perc_high_tamb_reverb_overlay_pct_if_clap_present": 2
  },
  "fill_weights": {"snare_roll": 30, "clap_run": 20, "kick_drop": 10},
  "fill_weights_legacy": {"kick_drop": 5000},
  "fill_p2bar": 0.25,
  "fill_intensity": {"subtle": 50, "medium": 35, "strong": 15},
  "ghost_density_pct": 12,
  "accent_curve_pct": [110, 80, 95, 80, 105, 80, 95, 80, 110, 80, 95, 80, 105, 80, 95, 85],
  "editor_notes": "documentation only"
})json";

// The style with the "patterns" engine. A bar is a list of hits that begin with a step counted
// from 1, so with four steps to a beat the kick at 1, 5, 9 and 13 falls on the beats. The parts go
// from full to sparse: the hat has no presence, gain or vary, and its second pattern has neither
// name nor weight and gives steps alone. The "displaced" clap has two bars that differ, with hits
// at 5 and 14, then at 5 and 13, so a reader that repeats the first bar is noticed. It has no id;
// the key it is stored under names it.
const char* const kPatternsStyle = R"json({
  "name": "Techno",
  "group": "Techno",
  "engine": "patterns",
  "style_description": "Driving four to the floor.",
  "tempo_bpm": {"min": 125, "max": 135, "default": 130},
  "steps_per_bar": 16,
  "beat_steps": 4,
  "swing": {"activation_pct_per_loop": 20, "ratio_pct": [52, 56]},
  "parts": [
    {"id": "kick", "role": "kick", "presence": 100, "category": "KICK",
     "families": {"Kick_Techno_Modern": 40, "Kick_Techno_Classic": 25},
     "gain": 100, "swing": false, "fixed": true, "vary": 30,
     "patterns": [
       {"name": "four", "w": 8, "bars": [[[1, 118], [5, 118], [9, 118], [13, 118]]]},
       {"name": "four+ghost", "w": 2, "bars": [[[1, 118], [5, 118], [9, 118], [13, 118], [15, 46]]]}
     ]},
    {"id": "clap", "role": "clap", "presence": 90, "category": "CLAP",
     "families": {"Clap_Main": 100}, "gain": 55, "vary": 0, "excludes": "snare",
     "patterns": [
       {"name": "2-4", "w": 6, "bars": [[[5, 118], [13, 118]]]},
       {"name": "displaced", "w": 1, "bars": [[[5, 118], [14, 110]], [[5, 118], [13, 118]]]}
     ]},
    {"id": "hat", "role": "closed_hat", "category": "CLOSED_HAT",
     "families": {"Closed_Hat_Main": 60},
     "patterns": [
       {"name": "8ths", "w": 2, "bars": [[[1, 96], [3, 96], [5, 96], [7, 96], [9, 96], [11, 96], [13, 96], [15, 96]]]},
       {"bars": [[[3], [7], [11], [15]]]}
     ]}
  ],
  "fill_weights": {"stutter": 40, "snare_roll": 10},
  "fill_p2bar": 0.3,
  "accent_curve_pct": [120, 70, 90, 70, 115, 70, 90, 70, 120, 70, 90, 70, 115, 70, 90, 75]
})json";

// A finer grid than the other patterns style: 24 steps with 6 to a beat make 4 beats. The hit at
// 13 starts the third beat, as (13 - 1) / 6 is 2, and the one at 24 is the last step of the bar,
// past the end of a 16-step grid. The number 3 among the group names tests a list with a wrong
// type in it. Swing, fills and the accent curve are left out.
const char* const kGridStyle = R"json({
  "name": "Afro 6/8",
  "group": "Africa",
  "also_groups": ["Latin & Caribbean", 3],
  "engine": "patterns",
  "tempo_bpm": {"min": 100, "max": 120, "default": 110},
  "steps_per_bar": 24,
  "beat_steps": 6,
  "parts": [
    {"id": "kick", "role": "kick", "category": "KICK", "families": {"Kick_House_Deep": 100},
     "patterns": [{"name": "pulse", "bars": [[[1, 110], [13, 100], [24, 90]]]}]}
  ]
})json";

// The sections that belong to no style; baseRulebookFixture adds the styles. CLAP states a count
// that matches its groups, 27 + 20 = 47, most other categories state none, and TOM has zero with
// no groups. Kick Big Room has a group folder but no bank. Among the old ids,
// Kick_House_Classic_15 leads to Kick_House_Classic_7, which the library3 fixture maps onward to
// kick_house_classic_22, so the two tables form a chain. The edge_steps rhythm uses both ends of
// the bar, steps 1 and 16, and names no role.
const char* const kBaseSections = R"json({
  "title": "test rulebook",
  "schema_version": "0.7.0-test",
  "inventory_expected_total": 271,
  "library_version": 2,
  "inventory": {
    "CLAP": {"expected_count": 47, "groups": {"Clap_Main": 27, "Clap_Classic": 20}},
    "KICK": {"groups": {"Kick_House_Classic": 14, "Kick_House_Deep": 12, "Kick_Techno_Modern": 52, "Kick_Techno_Classic": 15}},
    "CLOSED_HAT": {"groups": {"Closed_Hat_Main": 31}},
    "OPEN_HAT": {"groups": {"Open_Hat_Main": 30, "Open_Hat_Clean": 9}},
    "SHAKER": {"groups": {"Shaker_Shell_Soft": 8}},
    "PERC": {"groups": {"Perc_High": 26, "Perc_Low": 10}},
    "CRASH": {"groups": {"Crash_Main": 12}},
    "SNARE": {"groups": {"Snare_Main": 27, "Snare_Rimshot": 15}},
    "TOM": {"expected_count": 0, "groups": {}}
  },
  "scan_rules": {
    "allowed_extension": ".wav",
    "group_folders": {"Clap Main": "Clap_Main", "Clap Classic": "Clap_Classic", "Kick Big Room": "Kick_BigRoom"},
    "folder_banks": {"Clap Main": "Clap_Main", "Clap Classic": "Clap_Classic"},
    "name_aliases": {"kick_acoustic_hydrid": "Kick_Acoustic_Hybrid"},
    "ignored_folders": ["zfx_textures"]
  },
  "legacy_ids": {
    "Clap_House_Classic_1": "Clap_Classic_16",
    "Kick_House_Classic_15": "Kick_House_Classic_7",
    "Clap_House_Heavy_6": "Clap_Heavy_6_(28ms)"
  },
  "pattern_engine": {
    "grid": "sixteenths",
    "percussion_rhythm_families": {
      "low_anchor_offbeat": {"steps": [7, 15], "velocity_pattern": [58, 68], "role": "low"},
      "tom_pickup": {"steps": [12, 15, 16], "velocity_pattern": [60, 72, 55], "role": "tom"},
      "edge_steps": {"steps": [1, 16], "velocity_pattern": [70, 60]}
    }
  }
})json";

// The shaker split follows the counts: the 8 sounds of Shaker_Shell_Soft in the base become 3 and
// 5 here, so the shares are 3/8 = 0.375 and 5/8 = 0.625. Folder keys vary in case, slashes and
// spacing; the doubled backslash is a JSON escape for one. In the id map Clap_Classic_20 leads to
// Clap_Classic_9, itself a key for Clap_Classic_7, so following the map twice gives another sound
// than once. Two old kicks share kick_techno_modern_28, so the map cannot be reversed. The legacy
// entries show an empty bank and a missing one.
const char* const kLibrary3 = R"json({
  "version": 3,
  "label": "3.0",
  "marker_file": "library.json",
  "legacy_folder": "Legacy",
  "expected_total": 812,
  "legacy_hidden_total": 2,
  "source": "documentation only",
  "inventory": {
    "CLAP": {"groups": {"Clap_Main": 79, "Clap_Classic": 18, "Clap_Trap_Short": 13}},
    "CLOSED_HAT": {"groups": {"Closed_Hat_Main": 23, "Hat_Closed_Heavy": 8}},
    "CRASH": {"groups": {"Crash_Main": 16, "Crash_Light": 7}},
    "KICK": {"groups": {"Kick_House_Classic": 29, "Kick_House_Deep": 12, "Kick_Techno_Modern": 77,
                        "Kick_Techno_Classic": 14, "Kick_Fractured": 29, "Kick_Hardstyle": 25,
                        "Kick_Future_Bass": 77, "Kick_World_Asian": 16}},
    "OPEN_HAT": {"groups": {"Hat_Open_Dance": 58}},
    "PERC": {"groups": {"Perc_High_Main": 38, "Perc_Low_Main": 34, "Perc_Glass": 10, "Perc_Cowbell_Main": 16,
                        "Perc_Mids_Sweet": 22, "Perc_High_Bell": 12, "Perc_High_Tamb_Reverb": 8}},
    "SHAKER": {"groups": {"Shaker_Shell_Soft_Fast": 3, "Shaker_Shell_Soft_Open": 5}},
    "SNARE": {"groups": {"Snare_Dance_Main": 36, "Snare_Dance_Tight": 8, "Snare_Rimshot": 16,
                         "Snare_Trap_Short": 14, "Snare_Blooming": 24, "Snare_BassHeavy": 55}},
    "TOM": {"groups": {}}
  },
  "folders": {
    "clap/clap main": {"bank": "Clap_Main"},
    "Clap/Clap_Classic/": {"bank": "Clap_Main"},
    "clap\\clap  classic": {"bank": "Clap_Classic"},
    "shaker": {"bank": "", "prefixes": {"shaker_shell_soft_fast": "Shaker_Shell_Soft_Fast",
                                        "shaker_shell_soft_open": "Shaker_Shell_Soft_Open"}}
  },
  "name_aliases": {"open_hat_main": "Hat_Open_Dance", "perc_bottle": "Perc_Glass", "snare_main": "Snare_Dance_Main"},
  "ignored_folders": ["zfx_textures", "drafts"],
  "special_only": ["Clap_Trap_Short", "Snare_Trap_Short", "Perc_High_Tamb_Reverb"],
  "bank_map_2_to_3": {
    "Open_Hat_Main": {"Hat_Open_Dance": 1.0},
    "Open_Hat_Clean": {"Hat_Open_Dance": 1.0},
    "Snare_Main": {"Snare_Dance_Main": 1.0},
    "Perc_High": {"Perc_High_Main": 1.0},
    "Perc_Low": {"Perc_Low_Main": 1.0},
    "Perc_Bottle": {"Perc_Glass": 1.0},
    "Shaker_Shell_Soft": {"Shaker_Shell_Soft_Fast": 0.375, "Shaker_Shell_Soft_Open": 0.625, "note": "split"}
  },
  "ids_2_to_3": {
    "Clap_Classic_20": "Clap_Classic_9",
    "Clap_Classic_9": "Clap_Classic_7",
    "Clap_House_Modern_25": "Clap_House_Modern_3",
    "Closed_Hat_Main_1": "Closed_Hat_Heavy_8",
    "Open_Hat_Dark_5": "Open_Hat_Dark_3",
    "Kick_Techno_Modern_4": "kick_techno_modern_33",
    "Kick_Techno_Modern_5": "kick_techno_modern_28",
    "Kick_Techno_Modern_12": "kick_techno_modern_28",
    "Kick_House_Classic_7": "kick_house_classic_22"
  },
  "names_with_other_audio_in_2": ["Clap_Classic_9", "Open_Hat_Dark_3", "Open_Hat_Dark_5", "Perc_Wood_9"],
  "legacy": {
    "Clap_Classic_18": {"category": "CLAP", "bank": "", "home": "Clap_Classic", "path": "Legacy/Clap_Classic_18.wav"},
    "Clap_Natural_18_(19ms)": {"category": "CLAP", "home": "Clap_Natural"}
  },
  "rulebook_banks": {"crash": {"main": "Crash_Main", "light": "Crash_Light"}},
  "labels": {"Clap_Main": "Main", "Kick_Techno_Modern": "Techno Modern"},
  "one_shot_guard": {
    "tonal_banks": ["Perc_Cowbell_Main", "Perc_Glass", "Perc_High_Bell"],
    "body_kick_banks": ["Kick_Future_Bass", "Kick_World_Asian"],
    "clip_banks": ["Snare_BassHeavy"],
    "max_length_ms": {"Kick_World_Asian": 9000, "Perc_High_Bell": 8000}
  },
  "new_banks_without_weights": ["Kick_Pounder"]
})json";

// Rules laid over the styles by key, with a profile that repeats the style's name. Techno gains a
// snare part that its style lacks, though the clap there already excludes "snare", and its hat
// gets new patterns by part id. Afro 6/8 is listed among the live styles but has no entry under
// styles. Snare_Blooming stands twice in one list to try duplicates. The tom contour weights add
// up to 100, and the six velocities match the longest contour, HHMMLL. Gains come both as a pair,
// [30, 50], and as a single number, 45.
const char* const kWp2 = R"json({
  "schema": "kestomar.wp2.v1",
  "rules_version": 4,
  "source": {"bank rules.md": "0f3a"},
  "inactive_profiles_not_added": ["Future Bass"],
  "styles_with_live_rules": ["afro_6_8"],
  "global": {
    "rules_version": 4,
    "kick_exclusive": {"Kick_Hardstyle": "hardstyle"},
    "fractured": {"bank": "Kick_Fractured", "max_bpm_four_on_floor": 118},
    "shaker_patterns": {
      "fast": {"alternating_16": 40, "syncopated_16": 30, "eighths": 25, "short_fill": 5},
      "open": {"offbeat4": 45, "offbeat2": 20, "sparse_syncopated": 20, "spaced_3step": 10, "phrase_accent": 5},
      "open_afro_organic": {"offbeat4": 35, "offbeat2": 15, "sparse_syncopated": 20, "spaced_3step": 25, "phrase_accent": 5}
    },
    "shaker_open_min_gap_steps": 2,
    "shaker_open_max_per_bar": 6,
    "closed_heavy": {"bank": "Hat_Closed_Heavy", "max_per_bar": 4},
    "mid_sweet_max_per_2_bars": 3,
    "no_roll_snare_banks": ["Snare_Blooming", "Snare_Blooming"],
    "special_only_new_sound": ["Perc_Glass", "Perc_Cowbell_Main", "Perc_Mids_Sweet"],
    "clave": {"son_3_2": [[1, 7, 13], [5, 9]], "rumba_3_2": [[1, 7, 15], [5, 9]],
              "structural_son_pct": 80, "decorative_quote_pct": 25},
    "tom_contour": {"HHMMLL": 45, "HMLL": 30, "HHMLL": 15, "MHML": 10},
    "tom_contour_velocity": [82, 72, 87, 76, 94, 104]
  },
  "styles": {
    "classic_house": {
      "profile": "Classic / Chicago House",
      "template": "house",
      "forbidden": ["Kick_World_Asian", "Kick_Hardstyle"],
      "families": {"KICK": {"Kick_House_Classic": 80, "Kick_House_Deep": 20}},
      "slots": {"high": {"Perc_High_Main": 70, "Perc_Mids_Sweet": 30}, "low": {"Perc_Low_Main": 100}},
      "rim": {"Snare_Rimshot": 100},
      "part_special": {"tamb": {"role": "perc_high", "bank": "Perc_High_Tamb_Reverb", "pct": 6}},
      "ear_candy": {
        "mid_sweet": {"bank": "Perc_Mids_Sweet", "pct": 12, "gain": [10, 22]},
        "zither": {"bank": "Perc_Glass", "role": "perc_high", "pct": 3, "gain": [8, 14]},
        "cowbell_main": {"bank": "Perc_Cowbell_Main", "pct": 5.7, "gain": [14, 26]},
        "accordion": {"bank": "Perc_High_Bell", "role": "perc_high", "pct": 2, "gain": [9, 15]}
      },
      "ear_candy_max": 2,
      "ear_candy_slot": 1,
      "low_perc_african_pct": 0,
      "rimshot_perc_pct": 10,
      "rimshot_perc_banks": {"Snare_Rimshot": 100},
      "tamb_reverb_pct": 4,
      "heavy_snare_under_clap_pct": 3,
      "snare_layers": {},
      "shaker_mode": {"fast": 70, "open": 30},
      "shaker_open_patterns": "open_afro_organic",
      "ride_gain": 0.9,
      "clap_on_kick_pct": 0,
      "backbeat": {"presence": 98, "modes": {"clap": 65, "snare": 15},
                   "layer_if_clap": {"none": 70, "snare": 20, "snap": 10},
                   "snare_layer_gain": [30, 50], "snap_layer_gain": 45, "clap_layer_if_snare": 12},
      "notes": ["documentation only"]
    },
    "techno": {
      "profile": "Techno",
      "template": "techno",
      "forbidden": ["Kick_Hardstyle"],
      "add_parts": [
        {"id": "snare", "role": "snare", "presence": 0, "category": "SNARE",
         "families": {"Snare_Dance_Main": 60, "Snare_Dance_Tight": 40}, "gain": 50, "swing": false,
         "patterns": [{"name": "2-4", "w": 1, "bars": [[[5, 110], [13, 114]]]}]}
      ],
      "parts": {"kick": {"Kick_Techno_Classic": 40, "Kick_Techno_Modern": 60}},
      "part_patterns": {"hat": [
        {"name": "offbeat", "w": 3, "bars": [[[3, 90], [7, 90], [11, 90], [15, 90]]]},
        {"name": "pickup", "bars": [[[3, 90], [7, 90]], [[3, 90], [15, 100], [16, 80]]]}
      ]},
      "part_special": {},
      "ear_candy": {"glass": {"bank": "Perc_Glass", "pct": 10, "gain": [12, 23]}},
      "rimshot_perc_pct": 15,
      "rimshot_perc_banks": {"Snare_Rimshot": 100},
      "snare_layers": {"Snare_Blooming": 8},
      "shaker_mode": {"fast": 85, "open": 15},
      "ride_gain": 0.82,
      "backbeat": {"presence": 45, "modes": {"clap": 55, "snare": 45},
                   "snare_layer_gain": [20, 30], "clap_layer_if_snare": 8},
      "backbeat_parts": {"clap": "clap", "snare": "snare"},
      "backbeat_shared": {"clap": {"patterns": [{"name": "2-4", "w": 1, "bars": [[[5, 96], [13, 96]]]}],
                                   "outside": [1]}}
    }
  }
})json";

// The two styles take opposite sides: classic_house leaves out the crash banks and gain, while
// techno gives both and puts a text note among the bank weights 60 and 40. Afro 6/8 is missing, so
// a style without an entry is covered too.
const char* const kWp3 = R"json({
  "schema": "kestomar.wp3.v1",
  "rules_version": 5,
  "global": {"live_kit_fade_ms": 5},
  "styles": {
    "classic_house": {"profile": "Classic / Chicago House",
                      "crash": {"p4": 28, "p2": 18, "whitelist": true, "second": 35}, "hat_choke": "off"},
    "techno": {"profile": "Techno",
               "crash": {"p4": 24, "p2": 0, "whitelist": false, "second": 0,
                         "banks": {"Crash_Main": 60, "Crash_Light": 40, "note": "by ear"}, "gain": 35},
               "hat_choke": "live_kit"}
  }
})json";

// The curve presets are points from [0, 0] to [1, 1] with a flat start, and they differ in how
// early they reach 1: at 0.38, 0.55 and 0.72. In the reverse_clap lists the four numbers after the
// first add up to 100 in both styles (75, 10, 10, 5 and 70, 15, 10, 5); techno has a sixth, 99, to
// try a list that is too long. Techno has no fr_hats, so the missing field is covered as well.
const char* const kWp5 = R"json({
  "schema": "kestomar.wp5.v1",
  "rules_version": 6,
  "global": {
    "curve_presets": {
      "tight": [[0, 0], [0.06, 0], [0.22, 0.72], [0.38, 1], [1, 1]],
      "smooth": [[0, 0], [0.08, 0], [0.28, 0.45], [0.55, 1], [1, 1]],
      "pump": [[0, 0], [0.12, 0], [0.4, 0.32], [0.72, 1], [1, 1]]
    },
    "phase_range": [-0.25, 0.25],
    "reverse_clap_gain_pct": [30, 45],
    "reverse_clap_gain_cap_pct": 50.0,
    "fr_masks": {"continuous": 40, "phrase_gaps": 35, "staggered_gaps": 20, "sparse": 5},
    "fr_same_file_pct": 85
  },
  "styles": {
    "classic_house": {"profile": "Classic / Chicago House",
                      "sidechain": {"mode": "beat", "release": [0.25, 0.6],
                                    "roles": {"closed_hat": [72, 35, 65], "open_hat": [8, 10, 25],
                                              "non_backbeat_snare": [13, 15, 25]}},
                      "reverse_clap": [0, 75, 10, 10, 5], "fr_hats": 10},
    "techno": {"profile": "Techno",
               "sidechain": {"mode": "kick", "release": [0.2, 0.5], "roles": {"perc_low": [60, 35, 65]}},
               "reverse_clap": [12, 70, 15, 10, 5, 99]}
  }
})json";

// The swing of classic_house repeats the numbers in its style, 55 with 53 to 60, so the two
// sources agree. Techno has a note and no swing here, though its style does set one.
const char* const kWp6 = R"json({
  "schema": "kestomar.wp6.v1",
  "rules_version": 7,
  "global": {"swing_distribution": "triangular_center", "swing_lock_default": false,
             "tempo_new_variation": "kept", "orlo_new_pct": 25, "orlo_legacy_pct": 0, "orlo_smoothing_ms": 20},
  "styles": {
    "classic_house": {"profile": "Classic / Chicago House", "swing": [55, 53, 60]},
    "techno": {"profile": "Techno", "note": "straight"}
  }
})json";

// The swing override for classic_house, 17 with 51 and 55, differs in each number from the wp6
// fixture, so a test can tell which section was used. The accent groups are those of the three
// styles: House, Techno and Africa. The default length equals the minimum, 0.1667, and so sits on
// the edge of its range. Of the inactive profiles, Future Bass is also named in the wp2 fixture,
// and Mambo has no more than its flag and template. The rules_version values rise by one from wp2
// at 4 to 8 here.
const char* const kP27 = R"json({
  "schema": "kestomar.p27.v1",
  "rules_version": 8,
  "source": {"rolls.md": "9c1d"},
  "snare_roll": {
    "edm_groups": ["House", "Techno", "Trance", "Hard Dance"],
    "edm_banks": {"Snare_Dance_Tight": 60, "Snare_Dance_Main": 30, "Snare_Rimshot": 10},
    "trap_styles": ["trap", "drill"],
    "trap_banks": {"Snare_Trap_Short": 100},
    "dense_only": {"afro_6_8": 30},
    "own_banks": {"techno": {"Snare_BassHeavy": 70, "Snare_Dance_Tight": 10}},
    "max_active_ms": 250,
    "tail_hits": 4
  },
  "crash_cap": {"status": "approved", "styles": {"techno": 16}},
  "accent_velocity": {"status": "approved", "groups": {"House": [104, 114], "Techno": [106, 118], "Africa": [98, 112]}},
  "crash_velocity": {"swell": [112, 123], "drop": [115, 125], "soft_groups": ["Hip-hop & Trap", "Downtempo & Jazz"]},
  "sidechain": {"shape": "smooth_v2", "length_min_beats": 0.1667, "length_max_beats": 0.7,
                "length_default_beats": 0.1667, "floor_at_key": 0.05, "pre_dip_ms": 2.5, "fall_ms": 3.0,
                "external_midi_smooth_ms": 2.0},
  "fr_hats": {"level": 0.8, "amount": [50, 100], "independent_hat_pct": 50, "timing_straight": 0.5,
              "timing_reference": 0.8, "layer_db": -3.0},
  "kit_character": {"classic_house": [0, 0]},
  "swing_override": {"classic_house": [17, 51, 55]},
  "orlo": {"new_pct": 25, "new_on": true, "legacy_on": false, "algo": 2},
  "inactive_profiles": {
    "Future Bass": {"active": false, "midi_rules": "not implemented", "template": "bass", "bank_rules": {}, "processing": {}},
    "Mambo": {"active": false, "template": "world"}
  }
})json";

}  // namespace

// These parse anew on each call, so a test may change what it gets without touching another's
// document.
Json profileStyleFixture() { return parse(kProfileStyle); }
Json patternsStyleFixture() { return parse(kPatternsStyle); }
Json gridStyleFixture() { return parse(kGridStyle); }
Json library3Fixture() { return parse(kLibrary3); }
Json wp2Fixture() { return parse(kWp2); }
Json wp3Fixture() { return parse(kWp3); }
Json wp5Fixture() { return parse(kWp5); }
Json wp6Fixture() { return parse(kWp6); }
Json p27Fixture() { return parse(kP27); }

Json baseRulebookFixture() {
    Json root = parse(kBaseSections);
    // The base text has no "styles", and this first assignment creates the object. The keys
    // matter: wp2 to wp6 and p27 refer to the styles by them, and two of the three styles carry no
    // id of their own.
    root["styles"]["classic_house"] = profileStyleFixture();
    root["styles"]["techno"] = patternsStyleFixture();
    root["styles"]["afro_6_8"] = gridStyleFixture();
    return root;
}

// Adds the later sections to the base under top-level keys, so a test of a rulebook without them
// can take baseRulebookFixture.
Json fullRulebookFixture() {
    Json root = baseRulebookFixture();
    root["library3"] = library3Fixture();
    root["wp2"] = wp2Fixture();
    root["wp3"] = wp3Fixture();
    root["wp5"] = wp5Fixture();
    root["wp6"] = wp6Fixture();
    root["p27"] = p27Fixture();
    return root;
}

// The document is written out as text because parseRulebook takes text; a test therefore covers
// the parsing too.
km::Rules readRulebook(const Json& doc, std::string* error) { return km::parseRulebook(doc.dump(), error); }

// Works on its own copy and returns it. The value is JSON text: "/wp2/rules_version" with 9 stores
// a number, while a string must bring its own quotes.
Json mutated(Json doc, const std::string& pointer, const std::string& value) {
    const Json::json_pointer at(pointer);
    if (value == kErase) {
        // Erasing goes through the parent, which has to exist, since at() throws for a missing
        // path.
        Json& parent = doc.at(at.parent_pointer());
        if (parent.is_array()) {
            // An array is erased by index, so the last part of the pointer becomes a number.
            // Erasing "/styles/techno/parts/0" removes the kick and moves the clap to index 0,
            // which matters to an edit that follows.
            parent.erase(static_cast<std::size_t>(std::stoul(at.back())));
        } else {
            // A key that is not there is passed over without an error.
            parent.erase(at.back());
        }
    } else {
        // Object members missing on the way are created, so an edit can add a field as well as
        // replace one.
        doc[at] = Json::parse(value);
    }
    return doc;
}

const km::Rules& fixtureBase() {
    // Read on the first call and kept until the program ends; the language makes this first call
    // wait-and-share between threads.
    static const km::Rules base = readRulebook(fullRulebookFixture());
    return base;
}

// The rules for the library3 section hang on the base rules, so this reference lasts as long as
// fixtureBase does.
const km::Rules& fixtureVariant() { return *fixtureBase().library3; }

const km::Rules& fixtureVariantWith(const FixtureEdits& edits) {
    static std::mutex guard;
    // Keyed by the edits, so tests asking for the same change share one reading. A std::map leaves
    // its elements in place as others are added, which keeps references returned earlier valid.
    static std::map<FixtureEdits, km::Rules> read;
    // Held through the parsing as well, so two threads with the same edits do not both read the
    // document.
    const std::lock_guard<std::mutex> lock(guard);
    auto found = read.find(edits);
    if (found == read.end()) {
        Json doc = fullRulebookFixture();
        // The edits build on one another: a later pointer is looked up in the document as the
        // earlier ones left it.
        for (const auto& [pointer, value] : edits) doc = mutated(doc, pointer, value);
        found = read.emplace(edits, readRulebook(doc)).first;
    }
    // Needs edits after which the rulebook still yields its library3 rules.
    return *found->second.library3;
}

}  // namespace kmtest
