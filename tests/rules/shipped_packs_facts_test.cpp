// What the shipped rulebook states about its five rule packs, read into the library-3 variant.
#include <gtest/gtest.h>

#include "support/shipped_rules.h"

#include <array>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "generator/ctx.h"
#include "rules/rulebook.h"

namespace km {
namespace {

// The pointer from findStyle is dereferenced unchecked, so the id has to exist in the base
// rulebook. Callers pass ids taken from the variant, which means each variant style needs a base
// style with the same id.
const Style& baseStyle(const std::string& id) {
    return *rules().findStyle(id);
}

// The style ids whose entry answers true, in byte order.
template <typename Test>
std::set<std::string> stylesWhere(Test test) {
    // A set makes the EXPECT_EQ calls strict both ways: a style that wrongly answers true and one
    // that wrongly answers false both break equality. The order of styles in the rulebook plays no
    // part.
    std::set<std::string> out;
    for (const auto& [id, s] : kmtest::shippedVariant().styles) {
        if (test(s)) out.insert(id);
    }
    return out;
}

// Starts from the ids of the variant and takes the named ones out, so a style added to the
// rulebook joins the result without an edit here. Erasing an id that is not in the set does
// nothing and raises no error.
std::set<std::string> allBut(std::initializer_list<const char*> left) {
    std::set<std::string> out;
    for (const auto& [id, s] : kmtest::shippedVariant().styles) out.insert(id);
    for (const char* id : left) out.erase(id);
    return out;
}

// Position counts: the same patterns in another order are different. Name, weight and bars are
// what is compared, so a changed weight alone is enough to make two lists differ.
bool samePatterns(const std::vector<Pattern>& a, const std::vector<Pattern>& b) {
    if (a.size() != b.size()) return false;
    // The size check above has to come first, because this loop indexes b with the length of a.
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].weight != b[i].weight || a[i].bars != b[i].bars) return false;
    }
    return true;
}

// Built during static initialization, before main runs the tests, so shippedVariant() must already
// work then. An exception thrown here would end the program instead of failing one test.
const std::set<std::string> kPackStyles = allBut({"bhangra", "bossa"});

TEST(ShippedPacksFacts, Wp2Global) {
    const Wp2Global& g = kmtest::shippedVariant().wp2;
    EXPECT_TRUE(g.present);
    EXPECT_EQ(g.rulesVersion, 4);
    // Whole maps are compared, so an extra exclusive kick fails just as a lost one does.
    EXPECT_EQ(g.kickExclusive, (std::map<std::string, std::string>{{"Kick_Hardstyle", "hardstyle"}, {"Kick_BigRoom", "house_bigroom"}}));
    EXPECT_EQ(g.fracturedBank, "Kick_Fractured");
    EXPECT_EQ(g.fracturedMaxBpmFourOnFloor, 118);
    // The weights of each mode add up to 100. Compared with "open", "open_afro_organic" takes 10
    // from offbeat4 (45 to 35) and 5 from offbeat2 (20 to 15) and gives the 15 to spaced_3step (10
    // to 25). A change to one weight needs a counterweight to keep the sum.
    EXPECT_EQ(g.shakerPatterns,
              (std::map<std::string, WeightMap>{
                  {"fast", {{"alternating_16", 40}, {"syncopated_16", 30}, {"eighths", 25}, {"short_fill", 5}}},
                  {"open", {{"offbeat4", 45}, {"offbeat2", 20}, {"sparse_syncopated", 20}, {"spaced_3step", 10}, {"phrase_accent", 5}}},
                  {"open_afro_organic",
                   {{"offbeat4", 35}, {"offbeat2", 15}, {"sparse_syncopated", 20}, {"spaced_3step", 25}, {"phrase_accent", 5}}}}));
    EXPECT_EQ(g.shakerOpenMinGapSteps, 2);
    EXPECT_EQ(g.shakerOpenMaxPerBar, 6);
    EXPECT_EQ(g.closedHeavyBank, "Hat_Closed_Heavy");
    EXPECT_EQ(g.closedHeavyMaxPerBar, 4);
    EXPECT_EQ(g.midSweetMaxPer2Bars, 3);
    EXPECT_EQ(g.noRollSnareBanks, (std::set<std::string>{"Snare_Blooming", "Snare_Garage", "Snare_Heavy"}));
    EXPECT_EQ(g.specialOnlyNewSound, (std::set<std::string>{"Kick_World_African", "Perc_Cowbell_Main", "Perc_Cowbell_Phonk",
                                                            "Perc_Glass", "Perc_High_Bell", "Perc_High_Clave",
                                                            "Perc_Mids_Sweet"}));
    // One inner list per bar, with steps counted from 0: three hits in the first bar, two in the
    // second. Son and rumba differ just in the third hit, step 12 against step 14.
    EXPECT_EQ(g.claveSon32, (std::vector<std::vector<int>>{{0, 6, 12}, {4, 8}}));
    EXPECT_EQ(g.claveRumba32, (std::vector<std::vector<int>>{{0, 6, 14}, {4, 8}}));
    EXPECT_EQ(g.structuralSonPct, 80);
    EXPECT_EQ(g.decorativeQuotePct, 25);
    // The weights sum to 100 (45 + 30 + 15 + 10). The longest contour has six letters, as many as
    // there are velocities in the next check, and that vector is compared in order.
    EXPECT_EQ(g.tomContour, (WeightMap{{"HHMMLL", 45}, {"HMLL", 30}, {"HHMLL", 15}, {"MHML", 10}}));
    EXPECT_EQ(g.tomContourVelocity, (std::vector<int>{82, 72, 87, 76, 94, 104}));
}

TEST(ShippedPacksFacts, Wp2ListsEveryStyleButTwo) {
    // Every later pack is checked against the same kPackStyles, so the packs have to agree on
    // which styles they cover.
    EXPECT_EQ(stylesWhere([](const Style& s) { return s.wp2.present; }), kPackStyles);
    for (const auto& [id, s] : kmtest::shippedVariant().styles) {
        if (s.wp2.present) {
            EXPECT_EQ(s.wp2.profile, s.name) << id;
        }
    }
    // The set comparison would also hold if one of these ids were not in the variant, since allBut
    // ignores ids it does not find. These lookups tie the exclusion to the two styles by name.
    EXPECT_FALSE(kmtest::shippedVariantStyle("bhangra").wp2.present);
    EXPECT_FALSE(kmtest::shippedVariantStyle("bossa").wp2.present);
}

TEST(ShippedPacksFacts, Wp2OptionalBlocks) {
    const std::set<std::string> houseEngine = {"classic_house", "deep_house", "slap_house", "tech_house",
                                               "tropical_house", "g_house_slow_car", "garage_house_4x4_ukg",
                                               "electro_house", "progressive_house", "bass_house", "melodic_house",
                                               "deep_tech"};
    // Both blocks must be filled for a style to enter the set. The next check reaches the same
    // twelve ids through the engine field, so giving a style slots and rim goes together with
    // moving it off the "patterns" engine.
    EXPECT_EQ(stylesWhere([](const Style& s) { return !s.wp2.slots.empty() && !s.wp2.rim.empty(); }), houseEngine);
    EXPECT_EQ(stylesWhere([](const Style& s) { return s.engine != "patterns"; }), houseEngine);

    const std::set<std::string> adding = {"techno",      "techno_hard",       "techno_minimal", "techno_melodic",
                                          "techno_dub",  "techno_acid",       "techno_industrial", "hypertechno",
                                          "hiphop_boombap", "hiphop_lofi"};
    std::set<std::string> added;
    for (const auto& [id, s] : kmtest::shippedVariant().styles) {
        const Style& before = baseStyle(id);
        // Equal part counts mean the variant added nothing, and such styles are skipped. Changed
        // patterns inside existing parts are looked at further down.
        if (s.parts.size() == before.parts.size()) continue;
        added.insert(id);
        // Parts may be added but not removed. ASSERT leaves the test at once, so the code below
        // can rely on each variant style having at least as many parts as its base style.
        ASSERT_GT(s.parts.size(), before.parts.size()) << id;
        // Added parts sit behind the base parts, so indexes below before.parts.size() still mean
        // the same part in both rulebooks. For techno_minimal the added ones are clap and snare:
        // its rim has presence 100 and four patterns, which the checks in this loop would reject.
        for (std::size_t i = before.parts.size(); i < s.parts.size(); ++i) {
            const StylePart& p = s.parts[i];
            SCOPED_TRACE(id + "/" + p.id);
            EXPECT_TRUE(p.id == "clap" || p.id == "snare" || p.id == "rim");
            EXPECT_EQ(p.presence, 0);
            ASSERT_EQ(p.patterns.size(), 1u);
            EXPECT_EQ(p.patterns[0].name, "2-4");
        }
    }
    EXPECT_EQ(added, adding);

    // Fifteen styles have a backbeat: the ten that gained parts and five more. Four of those five
    // run on the house engine and have no backbeatParts. The fifth, future_house, does have them,
    // which is why withParts below is the ten plus that one.
    std::set<std::string> withBackbeat = adding;
    withBackbeat.insert({"slap_house", "tropical_house", "progressive_house", "melodic_house", "future_house"});
    EXPECT_EQ(stylesWhere([](const Style& s) { return s.wp2.backbeat; }), withBackbeat);
    std::set<std::string> withParts = adding;
    withParts.insert("future_house");
    EXPECT_EQ(stylesWhere([](const Style& s) { return !s.wp2.backbeatParts.empty(); }), withParts);

    std::map<std::string, std::set<std::string>> shared;
    for (const auto& [id, s] : kmtest::shippedVariant().styles) {
        // shared[id] is created on first use inside the inner loop, so a style without shared
        // parts leaves no empty entry that would upset the comparison.
        for (const auto& [part, entry] : s.wp2.backbeatShared) shared[id].insert(part);
    }
    EXPECT_EQ(shared, (std::map<std::string, std::set<std::string>>{{"future_house", {"snap"}},
                                                                    {"techno_minimal", {"rim"}},
                                                                    {"techno_melodic", {"snare"}},
                                                                    {"techno_dub", {"rim"}}}));

    // Only the snares of reggaeton and moombahton take other patterns in library 3: four dembows.
    std::set<std::string> replaced;
    for (const auto& [id, s] : kmtest::shippedVariant().styles) {
        const Style& before = baseStyle(id);
        // Pairs the parts by index up to the base count, which the ASSERT_GT in the earlier loop
        // makes valid. Added parts lie past this range and are not reported as replaced.
        for (std::size_t i = 0; i < before.parts.size(); ++i) {
            if (samePatterns(s.parts[i].patterns, before.parts[i].patterns)) continue;
            replaced.insert(id + "/" + s.parts[i].id);
            EXPECT_EQ(s.parts[i].patterns.size(), 4u) << id;
        }
    }
    EXPECT_EQ(replaced, (std::set<std::string>{"moombahton/snare", "reggaeton/snare"}));

    EXPECT_EQ(stylesWhere([](const Style& s) { return s.wp2.earCandySlot != 0; }),
              (std::set<std::string>{"guaracha", "boogie"}));
    EXPECT_EQ(kmtest::shippedVariantStyle("guaracha").wp2.earCandySlot, 1);
    EXPECT_EQ(kmtest::shippedVariantStyle("boogie").wp2.earCandySlot, 1);

    EXPECT_EQ(stylesWhere([](const Style& s) { return !s.wp2.partSpecial.empty(); }),
              (std::set<std::string>{"techno_acid", "breakbeat", "electro", "phonk", "cumbia", "salsa", "merengue", "soca",
                                     "afro_6_8", "highlife", "funk"}));
    // Eleven styles have a partSpecial entry and the total is twelve, so exactly one style has two
    // and the others have one each.
    std::size_t specials = 0;
    for (const auto& [id, s] : kmtest::shippedVariant().styles) specials += s.wp2.partSpecial.size();
    EXPECT_EQ(specials, 12u);
    EXPECT_EQ(kmtest::shippedVariantStyle("salsa").wp2.partSpecial.at("bell").bank, "Perc_Cowbell_Main");

    EXPECT_EQ(stylesWhere([](const Style& s) { return !s.wp2.snareLayers.empty(); }), (std::set<std::string>{"dubstep"}));
    // A lone weight of 8, so this map does not follow the sum of 100 seen in most of the weight
    // maps here. Code that reads it cannot take the sum for granted.
    EXPECT_EQ(kmtest::shippedVariantStyle("dubstep").wp2.snareLayers, (WeightMap{{"Snare_Blooming", 8}}));

    const std::set<std::string> organic = {"afro_house", "tropical_house", "organic_house", "afrobeats", "amapiano",
                                           "afro_6_8", "highlife"};
    EXPECT_EQ(stylesWhere([](const Style& s) { return s.wp2.shakerOpenPatterns == "open_afro_organic"; }), organic);
    for (const auto& [id, s] : kmtest::shippedVariant().styles) {
        // Together with the set above this leaves no third value. It also covers bhangra and
        // bossa, which must read "open" although their wp2 block is not present.
        if (!organic.count(id)) {
            EXPECT_EQ(s.wp2.shakerOpenPatterns, "open") << id;
        }
    }
}

TEST(ShippedPacksFacts, Wp2MinimalTechno) {
    const Style& s = kmtest::shippedVariantStyle("techno_minimal");
    const Wp2Style& w = s.wp2;
    EXPECT_EQ(w.profile, "Minimal");
    EXPECT_EQ(w.templateName, "techno");
    EXPECT_EQ(w.forbidden, (std::set<std::string>{"Kick_BigRoom", "Kick_Hardstyle", "Kick_World_African", "Kick_World_Asian"}));
    // The map holds pointers into s.parts, valid as long as that vector is left unchanged. If two
    // parts shared an id, the later one would win.
    std::map<std::string, const StylePart*> parts;
    for (const StylePart& p : s.parts) parts[p.id] = &p;
    EXPECT_EQ(parts.at("kick")->families,
              (WeightMap{{"Kick_Techno_Classic", 40}, {"Kick_Techno_Light", 40}, {"Kick_Techno_Modern", 20}}));
    EXPECT_EQ(parts.at("rim")->families, (WeightMap{{"Snare_Rimshot", 75}, {"Snare_Rimshot_808", 25}}));
    EXPECT_EQ(parts.at("hat")->families.size(), 5u);
    EXPECT_EQ(parts.at("shaker")->families.size(), 5u);
    EXPECT_EQ(parts.at("perc1")->families.size(), 3u);
    EXPECT_EQ(w.backbeatParts, (std::map<std::string, std::string>{{"clap", "clap"}, {"snare", "snare"}, {"rim", "rim"}}));
    // The rim serves twice: as a part with its own patterns at presence 100, and as a backbeat
    // voice through this shared entry, which brings its own "2-4" with both hits at 96.
    const Wp2SharedBackbeat& rim = w.backbeatShared.at("rim");
    ASSERT_EQ(rim.patterns.size(), 1u);
    EXPECT_EQ(rim.patterns[0].name, "2-4");
    EXPECT_EQ(rim.patterns[0].weight, 1);
    EXPECT_EQ(rim.patterns[0].bars, (std::vector<std::vector<PatternHit>>{{{4, 96}, {12, 96}}}));
    // The numbers fit positions in the rim's own pattern list: 0 click, 2 syncope, 3 roll-on.
    // Position 1, "2-4", is the one left out. Reordering the rim patterns would therefore require
    // new numbers here, and the name check below pins that order.
    EXPECT_EQ(rim.outside, (std::vector<int>{0, 2, 3}));
    const std::vector<std::string> rimNames = {"click", "2-4", "syncope", "roll-on"};
    ASSERT_EQ(parts.at("rim")->patterns.size(), rimNames.size());
    for (std::size_t i = 0; i < rimNames.size(); ++i) {
        EXPECT_EQ(parts.at("rim")->patterns[i].name, rimNames[i]);
    }
    EXPECT_EQ(parts.at("rim")->presence, 100);

    // One bar with hits at steps 4 and 12, counted from 0, which are beats 2 and 4 of a
    // sixteen-step bar. The added clap and snare share these values, 110 and 114, and are louder
    // than the rim's 96.
    const std::vector<std::vector<PatternHit>> twoFour = {{{4, 110}, {12, 114}}};
    const StylePart& clap = *parts.at("clap");
    EXPECT_EQ(clap.role, "clap");
    EXPECT_EQ(clap.presence, 0);
    EXPECT_EQ(clap.category, "CLAP");
    EXPECT_EQ(clap.families.size(), 4u);
    EXPECT_EQ(clap.gain, 52);
    EXPECT_FALSE(clap.swing);
    EXPECT_FALSE(clap.fixed);
    EXPECT_EQ(clap.vary, 30);
    ASSERT_EQ(clap.patterns.size(), 1u);
    EXPECT_EQ(clap.patterns[0].bars, twoFour);
    const StylePart& snare = *parts.at("snare");
    EXPECT_EQ(snare.role, "snare");
    EXPECT_EQ(snare.category, "SNARE");
    EXPECT_EQ(snare.families.size(), 5u);
    EXPECT_EQ(snare.gain, 50);
    ASSERT_EQ(snare.patterns.size(), 1u);
    EXPECT_EQ(snare.patterns[0].bars, twoFour);

    EXPECT_TRUE(w.partSpecial.empty());
    // One expected row. The rows below are filled by position, so moving a member here means
    // moving the column in each of them.
    struct Candy {
        const char* name;
        const char* bank;
        double pct;
        double lo;
        double hi;
        const char* role;
    };
    const Candy candy[] = {{"cowbell_main", "Perc_Cowbell_Main", 5.7, 14, 26, "perc_mid"},
                           {"glass", "Perc_Glass", 10, 12, 23, "perc_mid"},
                           {"high_bell", "Perc_High_Bell", 7, 10, 22, "perc_high"},
                           {"clave", "Perc_High_Clave", 10, 12, 23, "perc_high"},
                           {"mid_sweet", "Perc_Mids_Sweet", 12, 10, 22, "perc_mid"}};
    // The length has to be right before the loop indexes five entries. The order of the list is
    // part of the expectation, since entry i is compared with row i.
    ASSERT_EQ(w.earCandy.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(w.earCandy[i].name, candy[i].name);
        EXPECT_EQ(w.earCandy[i].bank, candy[i].bank);
        // EXPECT_EQ compares doubles exactly, without a tolerance. This works while the stored
        // value is the plain decimal, such as 5.7; rescaling it on load could shift the last bit
        // and fail the check.
        EXPECT_EQ(w.earCandy[i].pct, candy[i].pct);
        EXPECT_EQ(w.earCandy[i].gainLo, candy[i].lo);
        EXPECT_EQ(w.earCandy[i].gainHi, candy[i].hi);
        EXPECT_EQ(w.earCandy[i].role, candy[i].role);
    }
    EXPECT_EQ(w.earCandyMax, 1);
    EXPECT_EQ(w.lowPercAfricanPct, 0);
    EXPECT_EQ(s.tambReverbOverlayPct, 0);
    EXPECT_EQ(w.heavySnareUnderClapPct, 0);
    EXPECT_EQ(w.clapOnKickPct, 0);
    EXPECT_EQ(w.rimshotPercPct, 15);
    EXPECT_EQ(w.rimshotPercBanks, (WeightMap{{"Snare_Rimshot", 100}}));
    EXPECT_TRUE(w.snareLayers.empty());
    EXPECT_EQ(w.shakerMode, (WeightMap{{"fast", 85}, {"open", 15}}));
    EXPECT_EQ(w.shakerOpenPatterns, "open");
    EXPECT_EQ(w.rideGain, 0.82);
    EXPECT_TRUE(w.backbeat);
    EXPECT_EQ(w.backbeatPresence, 45);
    // The keys are the same three as in backbeatParts, so each mode that can be picked has a part
    // to go to. The weights add up to 100 (55 + 25 + 20).
    EXPECT_EQ(w.backbeatModes, (WeightMap{{"clap", 55}, {"snare", 25}, {"rim", 20}}));
    EXPECT_EQ(w.clapLayerIfSnare, 8);

    // Future house: no backbeat presence of its own, candidates clap (100) and snare (45).
    const Style& future = kmtest::shippedVariantStyle("future_house");
    // The value is -1 because 0 would be a real presence. Code using this field has to test for a
    // negative number before treating it as a percentage.
    EXPECT_EQ(future.wp2.backbeatPresence, -1);
    EXPECT_TRUE(future.wp2.backbeatShared.at("snap").outside.empty());
    for (const StylePart& p : future.parts) {
        if (p.id == "clap") {
            EXPECT_EQ(p.presence, 100);
        }
        if (p.id == "snare") {
            EXPECT_EQ(p.presence, 45);
        }
    }
}

TEST(ShippedPacksFacts, Wp3) {
    EXPECT_TRUE(kmtest::shippedVariant().wp3.present);
    EXPECT_EQ(kmtest::shippedVariant().wp3.rulesVersion, 5);
    EXPECT_EQ(kmtest::shippedVariant().wp3.liveKitFadeMs, 5);
    EXPECT_EQ(stylesWhere([](const Style& s) { return s.wp3.present; }), kPackStyles);
    EXPECT_EQ(stylesWhere([](const Style& s) { return s.wp3.crashWhitelist; }),
              (std::set<std::string>{"classic_house", "garage_house_4x4_ukg", "house_speed_garage", "organic_house", "ukg_2step"}));
    EXPECT_EQ(stylesWhere([](const Style& s) { return s.wp3.hatChokeLiveKit; }),
              (std::set<std::string>{"rock", "poppunk", "shuffle_rock", "jazz_swing", "jazz_waltz"}));
    // Only 73 styles name crash banks, fewer than carry the pack, so an empty crashBanks is a
    // normal state that readers of the field must handle.
    EXPECT_EQ(stylesWhere([](const Style& s) { return !s.wp3.crashBanks.empty(); }).size(), 73u);
    const Wp3Style& classic = kmtest::shippedVariantStyle("classic_house").wp3;
    EXPECT_EQ(classic.crashP4Pct, 28);
    EXPECT_EQ(classic.crashP2Pct, 18);
    EXPECT_EQ(classic.crashSecondPct, 35);
    EXPECT_TRUE(classic.crashWhitelist);
    EXPECT_FALSE(classic.hatChokeLiveKit);
    const Wp3Style& minimal = kmtest::shippedVariantStyle("techno_minimal").wp3;
    EXPECT_EQ(minimal.crashP4Pct, 24);
    EXPECT_EQ(minimal.crashP2Pct, 0);
    EXPECT_EQ(minimal.crashSecondPct, 0);
    EXPECT_FALSE(minimal.crashWhitelist);
    // The five weights add up to 100 (7 + 27 + 40 + 5 + 21).
    EXPECT_EQ(minimal.crashBanks, (WeightMap{{"Crash_Acoustic", 7}, {"Crash_Classic", 27}, {"Crash_Light", 40},
                                             {"Crash_LoFi", 5}, {"Crash_Main", 21}}));
    EXPECT_EQ(minimal.crashGainPct, 30);
    EXPECT_FALSE(minimal.hatChokeLiveKit);
}

TEST(ShippedPacksFacts, Wp5) {
    const Wp5Global& g = kmtest::shippedVariant().wp5;
    EXPECT_TRUE(g.present);
    EXPECT_EQ(g.rulesVersion, 6);
    EXPECT_EQ(g.reverseClapGainMinPct, 30);
    EXPECT_EQ(g.reverseClapGainMaxPct, 45);
    EXPECT_EQ(g.reverseClapGainCapPct, 50);
    // The four mask shares add up to 100 (40 + 35 + 20 + 5), so raising one means lowering
    // another.
    EXPECT_EQ(g.maskContinuousPct, 40);
    EXPECT_EQ(g.maskPhraseGapsPct, 35);
    EXPECT_EQ(g.maskStaggeredGapsPct, 20);
    EXPECT_EQ(g.maskSparsePct, 5);
    EXPECT_EQ(g.sameFilePct, 85);
    EXPECT_EQ(stylesWhere([](const Style& s) { return s.wp5.present; }), kPackStyles);
    std::map<std::string, int> modes;
    for (const auto& [id, s] : kmtest::shippedVariant().styles) {
        // Styles without the pack are left out; otherwise bhangra and bossa would be counted under
        // whatever mode their unused block holds. A mode that no style uses gets no entry.
        if (s.wp5.present) ++modes[s.wp5.sidechainMode];
    }
    // The counts add up to 99 (34 + 27 + 27 + 11), the number of styles in kPackStyles. A style
    // added to the pack has to raise one of them.
    EXPECT_EQ(modes, (std::map<std::string, int>{{"beat", 34}, {"kick", 27}, {"off", 27}, {"auto", 11}}));
    EXPECT_EQ(stylesWhere([](const Style& s) { return s.wp5.frHatsPct > 0; }),
              (std::set<std::string>{"classic_house", "deep_house", "tech_house", "garage_house_4x4_ukg", "electro_house",
                                     "progressive_house", "house_speed_garage", "deep_tech", "ukg_2step", "disco", "funk"}));
    const Wp5Style& classic = kmtest::shippedVariantStyle("classic_house").wp5;
    EXPECT_EQ(classic.sidechainMode, "beat");
    EXPECT_EQ(classic.releaseMin, 0.25);
    EXPECT_EQ(classic.releaseMax, 0.6);
    // Each row is chance, lowest amount, highest amount. For closed_hat that is a chance of 72
    // with an amount between 35 and 65.
    const std::map<std::string, std::array<double, 3>> roles = {
        {"closed_hat", {72, 35, 65}}, {"open_hat", {8, 10, 25}},   {"shaker_fast", {64, 25, 50}},
        {"shaker_open", {34, 20, 40}}, {"perc_low", {60, 35, 65}}, {"perc_mid", {55, 25, 50}},
        {"perc_high", {55, 25, 50}},  {"tom", {26, 20, 35}},       {"ride", {47, 25, 55}},
        {"crash", {30, 20, 40}},      {"non_backbeat_snare", {13, 15, 25}},
    };
    // Equal sizes plus a successful at() for each expected role prove that both maps have the same
    // keys. The size check alone catches an extra role; at() throws for an absent one.
    ASSERT_EQ(classic.roles.size(), roles.size());
    for (const auto& [role, pump] : roles) {
        SCOPED_TRACE(role);
        EXPECT_EQ(classic.roles.at(role).chancePct, pump[0]);
        EXPECT_EQ(classic.roles.at(role).amountMinPct, pump[1]);
        EXPECT_EQ(classic.roles.at(role).amountMaxPct, pump[2]);
    }
    EXPECT_EQ(classic.reverseClapChancePct, 0);
    // The weights are stored and add up to 100 even though the chance is 0, so filled weights do
    // not mean the style uses a reverse clap.
    EXPECT_EQ(classic.reverseClapWeights, (std::array<double, 4>{75, 10, 10, 5}));
    EXPECT_EQ(classic.frHatsPct, 10);
}

TEST(ShippedPacksFacts, Wp6) {
    const Wp6Global& g = kmtest::shippedVariant().wp6;
    EXPECT_TRUE(g.present);
    EXPECT_EQ(g.rulesVersion, 7);
    EXPECT_EQ(g.orloNewPct, 25);
    EXPECT_EQ(g.orloLegacyPct, 0);
    EXPECT_EQ(g.orloSmoothingMs, 20);
    EXPECT_EQ(stylesWhere([](const Style& s) { return s.wp6.present; }), kPackStyles);
    // These styles have no swing: the chance is 0 and the range is closed at 50, the even split of
    // a pair of steps. Go by this list and not by the ids, as shuffle_rock and jazz_swing are in
    // it. The test makes no claim that styles outside the list swing.
    const std::set<std::string> straight = {"psytrance", "afro_6_8", "arabic_maqsum", "arabic_baladi", "arabic_saidi",
                                            "arabic_malfuf", "turkish_9_8", "arabic_wahda", "arabic_ayoub",
                                            "arabic_dabke", "arabic_chiftetelli", "arabic_samai", "shuffle_rock",
                                            "ballad", "jazz_swing"};
    for (const std::string& id : straight) {
        const Wp6Style& w = kmtest::shippedVariantStyle(id).wp6;
        EXPECT_EQ(w.swingChancePct, 0) << id;
        EXPECT_EQ(w.swingMinPct, 50) << id;
        EXPECT_EQ(w.swingMaxPct, 50) << id;
    }
    EXPECT_EQ(kmtest::shippedVariantStyle("classic_house").wp6.swingChancePct, 55);
    EXPECT_EQ(kmtest::shippedVariantStyle("classic_house").wp6.swingMinPct, 53);
    EXPECT_EQ(kmtest::shippedVariantStyle("classic_house").wp6.swingMaxPct, 60);
    EXPECT_EQ(kmtest::shippedVariantStyle("techno_minimal").wp6.swingChancePct, 45);
    EXPECT_EQ(kmtest::shippedVariantStyle("techno_minimal").wp6.swingMinPct, 52);
    EXPECT_EQ(kmtest::shippedVariantStyle("techno_minimal").wp6.swingMaxPct, 60);
    // Khaleeji's handclaps swing.
    EXPECT_EQ(kmtest::shippedVariantStyle("arabic_khaleeji").wp6.swingChancePct, 90);
    // The range starts well above the even split of 50 and above the other two styles checked
    // here, which start at 53 and 52.
    EXPECT_EQ(kmtest::shippedVariantStyle("arabic_khaleeji").wp6.swingMinPct, 58);
    EXPECT_EQ(kmtest::shippedVariantStyle("arabic_khaleeji").wp6.swingMaxPct, 62);
}

TEST(ShippedPacksFacts, P27Pack) {
    const P27Rules& p = kmtest::shippedVariant().p27;
    EXPECT_TRUE(p.loaded);
    EXPECT_EQ(p.rulesVersion, 8);
    EXPECT_EQ(p.edmBanks, (WeightMap{{"Snare_Dance_Tight", 60}, {"Snare_Dance_Main", 30}, {"Snare_Rimshot", 10}}));
    EXPECT_EQ(p.trapBanks, (WeightMap{{"Snare_Trap_Short", 100}}));
    EXPECT_EQ(p.maxActiveMs, 250);
    EXPECT_EQ(p.tailHits, 4);
    EXPECT_EQ(p.lengthMinBeats, 0.1667);
    EXPECT_EQ(p.lengthMaxBeats, 0.7);
    // The default equals the minimum, so a length left alone sits at the short end of the range.
    // The comparison is exact: the rulebook holds the decimal 0.1667, and writing 1.0 / 6 here
    // would fail.
    EXPECT_EQ(p.lengthDefaultBeats, 0.1667);
    EXPECT_EQ(p.floorAtKey, 0.05);
    EXPECT_EQ(p.preDipMs, 2.5);
    EXPECT_EQ(p.fallMs, 3.0);
    EXPECT_EQ(p.externalMidiSmoothMs, 2.0);
    EXPECT_EQ(p.frLevel, 0.8);
    EXPECT_EQ(p.frAmountMin, 50);
    EXPECT_EQ(p.frAmountMax, 100);
    EXPECT_EQ(p.independentHatPct, 50);
    EXPECT_EQ(p.timingStraight, 0.5);
    EXPECT_EQ(p.timingReference, 0.8);
    EXPECT_EQ(p.layerDb, -3.0);
    // The same 25 appears in the wp6 pack, where the legacy share is 0, in line with the switches
    // checked next. The two packs store the value separately, so a change has to be made in both.
    EXPECT_EQ(p.orloNewPct, 25);
    EXPECT_TRUE(p.orloNewOn);
    EXPECT_FALSE(p.orloLegacyOn);
    EXPECT_EQ(p.orloAlgo, 2);
    // A vector of pairs and not a map, because the profiles are compared in stored order. All
    // fourteen are listed in the pack yet marked inactive.
    const std::vector<std::pair<std::string, std::string>> inactive = {
        {"Future Bass", "bass"}, {"Melodic Dubstep", "bass"}, {"Brostep", "bass"}, {"Riddim", "bass"},
        {"Tearout", "bass"}, {"EDM Trap", "bass"}, {"Midtempo", "bass"}, {"Future Garage", "chill"},
        {"Chillstep", "chill"}, {"Indie / Acoustic Pop", "acoustic"}, {"Retrowave", "retro"},
        {"Sovietwave", "retro"}, {"Experimental Hardcore Hip-hop", "hiphop"}, {"Mambo", "world"}};
    ASSERT_EQ(p.inactiveProfiles.size(), inactive.size());
    for (std::size_t i = 0; i < inactive.size(); ++i) {
        EXPECT_EQ(p.inactiveProfiles[i].name, inactive[i].first);
        EXPECT_EQ(p.inactiveProfiles[i].templateName, inactive[i].second);
        EXPECT_FALSE(p.inactiveProfiles[i].active);
    }
}

TEST(ShippedPacksFacts, P27Styles) {
    EXPECT_EQ(stylesWhere([](const Style& s) { return s.p27.on; }), kPackStyles);
    const std::map<std::string, std::pair<int, int>> accents = {
        {"House", {104, 114}},          {"Techno", {106, 118}},         {"Trance", {108, 120}},
        {"Hard Dance", {112, 124}},     {"Breaks & Bass", {104, 118}},  {"Hip-hop & Trap", {96, 110}},
        {"Latin & Caribbean", {98, 112}}, {"Africa", {98, 112}},        {"Arabic & Turkish", {96, 108}},
        {"South Asia", {100, 112}},     {"Disco & Funk", {100, 114}},   {"Pop & Rock", {108, 122}},
        {"Downtempo & Jazz", {88, 104}},
    };
    const std::set<std::string> soft = {"Hip-hop & Trap", "Arabic & Turkish", "Downtempo & Jazz"};
    const std::set<std::string> edm = {"House", "Techno", "Trance", "Hard Dance"};
    for (const auto& [id, s] : kmtest::shippedVariant().styles) {
        if (!s.p27.on) continue;
        SCOPED_TRACE(id);
        // Accents follow the group of a style, not its id. at() throws for a group without a row,
        // so a new group among the pack styles needs one in this table.
        const auto [lo, hi] = accents.at(s.group);
        EXPECT_EQ(s.p27.accentMin, lo);
        EXPECT_EQ(s.p27.accentMax, hi);
        // Soft groups reuse the accent range for crashes: a style in "Hip-hop & Trap" gets 96 to
        // 110 for accent, swell and drop. The other groups share fixed crash ranges whatever their
        // accents, so House has accents of 104 to 114 but swells of 112 to 123.
        if (soft.count(s.group)) {
            EXPECT_EQ(s.p27.crashSwellMin, lo);
            EXPECT_EQ(s.p27.crashSwellMax, hi);
            EXPECT_EQ(s.p27.crashDropMin, lo);
            EXPECT_EQ(s.p27.crashDropMax, hi);
        } else {
            EXPECT_EQ(s.p27.crashSwellMin, 112);
            EXPECT_EQ(s.p27.crashSwellMax, 123);
            EXPECT_EQ(s.p27.crashDropMin, 115);
            EXPECT_EQ(s.p27.crashDropMax, 125);
        }
        EXPECT_EQ(s.p27.rollEdm, edm.count(s.group) == 1);
        EXPECT_EQ(s.p27.rollTrap, id == "trap" || id == "drill" || id == "phonk");
        // A style that matches none of the conditions below keeps an empty map and a chance of 0,
        // and the stored roll must then be empty too.
        WeightMap roll;
        double pct = 0;
        // The comma joins both assignments into one statement, so the if governs the pair. The
        // order of these lines matters: a later match overwrites an earlier one, which lets a rule
        // for an id win over the rule for its group.
        if (edm.count(s.group)) roll = kmtest::shippedVariant().p27.edmBanks, pct = 100;
        if (id == "trap" || id == "drill") roll = kmtest::shippedVariant().p27.trapBanks, pct = 100;
        if (id == "phonk") roll = kmtest::shippedVariant().p27.trapBanks, pct = 30;
        // These weights add up to 90, and those of dubstep to 85, so they are relative shares and
        // a draw must use their actual sum.
        if (id == "dnb") roll = {{"Snare_DnB_Main", 75}, {"Snare_DnB_Light", 15}}, pct = 100;
        if (id == "dubstep") roll = {{"Snare_BassHeavy", 70}, {"Snare_Dance_Tight", 10}, {"Snare_DnB_Main", 5}}, pct = 100;
        EXPECT_EQ(s.p27.rollBanks, roll);
        EXPECT_EQ(s.p27.rollPct, pct);
        EXPECT_EQ(s.p27.rollDenseOnly, id == "phonk");
    }

    const std::map<double, std::set<std::string>> caps = {
        {0, {"hiphop_lofi", "cumbia", "salsa", "samba", "merengue", "bachata", "reggae_onedrop", "afro_6_8", "highlife",
             "arabic_maqsum", "arabic_baladi", "arabic_saidi", "arabic_malfuf", "turkish_9_8", "arabic_wahda",
             "arabic_ayoub", "arabic_khaleeji", "arabic_dabke", "arabic_chiftetelli", "arabic_samai"}},
        {4, {"hiphop_boombap", "phonk", "triphop"}},
        {6, {"footwork", "grime", "trap", "drill", "hiphop_gfunk", "reggaeton", "dancehall", "baile_funk", "dembow",
             "afrobeats"}},
        {8, {"techno_minimal", "techno_dub", "moombahton", "ska", "amapiano", "kuduro", "jazz_waltz", "neosoul"}},
        {10, {"house_lofi", "rnb", "soca", "chillout", "jazz_swing"}},
        {12, {"techno_acid", "electro", "gqom", "funk", "boogie", "ballad"}},
        {16, {"techno", "techno_melodic", "techno_industrial", "breakbeat", "dnb_liquid", "newjack", "guaracha", "disco",
              "italo", "shuffle_rock"}},
        {20, {"techno_hard", "psytrance", "jungle", "halftime"}},
        {24, {"hardcore", "dnb", "dubstep"}},
        {30, {"house_speed_garage", "ukg_2step"}},
    };
    std::map<double, std::set<std::string>> stored;
    for (const auto& [id, s] : kmtest::shippedVariant().styles) {
        // A negative crashCap means the style has no cap, while 0 is a real cap that twenty styles
        // have. Testing for > 0 would lose that whole row. The caps are whole numbers, which a
        // double holds exactly, so they work as map keys.
        if (s.p27.crashCap >= 0) stored[s.p27.crashCap].insert(id);
    }
    EXPECT_EQ(stored, caps);
    std::size_t capped = 0;
    for (const auto& [cap, ids] : stored) capped += ids.size();
    // The rows hold 20 + 3 + 10 + 8 + 5 + 6 + 10 + 4 + 3 + 2 = 71 ids. That leaves 28 of the 99
    // pack styles without a cap.
    EXPECT_EQ(capped, 71u);
    // For these two the cap of 30 equals the wp3 value, so it takes nothing away. The cap is
    // stored beside that value and not worked into it: techno_minimal still reads 24 in wp3 with a
    // cap of 8.
    EXPECT_EQ(kmtest::shippedVariantStyle("house_speed_garage").wp3.crashP4Pct, 30);
    EXPECT_EQ(kmtest::shippedVariantStyle("ukg_2step").wp3.crashP4Pct, 30);

    std::map<std::string, std::pair<int, int>> kits;
    for (const auto& [id, s] : kmtest::shippedVariant().styles) {
        // As with the caps, a negative value means nothing is stated, while {0, 0} is an explicit
        // answer. The eleven styles that state one are the same eleven whose frHatsPct is above 0
        // in the Wp5 test.
        if (s.p27.kitLivePct >= 0) kits[id] = {s.p27.kitLivePct, s.p27.kitDiscoPct};
    }
    EXPECT_EQ(kits, (std::map<std::string, std::pair<int, int>>{
                        {"funk", {100, 0}}, {"disco", {50, 50}}, {"classic_house", {0, 0}}, {"deep_house", {0, 0}},
                        {"tech_house", {0, 0}}, {"garage_house_4x4_ukg", {0, 0}}, {"electro_house", {0, 0}},
                        {"progressive_house", {0, 0}}, {"house_speed_garage", {0, 0}}, {"deep_tech", {0, 0}},
                        {"ukg_2step", {0, 0}}}));

    EXPECT_EQ(stylesWhere([](const Style& s) { return s.p27.swingOverride; }), (std::set<std::string>{"electro_house"}));
    const P27Style& electro = kmtest::shippedVariantStyle("electro_house").p27;
    EXPECT_EQ(electro.swingOverrideActivationPct, 17);
    EXPECT_EQ(electro.swingOverrideRatioMinPct, 51);
    EXPECT_EQ(electro.swingOverrideRatioMaxPct, 55);
}

TEST(ShippedPacksFacts, RulesVersionOfEveryStyle) {
    for (const auto& [id, s] : kmtest::shippedVariant().styles) {
        // Only the two pointers are set, so the version has to follow from the rulebook and the
        // style alone. Both point at objects owned elsewhere, which must outlive the Ctx.
        Ctx ctx;
        ctx.rules = &kmtest::shippedVariant();
        ctx.style = &s;
        // The packs are numbered 4 to 8, and a style that has them reports the highest. Bhangra
        // and bossa stay at 3 inside the same variant, so the version belongs to the style and not
        // to the rulebook as a whole.
        EXPECT_EQ(ctx.rulesVersion(), kPackStyles.count(id) ? 8 : 3) << id;
        Ctx onBase;
        onBase.rules = &rules();
        onBase.style = &baseStyle(id);
        // The same id gives 3 on the base rulebook even where the variant gives 8, so reading the
        // packs into the variant must leave the base styles untouched.
        EXPECT_EQ(onBase.rulesVersion(), 3) << id;
    }
}

}  // namespace
}  // namespace km
