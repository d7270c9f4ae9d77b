/*
 * Generates whole loops from pattern-based styles and checks which parts play, with which rhythm,
 * sample group and level. Most tests edit a JSON rulebook fixture through patternsDoc, build a
 * GenerationWorld from it and run generateBase over a range of seeds; two use the shipped rulebook
 * instead. Since parts come and go by chance, a test asserts its rule on every seed and then
 * requires a minimum count, so that it can't pass without meeting the case. The table of forced
 * groups at the end calls generateFromPatterns directly and covers how special sounds take
 * precedence over one another.
 */
#include "generator/patterns_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "generator/crash_decision.h"
#include "generator/generate.h"
#include "generator/ctx.h"
#include "model/rng.h"
#include "rules/rulebook.h"
#include "support/generation_libraries.h"
#include "support/generation_world.h"

namespace km {
namespace {

using kmtest::GenerationWorld;
using kmtest::Json;

// A null result means that the part isn't in the loop, which is how the tests below check
// presence. The pointer leads into the loop's own tracks, so it must not outlive the loop.
const Track* patternsPart(const Loop& loop, const std::string& id) { return findTrack(loop, id); }

// Searching backwards from position 0 can match only at the very start, so the rest of the text
// isn't scanned.
bool startsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

bool endsWithTagless(const std::string& rhythm, const std::string& name) {
    // A rhythm is a pattern name with optional tags after "+". The plus sign matters:
    // "displaced+x" counts as "displaced", but "displaced2" doesn't.
    return rhythm == name || startsWith(rhythm, name + "+");
}

// The fixture rulebook with its packs, or only its base sections (`packs` false).
Json patternsDoc(std::initializer_list<std::pair<std::string, std::string>> edits, bool packs = true) {
    Json doc = packs ? kmtest::fullRulebookFixture() : kmtest::baseRulebookFixture();
    // Edits apply one after the other, each to the result of the one before. A pointer that ends
    // in "/-" appends to an array, so the order of such edits decides the order of the parts.
    for (const auto& [pointer, value] : edits) doc = kmtest::mutated(doc, pointer, value);
    return doc;
}

// The shipped rulebook's library-3 face, with two sounds in every group.
const km::Catalog& shippedInventoryCatalog() {
    // The static pointer keeps the catalog alive for the whole run. The contexts below hold its
    // bare address, and building it once also spares each test the work.
    static const std::shared_ptr<Catalog> catalog = kmtest::inventoryCatalog(*rules().library3, 3, 2);
    return *catalog;
}

Ctx shippedPatternsContext(const std::string& styleId) {
    // The context only points at the rulebook, the style and the catalog and owns none of them, so
    // returning it by value is cheap and keeps those addresses valid.
    Ctx ctx;
    ctx.rules = rules().library3.get();
    ctx.style = ctx.rules->findStyle(styleId);
    ctx.catalog = &shippedInventoryCatalog();
    return ctx;
}

TEST(PatternsEngine, ASharedBackbeatPartPlaysTheBackbeatOrItsOutsidePatterns) {
    // Fixture techno: backbeat 45 %, clap or snare; the clap is shared, playing "2-4" as the
    // backbeat and its second pattern "displaced" outside it.
    const GenerationWorld world(kmtest::fullRulebookFixture(), 3);
    int clapBackbeats = 0;
    int snareBackbeats = 0;
    int none = 0;
    for (std::uint64_t seed = 1; seed <= 120; ++seed) {
        const Loop loop = generateBase(world.context("techno"), seed, 0.0f);
        const Track* clap = patternsPart(loop, "clap");
        const Track* snare = patternsPart(loop, "snare");
        // The "+bb" tag marks a shared part that plays as the backbeat. In that case the snare,
        // the other candidate for the backbeat, must stay out.
        if (clap != nullptr && startsWith(clap->rhythm, "2-4+bb")) {
            ++clapBackbeats;
            EXPECT_EQ(snare, nullptr) << seed;
        } else if (snare != nullptr) {
            ++snareBackbeats;
            // The snare isn't a shared part, so it carries no tag even when it is the backbeat.
            EXPECT_EQ(snare->rhythm.find("+bb"), std::string::npos);
        } else {
            ++none;
        }
        // This check stands apart from the counting above because an untagged clap can play beside
        // a snare or alone; either way it must use its second pattern.
        if (clap != nullptr && clap->rhythm.find("+bb") == std::string::npos) {
            EXPECT_TRUE(endsWithTagless(clap->rhythm, "displaced")) << clap->rhythm;
        }
        for (const Track& part : loop.tracks) {
            if (part.id == "clap") continue;
            EXPECT_EQ(part.rhythm.find("+bb"), std::string::npos) << part.id;
        }
    }
    // At 45 percent, about 54 of the 120 loops should have a backbeat and about 66 none. The
    // floors are far lower, as they only ensure that each outcome is met.
    EXPECT_GT(clapBackbeats, 10);
    EXPECT_GT(snareBackbeats, 10);
    EXPECT_GT(none, 40);
}

TEST(PatternsEngine, MinimalTechnoPlaysTheRimAsBackbeatOnlyWithTheSharedPattern) {
    const Ctx ctx = shippedPatternsContext("techno_minimal");
    int rimBackbeats = 0;
    int rimOwn = 0;
    for (std::uint64_t seed = 1; seed <= 150; ++seed) {
        const Loop loop = generateBase(ctx, seed, 0.0f);
        const Track* rim = patternsPart(loop, "rim");
        const bool clapOrSnare = patternsPart(loop, "clap") != nullptr || patternsPart(loop, "snare") != nullptr;
        // Clap and snare compete for the same backbeat, so a loop has at most one of them.
        EXPECT_FALSE(patternsPart(loop, "clap") != nullptr && patternsPart(loop, "snare") != nullptr) << seed;
        // The check must stop the test on failure, since the rim is dereferenced right after it.
        ASSERT_NE(rim, nullptr) << "the rim's presence is 100";
        if (startsWith(rim->rhythm, "2-4+bb")) {
            ++rimBackbeats;
            EXPECT_FALSE(clapOrSnare) << seed;
        } else {
            ++rimOwn;
            // Outside the backbeat the rim must not use the shared "2-4" pattern at all, tagged or
            // not, and has to play one of its own three.
            EXPECT_FALSE(startsWith(rim->rhythm, "2-4")) << rim->rhythm;
            const bool own = startsWith(rim->rhythm, "click") || startsWith(rim->rhythm, "syncope") ||
                             startsWith(rim->rhythm, "roll-on");
            EXPECT_TRUE(own) << rim->rhythm;
        }
    }
    EXPECT_GT(rimBackbeats, 3);
    EXPECT_GT(rimOwn, 60);
}

TEST(PatternsEngine, FutureHouseAlwaysDrawsABackbeatAndItsSnapOnlyPlaysAsOne) {
    const Ctx ctx = shippedPatternsContext("future_house");
    int snaps = 0;
    for (std::uint64_t seed = 1; seed <= 80; ++seed) {
        const Loop loop = generateBase(ctx, seed, 0.0f);
        // Each comparison adds 1 when its part is present, so a sum of exactly 1 rules out both a
        // loop without a backbeat and one with two.
        const int backbeats = (patternsPart(loop, "clap") != nullptr) + (patternsPart(loop, "snare") != nullptr) +
                              (patternsPart(loop, "snap") != nullptr);
        EXPECT_EQ(backbeats, 1) << seed;
        if (const Track* snap = patternsPart(loop, "snap")) {
            ++snaps;
            // A snap without the tag would be playing as an ordinary part, which this style
            // doesn't allow.
            EXPECT_NE(snap->rhythm.find("+bb"), std::string::npos);
        }
    }
    EXPECT_GT(snaps, 0);
}

TEST(PatternsEngine, PresenceOneHundredAlwaysPlaysAndZeroNever) {
    // Index 2 of the fixture's techno parts is the hat. Values are JSON text, so a number stands
    // as it is while a string needs its own quotes inside.
    const GenerationWorld always(patternsDoc({{"/styles/techno/parts/2/presence", "100"}}), 2);
    const GenerationWorld never(patternsDoc({{"/styles/techno/parts/2/presence", "0"}}), 2);
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        // The loop is a temporary here, so the pointer is compared with null within the same
        // statement and not kept.
        EXPECT_NE(patternsPart(generateBase(always.context("techno"), seed, 0.0f), "hat"), nullptr);
        EXPECT_EQ(patternsPart(generateBase(never.context("techno"), seed, 0.0f), "hat"), nullptr);
    }
}

TEST(PatternsEngine, AnExcludedPartIsDroppedOnlyWhenItCameEarlier) {
    // Without the packs: the clap (90 %) excludes a snare that comes later, and a last part
    // "snare" (100 %) excludes the clap.
    const GenerationWorld world(
        patternsDoc({{"/styles/techno/parts/-", R"({"id": "snare", "role": "snare", "category": "SNARE",
                       "families": {"Snare_Main": 100}, "excludes": "clap",
                       "patterns": [{"name": "2-4", "bars": [[[5, 110], [13, 110]]]}]})"}},
                    false),
        2);
    int claps = 0;
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        const Loop loop = generateBase(world.context("techno"), seed, 0.0f);
        const bool clap = patternsPart(loop, "clap") != nullptr;
        claps += clap;
        // Exactly one of the two plays on each seed: a loop with the clap has no snare, and a loop
        // without it has one.
        EXPECT_NE(clap, patternsPart(loop, "snare") != nullptr) << seed;
    }
    // With the clap at 90 percent, about 54 of 60 loops should have it. A high count shows that
    // the earlier clap stays and the later snare gives way; the other way round, the clap would
    // hardly be heard.
    EXPECT_GT(claps, 40);
}

TEST(PatternsEngine, AnUnknownRoleOrAMissingSoundLeavesThePartOutWithAWarning) {
    const GenerationWorld unknown(patternsDoc({{"/styles/techno/parts/2/role", "\"cowbell\""}}), 2);
    const Loop strange = generateBase(unknown.context("techno"), 3, 0.0f);
    EXPECT_EQ(patternsPart(strange, "hat"), nullptr);
    // The part is named by its id in this warning, while the one for absent sounds below uses the
    // display name "Closed Hat". Both are compared as whole strings, so a change of wording fails
    // here.
    EXPECT_NE(std::find(strange.warnings.begin(), strange.warnings.end(), "hat: unknown role cowbell"),
              strange.warnings.end());

    // The filter decides which groups have sounds in the catalog. Refusing just this one leaves
    // the rulebook intact, so the part is valid but has nothing to play.
    const GenerationWorld noHats(kmtest::fullRulebookFixture(), 2, 2,
                                 [](const std::string& group) { return group != "Closed_Hat_Main"; });
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        const Loop loop = generateBase(noHats.context("techno"), seed, 0.0f);
        EXPECT_EQ(patternsPart(loop, "hat"), nullptr);
        EXPECT_NE(std::find(loop.warnings.begin(), loop.warnings.end(),
                            "Closed Hat: no eligible samples on disk, part left out"),
                  loop.warnings.end());
    }
}

TEST(PatternsEngine, ACrashOfTheDecisionComesFromTheCrashBanksWhenNoPartBringsOne) {
    const GenerationWorld world(kmtest::fullRulebookFixture(), 3);
    const Ctx ctx = world.context("techno");
    int crashes = 0;
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        const Loop loop = generateBase(ctx, seed, 0.0f);
        ASSERT_GE(loop.rules_version, 5);
        // The decision is worked out again from the loop's own seed, independently of the
        // generated tracks. Presence must then agree with the played bit in both directions.
        const int bits = decideCrash(ctx, loopSeed(loop), "0");
        const Track* crash = patternsPart(loop, "crash");
        ASSERT_EQ(crash != nullptr, (bits & kCrashPlayed) != 0) << seed;
        if (crash == nullptr) continue;
        ++crashes;
        EXPECT_EQ(crash->role, RoleCrash);
        EXPECT_TRUE(crash->group == "Crash_Main" || crash->group == "Crash_Light") << crash->group;
        EXPECT_EQ(crash->category, "CRASH");
        EXPECT_EQ(crash->rhythm, "phrase_accent");
        // The track has no notes of its own; the decision travels in its phrase field, which must
        // hold all the bits and not just the played one.
        EXPECT_TRUE(crash->notes.empty());
        EXPECT_EQ(crash->phrase, bits);
        EXPECT_EQ(crash->gain_pct, 35.0f);
    }
    // Without this floor the test could pass on loops that have no crash, as the checks above are
    // skipped for them.
    EXPECT_GT(crashes, 3);
}

TEST(PatternsEngine, AStyleWithoutPartsGivesALoopWithoutParts) {
    // The base sections are enough here. With the full fixture, the crash decision could add a
    // track that no part brings, and the loop wouldn't be empty.
    const GenerationWorld world(patternsDoc({{"/styles/techno/parts", "[]"}}, false), 2);
    const Loop loop = generateBase(world.context("techno"), 1, 0.0f);
    EXPECT_TRUE(loop.tracks.empty());
    // An empty part list is a valid style and not a failure, so it must not produce a warning.
    EXPECT_TRUE(loop.warnings.empty());
    EXPECT_EQ(loop.backbeat_mode, "patterns");
    EXPECT_EQ(loop.ref_gain, 0.0f);
}

}  // namespace
}  // namespace km

namespace km {
namespace {

// What one part of every loop that has it must show: its group and its level.
struct ForcedExpectation {
    // The name is also the key for counting how many loops had the part, so each part appears once
    // in a case.
    const char* part;
    const char* group;
    float gainLow;   // inclusive
    float gainHigh;  // exclusive; gainLow + 0.5 for a fixed level
};

struct ForcedCase {
    // The description goes into every failure message, as all cases share the same assertions and
    // could not be told apart otherwise.
    const char* what;
    kmtest::FixtureEdits edits;
    const char* missingGroup;  // a group the catalog has no sound of, or ""
    std::vector<ForcedExpectation> expected;
};

// Techno with two percussion parts (both 100 %, not fixed), a ride and the on-kick clap sounds
// in the catalog, plus the edits of the case.
Json forcedGroupsDoc(const kmtest::FixtureEdits& edits) {
    // The three parts are appended in the order conga, bongo, ride, which puts conga at index 3,
    // the one that a case below marks as fixed. That order also makes conga the first candidate
    // for the rim.
    Json doc = patternsDoc({
        {"/library3/inventory/CLAP/groups/Clap_4x4_EDM", "6"},
        {"/library3/inventory/RIDE", R"({"groups": {"Ride_Main": 5}})"},
        {"/styles/techno/parts/-", R"({"id": "conga", "role": "perc_mid", "presence": 100, "category": "PERC",
            "families": {"Perc_High_Main": 100}, "gain": 40,
            "patterns": [{"name": "conga", "bars": [[[3, 90], [11, 90]]]}]})"},
        {"/styles/techno/parts/-", R"({"id": "bongo", "role": "perc_high", "presence": 100, "category": "PERC",
            "families": {"Perc_High_Main": 100}, "gain": 35,
            "patterns": [{"name": "bongo", "bars": [[[7, 90], [15, 90]]]}]})"},
        {"/styles/techno/parts/-", R"({"id": "ride", "role": "ride", "presence": 100, "category": "RIDE",
            "families": {"Ride_Main": 100}, "gain": 50,
            "patterns": [{"name": "ride", "bars": [[[3, 80], [7, 80], [11, 80], [15, 80]]]}]})"},
        {"/wp2/styles/techno/rimshot_perc_pct", "0"},
    });
    // The edits of the case come last, so they can override the settings above, such as the rim
    // percentage of 0, or change a part that was just appended.
    for (const auto& [pointer, value] : edits) doc = kmtest::mutated(doc, pointer, value);
    return doc;
}

TEST(PatternsEngine, ForcedGroupsAndTheirLevels) {
    // With u from 0 up to but not including 1, the level lies in [16, 30); u = 0.5 gives 23.
    // Neither 35 nor 40, the percussion parts' own levels, falls inside, so the range also proves
    // that the level was replaced.
    constexpr float kRimLow = 16.0f;   // 16 + 14 u
    constexpr float kRimHigh = 30.0f;
    const std::string special = "/wp2/styles/techno/part_special";
    const std::string onKick = "/wp2/styles/techno/clap_on_kick_pct";
    const std::string rim = "/wp2/styles/techno/rimshot_perc_pct";
    // The cases fix an order of precedence: the on-kick clap beats a part special, and a special
    // beats the group from the part's families. A forced group without sounds falls back to the
    // family group. The rim goes to the first percussion part that is neither fixed nor already
    // forced, and isn't offered to the next one if it fails. A range of 0 to 1000 leaves the level
    // open, while the ride cases check a product: 50 * 0.82 = 41.
    const ForcedCase cases[] = {
        {"a part special that passes",
         {{special, R"({"hat": {"role": "closed_hat", "bank": "Hat_Closed_Heavy", "pct": 100}})"}}, "",
         {{"hat", "Hat_Closed_Heavy", 0.0f, 1000.0f}}},
        {"a part special that fails", {{special, R"({"hat": {"role": "closed_hat", "bank": "Hat_Closed_Heavy", "pct": 0}})"}},
         "", {{"hat", "Closed_Hat_Main", 0.0f, 1000.0f}}},
        {"a part special without sounds",
         {{special, R"({"hat": {"role": "closed_hat", "bank": "Hat_Closed_Heavy", "pct": 100}})"}}, "Hat_Closed_Heavy",
         {{"hat", "Closed_Hat_Main", 0.0f, 1000.0f}}},
        {"the on-kick clap replaces a special",
         {{onKick, "100"}, {special, R"({"clap": {"role": "clap", "bank": "Clap_Classic", "pct": 100}})"}}, "",
         {{"clap", "Clap_4x4_EDM", 0.0f, 1000.0f}}},
        {"the on-kick clap that fails leaves the special",
         {{onKick, "0"}, {special, R"({"clap": {"role": "clap", "bank": "Clap_Classic", "pct": 100}})"}}, "",
         {{"clap", "Clap_Classic", 0.0f, 1000.0f}}},
        {"no on-kick clap without its sounds", {{onKick, "100"}}, "Clap_4x4_EDM", {{"clap", "Clap_Main", 0.0f, 1000.0f}}},
        {"no on-kick clap over a broken kick",
         {{onKick, "100"},
          {"/styles/techno/parts/0/patterns", R"([{"name": "broken", "bars": [[[1, 118], [8, 110], [11, 118]]]}])"}},
         "", {{"clap", "Clap_Main", 0.0f, 1000.0f}}},
        {"rim percussion takes the first mid or high part", {{rim, "100"}}, "",
         {{"conga", "Snare_Rimshot", kRimLow, kRimHigh}, {"bongo", "Perc_High_Main", 35.0f, 35.5f}}},
        {"rim percussion that fails", {{rim, "0"}}, "",
         {{"conga", "Perc_High_Main", 40.0f, 40.5f}, {"bongo", "Perc_High_Main", 35.0f, 35.5f}}},
        {"a fixed part is passed over", {{rim, "100"}, {"/styles/techno/parts/3/fixed", "true"}}, "",
         {{"conga", "Perc_High_Main", 40.0f, 40.5f}, {"bongo", "Snare_Rimshot", kRimLow, kRimHigh}}},
        {"a part with a forced group is passed over",
         {{rim, "100"}, {special, R"({"conga": {"role": "perc_mid", "bank": "Perc_Glass", "pct": 100}})"}}, "",
         {{"conga", "Perc_Glass", 40.0f, 40.5f}, {"bongo", "Snare_Rimshot", kRimLow, kRimHigh}}},
        {"only the first eligible part is tried, even when no rim has sounds", {{rim, "100"}}, "Snare_Rimshot",
         {{"conga", "Perc_High_Main", 40.0f, 40.5f}, {"bongo", "Perc_High_Main", 35.0f, 35.5f}}},
        {"the ride level times the style's ride gain", {{"/wp2/styles/techno/ride_gain", "0.82"}}, "",
         {{"ride", "Ride_Main", 41.0f, 41.001f}}},
        {"a ride gain of one half", {{"/wp2/styles/techno/ride_gain", "0.5"}}, "", {{"ride", "Ride_Main", 25.0f, 25.001f}}},
        {"no ride gain keeps the level", {{"/wp2/styles/techno/ride_gain", kmtest::kErase}}, "",
         {{"ride", "Ride_Main", 50.0f, 50.001f}}},
    };
    for (const ForcedCase& c : cases) {
        // A std::string makes the filter compare text instead of addresses. It is declared before
        // the world, so the lambda's reference stays valid for as long as the world exists.
        const std::string missing = c.missingGroup;
        const GenerationWorld world(forcedGroupsDoc(c.edits), 3, 2,
                                    [&](const std::string& group) { return group != missing; });
        const Ctx ctx = world.context("techno");
        // The forced groups are set in the wp2 section, so a case means nothing unless that
        // section is active.
        ASSERT_TRUE(ctx.wp2Active()) << c.what;
        std::map<std::string, int> seen;
        for (std::uint64_t seed = 1; seed <= 30; ++seed) {
            const Loop loop = generateFromPatterns(ctx, seed, 0.0f);
            for (const ForcedExpectation& e : c.expected) {
                const Track* part = patternsPart(loop, e.part);
                // A part may be absent by chance, as the clap is in many loops. Such loops are
                // passed over here and made up for by the count after the seeds.
                if (part == nullptr) continue;
                ++seen[e.part];
                EXPECT_EQ(part->group, e.group) << c.what << ", " << e.part << ", seed " << seed;
                EXPECT_GE(part->gain_pct, e.gainLow) << c.what << ", " << e.part << ", seed " << seed;
                EXPECT_LT(part->gain_pct, e.gainHigh) << c.what << ", " << e.part << ", seed " << seed;
            }
        }
        // At least 5 of the 30 loops must contain each expected part; otherwise a case could pass
        // without a single comparison.
        for (const ForcedExpectation& e : c.expected) EXPECT_GE(seen[e.part], 5) << c.what << ": too few loops with " << e.part;
    }
}

}  // namespace
}  // namespace km
