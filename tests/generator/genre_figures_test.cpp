// Genre parts and figures over seeds 1-100 of every style of the shipped rulebook: every written
// part plays in some loop and no part a loop carries is silent, drill follows the host's bar, and
// parts that once played one figure in every loop draw several.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "generator/crash_decision.h"
#include "generator/generate.h"
#include "generator/reverse_parts.h"
#include "rules/rulebook.h"
#include "support/generation_libraries.h"

namespace km {
namespace {

constexpr int kGenreSeeds = 100;

// The loops of seeds 1-100 of a style on a library-3 catalog, made once per test program.
const std::vector<Loop>& genreLoops(const std::string& id) {
    static const std::shared_ptr<Catalog> catalog = kmtest::inventoryCatalog(*rules().library3, 3, 2);
    static std::map<std::string, std::vector<Loop>> made;
    const auto found = made.find(id);
    if (found != made.end()) return found->second;
    const Ctx ctx = kmtest::shippedContext(*catalog, id);
    std::vector<Loop> loops;
    for (int seed = 1; seed <= kGenreSeeds; ++seed) loops.push_back(generateLoop(ctx, static_cast<std::uint64_t>(seed), 0.0f));
    return made.emplace(id, std::move(loops)).first->second;
}

const Track* figurePart(const Loop& loop, const std::string& id) {
    for (const Track& part : loop.tracks) {
        if (part.id == id) return &part;
    }
    return nullptr;
}

// A part sounds when it has a hit in bars 1-2 or 3-4, or when it is a phrase part the
// arrangement plays (a crash by its phrase bits, a reverse clap into bar 4).
bool sounds(const Track& part) {
    if (!part.notes.empty() || (part.has_b && !part.notes_b.empty())) return true;
    if (part.role == RoleCrash) return part.phrase >= 0 && (part.phrase & kCrashPlayed) != 0;
    return isReversePart(part) && part.phrase > 0;
}

bool fillOnly(const Track& part) { return part.role == RoleSnareFill || part.role == RoleClapFill; }

// The figure's name without the marks the finishing passes append ("+acc", "+ghost" ...).
std::string figureName(const std::string& rhythm) {
    std::string name = rhythm;
    for (const char* mark : {"+acc", "+ghost", "+thinned", "+fastq"}) {
        const std::size_t at = name.find(mark);
        if (at != std::string::npos) name.erase(at, std::string(mark).size());
    }
    return name;
}

TEST(GenreFigures, EveryWrittenPartPlaysAndNoPartIsSilent) {
    for (const std::string& id : rules().library3->styleOrder) {
        const Style& style = *rules().library3->findStyle(id);
        std::map<std::string, int> playing;
        for (const Loop& loop : genreLoops(id)) {
            for (const Track& part : loop.tracks) {
                const bool heard = sounds(part);
                EXPECT_TRUE(heard || fillOnly(part)) << id << " seed " << loop.seed << " part " << part.id << " ("
                                                     << part.rhythm << ") is silent";
                if (heard) ++playing[part.id];
            }
        }
        for (const StylePart& part : style.parts) {
            EXPECT_GT(playing[part.id], 0) << id << " part " << part.id << " plays in no loop of seeds 1-" << kGenreSeeds;
        }
    }
}

TEST(GenreFigures, DrillFollowsTheHostsBarWithItsSnareOnThree) {
    for (const Loop& loop : genreLoops("drill")) {
        EXPECT_EQ(loop.steps_per_bar, 16) << "seed " << loop.seed;
        EXPECT_EQ(loop.beat_steps, 4) << "seed " << loop.seed;
        const Track* snare = figurePart(loop, "snare");
        ASSERT_NE(snare, nullptr) << "seed " << loop.seed;
        for (int bar = 0; bar < loop.bars; ++bar) {
            const int three = bar * loop.steps_per_bar + 8;
            EXPECT_TRUE(std::any_of(snare->notes.begin(), snare->notes.end(), [&](const Note& n) { return n.step == three; }))
                << "seed " << loop.seed << " bar " << bar;
        }
    }
}

TEST(GenreFigures, PartsDrawSeveralFiguresOverTheSeeds) {
    const std::pair<const char*, const char*> parts[] = {
        {"techno_melodic", "hat"}, {"gqom", "clap"}, {"electro", "hat"}, {"hypertechno", "hat"},
        {"rnb", "hat"},            {"drill", "hat"}, {"kuduro", "hat"},  {"modern_trance", "hat"},
    };
    for (const auto& [id, partId] : parts) {
        std::map<std::string, int> names;
        int played = 0;
        for (const Loop& loop : genreLoops(id)) {
            const Track* part = figurePart(loop, partId);
            if (part == nullptr) continue;
            ++names[figureName(part->rhythm)];
            ++played;
        }
        int most = 0;
        for (const auto& [name, count] : names) most = std::max(most, count);
        EXPECT_GE(names.size(), 3u) << id << " " << partId;
        EXPECT_LE(most * 10, played * 7) << id << " " << partId;
    }
}

}  // namespace
}  // namespace km
