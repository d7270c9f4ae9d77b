/*
 * Checks worldMotif, which turns a part's sound group, the genre, the meter and the other tracks
 * into a named figure with its hits. Most tests run many seeds and check what holds for each of
 * them: name, steps, velocity range and number of draws. Where one branch is wanted, streamWhere
 * looks for a stream whose first draws lead there, so its conditions must follow the order in
 * which worldMotif draws. A catalog with a long ringing sound shows how figures are thinned. The
 * last test covers pickStepOption by itself.
 */
#include "generator/world_motifs.h"

#include <gtest/gtest.h>

#include <set>

#include "generator/ctx.h"
#include "support/fake_catalog.h"
#include "support/generation_fixtures.h"
#include "support/shipped_rules.h"

namespace km {
namespace {

// The id and the role are the same for every group, even for "Kick_World_African", so differences
// between the tests come from the group and not from the role.
Track motifTrack(const std::string& group) { return kmtest::partInGroup("perc1", RolePercHigh, group); }

Ctx motifContext(const std::string& styleId) { return kmtest::contextFor(kmtest::shippedVariant(), styleId); }

// Returns the steps of one bar counted from that bar's start, in the order of the hits: with 16
// steps a bar, step 19 is step 3 of bar 1.
std::vector<int> stepsInBar(const std::vector<Note>& hits, int bar, int barSteps = 16) {
    std::vector<int> steps;
    for (const Note& hit : hits) {
        if (hit.step / barSteps == bar) steps.push_back(hit.step % barSteps);
    }
    return steps;
}

TEST(WorldMotif, PhonkBellOverTwoBars) {
    const Ctx ctx = motifContext("phonk");
    for (std::uint64_t seed = 1; seed <= 100; ++seed) {
        Rng rng(seed);
        const Figure figure = worldMotif(ctx, kmtest::loopOfMeter(2), motifTrack("Perc_Cowbell_Phonk"), rng);
        ASSERT_EQ(figure.name, "phonk_bell");
        // The second bar is not a plain repeat: its last hit is at 29, step 13 of the bar, where
        // the first bar has 12.
        ASSERT_EQ(kmtest::stepsOf(figure.hits), (std::vector<int>{0, 3, 6, 10, 12, 16, 19, 22, 26, 29}));
        for (const Note& hit : figure.hits) {
            const int base = hit.step < 16 ? 86 : 82;
            ASSERT_GE(hit.vel, base);
            ASSERT_LE(hit.vel, base + 17);
            // Only hits on odd steps are marked for swing, here 3, 19 and 29.
            ASSERT_EQ(hit.swing, hit.step % 2 != 0);
        }
        // Ten hits cost ten draws, so nothing is drawn for choosing the figure.
        ASSERT_EQ(kmtest::drawsBetween(Rng(seed), rng), 10u);
    }
}

TEST(WorldMotif, RulebookClavesInBothOrders) {
    const Ctx ctx = motifContext("salsa");
    // Quote (25 %), son (80 %), then the order.
    const auto claveStream = [](bool threeTwo) {
        // The && stops at the first failed draw and keeps the draws in order. A draw added to
        // worldMotif before or between these three would make the search find streams for the
        // wrong branch.
        return kmtest::streamWhere([threeTwo](Rng& r) { return r.chance(25.0) && r.chance(80.0) && r.chance(50.0) == threeTwo; });
    };
    Rng rng = claveStream(true);
    const Figure son32 = worldMotif(ctx, kmtest::loopOfMeter(4), motifTrack("Perc_High_Clave"), rng);
    EXPECT_EQ(son32.name, "son_3_2");
    // The three-hit bar 0, 6, 12 comes first, then the two-hit bar with 4 and 8, written as 20 and
    // 24. Bars three and four repeat both, 32 steps later.
    EXPECT_EQ(kmtest::stepsOf(son32.hits), (std::vector<int>{0, 6, 12, 20, 24, 32, 38, 44, 52, 56}));
    rng = claveStream(false);
    const Figure son23 = worldMotif(ctx, kmtest::loopOfMeter(4), motifTrack("Perc_High_Clave"), rng);
    EXPECT_EQ(son23.name, "son_2_3");
    // The same two bars in the other order: 4 and 8 first, then 0, 6, 12 moved to 16, 22, 28.
    EXPECT_EQ(kmtest::stepsOf(son23.hits), (std::vector<int>{4, 8, 16, 22, 28, 36, 40, 48, 54, 60}));
    for (const Note& hit : son23.hits) {
        EXPECT_GE(hit.vel, 84);
        EXPECT_LE(hit.vel, 101);
    }
    rng = kmtest::streamWhere([](Rng& r) { return r.chance(25.0) && !r.chance(80.0); });
    const Figure rumba = worldMotif(ctx, kmtest::loopOfMeter(2), motifTrack("Perc_High_Clave"), rng);
    // The stream fixes the quote and the rumba but not the order, so both names are allowed and
    // the name tells which bar holds the three hits. Its last hit is on 14, where the son has 12.
    EXPECT_TRUE(rumba.name == "rumba_3_2" || rumba.name == "rumba_2_3");
    EXPECT_EQ(stepsInBar(rumba.hits, rumba.name == "rumba_3_2" ? 0 : 1), (std::vector<int>{0, 6, 14}));
}

TEST(WorldMotif, AOneBarLoopNeverQuotesTheRulebookClave) {
    const Ctx ctx = motifContext("salsa");
    std::set<std::string> names;
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        Rng rng(seed);
        const Figure figure = worldMotif(ctx, kmtest::loopOfMeter(1), motifTrack("Perc_High_Clave"), rng);
        names.insert(figure.name);
        // One draw chooses between the two figures and each hit takes one more. The count also
        // shows that a one-bar loop does not even draw the chance of a quote, which would add one.
        ASSERT_EQ(kmtest::drawsBetween(Rng(seed), rng), 1u + figure.hits.size());
    }
    // Equality asks for both names, so 200 seeds have to reach each figure at least once as well
    // as nothing else.
    EXPECT_EQ(names, (std::set<std::string>{"clave_motif", "tresillo_answer"}));
}

TEST(WorldMotif, ARingingClaveKeepsTwoHits) {
    Ctx ctx = motifContext("salsa");
    // One beat at 124 BPM is about 484 ms.
    const auto catalog = kmtest::catalogOf({kmtest::ringingSound("Perc_High_Clave_1", "Perc_High_Clave", 600.0)});
    // The context only borrows the catalog through a raw pointer, so the local that owns it has to
    // live until the last call.
    ctx.catalog = catalog.get();
    // No quote, then tresillo.
    Rng rng = kmtest::streamWhere([](Rng& r) { return !r.chance(25.0) && r.uniform() >= 0.5; });
    const Figure figure = worldMotif(ctx, kmtest::loopOfMeter(2), motifTrack("Perc_High_Clave"), rng);
    EXPECT_EQ(figure.name, "tresillo_answer");
    // The sound rings for 600 ms, longer than the beat of 484 ms, so the figure stops after two
    // hits and the second bar stays empty.
    EXPECT_EQ(kmtest::stepsOf(figure.hits), (std::vector<int>{0, 6}));
}

TEST(WorldMotif, CowbellByGenre) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"disco", "cowbell_disco"},     {"classic_house", "cowbell_disco"}, {"techno", "cowbell_sparse"},
        {"hardstyle", "cowbell_sparse"}, {"electro", "cowbell_sparse"},      {"electro_house", "cowbell_sparse"},
        {"salsa", "cowbell_offbeat"},   {"afrobeats", "cowbell_offbeat"}};
    for (const auto& [style, name] : cases) {
        const Ctx ctx = motifContext(style);
        for (std::uint64_t seed = 1; seed <= 50; ++seed) {
            Rng rng(seed);
            const Figure figure = worldMotif(ctx, kmtest::loopOfMeter(2), motifTrack("Perc_Cowbell_Main"), rng);
            ASSERT_EQ(figure.name, name) << style;
            if (name == "cowbell_disco") {
                // The second bar leaves out step 22, the counterpart of the quiet hit on 6.
                ASSERT_EQ(kmtest::stepsOf(figure.hits), (std::vector<int>{2, 6, 10, 14, 18, 26, 30}));
                // One base velocity for each step above, in the same order. The 55 of step 6
                // appears once because step 22 has no hit; every hit may lie from 4 below to 3
                // above its base.
                const std::vector<int> bases{78, 55, 83, 58, 78, 83, 58};
                for (std::size_t i = 0; i < bases.size(); ++i) {
                    ASSERT_GE(figure.hits[i].vel, bases[i] - 4);
                    ASSERT_LE(figure.hits[i].vel, bases[i] + 3);
                    ASSERT_FALSE(figure.hits[i].swing);
                }
            }
            if (name == "cowbell_offbeat") {
                // Steps 2, 6, 10 and 14 of a bar, halfway between the beats.
                for (const Note& hit : figure.hits) ASSERT_EQ(hit.step % 4, 2);
            }
        }
    }
}

TEST(WorldMotif, GlassAndBellAnswerInTheGaps) {
    const Ctx ctx = motifContext("deep_house");
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        Rng rng(seed);
        const Figure glass = worldMotif(ctx, kmtest::loopOfMeter(2), motifTrack("Perc_Glass"), rng);
        ASSERT_EQ(glass.name, "glass_answer");
        ASSERT_GE(glass.hits.size(), 2u);
        ASSERT_LE(glass.hits.size(), 6u);
        // The bell gets its own stream with the same seed, so its draws can be counted from the
        // start, free of those the glass used.
        Rng other(seed);
        const Figure bell = worldMotif(ctx, kmtest::loopOfMeter(2), motifTrack("Perc_High_Bell"), other);
        ASSERT_EQ(bell.name, "bell_accent");
        // two option picks, one draw per hit
        ASSERT_EQ(kmtest::drawsBetween(Rng(seed), other), 2u + bell.hits.size());
    }
    // Works on a copy, so the sound's length is the only thing that differs from the runs above.
    Ctx ringing = ctx;
    const auto catalog = kmtest::catalogOf({kmtest::ringingSound("Perc_High_Bell_1", "Perc_High_Bell", 900.0)});
    ringing.catalog = catalog.get();
    for (std::uint64_t seed = 1; seed <= 100; ++seed) {
        Rng rng(seed);
        const Figure bell = worldMotif(ringing, kmtest::loopOfMeter(2), motifTrack("Perc_High_Bell"), rng);
        // At 900 ms the bell is cut to exactly one hit in each bar, not to one in the whole loop.
        ASSERT_EQ(stepsInBar(bell.hits, 0).size(), 1u);
        ASSERT_EQ(stepsInBar(bell.hits, 1).size(), 1u);
    }
}

TEST(WorldMotif, LowWorldAccentsAvoidTheLowDrums) {
    const Ctx ctx = motifContext("afro_house");
    Loop loop = kmtest::loopOfMeter(2);
    loop.tracks.push_back(kmtest::partWithHits("kick", RoleKick, {0, 4, 8, 12, 16, 20, 24, 28}));
    loop.tracks.push_back(kmtest::partWithHits("low", RolePercLow, {6, 14, 22, 30}));
    loop.tracks.push_back(kmtest::partWithHits("tom", RoleTom, {11, 27}));
    loop.tracks.push_back(kmtest::partWithHits("hat", RoleClosedHat, {3, 7, 19}));
    // The steps of the kick, low percussion and tom tracks. The closed hat's 3, 7 and 19 are left
    // out on purpose, because hats do not block an accent.
    const std::set<int> taken{0, 4, 8, 12, 16, 20, 24, 28, 6, 14, 22, 30, 11, 27};
    std::set<int> played;
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        Rng rng(seed);
        const Figure figure = worldMotif(ctx, loop, motifTrack("Kick_World_African"), rng);
        ASSERT_EQ(figure.name, "low_world_accents");
        for (const Note& hit : figure.hits) {
            ASSERT_EQ(taken.count(hit.step), 0u);
            played.insert(hit.step % 16);
        }
    }
    // Steps of both bars are folded into one. That 3 and 7 appear proves that the hat was ignored,
    // and equality asks for each free step to be played by some seed.
    EXPECT_EQ(played, (std::set<int>{3, 7, 10, 15}));
    // Every candidate taken: a named figure without hits.
    loop.tracks.push_back(kmtest::partWithHits("low2", RolePercLow, {3, 7, 10, 15, 19, 23, 26, 31}));
    Rng rng(4);
    const Figure none = worldMotif(ctx, loop, motifTrack("Kick_World_African"), rng);
    EXPECT_EQ(none.name, "low_world_accents");
    EXPECT_TRUE(none.hits.empty());
}

TEST(WorldMotif, SweetMidIsSparseAndOffTheBeat) {
    Ctx ctx = motifContext("deep_house");
    for (const int bars : {1, 2, 3, 4}) {
        for (std::uint64_t seed = 1; seed <= 200; ++seed) {
            Rng rng(seed);
            const Figure figure = worldMotif(ctx, kmtest::loopOfMeter(bars), motifTrack("Perc_Mids_Sweet"), rng);
            ASSERT_EQ(figure.name, "ear_candy_mid_sweet");
            // The limits hold for each span of two bars, or 32 steps. Rounding up gives an odd
            // last bar a span of its own: three bars make two spans, and step 40 falls in the
            // second.
            std::vector<std::vector<int>> spans((bars + 1) / 2);
            for (const Note& hit : figure.hits) {
                ASSERT_NE(hit.step % 4, 0);
                ASSERT_LT(hit.step, bars * 16);
                spans[static_cast<std::size_t>(hit.step / 32)].push_back(hit.step);
            }
            for (const std::vector<int>& span : spans) {
                ASSERT_LE(span.size(), 3u);
                // Compares neighbours, so the hits have to come in rising order. Two hits on
                // either side of a span border are not compared.
                for (std::size_t i = 1; i < span.size(); ++i) ASSERT_GE(span[i] - span[i - 1], 3);
            }
        }
    }
    const auto catalog = kmtest::catalogOf({kmtest::ringingSound("Perc_Mids_Sweet_1", "Perc_Mids_Sweet", 1000.0)});
    ctx.catalog = catalog.get();
    for (std::uint64_t seed = 1; seed <= 100; ++seed) {
        Rng rng(seed);
        // A sound of 1000 ms leaves at most one hit for both bars together; none at all is allowed
        // too.
        ASSERT_LE(worldMotif(ctx, kmtest::loopOfMeter(2), motifTrack("Perc_Mids_Sweet"), rng).hits.size(), 1u);
    }
}

TEST(WorldMotif, OtherMetersPlayOffBeatAccents) {
    // Each entry holds a style, the steps in a bar and the steps in a beat. The last one has a
    // beat of 8 in a bar of 4, so the middle of the beat lies outside the bar.
    for (const auto& [style, steps, beat] : std::vector<std::tuple<std::string, int, int>>{
             {"afro_6_8", 24, 6}, {"jazz_waltz", 12, 3}, {"turkish_9_8", 18, 2}, {"techno", 4, 8}}) {
        const Ctx ctx = motifContext(style);
        for (const char* group : {"Perc_Glass", "Perc_High_Bell", "Perc_High_Clave", "Kick_World_African"}) {
            for (std::uint64_t seed = 1; seed <= 50; ++seed) {
                Rng rng(seed);
                const Figure figure = worldMotif(ctx, kmtest::loopOfMeter(2, steps, beat), motifTrack(group), rng);
                ASSERT_EQ(figure.name, "accent_offbeats");
                std::map<int, int> perBar;
                for (const Note& hit : figure.hits) {
                    // A hit sits half a beat after a beat, rounded down: a beat of 6 gives 3, 9,
                    // 15 and 21, a beat of 3 gives 1, 4, 7 and 10. For a bar of 4 with a beat of 8
                    // no step can meet this, so the figure must keep its name but have no hits.
                    ASSERT_EQ(hit.step % std::max(steps, 4) % beat, beat / 2);
                    ++perBar[hit.step / std::max(steps, 4)];
                }
                // The bell may play two accents a bar, the other groups three. The group is a
                // plain character pointer, so it is made a string first to compare the text and
                // not the address.
                for (const auto& [bar, count] : perBar) ASSERT_LE(count, std::string(group) == "Perc_High_Bell" ? 2 : 3);
            }
        }
        Rng rng(1);
        // The sweet mid keeps its own figure in these meters instead of the accents of the other
        // groups.
        EXPECT_EQ(worldMotif(ctx, kmtest::loopOfMeter(2, steps, beat), motifTrack("Perc_Mids_Sweet"), rng).name, "ear_candy_mid_sweet");
    }
}

TEST(WorldMotif, PlainGroupsHaveNoMotif) {
    const Ctx ctx = motifContext("techno");
    const Rng start(7);
    Rng rng = start;
    const Figure figure = worldMotif(ctx, kmtest::loopOfMeter(2), motifTrack("Perc_High_Main"), rng);
    EXPECT_TRUE(figure.name.empty());
    EXPECT_TRUE(figure.hits.empty());
    // The unchanged state proves that asking for a motif costs a plain group no draw, so what is
    // drawn next from this stream stays the same.
    EXPECT_EQ(rng.state, start.state);
}

TEST(PickStepOption, ZeroBasedAndNoDrawWithoutOptions) {
    const Rng start(3);
    Rng rng = start;
    EXPECT_TRUE(pickStepOption(rng, {}).empty());
    EXPECT_EQ(rng.state, start.state);
    // Options count steps from 1 and the result from 0, so 3 and 11 become 2 and 10. A single
    // option still takes one draw, while an empty list takes none.
    EXPECT_EQ(pickStepOption(rng, {{3, 11}}), (std::vector<int>{2, 10}));
    EXPECT_EQ(kmtest::drawsBetween(start, rng), 1u);
}

}  // namespace
}  // namespace km
