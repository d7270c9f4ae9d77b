/*
 * Reads the fixture rulebook and checks what the rule packs leave in the library-3 variant: global
 * data, data per style, defaults, clamps and accepted limits. Tests of plain fixture values look
 * them up through fixtureBase() and fixtureVariant(); tests that need other input edit a fresh
 * fixture, with variantWith for a single edit or by changing the JSON before the read. The packs
 * build on each other in the order wp2, wp3, wp5, wp6, p27, and a later one is checked against
 * style data from earlier ones, so a change to one pack can show up in the tests of another.
 */
#include <gtest/gtest.h>

#include "rules/rule_pack_p27.h"
#include "rules/rule_pack_wp2.h"
#include "rules/rule_packs_wp3_wp5_wp6.h"
#include "support/fixture_rulebooks.h"

namespace km {
namespace {

using kmtest::Json;
using Steps = std::vector<std::vector<std::int32_t>>;

using kmtest::fixtureBase;
using kmtest::fixtureVariant;

// The library-3 variant of the fixture with one edit; fails the test when the read fails.
Rules variantWith(const std::string& pointer, const std::string& value) {
    std::string error;
    const Rules base = kmtest::readRulebook(kmtest::mutated(kmtest::fullRulebookFixture(), pointer, value), &error);
    EXPECT_EQ(error, "") << pointer << " = " << value;
    // Returns a copy, since the variant belongs to base, which ends with this function. After a
    // failed read the result is an empty Rules, and a caller's styles.at(...) then throws, which
    // also ends that test as failed.
    return base.library3 ? *base.library3 : Rules();
}

// The packs belong to the library-3 variant alone. The base rules come from the same JSON and must
// show no trace of them, neither in the global data nor in a style.
TEST(RulePacks, OnlyTheVariantCarriesPacks) {
    const Rules& base = fixtureBase();
    EXPECT_FALSE(base.wp2.present);
    EXPECT_FALSE(base.wp3.present);
    EXPECT_FALSE(base.wp5.present);
    EXPECT_FALSE(base.wp6.present);
    EXPECT_FALSE(base.p27.loaded);
    for (const auto& [id, style] : base.styles) EXPECT_FALSE(style.wp2.present || style.wp3.present || style.p27.on) << id;
    const Rules& v3 = fixtureVariant();
    // One expectation covers the whole chain; on failure it does not tell which pack is absent.
    // ThePacksFormAChain checks them one by one.
    EXPECT_TRUE(v3.wp2.present && v3.wp3.present && v3.wp5.present && v3.wp6.present && v3.p27.loaded);
    // A style no pack lists keeps every default.
    const Style& afro = v3.styles.at("afro_6_8");
    EXPECT_FALSE(afro.wp2.present || afro.wp3.present || afro.wp5.present || afro.wp6.present || afro.p27.on);
}

// Checks the part of wp2 that belongs to no single style.
TEST(RulePacks, Wp2Global) {
    const Wp2Global& wp2 = fixtureVariant().wp2;
    EXPECT_EQ(wp2.rulesVersion, 4);
    EXPECT_EQ(wp2.kickExclusive.at("Kick_Hardstyle"), "hardstyle");
    EXPECT_EQ(wp2.fracturedBank, "Kick_Fractured");
    EXPECT_DOUBLE_EQ(wp2.fracturedMaxBpmFourOnFloor, 118);
    EXPECT_EQ(wp2.shakerPatterns.size(), 3u);
    EXPECT_EQ(wp2.shakerPatterns.at("open").at("offbeat4"), 45);
    EXPECT_EQ(wp2.closedHeavyBank, "Hat_Closed_Heavy");
    EXPECT_EQ(wp2.noRollSnareBanks, std::set<std::string>{"Snare_Blooming"});
    EXPECT_EQ(wp2.specialOnlyNewSound.size(), 3u);
    // Steps are stored from zero while the JSON counts from one, so 1, 7, 13 in the rulebook
    // become 0, 6, 12 here. The outer list holds the two bars a clave must have.
    EXPECT_EQ(wp2.claveSon32, (Steps{{0, 6, 12}, {4, 8}}));
    EXPECT_EQ(wp2.claveRumba32, (Steps{{0, 6, 14}, {4, 8}}));
    EXPECT_EQ(wp2.tomContour.at("HHMMLL"), 45);
    EXPECT_EQ(wp2.tomContourVelocity, (std::vector<std::int32_t>{82, 72, 87, 76, 94, 104}));
}

// Empties or moves keys of the global section to see which ones may be left out and where each is
// looked for.
TEST(RulePacks, Wp2GlobalDefaultsAndVersion) {
    Json root = kmtest::fullRulebookFixture();
    root["wp2"].erase("rules_version");
    // A decoy: the version belongs at the top of the pack, so this 9 must be ignored and the
    // default 4 used. The last line of the test puts 9 in the right place and gets it back.
    root["wp2"]["global"]["rules_version"] = 9;
    root["wp2"]["global"]["fractured"] = Json::object();
    root["wp2"]["global"]["closed_heavy"] = Json::object();
    // 2.9 is cut to step 2 and stored as 1; rounding would give 3 and store 2. The empty second
    // bar is allowed and still counts towards the two bars.
    root["wp2"]["global"]["clave"]["son_3_2"] = Json::parse("[[2.9], []]");
    const Rules base = kmtest::readRulebook(root);
    ASSERT_NE(base.library3, nullptr);
    const Wp2Global& wp2 = base.library3->wp2;
    EXPECT_EQ(wp2.rulesVersion, 4);
    EXPECT_EQ(wp2.fracturedBank, "Kick_Fractured");
    EXPECT_EQ(wp2.closedHeavyMaxPerBar, 4);
    EXPECT_EQ(wp2.claveSon32, (Steps{{1}, {}}));
    EXPECT_EQ(variantWith("/wp2/rules_version", "9").wp2.rulesVersion, 9);
}

// classic_house takes its sounds from family weights per category, so wp2 changes those and not
// the weights of separate parts.
TEST(RulePacks, Wp2StyleOfAProfileStyle) {
    const Style& house = fixtureVariant().styles.at("classic_house");
    const Wp2Style& wp2 = house.wp2;
    EXPECT_TRUE(wp2.present);
    EXPECT_EQ(wp2.profile, "Classic / Chicago House");
    EXPECT_EQ(wp2.templateName, "house");
    EXPECT_EQ(wp2.forbidden, (std::set<std::string>{"Kick_Hardstyle", "Kick_World_Asian"}));
    // "families" replaces only the categories it names.
    EXPECT_EQ(house.familyWeights.at("KICK"), (WeightMap{{"Kick_House_Classic", 80}, {"Kick_House_Deep", 20}}));
    // CLAP must come through unchanged, which shows that the families are merged by category and
    // the map is not replaced as a whole.
    EXPECT_EQ(house.familyWeights.at("CLAP"), (WeightMap{{"Clap_Classic", 40}, {"Clap_Main", 60}}));
    EXPECT_EQ(wp2.slots.at("high").at("Perc_Mids_Sweet"), 30);
    EXPECT_EQ(wp2.rim.at("Snare_Rimshot"), 100);
    EXPECT_EQ(wp2.partSpecial.at("tamb").bank, "Perc_High_Tamb_Reverb");
    EXPECT_DOUBLE_EQ(wp2.partSpecial.at("tamb").pct, 6);
    // Ear candy in rank order, then by name.
    std::vector<std::string> order;
    // The names are collected into a list so that one comparison checks both the order and the
    // absence of extra entries. The indices used below rely on this order: 0 is cowbell_main and 1
    // is mid_sweet.
    for (const Wp2EarCandy& candy : wp2.earCandy) order.push_back(candy.name);
    EXPECT_EQ(order, (std::vector<std::string>{"cowbell_main", "mid_sweet", "accordion", "zither"}));
    EXPECT_EQ(wp2.earCandy[1].role, "perc_mid");
    EXPECT_DOUBLE_EQ(wp2.earCandy[0].gainLo, 14);
    EXPECT_DOUBLE_EQ(wp2.earCandy[0].gainHi, 26);
    EXPECT_EQ(wp2.earCandyMax, 2);
    EXPECT_EQ(wp2.earCandySlot, 1);
    // This value comes from the pack but is kept in the style itself, not in its wp2 member.
    EXPECT_DOUBLE_EQ(house.tambReverbOverlayPct, 4);
    EXPECT_EQ(wp2.shakerOpenPatterns, "open_afro_organic");
    EXPECT_TRUE(wp2.backbeat);
    EXPECT_DOUBLE_EQ(wp2.backbeatPresence, 98);
    EXPECT_EQ(wp2.layerIfClap.size(), 3u);
    // These four numbers differ from the defaults 35, 55, 50 and 8 that techno ends up with in the
    // next test, so they prove that the entry was read.
    EXPECT_DOUBLE_EQ(wp2.snareLayerGainLo, 30);
    EXPECT_DOUBLE_EQ(wp2.snareLayerGainHi, 50);
    EXPECT_DOUBLE_EQ(wp2.snapLayerGain, 45);
    EXPECT_DOUBLE_EQ(wp2.clapLayerIfSnare, 12);
}

// techno defines its own parts with patterns. Here wp2 changes the parts themselves: it can add
// one, replace the patterns of another and set bank weights for a third.
TEST(RulePacks, Wp2StyleOfAPatternsStyle) {
    const Style& techno = fixtureVariant().styles.at("techno");
    const Wp2Style& wp2 = techno.wp2;
    // Stops the test before parts[3] is used if the added part is absent.
    ASSERT_EQ(techno.parts.size(), 4u);
    // A part from add_parts goes behind the existing ones, so the earlier parts keep their
    // indices.
    EXPECT_EQ(techno.parts[3].id, "snare");
    EXPECT_DOUBLE_EQ(techno.parts[3].presence, 0);
    EXPECT_EQ(techno.parts[0].families, (WeightMap{{"Kick_Techno_Classic", 40}, {"Kick_Techno_Modern", 60}}));
    ASSERT_EQ(techno.parts[2].patterns.size(), 2u);
    EXPECT_EQ(techno.parts[2].patterns[1].bars.size(), 2u);
    // Step 15 counts from zero and is the last of the bar's 16 steps, written as 16 in the JSON.
    EXPECT_EQ(techno.parts[2].patterns[1].bars[1].back(), (PatternHit{15, 80}));
    // Defaults of the keys the entry leaves out.
    EXPECT_EQ(wp2.earCandyMax, 1);
    EXPECT_EQ(wp2.earCandySlot, 0);
    EXPECT_DOUBLE_EQ(wp2.lowPercAfricanPct, 0);
    EXPECT_DOUBLE_EQ(techno.tambReverbOverlayPct, 0);
    EXPECT_EQ(wp2.shakerOpenPatterns, "open");
    EXPECT_EQ(wp2.snareLayers.at("Snare_Blooming"), 8);
    EXPECT_DOUBLE_EQ(wp2.rideGain, 0.82);
    // Without "layer_if_clap" the layer gains keep their defaults.
    EXPECT_DOUBLE_EQ(wp2.snareLayerGainLo, 35);
    EXPECT_DOUBLE_EQ(wp2.snareLayerGainHi, 55);
    EXPECT_DOUBLE_EQ(wp2.snapLayerGain, 50);
    EXPECT_DOUBLE_EQ(wp2.clapLayerIfSnare, 8);
    EXPECT_EQ(wp2.backbeatParts.at("snare"), "snare");
    const Wp2SharedBackbeat& shared = wp2.backbeatShared.at("clap");
    EXPECT_EQ(shared.outside, std::vector<std::int32_t>{1});
    // With four steps to a beat, steps 4 and 12 are beats 2 and 4: 4 / 4 + 1 = 2 and 12 / 4 + 1 =
    // 4. This is the 2-and-4 without which the reader refuses a shared backbeat.
    EXPECT_EQ(shared.patterns[0].bars[0], (std::vector<PatternHit>{{4, 96}, {12, 96}}));
}

// Not every odd value is refused. A slot outside 0..2 is moved to the nearest end, so 5 gives 2
// and -3 gives 0, and the read still succeeds.
TEST(RulePacks, Wp2ClampsAndAcceptsEdges) {
    EXPECT_EQ(variantWith("/wp2/styles/classic_house/ear_candy_slot", "5").styles.at("classic_house").wp2.earCandySlot, 2);
    EXPECT_EQ(variantWith("/wp2/styles/classic_house/ear_candy_slot", "-3").styles.at("classic_house").wp2.earCandySlot, 0);
    // The upper limit has a little slack: 100.0001 passes and is stored as it stands, not cut to
    // 100, while 100.001 is refused. Code that uses a weight must not count on exactly 100 as its
    // maximum.
    EXPECT_EQ(variantWith("/wp2/styles/classic_house/rim/Snare_Rimshot", "100.0001").styles.at("classic_house").wp2.rim.at("Snare_Rimshot"), 100.0001);
    // A weight that is not a number is left out without an error, so the map ends up empty.
    EXPECT_TRUE(variantWith("/wp2/styles/classic_house/rim/Snare_Rimshot", "\"heavy\"").styles.at("classic_house").wp2.rim.empty());
    // An empty "outside" is valid, unlike an empty "patterns", which is refused.
    EXPECT_TRUE(variantWith("/wp2/styles/techno/backbeat_shared/clap/outside", "[]").styles.at("techno").wp2.backbeatShared.at("clap").outside.empty());
}

// Compares a style without crash banks of its own, classic_house, with one that names them,
// techno.
TEST(RulePacks, Wp3) {
    const Rules& v3 = fixtureVariant();
    EXPECT_EQ(v3.wp3.rulesVersion, 5);
    EXPECT_DOUBLE_EQ(v3.wp3.liveKitFadeMs, 5);
    const Wp3Style& house = v3.styles.at("classic_house").wp3;
    EXPECT_TRUE(house.present);
    EXPECT_DOUBLE_EQ(house.crashP4Pct, 28);
    EXPECT_DOUBLE_EQ(house.crashP2Pct, 18);
    EXPECT_DOUBLE_EQ(house.crashSecondPct, 35);
    // The whitelist allows a crash chance for 2-bar phrases, here 18. For techno, which is not on
    // it, even 0.5 is refused.
    EXPECT_TRUE(house.crashWhitelist);
    EXPECT_TRUE(house.crashBanks.empty());
    // With no banks given, the gain stays at its default of 30; ClampedValues shows that even an
    // explicit gain is then ignored.
    EXPECT_DOUBLE_EQ(house.crashGainPct, 30);
    EXPECT_FALSE(house.hatChokeLiveKit);
    const Wp3Style& techno = v3.styles.at("techno").wp3;
    EXPECT_EQ(techno.crashBanks, (WeightMap{{"Crash_Light", 40}, {"Crash_Main", 60}}));
    EXPECT_DOUBLE_EQ(techno.crashGainPct, 35);
    EXPECT_TRUE(techno.hatChokeLiveKit);
}

// Global reverse clap and hat settings first, then the sidechain and effect chances of two styles.
TEST(RulePacks, Wp5) {
    const Rules& v3 = fixtureVariant();
    EXPECT_EQ(v3.wp5.rulesVersion, 6);
    EXPECT_DOUBLE_EQ(v3.wp5.reverseClapGainMinPct, 30);
    EXPECT_DOUBLE_EQ(v3.wp5.reverseClapGainMaxPct, 45);
    EXPECT_DOUBLE_EQ(v3.wp5.maskPhraseGapsPct, 35);
    EXPECT_DOUBLE_EQ(v3.wp5.sameFilePct, 85);
    const Wp5Style& house = v3.styles.at("classic_house").wp5;
    EXPECT_EQ(house.sidechainMode, "beat");
    EXPECT_DOUBLE_EQ(house.releaseMin, 0.25);
    EXPECT_DOUBLE_EQ(house.roles.at("closed_hat").amountMaxPct, 65);
    EXPECT_EQ(house.roles.size(), 3u);
    // This chance also matters to p27: a style with forward/reverse hats must have an entry in
    // kit_character, whereas techno, with 0 below, may go without.
    EXPECT_DOUBLE_EQ(house.frHatsPct, 10);
    const Wp5Style& techno = v3.styles.at("techno").wp5;
    EXPECT_DOUBLE_EQ(techno.reverseClapChancePct, 12);
    // The four weights are kept apart from the chance of 12 above. They add up to 100 in the
    // fixture, but nothing here shows that the reader demands it.
    EXPECT_EQ(techno.reverseClapWeights, (std::array<double, 4>{70, 15, 10, 5}));
    EXPECT_DOUBLE_EQ(techno.frHatsPct, 0);
}

TEST(RulePacks, Wp6) {
    const Rules& v3 = fixtureVariant();
    EXPECT_EQ(v3.wp6.rulesVersion, 7);
    EXPECT_EQ(v3.wp6.orloNewPct, 25);
    EXPECT_DOUBLE_EQ(v3.wp6.orloSmoothingMs, 20);
    const Wp6Style& house = v3.styles.at("classic_house").wp6;
    EXPECT_DOUBLE_EQ(house.swingChancePct, 55);
    EXPECT_DOUBLE_EQ(house.swingMinPct, 53);
    EXPECT_DOUBLE_EQ(house.swingMaxPct, 60);
    // An entry without "swing" still counts.
    const Wp6Style& techno = v3.styles.at("techno").wp6;
    EXPECT_TRUE(techno.present);
    // The defaults mean no swing: the chance is 0, and 50 is the lowest share wp6 accepts, so the
    // range is a single point.
    EXPECT_DOUBLE_EQ(techno.swingChancePct, 0);
    EXPECT_DOUBLE_EQ(techno.swingMinPct, 50);
    EXPECT_DOUBLE_EQ(techno.swingMaxPct, 50);
}

// p27 comes last and fills a P27Style for the styles covered by the earlier packs, from settings
// that the JSON groups by topic rather than by style.
TEST(RulePacks, P27) {
    const Rules& v3 = fixtureVariant();
    const P27Rules& p27 = v3.p27;
    EXPECT_EQ(p27.rulesVersion, 8);
    EXPECT_EQ(p27.edmBanks.size(), 3u);
    EXPECT_DOUBLE_EQ(p27.lengthMinBeats, 0.1667);
    EXPECT_DOUBLE_EQ(p27.lengthDefaultBeats, 0.1667);
    EXPECT_DOUBLE_EQ(p27.frAmountMax, 100);
    EXPECT_EQ(p27.orloAlgo, 2);
    // Guards the indices below, which would read past the end of a shorter list.
    ASSERT_EQ(p27.inactiveProfiles.size(), 2u);
    EXPECT_EQ(p27.inactiveProfiles[0].name, "Future Bass");
    EXPECT_EQ(p27.inactiveProfiles[0].templateName, "bass");
    EXPECT_EQ(p27.inactiveProfiles[1].name, "Mambo");

    const P27Style& house = v3.styles.at("classic_house").p27;
    EXPECT_TRUE(house.on);
    EXPECT_EQ(house.accentMin, 104);
    EXPECT_EQ(house.accentMax, 114);
    EXPECT_TRUE(house.rollEdm);
    EXPECT_FALSE(house.rollTrap);
    // classic_house has no roll banks of its own, so it gets the common EDM set.
    EXPECT_EQ(house.rollBanks, p27.edmBanks);
    EXPECT_DOUBLE_EQ(house.rollPct, 100);
    EXPECT_EQ(house.crashSwellMin, 112);
    EXPECT_EQ(house.crashDropMin, 115);
    EXPECT_EQ(house.crashDropMax, 125);
    EXPECT_EQ(house.kitLivePct, 0);
    EXPECT_EQ(house.kitDiscoPct, 0);
    // -1 stands for "no cap". It cannot be mistaken for a value from the rulebook, because a
    // negative cap is refused.
    EXPECT_DOUBLE_EQ(house.crashCap, -1);
    EXPECT_TRUE(house.swingOverride);
    EXPECT_DOUBLE_EQ(house.swingOverrideRatioMinPct, 51);

    // Own banks win over the EDM banks; no forward/reverse hats, so no kit character.
    const P27Style& techno = v3.styles.at("techno").p27;
    // The weights are taken over as written: 70 and 10 add up to 80 and are not scaled to 100.
    EXPECT_EQ(techno.rollBanks, (WeightMap{{"Snare_BassHeavy", 70}, {"Snare_Dance_Tight", 10}}));
    EXPECT_DOUBLE_EQ(techno.rollPct, 100);
    // A cap may only lower the crash chance. For techno 24 is still accepted and 25 refused, so 16
    // is a real reduction.
    EXPECT_DOUBLE_EQ(techno.crashCap, 16);
    // -1 means that no kit character was given, which is not the same as the 0 that classic_house
    // gets from its entry.
    EXPECT_EQ(techno.kitLivePct, -1);
    EXPECT_FALSE(techno.swingOverride);

    // "dense_only" names a style wp6 does not cover: accepted, nothing applied.
    const P27Style& afro = v3.styles.at("afro_6_8").p27;
    EXPECT_FALSE(afro.on);
    EXPECT_TRUE(afro.rollBanks.empty());
}

// classic_house already rolls with the EDM banks at 100 percent. Listing it in trap_styles and
// dense_only as well shows which setting wins when several apply.
TEST(RulePacks, P27RollSettingsLaterReplaceEarlier) {
    Json root = kmtest::fullRulebookFixture();
    root["p27"]["snare_roll"]["trap_styles"] = Json::parse(R"(["classic_house"])");
    root["p27"]["snare_roll"]["dense_only"] = Json::parse(R"({"classic_house": 30})");
    root["p27"]["crash_velocity"]["soft_groups"] = Json::parse(R"(["House"])");
    const Rules base = kmtest::readRulebook(root);
    ASSERT_NE(base.library3, nullptr);
    const P27Style& house = base.library3->styles.at("classic_house").p27;
    EXPECT_TRUE(house.rollTrap);
    // The trap banks replace the EDM banks and are not mixed with them.
    EXPECT_EQ(house.rollBanks, (WeightMap{{"Snare_Trap_Short", 100}}));
    // dense_only sets the chance as well as the flag, so 30 takes the place of 100.
    EXPECT_DOUBLE_EQ(house.rollPct, 30);
    EXPECT_TRUE(house.rollDenseOnly);
    // A soft group plays its crashes in the accent range.
    EXPECT_EQ(house.crashSwellMin, 104);
    EXPECT_EQ(house.crashDropMax, 114);
}

// Leaves out whole sections and single keys at once; the read must succeed and fill in the
// defaults.
TEST(RulePacks, P27WithoutOptionalSections) {
    Json root = kmtest::fullRulebookFixture();
    root["p27"].erase("crash_velocity");
    root["p27"].erase("kit_character");
    root["p27"]["snare_roll"].erase("max_active_ms");
    root["p27"]["snare_roll"].erase("tail_hits");
    root["p27"]["fr_hats"].erase("layer_db");
    // Emptied, not erased: the key is there but offers no bank.
    root["p27"]["snare_roll"]["edm_banks"] = Json::object();
    const Rules base = kmtest::readRulebook(root);
    ASSERT_NE(base.library3, nullptr);
    const Rules& v3 = *base.library3;
    EXPECT_DOUBLE_EQ(v3.p27.maxActiveMs, 250);
    EXPECT_DOUBLE_EQ(v3.p27.tailHits, 4);
    EXPECT_DOUBLE_EQ(v3.p27.layerDb, -3);
    const P27Style& house = v3.styles.at("classic_house").p27;
    EXPECT_EQ(house.crashSwellMin, 112);
    EXPECT_EQ(house.crashSwellMax, 123);
    // The default drop is the single velocity 120, in place of the 115..125 that the fixture
    // gives.
    EXPECT_EQ(house.crashDropMin, 120);
    EXPECT_EQ(house.crashDropMax, 120);
    // Without the whole kit_character section, even a style with forward/reverse hats is accepted.
    // It is refused only when the section is there and lacks that style.
    EXPECT_EQ(house.kitLivePct, -1);
    EXPECT_TRUE(house.rollBanks.empty());  // empty EDM banks: no roll
    // The chance stays at 100 although there is nothing to play, so rollPct alone does not tell
    // whether a style has rolls.
    EXPECT_DOUBLE_EQ(house.rollPct, 100);
}

// Each pack is read only when the one before it was; a pack that is no object counts as absent.
TEST(RulePacks, ThePacksFormAChain) {
    // One edit and the packs that must be present after it. Since the packs form a chain, the
    // flags in a row are true up to the broken pack and false from there on.
    struct Case {
        const char* pointer;
        const char* value;
        bool wp2, wp3, wp5, wp6, p27;
    };
    // The rows either erase a pack or replace it with an array, a number or a string. Both must
    // give an empty error, which variantWith checks, so a pack of the wrong type is skipped
    // without a message.
    const Case cases[] = {
        {"/wp2", kmtest::kErase, false, false, false, false, false},
        {"/wp2", "[]", false, false, false, false, false},
        {"/wp3", "7", true, false, false, false, false},
        {"/wp5", kmtest::kErase, true, true, false, false, false},
        {"/wp6", kmtest::kErase, true, true, true, false, false},
        {"/p27", "\"p27\"", true, true, true, true, false},
    };
    for (const Case& c : cases) {
        const Rules v3 = variantWith(c.pointer, c.value);
        EXPECT_EQ(v3.wp2.present, c.wp2) << c.pointer;
        EXPECT_EQ(v3.wp3.present, c.wp3) << c.pointer;
        EXPECT_EQ(v3.wp5.present, c.wp5) << c.pointer;
        EXPECT_EQ(v3.wp6.present, c.wp6) << c.pointer;
        EXPECT_EQ(v3.p27.loaded, c.p27) << c.pointer;
        // The flag in the style must agree with the global one, or a style could use p27 settings
        // whose pack was not read.
        EXPECT_EQ(v3.styles.at("techno").p27.on, c.p27) << c.pointer;
        if (!c.p27) {
            // 8 is also the default version, so the version number cannot tell whether the pack
            // was read; loaded can.
            EXPECT_EQ(v3.p27.rulesVersion, 8);
        }
    }
}

// These settings are moved to the nearest limit instead of being refused: a fade of 1 becomes 2
// and one of 20 becomes 8. variantWith also checks that no error is reported.
TEST(RulePacks, ClampedValues) {
    EXPECT_DOUBLE_EQ(variantWith("/wp3/global/live_kit_fade_ms", "1").wp3.liveKitFadeMs, 2);
    EXPECT_DOUBLE_EQ(variantWith("/wp3/global/live_kit_fade_ms", "20").wp3.liveKitFadeMs, 8);
    EXPECT_DOUBLE_EQ(variantWith("/wp3/styles/techno/crash/gain", "250").styles.at("techno").wp3.crashGainPct, 200);
    EXPECT_DOUBLE_EQ(variantWith("/wp5/global/fr_same_file_pct", "150").wp5.sameFilePct, 100);
    EXPECT_EQ(variantWith("/wp6/global/orlo_new_pct", "-5").wp6.orloNewPct, 0);
    EXPECT_EQ(variantWith("/wp6/global/orlo_legacy_pct", "101").wp6.orloLegacyPct, 100);
    EXPECT_DOUBLE_EQ(variantWith("/wp6/global/orlo_smoothing_ms", "0").wp6.orloSmoothingMs, 1);
    EXPECT_EQ(variantWith("/p27/orlo/new_pct", "150").p27.orloNewPct, 100);
    EXPECT_EQ(variantWith("/p27/orlo/new_pct", "-5").p27.orloNewPct, 0);
    // The fraction is cut off, not rounded: 7.9 gives 7.
    EXPECT_EQ(variantWith("/p27/orlo/new_pct", "7.9").p27.orloNewPct, 7);
    // A crash entry without "banks" reads no "gain".
    EXPECT_DOUBLE_EQ(variantWith("/wp3/styles/classic_house/crash/gain", "90").styles.at("classic_house").wp3.crashGainPct, 30);
}

// Values on the edge of a check are accepted: every bound is inclusive unless said otherwise.
TEST(RulePacks, BoundsThatPass) {
    // Several rows sit right beside a refused value in the refusal tables: a crash cap of 24
    // passes and 25 fails, a fill weight of 1000 passes and 1000.5 fails. Change a limit in both
    // places. 50.00005 is past the limit of 50 but within the slack, whereas 50.001 is not. Equal
    // ends of a range, such as [127, 127], are valid too.
    const std::pair<const char*, const char*> edits[] = {
        {"/wp3/styles/classic_house/crash", R"({"p4": 0, "p2": 0, "second": 0})"},
        {"/wp3/styles/classic_house/crash/p2", "28"},
        {"/wp5/global/reverse_clap_gain_cap_pct", "50.00005"},
        {"/wp5/styles/techno/sidechain/release", "[0.1, 1.0]"},
        {"/wp5/styles/techno/sidechain/roles/perc_low", "[100, 0, 100]"},
        {"/wp6/styles/classic_house/swing", "[100, 50, 75]"},
        {"/p27/snare_roll/max_active_ms", "20"},
        {"/p27/snare_roll/tail_hits", "16"},
        {"/p27/snare_roll/edm_banks/Snare_Rimshot", "100"},
        {"/p27/accent_velocity/groups/Techno", "[127, 127]"},
        {"/p27/accent_velocity/groups/Africa", "[1, 1]"},
        {"/p27/sidechain/length_min_beats", "0.166"},
        {"/p27/fr_hats/layer_db", "0"},
        {"/p27/crash_cap/styles/techno", "24"},
        {"/p27/swing_override/classic_house", "[0, 51, 51]"},
        {"/p27/inactive_profiles/Techno", R"({"active": true, "template": "techno"})"},
        {"/p27/kit_character/techno", "[100, 100]"},
        {"/p27/kit_character/afro_6_8", "[10, 10]"},
        {"/library3/one_shot_guard/max_length_ms/Kick_World_Asian", "12000"},
        {"/styles/techno/fill_weights/snare_roll", "1000"},
    };
    for (const auto& [pointer, value] : edits) {
        std::string error;
        // Reads directly instead of through variantWith, so that the check below can tell an
        // absent variant from one whose packs were not read.
        const Rules base = kmtest::readRulebook(kmtest::mutated(kmtest::fullRulebookFixture(), pointer, value), &error);
        EXPECT_EQ(error, "") << pointer << " = " << value;
        // An empty error alone would not be enough, because a skipped pack gives none either. p27
        // is last, so its flag shows that the edit broke no link of the chain.
        EXPECT_TRUE(base.library3 && base.library3->p27.loaded) << pointer;
    }
}

}  // namespace
}  // namespace km
