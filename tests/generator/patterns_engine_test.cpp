#include "generator/patterns_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "generator/crash_decision.h"
#include "generator/generate.h"
#include "generator/ctx.h"
#include "rules/rulebook.h"
#include "support/generation_libraries.h"
#include "support/generation_world.h"

namespace km {
namespace {

using kmtest::GenerationWorld;
using kmtest::Json;

const Track* patternsPart(const Loop& loop, const std::string& id) { return findTrack(loop, id); }

bool startsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

bool endsWithTagless(const std::string& rhythm, const std::string& name) {
    return rhythm == name || startsWith(rhythm, name + "+");
}

// The fixture rulebook with its packs, or only its base sections (`packs` false).
Json patternsDoc(std::initializer_list<std::pair<std::string, std::string>> edits, bool packs = true) {
    Json doc = packs ? kmtest::fullRulebookFixture() : kmtest::baseRulebookFixture();
    for (const auto& [pointer, value] : edits) doc = kmtest::mutated(doc, pointer, value);
    return doc;
}

// The shipped rulebook's library-3 face, with two sounds in every group.
const km::Catalog& shippedInventoryCatalog() {
    static const std::shared_ptr<Catalog> catalog = kmtest::inventoryCatalog(*rules().library3, 3, 2);
    return *catalog;
}

Ctx shippedPatternsContext(const std::string& styleId) {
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
        if (clap != nullptr && startsWith(clap->rhythm, "2-4+bb")) {
            ++clapBackbeats;
            EXPECT_EQ(snare, nullptr) << seed;
        } else if (snare != nullptr) {
            ++snareBackbeats;
            EXPECT_EQ(snare->rhythm.find("+bb"), std::string::npos);
        } else {
            ++none;
        }
        if (clap != nullptr && clap->rhythm.find("+bb") == std::string::npos) {
            EXPECT_TRUE(endsWithTagless(clap->rhythm, "displaced")) << clap->rhythm;
        }
        for (const Track& part : loop.tracks) {
            if (part.id == "clap") continue;
            EXPECT_EQ(part.rhythm.find("+bb"), std::string::npos) << part.id;
        }
    }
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
        EXPECT_FALSE(patternsPart(loop, "clap") != nullptr && patternsPart(loop, "snare") != nullptr) << seed;
        ASSERT_NE(rim, nullptr) << "the rim's presence is 100";
        if (startsWith(rim->rhythm, "2-4+bb")) {
            ++rimBackbeats;
            EXPECT_FALSE(clapOrSnare) << seed;
        } else {
            ++rimOwn;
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
        const int backbeats = (patternsPart(loop, "clap") != nullptr) + (patternsPart(loop, "snare") != nullptr) +
                              (patternsPart(loop, "snap") != nullptr);
        EXPECT_EQ(backbeats, 1) << seed;
        if (const Track* snap = patternsPart(loop, "snap")) {
            ++snaps;
            EXPECT_NE(snap->rhythm.find("+bb"), std::string::npos);
        }
    }
    EXPECT_GT(snaps, 0);
}

TEST(PatternsEngine, PresenceOneHundredAlwaysPlaysAndZeroNever) {
    const GenerationWorld always(patternsDoc({{"/styles/techno/parts/2/presence", "100"}}), 2);
    const GenerationWorld never(patternsDoc({{"/styles/techno/parts/2/presence", "0"}}), 2);
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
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
        EXPECT_NE(clap, patternsPart(loop, "snare") != nullptr) << seed;
    }
    EXPECT_GT(claps, 40);
}

TEST(PatternsEngine, AnUnknownRoleOrAMissingSoundLeavesThePartOutWithAWarning) {
    const GenerationWorld unknown(patternsDoc({{"/styles/techno/parts/2/role", "\"cowbell\""}}), 2);
    const Loop strange = generateBase(unknown.context("techno"), 3, 0.0f);
    EXPECT_EQ(patternsPart(strange, "hat"), nullptr);
    EXPECT_NE(std::find(strange.warnings.begin(), strange.warnings.end(), "hat: unknown role cowbell"),
              strange.warnings.end());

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
        const int bits = decideCrash(ctx, loopSeed(loop), "0");
        const Track* crash = patternsPart(loop, "crash");
        ASSERT_EQ(crash != nullptr, (bits & kCrashPlayed) != 0) << seed;
        if (crash == nullptr) continue;
        ++crashes;
        EXPECT_EQ(crash->role, RoleCrash);
        EXPECT_TRUE(crash->group == "Crash_Main" || crash->group == "Crash_Light") << crash->group;
        EXPECT_EQ(crash->category, "CRASH");
        EXPECT_EQ(crash->rhythm, "phrase_accent");
        EXPECT_TRUE(crash->notes.empty());
        EXPECT_EQ(crash->phrase, bits);
        EXPECT_EQ(crash->gain_pct, 35.0f);
    }
    EXPECT_GT(crashes, 3);
}

TEST(PatternsEngine, AStyleWithoutPartsGivesALoopWithoutParts) {
    const GenerationWorld world(patternsDoc({{"/styles/techno/parts", "[]"}}, false), 2);
    const Loop loop = generateBase(world.context("techno"), 1, 0.0f);
    EXPECT_TRUE(loop.tracks.empty());
    EXPECT_TRUE(loop.warnings.empty());
    EXPECT_EQ(loop.backbeat_mode, "patterns");
    EXPECT_EQ(loop.ref_gain, 0.0f);
}

}  // namespace
}  // namespace km
