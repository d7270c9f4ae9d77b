// Every genre of the shipped rulebook on the demo libraries and on a sparse library with the
// user's own sounds: no field out of range, and the same loop again for the same arguments.
// KM_GENERATION_SWEEP=N widens the sweep to N seeds a genre. Loading a library is the slow part
// of these tests, so each library is loaded by one test only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "generator/reverse_parts.h"
#include "generator/snare_roll.h"
#include "generator/finishing_pass.h"
#include "generator/generate.h"
#include "generator/profile_part_builder.h"
#include "generator/ctx.h"
#include "rules/rulebook.h"
#include "support/generation_libraries.h"

namespace km {
namespace {

constexpr int kSweepSeedsByDefault = 3;
// Tempo arguments taken in turn: the style's own, the clamps at both ends, an odd one.
constexpr float kSweepTempos[] = {0.0f, 10.0f, 500.0f, 97.3f};

int sweepSeeds() {
    const char* text = std::getenv("KM_GENERATION_SWEEP");
    const int n = text != nullptr ? std::atoi(text) : 0;
    return n > 0 ? n : kSweepSeedsByDefault;
}

// Every genre over the sweep's seeds and tempos, each loop checked by `check`.
template <typename Check>
void sweepEveryGenre(const Catalog& catalog, int ownShare, Check check) {
    const int seeds = sweepSeeds();
    std::size_t turn = 0;
    for (const std::string& genre : rules().styleOrder) {
        const Ctx ctx = kmtest::shippedContext(catalog, genre, ownShare);
        for (int n = 0; n < seeds; ++n) {
            const std::uint64_t seed = 0x9e37ull * static_cast<std::uint64_t>(n) + 1 + turn;
            const float bpm = kSweepTempos[turn++ % std::size(kSweepTempos)];
            const Loop loop = generateLoop(ctx, seed, bpm);
            SCOPED_TRACE(genre + " seed " + std::to_string(seed) + " tempo " + std::to_string(bpm));
            const std::vector<std::string> problems = kmtest::loopRangeProblems(loop, catalog);
            EXPECT_TRUE(problems.empty()) << problems.front();
            EXPECT_EQ(loop.genre, genre);
            EXPECT_EQ(loop, generateLoop(ctx, seed, bpm)) << "a second run gives another loop";
            check(genre, loop);
        }
    }
}

// The finishing pass again, as the regeneration that keeps locked parts runs it: tagged parts
// stay as they are; only the next part in line may take the ghost notes or the thinning the
// first run gave another one. Returns how many parts took them.
int finishAgainAndCompare(const Ctx& genreCtx, std::uint64_t seed) {
    const Loop first = generateBase(genreCtx, seed, 0.0f);
    // Reverse parts and rolls belong to a new variation, not to the engines.
    EXPECT_FALSE(hasRole(first, RoleReverseClap) || hasRole(first, RoleReverseHat) || findTrack(first, kSnareRollId));
    Loop again = first;
    again.warnings.clear();
    Ctx ctx = genreCtx;
    ctx.bpm = first.bpm;
    postProcessHits(ctx, again, buildProfilePart);
    EXPECT_EQ(again.tracks.size(), first.tracks.size()) << "no part is added twice";
    if (again.tracks.size() != first.tracks.size()) return 0;
    int handedOn = 0;
    for (std::size_t i = 0; i < first.tracks.size(); ++i) {
        const Track& before = first.tracks[i];
        const Track& after = again.tracks[i];
        if (after == before) continue;
        const bool ghosted = after.rhythm == before.rhythm + "+ghost";
        const bool thinned = after.rhythm == before.rhythm + "+thinned";
        // An open shaker the first run swapped for a fast one carries no tag of that, so under
        // the older rules the second run quietens it as a fast shaker.
        const bool quietened = after.rhythm == before.rhythm + "+fastq" && after.role == RoleShaker &&
                               first.rules_version <= 3 && after.gain_pct == before.gain_pct * 0.85f;
        EXPECT_TRUE(ghosted || thinned || quietened)
            << "part " << before.id << ": " << before.rhythm << " became " << after.rhythm;
        Track settled = after;
        settled.rhythm = before.rhythm;
        settled.notes = before.notes;
        settled.gain_pct = before.gain_pct;
        EXPECT_EQ(settled, before) << "part " << before.id;
        if (ghosted) {
            EXPECT_GE(after.notes.size(), before.notes.size());
        } else if (thinned) {
            EXPECT_LE(after.notes.size(), before.notes.size());
        } else {
            EXPECT_EQ(after.notes, before.notes);
        }
        ++handedOn;
    }
    for (const std::string& warning : again.warnings) {
        EXPECT_NE(std::find(first.warnings.begin(), first.warnings.end(), warning), first.warnings.end()) << warning;
    }
    return handedOn;
}

std::string ownSoundEndingIn(const Catalog& catalog, const std::string& tail) {
    for (const Sample& sound : catalog.entries) {
        if (sound.own_sound && sound.id.size() > tail.size() && sound.id.compare(sound.id.size() - tail.size(), tail.size(), tail) == 0)
            return sound.id;
    }
    ADD_FAILURE() << "no own sound ending in " << tail;
    return "-";
}

// The reverse clap, the forward/reverse hat pair and the snare roll of a new loop, each only
// where the rules version and packs of the loop's genre allow it. Counts the loops that got them.
struct NewLoopExtras {
    int reverseClaps = 0;
    int hatPairs = 0;
    int rolls = 0;

    void check(const Ctx& ctx, const Loop& loop) {
        const bool reverseAllowed = ctx.wp3Active() && ctx.rules->wp5.present && ctx.style->wp5.present &&
                                    loop.rules_version >= kReversePartsFromRulesVersion && loop.bars == 2 &&
                                    loop.steps_per_bar == 16 && loop.beat_steps == 4;
        const bool rollAllowed = ctx.p27Active() && loop.rules_version >= 8 && ctx.style->p27.rollPct > 0.0;
        const bool reverseClap = hasRole(loop, RoleReverseClap);
        const bool hatPair = hasRole(loop, RoleReverseHat);
        const bool roll = findTrack(loop, kSnareRollId) != nullptr;
        EXPECT_TRUE(!reverseClap || (reverseAllowed && ctx.style->wp5.reverseClapChancePct > 0.0));
        EXPECT_TRUE(!hatPair || (reverseAllowed && ctx.style->wp5.frHatsPct > 0.0 && hasRole(loop, RoleClosedHat)));
        EXPECT_TRUE(!roll || rollAllowed);
        reverseClaps += reverseClap;
        hatPairs += hatPair;
        rolls += roll;
    }
};

class DemoLibraryLoops : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(DemoLibraryLoops, EveryGenreFindsItsSoundsAndFinishesTheSameWayTwice) {
    const Catalog& catalog = kmtest::demoCatalog(GetParam());
    // The demo library has sounds for every group: no part goes without.
    NewLoopExtras extras;
    sweepEveryGenre(catalog, -1, [&](const std::string& genre, const Loop& loop) {
        for (const std::string& warning : loop.warnings) EXPECT_EQ(warning.find("no eligible samples"), std::string::npos) << warning;
        EXPECT_GE(loop.tracks.size(), 2u);
        extras.check(kmtest::shippedContext(catalog, genre), loop);
    });
    if (GetParam() == 3) {
        // The packs of library 3 give some genres each of them.
        EXPECT_GT(extras.reverseClaps, 0);
        EXPECT_GT(extras.hatPairs, 0);
        EXPECT_GT(extras.rolls, 0);
    }
    int handedOn = 0;
    for (const std::string& genre : rules().styleOrder) {
        for (const std::uint64_t seed : {3ull, 4ull}) {
            SCOPED_TRACE(genre + " seed " + std::to_string(seed));
            handedOn += finishAgainAndCompare(kmtest::shippedContext(catalog, genre), seed);
        }
    }
    EXPECT_GT(handedOn, 0);
}

INSTANTIATE_TEST_SUITE_P(BothEditions, DemoLibraryLoops, ::testing::Values(2, 3));

TEST(SparseLibraryLoops, EveryGenreMakesAWellFormedLoopWithOrWithoutTheUsersOwnSounds) {
    const Catalog& catalog = kmtest::sparseLibraryWithMySounds();
    for (const int ownShare : {-1, 0, 50, 100}) {
        SCOPED_TRACE("own share " + std::to_string(ownShare));
        int warned = 0;
        sweepEveryGenre(catalog, ownShare, [&](const std::string&, const Loop& loop) { warned += !loop.warnings.empty(); });
        EXPECT_GT(warned, 0) << "the sparse library lacks whole roles";
    }
    // Of the user's own sounds, the one limited to "techno" plays in no other genre and the one
    // offered in no genre never plays.
    const std::string limited = ownSoundEndingIn(catalog, "_903");
    const std::string nowhere = ownSoundEndingIn(catalog, "_904");
    for (const std::string& genre : rules().styleOrder) {
        const Loop loop = generateLoop(kmtest::shippedContext(catalog, genre, 100), 21, 0.0f);
        for (const Track& part : loop.tracks) {
            EXPECT_NE(part.sample, nowhere) << genre << " " << part.id;
            if (genre == "techno") continue;
            EXPECT_NE(part.sample, limited) << genre << " " << part.id;
        }
    }
}

}  // namespace
}  // namespace km
