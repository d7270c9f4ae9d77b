// Ear candy and the world kick: the extra parts of the wp2 rule pack.
#include <gtest/gtest.h>

#include <set>

#include "generator/ear_candy.h"
#include "generator/figure.h"
#include "generator/sample_choice.h"
#include "generator/world_kick.h"
#include "generator/ctx.h"
#include "model/loop.h"
#include "model/rng.h"
#include "rules/rules.h"
#include "rules/style.h"
#include "support/fake_catalog.h"
#include "support/fixture_rulebooks.h"
#include "support/generation_fixtures.h"

namespace km {
namespace {

// A copy of the fixture's wp2 profile style "classic_house" without ear candy or world kick, over
// a catalog of two sounds in each ear-candy and world group.
struct ExtraPartsScene {
    Style style = *kmtest::fixtureVariant().findStyle("classic_house");
    std::shared_ptr<Catalog> catalog = kmtest::catalogOf({});
    Ctx ctx;
    Loop loop;

    ExtraPartsScene() {
        for (const char* group : {"Perc_Mids_Sweet", "Perc_Glass", "Perc_Cowbell_Main", "Perc_Cowbell_Phonk",
                                  "Perc_High_Bell", "Kick_World_African"}) {
            kmtest::addSounds(*catalog, group, "PERC", 2);
        }
        style.wp2.earCandy.clear();
        style.wp2.earCandyMax = 1;
        style.wp2.earCandySlot = 0;
        style.wp2.lowPercAfricanPct = 0.0;
        ctx.rules = &kmtest::fixtureVariant();
        ctx.style = &style;
        ctx.catalog = catalog.get();
        ctx.bpm = 124.0;
        loop.genre = style.id;
        loop.seed = 31;
        loop.bpm = 124.0f;
    }

    void candy(const std::string& name, const std::string& bank, double pct, double lo = 14.0, double hi = 26.0,
               const std::string& role = "perc_mid") {
        Wp2EarCandy entry;
        entry.name = name;
        entry.bank = bank;
        entry.role = role;
        entry.pct = pct;
        entry.gainLo = lo;
        entry.gainHi = hi;
        style.wp2.earCandy.push_back(entry);
    }

    std::vector<std::string> partIds() const {
        std::vector<std::string> ids;
        for (const Track& t : loop.tracks) ids.push_back(t.id);
        return ids;
    }
};

// ---- Ear candy

TEST(EarCandy, OnePartWithItsSoundLevelAndMotif) {
    ExtraPartsScene s;
    s.candy("glass", "Perc_Glass", 100.0, 14.0, 26.0, "perc_high");
    const Loop before = s.loop;
    s.ctx.addEarCandy(s.loop, 1);
    ASSERT_EQ(s.loop.tracks.size(), 1u);
    const Track& part = s.loop.tracks[0];
    EXPECT_EQ(part.id, "candy");
    EXPECT_EQ(part.role, RolePercHigh);
    EXPECT_EQ(part.group, "Perc_Glass");
    EXPECT_EQ(part.category, "PERC");

    // Stream "candy:sample:0" of classic_house seed 31, worked out with SplitMix64: the first draw
    // picks the first of the two sounds, the second gives the level 14 + 12 u.
    EXPECT_EQ(part.sample, "Perc_Glass_1");
    EXPECT_EQ(part.gain_pct, 20.8859692f);

    Track probe = part;
    probe.rhythm.clear();
    probe.notes.clear();
    Rng midiRng = loopStream(s.loop, "candy:midi:0");
    Figure motif;
    ASSERT_TRUE(s.ctx.wp2Figure(before, probe, midiRng, motif));
    EXPECT_EQ(part.rhythm, motif.name);
    EXPECT_EQ(part.rhythm, "glass_answer");
    EXPECT_EQ(part.notes, motif.hits);
}

TEST(EarCandy, NoSlotsNoDraws) {
    ExtraPartsScene s;
    s.candy("glass", "Perc_Glass", 100.0);
    s.style.wp2.earCandySlot = 2;
    s.ctx.addEarCandy(s.loop, -2);
    EXPECT_TRUE(s.loop.tracks.empty());
    s.ctx.addEarCandy(s.loop, -1);
    EXPECT_EQ(s.partIds(), (std::vector<std::string>{"candy"}));
}

TEST(EarCandy, ChancesInListOrderThenPicksByWeight) {
    // Two sure entries, one never, one without sounds. Per seed 0..39 of classic_house, worked out
    // with SplitMix64 from the stream "ear-candy": the fourth chance draw decides whether the
    // sweet mid (60 %) joins; then one draw by the weights 100 and 60 puts glass (G) or the sweet
    // mid (S) first.
    const char* const orders[] = {"SG", "G",  "G",  "G",  "SG", "GS", "SG", "G",  "GS", "GS",
                                  "GS", "G",  "GS", "GS", "G",  "G",  "GS", "GS", "G",  "GS",
                                  "SG", "GS", "G",  "GS", "GS", "G",  "GS", "G",  "GS", "G",
                                  "GS", "SG", "GS", "GS", "G",  "SG", "G",  "GS", "SG", "SG"};
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        ExtraPartsScene s;
        s.loop.seed = seed;
        s.candy("glass", "Perc_Glass", 100.0);
        s.candy("never", "Perc_High_Bell", 0.0);
        s.candy("unheard", "Perc_High_Clave", 100.0);
        s.candy("mid_sweet", "Perc_Mids_Sweet", 60.0);
        s.style.wp2.earCandyMax = 2;
        s.ctx.addEarCandy(s.loop, 5);

        std::vector<std::string> expected;
        for (const char* c = orders[seed]; *c != 0; ++c) expected.push_back(*c == 'G' ? "Perc_Glass" : "Perc_Mids_Sweet");
        std::vector<std::string> groups;
        for (const Track& t : s.loop.tracks) groups.push_back(t.group);
        EXPECT_EQ(groups, expected) << seed;
        if (expected.size() == 2) {
            EXPECT_EQ(s.partIds(), (std::vector<std::string>{"candy", "candy2"}));
        }
    }
}

TEST(EarCandy, OneCowbellALoopAndASkippedSlotKeepsItsNumber) {
    std::set<std::vector<std::string>> outcomes;
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        ExtraPartsScene s;
        s.loop.seed = seed;
        Track bell;
        bell.id = "bell";
        bell.role = RolePercHigh;
        bell.group = "Perc_Cowbell_Phonk";
        s.loop.tracks.push_back(bell);
        s.candy("cowbell_main", "Perc_Cowbell_Main", 100.0);
        s.candy("glass", "Perc_Glass", 100.0);
        s.style.wp2.earCandyMax = 2;
        s.ctx.addEarCandy(s.loop, 2);
        outcomes.insert(s.partIds());
    }
    // Glass first: "candy", then the cowbell refused; cowbell first: refused, glass as "candy2".
    EXPECT_EQ(outcomes, (std::set<std::vector<std::string>>{{"bell", "candy"}, {"bell", "candy2"}}));

    // With one slot a refused cowbell leaves the loop without ear candy.
    ExtraPartsScene single;
    single.loop.tracks.push_back(Track());
    single.loop.tracks[0].group = "Perc_Cowbell_Main";
    single.candy("cowbell_main", "Perc_Cowbell_Main", 100.0);
    single.ctx.addEarCandy(single.loop, 3);
    EXPECT_EQ(single.loop.tracks.size(), 1u);

    // A second cowbell entry after a first one is refused too.
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        ExtraPartsScene twice;
        twice.loop.seed = seed;
        twice.candy("cowbell_main", "Perc_Cowbell_Main", 100.0);
        twice.candy("cowbell_phonk", "Perc_Cowbell_Phonk", 100.0);
        twice.style.wp2.earCandyMax = 2;
        twice.ctx.addEarCandy(twice.loop, 2);
        EXPECT_EQ(twice.partIds(), (std::vector<std::string>{"candy"})) << seed;
    }
}

TEST(EarCandy, RolesLevelsAndDroppedParts) {
    for (std::uint64_t seed = 0; seed < 30; ++seed) {
        ExtraPartsScene s;
        s.loop.seed = seed;
        s.candy("odd", "Perc_Mids_Sweet", 100.0, 14.0, 26.0, "cowbell_role");
        s.ctx.addEarCandy(s.loop, 1);
        ASSERT_EQ(s.loop.tracks.size(), 1u);
        EXPECT_EQ(s.loop.tracks[0].role, RolePercMid);
        EXPECT_GE(s.loop.tracks[0].gain_pct, 14.0f);
        EXPECT_LT(s.loop.tracks[0].gain_pct, 26.0f);
    }
    // A role without a rule-pack motif plays nothing, and the part is dropped.
    ExtraPartsScene tom;
    tom.candy("glass", "Perc_Glass", 100.0, 14.0, 26.0, "tom");
    tom.ctx.addEarCandy(tom.loop, 1);
    EXPECT_TRUE(tom.loop.tracks.empty());
}

TEST(EarCandy, NothingOutsideWp2) {
    ExtraPartsScene s;
    s.candy("glass", "Perc_Glass", 100.0);
    s.style.wp2.present = false;
    s.ctx.addEarCandy(s.loop, 3);
    EXPECT_TRUE(s.loop.tracks.empty());
}

// ---- World kick

// Seeds 0..29 of classic_house at 50 %: those whose stream "low-world" passes the chance, with
// the sound drawn next (of the two) and the level 27 + 16 u of the third draw, worked out with
// SplitMix64 from the stream recipe.
struct WorldKickRow {
    std::uint64_t seed;
    const char* sample;
    float gain;
};
constexpr WorldKickRow kWorldKicks[] = {
    {0, "Kick_World_African_1", 37.8318558f},  {1, "Kick_World_African_1", 29.7470837f},
    {3, "Kick_World_African_2", 42.3702698f},  {4, "Kick_World_African_2", 33.5334549f},
    {6, "Kick_World_African_1", 34.8736572f},  {7, "Kick_World_African_2", 36.3935471f},
    {8, "Kick_World_African_2", 33.3115311f},  {13, "Kick_World_African_1", 36.5447769f},
    {16, "Kick_World_African_1", 40.1939049f}, {17, "Kick_World_African_2", 40.9448166f},
    {19, "Kick_World_African_2", 27.8808708f}, {21, "Kick_World_African_1", 29.4746246f},
    {23, "Kick_World_African_2", 42.377449f},  {24, "Kick_World_African_1", 35.3456039f},
    {25, "Kick_World_African_1", 41.8283386f}, {26, "Kick_World_African_1", 41.0918465f},
    {28, "Kick_World_African_2", 40.3640862f},
};

TEST(WorldKick, ALowWorldPartPlayingItsMotif) {
    for (std::uint64_t seed = 0; seed < 30; ++seed) {
        ExtraPartsScene s;
        s.loop.seed = seed;
        s.style.wp2.lowPercAfricanPct = 50.0;
        const Loop before = s.loop;
        const bool result = s.ctx.addWorldKick(s.loop, 1);
        const WorldKickRow* row = nullptr;
        for (const WorldKickRow& r : kWorldKicks) {
            if (r.seed == seed) row = &r;
        }
        EXPECT_EQ(result, row != nullptr) << seed;
        if (row == nullptr) {
            EXPECT_EQ(s.loop, before);
            continue;
        }
        ASSERT_EQ(s.loop.tracks.size(), 1u);
        const Track& part = s.loop.tracks[0];
        EXPECT_EQ(part.id, "low_world");
        EXPECT_EQ(part.role, RolePercLow);
        EXPECT_EQ(part.group, "Kick_World_African");
        EXPECT_EQ(part.category, kmtest::fixtureVariant().categoryOfGroup("Kick_World_African"));
        EXPECT_EQ(part.sample, row->sample) << seed;
        EXPECT_EQ(part.gain_pct, row->gain) << seed;
        EXPECT_EQ(part.rhythm, "low_world_accents");
        EXPECT_FALSE(part.notes.empty());
    }
}

TEST(WorldKick, WhenItStaysOut) {
    ExtraPartsScene s;
    s.style.wp2.lowPercAfricanPct = 100.0;
    EXPECT_FALSE(s.ctx.addWorldKick(s.loop, 2));  // two low parts already

    ExtraPartsScene noSound;
    noSound.style.wp2.lowPercAfricanPct = 100.0;
    std::erase_if(noSound.catalog->entries, [](const Sample& x) { return x.group == "Kick_World_African"; });
    EXPECT_FALSE(noSound.ctx.addWorldKick(noSound.loop, 0));

    ExtraPartsScene zero;
    EXPECT_FALSE(zero.ctx.addWorldKick(zero.loop, 0));

    ExtraPartsScene plain;
    plain.style.wp2.lowPercAfricanPct = 100.0;
    plain.style.wp2.present = false;
    EXPECT_FALSE(plain.ctx.addWorldKick(plain.loop, 0));
    for (const ExtraPartsScene* scene : {&s, &noSound, &zero, &plain}) EXPECT_TRUE(scene->loop.tracks.empty());
}

}  // namespace
}  // namespace km
