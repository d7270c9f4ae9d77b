// Every refusal of the part, fill, library-3 and rule-pack readers, each made by one edit of the
// fixture rulebook: the read gives default rules and "rules.json: " + the message.
#include <gtest/gtest.h>

#include "rules/rulebook.h"
#include "support/fixture_rulebooks.h"

namespace km {
namespace {

using kmtest::kErase;

// One row of a table: the edit to make and the message it must give. The fields are plain
// pointers, so a row owns nothing and must point at text that outlives the tests, such as a string
// literal.
struct Refusal {
    // Path from the root of the rulebook. A number in it is a zero-based index into an array, so
    // "/styles/techno/parts/1/patterns/1/bars" is the bars of the second pattern of the second
    // part.
    const char* pointer;
    // Because this is parsed as JSON, a string needs its own inner quotes: "5" is a number,
    // "\"Beat\"" is a string.
    const char* value;  // JSON text, or kErase
    // Written without the "rules.json: " prefix, which expectRefusals adds. The comparison is
    // exact, so a trailing space counts: when a profile is erased, the message ends in "profile "
    // followed by an empty name.
    const char* message;
};

// Steps in the JSON count from 1, so 17 is the first one past techno's 16 steps. Limits are tested
// with fractions because the check has to see the number as written: 100.5 cut to the integer 100
// would pass. Names are case-sensitive, so Snare_Roll is refused although snare_roll is a known
// fill type. In the added_part_levels row with two entries, the valid rim does not save the map
// from the bad tom.
const Refusal kPartsAndFills[] = {
    {"/styles/techno/parts/0/patterns", "[]", "techno/kick: no patterns"},
    {"/styles/techno/parts/0/patterns/0/bars/0/0", "[17, 100]", "techno/kick: step outside the bar"},
    {"/styles/afro_6_8/parts/0/patterns/0/bars/0/0", "[25]", "afro_6_8/kick: step outside the bar"},
    {"/styles/techno/parts/1/patterns/1/bars", "[[], [], []]", "techno/clap: a pattern has 1 or 2 bars"},
    {"/styles/techno/parts/1/patterns/1/bars", "[]", "techno/clap: a pattern has 1 or 2 bars"},
    {"/styles/techno/fill_weights/Snare_Roll", "5", "techno: unknown fill type Snare_Roll"},
    {"/styles/classic_house/fill_weights_legacy/roll", "5", "classic_house: unknown fill type roll"},
    {"/styles/techno/fill_weights/stutter", "1000.5", "techno: fill weight out of range"},
    {"/styles/techno/fill_weights/stutter", "-1", "techno: fill weight out of range"},
    {"/styles/techno/fill_p2bar", "1.5", "techno: fill_p2bar outside 0..1"},
    {"/styles/classic_house/fill_intensity/wild", "5", "classic_house: unknown fill intensity wild"},
    {"/styles/classic_house/fill_intensity/strong", "100.5", "classic_house: fill intensity out of range"},
    {"/styles/classic_house/ghost_density_pct", "61", "classic_house: ghost_density_pct outside 0..60"},
    {"/styles/techno/accent_curve_pct/15", kErase, "techno: accent_curve_pct needs one value per step"},
    {"/styles/techno/accent_curve_pct", "[10, 20]", "techno: accent_curve_pct needs one value per step"},
    {"/styles/techno/accent_curve_pct/3", "39.9", "techno: accent value outside 40..130"},
    {"/styles/techno/added_part_levels", "{\"rim\": 30, \"tom\": 200.5}", "techno: added part level outside 0..200"},
    {"/styles/techno/added_part_levels", "{\"rim\": -1}", "techno: added part level outside 0..200"},
};

// A length must be above 0 and at most 12000; BoundsThatPass in the rule pack tests reads exactly
// 12000. An unknown bank in max_length_ms gives the same "bad length" text, even with a fitting
// number such as 100. The clip_banks row puts a single string in place of the whole value, and
// that name is still looked up. The last two rows edit the ordinary style section, yet it is the
// library-3 check that refuses them.
const Refusal kLibrary3[] = {
    {"/library3/one_shot_guard/tonal_banks/1", "\"Perc_Nope\"", "library3 guard: unknown bank Perc_Nope"},
    {"/library3/one_shot_guard/clip_banks", "\"Snare_Gone\"", "library3 guard: unknown bank Snare_Gone"},
    {"/library3/one_shot_guard/max_length_ms/Perc_High_Bell", "12000.5", "library3 guard: bad length for Perc_High_Bell"},
    {"/library3/one_shot_guard/max_length_ms/Perc_High_Bell", "0", "library3 guard: bad length for Perc_High_Bell"},
    {"/library3/one_shot_guard/max_length_ms/Perc_Nope", "100", "library3 guard: bad length for Perc_Nope"},
    {"/styles/techno/parts/0/families/Kick_Gone", "5", "library3: techno names Kick_Gone"},
    {"/styles/classic_house/sample_family_weights_pct_if_role_selected/KICK/Kick_Gone", "5",
     "library3: classic_house names Kick_Gone"},
};

// A style entry needs the entry of the same style in the pack before it, so erasing techno from
// wp2, wp3 or wp5 is reported by the next pack. Which message wins also fixes the order of the
// checks: a techno p2 of 120 is reported as out of range, while 0.5 gets as far as the whitelist.
// For classic_house, p2 may not exceed p4, which is 28 in the fixture, so 30 fails. Clap_Main is a
// bank the styles do use, but not a crash bank.
const Refusal kWp3Wp5Wp6[] = {
    {"/wp3/styles/nope", "{}", "wp3: unknown style nope"},
    {"/wp2/styles/techno", kErase, "wp3: techno has no WP2 data"},
    {"/wp3/styles/techno/profile", "\"techno\"", "wp3: techno is not the profile techno"},
    {"/wp3/styles/techno/crash/p4", "100.5", "wp3: techno crash p4 out of range"},
    {"/wp3/styles/techno/crash/second", "-1", "wp3: techno crash second out of range"},
    {"/wp3/styles/techno/crash/p2", "120", "wp3: techno crash p2 out of range"},
    {"/wp3/styles/techno/crash/p2", "0.5", "wp3: techno 2-bar crash outside the whitelist"},
    {"/wp3/styles/classic_house/crash/p2", "30", "wp3: classic_house 2-bar crash chance above the 4-bar one"},
    {"/wp3/styles/techno/crash/banks/Clap_Main", "5", "wp3: techno names Clap_Main as a crash bank"},
    {"/wp3/styles/techno/hat_choke", "\"Live_Kit\"", "wp3: techno hat_choke Live_Kit"},
    {"/wp5/styles/nope", "{}", "wp5: unknown style nope"},
    {"/wp3/styles/techno", kErase, "wp5: techno has no WP3 data"},
    {"/wp5/styles/techno/profile", "\"Techno \"", "wp5: techno is not the profile Techno "},
    {"/wp5/global/curve_presets/smooth/2/1", "0.451", "wp5: curve smooth is not the engine's"},
    {"/wp5/global/curve_presets/tight/1/0", "0.061", "wp5: curve tight is not the engine's"},
    {"/wp5/global/curve_presets/pump/4", kErase, "wp5: curve pump is not the engine's"},
    {"/wp5/global/curve_presets/pump/5", "[1, 1]", "wp5: curve pump is not the engine's"},
    {"/wp5/global/reverse_clap_gain_pct", "[30, 60]", "wp5: reverse clap gain out of range"},
    {"/wp5/global/reverse_clap_gain_cap_pct", "50.001", "wp5: reverse clap gain out of range"},
    {"/wp5/styles/techno/sidechain/mode", "\"Beat\"", "wp5: techno sidechain mode Beat"},
    {"/wp5/styles/techno/sidechain/release", "[0.09, 0.5]", "wp5: techno release out of range"},
    {"/wp5/styles/techno/sidechain/release", "[0.6, 0.5]", "wp5: techno release out of range"},
    {"/wp5/styles/techno/sidechain/roles/perc_low", "[50, 40, 30]", "wp5: techno role perc_low out of range"},
    {"/wp5/styles/techno/fr_hats", "101", "wp5: techno chance out of range"},
    {"/wp5/styles/techno/reverse_clap/0", "-1", "wp5: techno chance out of range"},
    {"/wp6/styles/nope", "{}", "wp6: unknown style nope"},
    {"/wp5/styles/techno", kErase, "wp6: techno has no WP5 data"},
    {"/wp6/styles/techno/profile", kErase, "wp6: techno is not the profile "},
    {"/wp6/global/swing_distribution", "\"triangular\"", "wp6: swing distribution"},
    {"/wp6/styles/classic_house/swing", "[10, 49, 60]", "wp6: classic_house swing out of range"},
    {"/wp6/styles/classic_house/swing", "[10, 55, 76]", "wp6: classic_house swing out of range"},
};

// The rimshot_perc_banks row lists Zed_Gone first and still expects Alpha_Gone, so names are
// checked in sorted order, not in the order of the text. The families row also holds an unknown
// bank, but the message about the patterns genre must come first. Patterns that wp2 adds or
// replaces go through the same checks as those of the styles, which is why their messages start
// with "techno/hat" or "techno/snare" and not with "wp2". In "outside", 0 is a valid rhythm number
// and 2 is not, so the numbers count from zero.
const Refusal kWp2[] = {
    {"/wp2/global/kick_exclusive/Kick_Nope", "\"x\"", "wp2: kick_exclusive names unknown bank Kick_Nope"},
    {"/wp2/global/fractured/bank", "\"Kick_Gone\"", "wp2: fractured names unknown bank Kick_Gone"},
    {"/wp2/global/closed_heavy/bank", "\"Hat_Gone\"", "wp2: closed_heavy names unknown bank Hat_Gone"},
    {"/wp2/global/no_roll_snare_banks/0", "\"Snare_Gone\"", "wp2: no_roll names unknown bank Snare_Gone"},
    {"/wp2/global/special_only_new_sound/2", "\"Perc_Gone\"", "wp2: special names unknown bank Perc_Gone"},
    {"/wp2/global/clave/son_3_2", "[[1, 7, 13]]", "wp2: a clave has two bars"},
    {"/wp2/global/clave/rumba_3_2", "[[1], [5], [9]]", "wp2: a clave has two bars"},
    {"/wp2/styles/nope", "{}", "wp2: unknown style nope"},
    {"/wp2/styles/techno/profile", "\"techno\"", "wp2: techno is not the profile techno"},
    {"/wp2/styles/techno/profile", kErase, "wp2: techno is not the profile "},
    {"/wp2/styles/techno/forbidden/0", "\"Kick_Gone\"", "wp2: techno names unknown bank Kick_Gone"},
    {"/wp2/styles/techno/families", R"({"KICK": {"Kick_Gone": 1}})", "wp2: techno families for a patterns genre"},
    {"/wp2/styles/classic_house/families/KICK/Kick_Gone", "5", "wp2: classic_house/KICK names unknown bank Kick_Gone"},
    {"/wp2/styles/classic_house/slots/high/Perc_High_Main", "-0.5", "wp2: classic_house/high weight out of range"},
    {"/wp2/styles/classic_house/rim/Snare_Rimshot", "100.001", "wp2: classic_house/rim weight out of range"},
    {"/wp2/styles/techno/parts/kick/Kick_Gone", "1", "wp2: techno/kick names unknown bank Kick_Gone"},
    {"/wp2/styles/techno/snare_layers/Snare_Blooming", "101", "wp2: techno/snare_layers weight out of range"},
    {"/wp2/styles/techno/rimshot_perc_banks", R"({"Zed_Gone": 1, "Alpha_Gone": 1})",
     "wp2: techno/rimshot_perc names unknown bank Alpha_Gone"},
    {"/wp2/styles/techno/add_parts/0/id", "\"kick\"", "wp2: techno adds part kick twice"},
    {"/wp2/styles/techno/add_parts/0/patterns/0/bars/0/0", "[17]", "techno/snare: step outside the bar"},
    {"/wp2/styles/techno/parts/ride", "{}", "wp2: techno has no part ride"},
    {"/wp2/styles/techno/part_patterns/ride", "[]", "wp2: techno has no part ride"},
    {"/wp2/styles/techno/part_patterns/hat", "[]", "techno/hat: no patterns"},
    {"/wp2/styles/techno/part_patterns/hat/0/bars/0/0", "[0, 90]", "techno/hat: step outside the bar"},
    {"/wp2/styles/classic_house/part_special/tamb/bank", "\"Perc_Gone\"", "wp2: classic_house names unknown bank Perc_Gone"},
    {"/wp2/styles/classic_house/ear_candy/glass", R"({"bank": "Perc_Gone", "pct": 1, "gain": [1, 2]})",
     "wp2: classic_house names unknown bank Perc_Gone"},
    {"/wp2/styles/techno/shaker_open_patterns", "\"closed\"", "wp2: techno unknown shaker patterns"},
    {"/wp2/styles/techno/backbeat_parts/rim", "\"rim\"", "wp2: techno backbeat part rim"},
    {"/wp2/styles/techno/backbeat_shared/ride", R"({"patterns": [], "outside": []})", "wp2: techno shares no part ride"},
    {"/wp2/styles/techno/backbeat_shared/clap/outside", "[0, 2]", "wp2: techno/clap rhythm 2"},
    {"/wp2/styles/techno/backbeat_shared/clap/outside", "[-1]", "wp2: techno/clap rhythm -1"},
    {"/wp2/styles/techno/backbeat_shared/clap/patterns", "[]", "wp2: techno/clap without a 2-and-4"},
};

// The sidechain has two stages of checks. A length_min_beats of 0.04 or 0.168 is out of range;
// 0.16 is in range but too far from the 0.1667 in the fixture, so it differs from the code, while
// 0.166 still passes in BoundsThatPass. Accent ranges must lie in 1..127 with the lower end first.
// "Unknown style" can also mean a real style that the packs do not cover: afro_6_8 is refused for
// a crash cap or a swing override, though dense_only accepts it.
const Refusal kP27[] = {
    {"/p27/snare_roll/edm_banks/Snare_Dance_Main", "100.5", "p27: weight Snare_Dance_Main"},
    {"/p27/snare_roll/own_banks/techno/Snare_BassHeavy", "-1", "p27: weight Snare_BassHeavy"},
    {"/p27/snare_roll/tail_hits", "16.5", "p27: snare roll lengths"},
    {"/p27/snare_roll/tail_hits", "0.5", "p27: snare roll lengths"},
    {"/p27/snare_roll/max_active_ms", "250.5", "p27: snare roll lengths"},
    {"/p27/snare_roll/dense_only/afro_6_8", "101", "p27: dense roll % of afro_6_8"},
    {"/p27/sidechain/shape", "\"smooth\"", "p27: sidechain shape"},
    {"/p27/sidechain/shape", kErase, "p27: sidechain shape"},
    {"/p27/sidechain/length_min_beats", "0.04", "p27: sidechain out of range"},
    {"/p27/sidechain/length_min_beats", "0.168", "p27: sidechain out of range"},
    {"/p27/sidechain/floor_at_key", "0.5", "p27: sidechain out of range"},
    {"/p27/sidechain/length_max_beats", "0.7000005", "p27: sidechain out of range"},
    {"/p27/sidechain/fall_ms", "0", "p27: sidechain out of range"},
    {"/p27/sidechain/length_min_beats", "0.16", "p27: sidechain shape differs from the code (Wp5)"},
    {"/p27/sidechain/pre_dip_ms", "2.6", "p27: sidechain shape differs from the code (Wp5)"},
    {"/p27/fr_hats/timing_reference", "0.5", "p27: fr_hats out of range"},
    {"/p27/fr_hats/layer_db", "0.5", "p27: fr_hats out of range"},
    {"/p27/fr_hats/amount", "[60, 50]", "p27: fr_hats out of range"},
    {"/p27/accent_velocity/groups/Techno", "[0, 10]", "p27: accent velocity Techno"},
    {"/p27/accent_velocity/groups/Techno", "[110, 105]", "p27: accent velocity Techno"},
    {"/p27/accent_velocity/groups/Techno", "[100, 128]", "p27: accent velocity Techno"},
    {"/p27/crash_velocity/drop", "[0, 125]", "p27: crash velocity"},
    {"/p27/crash_velocity/swell", "[120, 110]", "p27: crash velocity"},
    {"/p27/kit_character/classic_house", "[101, 0]", "p27: kit character of classic_house"},
    {"/p27/accent_velocity/groups/House", kErase, "p27: no accent range for House"},
    {"/p27/kit_character/classic_house", kErase, "p27: no kit character for classic_house (it has Forward / Reverse Hats)"},
    {"/p27/kit_character/nope", "[0, 0]", "p27: kit character of an unknown style nope"},
    {"/p27/snare_roll/own_banks/nope", "{}", "p27: snare roll banks of an unknown style nope"},
    {"/p27/snare_roll/dense_only/nope", "5", "p27: dense roll of an unknown style nope"},
    {"/p27/crash_cap/styles/afro_6_8", "0", "p27: crash cap of an unknown style afro_6_8"},
    {"/p27/crash_cap/styles/nope", "0", "p27: crash cap of an unknown style nope"},
    {"/p27/crash_cap/styles/techno", "25", "p27: crash cap of techno raises its chance"},
    {"/p27/crash_cap/styles/techno", "-1", "p27: crash cap of techno raises its chance"},
    {"/p27/swing_override/afro_6_8", "[0, 51, 51]", "p27: swing of an unknown style afro_6_8"},
    {"/p27/swing_override/classic_house", "[17, 50, 55]", "p27: swing of classic_house"},
    {"/p27/swing_override/classic_house", "[17, 60, 55]", "p27: swing of classic_house"},
    {"/p27/swing_override/classic_house", "[17, 51, 76]", "p27: swing of classic_house"},
    {"/p27/inactive_profiles/Mambo/active", "true", "p27: Mambo is active without MIDI rules"},
};

// Walks the rows from begin up to, but not including, end. The checks are EXPECT and not ASSERT,
// so one wrong row does not hide the results of the rows after it.
void expectRefusals(const Refusal* begin, const Refusal* end) {
    for (const Refusal* r = begin; r != end; ++r) {
        // The text put in beforehand must be gone after the read: a reader that appended to the
        // string, or left it alone, would fail the comparison below.
        std::string error = "previous text";
        // The fixture is built again for each row, so edits cannot add up and a row's result does
        // not depend on its place in the table.
        const Rules rules = kmtest::readRulebook(kmtest::mutated(kmtest::fullRulebookFixture(), r->pointer, r->value), &error);
        // All rows fail at this same source line, so the pointer and value are printed to tell
        // which row it was.
        EXPECT_EQ(error, std::string("rules.json: ") + r->message) << r->pointer << " = " << r->value;
        // A refusal in a late pack must also drop the styles that had been read before it; a
        // half-filled rulebook must not get out.
        EXPECT_TRUE(rules.styles.empty()) << r->pointer;
        EXPECT_EQ(rules.library3, nullptr) << r->pointer;
    }
}

// Takes the row count from the array type, so a row added to a table is run without any count to
// update. It works on real arrays only, as a pointer has no N to deduce.
template <std::size_t N>
void expectRefusals(const Refusal (&table)[N]) {
    // Two arguments select the pointer overload above, so this is not a recursive call.
    expectRefusals(table, table + N);
}

// One test per table, so a failure names the reader concerned. A new table is not run until it
// gets a line like these.
TEST(RefusalMessages, PartsPatternsAndFillSettings) { expectRefusals(kPartsAndFills); }
TEST(RefusalMessages, Library3) { expectRefusals(kLibrary3); }
TEST(RefusalMessages, RulePacksWp3Wp5Wp6) { expectRefusals(kWp3Wp5Wp6); }
TEST(RefusalMessages, RulePackWp2) { expectRefusals(kWp2); }
TEST(RefusalMessages, RulePackP27) { expectRefusals(kP27); }

// The counterpart of the tables: if the plain fixture were refused, their rows could fail to read
// for a reason other than their own edit.
TEST(RefusalMessages, TheUnchangedFixtureReads) {
    std::string error;
    const Rules rules = kmtest::readRulebook(kmtest::fullRulebookFixture(), &error);
    EXPECT_EQ(error, "");
    // ASSERT stops the test here, because the next line dereferences the pointer.
    ASSERT_NE(rules.library3, nullptr);
    // p27 is the last pack in the chain, so when it is loaded the packs before it were read too.
    EXPECT_TRUE(rules.library3->p27.loaded);
}

}  // namespace
}  // namespace km
