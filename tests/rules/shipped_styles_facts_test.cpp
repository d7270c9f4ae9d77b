// What the shipped rulebook states about its styles: the 101 genres in text order with their
// names, families, engines and grids, the two telling rows, the parts of "techno", the counts of
// parts and patterns, and the fill settings.
#include <gtest/gtest.h>

#include "support/shipped_rules.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "generator/style_tempo.h"
#include "rules/rulebook.h"

namespace km {
namespace {

// Pins the content of the shipped base rulebook, so that an edit to its data shows up as a failing
// number or name. A hand-written table of Genre rows is compared with the styles index by index,
// and other tests then go through the whole style map to count families, parts, patterns, keys and
// fill settings. Three styles are examined closely: one on the profile engine and two on patterns.
// The tests share no mutable state and can run in any order; they get their data through the
// kmtest helpers. A deliberate change to the rulebook usually needs several of these figures
// changed together.
struct Genre {
    const char* id;
    const char* name;
    const char* family;
    bool profile;
    int steps;
    int beat;
};

// Every style in text order. P: the house profile engine, T: patterns.
constexpr bool P = true;
constexpr bool T = false;
// Built once on the first call and returned by reference. Row order is part of what is tested: a
// style inserted into the rulebook needs its row at the same index. The last two numbers are steps
// per bar and steps per beat, so their quotient is the beats in a bar: 16 / 4 gives 4, 18 / 2
// gives 9 for "turkish_9_8", and 9 / 3 gives 3 for "jazz_waltz".
const std::vector<Genre>& genres() {
    static const std::vector<Genre> list = {
        {"classic_house", "Classic / Chicago House", "House", P, 16, 4},
        {"deep_house", "Deep House", "House", P, 16, 4},
        {"slap_house", "Slap House", "House", P, 16, 4},
        {"afro_house", "Afro House", "House", T, 16, 4},
        {"tech_house", "Tech House", "House", P, 16, 4},
        {"tropical_house", "Tropical House", "House", P, 16, 4},
        {"g_house_slow_car", "G-House / Slow Car House", "House", P, 16, 4},
        {"garage_house_4x4_ukg", "Garage House / 4x4 UKG", "House", P, 16, 4},
        {"electro_house", "Electro House", "House", P, 16, 4},
        {"progressive_house", "Progressive House", "House", P, 16, 4},
        {"bass_house", "Bass House", "House", P, 16, 4},
        {"house_lofi", "Lo-fi House", "House", T, 16, 4},
        {"house_speed_garage", "Speed Garage", "House", T, 16, 4},
        {"house_bigroom", "Big Room", "House", T, 16, 4},
        {"techno", "Techno", "Techno", T, 16, 4},
        {"techno_hard", "Hard Techno", "Techno", T, 16, 4},
        {"techno_minimal", "Minimal", "Techno", T, 16, 4},
        {"techno_melodic", "Melodic Techno", "Techno", T, 16, 4},
        {"techno_dub", "Dub Techno", "Techno", T, 16, 4},
        {"techno_acid", "Acid Techno", "Techno", T, 16, 4},
        {"techno_industrial", "Industrial Techno", "Techno", T, 16, 4},
        {"hypertechno", "Hypertechno", "Techno", T, 16, 4},
        {"future_rave", "Future Rave", "Techno", T, 16, 4},
        {"trance", "Trance", "Trance", T, 16, 4},
        {"psytrance", "Psytrance", "Trance", T, 16, 4},
        {"modern_trance", "Modern Trance", "Trance", T, 16, 4},
        {"trance_2000s", "2000s Trance", "Trance", T, 16, 4},
        {"hard_trance", "Hard Trance", "Trance", T, 16, 4},
        {"hardstyle", "Hardstyle", "Hard Dance", T, 16, 4},
        {"hardcore", "Hardcore / Gabber", "Hard Dance", T, 16, 4},
        {"dnb", "Drum & Bass", "Breaks & Bass", T, 16, 4},
        {"breakbeat", "Breakbeat", "Breaks & Bass", T, 16, 4},
        {"ukg_2step", "UK Garage 2-Step", "Breaks & Bass", T, 16, 4},
        {"dubstep", "Dubstep", "Breaks & Bass", T, 16, 4},
        {"electro", "Electro", "Breaks & Bass", T, 16, 4},
        {"jersey_club", "Jersey Club", "Breaks & Bass", T, 16, 4},
        {"footwork", "Footwork", "Breaks & Bass", T, 16, 4},
        {"jungle", "Jungle", "Breaks & Bass", T, 16, 4},
        {"dnb_liquid", "Liquid Drum & Bass", "Breaks & Bass", T, 16, 4},
        {"halftime", "Halftime", "Breaks & Bass", T, 16, 4},
        {"grime", "Grime", "Breaks & Bass", T, 16, 4},
        {"hiphop_boombap", "Boom Bap", "Hip-hop & Trap", T, 16, 4},
        {"hiphop_lofi", "Lo-fi Hip-hop", "Hip-hop & Trap", T, 16, 4},
        {"trap", "Trap", "Hip-hop & Trap", T, 16, 4},
        {"drill", "Drill", "Hip-hop & Trap", T, 16, 4},
        {"hiphop_gfunk", "West Coast / G-Funk", "Hip-hop & Trap", T, 16, 4},
        {"phonk", "Phonk", "Hip-hop & Trap", T, 16, 4},
        {"rnb", "R&B", "Hip-hop & Trap", T, 16, 4},
        {"newjack", "New Jack Swing", "Hip-hop & Trap", T, 16, 4},
        {"reggaeton", "Reggaeton", "Latin & Caribbean", T, 16, 4},
        {"dancehall", "Dancehall", "Latin & Caribbean", T, 16, 4},
        {"baile_funk", "Baile Funk", "Latin & Caribbean", T, 16, 4},
        {"bossa", "Bossa Nova", "Latin & Caribbean", T, 16, 4},
        {"cumbia", "Cumbia", "Latin & Caribbean", T, 16, 4},
        {"salsa", "Salsa", "Latin & Caribbean", T, 16, 4},
        {"samba", "Samba", "Latin & Caribbean", T, 16, 4},
        {"merengue", "Merengue", "Latin & Caribbean", T, 16, 4},
        {"bachata", "Bachata", "Latin & Caribbean", T, 16, 4},
        {"moombahton", "Moombahton", "Latin & Caribbean", T, 16, 4},
        {"dembow", "Dembow (Dominican)", "Latin & Caribbean", T, 16, 4},
        {"guaracha", "Guaracha / Aleteo", "Latin & Caribbean", T, 16, 4},
        {"soca", "Soca", "Latin & Caribbean", T, 16, 4},
        {"reggae_onedrop", "Reggae One Drop", "Latin & Caribbean", T, 16, 4},
        {"ska", "Ska", "Latin & Caribbean", T, 16, 4},
        {"afrobeats", "Afrobeats", "Africa", T, 16, 4},
        {"amapiano", "Amapiano", "Africa", T, 16, 4},
        {"afro_6_8", "Afro 6/8", "Africa", T, 24, 6},
        {"gqom", "Gqom", "Africa", T, 16, 4},
        {"kuduro", "Kuduro", "Africa", T, 16, 4},
        {"highlife", "Highlife", "Africa", T, 16, 4},
        {"arabic_maqsum", "Maqsum", "Arabic & Turkish", T, 16, 4},
        {"arabic_baladi", "Baladi", "Arabic & Turkish", T, 16, 4},
        {"arabic_saidi", "Saidi", "Arabic & Turkish", T, 16, 4},
        {"arabic_malfuf", "Malfuf", "Arabic & Turkish", T, 16, 4},
        {"turkish_9_8", "Karsilama 9/8", "Arabic & Turkish", T, 18, 2},
        {"arabic_wahda", "Wahda", "Arabic & Turkish", T, 16, 4},
        {"arabic_ayoub", "Ayoub", "Arabic & Turkish", T, 16, 4},
        {"arabic_khaleeji", "Khaleeji", "Arabic & Turkish", T, 16, 4},
        {"arabic_dabke", "Dabke", "Arabic & Turkish", T, 16, 4},
        {"arabic_chiftetelli", "Chiftetelli 8/4", "Arabic & Turkish", T, 16, 2},
        {"arabic_samai", "Samai 10/8", "Arabic & Turkish", T, 20, 2},
        {"bhangra", "Bhangra", "South Asia", T, 16, 4},
        {"disco", "Disco / Nu-Disco", "Disco & Funk", T, 16, 4},
        {"funk", "Funk", "Disco & Funk", T, 16, 4},
        {"italo", "Italo Disco", "Disco & Funk", T, 16, 4},
        {"boogie", "Boogie", "Disco & Funk", T, 16, 4},
        {"pop_dance", "Dance Pop", "Pop & Rock", T, 16, 4},
        {"rock", "Rock Beat", "Pop & Rock", T, 16, 4},
        {"synthwave", "Synthwave", "Pop & Rock", T, 16, 4},
        {"poppunk", "Pop Punk", "Pop & Rock", T, 16, 4},
        {"shuffle_rock", "Shuffle 12/8", "Pop & Rock", T, 12, 3},
        {"ballad", "Ballad 12/8", "Pop & Rock", T, 12, 3},
        {"triphop", "Trip-hop", "Downtempo & Jazz", T, 16, 4},
        {"chillout", "Chillout", "Downtempo & Jazz", T, 16, 4},
        {"jazz_swing", "Jazz Swing", "Downtempo & Jazz", T, 12, 3},
        {"jazz_waltz", "Jazz Waltz 3/4", "Downtempo & Jazz", T, 9, 3},
        {"neosoul", "Neo Soul", "Downtempo & Jazz", T, 16, 4},
        {"melodic_house", "Melodic House", "House", P, 16, 4},
        {"organic_house", "Organic House", "House", T, 16, 4},
        {"deep_tech", "Deep Tech", "House", P, 16, 4},
        {"future_house", "Future House", "House", T, 16, 4},
    };
    return list;
}

TEST(ShippedStylesFacts, TheGenresInTextOrder) {
    ASSERT_EQ(genres().size(), 101u);
    // Both sizes have to agree before the loop, which uses one index for the two lists.
    ASSERT_EQ(kmtest::shippedBase().styleOrder.size(), genres().size());
    int profile = 0;
    for (std::size_t i = 0; i < genres().size(); ++i) {
        const Genre& g = genres()[i];
        // Adds the style id to any failure inside this pass, since the plain comparisons below do
        // not print it.
        SCOPED_TRACE(g.id);
        EXPECT_EQ(kmtest::shippedBase().styleOrder[i], g.id);
        const Style& s = kmtest::shippedStyle(g.id);
        EXPECT_EQ(s.name, g.name);
        EXPECT_EQ(s.group, g.family);
        EXPECT_EQ(s.engine, g.profile ? "house" : "patterns");
        EXPECT_EQ(s.stepsPerBar, g.steps);
        EXPECT_EQ(s.beatSteps, g.beat);
        // Parts belong to the patterns engine alone: a profile style must have none, and a
        // patterns style at least one.
        EXPECT_EQ(s.parts.empty(), g.profile);
        profile += g.profile ? 1 : 0;
    }
    // Ten of these are among the first eleven rows, where only "afro_house" uses patterns; the
    // other two are "melodic_house" and "deep_tech" near the end.
    EXPECT_EQ(profile, 12);
}

TEST(ShippedStylesFacts, FamiliesInOrderOfFirstAppearance) {
    std::vector<std::string> order;
    std::map<std::string, int> counts;
    for (const std::string& id : kmtest::shippedBase().styleOrder) {
        const Style& s = kmtest::shippedStyle(id);
        // The lookup has to come before the increment, because operator[] inserts the key and the
        // family would then never count as new. House enters the order at the first style, and the
        // four House styles at the end of the list only raise its count.
        if (!counts.count(s.group)) order.push_back(s.group);
        ++counts[s.group];
    }
    const std::vector<std::string> expected = {"House",          "Techno", "Trance",           "Hard Dance",
                                               "Breaks & Bass",  "Hip-hop & Trap", "Latin & Caribbean", "Africa",
                                               "Arabic & Turkish", "South Asia", "Disco & Funk",   "Pop & Rock",
                                               "Downtempo & Jazz"};
    EXPECT_EQ(order, expected);
    // Each style counts once, under its main group, so the figures add up to 101. A second family
    // is not included: "future_rave" is one of the 9 Techno styles and not one of the 18 House
    // styles.
    EXPECT_EQ(counts, (std::map<std::string, int>{{"House", 18},         {"Techno", 9},
                                                  {"Trance", 5},         {"Hard Dance", 2},
                                                  {"Breaks & Bass", 11}, {"Hip-hop & Trap", 8},
                                                  {"Latin & Caribbean", 15}, {"Africa", 6},
                                                  {"Arabic & Turkish", 11}, {"South Asia", 1},
                                                  {"Disco & Funk", 4},   {"Pop & Rock", 6},
                                                  {"Downtempo & Jazz", 5}}));
    // Just two styles belong to a second family; for the rest the list must be empty, so giving
    // another style one means adding a branch here.
    for (const auto& [id, s] : kmtest::shippedBase().styles) {
        if (id == "future_rave") {
            EXPECT_EQ(s.alsoGroups, std::vector<std::string>{"House"});
        } else if (id == "jersey_club") {
            EXPECT_EQ(s.alsoGroups, std::vector<std::string>{"Hip-hop & Trap"});
        } else {
            EXPECT_TRUE(s.alsoGroups.empty()) << id;
        }
    }
    // Membership holds for the main group as well as for an extra one, and the comparison respects
    // case: "House" matches while "house" does not.
    EXPECT_TRUE(styleInFamily(kmtest::shippedStyle("future_rave"), "Techno"));
    EXPECT_TRUE(styleInFamily(kmtest::shippedStyle("future_rave"), "House"));
    EXPECT_FALSE(styleInFamily(kmtest::shippedStyle("future_rave"), "house"));
    // Style ids are matched exactly. An id with different capitals gives a null pointer, so
    // callers must test the result before using it.
    EXPECT_EQ(kmtest::shippedBase().findStyle("tech_house")->name, "Tech House");
    EXPECT_EQ(kmtest::shippedBase().findStyle("Tech_House"), nullptr);
}

TEST(ShippedStylesFacts, ClapGhosts) {
    const std::map<std::string, double> ghosts = {{"trap", 17},    {"drill", 18},   {"jersey_club", 16},
                                                  {"footwork", 21}, {"halftime", 5}, {"grime", 8}};
    for (const auto& [id, s] : kmtest::shippedBase().styles) {
        // Styles outside the table must have exactly 0, so a ghost percentage given to a seventh
        // style fails here too.
        const auto it = ghosts.find(id);
        EXPECT_EQ(s.clapGhostPct, it == ghosts.end() ? 0.0 : it->second) << id;
    }
}

TEST(ShippedStylesFacts, ClassicHouse) {
    const Style& s = kmtest::shippedStyle("classic_house");
    EXPECT_EQ(s.tempoMin, 118);
    EXPECT_EQ(s.tempoMax, 130);
    // The default is also the midpoint, (118 + 130) / 2 = 124. The tempo weights checked in the
    // last test start from this style, so a change here moves those figures as well.
    EXPECT_EQ(s.tempoDefault, 124);
    EXPECT_EQ(s.lastBarKickFillPct, 15);
    EXPECT_EQ(s.swingActivationPct, 55);
    EXPECT_EQ(s.swingRatioMinPct, 53);
    EXPECT_EQ(s.swingRatioMaxPct, 60);
    // These are separate chances and not shares of one total: kick at 100 stands beside backbeat
    // at 98. Whole maps are compared, so an added or missing role fails just as a changed number
    // does.
    EXPECT_EQ(s.rolePresencePct, (WeightMap{{"kick", 100}, {"backbeat", 98}, {"closed_hat", 92}, {"open_hat", 83},
                                            {"shaker", 58}, {"ride", 20}, {"crash", 18}, {"snap", 13}}));
    // Unlike the presences above, this table and the two after it each add up to 100, for example
    // 65 + 15 + 10 + 10 here.
    EXPECT_EQ(s.backbeatModeWeights, (WeightMap{{"clap", 65}, {"snare", 15}, {"clap_snare_layer", 10}, {"rim_or_snap", 10}}));
    EXPECT_EQ(s.percSlotCountWeights, (WeightMap{{"0", 10}, {"1", 45}, {"2", 35}, {"3", 10}}));
    EXPECT_EQ(s.percRoleWeights, (WeightMap{{"low", 15}, {"mid", 44}, {"high", 31}, {"tom", 10}}));
    // The percussion keys differ from those of percRoleWeights: "low", "mid" and "high" there are
    // "low_perc", "mid_perc" and "high_perc" here, while "tom" is the same in both.
    EXPECT_EQ(s.gainPct, (WeightMap{{"kick", 100}, {"clap", 58}, {"snare", 55}, {"rim", 38}, {"closed_hat", 27},
                                    {"open_hat", 36}, {"shaker", 21}, {"low_perc", 39}, {"mid_perc", 32},
                                    {"high_perc", 25}, {"tom", 38}, {"ride", 27}, {"crash", 37}, {"snap", 43}}));
    // Only the number of categories is checked for the whole table; the weights inside are pinned
    // for "KICK" alone.
    EXPECT_EQ(s.familyWeights.size(), 11u);
    EXPECT_EQ(s.familyWeights.at("KICK"), (WeightMap{{"Kick_House_Classic", 70}, {"Kick_House_Deep", 20}, {"Kick_House_Dance", 10}}));
    // Without "offbeat_eighths", which the off-beat open hat choked whole (README, rulebook decisions).
    EXPECT_EQ(s.rhythmFamilyWeights.at("closed_hat"),
              (WeightMap{{"eighth_all", 45}, {"sixteenth_shuffled", 15}, {"sparse_ghost", 15}, {"gallop", 6},
                         {"offbeat_pickup", 8}}));
    // Rhythm weights count relative to each other and need not add up to 100: the closed hat's
    // come to 89, these to 112 and the shaker's to 108. Read as shares, "offbeat4" is 75 / 112,
    // about 67 percent.
    EXPECT_EQ(s.rhythmFamilyWeights.at("open_hat"),
              (WeightMap{{"offbeat4", 75}, {"offbeat2", 20}, {"offbeat_variation", 5}, {"offbeat_pickup", 12}}));
    EXPECT_EQ(s.rhythmFamilyWeights.at("shaker"),
              (WeightMap{{"straight_eighth", 20}, {"dynamic_sixteenth", 25}, {"shuffled_sixteenth", 40},
                         {"sparse_textural", 15}, {"accent_offbeat", 8}}));
    // A group may serve more than one slot, as "Perc_Mids_Sweet" does for both "mid" and "high".
    // The first four keys are those of percRoleWeights; "reserved_special_only" has no weight
    // there. The order inside each list matters to the comparison, since the lists are vectors.
    EXPECT_EQ(s.percSlotGroups,
              (std::map<std::string, std::vector<std::string>>{
                  {"low", {"Perc_Low"}},
                  {"mid", {"Perc_Main", "Perc_Wood", "Perc_Mids_Sweet"}},
                  {"high", {"Perc_High", "Perc_High_Tamb", "Perc_Mids_Sweet"}},
                  {"tom", {"Tom_Acoustic", "Tom_EDM", "Tom_Retro"}},
                  {"reserved_special_only", {"Perc_High_Tamb_Reverb"}}}));
    EXPECT_EQ(s.backbeatFillPct, 18);
    EXPECT_EQ(s.clapTrapShortFillWeight, 7);
    EXPECT_EQ(s.snareShortTrapFillWeight, 6);
    EXPECT_EQ(s.regularBackbeatFillWeight, 18);
    EXPECT_EQ(s.tambReverbOverlayPct, 0);
    // The variant converts the library-2 groups of the slot lists.
    EXPECT_EQ(kmtest::shippedBase().library3->findStyle("classic_house")->percSlotGroups.at("high"),
              (std::vector<std::string>{"Perc_High_Main", "Perc_High_Tamb", "Perc_Mids_Sweet"}));
}

// A House style on the patterns engine: the family does not decide the engine, so this one has a
// list of parts where classic house has weight tables.
TEST(ShippedStylesFacts, LoFiHouse) {
    const Style& s = kmtest::shippedStyle("house_lofi");
    EXPECT_EQ(s.name, "Lo-fi House");
    EXPECT_EQ(s.group, "House");
    EXPECT_EQ(s.tempoMin, 116);
    EXPECT_EQ(s.tempoMax, 124);
    EXPECT_EQ(s.tempoDefault, 120);
    EXPECT_EQ(s.stepsPerBar, 16);
    EXPECT_EQ(s.beatSteps, 4);
    EXPECT_EQ(s.swingActivationPct, 80);
    EXPECT_EQ(s.swingRatioMinPct, 54);
    EXPECT_EQ(s.swingRatioMaxPct, 60);
    // Collected into a vector so that the order of the parts is tested along with their ids.
    std::vector<std::string> ids;
    for (const StylePart& p : s.parts) ids.push_back(p.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"kick", "clap", "hat", "ohat", "shaker", "perc1"}));
}

// Builds the bars of a pattern from nested braces: the outer list holds bars, each bar holds
// {step, velocity} pairs, and steps count from 0. For example {{{4, 118}, {13, 110}}, {{4, 118},
// {12, 118}}} gives two bars of two hits each. Hits keep the order written, so expected values
// must list them as the rulebook does.
std::vector<std::vector<PatternHit>> hits(std::initializer_list<std::initializer_list<std::pair<int, int>>> bars) {
    std::vector<std::vector<PatternHit>> out;
    for (const auto& bar : bars) {
        out.emplace_back();
        for (const auto& [step, velocity] : bar) out.back().push_back({step, velocity});
    }
    return out;
}

TEST(ShippedStylesFacts, TechnoParts) {
    const Style& s = kmtest::shippedStyle("techno");
    // Guards the fixed indices below: kick is part 0, clap part 1 and hat part 2.
    ASSERT_GE(s.parts.size(), 3u);
    const StylePart& kick = s.parts[0];
    EXPECT_EQ(kick.id, "kick");
    EXPECT_EQ(kick.role, "kick");
    EXPECT_EQ(kick.presence, 100);
    EXPECT_EQ(kick.category, "KICK");
    // The four kick families add up to 100, so each weight can be read as a percentage.
    EXPECT_EQ(kick.families, (WeightMap{{"Kick_Techno_Classic", 25}, {"Kick_Techno_Hard", 20},
                                        {"Kick_Techno_Light", 15}, {"Kick_Techno_Modern", 40}}));
    EXPECT_EQ(kick.gain, 100);
    EXPECT_FALSE(kick.swing);
    EXPECT_TRUE(kick.fixed);
    // 30 is the usual value; the count over all styles further down allows a single part that
    // differs.
    EXPECT_EQ(kick.vary, 30);
    // Fatal because patterns[0] and patterns[1] are read next.
    ASSERT_EQ(kick.patterns.size(), 2u);
    EXPECT_EQ(kick.patterns[0].name, "four");
    EXPECT_EQ(kick.patterns[0].weight, 8);
    // With four steps to a beat, steps 0, 4, 8 and 12 are the four beats of the bar, all at one
    // velocity.
    EXPECT_EQ(kick.patterns[0].bars, hits({{{0, 118}, {4, 118}, {8, 118}, {12, 118}}}));
    EXPECT_EQ(kick.patterns[1].name, "four+ghost");
    EXPECT_EQ(kick.patterns[1].weight, 2);
    // Same as "four" plus a soft hit at step 14, halfway through the last beat. Its velocity of 46
    // is the lowest in all base patterns, so raising it may also move the minimum checked in
    // PartAndPatternCounts.
    EXPECT_EQ(kick.patterns[1].bars, hits({{{0, 118}, {4, 118}, {8, 118}, {12, 118}, {14, 46}}}));

    const StylePart& hat = s.parts[2];
    EXPECT_EQ(hat.id, "hat");
    EXPECT_EQ(hat.role, "closed_hat");
    EXPECT_EQ(hat.category, "CLOSED_HAT");
    EXPECT_EQ(hat.families, (WeightMap{{"Closed_Hat_Clean", 30}, {"Closed_Hat_Grain", 10}, {"Closed_Hat_Main", 60}}));
    EXPECT_EQ(hat.gain, 26);
    EXPECT_TRUE(hat.swing);
    EXPECT_FALSE(hat.fixed);
    // Every figure keeps one hit on the beat to three off it, so that the candidates fit the loop
    // alike and play by weight: the off-beat sixteenths tick on the first three beats.
    ASSERT_EQ(hat.patterns.size(), 4u);
    // Names and weights in rulebook order. The weights add up to 8, so "16ths" holds 3 / 8 of
    // them, or 37.5 percent.
    const std::pair<const char*, double> names[] = {{"16ths", 3}, {"16ths-drive", 2}, {"offbeat16", 2}, {"gallop", 1}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(hat.patterns[i].name, names[i].first);
        EXPECT_EQ(hat.patterns[i].weight, names[i].second);
        // Every hat figure is one bar long, which the bars[0] access below relies on.
        EXPECT_EQ(hat.patterns[i].bars.size(), 1u);
    }
    std::vector<PatternHit> sixteenths;
    // Fills all 16 steps, with even ones at 72 and odd ones at 96, so the sixteenths between the
    // eighths are the louder ones.
    for (int step = 0; step < 16; ++step) sixteenths.push_back({step, step % 2 == 0 ? 72 : 96});
    EXPECT_EQ(hat.patterns[0].bars[0], sixteenths);
    // The beats at steps 0, 4 and 8 tick softly at 55 and step 12 is left out. The step right
    // after each beat (1, 5, 9, 13) stays silent, while the last two steps of each beat play at 82
    // and 100.
    EXPECT_EQ(hat.patterns[2].bars, hits({{{0, 55}, {2, 82}, {3, 100}, {4, 55}, {6, 82}, {7, 100}, {8, 55}, {10, 82},
                                            {11, 100}, {14, 82}, {15, 100}}}));

    const StylePart& clap = s.parts[1];
    EXPECT_EQ(clap.id, "clap");
    // Looked up by name, so the test does not depend on where the pattern stands among the clap's
    // patterns.
    const Pattern* displaced = nullptr;
    for (const Pattern& p : clap.patterns) {
        if (p.name == "displaced") displaced = &p;
    }
    // Stops here if no pattern has that name, because the pointer would still be null.
    ASSERT_NE(displaced, nullptr);
    // In the first bar the second hit comes one step late and a little softer, at 13 with 110; the
    // second bar puts it back on 12 at full 118.
    EXPECT_EQ(displaced->bars, hits({{{4, 118}, {13, 110}}, {{4, 118}, {12, 118}}}));
}

TEST(ShippedStylesFacts, PartAndPatternCounts) {
    int styles = 0, parts = 0, patterns = 0, oneBar = 0, twoBars = 0, excluding = 0, notThirty = 0;
    // Start values outside the expected range, so that the first velocity read replaces both. If
    // no hit were read they would stay as they are and the checks at the end would fail.
    int lowest = 1000, highest = 0;
    std::map<int, int> grids;
    for (const auto& [id, s] : kmtest::shippedBase().styles) {
        // Leaves out the 12 profile styles, which have no parts to count: 101 - 12 = 89.
        if (s.engine != "patterns") continue;
        ++styles;
        ++grids[s.stepsPerBar];
        // The grids in use have 2, 3, 4 or 6 steps to a beat.
        EXPECT_GE(s.beatSteps, 2) << id;
        EXPECT_LE(s.beatSteps, 6) << id;
        for (const StylePart& p : s.parts) {
            ++parts;
            if (!p.excludes.empty()) ++excluding;
            // A part has 30 or 0 and nothing between, and the total below allows one exception in
            // the whole base.
            if (p.vary != 30) {
                ++notThirty;
                EXPECT_EQ(p.vary, 0) << id << "/" << p.id;
            }
            for (const Pattern& pattern : p.patterns) {
                // The conditional below yields the counter itself, which is then incremented, so
                // each pattern lands in exactly one of the two. Whatever is not one bar long
                // counts as two bars, and the totals must agree: 843 + 87 = 930.
                ++patterns;
                (pattern.bars.size() == 1 ? oneBar : twoBars)++;
                for (const auto& bar : pattern.bars) {
                    for (const PatternHit& h : bar) {
                        lowest = std::min(lowest, h.velocity);
                        highest = std::max(highest, h.velocity);
                    }
                }
            }
        }
    }
    EXPECT_EQ(styles, 89);
    EXPECT_EQ(parts, 521);
    EXPECT_EQ(patterns, 930);
    EXPECT_EQ(oneBar, 843);
    EXPECT_EQ(twoBars, 87);
    EXPECT_EQ(excluding, 21);
    EXPECT_EQ(notThirty, 1);
    EXPECT_EQ(lowest, 46);
    EXPECT_EQ(highest, 118);
    // Covers patterns styles only and adds up to 89. The 12 profile styles are on 16 steps as
    // well, so the full list has 94 styles on that grid.
    EXPECT_EQ(grids, (std::map<int, int>{{9, 1}, {12, 3}, {16, 82}, {18, 1}, {20, 1}, {24, 1}}));
}

TEST(ShippedStylesFacts, ProfileTableKeys) {
    // Each set gathers the union of the keys over all profile styles. That shows no style uses a
    // name outside the expected ones, but not that every style has each of them; only slotCounts
    // keeps a number per key.
    std::set<std::string> presence, modes, roles, gains, rhythmRoles, slots;
    std::map<std::string, int> slotCounts;
    int profiles = 0;
    for (const auto& [id, s] : kmtest::shippedBase().styles) {
        if (s.engine == "patterns") continue;
        ++profiles;
        EXPECT_EQ(s.group, "House") << id;
        // One accent value for each step of the 16-step bar that profile styles use.
        EXPECT_EQ(s.accentCurvePct.size(), 16u) << id;
        for (const auto& [key, w] : s.rolePresencePct) presence.insert(key);
        for (const auto& [key, w] : s.backbeatModeWeights) modes.insert(key);
        for (const auto& [key, w] : s.percRoleWeights) roles.insert(key);
        for (const auto& [key, w] : s.gainPct) gains.insert(key);
        for (const auto& [key, w] : s.rhythmFamilyWeights) rhythmRoles.insert(key);
        for (const auto& [key, w] : s.percSlotGroups) slots.insert(key);
        for (const auto& [key, w] : s.percSlotCountWeights) ++slotCounts[key];
    }
    EXPECT_EQ(profiles, 12);
    EXPECT_EQ(presence, (std::set<std::string>{"kick", "backbeat", "closed_hat", "open_hat", "shaker", "ride", "crash", "snap"}));
    EXPECT_EQ(modes, (std::set<std::string>{"clap", "snare", "clap_snare_layer", "rim_or_snap"}));
    EXPECT_EQ(roles, (std::set<std::string>{"low", "mid", "high", "tom"}));
    // These are the fourteen gain names in use; a key spelled in another way would enlarge the set
    // and fail.
    EXPECT_EQ(gains, (std::set<std::string>{"kick", "clap", "snare", "rim", "closed_hat", "open_hat", "shaker", "low_perc",
                                            "mid_perc", "high_perc", "tom", "ride", "crash", "snap"}));
    // Only these three roles choose among rhythm families in the profile styles.
    EXPECT_EQ(rhythmRoles, (std::set<std::string>{"closed_hat", "open_hat", "shaker"}));
    EXPECT_EQ(slots, (std::set<std::string>{"low", "mid", "high", "tom", "reserved_special_only"}));
    // All 12 styles weigh zero to three percussion slots, and two of them also allow four.
    EXPECT_EQ(slotCounts, (std::map<std::string, int>{{"0", 12}, {"1", 12}, {"2", 12}, {"3", 12}, {"4", 2}}));
}

TEST(ShippedStylesFacts, FillSettings) {
    // The order matters: the first eight kinds are the complete legacy set, and the last three
    // occur only in the newer weights. A new kind belongs at the end, or the legacy loop below
    // would look for the wrong names.
    static const char* const kinds[] = {"snare_roll", "tom_run", "cymbal_swell", "kick_drop", "half_time", "stutter",
                                        "open_hat_lift", "clap_flam", "clap_run", "perc_run", "hat_roll"};
    int withWeights = 0, withLegacy = 0;
    for (const auto& [id, s] : kmtest::shippedBase().styles) {
        // These two styles have no fill settings in any of the three tables, which leaves 101 - 2
        // = 99 for the count.
        if (id == "bossa" || id == "bhangra") {
            EXPECT_TRUE(s.fillWeights.empty() && s.fillWeightsLegacy.empty() && s.fillIntensity.empty()) << id;
            continue;
        }
        ++withWeights;
        // Size and names together fix the key set: with exactly 11 entries and all 11 kinds found,
        // there is no room for an unknown one.
        ASSERT_EQ(s.fillWeights.size(), 11u) << id;
        for (const char* kind : kinds) {
            EXPECT_TRUE(s.fillWeights.count(kind)) << id << " " << kind;
        }
        EXPECT_EQ(s.fillIntensity.size(), 3u) << id;
        // The legacy table is optional, but a style that has one must give all eight kinds.
        if (s.fillWeightsLegacy.empty()) continue;
        ++withLegacy;
        ASSERT_EQ(s.fillWeightsLegacy.size(), 8u) << id;
        // Reads just the first eight names of the array, in step with the size checked above.
        for (int k = 0; k < 8; ++k) {
            EXPECT_TRUE(s.fillWeightsLegacy.count(kinds[k])) << id << " " << kinds[k];
        }
    }
    EXPECT_EQ(withWeights, 99);
    EXPECT_EQ(withLegacy, 16);
}

TEST(ShippedStylesFacts, FavouredTempos) {
    // House, Techno and Trance styles whose centre lies within 118..138 lean to 128 BPM.
    int favoured = 0;
    for (const auto& [id, s] : kmtest::shippedBase().styles) {
        // A default of zero or less counts as not given, and the midpoint of the range takes its
        // place: 118..130 would give 124.
        const double centre = s.tempoDefault > 0 ? s.tempoDefault : (s.tempoMin + s.tempoMax) * 0.5;
        // Looks at the main group only, so a second family in alsoGroups does not bring a style
        // in.
        const bool family = s.group == "House" || s.group == "Techno" || s.group == "Trance";
        // Both ends are inclusive. The test works the rule out from the style data without calling
        // styleTempoWeights, so the count follows the rulebook and not the generator.
        if (family && centre >= 118 && centre <= 138) ++favoured;
    }
    EXPECT_EQ(favoured, 25);

    // Classic house, centre 124, favoured: the weights in percent of their sum.
    const std::vector<TempoWeight> weights = styleTempoWeights(kmtest::shippedStyle("classic_house"));
    ASSERT_FALSE(weights.empty());
    // The weights reach 12 BPM past both ends of the style's range: 118 - 12 = 106 here and 130 +
    // 12 = 142 at the back.
    EXPECT_EQ(weights.front().bpm, 106);
    EXPECT_EQ(weights.back().bpm, 142);
    // The weights are raw and do not add up to 1 or 100, so the sum is needed to turn them into
    // percentages.
    double sum = 0;
    for (const TempoWeight& w : weights) sum += w.weight;
    EXPECT_NEAR(sum, 16.353, 0.001);
    // The centre is not the heaviest tempo: 124 gets 6.13 percent, less than 125 with 9.65 and 128
    // with 8.54.
    const std::map<int, double> percent = {{120, 7.59}, {124, 6.13}, {125, 9.65}, {128, 8.54}, {130, 5.51}};
    for (const TempoWeight& w : weights) {
        const auto it = percent.find(w.bpm);
        // Tempos outside the table are checked only through the sum above.
        if (it != percent.end()) {
            // The table is rounded to two decimals, hence the tolerance. For 124, a raw weight of
            // about 1.002 over 16.353 gives 6.13.
            EXPECT_NEAR(w.weight / sum * 100, it->second, 0.01) << w.bpm;
        }
    }
}

}  // namespace
}  // namespace km
